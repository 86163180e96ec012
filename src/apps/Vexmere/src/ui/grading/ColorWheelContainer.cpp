/*
 * Builds the form of one wheel column, ties it to a wheel's record and id, and turns edits into
 * grading events. The constructor creates the widgets, initialize then sets ranges and connects
 * signals, and updateFromUIState may run after that because it reads the record initialize stored.
 * An edit travels from a box's valueChanged through Post to the grading system, and nothing here
 * writes to the record. The way back is updateFromUIState, which sets the boxes silently so that a
 * refresh does not come round again as a new edit.
 */
#include "ui/grading/ColorWheelContainer.h"

#include "ui/widgets/ButtonDrawBehaviour.h"
#include "ui/grading/ColorWheelWidget.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/ToolButton.h"

#include "app-context/grading/App_Grading.h"

#include "Core/ConcurrencyServices.h"
#include "Util/Assert.h"

#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace vxai {

namespace {

// Sends one event to the grading system without waiting for it. The payload travels as std::any,
// so each caller must pass the exact event type that the receiver looks for.
void Post(std::any payload) { SendToAppAsync(Message{Target_Grading, std::move(payload)}, 0); }

QWidget* Named(QWidget* w, const char* name) {
    w->setObjectName(name);
    return w;
}

// The label may shrink to 9 px and grow to 16 px, so the row can give way in a narrow column while
// the boxes keep their fixed width.
QLabel* RowLabel(QWidget* parent, const char* name, const char* text, const char* colour) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setMinimumWidth(9);
    label->setMaximumWidth(16);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setStyleSheet(QString("color: %1; background-color: rgba(0,0,0,0);").arg(colour));
    return label;
}

DoubleSpinBox* RowBox(QWidget* parent, const char* name) {
    auto* box = new DoubleSpinBox(parent);
    box->setObjectName(name);
    // "-0.00" and "10.00" whole in 11 px type: the four boxes fit a wheel of the least window.
    box->setFixedWidth(32);
    box->setLineEditFont(11);
    box->setStyleSheet("color: rgb(255, 255, 255); background-color: rgba(0,0,0,0);");
    box->setFrame(false);
    box->setAlignment(Qt::AlignCenter);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setDecimals(2);
    return box;
}

RoundButtonBehaviour::StyleOptions OverlayButtonStyle(const char* icon) {
    RoundButtonBehaviour::StyleOptions o;
    o.image = icon;
    return o;
}

ToolButton* OverlayButton(QWidget* parent, const char* name) {
    auto* button = new ToolButton(parent);
    button->setObjectName(name);
    button->setFixedSize(64, 64);
    return button;
}

}  // namespace

// buildForm must come first: it creates the two overlay buttons, which are still null before it
// and are given their draw behaviours here.
ColorWheelContainer::ColorWheelContainer(QWidget* parent) : QWidget(parent) {
    buildForm();
    _resetWheelToolButton->setDrawBehaviour(
        std::make_unique<RoundButtonBehaviour>(_resetWheelToolButton, OverlayButtonStyle(":/assets/Svg/Union.svg")));
    _resetToLastSmartMatchButton->setDrawBehaviour(std::make_unique<RoundButtonBehaviour>(
        _resetToLastSmartMatchButton, OverlayButtonStyle(":/assets/Svg/sun-solid.svg")));
}

void ColorWheelContainer::buildForm() {
    setObjectName("ColorWheelSliderContainer");
    setWindowTitle("Form");
    resize(600, 600);
    setStyleSheet("background-color: rgba(0,0,0,0);");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 0, 0);
    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    grid->addLayout(column, 0, 0);

    _colorWheelWidget = new ColorWheelWidget(this);
    _colorWheelWidget->setObjectName("_colorWheelWidget");
    QFont wheelFont("Arial Black");
    wheelFont.setPointSize(11);
    _colorWheelWidget->setFont(wheelFont);
    column->addWidget(_colorWheelWidget);

    // This layout sits on the wheel widget itself, so the overlay covers the whole painted wheel
    // and follows its size.
    auto* overlayGrid = new QGridLayout(_colorWheelWidget);
    overlayGrid->setSpacing(0);
    overlayGrid->setContentsMargins(0, 0, 0, 0);
    _overlayWidget = Named(new QWidget(_colorWheelWidget), "_overlayWidget");
    // The overlay takes part in mouse handling so that its buttons can be clicked. A press on its
    // empty parts is ignored by the plain QWidgets there, and Qt then passes it up to the wheel
    // widget, which starts the drag.
    _overlayWidget->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    overlayGrid->addWidget(_overlayWidget, 0, 0);
    auto* stack = new QVBoxLayout(_overlayWidget);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    QWidget* top = Named(new QWidget(_overlayWidget), "_overlayTopWidget");
    top->setFixedHeight(80);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setSpacing(0);
    QWidget* leftFiller = Named(new QWidget(top), "_leftFillerWidget");
    leftFiller->setFixedSize(40, 64);  // with the title and the 64 px reset button, within the least wheel
    topRow->addWidget(leftFiller, 0, Qt::AlignLeft | Qt::AlignTop);
    _titleLabel = new QLabel("Lift", top);
    _titleLabel->setObjectName("_titleLabel");
    _titleLabel->setStyleSheet("color: rgb(255, 255, 255); background-color: rgba(0,0,0,0);");
    _titleLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    topRow->addWidget(_titleLabel, 0, Qt::AlignHCenter | Qt::AlignTop);
    _resetWheelToolButton = OverlayButton(top, "_resetWheelToolButton");
    topRow->addWidget(_resetWheelToolButton, 0, Qt::AlignRight | Qt::AlignTop);
    stack->addWidget(top);

    QWidget* middle = Named(new QWidget(_overlayWidget), "widget_2");
    // The expanding middle takes the height left between the two 80 px strips, which keeps the
    // title at the top edge and the lower button at the bottom edge.
    middle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    stack->addWidget(middle);

    QWidget* bottom = Named(new QWidget(_overlayWidget), "_overlayBottomWidget");
    bottom->setFixedHeight(80);
    auto* bottomGrid = new QGridLayout(bottom);
    bottomGrid->setContentsMargins(0, 0, 0, 0);
    bottomGrid->setSpacing(0);
    _resetToLastSmartMatchButton = OverlayButton(bottom, "_resetToLastSmartMatchButton");
    bottomGrid->addWidget(_resetToLastSmartMatchButton, 0, 0);
    bottomGrid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1);
    stack->addWidget(bottom);

    QWidget* boxes = Named(new QWidget(this), "_colorWheelSliderWidget");
    boxes->setFixedHeight(24);
    boxes->setStyleSheet("background-color: rgba(0,0,0,0);");
    auto* boxesGrid = new QGridLayout(boxes);
    boxesGrid->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    boxesGrid->addLayout(row, 0, 0);
    QWidget* rule = Named(new QWidget(boxes), "_leftFillWidget");
    // The line takes the spare width of the row, which pushes the labels and boxes to the right.
    // The styled-background attribute asks Qt to paint the style sheet's border on this plain
    // QWidget.
    rule->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rule->setFixedHeight(2);
    rule->setStyleSheet("QWidget#_leftFillWidget{\n\tborder-bottom: 1px solid rgba(255, 255, 255, 64);\n}");
    rule->setAttribute(Qt::WA_StyledBackground, true);
    row->addWidget(rule);
    _masterLabel = RowLabel(boxes, "_masterLabel", "L", "rgb(255, 255, 255)");
    _masterDoubleSpinBox = RowBox(boxes, "_masterDoubleSpinBox");
    // Read-only bars typing and stepping by key in the master box. A setValue from code still
    // works and still emits valueChanged, which initialize connects to a post.
    _masterDoubleSpinBox->setReadOnly(true);
    _redLabel = RowLabel(boxes, "_redLabel", "R", "rgb(255, 0, 0)");
    _redDoubleSpinBox = RowBox(boxes, "_redDoubleSpinBox");
    _greenLabel = RowLabel(boxes, "_greenLabel", "G", "rgb(0, 255, 0)");
    _greenDoubleSpinBox = RowBox(boxes, "_greenDoubleSpinBox");
    _blueLabel = RowLabel(boxes, "_blueLabel", "B", "rgb(0, 0, 255)");
    _blueDoubleSpinBox = RowBox(boxes, "_blueDoubleSpinBox");
    // The list's type is spelled out because labels and boxes have different pointer types, from
    // which no common element type would be deduced. The order of the list is the order on screen.
    for (QWidget* w : std::initializer_list<QWidget*>{_masterLabel, _masterDoubleSpinBox, _redLabel, _redDoubleSpinBox,
                                                      _greenLabel, _greenDoubleSpinBox, _blueLabel, _blueDoubleSpinBox})
        row->addWidget(w);
    QWidget* end = Named(new QWidget(boxes), "widget");
    end->setFixedWidth(2);
    row->addWidget(end);
    column->addWidget(boxes);
}

// Call once, after construction: a second call would connect every signal again, and one edit
// would then post twice. The record is kept by pointer, so it must outlive the container and stay
// at its address.
void ColorWheelContainer::initialize(const Record* wheel, UIValueID id) {
    _wheel = wheel;
    _id = id;
    // The boxes show the ranges of the wheel's mode: L -1..1 and R, G, B
    // -2..2 for lift, L 0..3 and R, G, B 0..10 for gamma and gain.
    float lo = 0.0f, hi = 0.0f, rgbLo = 0.0f, rgbHi = 0.0f;
    // Picks the master's letter and the box ranges from the wheel's id. For kGainWheel the letter
    // is G, the master runs 0 to 3 and the colours 0 to 10. An id other than these three breaks
    // the precondition.
    switch (id) {
    case UIValueID::kLiftWheel:
        _masterLabel->setText("L");
        lo = -1.0f, hi = 1.0f, rgbLo = -2.0f, rgbHi = 2.0f;
        break;
    case UIValueID::kGammaWheel:
    case UIValueID::kGainWheel:
        _masterLabel->setText("G");
        lo = 0.0f, hi = 3.0f, rgbLo = 0.0f, rgbHi = 10.0f;
        break;
    default:
        VXAI_UNREACHABLE();
    }
    // The validator replaces the one on the box's line edit. Standard notation refuses exponents
    // such as 1e2, and two decimals match the boxes' display; the numeric limits come from
    // setRange below.
    for (DoubleSpinBox* box : {_masterDoubleSpinBox, _redDoubleSpinBox, _greenDoubleSpinBox, _blueDoubleSpinBox}) {
        auto* validator = new QDoubleValidator(this);
        validator->setNotation(QDoubleValidator::StandardNotation);
        validator->setDecimals(2);
        box->getLineEdit()->setValidator(validator);
        box->getLineEdit()->resize(40, 16);
    }
    connect(_resetWheelToolButton, &QAbstractButton::clicked, this, [this] { Post(uievent::ResetColorWheel{_id}); });
    // This button posts a reset of the wheel's master value, while the other one posts a reset of
    // the wheel.
    connect(_resetToLastSmartMatchButton, &QAbstractButton::clicked, this,
            [this] { Post(uievent::ResetColorWheelMaster{_id}); });
    // Ranges are set before valueChanged is connected. setRange clamps the current value and emits
    // valueChanged if that alters it, which after the connection would post an edit nobody made.
    _masterDoubleSpinBox->setRange(lo, hi);
    for (DoubleSpinBox* box : {_redDoubleSpinBox, _greenDoubleSpinBox, _blueDoubleSpinBox}) box->setRange(rgbLo, rgbHi);
    connect(_masterDoubleSpinBox, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        Post(uievent::ColorWheelSpinnerLChanged{_id, static_cast<float>(v)});
    });
    for (DoubleSpinBox* box : {_redDoubleSpinBox, _greenDoubleSpinBox, _blueDoubleSpinBox}) {
        // A change in one colour box posts all three values, so the receiver gets a complete
        // colour. With red just set to 0.5 and the others at 0, the event carries (0.5, 0, 0).
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] {
            const glm::vec3 rgb(static_cast<float>(_redDoubleSpinBox->value()),
                                static_cast<float>(_greenDoubleSpinBox->value()),
                                static_cast<float>(_blueDoubleSpinBox->value()));
            Post(uievent::ColorWheelSpinnersRgbChanged{_id, rgb});
        });
    }
    // Presses and releases of the boxes and of the wheel leave through the same two signals, so
    // the owner can bracket a mouse edit without knowing which control it came from.
    for (DoubleSpinBox* box : {_masterDoubleSpinBox, _redDoubleSpinBox, _greenDoubleSpinBox, _blueDoubleSpinBox}) {
        connect(box, &DoubleSpinBox::mousePressed, this, &ColorWheelContainer::mousePressed);
        connect(box, &DoubleSpinBox::mouseReleased, this, &ColorWheelContainer::mouseReleased);
    }
    connect(_colorWheelWidget, &ColorWheelWidget::mousePressed, this, &ColorWheelContainer::mousePressed);
    connect(_colorWheelWidget, &ColorWheelWidget::mouseReleased, this, &ColorWheelContainer::mouseReleased);
}

// Needs a prior initialize, since the record pointer is read unchecked. The array holds red,
// green, blue and then master, unlike the row on screen, where the master comes first. The wheel
// decides in refresh whether it has to repaint.
void ColorWheelContainer::updateFromUIState() {
    const std::array<float, 4> rgbl = _wheel->getSpinBoxesRGBL();
    _redDoubleSpinBox->setValueSilent(rgbl[0]);
    _greenDoubleSpinBox->setValueSilent(rgbl[1]);
    _blueDoubleSpinBox->setValueSilent(rgbl[2]);
    _masterDoubleSpinBox->setValueSilent(rgbl[3]);
    _colorWheelWidget->refresh();
}

}  // namespace vxai
