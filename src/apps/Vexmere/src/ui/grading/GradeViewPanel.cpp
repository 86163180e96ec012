/*
 * Assembles the grading panel: three tabs over two stacked pages, with the wheels or the printer
 * lights above four slider rows on the first page and the look-building panel on the second. The
 * constructor builds the widgets with placeholder values, and initialize binds them to the UI
 * state, after which refreshAll can show it. Edits are posted as messages, and the state's changes
 * come back through two subscriptions that update the controls silently. Mouse presses and
 * releases on the wheels, boxes and sliders are also reported to the app as the start and end of a
 * mouse edit.
 */
#include "ui/grading/GradeViewPanel.h"

#include "ui/widgets/ButtonStyles.h"
#include "ui/lookbuilder/Chromaloom.h"
#include "ui/grading/ColorWheelContainer.h"
#include "ui/grading/ColorWheelWidget.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/grading/PrinterLightsTab.h"
#include "ui/grading/Slider.h"
#include "ui/widgets/Styles.h"
#include "ui/widgets/ToolButton.h"
#include "ui/shell/UIActions.h"
#include "ui/widgets/UITools.h"

#include "app-context/events/GradingEvents.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/grading/App_Grading.h"

#include "Core/ConcurrencyServices.h"
#include "Util/Assert.h"

#include <QButtonGroup>
#include <QScrollArea>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace vxai {

namespace {

constexpr const char* kScaleStyle = "color: rgba(255, 255,255, 128);\nbackground-color:rgba(0,0,0,0)  ;";
constexpr const char* kResetIcon = ":/assets/Svg/Reset.svg";

// The fixed look of one slider row: object names, texts, decimals and key step. The ranges are not
// here, because initialize takes them from the UI state.
struct RowSpec {
    const char* labelName;
    const char* label;
    const char* spinName;
    int decimals;
    double keyStep;
    const char* resetName;
    const char* sliderName;
    std::array<const char*, 3> scale;
};

// The order is a contract: a row's index is also the integer value of its UIValueID, and
// initialize, refreshAll and the slider callback cast between the two. Moving an entry here would
// bind its label to another value.
constexpr std::array<RowSpec, 4> kRows{{
    {"_satLabel", "Sat", "_satSpinBox", 2, 0.01, "_satResetToolButton", "_satSlider", {"0", "1", "2"}},
    {"_contrastLabel", "Con", "_contrastSpinBox", 2, 0.01, "_contrastResetToolButton", "_contrastSlider",
     {"0", "1", "2"}},
    {"_pivotLabel", "Pivot", "_pivotSpinBox", 2, 0.01, "_pivotResetToolButton", "_pivotSlider", {"0", "0.5", "1"}},
    {"_tempLabel", "Temp", "_tempSpinBox", 0, 1.0, "_tempResetToolButton", "_tempSlider", {"Blue", "0", "Yellow"}},
}};

// Goes to Target_App, not to the grading system that receives the values. True marks the start of
// a mouse edit and false its end, so the two must be posted in pairs.
void PostMouse(bool begin) { SendToAppAsync(Message{Target_App, uievent::GradingByMouse{begin}}, 0); }

QToolButton* TabButton(QWidget* parent, const char* name, const char* text) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setCheckable(true);
    b->setStyleSheet(styles::kTabButtonStyle);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

}  // namespace

// The fonts are set after buildForm, which creates the buttons and fills _rows.
GradeViewPanel::GradeViewPanel(QWidget* parent) : QWidget(parent) {
    buildForm();
    _tabGroup = new QButtonGroup(this);
    // In an exclusive group a click on the checked button leaves it checked, so one tab is always
    // selected once the first has been checked in buildForm.
    _tabGroup->setExclusive(true);
    for (QToolButton* b : {_colorWheelsToolButton, _printerLightsToolButton, _shotSettingsToolButton}) {
        _tabGroup->addButton(b);
        b->setFont(CreateFont(12, true, std::nullopt));
    }
    for (const Row& row : _rows) {
        row.label->setFont(CreateFont(12, true, std::nullopt));
        for (QLabel* l : row.scale) l->setFont(CreateFont(12, true, std::nullopt));
    }
}

// The callbacks hold pointers to this panel and its containers. They are dropped before the
// members and child widgets go, so a late update cannot reach a destroyed control.
GradeViewPanel::~GradeViewPanel() {
    _sliderSubscription.reset();
    _wheelSubscription.reset();
}

// Creates the widget tree and leaves data and most signal handling to initialize. Widgets that get
// a parent or enter a layout are owned by Qt, so the raw pointers kept in members and in _rows are
// not deleted by hand.
void GradeViewPanel::buildForm() {
    setObjectName("GradeViewPanel");
    setWindowTitle("Form");
    resize(972, 400);
    setMinimumSize(0, 0);
    QFont f = font();
    f.setFamily("Arial");
    f.setStyleStrategy(QFont::PreferAntialias);
    setFont(f);

    auto* outer = new QGridLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSizeConstraint(QLayout::SetMinimumSize);
    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    outer->addLayout(column, 0, 0);

    auto* toolBar = new QWidget(this);
    toolBar->setObjectName("_colorWidgetToolBar");
    toolBar->setFixedHeight(40);
    toolBar->setStyleSheet("background-color: rgba(0,0,0,0);");
    auto* toolGrid = new QGridLayout(toolBar);
    toolGrid->setContentsMargins(12, 6, 12, 0);
    auto* toolRow = new QHBoxLayout();
    toolRow->setContentsMargins(0, 0, 0, 0);
    toolGrid->addLayout(toolRow, 0, 0);
    _colorWheelsToolButton = TabButton(toolBar, "_colorWheelsToolButton", "Color Wheels");
    // The checked tab must agree with page 0 chosen at the end of this method and with the wheels
    // being the pane first placed in the layout.
    _colorWheelsToolButton->setChecked(true);
    _printerLightsToolButton = TabButton(toolBar, "_printerLightsToolButton", "Printer Lights");
    _shotSettingsToolButton = TabButton(toolBar, "_shotSettingsToolButton", "Chromaloom");
    toolRow->addWidget(_colorWheelsToolButton);
    toolRow->addWidget(_printerLightsToolButton);
    toolRow->addWidget(_shotSettingsToolButton);
    auto* filler = new QWidget(toolBar);
    filler->setObjectName("_fillerWidget");
    filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolRow->addWidget(filler);
    _resetAllColorToolButton = new ToolButton(toolBar);
    _resetAllColorToolButton->setObjectName("_resetAllColorToolButton");
    _resetAllColorToolButton->setFixedSize(104, 32);
    _resetAllColorToolButton->setText("Reset All");
    toolRow->addWidget(_resetAllColorToolButton);
    column->addWidget(toolBar);

    _stackedContentsContainer = new QStackedWidget(this);
    _stackedContentsContainer->setObjectName("_stackedContentsContainer");
    _stackedContentsContainer->setStyleSheet("QStackedWidget#_stackedContentsContainer{background-color: rgba(0,0,0,0);}");
    column->addWidget(_stackedContentsContainer);

    auto* page0 = new QWidget();
    page0->setObjectName("_wheelsAndPrinterLightsContents");
    auto* pageGrid = new QGridLayout(page0);
    pageGrid->setSpacing(0);
    pageGrid->setContentsMargins(0, 0, 0, 0);
    // The main window lets the panel narrow to 250 px: the wheels and the
    // rows then share what there is instead of widening the window.
    auto* centre = new QWidget(page0);
    centre->setObjectName("_centerWidget");
    centre->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* centreGrid = new QGridLayout(centre);
    centreGrid->setContentsMargins(12, 0, 12, 0);
    _wheelsOrPrinterLightsContainerWidget = new QWidget(centre);
    _wheelsOrPrinterLightsContainerWidget->setObjectName("_wheelsOrPrinterLightsContainerWidget");
    _wheelsOrPrinterLightsContainerWidget->setMinimumHeight(250);
    QFont small = font();
    small.setPointSize(11);
    _wheelsOrPrinterLightsContainerWidget->setFont(small);
    centreGrid->addWidget(_wheelsOrPrinterLightsContainerWidget, 0, 0);
    // This layout holds one pane at a time. It starts with the wheels, and the tab handlers in
    // initialize exchange them for the printer lights and back.
    _colorWheelPrinterLightsLayout = new QVBoxLayout(_wheelsOrPrinterLightsContainerWidget);
    _colorWheelPrinterLightsLayout->setObjectName("_colorWheelPrinterLightsLayout");
    _colorWheelPrinterLightsLayout->setSpacing(0);
    _colorWheelPrinterLightsLayout->setContentsMargins(0, 0, 0, 0);
    _colorWheelsContainer = new QWidget(_wheelsOrPrinterLightsContainerWidget);
    _colorWheelsContainer->setObjectName("_colorWheelsContainer");
    auto* wheels = new QHBoxLayout(_colorWheelsContainer);
    wheels->setSpacing(0);
    wheels->setContentsMargins(0, 0, 0, 0);
    _liftWheelContainerWidget = new ColorWheelContainer(_colorWheelsContainer);
    _liftWheelContainerWidget->setObjectName("_liftWheelContainerWidget");
    _gammaWheelContainerWidget = new ColorWheelContainer(_colorWheelsContainer);
    _gammaWheelContainerWidget->setObjectName("_gammaWheelContainerWidget");
    _gainWheelContainerWidget = new ColorWheelContainer(_colorWheelsContainer);
    _gainWheelContainerWidget->setObjectName("_gainWheelContainerWidget");
    for (ColorWheelContainer* c : {_liftWheelContainerWidget, _gammaWheelContainerWidget, _gainWheelContainerWidget}) {
        c->setFont(font());
        wheels->addWidget(c);
    }
    _colorWheelPrinterLightsLayout->addWidget(_colorWheelsContainer);
    pageGrid->addWidget(centre, 0, 0);

    auto* bottom = new QWidget(page0);
    bottom->setObjectName("_bottomWidget");
    bottom->setFixedHeight(80);
    bottom->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    bottom->setStyleSheet("background-color: rgba(0,0,0,0);");
    auto* bottomGrid = new QGridLayout(bottom);
    bottomGrid->setContentsMargins(0, 0, 0, 0);
    bottomGrid->setSpacing(0);
    // Builds one column per entry of kRows: label, box and reset button in a line, then the slider
    // with its three scale labels under it.
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        const RowSpec& look = kRows[i];
        Row row;
        auto* rowColumn = new QVBoxLayout();
        rowColumn->setSpacing(0);
        auto* line = new QWidget(bottom);
        line->setFixedHeight(28);
        auto* lineRow = new QHBoxLayout(line);
        lineRow->setContentsMargins(0, 0, 0, 0);
        row.label = new QLabel(look.label, line);
        row.label->setObjectName(look.labelName);
        row.label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        row.label->setStyleSheet("color: rgb(255, 255, 255); background-color: rgba(0,0,0,0);");
        row.spinBox = new DoubleSpinBox(line);
        row.spinBox->setObjectName(look.spinName);
        row.spinBox->setFixedWidth(45);
        row.spinBox->setStyleSheet("color: rgb(255, 255, 255); background-color: rgba(0,0,0,0);");
        row.spinBox->setFrame(false);
        row.spinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
        row.spinBox->setDecimals(look.decimals);
        row.spinBox->setSingleStep(look.keyStep);
        // Placeholder range and value until initialize sets the record's own. Zero decimals marks
        // the temperature row, which starts at -1; the others start at 0.
        row.spinBox->setRange(look.decimals == 0 ? -1.0 : 0.0, 99.99);
        row.spinBox->setValue(look.decimals == 0 ? -1.0 : 0.0);
        row.reset = new ToolButton(line);
        row.reset->setObjectName(look.resetName);
        row.reset->setStyleSheet("padding:0;");
        row.reset->setText("...");
        if (i == 3) row.reset->setToolTip("Reset temperature to 0");
        lineRow->addWidget(row.label);
        lineRow->addWidget(row.spinBox);
        lineRow->addWidget(row.reset);
        rowColumn->addWidget(line);

        auto* block = new QWidget(bottom);
        auto* blockGrid = new QGridLayout(block);
        row.slider = new Slider(block);
        row.slider->setObjectName(look.sliderName);
        row.slider->setFixedHeight(16);
        blockGrid->addWidget(row.slider, 0, 0);
        auto* scaleLine = new QWidget(block);
        scaleLine->setFixedHeight(24);
        auto* scaleRow = new QHBoxLayout(scaleLine);
        scaleRow->setContentsMargins(0, 0, 0, 0);
        // The three alignments put the scale texts under the left end, the middle and the right
        // end of the slider.
        const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
        for (int k = 0; k < 3; ++k) {
            auto* l = new QLabel(look.scale[k], scaleLine);
            l->setAlignment(aligns[k] | Qt::AlignVCenter);
            l->setStyleSheet(kScaleStyle);
            scaleRow->addWidget(l);
            row.scale.push_back(l);
        }
        blockGrid->addWidget(scaleLine, 1, 0);
        rowColumn->addWidget(block);
        bottomGrid->addLayout(rowColumn, 0, static_cast<int>(i));
        // Appended once all its pointers are filled in, and in the order of kRows, so that
        // _rows[i] belongs to kRows[i].
        _rows.push_back(std::move(row));
    }
    pageGrid->addWidget(bottom, 1, 0);
    // Added first, so this page has index 0 and the look-building pane added below has index 1.
    // The tab handlers select the pages by these numbers.
    _stackedContentsContainer->addWidget(page0);

    _lookBuildingPage = new Chromaloom(nullptr);
    _lookBuildingPage->setObjectName("_chromaloomPanel");
    // The look-building panel scrolls in a pane narrower than its columns, so
    // that it does not widen the grading tab's pane while another page shows.
    _stackedContentsContainer->addWidget(ScrollingPane(_lookBuildingPage, "_chromaloomScrollArea", true));
    _stackedContentsContainer->setCurrentIndex(0);
}

// Call once, after construction and before any refreshAll or tab change. The pointer to ui, its UI
// state and the addresses of single records are kept, so they must outlive the panel. A second
// call would double the connections and with them the posted events.
void GradeViewPanel::initialize(const AppToUI* ui) {
    _appToUI = ui;
    _uiState = &ui->getUIState();

    _printerLightsTab = new PrinterLightsTab(nullptr);
    _printerLightsTab->initialize(ui);
    // On a short window the lights scroll rather than slide under the rows below.
    _printerLightsPane = ScrollingPane(_printerLightsTab, "_printerLightsScrollArea", true);
    // The pane becomes a child of the wheels' container but does not enter its layout yet. Without
    // the explicit hide it would appear together with the parent, lying over the wheels.
    _printerLightsPane->setParent(_wheelsOrPrinterLightsContainerWidget);
    _printerLightsPane->hide();
    // The cast holds because buildForm stores a Chromaloom in this member.
    static_cast<Chromaloom*>(_lookBuildingPage)->initialize(ui);

    struct WheelSpec {
        UIValueID id;
        ColorWheelContainer* container;
        const char* title;
        const char* letter;
    };
    const WheelSpec wheels[] = {{UIValueID::kLiftWheel, _liftWheelContainerWidget, "Lift", "L"},
                                {UIValueID::kGammaWheel, _gammaWheelContainerWidget, "Gamma", "G"},
                                {UIValueID::kGainWheel, _gainWheelContainerWidget, "Gain", "G"}};
    std::array<std::pair<UIValueID, ColorWheelContainer*>, 3> byId;
    for (std::size_t i = 0; i < 3; ++i) {
        const WheelSpec& w = wheels[i];
        w.container->_titleLabel->setText(w.title);
        w.container->_titleLabel->setFont(CreateFont(14, true, std::nullopt));
        w.container->_masterLabel->setText(w.letter);
        for (QLabel* l : {w.container->_masterLabel, w.container->_redLabel, w.container->_greenLabel,
                          w.container->_blueLabel})
            l->setFont(CreateFont(12, true, std::nullopt));
        // Both the container and its wheel widget keep this address, so the entry must stay in
        // place while the panel lives. at() also requires the state to have an entry for each of
        // the three wheels already.
        const auto* record = &_uiState->tab.wheels.at(w.id);
        w.container->initialize(record, w.id);
        byId[i] = {w.id, w.container};
        // The container passes on presses from its wheel and its four boxes alike, so this pair of
        // connections covers all mouse edits in one column.
        connect(w.container, &ColorWheelContainer::mousePressed, this, [] { PostMouse(true); });
        connect(w.container, &ColorWheelContainer::mouseReleased, this, [] { PostMouse(false); });
        // The wheel widget cannot draw its markers or start a drag until it has the record, and it
        // posts no changes without the id.
        w.container->_colorWheelWidget->_wheelId = w.id;
        w.container->_colorWheelWidget->_wheel = record;
    }
    // The callback carries its own map from id to container, so it does not need this. An id that
    // is not one of the three wheels is ignored.
    _wheelSubscription = ui->updateColorWheelFn.bind(
        [containers = FixedMap<UIValueID, ColorWheelContainer*, 3>(byId)](UIValueID id) {
            if (containers.contains(id)) containers.at(id)->updateFromUIState();
        });

    _rows[3].spinBox->setStepSize(1.0);
    // Ids are shared with other controls, so the callback takes just 0 to 3, the four rows, and
    // returns for the rest. kLiftWheel, for example, is not a row and is left to the wheel
    // callback. The box is set silently, since a normal setValue would post the value back to the
    // grading system.
    _sliderSubscription = ui->updateSliderFn.bind([this](UIValueID id) {
        const int i = static_cast<int>(id);
        if (i < 0 || i > 3) return;
        _rows[i].slider->refresh();
        _rows[i].spinBox->setValueSilent(_uiState->tab.sliders.at(id).value);
    });

    // Same order as kRows, as the loop below picks the paint function by row index.
    const Slider::PaintFn paints[] = {SaturationSliderPaintFn, ContrastSliderPaintFn, PivotSliderPaintFn,
                                      TemperatureSliderPaintFn};
    // Binds each row to the record whose id equals its index. The slider gets the address of the
    // record and the target it posts to, so it reads the value itself when refreshed.
    for (int i = 0; i < 4; ++i) {
        const auto id = static_cast<UIValueID>(i);
        Row& row = _rows[i];
        const SliderValue& record = _uiState->tab.sliders.at(id);
        row.slider->_target = Target_Grading;
        row.slider->_valueId = id;
        row.slider->_value = &record;
        row.slider->_paintFn = paints[i];
        row.slider->_fullRangeInPixel = 1000.0f;
        // Replaces the placeholder range before valueChanged is connected. If the record's minimum
        // is above the placeholder value, setRange raises the box to it, and doing so later would
        // post that as an edit.
        row.spinBox->setRange(record.min, record.max);
        // The id is captured by value, because the loop variable is gone when the signal fires.
        // The direct connection runs the lambda at once in the thread that emits the signal; the
        // message itself is still sent asynchronously.
        connect(
            row.spinBox, &QDoubleSpinBox::valueChanged, this,
            [id](double v) {
                SendToAppAsync(Message{Target_Grading, uievent::ValueChanged{id, static_cast<float>(v)}}, 0);
            },
            Qt::DirectConnection);
        // The box and the slider report mouse edits in the same way, so the app sees one start and
        // one end whichever of them is dragged.
        connect(row.spinBox, &DoubleSpinBox::mousePressed, this, [] { PostMouse(true); });
        connect(row.spinBox, &DoubleSpinBox::mouseReleased, this, [] { PostMouse(false); });
        connect(row.slider, &Slider::mousePressed, this, [] { PostMouse(true); });
        connect(row.slider, &Slider::mouseReleased, this, [] { PostMouse(false); });
        InitWithDefaultStyle(row.reset, kResetIcon, QSize(20, 20));
        // The default is copied now, so a later change to the record's default would not reach the
        // reset button.
        const float byDefault = record.default_;
        // The reset is posted like any other new value and does not touch the row. The slider and
        // box follow when the update comes back through the slider callback.
        connect(row.reset, &QAbstractButton::clicked, this, [id, byDefault] {
            SendToAppAsync(Message{Target_Grading, uievent::ValueChanged{id, byDefault}}, 0);
        });
    }

    uistyles::CreateRoundedButton(_resetAllColorToolButton, "Reset All", QString(kResetIcon), Qt::transparent,
                                  Qt::transparent, QColor(192, 192, 192), QColor(32, 224, 224),
                                  QColor(192, 192, 192), QColor(32, 224, 224), QColor(32, 32, 32), 3, 12, false,
                                  "Arial");
    // Sends ResetSelected through uiactions instead of posting values from here. The controls
    // change when the resulting updates arrive.
    connect(_resetAllColorToolButton, &QAbstractButton::clicked, this, [] {
        uiactions::RequestGradingModifier(uievent::GradingModifierRequest{GradingModifier::ResetSelected});
    });

    // Must name the pane that is in the layout now, because the next swap takes that one out.
    _shownWidget = _colorWheelsContainer;
    // A click on the tab already selected arrives with checked true as well, so the swap may be
    // asked to replace a pane with itself. _shownWidget is updated after the swap, which still
    // needs the old value.
    connect(_colorWheelsToolButton, &QAbstractButton::clicked, this, [this](bool checked) {
        if (!checked) return;
        _stackedContentsContainer->setCurrentIndex(0);
        SwapVisibleWidget(_colorWheelPrinterLightsLayout, _shownWidget, _colorWheelsContainer);
        _shownWidget = _colorWheelsContainer;
    });
    connect(_printerLightsToolButton, &QAbstractButton::clicked, this, [this](bool checked) {
        if (!checked) return;
        _stackedContentsContainer->setCurrentIndex(0);
        SwapVisibleWidget(_colorWheelPrinterLightsLayout, _shownWidget, _printerLightsPane);
        // Runs after the swap, when the pane has taken its place in the layout, so that the
        // overlay boxes are placed on the lights as they now lie.
        _printerLightsTab->layoutOverlaySpinners();
        _shownWidget = _printerLightsPane;
    });
    // Just turns the page and leaves _shownWidget alone. Going from the printer lights to this tab
    // and then to the wheels therefore still swaps out the printer lights, which stayed in the
    // layout of page 0.
    connect(_shotSettingsToolButton, &QAbstractButton::clicked, this, [this](bool checked) {
        if (checked) _stackedContentsContainer->setCurrentIndex(1);
    });

    // The form's values are placeholders: every control shows the UI state
    // from the start, set silently.
    refreshAll();
}

// Brings the wheels, rows and printer lights in line with the UI state. It needs initialize to
// have run, as it reads the state and the printer lights tab unchecked. Values go in silently, so
// calling it posts no edits.
void GradeViewPanel::refreshAll() {
    for (ColorWheelContainer* c : {_liftWheelContainerWidget, _gammaWheelContainerWidget, _gainWheelContainerWidget})
        c->updateFromUIState();
    for (int i = 0; i < 4; ++i) {
        _rows[i].slider->refresh();
        _rows[i].spinBox->setValueSilent(_uiState->tab.sliders.at(static_cast<UIValueID>(i)).value);
    }
    // Follows the state's own entries, so the printer lights tab must have a light for each id
    // found there.
    for (const auto& [id, value] : _uiState->printerLights)
        _printerLightsTab->light(id).overlay->_spinBox->setValueSilent(value.value);
}

void GradeViewPanel::beginGradingWithMouse() { PostMouse(true); }

void GradeViewPanel::endGradingWithMouse() { PostMouse(false); }

// Switches tabs by clicking their buttons, so the checked state, the page and the pane swap change
// exactly as they do for the user. As with any click(), a disabled button would do nothing.
void GradeViewPanel::showTab(ShowWidgetTab tab) {
    switch (static_cast<int>(tab)) {
    case 0:
        _colorWheelsToolButton->click();
        return;
    case 1:
        _printerLightsToolButton->click();
        return;
    case 2:
        _shotSettingsToolButton->click();
        return;
    // Value 8 steps to the next tab: from the wheels to the printer lights, then to the
    // look-building page, then back to the wheels. The else-if chain matters, because each click
    // changes which button is checked; separate tests would run on through the following tabs.
    case 8:
        if (_colorWheelsToolButton->isChecked())
            _printerLightsToolButton->click();
        else if (_printerLightsToolButton->isChecked())
            _shotSettingsToolButton->click();
        else if (_shotSettingsToolButton->isChecked())
            _colorWheelsToolButton->click();
        return;
    default:
        VXAI_ASSERT_MSG(false, "Invalid Tab Requested");
    }
}

// Adds no filtering of its own: the base class returns false, so a watched object still gets its
// events.
bool GradeViewPanel::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }

// A QWidget subclass does not paint its style sheet background by itself, so it is drawn here,
// before the base handler runs.
void GradeViewPanel::paintEvent(QPaintEvent* event) {
    DrawStyleSheetBackground(this);
    QWidget::paintEvent(event);
}

}  // namespace vxai
