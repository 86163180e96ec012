/*
 * Lays out seven light columns and a step column in a row, and turns clicks, drags, typing and
 * keypad keys into messages posted to the grading side. The constructor only builds the widgets;
 * initialize() gives them their values, connections, overlays and shortcuts, so it has to run
 * before the tab does anything. Edits don't write the shown numbers from here: those come back
 * through the subscription, which sets the spinners without a signal. The up and down buttons
 * share the current step size, while the keypad picks its amount from the modifiers held. The
 * spinners lie outside the layouts and are placed by hand after each resize.
 */
#include "ui/grading/PrinterLightsTab.h"

#include "ui/widgets/ButtonDrawBehaviour.h"
#include "ui/widgets/ButtonStyles.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/ToolButton.h"

#include "app-context/events/GradingEvents.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/grading/App_Grading.h"

#include "Core/ConcurrencyServices.h"

#include <QGridLayout>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <array>

namespace vxai {

namespace {

// One row of the table below. The id is cast to UIValueID to reach the value, the name goes into
// the object names ("red" gives "_redLabel"), and upKey and downKey are matched on the keypad
// only.
struct LightSpec {
    int id;
    const char* label;
    const char* name;
    const char* colour;
    int upKey;
    int downKey;
};

// The order matters: buildForm() puts entry 0 in the luma group, 1 to 3 in the RGB group and 4 to
// 6 in the CMY group. The ids run from 4 to 10 without a gap, and the refresh callback tests for
// just that range, so both have to change together. No key appears twice, since two shortcuts on
// one key in the same window would be ambiguous.
constexpr std::array<LightSpec, 7> kLights{{
    {4, "L", "luma", "rgb(128,128,128)", Qt::Key_Plus, Qt::Key_Enter},
    {5, "R", "red", "rgb(255,96,96)", Qt::Key_7, Qt::Key_4},
    {6, "G", "green", "rgb(96,255,96)", Qt::Key_8, Qt::Key_5},
    {7, "B", "blue", "rgb(96,96,255)", Qt::Key_9, Qt::Key_6},
    {8, "C", "cyan", "rgb(96,255,255)", Qt::Key_1, Qt::Key_Minus},
    {9, "M", "magenta", "rgb(255,96,255)", Qt::Key_2, Qt::Key_0},
    {10, "Y", "yellow", "rgb(255,255,96)", Qt::Key_3, Qt::Key_Period},
}};

// Creates the seven entries up front with default contents; buildForm() and initialize() then fill
// them in through at().
FixedMap<UIValueID, PrinterLightsTab::Light, 7> EmptyChannels() {
    std::array<std::pair<UIValueID, PrinterLightsTab::Light>, 7> entries;
    for (std::size_t i = 0; i < kLights.size(); ++i) entries[i] = {static_cast<UIValueID>(kLights[i].id), {}};
    return FixedMap<UIValueID, PrinterLightsTab::Light, 7>(entries);
}

// Goes to Target_App, not to Target_Grading as the values do. A begin needs its matching end, so
// press and release are wired in pairs.
void PostMouse(bool begin) { SendToAppAsync(Message{Target_App, uievent::GradingByMouse{begin}}, 0); }

// The side also chooses the style: 20 gives the small reset button, and other sizes get the
// bordered one, whose 20 px radius makes a full circle at a side of 40.
ToolButton* MakeButton(QWidget* parent, const QString& name, int side) {
    auto* b = new ToolButton(parent);
    b->setObjectName(name);
    b->setFixedSize(side, side);
    b->setStyleSheet(side == 20 ? "padding:0;"
                                : "border-style: solid; border-color: red; border-width: 2px; border-radius: 20px;");
    return b;
}

// The 36 px radius is half the 72 px width, which rounds the ends into a pill. The style rule
// names the widget, so its border and background don't spread to the buttons inside.
QWidget* MakeColumnFrame(QWidget* parent, const QString& name, const char* colour) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    w->setFixedSize(72, 170);
    w->setAttribute(Qt::WA_StyledBackground, true);
    w->setStyleSheet(QString("QWidget#%1 { border-style: solid; border-color: %2; border-width: 1px;"
                             " border-radius: 36px; background-color: rgb(40,40,42); }")
                         .arg(name, colour));
    return w;
}

// Sized for the 40 px buttons: the 38 px circle and the 2 px shadow offset together make up the
// side.
void RoundStyle(ToolButton* button, const char* image) {
    RoundButtonBehaviour::StyleOptions o;
    o.image = image;
    o.imageSize = QSize(16, 16);
    o.circleSize = QSize(38, 38);
    o.shadowOffset = QPoint(2, 2);
    o.circleColor = QColor(192, 192, 192);
    o.circleOpacity = 0.5f;
    o.drawShadow = true;
    o.shadowOpacity = 0.1f;
    o.imageColor = Qt::white;
    o.disabledImageColor = QColor(0xA0, 0xA0, 0xA4);
    button->setDrawBehaviour(std::make_unique<RoundButtonBehaviour>(button, o));
}

constexpr const char* kResetIcon = ":/assets/Svg/Reset.svg";

}  // namespace

// ---- SpinnerOverlay ----

SpinnerOverlay::SpinnerOverlay(const SliderValue& value, UIValueID id, QWidget* parent) : QWidget(parent) {
    // Leaves the corners around the painted circle unfilled, so that what lies beneath shows
    // there.
    setAttribute(Qt::WA_NoSystemBackground, true);
    setFixedSize(40, 40);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    _spinBox = new DoubleSpinBox(this);
    grid->addWidget(_spinBox, 0, 0);
    _spinBox->setRange(value.min, value.max);
    _spinBox->setStepSize(1.0);
    _spinBox->setTension(0.125);
    _spinBox->setDecimals(2);
    _spinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    _spinBox->setAlignment(Qt::AlignCenter);
    _spinBox->setLineEditFont(9);
    _spinBox->setMinimumWidth(34);
    _spinBox->setStyleSheet("color: rgb(255, 255, 255); background-color: rgba(0,0,0,0);");
    _spinBox->setFrame(false);
    // Connected after the range and decimals are set, because either can alter the value and emit
    // valueChanged, which would post an edit nobody made. The id is captured by value, so the
    // lambda doesn't depend on this overlay or on the SliderValue.
    QObject::connect(
        _spinBox, &QDoubleSpinBox::valueChanged, _spinBox,
        [id](double v) { SendToAppAsync(Message{Target_Grading, uievent::ValueChanged{id, static_cast<float>(v)}}, 0); },
        Qt::DirectConnection);
}

// Paints the dark disc that shows through the spin box's transparent background.
void SpinnerOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(128, 128, 128, 64), 1));
    p.setBrush(Qt::black);
    p.drawEllipse(rect());
}

// ---- PrinterLightsTab ----

PrinterLightsTab::PrinterLightsTab(QWidget* parent) : QWidget(parent), _channels(EmptyChannels()) { buildForm(); }

// The refresh callback uses the channels and their spinners, so it is dropped before they are
// destroyed.
PrinterLightsTab::~PrinterLightsTab() { _subscription.reset(); }

void PrinterLightsTab::buildForm() {
    setObjectName("PrinterLightsTab");
    resize(803, 282);
    setMinimumWidth(724);
    QFont f = font();
    f.setFamily(QGuiApplication::font().family());  // the platform's UI family
    setFont(f);
    auto* row = new QHBoxLayout(this);
    // Little above and below: at the grading pane's least height the lights fit without scrolling.
    row->setContentsMargins(15, 4, 15, 4);

    // With ownMargins false the grid keeps the style's default margins.
    auto makeGroup = [this](const char* name, bool ownMargins) {
        auto* g = new QWidget(this);
        g->setObjectName(name);
        // 264 px where there is room; down to what its columns need on a short window.
        g->setMaximumHeight(264);
        g->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        auto* grid = new QGridLayout(g);
        if (ownMargins) grid->setContentsMargins(8, 8, 8, 8);
        grid->setHorizontalSpacing(12);
        return std::pair{g, grid};
    };
    auto [lumaGroup, lumaGrid] = makeGroup("_lumaGroup", true);
    auto [rgbGroup, rgbGrid] = makeGroup("_rgbGroup", true);
    auto [cmyGroup, cmyGrid] = makeGroup("_cmyGroup", true);
    auto [stepGroup, stepGrid] = makeGroup("_stepGroup", false);
    // Makes a new item on each call, since a layout owns the items it is given and one can't be
    // added twice.
    auto spacer = [] { return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum); };
    row->addWidget(lumaGroup);
    row->addItem(spacer());
    row->addWidget(rgbGroup);
    // Two spacers in a row give the gap between RGB and CMY two shares of the spare width, against
    // one for the other gaps.
    row->addItem(spacer());
    row->addItem(spacer());
    row->addWidget(cmyGroup);
    row->addItem(spacer());
    row->addWidget(stepGroup);

    for (std::size_t i = 0; i < kLights.size(); ++i) {
        const LightSpec& s = kLights[i];
        QWidget* group = i == 0 ? lumaGroup : i < 4 ? rgbGroup : cmyGroup;
        QGridLayout* grid = i == 0 ? lumaGrid : i < 4 ? rgbGrid : cmyGrid;
        // Columns restart in each group of three: entry 3 gives (3 - 1) % 3 = 2, and entry 4 gives
        // 3 % 3 = 0, the first CMY column.
        const int col = i == 0 ? 0 : static_cast<int>((i - 1) % 3);
        const QString n = s.name;
        Light& light = _channels.at(static_cast<UIValueID>(s.id));
        auto* column = new QVBoxLayout();
        column->setSpacing(6);
        light.label = new QLabel(s.label, group);
        light.label->setObjectName("_" + n + "Label");
        light.label->setStyleSheet("color : rgba(192, 192, 192, 128);");
        column->addWidget(light.label);
        light.column = MakeColumnFrame(group, "_" + n + "ToolButtonContainer", s.colour);
        auto* buttons = new QGridLayout(light.column);
        QMargins m = buttons->contentsMargins();
        m.setTop(16);
        m.setBottom(16);
        if (i == 0) m.setLeft(12), m.setRight(12);
        if (i == 6) m.setLeft(12);
        buttons->setContentsMargins(m);
        light.up = MakeButton(light.column, "_" + n + "IncreaseToolButton", 40);
        // An empty 40 px row that keeps the two buttons apart. The spinner doesn't sit here but
        // across the frame's top edge.
        auto* fill = new QWidget(light.column);
        fill->setObjectName("_" + n + "FillWidget");
        fill->setFixedHeight(40);
        fill->setStyleSheet("background-color: rgba(0,0,0,0);");
        light.down = MakeButton(light.column, "_" + n + "DecreaseToolButton", 40);
        buttons->addWidget(light.up, 0, 0);
        buttons->addWidget(fill, 1, 0);
        buttons->addWidget(light.down, 2, 0);
        column->addWidget(light.column);
        light.reset = MakeButton(group, "_" + n + "ResetToolButton", 20);
        light.reset->setToolTip("Reset slider to 0");
        column->addWidget(light.reset, 0, Qt::AlignHCenter);
        grid->addLayout(column, 0, col);
    }

    auto* stepColumn = new QVBoxLayout();
    stepColumn->setSpacing(6);
    auto* stepLabel = new QLabel("Step", stepGroup);
    stepLabel->setObjectName("_stepLabel");
    stepLabel->setStyleSheet("color : rgba(192, 192, 192, 128);");
    stepColumn->addWidget(stepLabel);
    QWidget* stepFrame = MakeColumnFrame(stepGroup, "_stepToolButtonContainer", "rgb(128,128,128)");
    auto* stepButtons = new QGridLayout(stepFrame);
    _stepSetToOneToolButton = MakeButton(stepFrame, "_stepSetToOneToolButton", 40);
    _stepSetToHalfToolButton = MakeButton(stepFrame, "_stepSetToHalfToolButton", 40);
    _stepSetToQuarterToolButton = MakeButton(stepFrame, "_stepSetToQuarterToolButton", 40);
    stepButtons->addWidget(_stepSetToOneToolButton, 0, 0);
    stepButtons->addWidget(_stepSetToHalfToolButton, 1, 0);
    stepButtons->addWidget(_stepSetToQuarterToolButton, 2, 0);
    stepColumn->addWidget(stepFrame);
    _stepResetToolButton = MakeButton(stepGroup, "_stepResetToolButton", 20);
    stepColumn->addWidget(_stepResetToolButton, 0, Qt::AlignHCenter);
    stepGrid->addLayout(stepColumn, 0, 0);
}

// Sends an absolute value, used by the reset buttons. The spinner changes only when the refresh
// comes back.
void PrinterLightsTab::post(UIValueID id, float value) {
    SendToAppAsync(Message{Target_Grading, uievent::ValueChanged{id, value}}, 0);
}

// Sends the difference and not a sum, so quick repeated steps don't depend on a shown value that
// may lag behind.
void PrinterLightsTab::stepBy(UIValueID id, float amount) {
    SendToAppAsync(Message{Target_Grading, uievent::ValueStepped{id, amount}}, 0);
}

// Here s is the direction, 1 or -1, and the modifiers scale it: with -1, the plain key steps by
// -1, Ctrl by -0.5, Alt by -0.25 and Ctrl+Alt by -0.1. The step buttons have no effect on these
// amounts.
void PrinterLightsTab::addShortcuts(int key, UIValueID id, float s) {
    const std::pair<QKeyCombination, float> combos[] = {
        {QKeyCombination(Qt::KeypadModifier, Qt::Key(key)), s * 1.0f},
        {QKeyCombination(Qt::KeypadModifier | Qt::ControlModifier, Qt::Key(key)), s * 0.5f},
        {QKeyCombination(Qt::KeypadModifier | Qt::AltModifier, Qt::Key(key)), s * 0.25f},
        {QKeyCombination(Qt::KeypadModifier | Qt::ControlModifier | Qt::AltModifier, Qt::Key(key)), s * 0.1f},
    };
    for (const auto& [combo, amount] : combos) {
        // Parented directly to the tab, because keypadShortcut() searches only its direct
        // children.
        auto* shortcut = new QShortcut(QKeySequence(combo), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, id, amount = amount] { stepBy(id, amount); });
    }
}

// Finds the shortcut a key event stands for, or null if the event should go its normal way.
QShortcut* PrinterLightsTab::keypadShortcut(QObject* watched, const QKeyEvent& key) const {
    // The filter is installed on the application, so it also sees events for objects that aren't
    // widgets, such as native windows. Those are turned away here, which also makes the cast below
    // valid.
    if (!(key.modifiers() & Qt::KeypadModifier) || !watched->isWidgetType()) return nullptr;
    // The keys move the lights only while this page is shown.
    if (!isVisible() || QApplication::activeWindow() != window()) return nullptr;
    if (static_cast<QWidget*>(watched)->window() != window()) return nullptr;
    // Shift is left out: with NumLock off it is what turns the keypad's
    // arrows into its digits.
    constexpr Qt::KeyboardModifiers kMatched =
        Qt::KeypadModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Ctrl+Shift with keypad 7 is thus compared as Ctrl with keypad 7, which raises red by 0.5.
    const QKeySequence pressed(QKeyCombination(key.modifiers() & kMatched, Qt::Key(key.key())));
    for (QShortcut* shortcut : findChildren<QShortcut*>(Qt::FindDirectChildrenOnly))
        if (shortcut->isEnabled() && shortcut->key() == pressed) return shortcut;
    return nullptr;
}

// Asks the widget by sending it a copy of the key as a shortcut override and seeing whether it
// accepts.
bool PrinterLightsTab::takenByFocus(QObject* watched, const QKeyEvent& key) {
    // As for a shortcut, a focused field that takes the key (a bubble being
    // typed into) keeps it.
    QKeyEvent override(QEvent::ShortcutOverride, key.key(), key.modifiers(), key.text());
    // Events start out accepted, so without this every key would seem to be taken.
    override.ignore();
    // The copy passes through the application's event filters too. The flag makes eventFilter()
    // let it by; otherwise it would ask again without end.
    _asking = true;
    QApplication::sendEvent(watched, &override);
    _asking = false;
    return override.isAccepted();
}

bool PrinterLightsTab::eventFilter(QObject* watched, QEvent* event) {
    // On X11 and Wayland Qt drops the keypad modifier before it matches a key
    // press against the shortcuts: the keypad shortcuts never fire there, and
    // a window shortcut on the same key without the keypad (the Preview
    // menu's Ctrl+1, Alt+1) would take it. While the page is shown, the
    // override step claims the press for the focused widget, so that no
    // shortcut sees it, and the press is matched here when it arrives. Where
    // the shortcuts do match, the press never arrives as a key event.
    if (_asking || (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    QShortcut* shortcut = keypadShortcut(watched, *key);
    if (!shortcut || takenByFocus(watched, *key)) return false;
    // Accepting tells Qt that the key is claimed, so it arrives next as a key press. For Ctrl with
    // keypad 1, that press then raises cyan by 0.5.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    // Runs the same slot as a shortcut Qt matched itself, so both routes step by the same amount.
    emit shortcut->activated();
    return true;
}

// Meant to run once: a second call would add another set of overlays, connections and shortcuts,
// and the doubled keys would be ambiguous. The tab keeps a pointer into the UI state, so that
// state must outlive it.
void PrinterLightsTab::initialize(const AppToUI* appToUI) {
    _printerLights = &appToUI->getUIState().printerLights;
    for (const LightSpec& s : kLights) {
        const auto id = static_cast<UIValueID>(s.id);
        const SliderValue& value = _printerLights->at(id);
        Light& light = _channels.at(id);
        RoundStyle(light.up, ":/assets/Svg/Chevron_up.svg");
        RoundStyle(light.down, ":/assets/Svg/Chevron_down.svg");
        // A child of the tab and not of the column, as it reaches above the column's top and would
        // be clipped there.
        light.overlay = new SpinnerOverlay(value, id, this);
        InitWithDefaultStyle(light.reset, kResetIcon, QSize(20, 20));
        const float byDefault = value.default_;
        connect(light.reset, &QAbstractButton::clicked, this, [this, id, byDefault] { post(id, byDefault); });
        // _step is read at the click, so a step chosen later applies to the existing connections.
        connect(light.up, &QAbstractButton::clicked, this, [this, id] { stepBy(id, _step); });
        connect(light.down, &QAbstractButton::clicked, this, [this, id] { stepBy(id, -_step); });
        connect(light.overlay->_spinBox, &DoubleSpinBox::mousePressed, this, [] { PostMouse(true); });
        connect(light.overlay->_spinBox, &DoubleSpinBox::mouseReleased, this, [] { PostMouse(false); });
        addShortcuts(s.downKey, id, -1.0f);
        addShortcuts(s.upKey, id, 1.0f);
    }
    // Key events go to whichever widget has the focus, which may be outside this tab, so the
    // filter has to cover the whole application. Qt drops it when the tab is destroyed.
    qApp->installEventFilter(this);
    RoundStyle(_stepSetToOneToolButton, ":/assets/Svg/1.svg");
    RoundStyle(_stepSetToHalfToolButton, ":/assets/Svg/2.svg");
    RoundStyle(_stepSetToQuarterToolButton, ":/assets/Svg/4.svg");
    InitWithDefaultStyle(_stepResetToolButton, kResetIcon, QSize(20, 20));
    connect(_stepSetToOneToolButton, &QAbstractButton::clicked, this, [this] { _step = 1.0f; });
    connect(_stepSetToHalfToolButton, &QAbstractButton::clicked, this, [this] { _step = 0.5f; });
    connect(_stepSetToQuarterToolButton, &QAbstractButton::clicked, this, [this] { _step = 0.25f; });
    connect(_stepResetToolButton, &QAbstractButton::clicked, this, [this] { _step = 1.0f; });
    // Has to follow the loop, which creates the overlays.
    layoutOverlaySpinners();
    _subscription = appToUI->updatePrinterLightsValueFn.bind([this](UIValueID id) {
        // Other ids have no entry in _channels, so they are left before the lookup.
        if (static_cast<int>(id) < 4 || static_cast<int>(id) > 10) return;
        _channels.at(id).overlay->_spinBox->setValueSilent(_printerLights->at(id).value);
    });
}

void PrinterLightsTab::layoutOverlaySpinners() {
    // The columns' places are those of the current size: a resize reaches
    // the tab before its layouts have moved the columns.
    if (layout()) layout()->activate();
    // Comes after the tab's own layout, which sizes the groups; only then can each group's layout
    // place its columns.
    for (auto& [id, light] : _channels)
        if (light.column && light.column->parentWidget()->layout()) light.column->parentWidget()->layout()->activate();
    for (auto& [id, light] : _channels) {
        // A resize can come before initialize(), when there are no overlays yet.
        if (!light.overlay) continue;
        // Straddles the frame's top edge: a frame at (30, 40) puts the 40 px overlay at (47, 17),
        // so 23 px stand above the frame and 17 px cover it.
        light.overlay->move(light.column->mapTo(this, QPoint(0, 0)) + QPoint(17, -23));
        light.overlay->raise();
    }
}

void PrinterLightsTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutOverlaySpinners();
}

// Posts the same begin message as pressing a spinner, and needs endPrinterLightsWithMouse() after
// it to close the gesture.
void PrinterLightsTab::beginPrinterLightsWithMouse() { PostMouse(true); }

void PrinterLightsTab::endPrinterLightsWithMouse() { PostMouse(false); }

}  // namespace vxai
