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

namespace Ui {

namespace {

constexpr const char* kRadialBackground =
    "background: qradialgradient(cx:0.5, cy:0.5, radius:0.8, fx:0.5, fy:0.5, "
    "stop:0 rgba(128, 128, 128, 48), stop:1 rgba(8, 8, 8, 48));";
constexpr const char* kToolBarButtonStyle =
    "background-color: black; color: rgb(192, 192, 192); border-radius: 14px; "
    "border: 1.5px solid rgb(32, 224, 224); font: 12px \"Arial\";";
constexpr const char* kSpinBoxStyle = "color: white; background: transparent;";
constexpr const char* kSliderStyle =
    "QSlider::groove:horizontal { height: 6px; background: black; border-radius: 3px; }"
    "QSlider::handle:horizontal { width: 10px; height: 10px; margin: -2px 0; border-radius: 5px; "
    "border: 1px solid #5c5c5c; background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #b4b4b4, "
    "stop:1 #8f8f8f); }";

template <class W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

vxai::ToolButton* SmallButton(QWidget* parent, const char* name, int size, bool checkable) {
    auto* b = Named(new vxai::ToolButton(parent), name);
    b->setFixedSize(size, size);
    b->setCheckable(checkable);
    return b;
}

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

vxai::ChromaloomSlider* Slider(QWidget* parent, const char* name, int max, int minHeight) {
    auto* s = Named(new vxai::ChromaloomSlider(parent), name);
    s->setOrientation(Qt::Horizontal);
    s->setRange(0, max);
    s->setMinimumHeight(minHeight);
    s->setStyleSheet(kSliderStyle);
    return s;
}

struct StageWidgets {
    QLabel*& label;
    vxai::DoubleSpinBox*& spin;
    vxai::ToolButton*& reset;
    vxai::ToolButton*& toggle;
    vxai::ToolButton*& prev;
    vxai::ChromaloomImageLabel*& picture;
    vxai::ToolButton*& next;
    vxai::ChromaloomSlider*& slider;
};

struct StageNames {
    const char* label;
    const char* spin;
    const char* reset;
    const char* toggle;
    const char* prev;
    const char* picture;
    const char* next;
    const char* slider;
};

// Header (label, mix, reset above on/off), picture row and slider row.
QWidget* StageSection(QWidget* parent, const StageNames& n, const StageWidgets& w, int minPictureHeight,
                      int maxPictureHeight, int sliderMargin, double step) {
    auto* section = new QWidget(parent);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    auto* header = new QWidget(section);
    header->setFixedHeight(40);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    w.label = Named(new QLabel(header), n.label);
    w.spin = SpinBox(header, n.spin, 0.0, 1.0, step > 0 ? std::optional<double>(step) : std::nullopt, 0.5, true);
    w.spin->setMinimumWidth(45);
    auto* buttons = new QVBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    w.reset = SmallButton(header, n.reset, 28, false);
    w.toggle = SmallButton(header, n.toggle, 28, true);
    buttons->addWidget(w.reset);
    buttons->addWidget(w.toggle);
    headerRow->addWidget(w.label);
    headerRow->addWidget(w.spin);
    headerRow->addLayout(buttons);
    column->addWidget(header);

    auto* pictureRow = new QWidget(section);
    if (minPictureHeight > 0) pictureRow->setMinimumHeight(minPictureHeight);
    if (maxPictureHeight > 0) pictureRow->setMaximumHeight(maxPictureHeight);
    auto* pictures = new QHBoxLayout(pictureRow);
    pictures->setContentsMargins(0, 0, 0, 0);
    w.prev = SmallButton(pictureRow, n.prev, 32, false);
    w.picture = Named(new vxai::ChromaloomImageLabel(pictureRow), n.picture);
    w.picture->setScaledContents(false);
    w.picture->setAlignment(Qt::AlignCenter);
    w.picture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    w.next = SmallButton(pictureRow, n.next, 32, false);
    pictures->addWidget(w.prev);
    pictures->addWidget(w.picture, 1);
    pictures->addWidget(w.next);
    column->addWidget(pictureRow, 1);

    auto* sliderRow = new QWidget(section);
    sliderRow->setFixedHeight(32);
    auto* sliders = new QHBoxLayout(sliderRow);
    sliders->setContentsMargins(sliderMargin, 0, sliderMargin, 0);
    w.slider = Slider(sliderRow, n.slider, 99, 24);
    sliders->addWidget(w.slider);
    column->addWidget(sliderRow);
    return section;
}

// A 40-pixel header (label, reset, on/off) above a gauge.
QWidget* KnobSection(QWidget* parent, QLabel*& label, const char* labelName, vxai::ToolButton*& reset,
                     const char* resetName, vxai::ToolButton*& toggle, const char* toggleName, int toggleSize,
                     vxai::GaugeControl*& gauge, const char* gaugeName) {
    auto* section = new QWidget(parent);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QWidget(section);
    header->setFixedHeight(40);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    label = Named(new QLabel(header), labelName);
    label->setFixedHeight(32);
    reset = SmallButton(header, resetName, 28, false);
    toggle = SmallButton(header, toggleName, toggleSize, true);
    row->addWidget(label, 1);
    row->addWidget(reset);
    row->addWidget(toggle);
    column->addWidget(header);
    gauge = Named(new vxai::GaugeControl(section), gaugeName);
    gauge->setMinimumHeight(120);
    column->addWidget(gauge, 1);
    return section;
}

QStackedWidget* TwoPages(QWidget* parent, const char* name, QWidget*& firstPage) {
    auto* stack = Named(new QStackedWidget(parent), name);
    stack->setStyleSheet("background: transparent;");
    firstPage = new QWidget(stack);
    stack->addWidget(firstPage);
    stack->addWidget(new QWidget(stack));
    stack->setCurrentIndex(0);
    return stack;
}

QLabel* Chip(QWidget* parent, const char* name, const char* colour) {
    auto* chip = Named(new QLabel(parent), name);
    chip->setFixedSize(10, 10);
    chip->setStyleSheet(QString("border-radius: 5px; background: qradialgradient(cx:0.5, cy:0.5, radius:0.5, "
                                "fx:0.5, fy:0.5, stop:0 %1, stop:0.5 %1, stop:1 rgba(0, 0, 0, 0));")
                            .arg(colour));
    return chip;
}

}  // namespace

void Chromaloom::setupUi(QWidget* chromaloom) {
    if (chromaloom->objectName().isEmpty()) chromaloom->setObjectName("Chromaloom");
    chromaloom->resize(1000, 370);
    chromaloom->setMinimumWidth(1000);
    chromaloom->setStyleSheet("background: rgba(12, 12, 12, 255);");
    auto* grid = new QGridLayout(chromaloom);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* areas = new QHBoxLayout();
    grid->addLayout(areas, 0, 0);

    // 1. Left: Negative and Print.
    _leftContainerWidget = Named(new vxai::ChromaloomLeftWidget(chromaloom), "_leftContainerWidget");
    _leftContainerWidget->setStyleSheet(kRadialBackground);
    auto* leftLayout = new QVBoxLayout(_leftContainerWidget);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    QWidget* leftPage = nullptr;
    _leftStackedWidget = TwoPages(_leftContainerWidget, "_leftStackedWidget", leftPage);
    leftLayout->addWidget(_leftStackedWidget);
    auto* leftColumn = new QVBoxLayout(leftPage);
    leftColumn->setContentsMargins(12, 0, 8, 8);
    leftColumn->addSpacing(40);
    leftColumn->addWidget(StageSection(leftPage,
                                       {"_negativeLabel", "_negativeDoubleSpinBox", "_resetNegativeToolButton",
                                        "_negativeToggleToolButton", "_negativePrevToolButton",
                                        "_negativeImagePlaceHolder", "_negativeNextToolButton", "_negativeSlider"},
                                       {_negativeLabel, _negativeDoubleSpinBox, _resetNegativeToolButton,
                                        _negativeToggleToolButton, _negativePrevToolButton,
                                        _negativeImagePlaceHolder, _negativeNextToolButton, _negativeSlider},
                                       56, 0, 24, 0.01),
                          1);
    leftColumn->addWidget(StageSection(leftPage,
                                       {"_printLabel", "_printDoubleSpinBox", "_resetPrintToolButton",
                                        "_printToggleToolButton", "_printPrevToolButton", "_printImagePlaceHolder",
                                        "_printNextToolButton", "_printSlider"},
                                       {_printLabel, _printDoubleSpinBox, _resetPrintToolButton,
                                        _printToggleToolButton, _printPrevToolButton, _printImagePlaceHolder,
                                        _printNextToolButton, _printSlider},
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
    QWidget* middlePage = nullptr;
    _middleStackedWidget = TwoPages(_middleWidget, "_middleStackedWidget", middlePage);
    centralLayout->addWidget(_middleStackedWidget);
    auto* columns = new QHBoxLayout(middlePage);
    columns->setContentsMargins(4, 0, 4, 0);

    auto* contrastColumn = new QWidget(middlePage);
    contrastColumn->setMinimumWidth(165);
    auto* contrastLayout = new QVBoxLayout(contrastColumn);
    contrastLayout->setContentsMargins(0, 0, 0, 0);
    QWidget* contrast = StageSection(
        contrastColumn,
        {"_contrastLabel", "_contrastDoubleSpinBox", "_contrastResetToolButton", "_contrastToggleToolButton",
         "_contrastPrevToolButton", "_contrastImagePlaceHolder", "_contrastNextToolButton", "_contrastSlider"},
        {_contrastLabel, _contrastDoubleSpinBox, _contrastResetToolButton, _contrastToggleToolButton,
         _contrastPrevToolButton, _contrastImagePlaceHolder, _contrastNextToolButton, _contrastSlider},
        56, 96, 0, 0.01);
    contrast->setMinimumHeight(160);
    contrastLayout->addWidget(contrast);
    contrastLayout->addWidget(KnobSection(contrastColumn, _crunchLabel, "_crunchLabel", _crunchResetToolButton,
                                          "_crunchResetToolButton", _crunchToggleToolButton,
                                          "_crunchToggleToolButton", 28, _crunchGaugeControl,
                                          "_crunchGaugeControl"),
                              1);
    columns->addWidget(contrastColumn, 1);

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
    struct Row {
        QLabel*& chip;
        const char* chipName;
        const char* colour;
        QLabel*& label;
        const char* labelName;
        vxai::DoubleSpinBox*& spin;
        const char* spinName;
        double min, max, value;
        vxai::ChromaloomSlider*& slider;
        const char* sliderName;
    };
    const Row rows[] = {
        {_cyanThumbImage, "_cyanThumbImage", "rgba(0, 192, 192, 255)", _cyanLabel, "_cyanLabel", _cyanDoubleSpinBox,
         "_cyanDoubleSpinBox", 0.5, 1.5, 0.5, _cyanSlider, "_cyanSlider"},
        {_magentaThumbImage, "_magentaThumbImage", "rgba(192, 0, 192, 255)", _magentaLabel, "_magentaLabel",
         _magentaDoubleSpinBox, "_magentaDoubleSpinBox", 0.5, 1.5, 0.5, _magentaSlider, "_magentaSlider"},
        {_yellowThumbImage, "_yellowThumbImage", "rgba(192, 192, 0, 255)", _yellowLabel, "_yellowLabel",
         _yellowDoubleSpinBox, "_yellowDoubleSpinBox", 0.5, 1.5, 0.5, _yellowSlider, "_yellowSlider"},
        {_pushPullThumbImage, "_pushPullThumbImage", "rgba(0, 0, 0, 255)", _pushPullLabel, "_pushPullLabel",
         _pushPullDoubleSpinBox, "_pushPullDoubleSpinBox", 0.01, 3.0, 0.01, _pushPullSlider, "_pushPullSlider"},
    };
    for (const Row& r : rows) {
        auto* line = new QWidget(subtractiveColumn);
        line->setMaximumHeight(20);
        auto* lineRow = new QHBoxLayout(line);
        lineRow->setContentsMargins(0, 0, 0, 0);
        r.chip = Chip(line, r.chipName, r.colour);
        r.label = Named(new QLabel(line), r.labelName);
        r.label->setFixedHeight(16);
        r.spin = SpinBox(line, r.spinName, r.min, r.max, 0.01, r.value, true);
        lineRow->addWidget(r.chip);
        lineRow->addWidget(r.label, 1);
        lineRow->addWidget(r.spin);
        subtractive->addWidget(line);
        r.slider = Slider(subtractiveColumn, r.sliderName, 100, 16);
        subtractive->addWidget(r.slider);
    }
    columns->addWidget(subtractiveColumn, 1);

    auto* postColumn = new QWidget(middlePage);
    postColumn->setMinimumWidth(165);
    auto* postLayout = new QVBoxLayout(postColumn);
    postLayout->setContentsMargins(0, 0, 0, 0);
    QWidget* post = StageSection(
        postColumn,
        {"_postLabel", "_postDoubleSpinBox", "_postResetButton", "_postToggleToolButton", "_postPrevToolButton",
         "_postProcessImagePlaceHolder", "_postNextToolButton", "_postSlider"},
        {_postLabel, _postDoubleSpinBox, _postResetButton, _postToggleToolButton, _postPrevToolButton,
         _postProcessImagePlaceHolder, _postNextToolButton, _postSlider},
        56, 96, 0, 0.01);
    post->setMinimumHeight(160);
    postLayout->addWidget(post);
    postLayout->addWidget(KnobSection(postColumn, _saturationLabel, "_saturationLabel", _saturationResetToolButton,
                                      "_saturationResetToolButton", _saturationToggleToolButton,
                                      "_saturationToggleToolButton", 28, _saturationGaugeControl,
                                      "_saturationGaugeControl"),
                          1);
    columns->addWidget(postColumn, 1);
    middleColumn->addWidget(_middleWidget, 1);
    areas->addWidget(_middleContainer, 2);

    // 3. Right: Temperature.
    _rightContainerWidget = Named(new vxai::ChromaloomRightWidget(chromaloom), "_rightContainerWidget");
    _rightContainerWidget->setStyleSheet(kRadialBackground);
    auto* rightLayout = new QVBoxLayout(_rightContainerWidget);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    QWidget* rightPage = nullptr;
    _rightStackedWidget = TwoPages(_rightContainerWidget, "_rightStackedWidget", rightPage);
    rightLayout->addWidget(_rightStackedWidget);
    auto* rightColumn = new QVBoxLayout(rightPage);
    rightColumn->setContentsMargins(12, 40, 12, 12);
    rightColumn->addWidget(KnobSection(rightPage, _temperatureLabel_2, "_temperatureLabel_2",
                                       _temperatureResetToolButton, "_temperatureResetToolButton",
                                       _temperatureToggleToolButton, "_temperatureToggleToolButton", 32,
                                       _temperatureGaugeControl, "_temperatureGaugeControl"),
                           1);
    _temperatureDisplayLabel = Named(new QLabel(rightPage), "_temperatureDisplayLabel");
    _temperatureDisplayLabel->setFixedHeight(8);
    _temperatureDisplayLabel->setMaximumWidth(400);
    _temperatureDisplayLabel->setStyleSheet("border-radius: 4px; background: qlineargradient(x1:0, y1:0, x2:1, "
                                            "y2:0, stop:0 rgb(32, 32, 255), stop:1 rgb(255, 255, 32));");
    rightColumn->addWidget(_temperatureDisplayLabel);
    areas->addWidget(_rightContainerWidget, 1);

    // 4. Show look.
    _showlookContainer = Named(new QWidget(chromaloom), "_showlookContainer");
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
    blendColumn->addWidget(_showLookSlider, 1, Qt::AlignHCenter);
    auto* lockRow = new QWidget(_showLookWidget);
    lockRow->setFixedHeight(48);
    auto* lockLayout = new QHBoxLayout(lockRow);
    lockLayout->setContentsMargins(0, 0, 0, 0);
    _showLookLockToolButton = Named(new vxai::ToolButton(lockRow), "_showLookLockToolButton");
    _showLookLockToolButton->setCheckable(true);
    _showLookLockToolButton->setIcon(QIcon(":/assets/Svg/Unlocked.svg"));
    _showLookLUTToolButton = Named(new vxai::ToolButton(lockRow), "_showLookLUTToolButton");
    QIcon lutIcon;
    lutIcon.addFile(":/assets/Png/LUT_ActiveArtboard 1_2rgbx.png", QSize(), QIcon::Normal);
    lutIcon.addFile(":/assets/Png/LUT_ActiveArtboard 1_2bwx.png", QSize(), QIcon::Disabled);
    _showLookLUTToolButton->setIcon(lutIcon);
    _showLookLUTToolButton->setEnabled(false);
    _showLookResetToolButton = Named(new vxai::ToolButton(lockRow), "_showLookResetToolButton");
    _showLookResetToolButton->setIcon(QIcon(":/assets/Svg/Reset.svg"));
    for (vxai::ToolButton* b : {_showLookLockToolButton, _showLookLUTToolButton, _showLookResetToolButton}) {
        b->setIconSize(QSize(24, 24));
        b->setStyleSheet("padding: 0px;");
        lockLayout->addWidget(b);
    }
    blendColumn->addWidget(lockRow);
    areas->addWidget(_showlookContainer, 0);

    retranslateUi(chromaloom);
}

void Chromaloom::retranslateUi(QWidget* chromaloom) {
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
    for (QLabel* l : {static_cast<QLabel*>(_negativeImagePlaceHolder), static_cast<QLabel*>(_printImagePlaceHolder),
                      static_cast<QLabel*>(_contrastImagePlaceHolder),
                      static_cast<QLabel*>(_postProcessImagePlaceHolder), _dynamicPreviewLabel, _cyanThumbImage,
                      _magentaThumbImage, _yellowThumbImage, _pushPullThumbImage, _temperatureDisplayLabel})
        l->setText(QString());
}

}  // namespace Ui
