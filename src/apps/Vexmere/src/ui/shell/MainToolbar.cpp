/*
 * Builds a 64 pixel high strip of tool buttons with an output transform chooser at its right end,
 * and drops the button texts when the strip is too narrow for them. The constructor creates the
 * widgets and connections; initialize must follow, since it gives the style, the first
 * measurement, the chooser's entries and the subscriptions. A choice by the user goes through
 * onOdtIndexChanged to the command, while a change made by the application comes back through
 * selectOdtByUUID. The layout rests on two shared values: _fullWidth, the width needed with texts
 * (negative while not measured), and _compact, the mode now shown.
 */
#include "ui/shell/MainToolbar.h"

#include "app-context/context/UIState.h"
#include "app-context/facade/AppToUI.h"
#include "project-state/ProjectState.h"
#include "ui/shell/UIActions.h"
#include "ui/widgets/UITools.h"

#include "Core/LUTCache.h"
#include "Shared/X01Doc.h"
#include "Util/Assert.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <initializer_list>

namespace vxai {

namespace {

namespace ua = uiactions;

// The 9px button font decides how wide the texts are, so changing it also moves the width at which
// the toolbar turns compact.
constexpr const char* kToolbarStyle =
    "QWidget { background-color: rgb(55, 50, 47); border-width: 0px; }"
    "QToolButton, QToolButton:hover { font: 9px \"Arial\"; background-color: transparent;"
    " color: rgb(192, 192, 192); padding: 0px; border: none; }"
    "QToolButton:pressed { color: rgb(224, 224, 224); }"
    "QToolTip { background-color: rgb(32, 30, 28); color: rgb(192, 192, 192); font: 12px \"Arial\";"
    " border: 1px solid gray; }";

constexpr const char* kChooserStyle =
    "QComboBox { border: 1px solid gray; border-radius: 5px; padding: 1px 18px 1px 3px;"
    " background-color: transparent; color: rgb(192, 192, 192); font: bold 12px \"Arial\"; combobox-popup: 0; }"
    "QComboBox QListView { font: bold 12px \"Arial\"; background-color: rgb(46, 42, 49);"
    " selection-background-color: #808A8A; color: rgb(192, 192, 192); border: 1px solid gray;"
    " border-top-left-radius: 0px; border-top-right-radius: 0px; border-bottom-left-radius: 5px;"
    " border-bottom-right-radius: 5px; }";

// A filler's gap in the full layout; the compact one keeps kCompactGap.
constexpr const char* kFullGap = "vxaiFullGap";
constexpr int kCompactGap = 8;

// One row of the constructor's table. The text and tool tip pass through tr() when the button is
// made; icon is a file name below :/assets/Svg/.
struct Button {
    const char* name;
    const char* text;
    const char* toolTip;
    const char* icon;
    std::function<void()> command;  // none: hidden and disabled
};

// Moves the buttons out of the toolbar into a widget of their own, in list order from left to
// right without gaps, and appends that widget to the row.
QWidget* Group(QWidget* parent, const char* name, QHBoxLayout* row, std::initializer_list<QToolButton*> buttons) {
    auto* group = new QWidget(parent);
    group->setObjectName(name);
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton* button : buttons) {
        button->setParent(group);
        layout->addWidget(button, 0, Qt::AlignTop);
    }
    row->addWidget(group, 0, Qt::AlignLeft);
    return group;
}

// The minimum width is also stored as a property, because setCompact overwrites the real one and
// reads the property to restore it. A stretching filler takes the row's spare width and so pushes
// what follows it to the right edge.
QWidget* Filler(QWidget* parent, const char* name, QHBoxLayout* row, int minimumWidth, bool stretch) {
    auto* filler = new QWidget(parent);
    filler->setObjectName(name);
    filler->setMinimumWidth(minimumWidth);
    filler->setProperty(kFullGap, minimumWidth);
    row->addWidget(filler, stretch ? 1 : 0);
    return filler;
}

}  // namespace

MainToolbar::MainToolbar(QWidget* parent) : QWidget(parent) {
    if (objectName().isEmpty()) setObjectName("MainToolbar");
    resize(1960, 64);
    setMinimumSize(0, 64);
    setMaximumSize(QWIDGETSIZE_MAX, 64);
    setWindowTitle("Form");
    // The strip never holds the window wider: where the buttons with their
    // texts do not fit, they show their icons only (the text stays their tool
    // tip), so that every control, the Output Color chooser too, is shown whole.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    // The order of the rows matters: the groups below pick their buttons by index, 0 for Media
    // Import up to 16 for Project Settings. A row inserted in the middle shifts all later indices,
    // so the Group calls and buttons[16] must be changed with it.
    const Button table[] = {
        {"_importMediaToolButton", "Media Import", "Import Media", "VXIconImportMedia.svg", ua::FileProjectImportMedia},
        {"_openProjectToolButton", "Open Project", "Open an existing Vexmere Ai Project", "VXIconOpenProject.svg",
         ua::FileProjectOpen},
        {"_cameraProfilesToolButton", "Camera Profiles", "Assign and manage Camera Profiles",
         "VXIconCameraProfiles.svg", nullptr},
        {"_fetchResolveToolButton", "Fetch From Resolve", "Import the timeline from curent DaVinci Resolve™ project",
         "VXIconFetchResolve.svg", ua::FileFetchFromResolve},
        {"_fetchPremiereToolButton", "Fetch from Premiere", "Import the timeline from curent Premiere project",
         "VXIconFetchPremiere.svg", ua::FileFetchFromPremiere},
        {"_importReferencesToolButton", "Import References", "Import still images and convert to Ai References",
         "VXIconExportStill.svg", ua::GradingImportReferences},
        {"_matchSceneToolButton", "Match Scene", "Match color on all shots within the scene", "VXIconMatchScene.svg",
         ua::GradingMatchScene},
        {"_matchAllToolButton", "Match All", "Match color on all shots in the timeline", "VXIconMatchAll.svg",
         ua::GradingMatchAll},
        {"_addSceneToolButton", "Add Scene", "Add scene marker(right-click to remove)", "VXIconAddScene.svg",
         ua::TimelineAddSceneMarker},
        {"_exportMovieToolButton", "Export Movie", "Render and export video files", "VXIconExportMedia.svg",
         ua::ExportRenderMovie},
        {"_exportLookDeckToolButton", "Export Deck", "Create a look deck PDF", "VXIconExportLookDeck.svg", nullptr},
        {"_exportStillToolButton", "Export Still", "Export still image from currently previewed frame",
         "VXIconExportStill 2.svg", ua::ExportSaveCurrentFrameAsPNG},
        {"_exportLUTToolButton", "Export LUT", "Export LUT as .cube", "VXIconExportLUT.svg",
         [this] {
             // _appToUi is read at the click, not when the table is built, as initialize sets it
             // only later. Until then a click does nothing.
             if (_appToUi) ua::TimelineContextMenuExportLUT(_appToUi->getUIState().timeline.activeShotUuid);
         }},
        {"_pushResolveToolButton", "Push To Resolve", "Push color grades to DaVinci Resolve™", "VXIconPushResolve.svg",
         [] { ua::ExportPushToResolve(eExportType::Timeline); }},
        {"_pushPremiereToolButton", "Push to Premiere", "Push color grades to Premiere", "VXIconPushPremiere.svg",
         [] { ua::ExportPushToPremiere(eExportType::Timeline); }},
        {"_pushToFcpToolButton", "Push to FCP", "Push color grades to Final Cut Pro™", "VXIconPushFinalCut.svg",
         ua::ExportPushToFinalCutPro},
        {"_projectSettingsToolButton", "Project Settings", "Open per-project settings", "VXIconProjectSettings.svg",
         ua::EditOpenProjectSettings},
    };
    std::vector<QToolButton*> buttons;
    for (const Button& b : table) {
        auto* button = new QToolButton(this);
        button->setObjectName(b.name);
        button->setText(tr(b.text));
        button->setToolTip(tr(b.toolTip));
        button->setIcon(QIcon(QString(":/assets/Svg/") + b.icon));
        button->setIconSize(QSize(32, 32));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        if (b.command) {
            // The command is copied into the lambda because the table is local to the constructor.
            // The lambda also drops the checked flag that clicked() carries.
            connect(button, &QToolButton::clicked, this, [command = b.command] { command(); });
        } else {
            // The button still gets its place in the list, so the indices hold; a layout gives no
            // room to a hidden widget.
            button->setVisible(false);
            button->setEnabled(false);
        }
        buttons.push_back(button);
    }
    buttons[0]->setMinimumWidth(64);
    _buttons = buttons;

    auto* outer = NamedGrid(this, "gridLayout_8", {});
    // Kept as a member because fitToWidth measures this row and setCompact invalidates it.
    auto* row = _row = new QHBoxLayout;
    row->setObjectName("horizontalLayout_4");
    row->setContentsMargins(12, 8, 0, 0);
    outer->addLayout(row, 0, 0);
    Group(this, "widget", row, {buttons[0], buttons[1], buttons[2]});
    _fillers.push_back(Filler(this, "_fillerWidget01", row, 64, false));
    Group(this, "widget_8", row, {buttons[3], buttons[4]});
    _fillers.push_back(Filler(this, "_fillerWidget02", row, 48, false));
    Group(this, "widget_2", row, {buttons[5]});
    Group(this, "widget_3", row, {buttons[6], buttons[7]});
    Group(this, "widget_4", row, {buttons[8]});
    Group(this, "widget_5", row, {buttons[9], buttons[10], buttons[11], buttons[12]});
    // The only stretching filler: extra width collects here, between the export and push groups.
    _fillers.push_back(Filler(this, "widget_6", row, 64, true));
    Group(this, "widget_9", row, {buttons[13], buttons[14], buttons[15]});

    auto* settings = new QWidget(this);
    settings->setObjectName("widget_7");
    settings->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    settings->setMinimumWidth(120);
    auto* grid = new QGridLayout(settings);
    grid->setObjectName("gridLayout_7");
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(0);
    grid->setContentsMargins(12, 0, 12, 4);
    buttons[16]->setParent(settings);
    grid->addWidget(buttons[16], 0, 0, Qt::AlignRight | Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setObjectName("verticalLayout");
    column->setContentsMargins(0, 4, 0, 0);
    _chooser = new QComboBox(settings);
    _chooser->setObjectName("_outputColorComboxBox");
    _chooser->setMinimumWidth(150);
    _chooser->setStyleSheet(kChooserStyle);
    auto* label = new QLabel(tr("Output Color"), settings);
    label->setObjectName("_outputColorLabel");
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet("font: 9px \"Arial\"; background-color: transparent; color: rgb(192, 192, 192);");
    column->addWidget(_chooser, 0, Qt::AlignVCenter);
    column->addWidget(label);
    grid->addLayout(column, 0, 1);
    row->addWidget(settings);

    connect(_chooser, &QComboBox::currentIndexChanged, this, &MainToolbar::onOdtIndexChanged);
}

// Both callbacks capture this and use _chooser, so they are released while the chooser, a child
// deleted later by the base class, still exists.
MainToolbar::~MainToolbar() {
    _odtSubscription.reset();
    _listSubscription.reset();
}

// The search is recursive, so it reaches buttons that were moved into groups, hidden ones
// included.
QToolButton* MainToolbar::button(const char* objectName) const {
    auto* found = findChild<QToolButton*>(objectName);
    VXAI_ASSERT_MSG(found, "No toolbar button {}", objectName);
    return found;
}

// The style sheet comes before the measurement because its font sets the text widths. With a null
// appToUi the toolbar is still styled and fitted, but the chooser stays empty.
void MainToolbar::initialize(const AppToUI* appToUi) {
    _appToUi = appToUi;
    setStyleSheet(kToolbarStyle);
    fitToWidth();
    if (!_appToUi) return;
    fillChooser(kDefaultODTUID);
    _odtSubscription = _appToUi->selectDefaultOdtFn.bind([this](const std::string& odtUuid) {
        selectOdtByUUID(odtUuid, false);
    });
    // A new transform (an import) refills the list; the current entry stays.
    _listSubscription = _appToUi->transformListsChanged.subscribe([this] {
        // The current uuid is copied out before the call, since fillChooser clears the list it
        // comes from.
        fillChooser(_chooser->currentData(Qt::UserRole).toString().toStdString());
    });
}

void MainToolbar::fillChooser(const std::string& currentUuid) {
    // Filling and sorting move the current entry: none of it is the user's choice.
    const QSignalBlocker quiet(_chooser);
    _chooser->clear();
    for (const auto& doc : OutputTransformsByName(*_appToUi))
        _chooser->addItem(QString::fromStdString(doc->name), QString::fromStdString(doc->uid));
    selectOdtByUUID(currentUuid, false);
}

// Returns false and leaves the selection alone when no entry has the uuid. With blockSignals the
// change does not reach onOdtIndexChanged; the blocker lasts until the function returns.
bool MainToolbar::selectOdtByUUID(const std::string& odtUuid, bool blockSignals) {
    const int index = _chooser->findData(QString::fromStdString(odtUuid), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) return false;
    std::optional<QSignalBlocker> quiet;
    if (blockSignals) quiet.emplace(_chooser);
    _chooser->setCurrentIndex(index);
    return true;
}

// The index is -1 when the chooser has no current entry.
void MainToolbar::onOdtIndexChanged(int index) {
    if (!_appToUi || index < 0) return;
    const std::string uuid = _chooser->itemData(index, Qt::UserRole).toString().toStdString();
    // The comparison stops an echo. If the project already holds "A" and the application selects
    // "A" here, no command is sent; if the user then picks "B", MiscChangeOdt("B") runs.
    if (uuid != _appToUi->getProjectState().odtUUID) uiactions::MiscChangeOdt(uuid);
}

// Switches the mode without checking the width; fitToWidth decides that. In compact mode the three
// fillers shrink from 64, 48 and 64 to 8 each, which frees 152 pixels besides the texts.
void MainToolbar::setCompact(bool compact) {
    _compact = compact;
    for (QToolButton* b : _buttons) {
        b->setToolButtonStyle(compact ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
        // The first button's minimum width is for its text.
        if (b == _buttons.front()) b->setMinimumWidth(compact ? 0 : 64);
    }
    for (QWidget* f : _fillers) f->setMinimumWidth(compact ? kCompactGap : f->property(kFullGap).toInt());
    // The size hints are cached on the way up; they are measured again at once.
    for (QWidget* part : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Fillers have no layout. The inner layouts are invalidated before the row, whose size
        // hint is made up of theirs; otherwise fitToWidth could read the width of the previous
        // mode.
        if (part->layout()) part->layout()->invalidate();
        part->updateGeometry();
    }
    _row->invalidate();
}

void MainToolbar::fitToWidth() {
    // The full layout's width is measured in the full layout: the texts'
    // widths follow the font that the style sheet gives.
    if (_compact) setCompact(false);
    _fullWidth = _row->sizeHint().width();
    // With a full width of 1200, a toolbar of 1200 keeps its texts and one of 1199 shows icons
    // only.
    if (width() < _fullWidth) setCompact(true);
}

void MainToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Refits only when not yet measured or when the width crosses the threshold. With a full width
    // of 1200, going from 1300 to 1250 does nothing, 1100 turns compact, and 1000 again does
    // nothing. The threshold is the full layout's width in both modes, so switching cannot trigger
    // a switch back.
    if (_fullWidth < 0 || (width() < _fullWidth) != _compact) fitToWidth();
}

void MainToolbar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::StyleChange && event->type() != QEvent::FontChange) return;
    // The texts' widths change with the font: measured again once the children have the new style.
    _fullWidth = -1;
    // Several changes in a row lead to one measurement: the first queued call makes _fullWidth
    // valid and the others find nothing to do. A resize that arrives earlier sees the negative
    // value and measures by itself.
    QMetaObject::invokeMethod(this, [this] { if (_fullWidth < 0) fitToWidth(); }, Qt::QueuedConnection);
}

// A QWidget subclass does not paint its style sheet background on its own, so it is drawn here.
void MainToolbar::paintEvent(QPaintEvent* event) {
    DrawStyleSheetBackground(this);
    QWidget::paintEvent(event);
}

}  // namespace vxai
