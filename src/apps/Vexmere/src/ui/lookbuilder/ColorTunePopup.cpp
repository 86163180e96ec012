/*
 * Builds and runs the colour tune dialog: a row of variation tiles over seven group buttons, with
 * Cancel and Apply at the sides. Showing a group raises the request number, asks the app for
 * pictures and selects the centre tile; the pictures come back through a bound channel and are
 * matched by that number. Choices go out as asynchronous messages, so the app's state lags behind
 * the tile marked here. Every way of closing ends in done(), whose result tells the app whether to
 * keep the choice. OpenColorTunePopup creates the dialog and replaces one that is still held.
 */
#include "ui/lookbuilder/ColorTunePopup.h"

#include "ui/lookbuilder/ColorTunePreviewListWidget.h"
#include "ui/widgets/TileListWidget.h"
#include "ui/widgets/UITools.h"

#include "app-context/context/UIState.h"
#include "app-context/events/GradingEvents.h"
#include "app-context/facade/AppToUI.h"
#include "project-state/ProjectState.h"

#include "Core/ConcurrencyServices.h"
#include "Core/project/Shot.h"
#include "CPUImage/CPUImage.h"
#include "Util/Assert.h"
#include "Util/Log.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vxai {

namespace {

struct Group {
    const char* name;   // object names: _<name>Widget, _<name>ToolButton, _<name>Label
    const char* icon;
    const char* label;
};
// A row's position is the group's number: it picks the button and label slots, and switchGroup
// casts it to ShotVariationType. Reordering rows therefore has to go together with that enum. Row
// 0 is also the button checked when the popup opens on Exposure.
constexpr Group kGroups[7] = {
    {"_exposure", ":/assets/Svg/Exposure.svg", "Exposure"},
    {"_density", ":/assets/Svg/Density.svg", "Density"},
    {"_contrast", ":/assets/Svg/Contrast.svg", "Contrast"},
    {"_color", ":/assets/Svg/Colorwheel.svg", "Color"},
    {"_temp", ":/assets/Svg/Temperature.svg", "Temperature"},
    {"_tint", ":/assets/Svg/Tint.svg", "Tint"},
    {"_saturation", ":/assets/Png/Saturation.png", "Saturation"},
};
// The tile marked whenever a group is filled, and the last fallback in switchGroup when neither
// the list nor the state gives a usable index.
constexpr int kCentreTile = 5;

// Returns the new holder and hands its grid back through the reference parameter; the holder owns
// the grid, so callers only add to it.
QWidget* ButtonHolder(QWidget* parent, const char* name, QGridLayout*& grid, const QMargins& margins) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(name);
    grid = new QGridLayout(holder);
    grid->setSpacing(0);
    grid->setContentsMargins(margins);
    return holder;
}

QToolButton* OutlinedButton(QWidget* parent, const char* name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setStyleSheet(OutlinedButtonStyle(16));
    return button;
}

}  // namespace

// Creates the widgets and leaves the texts to retranslateUi, which dereferences the buttons and
// labels and so has to come last. Signals are connected by the popup's constructor, not here.
void ColorTunePopupForm::setupUi(QDialog* dialog) {
    if (dialog->objectName().isEmpty()) dialog->setObjectName("ColorTunePopup");
    dialog->resize(936, 205);
    dialog->setMinimumSize(936, 205);
    dialog->setMaximumSize(936, 205);
    dialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QFont font("Arial");
    font.setPointSize(9);
    font.setStyleStrategy(QFont::PreferAntialias);
    dialog->setFont(font);
    dialog->setStyleSheet(
        "QDialog { border-color: black; border-width: 1px; background-color: rgba(21, 22, 21, 255);"
        " color: rgb(192, 192, 192); }");
    dialog->setSizeGripEnabled(false);
    gridLayout = new QGridLayout(dialog);
    gridLayout->setObjectName("gridLayout");
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName("verticalLayout");
    _clrTunePreviewListWidget = new ColorTunePreviewListWidget(dialog);
    _clrTunePreviewListWidget->setObjectName("_clrTunePreviewListWidget");
    _clrTunePreviewListWidget->setFixedSize(934, 112);
    _clrTunePreviewListWidget->setFrameShape(QFrame::NoFrame);
    _clrTunePreviewListWidget->setLineWidth(0);
    verticalLayout->addWidget(_clrTunePreviewListWidget);

    _buttonPanel = new QWidget(dialog);
    _buttonPanel->setObjectName("_buttonPanel");
    _buttonPanel->setMaximumHeight(100);
    auto* gridLayout_2 = NamedGrid(_buttonPanel, "gridLayout_2", {}, 0);
    auto* horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName("horizontalLayout");
    horizontalLayout->setSpacing(0);
    // The style's own margins are read back first so that only the top one changes, to 6.
    const QMargins defaults = horizontalLayout->contentsMargins();
    horizontalLayout->setContentsMargins(defaults.left(), 6, defaults.right(), defaults.bottom());

    QGridLayout* gridLayout_5 = nullptr;
    QWidget* widget = ButtonHolder(_buttonPanel, "widget", gridLayout_5, QMargins(20, 0, 0, 0));
    _cancelButton = OutlinedButton(widget, "_cancelButton");
    _cancelButton->setMinimumSize(96, 32);
    _cancelButton->setMaximumSize(80, 32);
    gridLayout_5->addWidget(_cancelButton, 0, 0, Qt::AlignLeft);
    horizontalLayout->addWidget(widget);

    QGridLayout* gridLayout_3 = nullptr;
    QWidget* widget_4 = ButtonHolder(_buttonPanel, "widget_4", gridLayout_3, QMargins(6, 6, 6, 6));
    auto* horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName("horizontalLayout_2");
    for (int i = 0; i < 7; ++i) {
        // Every icon but Exposure's keeps its own colours.
        const GroupColumn column = MakeGroupColumn(widget_4, kGroups[i].name, kGroups[i].icon, i != 0);
        groupButtons[static_cast<std::size_t>(i)] = column.button;
        groupLabels[static_cast<std::size_t>(i)] = column.label;
        horizontalLayout_2->addWidget(column.widget);
    }
    gridLayout_3->addLayout(horizontalLayout_2, 0, 0);
    horizontalLayout->addWidget(widget_4);

    QGridLayout* gridLayout_4 = nullptr;
    QWidget* widget_5 = ButtonHolder(_buttonPanel, "widget_5", gridLayout_4, QMargins(0, 0, 20, 0));
    _applyButton = OutlinedButton(widget_5, "_applyButton");
    _applyButton->setFixedSize(96, 32);
    gridLayout_4->addWidget(_applyButton, 0, 0, Qt::AlignRight);
    horizontalLayout->addWidget(widget_5);

    gridLayout_2->addLayout(horizontalLayout, 0, 0);
    verticalLayout->addWidget(_buttonPanel);
    gridLayout->addLayout(verticalLayout, 0, 0);
    retranslateUi(dialog);
}

// Sets nothing but texts, so it can be run again after a language change, provided setupUi has
// created the widgets.
void ColorTunePopupForm::retranslateUi(QDialog* dialog) {
    dialog->setWindowTitle(QCoreApplication::translate("ColorTunePopup", "Color Tune"));
    _cancelButton->setText(QCoreApplication::translate("ColorTunePopup", "Cancel"));
    _applyButton->setText(QCoreApplication::translate("ColorTunePopup", "Apply"));
    for (std::size_t i = 0; i < groupLabels.size(); ++i)
        groupLabels[i]->setText(QCoreApplication::translate("ColorTunePopup", kGroups[i].label));
}

// Keeps the appToUI pointer for later calls without owning it, so it has to outlive the popup. cdl
// is the grade from which the first group's variations are requested.
ColorTunePopup::ColorTunePopup(const AppToUI* appToUI, const CDLValue& cdl, QWidget* parent)
    : QDialog(parent), appToUI(appToUI), ui(std::make_unique<ColorTunePopupForm>()) {
    VXAI_ASSERT(appToUI);
    ui->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    groupButtons.assign(ui->groupButtons.begin(), ui->groupButtons.end());
    _buttonGroup = new QButtonGroup(this);
    _buttonGroup->setExclusive(true);
    for (int i = 0; i < static_cast<int>(groupButtons.size()); ++i) {
        _buttonGroup->addButton(groupButtons[static_cast<std::size_t>(i)]);
        // clicked also fires for click(), so stepping through groups by keyboard channel takes the
        // same path as the mouse.
        connect(groupButtons[static_cast<std::size_t>(i)], &QToolButton::clicked, this, [this, i] { switchGroup(i); });
    }
    connect(ui->_applyButton, &QToolButton::clicked, this, [this] { done(1); });
    connect(ui->_cancelButton, &QToolButton::clicked, this, [this] { done(0); });
    ColorTunePreviewListWidget* list = ui->_clrTunePreviewListWidget;
    connect(list, &TileListWidget::lmbItemClicked, this, [this](QListWidgetItem* item, const QPoint&) {
        selectItem(ui->_clrTunePreviewListWidget->row(item));
    });
    // The tile menu offers nothing the popup could act on: no menu is shown.
    const AppToUI& f = *appToUI;
    // The channels are bound before the first group is requested, so a picture has a receiver
    // however early it arrives. The callbacks capture this, which is why the subscriptions must
    // not outlive the popup.
    subscriptions.push_back(f.colorTunePreviewImageFn.bind(
        [this](msg::ColorTunePreviewImageRenderCompleted c) { receiveColorTunePreviewImage(c); }));
    subscriptions.push_back(f.colorTuneSelectPreviousFn.bind([this] { selectPrevious(); }));
    subscriptions.push_back(f.colorTuneSelectNextFn.bind([this] { selectNext(); }));
    subscriptions.push_back(f.colorTunePreviousGroupFn.bind([this] { selectPreviousGroup(); }));
    subscriptions.push_back(f.colorTuneNextGroupFn.bind([this] { selectNextGroup(); }));
    // setChecked does not emit clicked, so the first group has to be filled by the direct call
    // that follows.
    groupButtons[0]->setChecked(true);
    populateShotVariation(ShotVariationType::Exposure, cdl);
}

ColorTunePopup::~ColorTunePopup() {
    // The channels end before the widgets they reach.
    while (!subscriptions.empty()) subscriptions.pop_back();
}

// Shows a group's tiles built on base. Asking for the group already shown does nothing, even with
// a different base, so the chosen tile survives a second click on its button.
void ColorTunePopup::populateShotVariation(ShotVariationType type, const CDLValue& base) {
    if (curShotVariation && *curShotVariation == type) return;
    // Raised before the request is sent, so the request carries the new number and pictures still
    // under way for the previous group no longer match.
    ++previewRequestId;
    curShotVariation = type;
    appToUI->requestColorTunePreviewImages(static_cast<int>(type), base, previewRequestId);
    ColorTunePreviewListWidget* list = ui->_clrTunePreviewListWidget;
    list->clear();
    const auto& tune = appToUI->getUIState().colorTune;
    for (int i = 0; i < kNumColorTunePreviewImages; ++i) {
        // Without a colour tune in the state the tiles are still created, only with empty labels,
        // so arriving pictures have a place.
        const QString label =
            tune ? QString::fromStdString(tune->variations[static_cast<std::size_t>(i)].label) : QString();
        previewItems[static_cast<std::size_t>(i)] = list->addItem(i, label);
    }
    list->selectItem(kCentreTile, true);
    // Changing group counts as a choice too: the app is told of the centre tile at once, without
    // waiting for a click.
    postSelection(kCentreTile);
}

void ColorTunePopup::receiveColorTunePreviewImage(const msg::ColorTunePreviewImageRenderCompleted& c) {
    if (!c.cpuImage) {
        Log()->error("Recoverable assertion failed: {}, condition: {} in {}:{}",
                     "ColorTunePreviewImageRenderCompleted.cpuImage is nullptr", "c.cpuImage", "ui/ColorTunePopup",
                     __LINE__);
        return;
    }
    if (c.generation != previewRequestId) return;  // a tile of a group shown earlier
    if (c.index < 0 || c.index >= kNumColorTunePreviewImages) return;
    ui->_clrTunePreviewListWidget->setTilePicture(c.index, *c.cpuImage);
}

// Takes a list row, while the app is told the tile index stored for it. A row without a tile gives
// a negative index and changes nothing.
void ColorTunePopup::selectItem(int row) {
    ColorTunePreviewListWidget* list = ui->_clrTunePreviewListWidget;
    const int index = list->tileIndexOfRow(row);
    if (index < 0) return;
    list->selectItem(index, false);
    postSelection(index);
}

void ColorTunePopup::selectPrevious() {
    const int row = ui->_clrTunePreviewListWidget->indexOfSelectedItem();
    if (row > 0) selectItem(row - 1);
}

// Stops at the last row, as selectPrevious stops at the first; only the groups wrap around.
void ColorTunePopup::selectNext() {
    const int row = ui->_clrTunePreviewListWidget->indexOfSelectedItem();
    if (row < ui->_clrTunePreviewListWidget->count() - 1) selectItem(row + 1);
}

void ColorTunePopup::selectNextGroup() {
    VXAI_ASSERT_MSG(curShotVariation, "curShotVariation");
    // Clicking the button keeps its checked state and the shown tiles in step. From the last
    // group, (6 + 1) % 7 gives 0.
    groupButtons[static_cast<std::size_t>((static_cast<int>(*curShotVariation) + 1) % 7)]->click();
}

void ColorTunePopup::selectPreviousGroup() {
    VXAI_ASSERT_MSG(curShotVariation, "curShotVariation");
    // The added 7 keeps the left side of % from going negative: from group 0, (7 + 0 - 1) % 7 is
    // 6.
    groupButtons[static_cast<std::size_t>((7 + static_cast<int>(*curShotVariation) - 1) % 7)]->click();
}

// Moves to another group while carrying the chosen tile's grade along, so adjustments from
// successive groups build on each other.
void ColorTunePopup::switchGroup(int type) {
    const auto& tune = appToUI->getUIState().colorTune;
    if (!tune) {
        Log()->error("Recoverable assertion failed: {} in {}:{}", "this->appToUI->getUIState()->colorTune",
                     "ui/ColorTunePopup", __LINE__);
        return;
    }
    // The tile this popup shows as chosen: the state's selectedIndex follows
    // only once the selection message has been handled.
    const int row = ui->_clrTunePreviewListWidget->indexOfSelectedItem();
    int tile = ui->_clrTunePreviewListWidget->tileIndexOfRow(row);
    if (tile < 0 || tile >= kNumColorTunePreviewImages) tile = tune->selectedIndex;
    if (tile < 0 || tile >= kNumColorTunePreviewImages) tile = kCentreTile;
    // A copy, taken while the state still holds the old group's variations.
    const CDLValue base = tune->variations[static_cast<std::size_t>(tile)].cdl;
    populateShotVariation(static_cast<ShotVariationType>(type), base);
}

void ColorTunePopup::postSelection(int index) const {
    SendToAppAsync(Message{Target_App, uievent::SelectColorTunePreviewImage{index}}, 0);
}

// QDialog's accept and reject, and with them Escape, also end here. The flag is set before
// QDialog::done because hiding the window can change the activation and bring changeEvent back in,
// which would otherwise finish a second time with another result.
void ColorTunePopup::done(int code) {
    if (_finished) return;
    _finished = true;
    // A finished popup answers nothing more, though it is deleted later.
    while (!subscriptions.empty()) subscriptions.pop_back();
    QDialog::done(code);
}

void ColorTunePopup::keyPressEvent(QKeyEvent* event) { QDialog::keyPressEvent(event); }

// Treats a move to another window of the application as Apply. When the whole application loses
// focus there is no active window, and the popup stays open.
void ColorTunePopup::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || _finished || !isVisible() || isActiveWindow()) return;
    // Only another window of the application counts: a menu or tooltip of
    // this popup does not end it.
    QWidget* active = QApplication::activeWindow();
    if (!active || active == this || isAncestorOf(active)) return;
    // isAncestorOf stops at window borders, so windows opened from this popup are found by walking
    // up their parents.
    for (QWidget* w = active->parentWidget(); w; w = w->parentWidget())
        if (w == this) return;
    done(1);
}

// Returns null, leaving any popup in held untouched, when there is no app, no shot id or no such
// shot. Otherwise held follows the new popup and becomes null by itself once that is deleted.
ColorTunePopup* OpenColorTunePopup(const AppToUI* appToUi, QWidget* parent, QPointer<ColorTunePopup>& held) {
    if (!appToUi) return nullptr;
    // The popup grades the shot the colour tune was opened for, which need
    // not be the active one (a Ctrl+double-click on another tile).
    const auto& tune = appToUi->getUIState().colorTune;
    const std::optional<std::string> active =
        tune ? std::optional<std::string>(tune->shotUuid) : appToUi->getUIState().timeline.activeShotUuid;
    if (!active) {
        Log()->error("Recoverable assertion failed: {} in {}:{}", "uiStateActiveShotUuid", "ui/TimelinePanel",
                     __LINE__);
        return nullptr;
    }
    const Shot* shot = appToUi->getProjectState().findShotByUUID(*active);
    if (!shot) {
        Log()->error("Recoverable assertion failed: {}, condition: {} in {}:{}", "activeShot not found", "activeShot",
                     "ui/TimelinePanel", __LINE__);
        return nullptr;
    }
    // The old popup goes first: its channels must be free for the new one.
    if (ColorTunePopup* previous = held.data()) {
        // Its signals are cut first, so the popup being replaced cannot post CloseColorTune for
        // the one about to open.
        previous->disconnect();
        delete previous;
    }
    auto* popup = new ColorTunePopup(appToUi, shot->CDL, parent);
    held = popup;
    QObject::connect(popup, &QDialog::finished, popup, [popup](int result) {
        // Apply and a loss of activation finish with 1 and send true; Cancel and Escape finish
        // with 0 and send false.
        SendToAppAsync(Message{Target_App, uievent::CloseColorTune{result == 1}}, 0);
        // Deletion is deferred because this runs inside the popup's own signal.
        popup->deleteLater();
    });
    popup->show();
    popup->raise();
    return popup;
}

}  // namespace vxai
