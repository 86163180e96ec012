/*
 * Builds the viewer panel and links it to the rest of the program. The form lays out toolbar,
 * picture and status bar. The panel then subscribes to the facade's channels for what comes in
 * (frames, playhead, button states, transform lists) and posts messages for what the user does.
 * Changes that arrive from the application are written to the controls without posting them back,
 * which keeps the two directions from feeding each other. A pop-out viewport can take over the
 * picture; while it is open the panel drops its frames and its slider follows silently.
 * Construction makes the widgets, and initialize() must follow with the facade before the panel is
 * live.
 */
#include "ui/viewer/MediaPlayer.h"

#include "ui/match/MatchReferenceListWidget.h"

#include "app-context/context/UIState.h"
#include "app-context/events/GradingEvents.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/grading/GradingParams.h"
#include "app-context/player/PlayerEvents.h"
#include "project-state/ProjectState.h"
#include "ui/widgets/ButtonDrawBehaviour.h"
#include "ui/widgets/ButtonStyles.h"
#include "ui/viewer/GpuViewportDialog.h"
#include "ui/shell/MainWindow.h"
#include "ui/widgets/GpuWidget.h"
#include "ui/widgets/PaintMilestone.h"
#include "ui/widgets/Styles.h"
#include "ui/widgets/ToolButton.h"
#include "ui/shell/UIActions.h"
#include "ui/widgets/UITools.h"
#include "ui/viewer/VideoContentsLabel.h"

#include "Core/ConcurrencyServices.h"
#include "Core/LUTCache.h"
#include "Shared/X01Doc.h"
#include "Util/Assert.h"
#include "Util/Log.h"

#include <QScreen>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <set>

namespace vxai {

namespace {

// Wraps the payload in a message and hands it to the asynchronous send, so a control's handler
// does not get a result here. What comes of the request reaches the panel through the channels
// bound in bindChannels().
void Post(Target target, std::any payload) { SendToAppAsync(Message{target, std::move(payload)}, 0); }

const QColor kCyan(16, 224, 224);
const QColor kGrey(0xA0, 0xA0, 0xA4);

// The object name is more than a label: style sheet selectors and Qt's child lookup go by it, so
// renaming a part can change how it looks.
QWidget* Part(QWidget* parent, const char* name) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    return w;
}

// Shared by tool buttons that differ in type. The parent owns the button, so callers keep plain
// pointers.
template <typename Button>
Button* MakeButton(QWidget* parent, const char* name, QSize fixed, const char* tip) {
    auto* b = new Button(parent);
    b->setObjectName(name);
    // A default QSize() is -1 by -1 and therefore not valid, which is how a caller asks for a
    // button without a fixed size. The loop and snapshot buttons do so and set a minimum size
    // instead, so they can grow.
    if (fixed.isValid()) b->setFixedSize(fixed);
    b->setToolTip(tip);
    return b;
}

// Gives a button a borderless 16 by 16 picture tinted by state: grey at rest, cyan while pressed,
// dark grey when disabled. The behaviour object keeps a pointer to the button it draws, and its
// ownership passes to that same button.
void InitFlatImage(ToolButton* button, const QString& icon) {
    FlatImageButtonBehaviour::StyleOptions o;
    o.image = icon;
    o.imageSize = QSize(16, 16);
    o.drawOutline = false;
    o.normalImageColor = kGrey;
    o.pressedImageColor = kCyan;
    o.disabledImageColor = QColor(0x50, 0x50, 0x50);
    button->setDrawBehaviour(std::make_unique<FlatImageButtonBehaviour>(button, o));
}

// Outlined button with a text and, if given, a picture. The checked colours matter for a checkable
// button such as "Exposure"; with std::nullopt as the icon, as for "Snapshot", the text stands
// alone.
void InitRounded(ToolButton* button, const QString& text, const std::optional<QString>& icon) {
    RoundedButtonBehaviour::StyleOptions o;
    o.text = text;
    o.image = icon;
    o.imageSize = QSize(24, 24);
    o.outlineWidth = 1.0f;
    o.normalOutlineColor = QColor(192, 192, 192);
    o.pressedOutlineColor = QColor(32, 224, 224);
    o.checkedOutlineColor = QColor(32, 224, 224);
    o.normalImageColor = QColor(192, 192, 192);
    o.checkedImageColor = QColor(32, 224, 224);
    o.checkedTextColor = QColor(32, 224, 224);
    button->setDrawBehaviour(std::make_unique<RoundedButtonBehaviour>(button, o));
}

}  // namespace

// ---- The form ----------------------------------------------------------------------

void MediaPlayerForm::setupUi(QWidget* panel) {
    // A name given by the owner is kept; the default is used just for a panel that has none.
    panel->setObjectName(panel->objectName().isEmpty() ? "MediaPlayerForm" : panel->objectName());
    panel->resize(957, 426);
    auto* gridLayout = NamedGrid(panel, "gridLayout", {}, 0);
    gridLayout->setSizeConstraint(QLayout::SetMinimumSize);
    auto* verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setSpacing(0);
    verticalLayout->setSizeConstraint(QLayout::SetMinimumSize);
    gridLayout->addLayout(verticalLayout, 0, 0);

    // Toolbar: time and IDT | frame finders | preview buttons.
    _0_mediaPlayerToolbarWidget = Part(panel, "_0_mediaPlayerToolbarWidget");
    _0_mediaPlayerToolbarWidget->setFixedHeight(40);
    _0_mediaPlayerToolbarWidget->setStyleSheet("background-color:rgba(0,0,0,0);");
    auto* toolbarGrid = NamedGrid(_0_mediaPlayerToolbarWidget, "gridLayout_6", {});
    auto* toolbarRow = new QHBoxLayout();
    toolbarRow->setObjectName("horizontalLayout_7");
    toolbarGrid->addLayout(toolbarRow, 0, 0);

    QWidget* left = Part(_0_mediaPlayerToolbarWidget, "_toolbarLeftWidget");
    auto* leftRow = new QHBoxLayout();
    leftRow->setObjectName("horizontalLayout_5");
    leftRow->setSpacing(6);
    // The setter takes four margins at once, so the ones that should stay as they are get read
    // back and passed in again. Here the left one alone changes, to 9.
    leftRow->setContentsMargins(9, leftRow->contentsMargins().top(), leftRow->contentsMargins().right(),
                                leftRow->contentsMargins().bottom());
    NamedGrid(left, "gridLayout_3", {}, 0)->addLayout(leftRow, 0, 0);
    _shotDurationLabel = new QLabel(left);
    _shotDurationLabel->setObjectName("_shotDurationLabel");
    _shotDurationLabel->setMinimumWidth(80);
    _shotDurationLabel->setMaximumWidth(80);
    _shotDurationLabel->setFont(QFont("Arial"));
    _shotDurationLabel->setStyleSheet("color: rgb(255, 255, 255);\nbackground-color:rgba(0,0,0,0)  ;");
    _shotDurationLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _shotDurationLabel->setText("01:00:29:13");
    leftRow->addWidget(_shotDurationLabel);
    _idtComboBox = new QComboBox(left);
    _idtComboBox->setObjectName("_idtComboBox");
    _idtComboBox->setFixedSize(168, 24);
    _idtComboBox->setEditable(false);
    // Row 0 has a fixed role. fillIdtCombo() keeps it when it rebuilds the list,
    // onIdtIndexChanged() reads it as "automatic", and showAutomaticChoice() rewrites its text. It
    // carries no uid, so searches for a uid start at row 1.
    _idtComboBox->addItem("AUTO IDT");
    leftRow->addWidget(_idtComboBox);
    toolbarRow->addWidget(left, 0, Qt::AlignLeft);

    QWidget* centre = Part(_0_mediaPlayerToolbarWidget, "_toolbarCenterWidget");
    auto* centreRow = new QHBoxLayout();
    centreRow->setObjectName("horizontalLayout_4");
    centreRow->setSpacing(6);
    NamedGrid(centre, "gridLayout_2", {}, 0)->addLayout(centreRow, 0, 0);
    _frameMostSimilarToAiRefButton = MakeButton<ToolButton>(centre, "_frameMostSimilarToAiRefButton", QSize(28, 28),
                                                            "Frame most similar to Ai Reference");
    _brightestFrameButton = MakeButton<ToolButton>(centre, "_brightestFrameButton", QSize(28, 28), "Brightest Frame");
    _darkestFrameButton = MakeButton<ToolButton>(centre, "_darkestFrameButton", QSize(28, 28), "Darkest Frame");
    for (QWidget* w : {static_cast<QWidget*>(_frameMostSimilarToAiRefButton), static_cast<QWidget*>(_brightestFrameButton),
                       static_cast<QWidget*>(_darkestFrameButton)})
        centreRow->addWidget(w);
    toolbarRow->addWidget(centre, 0, Qt::AlignHCenter);

    QWidget* right = Part(_0_mediaPlayerToolbarWidget, "_toolbarRightWidget");
    auto* rightGrid = NamedGrid(right, "gridLayout_4", {});
    auto* rightRow = new QHBoxLayout();
    rightRow->setObjectName("horizontalLayout_6");
    rightRow->setSpacing(6);
    rightRow->setContentsMargins(rightRow->contentsMargins().left(), rightRow->contentsMargins().top(), 12,
                                 rightRow->contentsMargins().bottom());
    rightGrid->addLayout(rightRow, 0, 0);
    _togglePreviewToLogButton =
        MakePreviewButton(right, "_togglePreviewToLogButton", "Flat", "Toggle Preview to LOG", true);
    _togglePreviewToRec709Button = MakePreviewButton(right, "_togglePreviewToRec709Button", "709",
                                                 "Toggle Preview to REC709 without Grade Applied", true);
    _togglePreviewToRec709Button->setIconSize(QSize(32, 32));
    _togglePreviewToFullGradeButton = MakePreviewButton(right, "_togglePreviewToFullGradeButton", "...",
                                                    "Toggle Preview to Full Grade", false);
    MakeFullGradeMark(_togglePreviewToFullGradeButton);
    for (QWidget* w : {_togglePreviewToLogButton, _togglePreviewToRec709Button, _togglePreviewToFullGradeButton})
        rightRow->addWidget(w);
    toolbarRow->addWidget(right, 0, Qt::AlignRight);
    verticalLayout->addWidget(_0_mediaPlayerToolbarWidget);

    // The picture over the match-choice strip.
    _mediaPlayerAndCdlPreviewContainer = Part(panel, "_mediaPlayerAndCdlPreviewContainer");
    // Small enough that the window fits a laptop's 720 lines.
    _mediaPlayerAndCdlPreviewContainer->setMinimumHeight(120);
    auto* containerGrid = NamedGrid(_mediaPlayerAndCdlPreviewContainer, "gridLayout_10", {}, 0);
    auto* column = new QVBoxLayout();
    column->setObjectName("verticalLayout_2");
    containerGrid->addLayout(column, 0, 0);
    _1_mediaPlayerContainerWidget = Part(_mediaPlayerAndCdlPreviewContainer, "_1_mediaPlayerContainerWidget");
    column->addWidget(_1_mediaPlayerContainerWidget);
    _cdlPreviewContainerWidget = Part(_mediaPlayerAndCdlPreviewContainer, "_cdlPreviewContainerWidget");
    _cdlPreviewContainerWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A fixed height means that showing or hiding the strip moves exactly this much space, plus
    // the layout's spacing, to or from the picture above it.
    _cdlPreviewContainerWidget->setFixedHeight(112);
    _cdlPreviewContainerWidget->setStyleSheet("background: rgba(34, 30, 27, 255)");
    // Kept as a member because the strip is still empty here; setMatchChoicesWidget() puts the
    // list into this grid later.
    gridLayout_11 = NamedGrid(_cdlPreviewContainerWidget, "gridLayout_11", {}, 0);
    column->addWidget(_cdlPreviewContainerWidget);
    verticalLayout->addWidget(_mediaPlayerAndCdlPreviewContainer);

    // Status bar: exposure | transport | match and snapshot.
    _2_mediaPlayerStatusbarWidget = Part(panel, "_2_mediaPlayerStatusbarWidget");
    _2_mediaPlayerStatusbarWidget->setFixedHeight(48);
    _2_mediaPlayerStatusbarWidget->setStyleSheet("background-color: rgba(0, 0, 0,0)\n\t");
    auto* statusRow = new QHBoxLayout();
    statusRow->setObjectName("horizontalLayout_8");
    NamedGrid(_2_mediaPlayerStatusbarWidget, "gridLayout_8", {}, 0)->addLayout(statusRow, 0, 0);

    QWidget* statusLeft = Part(_2_mediaPlayerStatusbarWidget, "_statusbarLeftWidget");
    auto* statusLeftGrid = NamedGrid(statusLeft, "gridLayout_9", {}, 6);
    auto* exposureRow = new QHBoxLayout();
    exposureRow->setObjectName("horizontalLayout_2");
    exposureRow->setSpacing(6);
    exposureRow->setContentsMargins(9, exposureRow->contentsMargins().top(), 9, exposureRow->contentsMargins().bottom());
    statusLeftGrid->addLayout(exposureRow, 0, 0);
    _exposureAdjustmentToolButton =
        MakeButton<ToolButton>(statusLeft, "_exposureAdjustmentToolButton", QSize(112, 32), "Exposure adjustment");
    _exposureAdjustmentToolButton->setIconSize(QSize(16, 16));
    _exposureAdjustmentToolButton->setText("Exposure");
    _exposureToolOffsetStopsComboBox = new QComboBox(statusLeft);
    _exposureToolOffsetStopsComboBox->setObjectName("_exposureToolOffsetStopsComboBox");
    _exposureToolOffsetStopsComboBox->setFixedSize(64, 24);
    _exposureToolOffsetStopsComboBox->setFont(QFont("Arial"));
    // Seen while no row is current, that is until fillExposureOffsets() has added the rows and
    // chosen "0.0".
    _exposureToolOffsetStopsComboBox->setPlaceholderText("0");
    _exposureToolOffsetStopsComboBox->setFrame(false);
    _exposureToolOffsetStopsComboBox->setToolTip("Exposure tool offset in stops");
    _exposureDecPrinterLights =
        MakeButton<ToolButton>(statusLeft, "_exposureDecPrinterLights", QSize(24, 24), "Decrease Printerlights");
    _exposureIncPrinterLights =
        MakeButton<ToolButton>(statusLeft, "_exposureIncPrinterLights", QSize(24, 24), "Increase Printerlights");
    _exposureDecPrinterLights->setIcon(QIcon(":/assets/Png/CircleMinus.png"));
    _exposureIncPrinterLights->setIcon(QIcon(":/assets/Png/CirclePlus.png"));
    for (ToolButton* b : {_exposureDecPrinterLights, _exposureIncPrinterLights}) {
        b->setIconSize(QSize(20, 20));
        b->setText("...");
    }
    exposureRow->addWidget(_exposureAdjustmentToolButton);
    exposureRow->addWidget(_exposureToolOffsetStopsComboBox);
    exposureRow->addWidget(_exposureDecPrinterLights);
    exposureRow->addWidget(_exposureIncPrinterLights);
    statusRow->addWidget(statusLeft, 0, Qt::AlignLeft);

    QWidget* statusCentre = Part(_2_mediaPlayerStatusbarWidget, "_statusbarCenterWidget");
    auto* statusCentreGrid = NamedGrid(statusCentre, "gridLayout_7", {});
    auto* transport = new QHBoxLayout();
    transport->setObjectName("horizontalLayout");
    statusCentreGrid->addLayout(transport, 0, 0);
    _muteAudioToolButton = MakeButton<ToolButton>(statusCentre, "_muteAudioToolButton", QSize(28, 28), "Mute audio toggle");
    _muteAudioToolButton->setCheckable(true);
    _muteAudioToolButton->setChecked(true);
    _switchLoopPlaylistButton = MakeButton<ToolButton>(statusCentre, "_switchLoopPlaylistButton", QSize(),
                                                       "Switch between loop and playlist mode");
    _switchLoopPlaylistButton->setMinimumSize(28, 28);
    // The selector names the button by its object name, so the rule reaches this button and not
    // its neighbours. It has to be kept equal to the name passed to MakeButton() above.
    _switchLoopPlaylistButton->setStyleSheet(
        "QToolButton#_switchLoopPlaylistButton{\nborder : none;\n background-color: none;\n padding: 0;\n}");
    _switchLoopPlaylistButton->setIcon(QIcon(":/assets/Svg/Loop.svg"));
    // The checked state is itself the loop setting: getMediaPlayerButtonsFn reads it when asked,
    // and toggleLoopFn flips it.
    _switchLoopPlaylistButton->setCheckable(true);
    _previousShotButton = MakeButton<ToolButton>(statusCentre, "_previousShotButton", QSize(28, 28), "Previous shot");
    _stepBackByOneFrameButton =
        MakeButton<ToolButton>(statusCentre, "_stepBackByOneFrameButton", QSize(28, 28), "Step back by one frame");
    _startStopMovieButton =
        MakeButton<ToolButton>(statusCentre, "_startStopMovieButton", QSize(30, 30), "Start or stop the movie");
    // Checked means playing. A change of this state, by click or by togglePlayFn, is what posts
    // the play message in connectControls().
    _startStopMovieButton->setCheckable(true);
    _stepForwardByOneFrameButton = MakeButton<ToolButton>(statusCentre, "_stepForwardByOneFrameButton", QSize(28, 28),
                                                          "Step forward by one frame");
    _nextShotButton = MakeButton<ToolButton>(statusCentre, "_nextShotButton", QSize(28, 28), "Next Shot");
    for (ToolButton* b : {_muteAudioToolButton, _switchLoopPlaylistButton, _previousShotButton, _stepBackByOneFrameButton,
                          _startStopMovieButton, _stepForwardByOneFrameButton, _nextShotButton}) {
        b->setIconSize(QSize(24, 24));
        transport->addWidget(b);
    }
    statusRow->addWidget(statusCentre, 0, Qt::AlignHCenter);

    QWidget* statusRight = Part(_2_mediaPlayerStatusbarWidget, "_statusbarRightWidget");
    auto* statusRightGrid = new QGridLayout(statusRight);
    statusRightGrid->setObjectName("gridLayout_5");
    statusRightGrid->setHorizontalSpacing(6);
    statusRightGrid->setVerticalSpacing(0);
    statusRightGrid->setContentsMargins(0, 0, 12, 0);
    _setAsMatchToolButton = MakeButton<ToolButton>(statusRight, "_setAsMatchToolButton", QSize(144, 32), "");
    _setAsMatchToolButton->setText("Set as Match");
    _snapShotToolButton = MakeButton<ToolButton>(statusRight, "_snapShotToolButton", QSize(), "");
    _snapShotToolButton->setMinimumSize(112, 32);
    _snapShotToolButton->setText("Snapshot");
    // The column decides the place, not the order of the calls: the match button goes to column 1
    // and the snapshot button to column 0, so the snapshot button stands first.
    statusRightGrid->addWidget(_setAsMatchToolButton, 0, 1);
    statusRightGrid->addWidget(_snapShotToolButton, 0, 0);
    statusRow->addWidget(statusRight, 0, Qt::AlignRight);
    verticalLayout->addWidget(_2_mediaPlayerStatusbarWidget);
}

// ---- The panel ----------------------------------------------------------------------

const std::vector<float>& MediaPlayer::ExposureOffsets() {
    // The position in this list is also the row in the combo box, in both directions, so order
    // matters. The steps are uneven: whole stops at the ends, half stops around zero.
    // setExposureOffset() relies on 0.0 being at index 5; adding or removing an entry before it
    // means changing that number too.
    static const std::vector<float> offsets{-4.0f, -3.0f, -2.0f, -1.0f, -0.5f, 0.0f, 0.5f, 1.0f, 2.0f};
    return offsets;
}

// Makes the widgets and nothing that needs the facade. The form comes first because the picture's
// layout is set on one of its containers. The label starts as a child of the panel and is moved
// under that container when the layout takes it in at the end.
MediaPlayer::MediaPlayer(QWidget* parent) : QWidget(parent), _ui(std::make_unique<MediaPlayerForm>()) {
    _ui->setupUi(this);
    // The control is 168 pixels wide, too narrow for long transform names; the minimum width
    // applies to the opened list alone.
    _ui->_idtComboBox->setStyleSheet(QString(styles::kComboBoxStyle) +
                                     "QComboBox QAbstractItemView { min-width: 300px; }");
    _ui->_exposureToolOffsetStopsComboBox->setStyleSheet(styles::kComboBoxStyle);
    _videoLabel = new VideoContentsLabel(this);
    _videoLabel->setObjectName("_videoContentsLabel");
    _videoLayout = new QVBoxLayout(_ui->_1_mediaPlayerContainerWidget);
    _videoLayout->setContentsMargins(0, 0, 0, 0);
    connect(_ui->_idtComboBox, &QComboBox::currentIndexChanged, this, &MediaPlayer::onIdtIndexChanged);
    _ui->_muteAudioToolButton->setEnabled(false);
    _ui->_muteAudioToolButton->hide();
    _ui->_idtComboBox->setPlaceholderText("No Shot Selected");
    {
        const QSignalBlocker block(_ui->_idtComboBox);
        // Adding "AUTO IDT" to the empty box made it the current row. With no current row the box
        // shows its placeholder, which is what an empty selection should look like.
        _ui->_idtComboBox->setCurrentIndex(-1);
    }
    _videoLayout->addWidget(_videoLabel);
}

MediaPlayer::~MediaPlayer() {
    // The pop-out viewport is the main window's child; it must not outlive the panel's channels.
    delete _fullScreenPlayback.data();
    // The bound functions hold plain pointers and references to the form and the overlay. Ending
    // the bindings here, in the destructor's body, comes before any member or child widget is
    // destroyed, so no late message can reach one that is gone.
    _sliderQuery.reset();
    while (!_subscriptions.empty()) _subscriptions.pop_back();
}

// The overlay belongs to the video label; the panel asks for it here and does not keep its own
// pointer.
MediaPlayerOverlayControl* MediaPlayer::overlay() const { return _videoLabel->getControl(); }

// Brings the panel to life once a facade exists; a null one leaves it built but unconnected. Call
// it once: a second call would bind the channels and connect the buttons again, and one click
// would then post twice.
void MediaPlayer::initialize(const AppToUI* ui) {
    _appToUi = ui;
    if (!ui) return;
    _videoLabel->initialize(ui);
    // The strip starts hidden and comes up when the list or showVersionStripFn asks for it.
    _ui->_cdlPreviewContainerWidget->hide();
    // The strip of a match's candidate grades under the viewer.
    auto* choices = new MatchReferenceListWidget(ui, _ui->_cdlPreviewContainerWidget);
    choices->setObjectName("_cdlListWidget");
    setMatchChoicesWidget(choices);
    fillIdtCombo();
    bindChannels();
    styleButtons();
    connectControls();
    fillExposureOffsets();
    setStyleSheet(QString(styles::kLabelStyle) + styles::kComboBoxStyle);
}

// Rebuilds rows 1 and up from the look library. Runs at start and again whenever
// transformListsChanged fires, so it has to preserve what the user sees as chosen.
void MediaPlayer::fillIdtCombo() {
    QComboBox* combo = _ui->_idtComboBox;
    // Removing and adding rows can move the current row by itself. Unblocked, that would look like
    // a choice by the user and post an IDT change for the selected shots.
    const QSignalBlocker block(combo);
    // Filled anew when the transforms change: "AUTO IDT" and the current choice stay.
    const int current = combo->currentIndex();
    // The uid is remembered along with the row, since the same transform may stand in another row
    // after the refill.
    const QVariant currentUid = combo->currentData();
    while (combo->count() > 1) combo->removeItem(combo->count() - 1);
    for (const auto& doc : _appToUi->getLUTCacheIdtDocs(true, false)) {
        // The two automatic transforms are represented together by row 0 and must not appear a
        // second time under their own names.
        if (doc->uid == kAutomaticIDTRec709 || doc->uid == kAutomaticIDTRecLOG) continue;
        combo->addItem(QString::fromStdString(doc->name), QString::fromStdString(doc->uid));
    }
    // -1 (placeholder) and 0 (automatic) mean the same before and after, so they are restored as
    // they are. Any other choice is looked up by uid: a transform that moved from row 3 to row 5
    // is found at 5, and one that has been removed gives -1, which shows the placeholder.
    combo->setCurrentIndex(current <= 0 ? current : combo->findData(currentUid));
}

// Binds the incoming side: notifications, commands and queries. The lambdas hold plain references
// into the form and the overlay, so the returned subscriptions must be kept, and must end before
// those objects do.
void MediaPlayer::bindChannels() {
    const AppToUI& f = *_appToUi;
    MediaPlayerOverlayControl* control = overlay();
    MediaPlayerForm& ui = *_ui;
    _subscriptions.push_back(f.playerFrameChanged.subscribe(
        [this](const gpu::Texture* texture, const glm::ivec2& size) { onFrame(texture, size); }));
    _subscriptions.push_back(f.playheadMoved.subscribe([control, &ui](float position, const std::string& text) {
        control->updateSlider(position, true);
        ui._shotDurationLabel->setText(QString::fromStdString(text));
    }));
    // While the pop-out viewport is open its slider posts the seek; the
    // panel's follows silently, so that one seek is not asked for twice.
    _subscriptions.push_back(f.seekRequested.subscribe([this, control](float position) {
        control->updateSlider(position, fullScreenOn());
    }));
    // The pop-out viewport answers while it is open; between its deletion by
    // Escape and the player's "off" the overlay's slider answers.
    _sliderQuery = f.getPlayheadPositionFn.bind([this, control] {
        if (GpuViewportDialog* dialog = _fullScreenPlayback.data()) return dialog->getSliderValue();
        return control->getSliderValue();
    });
    // Answers from the buttons themselves, so the panel keeps no second copy of the loop and play
    // states that could drift from what is shown.
    _subscriptions.push_back(f.getMediaPlayerButtonsFn.bind([&ui] {
        AppToUI::MediaPlayerButtons buttons;
        buttons.looping = ui._switchLoopPlaylistButton->isChecked() ? 1 : 0;
        buttons.playing = ui._startStopMovieButton->isChecked() ? 1 : 0;
        return buttons;
    }));
    _subscriptions.push_back(f.setPlayButtonFn.bind([&ui](bool on) {
        {
            // The player is telling the button its state here. Without the blocker the toggled
            // signal would post MediaPlayerPlayButtonChanged and send the news back as a new
            // request.
            const QSignalBlocker block(ui._startStopMovieButton);
            ui._startStopMovieButton->setChecked(on);
        }
        ui._startStopMovieButton->update();
    }));
    // Unlike setPlayButtonFn above, this is a command. It is left unblocked on purpose of the
    // signal: toggled fires and the play message goes out just as after a click.
    _subscriptions.push_back(f.togglePlayFn.bind([&ui] { ui._startStopMovieButton->toggle(); }));
    _subscriptions.push_back(f.toggleLoopFn.bind([&ui] { ui._switchLoopPlaylistButton->toggle(); }));
    _subscriptions.push_back(
        f.fullscreenViewportChanged.subscribe([this](bool on) { setFullScreenPlayback(on); }));
    _subscriptions.push_back(
        f.setViewerDisplayModeFn.bind([control](PlayerDisplayMode mode) { control->setDisplayMode(mode); }));
    _subscriptions.push_back(
        f.exposureValueFn.bind([this](const std::optional<float>& stops) { setExposureOffset(stops); }));
    _subscriptions.push_back(f.clearPlayerFn.bind([this] {
        // The strip is hidden before its contents go. A list of another type is cleared by name
        // through Qt's meta-object system, so such a widget needs an invokable clear() for this to
        // have an effect.
        setMatchChoicesVisible(false);
        // The project's versions are gone: their rendered choices and the shown one too.
        if (auto* list = qobject_cast<MatchReferenceListWidget*>(_matchChoices.data()))
            list->clearCache();
        else if (_matchChoices)
            QMetaObject::invokeMethod(_matchChoices.data(), "clear");
    }));
    _subscriptions.push_back(f.showVersionStripFn.bind([this](bool on) { setMatchChoicesVisible(on); }));
    _subscriptions.push_back(f.transformListsChanged.subscribe([this] { fillIdtCombo(); }));
    _subscriptions.push_back(f.selectedShotsIdtFn.bind(
        [this](const std::vector<std::string>& shots) { updateIdtSelection(shots); }));
    _subscriptions.push_back(f.exposureParamsFn.bind([&ui, control](const ExposureParams& params) {
        // setChecked() emits toggled but not clicked, and the tool request is connected to
        // clicked. Following the application's state therefore does not ask for the tool again.
        ui._exposureAdjustmentToolButton->setChecked(params.enabled);
        control->onExposureCmdHistoryChanged(params);
    }));
    // Passes false for posting: the view was set elsewhere and the buttons merely follow it.
    _subscriptions.push_back(
        f.playerPreviewViewFn.bind([this](const PlayerDisplayView& view) { onPreviewChanged(view, false); }));
    _subscriptions.push_back(f.matchRegionToolParamFn.bind(
        [control](std::optional<glm::vec2> tl, std::optional<glm::vec2> br) -> std::any {
            // The result travels as std::any, so the receiver has to cast it to exactly the type
            // the overlay returns.
            return control->getMatchRegionToolparam(tl, br);
        }));
}

void MediaPlayer::styleButtons() {
    MediaPlayerForm& ui = *_ui;
    InitFlatStyleButtonWithFadeFx(ui._frameMostSimilarToAiRefButton, ":/assets/Svg/Density.svg", QColor(0, 0, 0, 0),
                                  kCyan);
    InitFlatStyleButtonWithFadeFx(ui._brightestFrameButton, ":/assets/Svg/VXIconShotTimeOfDayDay.svg", kGrey,
                                  QColor(0, 0, 0, 0));
    InitFlatStyleButtonWithFadeFx(ui._darkestFrameButton, ":/assets/Svg/Moon.svg", kGrey, QColor(0, 0, 0, 0));
    InitCheckboxFlatStyleButton(ui._muteAudioToolButton, ":/assets/Svg/Sound on.svg", ":/assets/Svg/Sound off.svg",
                                false, false, kGrey);
    InitCheckboxFlatStyleButton(ui._switchLoopPlaylistButton, ":/assets/Svg/Play One Direction.svg",
                                ":/assets/Svg/Loop.svg", false, false, kCyan);
    InitCheckboxFlatStyleButton(ui._startStopMovieButton, ":/assets/Svg/Play.svg", ":/assets/Svg/Play.svg", false,
                                false, kCyan);
    InitFlatImage(ui._previousShotButton, ":/assets/Svg/Skip Back.svg");
    InitFlatImage(ui._stepBackByOneFrameButton, ":/assets/Svg/Jump Prev.svg");
    InitFlatImage(ui._stepForwardByOneFrameButton, ":/assets/Svg/Jump Next.svg");
    InitFlatImage(ui._nextShotButton, ":/assets/Svg/Skip Forward.svg");
    // Needed for the clicked handler in connectControls(), which tells switching on from switching
    // off by the checked flag.
    ui._exposureAdjustmentToolButton->setCheckable(true);
    InitRounded(ui._exposureAdjustmentToolButton, "Exposure", QString(":/assets/Png/VXIconPreviewExposureTool_Active_2x.png"));
    InitRounded(ui._setAsMatchToolButton, "Set as Match", QString(":/assets/Svg/VXIconReferenceActive.svg"));
    InitRounded(ui._snapShotToolButton, "Snapshot", std::nullopt);
    InitWithDefaultStyle(ui._exposureDecPrinterLights, ":/assets/Png/CircleMinus.png", QSize(24, 24));
    InitWithDefaultStyle(ui._exposureIncPrinterLights, ":/assets/Png/CirclePlus.png", QSize(24, 24));
}

// Binds the outgoing side: user actions become messages or calls into uiactions. These handlers
// change little in the panel directly; the visible result mostly returns through bindChannels().
void MediaPlayer::connectControls() {
    MediaPlayerForm& ui = *_ui;
    // The Flat and 709 previews last as long as the button is held: pressing switches the view and
    // releasing returns to kView2, whatever view was shown before the press.
    connect(ui._togglePreviewToLogButton, &QToolButton::pressed, this,
            [this] { onPreviewChanged(PlayerDisplayView::kFlat, true); });
    connect(ui._togglePreviewToLogButton, &QToolButton::released, this,
            [this] { onPreviewChanged(PlayerDisplayView::kView2, true); });
    connect(ui._togglePreviewToRec709Button, &QToolButton::pressed, this,
            [this] { onPreviewChanged(PlayerDisplayView::k709, true); });
    connect(ui._togglePreviewToRec709Button, &QToolButton::released, this,
            [this] { onPreviewChanged(PlayerDisplayView::kView2, true); });
    // Connected to toggled rather than clicked so that togglePlayFn has the same effect as the
    // mouse. The message carries no state; getMediaPlayerButtonsFn supplies it on request.
    connect(ui._startStopMovieButton, &QToolButton::toggled, this,
            [] { Post(Target_Player, uievent::MediaPlayerPlayButtonChanged{}); });
    connect(ui._previousShotButton, &QToolButton::clicked, this, [] { uiactions::PreviewPreviousShot(); });
    connect(ui._nextShotButton, &QToolButton::clicked, this, [] { uiactions::PreviewNextShot(); });
    connect(ui._stepBackByOneFrameButton, &QToolButton::clicked, this, [] { uiactions::PreviewPreviousFrame(); });
    connect(ui._stepForwardByOneFrameButton, &QToolButton::clicked, this, [] { uiactions::PreviewNextFrame(); });
    connect(ui._snapShotToolButton, &QToolButton::clicked, this, [] { uiactions::PreviewCreateSnapshot(); });
    connect(ui._frameMostSimilarToAiRefButton, &QToolButton::clicked, this,
            [] { uiactions::PreviewFrameMostSimilarToAiReference(); });
    connect(ui._darkestFrameButton, &QToolButton::clicked, this, [] { uiactions::PreviewFrameDarkestFrame(); });
    connect(ui._brightestFrameButton, &QToolButton::clicked, this, [] { uiactions::PreviewFrameBrightestFrame(); });
    connect(ui._setAsMatchToolButton, &QToolButton::clicked, this,
            [] { uiactions::MiscReferenceCreateForCurrentFrame(); });
    // One click is a step of 4 printer lights down, and the button beside it makes the same step
    // up.
    connect(ui._exposureDecPrinterLights, &QToolButton::clicked, this,
            [] { Post(Target_App, uievent::UpdateExposurePrinterLightsValue{-4}); });
    connect(ui._exposureIncPrinterLights, &QToolButton::clicked, this,
            [] { Post(Target_App, uievent::UpdateExposurePrinterLightsValue{4}); });
    // When the tool is switched on, the request carries its name and the overlay's current
    // parameters. When it is switched off, both stay at their defaults. The flag is set in either
    // case, so the receiver has to go by the name.
    connect(ui._exposureAdjustmentToolButton, &QToolButton::clicked, this, [this](bool checked) {
        uievent::ActivateTool request;
        if (checked) {
            request.toolName = ExposureSelection::GetToolName();
            request.parameters = getExposureToolparam();
        }
        request.flag = true;
        Post(Target_App, std::move(request));
    });
}

// Fills the box from ExposureOffsets() row for row and then listens to it. Positive values get a
// plus sign: 0.5 becomes "+0.5", while 0 and -4 become "0.0" and "-4.0".
void MediaPlayer::fillExposureOffsets() {
    QComboBox* combo = _ui->_exposureToolOffsetStopsComboBox;
    {
        const QSignalBlocker block(combo);
        for (float stops : ExposureOffsets())
            combo->addItem((stops > 0.0f ? "+" : "") + QString::number(static_cast<double>(stops), 'f', 1));
        // Finds the row by its text, so this must match the one-decimal format made in the loop;
        // "0" would match no row.
        combo->setCurrentText("0.0");
    }
    connect(combo, &QComboBox::currentIndexChanged, this, [](int index) {
        // The index can be -1 when nothing is current, and the cast below would turn that into a
        // huge position.
        if (index < 0 || index >= static_cast<int>(ExposureOffsets().size())) return;
        // The row is translated by position, not by parsing its text: row 7, shown as "+1.0",
        // posts 1.0.
        Post(Target_App, uievent::UpdateExposureValue{ExposureOffsets()[static_cast<std::size_t>(index)]});
    });
}

// Shows the application's exposure offset in the box. The box can display just the listed steps,
// so a value between them has no row of its own.
void MediaPlayer::setExposureOffset(const std::optional<float>& stops) {
    // Row 5 is 0.0. It stands both for no value and for a value that matches no step: 0.7 ends up
    // here and shows "0.0".
    int index = 5;
    if (stops) {
        const auto& offsets = ExposureOffsets();
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            // Compares with a tolerance, as a float that has been through calculations rarely
            // comes back exact. 0.501 is 0.001 away from 0.5 and selects row 6. The steps lie at
            // least 0.5 apart, so no value can match two.
            if (std::abs(offsets[i] - *stops) <= 0.00125f) {
                index = static_cast<int>(i);
                break;
            }
        }
    }
    {
        // Keeps the box from posting UpdateExposureValue, which could replace the application's
        // own value with the rounded one shown here.
        const QSignalBlocker block(_ui->_exposureToolOffsetStopsComboBox);
        _ui->_exposureToolOffsetStopsComboBox->setCurrentIndex(index);
    }
    // Done even if the row did not change, because the overlay has to be told separately; the
    // blocked box gives no signal.
    overlay()->updateExposureToolParam();
}

void MediaPlayer::onIdtIndexChanged(int index) {
    // -1 means that the placeholder is shown, which is a display state and not a choice to pass
    // on.
    if (index < 0) return;
    if (index == 0) {
        Post(Target_App, uievent::IdtSetToAutomaticFromMediaPlayer{});
        return;
    }
    // The uid stored with the row is sent, not the name, since the name is there for display.
    Post(Target_App, uievent::IdtChangedFromMediaPlayer{_ui->_idtComboBox->itemData(index).toString().toStdString()});
}

// The text must be in place with no current row, as the box shows the placeholder in that state
// alone. The blocker lasts to the end of the function and covers both changes.
void MediaPlayer::setIdtPlaceholder(const QString& text) {
    const QSignalBlocker block(_ui->_idtComboBox);
    _ui->_idtComboBox->setPlaceholderText(text);
    _ui->_idtComboBox->setCurrentIndex(-1);
}

// Selects the row of a transform. Returns false and leaves the selection alone if the uid is not
// in the list.
bool MediaPlayer::selectCameraProfileByUUID(const std::string& uuid, bool silent) {
    QComboBox* combo = _ui->_idtComboBox;
    int index = -1;
    if (uuid == kAutomaticIDTRec709 || uuid == kAutomaticIDTRecLOG) {
        // Both automatic transforms share the first row; showAutomaticChoice() tells them apart in
        // its text.
        index = 0;
    } else {
        const QString wanted = QString::fromStdString(uuid);
        for (int i = 1; i < combo->count() && index < 0; ++i)
            if (combo->itemData(i).toString() == wanted) index = i;
    }
    if (index < 0) return false;
    // QSignalBlocker accepts a null pointer and then blocks nothing. So one line serves both
    // cases: a silent selection stays in the panel, while the other one goes through
    // onIdtIndexChanged() and is posted like a choice by the user.
    const QSignalBlocker block(silent ? combo : nullptr);
    combo->setCurrentIndex(index);
    return true;
}

// Reduces the transforms of the selected shots to one display. No transform shows "No Shot
// Selected", one shows its row, the two automatic ones together show row 0, and any other mixture
// shows the "Multiple" text. For example, one shot on automatic REC709 and one on a camera
// transform count as multiple.
void MediaPlayer::updateIdtSelection(const std::vector<std::string>& shotUuids) {
    // A set, so that ten shots with the same transform count as one.
    std::set<std::string> idts;
    const ProjectState& project = _appToUi->getProjectState();
    for (const std::string& uuid : shotUuids) {
        const Shot* shot = project.findShotByUUID(uuid);
        // The selection comes from a message and may name a shot that was removed since.
        if (!shot) {
            Log()->warn("IDT selection: no shot {} in the project; skipped", uuid);
            continue;
        }
        // A shot without a transform adds nothing: selected together with one that has a
        // transform, it does not turn the result into "Multiple".
        if (shot->idtUUID) idts.insert(*shot->idtUUID);
    }
    std::vector<std::string> automatic;
    // Goes through the fixed pair instead of the set, so REC709 is named before LOG regardless of
    // how the uids sort.
    for (const char* uid : {kAutomaticIDTRec709, kAutomaticIDTRecLOG})
        if (idts.count(uid)) automatic.push_back(uid);
    // Has to run before the early returns below. With an empty list it resets row 0 to plain "AUTO
    // IDT", clearing what an earlier selection left there.
    showAutomaticChoice(automatic);
    if (idts.empty()) {
        setIdtPlaceholder("No Shot Selected");
        return;
    }
    if (idts.size() == 1) {
        selectCameraProfileByUUID(*idts.begin(), true);
        return;
    }
    // Two different uids, but one row in the box, so this is no mixture for the user; the row's
    // text names both.
    if (idts == std::set<std::string>{kAutomaticIDTRec709, kAutomaticIDTRecLOG}) {
        selectCameraProfileByUUID(kAutomaticIDTRec709, true);
        return;
    }
    setIdtPlaceholder("Multiple IDT's Selected");
}

// Writes into row 0 what the automatic detection chose. With both transforms and the default
// names, the control reads "AUTO IDT: REC709 / LOG", and the tool tip gives the full names in
// quotes.
void MediaPlayer::showAutomaticChoice(const std::vector<std::string>& chosen) {
    QComboBox* combo = _ui->_idtComboBox;
    // The transform names as the look library gives them, the common
    // "Automatic " left out of the short form on the control.
    QStringList names, shortNames;
    for (const std::string& uid : chosen) {
        // Fallback name, used when the library has no entry with this uid.
        QString name = uid == kAutomaticIDTRec709 ? "Automatic REC709" : "Automatic LOG";
        for (const auto& doc : _appToUi->getLUTCacheIdtDocs(false, true))
            if (doc->uid == uid) name = QString::fromStdString(doc->name);
        names << QString("\"%1\"").arg(name);
        // "Automatic " is 10 characters long with its space, hence mid(10): "Automatic LOG"
        // becomes "LOG". A name without that prefix is used whole.
        shortNames << (name.startsWith("Automatic ") ? name.mid(10) : name);
    }
    const QString text = chosen.empty() ? QString("AUTO IDT") : QString("AUTO IDT: %1").arg(shortNames.join(" / "));
    const QString tip = chosen.empty()
                            ? QString("Automatic detection of the input transform")
                            : QString("Automatic detection chose %1").arg(names.join(" and ")) +
                                  (chosen.size() > 1 ? QString(" for the selected shots") : QString());
    combo->setItemText(0, text);
    combo->setItemData(0, tip, Qt::ToolTipRole);
    // Row 0 keeps a general explanation in the opened list, but the closed control gets a tool tip
    // just when there is a detected choice to report.
    combo->setToolTip(chosen.empty() ? QString() : tip);
}

// Sets the three buttons from one view, so at most one is checked. setChecked() does not emit
// pressed or released, so the handlers that call this are not triggered again. Callers pass post
// as true for a user action and false when the application reports the view.
void MediaPlayer::onPreviewChanged(const PlayerDisplayView& view, bool post) {
    _ui->_togglePreviewToRec709Button->setChecked(view == PlayerDisplayView::k709);
    _ui->_togglePreviewToLogButton->setChecked(view == PlayerDisplayView::kFlat);
    _ui->_togglePreviewToFullGradeButton->setChecked(view == PlayerDisplayView::kView2);
    if (post) Post(Target_App, uievent::MediaPlayerPreviewChanged{view, false});
}

// Both conditions are needed because they do not change together: after Escape the dialog may be
// gone while the player's state still says full screen, and the dialog may still exist when the
// state has already changed.
bool MediaPlayer::fullScreenOn() const {
    return _appToUi->getUIState().player.popOutViewport || _fullScreenPlayback;
}

void MediaPlayer::onFrame(const gpu::Texture* texture, const glm::ivec2& size) {
    // The frames belong to the pop-out viewport now. setFullScreenPlayback() asks for the current
    // frame again when that viewport opens.
    if (fullScreenOn()) return;
    // A picture comes only from a decoded frame of the loaded shot; in the
    // graded view its first paint is the start-up milestone.
    if (texture && !_gradedFrameMarked && _appToUi && _appToUi->getUIState().player.view == PlayerDisplayView::kView2) {
        // Set before the paint has happened, so that further frames arriving in the meantime do
        // not register the milestone again.
        _gradedFrameMarked = true;
        MarkAtNextPaint(_videoLabel->gpuWidget(), "First graded frame");
    }
    // A null texture is handed on as well, together with a picture size of 0 by 0 for the overlay,
    // so the overlay does not keep the size of a picture that is no longer there.
    _videoLabel->submitTexture(texture);
    overlay()->setImageSize(texture ? size : glm::ivec2(0, 0));
}

// Follows the player's report, not the user's key press; the player's state leads and the windows
// adapt to it.
void MediaPlayer::setFullScreenPlayback(bool on) {
    if (on) {
        // The player reports "on" for every request: an open viewport is raised again.
        if (GpuViewportDialog* open = _fullScreenPlayback.data()) {
            open->raise();
            open->activateWindow();
            return;
        }
        overlay()->hide();
        auto* dialog = new GpuViewportDialog(window(), _appToUi);
        // Stored before the window is shown, so that frames and position queries arriving during
        // the switch already find full screen on.
        _fullScreenPlayback = dialog;
        dialog->showFullScreen();
        // Where no window manager grants full screen (none runs, or it does not
        // know the state), the window takes the screen's geometry itself.
        if (QScreen* screen = dialog->screen()) dialog->setGeometry(screen->geometry());
        Post(Target_App, uievent::RefreshCurrentFrame{});
        return;
    }
    if (GpuViewportDialog* open = _fullScreenPlayback.data()) {
        // Cleared before close(), so that anything the closing sets off no longer takes this
        // dialog for the open viewport. The dialog deletes itself; deleting it here as well would
        // free it twice.
        _fullScreenPlayback.clear();
        open->close();
    }
    // This part also runs if the dialog is already gone, as after Escape, because the overlay, the
    // focus and the picture size have to be restored in that case too.
    _videoLabel->updatePopup();
    // The label may sit in a hidden panel; the overlay must not appear without the picture it
    // belongs to.
    if (_videoLabel->isVisible()) overlay()->show();
    if (QWidget* main = window()) {
        main->activateWindow();
        main->raise();
    }
    // Comes after the main window has been activated, so that key presses go to the overlay again
    // instead of the closed viewport.
    overlay()->setFocus(Qt::OtherFocusReason);
    // The viewport reported its own picture size while open, so the player has to be given the
    // panel's size again.
    Post(Target_Player, uievent::MediaPlayerSizeChanged{_videoLabel->width(), _videoLabel->height()});
}

// Takes over a widget as the strip's content and deletes the previous one. Passing the same widget
// again does not delete it, and null leaves the strip empty.
void MediaPlayer::setMatchChoicesWidget(QWidget* w) {
    if (_matchChoices && _matchChoices.data() != w) delete _matchChoices.data();
    _matchChoices = w;
    if (!w) return;
    // The container becomes the owner, so the list goes away with the panel unless it is replaced
    // first.
    w->setParent(_ui->_cdlPreviewContainerWidget);
    _ui->gridLayout_11->addWidget(w, 0, 0);
    // The list asks to be shown when it has choices, and hidden when it has none.
    const int index = w->metaObject()->indexOfSignal("makeVisibleRequest(bool)");
    // The signal is looked up by name because any QWidget may be passed in. A widget without it is
    // still placed in the strip, and its visibility is then left to the other callers of
    // setMatchChoicesVisible().
    if (index >= 0)
        connect(w, SIGNAL(makeVisibleRequest(bool)), this, SLOT(setMatchChoicesVisible(bool)));
}

// Acts on the container and not on the list, so the strip's height is given back to the picture
// when hidden. It is a slot connected by its text signature, so a changed name or parameter would
// show up at run time and not when compiling.
void MediaPlayer::setMatchChoicesVisible(bool visible) {
    _ui->_cdlPreviewContainerWidget->setVisible(visible);
    update();
}

// Puts the picture back after detachVideoWidget(). The layout also makes the label a child of its
// container again, and the popup is updated for the new place. The panel's own label pointer is
// not changed here, so the widget given should be the one that was detached.
void MediaPlayer::attachVideoWidget(VideoContentsLabel* surface) {
    _videoLayout->addWidget(surface, 0);
    surface->updatePopup();
    update();
}

VideoContentsLabel* MediaPlayer::detachVideoWidget() {
    // Takes the label out of the layout but leaves its parent and the panel's pointer as they are.
    // Channels therefore go on reaching it while it is shown elsewhere.
    _videoLayout->removeWidget(_videoLabel);
    return _videoLabel;
}

// A move of the main window changes no layout inside it, so the label has to be told to bring its
// popup along.
void MediaPlayer::mainWindowMoved(const QPoint&) { _videoLabel->updatePopup(); }

ExposureSelection::ExposureUpdateParam MediaPlayer::getExposureToolparam() const {
    // Without an overlay the caller gets default parameters, so it need not check for one itself.
    return overlay() ? overlay()->getExposureToolparam() : ExposureSelection::ExposureUpdateParam{};
}

ResizableRegion::UpdateParam MediaPlayer::getMatchRegionToolparam(std::optional<glm::vec2> dragBounds_tl,
                                                                  std::optional<glm::vec2> dragBounds_br) const {
    return overlay() ? overlay()->getMatchRegionToolparam(dragBounds_tl, dragBounds_br) : ResizableRegion::UpdateParam{};
}

void MediaPlayer::paintEvent(QPaintEvent* event) {
    // A QWidget subclass does not draw the background from its style sheet by itself. This comes
    // first so that whatever else is painted lies on top.
    DrawStyleSheetBackground(this);
    QWidget::paintEvent(event);
}

}  // namespace vxai
