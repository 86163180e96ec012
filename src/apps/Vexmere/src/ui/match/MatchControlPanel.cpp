/*
 * Builds the match column, turns its clicks into requests to the application and sets its buttons
 * from what the application calls back with. The constructor creates the widgets through
 * buildForm, gives them their look and connects them; initialize must follow, since it stores the
 * application access and binds the callbacks. The buttons listen to clicked, so a state set by a
 * callback does not come back as a request; only the Frame/Shot switch listens to toggled. The
 * exposure tool and the region selection both force the single view and lock the other view modes.
 * The second panel puts this column beside the reference panel.
 */
#include "ui/match/MatchControlPanel.h"

#include "ui/widgets/ButtonStyles.h"
#include "ui/match/MatchReferencePanel.h"
#include "ui/widgets/Styles.h"
#include "ui/widgets/ToolButton.h"
#include "ui/shell/UIActions.h"
#include "ui/widgets/UITools.h"
#include "ui/widgets/tools/MatchRegionSelection.h"

#include "app-context/context/UIState.h"
#include "app-context/events/GradingEvents.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/grading/GradingParams.h"

#include "Core/ConcurrencyServices.h"
#include "GPU/Texture.h"
#include "Util/Assert.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStyleOption>
#include <QVBoxLayout>

namespace vxai {

namespace {

constexpr const char* kTransparent = "background-color: rgba(0,0,0,0);";
constexpr const char* kOutlinedStyle =
    "background-color: rgb(0,0,0);\ncolor: rgb(192,192,192);\nborder-radius: 16px;\n"
    "border-color: rgb(32, 224, 224);\nborder-width: 2px;\nborder-style: solid;\nfont: 12px \"Arial\";";
constexpr const char* kMatchStyle =
    "background-color: rgb(32, 224, 224);\ncolor: rgb(0,0,0);\nborder-radius: 16px;\nfont: 12px \"Arial\";";
constexpr const char* kLabelStyle = "color: rgb(192,192,192);\nfont: 12px \"Arial\";";

const QColor kGrey{192, 192, 192};
const QColor kCyan{32, 224, 224};
const QColor kBlack{0, 0, 0};

// Object names matter beyond styling: the constructor finds the holders it hides by name, so a
// rename in buildForm must be made there too.
QWidget* Holder(QWidget* parent, const char* name, const char* style = nullptr) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    if (style) w->setStyleSheet(style);
    return w;
}

// Equal minimum and maximum fix the size. The style rule names the button itself, so it touches no
// other tool button. spaceAfterColon only puts a blank before "padding", which a style sheet
// ignores.
ToolButton* ModeButton(QWidget* parent, const char* name, const char* tooltip, bool checkable, bool spaceAfterColon) {
    auto* b = new ToolButton(parent);
    b->setObjectName(name);
    b->setMinimumSize(28, 28);
    b->setMaximumSize(28, 28);
    b->setCheckable(checkable);
    b->setToolTip(tooltip);
    b->setText("...");
    b->setStyleSheet(QString("QToolButton#%1{\nborder : none;\n%2padding: 0;\n}")
                         .arg(name, spaceAfterColon ? " " : ""));
    return b;
}

// The button only becomes a child of `holder`; the caller still has to put it into a layout. The
// fixed vertical policy stops it from growing when the column has height to spare.
ToolButton* RowButton(QWidget* holder, const char* name, const char* text, const QString& style) {
    auto* b = new ToolButton(holder);
    b->setObjectName(name);
    b->setText(text);
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    b->setMinimumHeight(32);
    b->setStyleSheet(style);
    return b;
}

RoundedButtonBehaviour::StyleOptions RoundedOptions() {
    RoundedButtonBehaviour::StyleOptions o;
    o.imageSize = QSize(24, 24);
    o.outlineWidth = 3;
    o.fill = true;
    o.useSourceImage = false;
    return o;
}

// The pill look of the panel's action buttons.
void InitMatchPanelButton(ToolButton* button, const QColor& fill, const QColor& outline, const QColor& pressedOutline,
                          const QColor& textColor, const QString& text, const std::optional<QString>& image) {
    RoundedButtonBehaviour::StyleOptions o = RoundedOptions();
    // Both fills get the same colour, so only the outline colour differs while the button is
    // pressed.
    o.normalFillColor = fill;
    o.pressedFillColor = fill;
    o.normalOutlineColor = outline;
    o.pressedOutlineColor = pressedOutline;
    o.textColor = textColor;
    o.text = text;
    if (image) o.image = *image;
    button->setDrawBehaviour(std::make_unique<RoundedButtonBehaviour>(button, o));
}

}  // namespace

MatchControlPanel::MatchControlPanel(QWidget* parent) : QWidget(parent) {
    // Must come first: it sets the button pointers that the rest of the constructor uses.
    buildForm();

    // Checking one of the four unchecks the others, which is why the setDisplayModeButtonFn
    // callback only checks the wanted button. Full screen stays out of the group, so its state is
    // independent of the view mode.
    _viewModeGroup = new QButtonGroup(this);
    _viewModeGroup->setExclusive(true);
    for (ToolButton* b : {_showPreviewedShotButton, _showSplitscreenAndReferenceButton, _showQuadViewModeButton,
                          _showSidebySidePreviewAndReferenceButton})
        _viewModeGroup->addButton(b);

    const QColor checked{16, 224, 224};
    InitCheckboxFlatStyleButton(_showPreviewedShotButton, ":/assets/Svg/Source.svg", ":/assets/Svg/Source.svg", true,
                                false, checked);
    InitCheckboxFlatStyleButton(_showSplitscreenAndReferenceButton, ":/assets/Svg/Split Screen.svg",
                                ":/assets/Svg/Split Screen.svg", true, false, checked);
    InitCheckboxFlatStyleButton(_showSidebySidePreviewAndReferenceButton, ":/assets/Svg/Side by side.svg",
                                ":/assets/Svg/Side by side.svg", true, false, checked);
    InitCheckboxFlatStyleButton(_showQuadViewModeButton, ":/assets/Svg/Quad view.svg", ":/assets/Svg/Quad view.svg",
                                true, false, checked);
    InitCheckboxFlatStyleButton(_showFullScreenButton, ":/assets/Svg/Full Screen.svg", ":/assets/Svg/Full Screen.svg",
                                true, false, checked);

    _frameOrShotToolButton->setCheckable(true);
    _frameOrShotToolButton->setDrawBehaviour(std::make_unique<PngButtonCheckBehaviour>(
        _frameOrShotToolButton, PngButtonCheckBehaviour::StyleOptions{QSize(64, 32), ":/assets/Png/Direction_Left.png",
                                                                      ":/assets/Png/Direction_Right.png"}));
    // toggled also fires when the setFrameOrShotButtonFn callback changes the state, so that posts
    // the selection too. Setting the state the button already has fires nothing, which keeps the
    // two from calling each other endlessly.
    connect(_frameOrShotToolButton, &QToolButton::toggled, this, [](bool on) {
        uiactions::MatchControlSelectFrameOrShot(on ? MatchingMode::Shot : MatchingMode::Frame);
    });

    _regionToolButton->setCheckable(true);
    {
        RoundedButtonBehaviour::StyleOptions o = RoundedOptions();
        o.image = QString(":/assets/Svg/Region.svg");
        o.text = QString("Select Region");
        o.normalOutlineColor = kGrey;
        o.checkedOutlineColor = kCyan;
        o.normalFillColor = kBlack;
        o.checkedFillColor = kBlack;
        o.textColor = kGrey;
        o.checkedTextColor = kGrey;
        _regionToolButton->setDrawBehaviour(std::make_unique<RoundedButtonBehaviour>(_regionToolButton, o));
    }

    InitMatchPanelButton(_versionsToolButton, kBlack, kGrey, kCyan, kGrey, "Versions",
                         QString(":/assets/Svg/Versions.svg"));
    InitMatchPanelButton(_colorTuneToolButton, kBlack, kGrey, kCyan, kGrey, "Color Tune", std::nullopt);
    InitMatchPanelButton(_applyToolButton, kBlack, kCyan, kGrey, kGrey, "Apply", std::nullopt);
    InitMatchPanelButton(_balanceToolButton, kBlack, kCyan, kGrey, kGrey, "Balance", std::nullopt);
    InitMatchPanelButton(_autoBalanceToolButton, kBlack, kCyan, kGrey, kGrey, "Auto White Balance", std::nullopt);
    InitMatchPanelButton(_matchToolButton, kCyan, kCyan, kGrey, kBlack, "Match", std::nullopt);

    _activeModelComboBox->setStyleSheet(styles::kComboBoxStyle);
    // Connected after buildForm has filled the box, because adding the first entry to an empty box
    // selects it and would call onModelChanged from inside the constructor.
    connect(_activeModelComboBox, &QComboBox::currentIndexChanged, this, &MatchControlPanel::onModelChanged);
    _activeModelComboBox->setEnabled(false);
    _activeModelComboBox->hide();
    _versionsToolButton->setEnabled(false);
    _versionsToolButton->hide();
    // Their holders, and the empty one under the model, go with them: the
    // column keeps no gaps of hidden controls and fits the default window whole.
    for (const char* holder : {"_modelComboBoxWidget", "_versionsWidget", "_applyWidget"})
        if (auto* w = findChild<QWidget*>(holder)) w->hide();
    update();

    // The view buttons pass false for a click; disableOtherViewModes and onMatchingRegionChanged
    // pass true when they force the single view.
    connect(_showPreviewedShotButton, &QToolButton::clicked, this, [] { uiactions::PreviewSingleView(false); });
    connect(_showSplitscreenAndReferenceButton, &QToolButton::clicked, this,
            [] { uiactions::PreviewReferenceSplitView(false); });
    connect(_showSidebySidePreviewAndReferenceButton, &QToolButton::clicked, this,
            [] { uiactions::PreviewSideBySideView(false); });
    connect(_showQuadViewModeButton, &QToolButton::clicked, this, [] { uiactions::PreviewQuadView(false); });
    connect(_showFullScreenButton, &QToolButton::clicked, this,
            [](bool on) { uiactions::PreviewFullScreen(on); });
    // clicked does not fire on setChecked, so onMatchingRegionChanged can check the button without
    // starting the tool a second time. A click brings no regions of its own, hence the two empty
    // ones.
    connect(_regionToolButton, &QToolButton::clicked, this,
            [this](bool on) { activateMatchRegionTool(on, true, std::nullopt, std::nullopt); });
    connect(_versionsToolButton, &QToolButton::clicked, this, [] { uiactions::MatchControlSelectVersions(); });
    connect(_colorTuneToolButton, &QToolButton::clicked, this, [] { uiactions::TimelineOpenColorTune(); });
    connect(_applyToolButton, &QToolButton::clicked, this, [] { uiactions::MatchControlApply(); });
    connect(_autoBalanceToolButton, &QToolButton::clicked, this, [] { uiactions::MatchControlAutoWhiteBalance(); });
    connect(_balanceToolButton, &QToolButton::clicked, this, [] { uiactions::MatchControlBalance(); });
    connect(_matchToolButton, &QToolButton::clicked, this, [] { uiactions::MatchControlMatch(); });
}

// The callbacks hold `this` and touch the buttons. The subscriptions are dropped here, newest
// first, while the buttons still exist: Qt deletes child widgets later, in the QWidget destructor.
MatchControlPanel::~MatchControlPanel() {
    while (!_subscriptions.empty()) _subscriptions.pop_back();
}

// Creates the widgets and layouts and sets the pointers the other methods use; draw behaviours and
// connections follow in the constructor. Runs once, since a widget can have only one top-level
// layout. An empty filler separates the upper buttons from the action buttons.
void MatchControlPanel::buildForm() {
    if (objectName().isEmpty()) setObjectName("MatchControlPanel");
    resize(197, 491);
    setStyleSheet("");
    setWindowTitle("Form");

    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(-1, 6, -1, 0);
    auto* column = new QVBoxLayout();
    column->setSpacing(4);
    outer->addLayout(column, 0, 0);

    // 1. View modes and full screen.
    _videoModeWidget = Holder(this, "_videoModeWidget", kTransparent);
    {
        auto* grid = NamedGrid(_videoModeWidget, nullptr, QMargins(0, 0, 0, 0));
        auto* row = new QHBoxLayout();
        row->setSpacing(6);
        row->setContentsMargins(-1, -1, 6, -1);
        grid->addLayout(row, 0, 0);
        _showPreviewedShotButton =
            ModeButton(_videoModeWidget, "_showPreviewedShotButton", "Show previewed shot", true, true);
        _showSplitscreenAndReferenceButton = ModeButton(_videoModeWidget, "_showSplitscreenAndReferenceButton",
                                                        "Splitscreen previewed shot and reference", true, true);
        _showSidebySidePreviewAndReferenceButton =
            ModeButton(_videoModeWidget, "_showSidebySidePreviewAndReferenceButton",
                       "Side by side previewed shot and reference", true, true);
        _showQuadViewModeButton = ModeButton(_videoModeWidget, "_showQuadViewModeButton", "Quad view mode", true, false);
        _showFullScreenButton =
            ModeButton(_videoModeWidget, "_showFullScreenButton", "Enter fullscreen mode", false, false);
        for (ToolButton* b : {_showPreviewedShotButton, _showSplitscreenAndReferenceButton,
                              _showSidebySidePreviewAndReferenceButton, _showQuadViewModeButton, _showFullScreenButton})
            row->addWidget(b);
    }
    column->addWidget(_videoModeWidget, 0, Qt::AlignTop);

    // 2. Select Region, Versions, Color Tune.
    auto* regionVersions = Holder(this, "_regionVersionsWidget", kTransparent);
    regionVersions->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    regionVersions->setMinimumSize(0, 0);
    {
        auto* grid = NamedGrid(regionVersions, nullptr, QMargins(-1, 0, -1, 0));
        auto* box = new QVBoxLayout();
        grid->addLayout(box, 0, 0);
        // Each button gets its own holder, so that the constructor can hide Versions together with
        // its holder. The returned pointer is the button, not the holder.
        auto add = [&](const char* holderName, const char* name, const char* text) {
            QWidget* holder = Holder(regionVersions, holderName);
            auto* b = RowButton(holder, name, text, kOutlinedStyle);
            NamedGrid(holder, nullptr, QMargins(0, 0, 0, 0), 0)->addWidget(b, 0, 0);
            box->addWidget(holder);
            return b;
        };
        _regionToolButton = add("_regionWidget", "_regionToolButton", "Select Region");
        _regionToolButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
        _versionsToolButton = add("_versionsWidget", "_versionsToolButton", "Versions");
        _colorTuneToolButton = add("_colortuneWidget", "_colorTuneToolButton", "Color Tune");
    }
    column->addWidget(regionVersions, 0, Qt::AlignTop);

    // 3. Filler.
    column->addWidget(Holder(this, "_fillerWidget", kTransparent));

    // 4. Model, Apply, Auto White Balance, Balance, Match.
    auto* actions = Holder(this, "_applyBalanceMatchWidget", kTransparent);
    {
        auto* grid = NamedGrid(actions, nullptr, QMargins(-1, 0, -1, 0));
        auto* box = new QVBoxLayout();
        grid->addLayout(box, 0, 0);
        QWidget* modelHolder = Holder(actions, "_modelComboBoxWidget");
        modelHolder->setMinimumHeight(32);
        _activeModelComboBox = new QComboBox(modelHolder);
        _activeModelComboBox->setObjectName("_activeModelComboBox");
        // The order counts: onModelChanged stores the entry's index and asserts on one outside 0
        // to 2, so a fourth entry needs that check widened as well.
        _activeModelComboBox->addItems({"Default", "Vida", "Ri1RezE"});
        NamedGrid(modelHolder, nullptr, QMargins(-1, -1, -1, -1))->addWidget(_activeModelComboBox, 0, 0);
        box->addWidget(modelHolder);

        box->addWidget(Holder(actions, "_applyWidget"));
        // Item 1 is the `_applyWidget` just added, since the model's holder is item 0. A widget
        // inserted before it would make this index point elsewhere.
        NamedGrid(box->itemAt(1)->widget(), nullptr, QMargins(0, 0, 0, 0), 0);

        // Despite its name this holder carries the Apply button, while `_applyWidget` above is
        // empty. So hiding `_applyWidget` in the constructor leaves Apply visible.
        QWidget* applyHolder = Holder(actions, "_autoBalanceWidget");
        applyHolder->setMinimumHeight(32);
        _applyToolButton = RowButton(applyHolder, "_applyToolButton", "Apply", kOutlinedStyle);
        NamedGrid(applyHolder, nullptr, QMargins(0, 0, 0, 0), 0)->addWidget(_applyToolButton, 0, 0);
        box->addWidget(applyHolder);

        _autoBalanceToolButton = RowButton(actions, "_autoBalanceToolButton", "Auto White Balance", kOutlinedStyle);
        box->addWidget(_autoBalanceToolButton);

        QWidget* balanceHolder = Holder(actions, "_balanceWidget");
        _balanceToolButton =
            RowButton(balanceHolder, "_balanceToolButton", "Balance", QString(kOutlinedStyle) + "\n");
        NamedGrid(balanceHolder, nullptr, QMargins(0, 0, 0, 0), 0)->addWidget(_balanceToolButton, 0, 0);
        box->addWidget(balanceHolder, 0, Qt::AlignBottom);

        QWidget* matchHolder = Holder(actions, "_matchWidget");
        _matchToolButton = RowButton(matchHolder, "_matchToolButton", "Match", kMatchStyle);
        NamedGrid(matchHolder, nullptr, QMargins(0, 0, 0, 0), 0)->addWidget(_matchToolButton, 0, 0);
        box->addWidget(matchHolder);
    }
    column->addWidget(actions, 0, Qt::AlignBottom);

    // 5. Frame / Shot.
    auto* frameOrShot = Holder(this, "_frameOrShotSelectionWidget", kTransparent);
    {
        auto* grid = NamedGrid(frameOrShot, nullptr, QMargins(0, 0, 0, 0), 0);
        auto* row = new QHBoxLayout();
        grid->addLayout(row, 0, 0);
        _frameLabel = new QLabel("Frame", frameOrShot);
        _frameLabel->setObjectName("_frameLabel");
        _frameLabel->setAlignment(Qt::AlignCenter);
        _frameLabel->setStyleSheet(kLabelStyle);
        row->addWidget(_frameLabel);
        QWidget* container = Holder(frameOrShot, "_frameOrShotContainer");
        _frameOrShotToolButton = new ToolButton(container);
        _frameOrShotToolButton->setObjectName("_frameOrShotToolButton");
        // Same 64 x 32 as the image size given in the constructor. Unchecked means Frame, the
        // label on the left, and checked means Shot, the label on the right.
        _frameOrShotToolButton->setFixedSize(64, 32);
        _frameOrShotToolButton->setStyleSheet("background-color: rgba(0, 0, 0,0)");
        _frameOrShotToolButton->setIcon(QIcon(":/assets/Png/Direction_Left.png"));
        _frameOrShotToolButton->setIconSize(QSize(64, 32));
        _frameOrShotToolButton->setText("...");
        NamedGrid(container, nullptr, QMargins(0, 0, 0, 0))->addWidget(_frameOrShotToolButton, 0, 0);
        row->addWidget(container);
        _shotLabel = new QLabel("Shot", frameOrShot);
        _shotLabel->setObjectName("_shotLabel");
        _shotLabel->setAlignment(Qt::AlignCenter);
        _shotLabel->setStyleSheet(kLabelStyle);
        row->addWidget(_shotLabel, 0, Qt::AlignHCenter);
    }
    column->addWidget(frameOrShot, 0, Qt::AlignBottom);
}

// Call once, with a valid pointer: it is dereferenced right away, and a second call would add a
// second set of subscriptions. The pointer is kept but not owned; the region tool and the model
// box use it later.
void MatchControlPanel::initialize(const AppToUI* appToUi) {
    _appToUI = appToUi;
    const AppToUI& f = *_appToUI;
    _subscriptions.push_back(f.exposureToolActiveFn.bind([this](bool on) { disableOtherViewModes(on); }));
    _subscriptions.push_back(f.matchingRegionParamsFn.bind(
        [this](const MatchingRegionParams& params) { onMatchingRegionChanged(params); }));
    _subscriptions.push_back(f.setFullscreenButtonFn.bind([this](bool on) { _showFullScreenButton->setChecked(on); }));
    _subscriptions.push_back(
        f.setFrameOrShotButtonFn.bind([this](bool on) { _frameOrShotToolButton->setChecked(on); }));
    // The answer is the button's enabled state, so the methods below that lock buttons also decide
    // which modes are reported as available. A mode without a button counts as disabled.
    _subscriptions.push_back(f.isDisplayModeEnabledFn.bind([this](PlayerDisplayMode mode) {
        const ToolButton* button = displayModeButton(mode);
        return button != nullptr && button->isEnabled();
    }));
    // Checking from code fires no clicked signal, so this does not request the mode again.
    _subscriptions.push_back(f.setDisplayModeButtonFn.bind([this](PlayerDisplayMode mode) {
        if (ToolButton* button = displayModeButton(mode)) button->setChecked(true);
    }));
}

// Callers must check for null, which stands for a mode outside 0 to 3. The numbers are the enum's
// values, so 2 gives the side-by-side button; reordering the enum means changing this switch.
ToolButton* MatchControlPanel::displayModeButton(PlayerDisplayMode mode) const {
    switch (static_cast<int>(mode)) {
        case 0: return _showPreviewedShotButton;
        case 1: return _showSplitscreenAndReferenceButton;
        case 2: return _showSidebySidePreviewAndReferenceButton;
        case 3: return _showQuadViewModeButton;
        default: return nullptr;
    }
}

// Locks split, quad and side by side while the exposure tool is active; the single view button
// stays usable. The single view is requested before the lock. Unlocking only enables the buttons
// and does not bring back the earlier view.
void MatchControlPanel::disableOtherViewModes(bool disable) {
    if (disable) uiactions::PreviewSingleView(true);
    for (ToolButton* b : {_showSplitscreenAndReferenceButton, _showQuadViewModeButton,
                          _showSidebySidePreviewAndReferenceButton})
        b->setEnabled(!disable);
}

// Brings the panel in line with the region state that the application reports. While it is on, the
// other view modes, Apply and Balance are locked; Match and Auto White Balance are not touched.
// The tool is then started with the reported regions, or ended. notify is false, unlike for a
// click, because the change came from the application.
void MatchControlPanel::onMatchingRegionChanged(const MatchingRegionParams& params) {
    const bool on = params.enabled;
    _regionToolButton->setChecked(on);
    if (on) uiactions::PreviewSingleView(true);
    for (ToolButton* b : {_showSplitscreenAndReferenceButton, _showQuadViewModeButton,
                          _showSidebySidePreviewAndReferenceButton, _applyToolButton, _balanceToolButton})
        b->setEnabled(!on);
    activateMatchRegionTool(on, false, params.shotRegion, params.referenceRegion);
}

// Sends one ActivateTool message: without a tool name to end the tool, otherwise with the match
// region tool and one parameter set each for shot and reference. When ending, the regions are
// ignored. Starting needs initialize to have run, as the parameters come from functions of
// _appToUI.
void MatchControlPanel::activateMatchRegionTool(bool activate, bool notify, std::optional<glm::vec4> shotRegion,
                                                std::optional<glm::vec4> referenceRegion) {
    if (!activate) {
        SendToAppAsync(Message{Target_App, uievent::ActivateTool{std::nullopt, std::any(), notify}}, 0);
        return;
    }
    VXAI_ASSERT(_appToUI);
    // Splits a region into its two corners: (0.1, 0.2, 0.6, 0.8) becomes (0.1, 0.2) and (0.6,
    // 0.8). Without a region both corners stay empty, and the functions below are called all the
    // same.
    auto corners = [](const std::optional<glm::vec4>& region) {
        std::pair<std::optional<glm::vec2>, std::optional<glm::vec2>> p;
        if (region) p = {glm::vec2((*region)[0], (*region)[1]), glm::vec2((*region)[2], (*region)[3])};
        return p;
    };
    const auto [shotFirst, shotSecond] = corners(shotRegion);
    const std::any shotParam = _appToUI->matchRegionToolParamFn(shotFirst, shotSecond);
    const auto [refFirst, refSecond] = corners(referenceRegion);
    const std::any refParam = _appToUI->referenceRegionToolParamFn(refFirst, refSecond);

    MatchRegionSelection::MatchRegionUpdateParam update;
    // The pointer form of any_cast gives null instead of throwing when the value is empty or of
    // another type; that side then keeps its default parameter. The type must match exactly, so a
    // function returning anything but ResizableRegion::UpdateParam in its any has no effect here.
    if (const auto* p = std::any_cast<ResizableRegion::UpdateParam>(&shotParam))
        update.params[MatchRegionSelection::kShot] = *p;
    if (const auto* p = std::any_cast<ResizableRegion::UpdateParam>(&refParam))
        update.params[MatchRegionSelection::kReference] = *p;
    SendToAppAsync(Message{Target_App, uievent::ActivateTool{std::string(MatchRegionSelection::GetToolName()),
                                                            std::any(update), notify}},
                   0);
}

// Indexes 0 to 2 are the three entries of the box; -1, which Qt sends when nothing is selected,
// trips the assertion too. Before initialize there is no UI state to write to, so the change is
// dropped.
void MatchControlPanel::onModelChanged(int index) {
    if (index < 0 || index > 2) VXAI_ASSERT(false);
    if (_appToUI) _appToUI->getUIState().neuralLookView.matchControlValue = index;
}

void MatchControlPanel::paintEvent(QPaintEvent* event) {
    // A plain QWidget subclass must draw PE_Widget itself for a style sheet background to appear.
    // The grey line lies on the last pixel column, x = width() - 1, as the panel's right edge.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    painter.setPen(QPen(QColor(128, 128, 128), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
    painter.end();
    QWidget::paintEvent(event);
}

// ---- MatchControlAndReferencePanel ----------------------------------------------------------------------------

MatchControlAndReferencePanel::MatchControlAndReferencePanel(QWidget* parent) : QWidget(parent) {
    if (objectName().isEmpty()) setObjectName("MatchControlAndReferencePanel");
    resize(808, 410);
    setWindowTitle("Form");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout();
    grid->addLayout(row, 0, 0);
    _matchControlPanel = new MatchControlPanel(this);
    // Replaces the name that buildForm gave the panel. The width is then fixed at 188, overriding
    // the size from buildForm, while the height may grow freely.
    _matchControlPanel->setObjectName("_matchControlPanel");
    _matchControlPanel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    _matchControlPanel->setMinimumSize(188, 0);
    _matchControlPanel->setMaximumSize(188, QWIDGETSIZE_MAX);
    // On a short window the column scrolls rather than stack its buttons over one another.
    row->addWidget(ScrollingPane(_matchControlPanel, "_matchControlScrollArea", false));
    _referencePanel = new MatchReferencePanel(this);
    _referencePanel->setObjectName("_referencePanel");
    row->addWidget(_referencePanel);
}

MatchControlAndReferencePanel::~MatchControlAndReferencePanel() = default;

// Run once after construction: the control panel's region tool asserts without it, and a repeat
// would bind its callbacks twice.
void MatchControlAndReferencePanel::initialize(const AppToUI* appToUi) {
    _appToUI = appToUi;
    _matchControlPanel->initialize(appToUi);
    _referencePanel->initialize(appToUi);
}

void MatchControlAndReferencePanel::setReferenceImage(const std::optional<gpu::Texture>& image) {
    _referencePanel->setReference(image);
}

}  // namespace vxai
