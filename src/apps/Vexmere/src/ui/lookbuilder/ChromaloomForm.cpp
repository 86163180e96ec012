/*
 * Builds the widget tree of the look-building panel in code and hands each widget back through the
 * form's pointers. The helpers at the top work from the inside out: small widgets are combined
 * into stage and knob sections, and setupUi places those in four areas side by side. A helper gets
 * references to form members and fills them while it builds, so a member is null until its section
 * has been made. Qt parents own the widgets; the form's pointers only refer to them. No signal is
 * connected here, and the texts come last, from retranslateUi, which needs the widgets to exist.
 */
#include "ui/lookbuilder/ChromaloomForm.h"

#include "ui/lookbuilder/ChromaloomHelper.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/lookbuilder/GaugeControl.h"
#include "ui/widgets/ToolButton.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <type_traits>

namespace Ui {

namespace {

// This style has no selector, so Qt applies it to the widget it is set on and to the descendants
// too, unless they bring a background of their own. That is why the stacks, spin boxes and blend
// widget inside such an area set a transparent background: otherwise each would paint its own
// gradient over the area's.
constexpr const char* kRadialBackground =
    "background: qradialgradient(cx:0.5, cy:0.5, radius:0.8, fx:0.5, fy:0.5, "
    "stop:0 rgba(128, 128, 128, 48), stop:1 rgba(8, 8, 8, 48));";
constexpr const char* kToolBarButtonStyle =
    "background-color: black; color: rgb(192, 192, 192); border-radius: 14px; "
    "border: 1.5px solid rgb(32, 224, 224); font: 12px \"Arial\";";
constexpr const char* kSpinBoxStyle = "color: white; background: transparent;";
// The handle's margin of -2px lets it stand out of the groove by 2 px above and below: 6 + 2 + 2
// gives the 10 px handle, and a radius of 5 makes it round. Change groove height, margin and
// radius together.
constexpr const char* kSliderStyle =
    "QSlider::groove:horizontal { height: 6px; background: black; border-radius: 3px; }"
    "QSlider::handle:horizontal { width: 10px; height: 10px; margin: -2px 0; border-radius: 5px; "
    "border: 1px solid #5c5c5c; background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #b4b4b4, "
    "stop:1 #8f8f8f); }";

// Returns the pointer with its concrete type, so creating, naming and storing a widget fit in one
// expression. fromLatin1 limits the names to Latin-1, which covers C++ identifiers.
template <class W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A member of the form and its object name, which is the member's own name:
// FORM_SLOT(_negativeSlider).
template <class W>
struct Slot {
    // A reference to the form's pointer, not a copy of it. Writing to it sets the form member even
    // through a const Slot or a Slot passed by value, because constness and copying stop at the
    // reference itself.
    W*& widget;
    const char* name;
};
// Must be used inside a member function of the form, where the bare member name resolves. For
// _negativeSlider, decltype gives ChromaloomSlider*, the pointer is stripped to get W, and #member
// yields "_negativeSlider". Renaming a member therefore renames the Qt object as well, which
// matters to lookups by object name.
#define FORM_SLOT(member) Slot<std::remove_pointer_t<decltype(member)>>{member, #member}

// The size is fixed in both directions, so layouts can't stretch or squeeze the button; the row
// heights further down count on that. A checkable button serves as an on/off toggle and starts
// unchecked.
vxai::ToolButton* SmallButton(QWidget* parent, const char* name, int size, bool checkable) {
    auto* b = Named(new vxai::ToolButton(parent), name);
    b->setFixedSize(size, size);
    b->setCheckable(checkable);
    return b;
}

// The range is set before the value because Qt clamps a value to the range in force at that
// moment. Without a step the box keeps the one it was constructed with. The value given is only a
// starting display, as the form knows nothing of the look parameters.
vxai::DoubleSpinBox* SpinBox(QWidget* parent, const char* name, double min, double max, std::optional<double> step,
                             double value, bool centred) {
    auto* s = Named(new vxai::DoubleSpinBox(parent), name);
    s->setFrame(false);
    s->setButtonSymbols(QAbstractSpinBox::NoButtons);
    s->setStyleSheet(kSpinBoxStyle);
    s->setRange(min, max);
    if (step) s->setSingleStep(*step);
    s->setValue(value);
    if (centred) s->setAlignment(Qt::AlignCenter);
    return s;
}

// The minimum is 0 for each slider and only the maximum differs: 99 for the stage mixes and 100
// for the subtractive rows. Positions are plain integers, so whoever pairs a slider with a spin
// box has to convert between the two ranges.
vxai::ChromaloomSlider* Slider(QWidget* parent, const char* name, int max, int minHeight) {
    auto* s = Named(new vxai::ChromaloomSlider(parent), name);
    s->setOrientation(Qt::Horizontal);
    s->setRange(0, max);
    s->setMinimumHeight(minHeight);
    s->setStyleSheet(kSliderStyle);
    return s;
}

// Filled by position from a braced list, so the order of the fields is part of the contract.
// Reset, toggle, prev and next share one type: swapping two of them in a call still compiles, but
// puts the wrong button in each place.
struct StageSlots {
    Slot<QLabel> label;
    Slot<vxai::DoubleSpinBox> spin;
    Slot<vxai::ToolButton> reset;
    Slot<vxai::ToolButton> toggle;
    Slot<vxai::ToolButton> prev;
    Slot<vxai::ChromaloomImageLabel> picture;
    Slot<vxai::ToolButton> next;
    Slot<vxai::ChromaloomSlider> slider;
};

// Header (label, mix, reset above on/off), picture row and slider row.
QWidget* StageSection(QWidget* parent, const StageSlots& w, int minPictureHeight, int maxPictureHeight,
                      int sliderMargin, double step) {
    // Each widget is created under the container it is shown in and written to the form through
    // its slot in the same expression. The caller gets only the section, still to be added to a
    // layout.
    auto* section = new QWidget(parent);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    auto* header = new QWidget(section);
    header->setFixedHeight(2 * 28);  // the reset button above the on/off button, each 28 px
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    QLabel* label = w.label.widget = Named(new QLabel(header), w.label.name);
    // A step of 0 or less means "keep the box's own step". The box holds a mix from 0 to 1 and
    // starts at 0.5. In steps of 0.01 that makes 101 values, while the slider below has 100
    // positions (0 to 99), so the two don't match one to one.
    vxai::DoubleSpinBox* spin = w.spin.widget =
        SpinBox(header, w.spin.name, 0.0, 1.0, step > 0 ? std::optional<double>(step) : std::nullopt, 0.5, true);
    spin->setMinimumWidth(45);
    // Created without a parent; addLayout further down hands it to the header row, which then owns
    // it. Zero margins and spacing are needed for the two 28 px buttons to fit the 56 px header
    // exactly.
    auto* buttons = new QVBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    buttons->addWidget(w.reset.widget = SmallButton(header, w.reset.name, 28, false));
    buttons->addWidget(w.toggle.widget = SmallButton(header, w.toggle.name, 28, true));
    headerRow->addWidget(label);
    headerRow->addWidget(spin);
    headerRow->addLayout(buttons);
    column->addWidget(header);

    auto* pictureRow = new QWidget(section);
    // A height of 0 means no limit on that side. The Negative section passes 56 and 0, so its
    // pictures have a floor but may grow; Print passes 0 and 0; the middle stages pass 56 and 96
    // and stay within that band.
    if (minPictureHeight > 0) pictureRow->setMinimumHeight(minPictureHeight);
    if (maxPictureHeight > 0) pictureRow->setMaximumHeight(maxPictureHeight);
    auto* pictures = new QHBoxLayout(pictureRow);
    pictures->setContentsMargins(0, 0, 0, 0);
    pictures->addWidget(w.prev.widget = SmallButton(pictureRow, w.prev.name, 32, false));
    vxai::ChromaloomImageLabel* picture = w.picture.widget =
        Named(new vxai::ChromaloomImageLabel(pictureRow), w.picture.name);
    // The label does no scaling of its own, so a picture isn't distorted to the label's shape. The
    // expanding policy and the stretch of 1 give it the width the two 32 px buttons leave: in a
    // 165 px column that is 165 - 64 = 101 px, less the layout's gaps.
    picture->setScaledContents(false);
    picture->setAlignment(Qt::AlignCenter);
    picture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pictures->addWidget(picture, 1);
    pictures->addWidget(w.next.widget = SmallButton(pictureRow, w.next.name, 32, false));
    column->addWidget(pictureRow, 1);

    auto* sliderRow = new QWidget(section);
    sliderRow->setFixedHeight(32);
    auto* sliders = new QHBoxLayout(sliderRow);
    sliders->setContentsMargins(sliderMargin, 0, sliderMargin, 0);
    sliders->addWidget(w.slider.widget = Slider(sliderRow, w.slider.name, 99, 24));
    column->addWidget(sliderRow);
    return section;
}

// Also filled by position: reset and toggle have the same type, so the compiler won't notice if
// they are swapped.
struct KnobSlots {
    Slot<QLabel> label;
    Slot<vxai::ToolButton> reset;
    Slot<vxai::ToolButton> toggle;
    Slot<vxai::GaugeControl> gauge;
};

// A 40-pixel header (label, reset, on/off) above a gauge.
QWidget* KnobSection(QWidget* parent, const KnobSlots& w, int toggleSize) {
    // The bound names refer to the slots inside w, so assigning to label.widget and the others
    // still reaches the form although w is const.
    const auto& [label, reset, toggle, gauge] = w;
    auto* section = new QWidget(parent);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QWidget(section);
    header->setFixedHeight(2 * 28);  // the reset button above the on/off button, each 28 px
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label.widget = Named(new QLabel(header), label.name), 1);
    label.widget->setFixedHeight(32);
    row->addWidget(reset.widget = SmallButton(header, reset.name, 28, false));
    // The toggle's size is a parameter because the temperature knob uses 32 px and the knobs of
    // the middle area 28 px. Both fit the 56 px header, where reset and toggle stand side by side.
    row->addWidget(toggle.widget = SmallButton(header, toggle.name, toggleSize, true));
    column->addWidget(header);
    column->addWidget(gauge.widget = Named(new vxai::GaugeControl(section), gauge.name), 1);
    gauge.widget->setMinimumHeight(120);
    return section;
}

// A column of the middle area: a stage above a knob.
QWidget* StageOverKnob(QWidget* parent, const StageSlots& stage, const KnobSlots& knob) {
    auto* column = new QWidget(parent);
    column->setMinimumWidth(165);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    // The section's floor of 160 px leaves the picture row 160 - 56 (header) - 32 (slider row) - 2
    // * 2 (spacing) = 68 px, which is inside its band of 56 to 96. The section is added with no
    // stretch and the knob with 1, so spare height goes to the gauge.
    QWidget* section = StageSection(column, stage, 56, 96, 0, 0.01);
    section->setMinimumHeight(160);
    layout->addWidget(section);
    layout->addWidget(KnobSection(column, knob, 28), 1);
    return column;
}

// Builds a stack with a page for the controls and a second, empty one. Only the first is handed
// back, through firstPage; the second can be reached as index 1 of the stack. The form shows index
// 0 and never switches.
QStackedWidget* TwoPages(QWidget* parent, Slot<QStackedWidget> stack, QWidget*& firstPage) {
    stack.widget = Named(new QStackedWidget(parent), stack.name);
    // Keeps the area's gradient visible behind the pages. The style also reaches the widgets on
    // the pages, so one that wants a background there has to set it itself.
    stack.widget->setStyleSheet("background: transparent;");
    firstPage = new QWidget(stack.widget);
    stack.widget->addWidget(firstPage);
    stack.widget->addWidget(new QWidget(stack.widget));
    stack.widget->setCurrentIndex(0);
    return stack.widget;
}

// A side area (the stages left, the temperature right): the container with
// the panel's background, its two pages, and the column on the first page.
template <class W>
QVBoxLayout* SideArea(QWidget* chromaloom, Slot<W> container, Slot<QStackedWidget> stack) {
    container.widget = Named(new W(chromaloom), container.name);
    container.widget->setStyleSheet(kRadialBackground);
    auto* layout = new QVBoxLayout(container.widget);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* page = nullptr;
    layout->addWidget(TwoPages(container.widget, stack, page));
    // TwoPages has set page by now, and constructing the layout on it installs it there. The
    // caller can therefore get the page back with parentWidget() on the returned layout, and must
    // use it as the parent for what it adds.
    return new QVBoxLayout(page);
}

QLabel* Chip(QWidget* parent, const char* name, const char* colour) {
    auto* chip = Named(new QLabel(parent), name);
    chip->setFixedSize(10, 10);
    // The marker %1 occurs twice and arg replaces both. The colour is solid up to half the radius
    // and then fades to transparent, giving a soft dot; the 5 px corner radius is half the 10 px
    // size.
    chip->setStyleSheet(QString("border-radius: 5px; background: qradialgradient(cx:0.5, cy:0.5, radius:0.5, "
                                "fx:0.5, fy:0.5, stop:0 %1, stop:0.5 %1, stop:1 rgba(0, 0, 0, 0));")
                            .arg(colour));
    return chip;
}

}  // namespace

// Meant to run once, on a widget that has no layout yet: it installs one and creates a complete
// set of children, overwriting the form's pointers. The widget passed in becomes the direct or
// indirect parent of them all.
void Chromaloom::setupUi(QWidget* chromaloom) {
    // A name the owner has already chosen is kept.
    if (chromaloom->objectName().isEmpty()) chromaloom->setObjectName("Chromaloom");
    chromaloom->resize(1000, 370);
    chromaloom->setMinimumWidth(1000);
    chromaloom->setStyleSheet("background: rgba(12, 12, 12, 255);");
    auto* grid = new QGridLayout(chromaloom);
    grid->setContentsMargins(0, 0, 0, 0);
    // The areas are added with stretch 1, 2, 1 and 0. At the minimum width of 1000, taking off the
    // fixed 112 px of the last area leaves 888, or 222, 444 and 222 by stretch. The middle needs
    // more, at least 3 * 165 for its columns plus 16 px of margins = 511, so there the minimum
    // sizes decide and the sides get less.
    auto* areas = new QHBoxLayout();
    grid->addLayout(areas, 0, 0);

    // 1. Left: Negative and Print.
    QVBoxLayout* leftColumn = SideArea(chromaloom, FORM_SLOT(_leftContainerWidget), FORM_SLOT(_leftStackedWidget));
    // The first page of the left stack; the sections need it as their parent, not the container.
    QWidget* leftPage = leftColumn->parentWidget();
    leftColumn->setContentsMargins(12, 0, 8, 8);
    // The same 40 px as the tool bar of the middle area, so the stages start below the bar's lower
    // edge and not beside it.
    leftColumn->addSpacing(40);
    leftColumn->addWidget(
        StageSection(leftPage,
                     {FORM_SLOT(_negativeLabel), FORM_SLOT(_negativeDoubleSpinBox), FORM_SLOT(_resetNegativeToolButton),
                      FORM_SLOT(_negativeToggleToolButton), FORM_SLOT(_negativePrevToolButton),
                      FORM_SLOT(_negativeImagePlaceHolder), FORM_SLOT(_negativeNextToolButton),
                      FORM_SLOT(_negativeSlider)},
                     56, 0, 24, 0.01),
        1);
    leftColumn->addWidget(
        StageSection(leftPage,
                     {FORM_SLOT(_printLabel), FORM_SLOT(_printDoubleSpinBox), FORM_SLOT(_resetPrintToolButton),
                      FORM_SLOT(_printToggleToolButton), FORM_SLOT(_printPrevToolButton),
                      FORM_SLOT(_printImagePlaceHolder), FORM_SLOT(_printNextToolButton), FORM_SLOT(_printSlider)},
                     0, 0, 0, 0.01),
        1);
    areas->addWidget(_leftContainerWidget, 1);

    // 2. Middle: tool bar above three columns.
    _middleContainer = Named(new QWidget(chromaloom), "_middleContainer");
    _middleContainer->setStyleSheet(kRadialBackground);
    auto* middleColumn = new QVBoxLayout(_middleContainer);
    middleColumn->setContentsMargins(0, 0, 0, 0);
    _chromaloomToolBar = Named(new QWidget(_middleContainer), "_chromaloomToolBar");
    _chromaloomToolBar->setFixedHeight(40);
    auto* toolRow = new QHBoxLayout(_chromaloomToolBar);
    toolRow->setContentsMargins(8, 4, 8, 4);
    // The pairs hold the address of each form member, so writing through *button sets the member.
    // The names are spelled out here and not derived from the members, so a renamed member needs
    // its string changed too. The order of the list is the order on the bar.
    for (auto [button, name] : {std::pair{&_importX01ToolButton, "_importX01ToolButton"},
                                std::pair{&_publishX01ToolButton, "_publishX01ToolButton"},
                                std::pair{&_resetToolButton, "_resetToolButton"},
                                std::pair{&_bypassToolButton, "_bypassToolButton"}}) {
        *button = Named(new vxai::ToolButton(_chromaloomToolBar), name);
        (*button)->setMinimumSize(104, 32);
        (*button)->setStyleSheet(kToolBarButtonStyle);
        toolRow->addWidget(*button);
    }
    middleColumn->addWidget(_chromaloomToolBar);
    _middleWidget = Named(new vxai::ChromaloomCentralWidget(_middleContainer), "_middleWidget");
    auto* centralLayout = new QVBoxLayout(_middleWidget);
    centralLayout->setContentsMargins(4, 4, 4, 4);
    // An output of TwoPages, valid once the next statement has run; the three columns are then
    // built on that page.
    QWidget* middlePage = nullptr;
    centralLayout->addWidget(TwoPages(_middleWidget, FORM_SLOT(_middleStackedWidget), middlePage));
    auto* columns = new QHBoxLayout(middlePage);
    columns->setContentsMargins(4, 0, 4, 0);

    // The braces fill a StageSlots and then a KnobSlots, in the order of their fields. The three
    // columns have equal stretch, so they share the width evenly.
    columns->addWidget(
        StageOverKnob(middlePage,
                      {FORM_SLOT(_contrastLabel), FORM_SLOT(_contrastDoubleSpinBox),
                       FORM_SLOT(_contrastResetToolButton), FORM_SLOT(_contrastToggleToolButton),
                       FORM_SLOT(_contrastPrevToolButton), FORM_SLOT(_contrastImagePlaceHolder),
                       FORM_SLOT(_contrastNextToolButton), FORM_SLOT(_contrastSlider)},
                      {FORM_SLOT(_crunchLabel), FORM_SLOT(_crunchResetToolButton), FORM_SLOT(_crunchToggleToolButton),
                       FORM_SLOT(_crunchGaugeControl)}),
        1);

    // Built by hand, as this column has neither a picture row nor a gauge. Only the preview label
    // has a stretch, so it takes the height left over by the header and the four rows.
    auto* subtractiveColumn = new QWidget(middlePage);
    subtractiveColumn->setMinimumWidth(165);
    auto* subtractive = new QVBoxLayout(subtractiveColumn);
    subtractive->setContentsMargins(0, 0, 0, 0);
    subtractive->setSpacing(2);
    auto* subtractiveHeader = new QWidget(subtractiveColumn);
    subtractiveHeader->setMinimumHeight(40);
    subtractiveHeader->setMaximumHeight(48);
    auto* subtractiveHeaderRow = new QHBoxLayout(subtractiveHeader);
    subtractiveHeaderRow->setContentsMargins(0, 0, 0, 0);
    _subtractiveLabel = Named(new QLabel(subtractiveHeader), "_subtractiveLabel");
    _subtractiveResetToolButton = SmallButton(subtractiveHeader, "_subtractiveResetToolButton", 28, false);
    _subtractiveToggleToolButton = SmallButton(subtractiveHeader, "_subtractiveToggleToolButton", 28, true);
    subtractiveHeaderRow->addWidget(_subtractiveLabel, 1);
    subtractiveHeaderRow->addWidget(_subtractiveResetToolButton);
    subtractiveHeaderRow->addWidget(_subtractiveToggleToolButton);
    subtractive->addWidget(subtractiveHeader);
    _dynamicPreviewLabel = Named(new QLabel(subtractiveColumn), "_dynamicPreviewLabel");
    _dynamicPreviewLabel->setStyleSheet(
        "background-image: url(:/assets/Png/chromaloom/subtractive_img.png); border-radius: 12px;");
    _dynamicPreviewLabel->setMinimumHeight(48);
    subtractive->addWidget(_dynamicPreviewLabel, 1);
    // One row of the table below: the chip, label and spin box share a line, and the slider goes
    // under it at the full width of the column.
    struct Row {
        Slot<QLabel> chip;
        const char* colour;
        Slot<QLabel> label;
        Slot<vxai::DoubleSpinBox> spin;
        double min, max, value;
        Slot<vxai::ChromaloomSlider> slider;
    };
    // The table is const, yet the loop fills the form through the slots' references. The start
    // values are just the lower ends of the ranges. From 0.5 to 1.5 in steps of 0.01 there are 100
    // intervals, as many as on the slider; push/pull has 299 between 0.01 and 3.0, so its slider
    // is coarser than its spin box.
    const Row rows[] = {
        {FORM_SLOT(_cyanThumbImage), "rgba(0, 192, 192, 255)", FORM_SLOT(_cyanLabel), FORM_SLOT(_cyanDoubleSpinBox),
         0.5, 1.5, 0.5, FORM_SLOT(_cyanSlider)},
        {FORM_SLOT(_magentaThumbImage), "rgba(192, 0, 192, 255)", FORM_SLOT(_magentaLabel),
         FORM_SLOT(_magentaDoubleSpinBox), 0.5, 1.5, 0.5, FORM_SLOT(_magentaSlider)},
        {FORM_SLOT(_yellowThumbImage), "rgba(192, 192, 0, 255)", FORM_SLOT(_yellowLabel),
         FORM_SLOT(_yellowDoubleSpinBox), 0.5, 1.5, 0.5, FORM_SLOT(_yellowSlider)},
        {FORM_SLOT(_pushPullThumbImage), "rgba(0, 0, 0, 255)", FORM_SLOT(_pushPullLabel),
         FORM_SLOT(_pushPullDoubleSpinBox), 0.01, 3.0, 0.01, FORM_SLOT(_pushPullSlider)},
    };
    for (const Row& r : rows) {
        auto* line = new QWidget(subtractiveColumn);
        line->setMaximumHeight(20);
        auto* lineRow = new QHBoxLayout(line);
        lineRow->setContentsMargins(0, 0, 0, 0);
        lineRow->addWidget(r.chip.widget = Chip(line, r.chip.name, r.colour));
        lineRow->addWidget(r.label.widget = Named(new QLabel(line), r.label.name), 1);
        r.label.widget->setFixedHeight(16);
        lineRow->addWidget(r.spin.widget = SpinBox(line, r.spin.name, r.min, r.max, 0.01, r.value, true));
        subtractive->addWidget(line);
        // The slider's parent is the column, not the line: the line is at most 20 px high and has
        // no room for it.
        subtractive->addWidget(r.slider.widget = Slider(subtractiveColumn, r.slider.name, 100, 16));
    }
    columns->addWidget(subtractiveColumn, 1);

    columns->addWidget(
        StageOverKnob(middlePage,
                      {FORM_SLOT(_postLabel), FORM_SLOT(_postDoubleSpinBox), FORM_SLOT(_postResetButton),
                       FORM_SLOT(_postToggleToolButton), FORM_SLOT(_postPrevToolButton),
                       FORM_SLOT(_postProcessImagePlaceHolder), FORM_SLOT(_postNextToolButton), FORM_SLOT(_postSlider)},
                      {FORM_SLOT(_saturationLabel), FORM_SLOT(_saturationResetToolButton),
                       FORM_SLOT(_saturationToggleToolButton), FORM_SLOT(_saturationGaugeControl)}),
        1);
    middleColumn->addWidget(_middleWidget, 1);
    areas->addWidget(_middleContainer, 2);

    // 3. Right: Temperature.
    QVBoxLayout* rightColumn =
        SideArea(chromaloom, FORM_SLOT(_rightContainerWidget), FORM_SLOT(_rightStackedWidget));
    QWidget* rightPage = rightColumn->parentWidget();
    // The top margin does here what the 40 px spacing does on the left.
    rightColumn->setContentsMargins(12, 40, 12, 12);
    rightColumn->addWidget(KnobSection(rightPage,
                                       {FORM_SLOT(_temperatureLabel_2), FORM_SLOT(_temperatureResetToolButton),
                                        FORM_SLOT(_temperatureToggleToolButton), FORM_SLOT(_temperatureGaugeControl)},
                                       32),
                           1);
    // A fixed blue-to-yellow strip under the gauge. It shows no value; its radius of 4 is half its
    // height, which rounds the ends.
    _temperatureDisplayLabel = Named(new QLabel(rightPage), "_temperatureDisplayLabel");
    _temperatureDisplayLabel->setFixedHeight(8);
    _temperatureDisplayLabel->setMaximumWidth(400);
    _temperatureDisplayLabel->setStyleSheet("border-radius: 4px; background: qlineargradient(x1:0, y1:0, x2:1, "
                                            "y2:0, stop:0 rgb(32, 32, 255), stop:1 rgb(255, 255, 32));");
    rightColumn->addWidget(_temperatureDisplayLabel);
    areas->addWidget(_rightContainerWidget, 1);

    // 4. Show look.
    _showlookContainer = Named(new QWidget(chromaloom), "_showlookContainer");
    // 112 px less the two side margins of 8 leaves 96, exactly the minimum width of the blend
    // widget. Widening that minimum or the margins means widening this as well.
    _showlookContainer->setFixedWidth(112);
    _showlookContainer->setStyleSheet(kRadialBackground);
    auto* showlookLayout = new QVBoxLayout(_showlookContainer);
    showlookLayout->setContentsMargins(8, 0, 8, 0);
    _showLookWidget = Named(new vxai::ChromaloomBlendWidget(_showlookContainer), "_showLookWidget");
    _showLookWidget->setMinimumWidth(96);
    _showLookWidget->setMaximumWidth(128);
    _showLookWidget->setStyleSheet("background: transparent;");
    showlookLayout->addWidget(_showLookWidget);
    auto* blendColumn = new QVBoxLayout(_showLookWidget);
    blendColumn->setContentsMargins(0, 0, 0, 0);
    auto* top = new QWidget(_showLookWidget);
    top->setFixedHeight(80);
    auto* topColumn = new QVBoxLayout(top);
    _showLookTopLabel = Named(new QLabel(top), "_showLookTopLabel");
    _showLookTopLabel->setAlignment(Qt::AlignCenter);
    // The blend runs from 0 to 100, unlike the stage mixes, which run from 0 to 1. No step is
    // given, so the box keeps its own.
    _showLookSpinBox = SpinBox(top, "_showLookSpinBox", 0.0, 100.0, std::nullopt, 50.0, true);
    QFont spinFont("Arial");
    spinFont.setStyleStrategy(QFont::PreferAntialias);
    _showLookSpinBox->setFont(spinFont);
    topColumn->addWidget(_showLookTopLabel);
    topColumn->addWidget(_showLookSpinBox);
    blendColumn->addWidget(top);
    _showLookSlider = Named(new vxai::ShowlookIntensitySlider(_showLookWidget), "_showLookSlider");
    _showLookSlider->setFixedWidth(24);
    _showLookSlider->setFont(QFont("Arial"));
    // Centred across the column only; with the stretch of 1 the slider still fills the height
    // between the top part and the button row.
    blendColumn->addWidget(_showLookSlider, 1, Qt::AlignHCenter);
    auto* lockRow = new QWidget(_showLookWidget);
    lockRow->setFixedHeight(48);
    auto* lockLayout = new QHBoxLayout(lockRow);
    lockLayout->setContentsMargins(0, 0, 0, 0);
    _showLookLockToolButton = Named(new vxai::ToolButton(lockRow), "_showLookLockToolButton");
    _showLookLockToolButton->setCheckable(true);
    // Matches the unchecked state in which the button starts. The icon isn't tied to the checked
    // state here, so whoever locks or unlocks has to set the matching one.
    _showLookLockToolButton->setIcon(QIcon(":/assets/Svg/Unlocked.svg"));
    _showLookLUTToolButton = Named(new vxai::ToolButton(lockRow), "_showLookLUTToolButton");
    // One icon with two pictures: Qt picks the Disabled one while the button is disabled, which is
    // how it starts. Enabling the button is enough to change the picture.
    QIcon lutIcon;
    lutIcon.addFile(":/assets/Png/LUT_ActiveArtboard 1_2rgbx.png", QSize(), QIcon::Normal);
    lutIcon.addFile(":/assets/Png/LUT_ActiveArtboard 1_2bwx.png", QSize(), QIcon::Disabled);
    _showLookLUTToolButton->setIcon(lutIcon);
    _showLookLUTToolButton->setEnabled(false);
    _showLookResetToolButton = Named(new vxai::ToolButton(lockRow), "_showLookResetToolButton");
    _showLookResetToolButton->setIcon(QIcon(":/assets/Svg/Reset.svg"));
    for (vxai::ToolButton* b : {_showLookLockToolButton, _showLookLUTToolButton, _showLookResetToolButton}) {
        b->setIconSize(QSize(24, 24));
        // Without padding the three 24 px icons take 72 of the 96 px width, which leaves room for
        // the gaps between them.
        b->setStyleSheet("padding: 0px;");
        lockLayout->addWidget(b);
    }
    blendColumn->addWidget(lockRow);
    areas->addWidget(_showlookContainer, 0);

    // Has to stay last: it uses the labels and buttons of all areas without checking for null.
    retranslateUi(chromaloom);
}

void Chromaloom::retranslateUi(QWidget* chromaloom) {
    // The form isn't a QObject and has no tr of its own. The context string is the key under which
    // translations are looked up, so changing it would make the existing ones unreachable.
    auto tr = [](const char* text) { return QCoreApplication::translate("Chromaloom", text); };
    chromaloom->setWindowTitle(tr("Form"));
    _negativeLabel->setText(tr("Negative"));
    _printLabel->setText(tr("Print"));
    _contrastLabel->setText(tr("Contrast"));
    _crunchLabel->setText(tr("Crunch"));
    _subtractiveLabel->setText(tr("Subtractive"));
    _cyanLabel->setText(tr("Cyan"));
    _magentaLabel->setText(tr("Magenta"));
    _yellowLabel->setText(tr("Yellow"));
    _pushPullLabel->setText(tr("Push/Pull"));
    _postLabel->setText(tr("Post"));
    _saturationLabel->setText(tr("Saturation"));
    _temperatureLabel_2->setText(tr("Temperature"));
    _showLookTopLabel->setText(tr("Blend"));
    _importX01ToolButton->setText(tr("Import"));
    _publishX01ToolButton->setText(tr("Save"));
    _resetToolButton->setText(tr("Reset"));
    _bypassToolButton->setText(tr("Bypass"));
    // Gives the small buttons a placeholder text. A later call, for instance after a language
    // change, replaces any text they have been given since.
    for (vxai::ToolButton* b :
         {_resetNegativeToolButton, _negativeToggleToolButton, _negativePrevToolButton, _negativeNextToolButton,
          _resetPrintToolButton, _printToggleToolButton, _printPrevToolButton, _printNextToolButton,
          _contrastResetToolButton, _contrastToggleToolButton, _contrastPrevToolButton, _contrastNextToolButton,
          _postResetButton, _postToggleToolButton, _postPrevToolButton, _postNextToolButton, _crunchResetToolButton,
          _crunchToggleToolButton, _saturationResetToolButton, _saturationToggleToolButton,
          _temperatureResetToolButton, _temperatureToggleToolButton, _subtractiveResetToolButton,
          _subtractiveToggleToolButton, _showLookLockToolButton, _showLookResetToolButton})
        b->setText(tr("..."));
    _showLookLockToolButton->setToolTip(tr("Lock/unlock Show Look on selected clip"));
    _showLookResetToolButton->setToolTip(tr("Reset Show Look on selected clip"));
    _showLookLUTToolButton->setText(QString());
    // The casts give the list a single element type; with ChromaloomImageLabel* and QLabel* mixed,
    // the loop wouldn't compile. Setting a text on a QLabel also drops a pixmap it holds, so
    // calling this again clears pictures set that way.
    for (QLabel* l : {static_cast<QLabel*>(_negativeImagePlaceHolder), static_cast<QLabel*>(_printImagePlaceHolder),
                      static_cast<QLabel*>(_contrastImagePlaceHolder),
                      static_cast<QLabel*>(_postProcessImagePlaceHolder), _dynamicPreviewLabel, _cyanThumbImage,
                      _magentaThumbImage, _yellowThumbImage, _pushPullThumbImage, _temperatureDisplayLabel})
        l->setText(QString());
}

}  // namespace Ui
