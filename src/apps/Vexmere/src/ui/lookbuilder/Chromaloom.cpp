#include "ui/lookbuilder/Chromaloom.h"

#include "app-context/context/UIState.h"
#include "app-context/context/UIValues.h"
#include "app-context/events/GradingEvents.h"
#include "app-context/events/LookEvents.h"
#include "app-context/events/ReferenceEvents.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/grading/App_Grading.h"
#include "project-state/ProjectState.h"
#include "ui/widgets/ButtonDrawBehaviour.h"
#include "ui/widgets/ButtonStyles.h"
#include "ui/lookbuilder/ChromaloomForm.h"
#include "ui/lookbuilder/ChromaloomPopup.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/lookbuilder/GaugeControl.h"
#include "ui/widgets/Prompter.h"
#include "ui/widgets/SearchPaths.h"
#include "ui/widgets/ToolButton.h"
#include "ui/shell/UIActions.h"
#include "ui/widgets/UITools.h"

#include "CPUImage/CPUImage.h"
#include "Core/ConcurrencyServices.h"
#include "Core/ReferenceImages.h"
#include "Core/ThreadPool.h"
#include "Shared/X01Doc.h"
#include "Util/Assert.h"
#include "Util/Filesystem.h"
#include "Util/Log.h"
#include "Util/UUID.h"

#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace vxai {

const CMParams kDefaultCMParams{};

namespace {

constexpr const char* kPanelLabelStyle = "QLabel { font: bold 13px \"Arial\"; color: rgb(192, 192, 192); }";

void Post(Target target, std::any payload) { SendToAppAsync(Message{target, std::move(payload)}, 0); }

// The slider position of a spin-box value (halves away from zero).
int SliderPosition(const QDoubleSpinBox& spin, const QSlider& slider, double v) {
    if (v < spin.minimum()) return slider.minimum();
    if (v > spin.maximum()) return slider.maximum();
    const double t = (v - spin.minimum()) / (spin.maximum() - spin.minimum());
    const float p = static_cast<float>(std::lerp(double(slider.minimum()), double(slider.maximum()), t));
    return static_cast<int>(std::round(p));
}

// The spin-box value of a slider position.
double SpinValue(const QDoubleSpinBox& spin, const QSlider& slider, int p) {
    if (p < slider.minimum()) return spin.minimum();
    if (p > slider.maximum()) return spin.maximum();
    const double t = double(p - slider.minimum()) / double(slider.maximum() - slider.minimum());
    return std::lerp(spin.minimum(), spin.maximum(), t);
}

std::filesystem::path ToPath(const QDir& dir) { return std::filesystem::path(dir.absolutePath().toStdString()); }

}  // namespace

// One film stage: its parameters, widgets and documents.
struct Chromaloom::Stage {
    ChromaloomVariationType type;
    LUTType lutType;
    const char* defaultPicture;
    std::optional<ChromaloomDocHelper> Chromaloom::*helper;
    std::optional<std::string> CMParams::*uid;
    double CMParams::*mix;
    bool CMParams::*flag;
    DoubleSpinBox* Ui::Chromaloom::*spin;
    ChromaloomSlider* Ui::Chromaloom::*slider;
    ToolButton* Ui::Chromaloom::*toggle;
    ToolButton* Ui::Chromaloom::*reset;
    ToolButton* Ui::Chromaloom::*prev;
    ToolButton* Ui::Chromaloom::*next;
    ChromaloomImageLabel* Ui::Chromaloom::*picture;
    bool toggleEnabledFollowsFlag;
};

const std::vector<Chromaloom::Stage>& Chromaloom::Stages() {
    using U = Ui::Chromaloom;
    static const std::vector<Stage> stages = {
        {ChromaloomVariationType::Negative, LUTType::CMNegativeGamut, ":/assets/Png/chromaloom/negative_default.png",
         &Chromaloom::_negatives, &CMParams::negativeGamutUID, &CMParams::negativeGamutMix, &CMParams::negativeFlag,
         &U::_negativeDoubleSpinBox, &U::_negativeSlider, &U::_negativeToggleToolButton, &U::_resetNegativeToolButton,
         &U::_negativePrevToolButton, &U::_negativeNextToolButton, &U::_negativeImagePlaceHolder, false},
        {ChromaloomVariationType::Print, LUTType::CMPrintGamut, ":/assets/Png/chromaloom/print_default.png",
         &Chromaloom::_printGamuts, &CMParams::printGamutUID, &CMParams::printGamutMix, &CMParams::printGamutFlag,
         &U::_printDoubleSpinBox, &U::_printSlider, &U::_printToggleToolButton, &U::_resetPrintToolButton,
         &U::_printPrevToolButton, &U::_printNextToolButton, &U::_printImagePlaceHolder, false},
        {ChromaloomVariationType::Contrast, LUTType::CMContrast, ":/assets/Png/chromaloom/contrast_default.png",
         &Chromaloom::_contrasts, &CMParams::printContrastUID, &CMParams::printContrastMix,
         &CMParams::printContrastFlag, &U::_contrastDoubleSpinBox, &U::_contrastSlider, &U::_contrastToggleToolButton,
         &U::_contrastResetToolButton, &U::_contrastPrevToolButton, &U::_contrastNextToolButton,
         &U::_contrastImagePlaceHolder, true},
        {ChromaloomVariationType::PostProcess, LUTType::CMPostProcess, ":/assets/Png/chromaloom/postprocess_default.png",
         &Chromaloom::_postProcess, &CMParams::postProcessUID, &CMParams::postProcessMix, &CMParams::postProcessFlag,
         &U::_postDoubleSpinBox, &U::_postSlider, &U::_postToggleToolButton, &U::_postResetButton,
         &U::_postPrevToolButton, &U::_postNextToolButton, &U::_postProcessImagePlaceHolder, true},
    };
    return stages;
}

const Chromaloom::Stage& Chromaloom::stageOf(ChromaloomVariationType type) const {
    for (const Stage& s : Stages())
        if (s.type == type) return s;
    return Stages().front();  // every Negative-family type
}

ChromaloomDocHelper* Chromaloom::stage(ChromaloomVariationType type) {
    auto& helper = this->*stageOf(type).helper;
    return helper ? &*helper : nullptr;
}

// ---- Construction ---------------------------------------------------------------------------

Chromaloom::Chromaloom(QWidget* parent) : QWidget(parent), _ui(std::make_unique<Ui::Chromaloom>()) {
    Ui::Chromaloom& ui = *_ui;
    ui.setupUi(this);
    _dynamicImg = QImage(":/assets/Png/chromaloom/subtractive_img.png");
    VXAI_ASSERT(!_dynamicImg.isNull());
    for (QWidget* w : {static_cast<QWidget*>(ui._negativeImagePlaceHolder),
                       static_cast<QWidget*>(ui._contrastImagePlaceHolder),
                       static_cast<QWidget*>(ui._postProcessImagePlaceHolder),
                       static_cast<QWidget*>(ui._printImagePlaceHolder), static_cast<QWidget*>(ui._dynamicPreviewLabel)})
        w->installEventFilter(this);
    connect(this, &Chromaloom::cmParamsChanged, this, &Chromaloom::publishParams);

    const std::pair<ToolButton*, const char*> toolBar[] = {
        {ui._importX01ToolButton, "Import"}, {ui._bypassToolButton, "Bypass"}, {ui._resetToolButton, "Reset"},
        {ui._publishX01ToolButton, "Save"}};
    for (auto [button, text] : toolBar) {
        const QString icon = QString(":/assets/Png/chromaloom/%1.png").arg(QString(text).toLower());
        uistyles::CreateRoundedButton(button, text, icon, Qt::transparent, Qt::transparent, QColor(192, 192, 192),
                                      QColor(32, 224, 224), QColor(192, 192, 192), QColor(32, 224, 224),
                                      QColor(32, 32, 32), 3, 12, false, "Arial");
    }
    // Round icon painters of the small buttons.
    auto round = [](ToolButton* b, const char* icon, QColor circle) {
        RoundButtonBehaviour::StyleOptions o;
        o.imageSize = QSize(24, 24);
        o.circleSize = b->size();
        o.circleColor = circle;
        o.circleOpacity = 0.5f;
        o.shadowOffset = QPoint(2, 2);
        o.shadowOpacity = 0.1f;
        o.imageColor = QColor(Qt::gray);
        o.disabledImageColor = QColor(Qt::darkGray);
        o.image = icon;
        b->setDrawBehaviour(std::make_unique<RoundButtonBehaviour>(b, o));
    };
    auto resetAndToggle = [&](ToolButton* reset, ToolButton* toggle) {
        round(reset, ":/assets/Svg/Reset.svg", Qt::black);
        round(toggle, ":/assets/Svg/Icon Off.svg", Qt::black);
    };
    auto chevrons = [&](ToolButton* prev, ToolButton* next) {
        round(prev, ":/assets/Svg/Chevron_left.svg", Qt::gray);
        round(next, ":/assets/Svg/Chevron_right.svg", Qt::gray);
    };
    resetAndToggle(ui._resetNegativeToolButton, ui._negativeToggleToolButton);
    chevrons(ui._negativePrevToolButton, ui._negativeNextToolButton);
    resetAndToggle(ui._resetPrintToolButton, ui._printToggleToolButton);
    chevrons(ui._printPrevToolButton, ui._printNextToolButton);
    resetAndToggle(ui._contrastResetToolButton, ui._contrastToggleToolButton);
    ui._contrastToggleToolButton->setEnabled(false);
    ui._postToggleToolButton->setEnabled(false);
    chevrons(ui._contrastPrevToolButton, ui._contrastNextToolButton);
    resetAndToggle(ui._crunchResetToolButton, ui._crunchToggleToolButton);
    resetAndToggle(ui._subtractiveResetToolButton, ui._subtractiveToggleToolButton);
    resetAndToggle(ui._postResetButton, ui._postToggleToolButton);
    chevrons(ui._postPrevToolButton, ui._postNextToolButton);
    resetAndToggle(ui._saturationResetToolButton, ui._saturationToggleToolButton);
    resetAndToggle(ui._temperatureResetToolButton, ui._temperatureToggleToolButton);

    ui._showLookTopLabel->setFont(CreateFont(18, true, std::nullopt));

    ui._showLookSlider->installEventFilter(this);
    connect(ui._showLookSlider, &ShowlookIntensitySlider::mouseVerticalDelta, this, [this](int d) {
        const double c = std::clamp(_ui->_showLookSlider->valueOnMouseDown + d / 2000.0, 0.0, 1.0);
        DoubleSpinBox* spin = _ui->_showLookSpinBox;
        const bool was = spin->blockSignals(true);
        spin->setValue(spin->maximum() * c);
        spin->blockSignals(was);
        Post(Target_Grading, uievent::ValueChanged{UIValueID::kShowLookIntensity, static_cast<float>(c)});
        _ui->_showLookSlider->update();
    });
    connect(ui._showLookSlider, &ShowlookIntensitySlider::mousePressed, this, [this] {
        _ui->_showLookSlider->setValueOnMouseDown(_ui->_showLookSpinBox->normalizedValue());
        beginCMWithMouse();
    });
    connect(ui._showLookSlider, &ShowlookIntensitySlider::mouseReleased, this, &Chromaloom::endCMWithMouse);
    connect(ui._showLookSpinBox, &DoubleSpinBox::mousePressed, this, &Chromaloom::beginCMWithMouse);
    connect(ui._showLookSpinBox, &DoubleSpinBox::mouseReleased, this, &Chromaloom::endCMWithMouse);

    FlatImageButtonBehaviour::StyleOptions lock;
    lock.image = ":/assets/Svg/Unlocked.svg";
    lock.checkedImage = ":/assets/Svg/Locked.svg";
    lock.imageSize = QSize(16, 16);
    lock.normalImageColor = QColor(Qt::gray);
    lock.pressedImageColor = QColor(16, 224, 224);
    lock.checkedImageColor = QColor(16, 224, 224);
    lock.disabledImageColor = QColor(Qt::darkGray);
    ui._showLookLockToolButton->setDrawBehaviour(
        std::make_unique<FlatImageButtonBehaviour>(ui._showLookLockToolButton, lock));
    InitWithDefaultStyle(ui._showLookResetToolButton, ":/assets/Svg/Reset.svg", QSize(20, 20));
    connect(ui._showLookResetToolButton, &QToolButton::clicked, this, [] {
        uiactions::LooksDeselectLook();
        Post(Target_Grading, uievent::ValueChanged{UIValueID::kShowLookIntensity, 1.0f});
    });
    connect(ui._showLookSpinBox, &QDoubleSpinBox::valueChanged, this, [this](double x) {
        _ui->_showLookSlider->update();
        Post(Target_Grading, uievent::ValueChanged{UIValueID::kShowLookIntensity, static_cast<float>(x / 100.0)});
    });

    connect(ui._publishX01ToolButton, &QToolButton::clicked, this, &Chromaloom::updateOrPublishNewShowlook);
    connect(ui._importX01ToolButton, &QToolButton::clicked, this, &Chromaloom::importX01);
    connect(ui._resetToolButton, &QToolButton::clicked, this, &Chromaloom::reset);
    connect(ui._bypassToolButton, &QToolButton::pressed, this, [this] { bypass(true); });
    connect(ui._bypassToolButton, &QToolButton::released, this, [this] { bypass(false); });

    auto gauge = [](GaugeControl* g, double min, double max, double step) {
        GaugeControl::StyleOptions o;
        o.value = BoundedValue<double>{0.0, min, 0.0, max};
        o.step = step;
        o.fullRangeInPixel = 1000;
        o.decimals = 2;
        g->setStyleOptions(o);
    };
    gauge(ui._crunchGaugeControl, 0.0, 1.0, 0.001);
    gauge(ui._saturationGaugeControl, -1.0, 1.0, 0.001);
    gauge(ui._temperatureGaugeControl, -1500.0, 1500.0, 1.0);

    for (const Stage& s : Stages()) {
        connect(ui.*s.prev, &QToolButton::clicked, this, [this, &s] { stepStage(s, -1); });
        connect(ui.*s.next, &QToolButton::clicked, this, [this, &s] { stepStage(s, +1); });
        connect(ui.*s.reset, &QToolButton::clicked, this, [this, &s] { resetStage(s); });
    }
    connect(ui._subtractiveResetToolButton, &QToolButton::clicked, this, &Chromaloom::resetCMYP);
    connect(ui._crunchResetToolButton, &QToolButton::clicked, this,
            [this] { resetGauge(&CMParams::crunchAmount, &CMParams::crunchFlag, _ui->_crunchToggleToolButton); });
    connect(ui._saturationResetToolButton, &QToolButton::clicked, this,
            [this] { resetGauge(&CMParams::sat, &CMParams::satFlag, _ui->_saturationToggleToolButton); });
    connect(ui._temperatureResetToolButton, &QToolButton::clicked, this,
            [this] { resetGauge(&CMParams::temp, &CMParams::tempFlag, _ui->_temperatureToggleToolButton); });

    bindPair(ui._negativeDoubleSpinBox, ui._negativeSlider, &Chromaloom::setNegativeMix);
    bindPair(ui._printDoubleSpinBox, ui._printSlider, &Chromaloom::setPrintMix);
    bindPair(ui._postDoubleSpinBox, ui._postSlider, &Chromaloom::setPostMix);
    bindPair(ui._contrastDoubleSpinBox, ui._contrastSlider, &Chromaloom::setContrastMix);
    bindPair(ui._cyanDoubleSpinBox, ui._cyanSlider, &Chromaloom::setCyan);
    bindPair(ui._magentaDoubleSpinBox, ui._magentaSlider, &Chromaloom::setMagenta);
    bindPair(ui._yellowDoubleSpinBox, ui._yellowSlider, &Chromaloom::setYellow);
    bindPair(ui._pushPullDoubleSpinBox, ui._pushPullSlider, &Chromaloom::setPushPull);

    connect(ui._saturationGaugeControl, &GaugeControl::valueChanged, this, &Chromaloom::setSaturation);
    connect(ui._temperatureGaugeControl, &GaugeControl::valueChanged, this, &Chromaloom::setTemperature);
    connect(ui._crunchGaugeControl, &GaugeControl::valueChanged, this, &Chromaloom::setCrunch);

    connect(ui._contrastToggleToolButton, &QToolButton::clicked, this, &Chromaloom::setContrastFlag);
    connect(ui._postToggleToolButton, &QToolButton::clicked, this, &Chromaloom::setPostProcessFlag);
    connect(ui._negativeToggleToolButton, &QToolButton::clicked, this, &Chromaloom::setNegativeFlag);
    connect(ui._printToggleToolButton, &QToolButton::clicked, this, &Chromaloom::setPrintFlag);
    connect(ui._crunchToggleToolButton, &QToolButton::clicked, this, &Chromaloom::setCrunchFlag);
    connect(ui._temperatureToggleToolButton, &QToolButton::clicked, this, &Chromaloom::setTemperatureFlag);
    connect(ui._subtractiveToggleToolButton, &QToolButton::clicked, this, &Chromaloom::setSubtractiveCMYPFlag);
    connect(ui._saturationToggleToolButton, &QToolButton::clicked, this, &Chromaloom::setSaturationFlag);
}

Chromaloom::~Chromaloom() {
    // An open variation popup goes first, without telling this half-destroyed panel.
    if (_popup) {
        disconnect(_popup, nullptr, this, nullptr);
        delete _popup;
    }
}

void Chromaloom::bindPair(DoubleSpinBox* spin, ChromaloomSlider* slider, void (Chromaloom::*setter)(double)) {
    connect(slider, &QSlider::valueChanged, this, [this, spin, slider, setter](int p) {
        const double v = SpinValue(*spin, *slider, p);
        spin->setValueSilent(static_cast<float>(v));
        (this->*setter)(v);
    });
    connect(spin, &QDoubleSpinBox::valueChanged, this, [this, spin, slider, setter](double v) {
        slider->setValue(SliderPosition(*spin, *slider, v), true);
        (this->*setter)(v);
    });
}

void Chromaloom::wirePressForwarding() {
    if (_pressForwardingWired) return;
    _pressForwardingWired = true;
    Ui::Chromaloom& ui = *_ui;
    for (GaugeControl* g : {ui._crunchGaugeControl, ui._saturationGaugeControl, ui._temperatureGaugeControl}) {
        connect(g, &GaugeControl::mousePressed, this, &Chromaloom::beginCMWithMouse);
        connect(g, &GaugeControl::mouseReleased, this, &Chromaloom::endCMWithMouse);
    }
    for (DoubleSpinBox* s : {ui._negativeDoubleSpinBox, ui._printDoubleSpinBox, ui._contrastDoubleSpinBox,
                             ui._postDoubleSpinBox, ui._cyanDoubleSpinBox, ui._magentaDoubleSpinBox,
                             ui._yellowDoubleSpinBox, ui._pushPullDoubleSpinBox}) {
        connect(s, &DoubleSpinBox::mousePressed, this, &Chromaloom::beginCMWithMouse);
        connect(s, &DoubleSpinBox::mouseReleased, this, &Chromaloom::endCMWithMouse);
    }
    for (ChromaloomSlider* s : {ui._negativeSlider, ui._printSlider, ui._contrastSlider, ui._postSlider,
                                ui._cyanSlider, ui._magentaSlider, ui._yellowSlider, ui._pushPullSlider}) {
        connect(s, &ChromaloomSlider::mousePressed, this, &Chromaloom::beginCMWithMouse);
        connect(s, &ChromaloomSlider::mouseReleased, this, &Chromaloom::endCMWithMouse);
    }
}

// ---- Initialisation ----------------------------------------------------------------------------

void Chromaloom::initialize(const AppToUI* toUI) {
    _toUI = toUI;
    setStyleSheet(kPanelLabelStyle);
    for (const Stage& s : Stages()) this->*s.helper = ChromaloomDocHelper::Create(toUI, s.lutType);
    // Print, negative, post-process, contrast: each stage with documents gets
    // its identity and its order; a stage without documents stays disabled.
    for (auto type : {ChromaloomVariationType::Print, ChromaloomVariationType::Negative,
                      ChromaloomVariationType::PostProcess, ChromaloomVariationType::Contrast}) {
        const Stage& s = stageOf(type);
        auto& helper = this->*s.helper;
        if (!helper) {
            Log()->warn("Chromaloom: the {} stage has no documents and stays disabled",
                        ChromaloomVariationTypeToString(type));
            for (QWidget* w : std::initializer_list<QWidget*>{_ui.get()->*s.spin, _ui.get()->*s.slider,
                                                              _ui.get()->*s.toggle, _ui.get()->*s.reset,
                                                              _ui.get()->*s.prev, _ui.get()->*s.next,
                                                              _ui.get()->*s.picture})
                w->setEnabled(false);
            continue;
        }
        const QImage picture(s.defaultPicture);
        VXAI_ASSERT(!picture.isNull());
        helper->insertIdentity(picture);
        helper->sortDocuments();
    }
    _stagesReady = true;

    _subscriptions.push_back(toUI->setChromaloomParamsFn.bind([this](const CMParams& p) { setParams(p); }));
    _subscriptions.push_back(toUI->openChromaloomPopupFn.bind([this](int type) { openPopup(type); }));
    _subscriptions.push_back(
        toUI->chromaloomActiveShotFn.bind([this](const std::optional<std::string>& uuid) { onActiveShotChanged(uuid); }));
    _subscriptions.push_back(toUI->disableChromaloomControlsFn.bind([this] { onNoActiveShot(); }));
    _ui->_showLookSpinBox->setMinimum(0.0);
    _ui->_showLookSpinBox->setStepSize(0.025);
    _subscriptions.push_back(toUI->updateShowLookIntensityFn.bind([this] { onBlendChanged(); }));
    _subscriptions.push_back(toUI->setLookLockedFn.bind([this](bool locked) { onLooksLockChanged(locked); }));

    connect(_ui->_showLookLockToolButton, &QToolButton::clicked, this, [this](bool checked) {
        uiactions::LooksLockForCurrentShot(checked);
        _ui->_showLookResetToolButton->setEnabled(!checked);
    });
    setParams(kDefaultCMParams);
    for (ToolButton* b : {_ui->_showLookLUTToolButton, _ui->_showLookLockToolButton, _ui->_showLookResetToolButton}) {
        b->setEnabled(false);
        b->hide();
    }
    _ui->_chromaloomToolBar->setAutoFillBackground(true);
    if (parentWidget()) _ui->_chromaloomToolBar->setPalette(parentWidget()->palette());
    _ui->_chromaloomToolBar->setStyleSheet("background:rgba(0,0,0,0);");
}

// ---- Parameters ------------------------------------------------------------------------------------

void Chromaloom::setParams(const CMParams& params) {
    wirePressForwarding();
    Ui::Chromaloom& ui = *_ui;
    _cmParams = params;
    const bool hasShot = _toUI && _toUI->getUIState().timeline.activeShotUuid.has_value();
    ui._publishX01ToolButton->setEnabled(_cmParams != _showlookCMParams);
    ui._importX01ToolButton->setEnabled(hasShot);
    ui._resetToolButton->setEnabled(hasShot && !_cmParams.isIdentity());
    ui._bypassToolButton->setEnabled(hasShot && !_cmParams.isIdentity());

    for (const Stage& s : Stages()) {
        (ui.*s.toggle)->setChecked(_cmParams.*s.flag);
        (ui.*s.spin)->setValueSilent(static_cast<float>(_cmParams.*s.mix));
        auto& helper = this->*s.helper;
        if (!helper) continue;
        if (s.type == ChromaloomVariationType::Negative) helper->changeSubSelectionAndIndexByUUID(_cmParams.*s.uid);
        const QImage& img = helper->getImageByUUID(_cmParams.*s.uid);
        VXAI_ASSERT(!img.isNull());
        (ui.*s.picture)->setImage(img);
    }
    ui._crunchToggleToolButton->setChecked(_cmParams.crunchFlag);
    ui._crunchGaugeControl->setValue(_cmParams.crunchAmount, true);
    ui._saturationToggleToolButton->setChecked(_cmParams.satFlag);
    ui._saturationGaugeControl->setValue(_cmParams.sat, true);
    ui._temperatureToggleToolButton->setChecked(_cmParams.tempFlag);
    ui._temperatureGaugeControl->setValue(_cmParams.temp, true);

    auto pair = [](DoubleSpinBox* spin, ChromaloomSlider* slider, double v) {
        spin->setValueSilent(static_cast<float>(v));
        slider->setValue(SliderPosition(*spin, *slider, v), true);
    };
    pair(ui._cyanDoubleSpinBox, ui._cyanSlider, _cmParams.subtractiveC);
    pair(ui._magentaDoubleSpinBox, ui._magentaSlider, _cmParams.subtractiveM);
    pair(ui._yellowDoubleSpinBox, ui._yellowSlider, _cmParams.subtractiveY);
    pair(ui._pushPullDoubleSpinBox, ui._pushPullSlider, _cmParams.pushPull);
    pair(ui._postDoubleSpinBox, ui._postSlider, _cmParams.postProcessMix);
    pair(ui._negativeDoubleSpinBox, ui._negativeSlider, _cmParams.negativeGamutMix);
    pair(ui._printDoubleSpinBox, ui._printSlider, _cmParams.printGamutMix);
    pair(ui._contrastDoubleSpinBox, ui._contrastSlider, _cmParams.printContrastMix);
    ui._subtractiveToggleToolButton->setChecked(_cmParams.subtractiveFlag);
}

CmPopupParams Chromaloom::getPopupParams() const {
    CmPopupParams p;
    p._cmParams = _cmParams;
    p._shotUUID = _activeShotUUID;
    p._variationType = 0;
    p._toUI = _toUI;
    auto ptr = [](const std::optional<ChromaloomDocHelper>& h) {
        return h ? const_cast<ChromaloomDocHelper*>(&*h) : nullptr;
    };
    p._printGamuts = ptr(_printGamuts);
    p._negatives = ptr(_negatives);
    p._postProcess = ptr(_postProcess);
    p._contrasts = ptr(_contrasts);
    return p;
}

void Chromaloom::enableButtons(bool enabled) { _ui->_publishX01ToolButton->setEnabled(enabled); }

void Chromaloom::clear() {
    _cmParams = CMParams{};
    _showlookCMParams = CMParams{};
    _activeShotUUID.reset();
    _showlookUUID.reset();
}

void Chromaloom::beginCMWithMouse() { Post(Target_App, uievent::GradingByMouse{true}); }
void Chromaloom::endCMWithMouse() { Post(Target_App, uievent::GradingByMouse{false}); }

// ---- Stages --------------------------------------------------------------------------------------------

void Chromaloom::checkStage(const Stage& s) {
    const bool on = (_cmParams.*s.uid).has_value() && _cmParams.*s.mix != (_ui.get()->*s.spin)->minimum();
    _cmParams.*s.flag = on;
    if (s.toggleEnabledFollowsFlag) (_ui.get()->*s.toggle)->setEnabled(on);
    (_ui.get()->*s.toggle)->setChecked(on);
}

void Chromaloom::selectStageType(const Stage& s, int index) {
    auto& helper = this->*s.helper;
    if (!helper) return;  // a stage without documents is disabled
    const auto& group = helper->getDocDataVector();
    const ChromaloomDocHelper::DocData* activeDoc =
        index >= 0 && static_cast<std::size_t>(index) < group.size() ? helper->getDocData(index) : nullptr;
    VXAI_ASSERT(activeDoc);
    std::optional<std::string> uid;
    if (activeDoc->x01Doc) uid = activeDoc->x01Doc->uid;
    if (uid == _cmParams.*s.uid) return;
    _cmParams.*s.uid = std::move(uid);
    checkStage(s);
    emit cmParamsChanged(_cmParams);
}

void Chromaloom::setStageMix(const Stage& s, double v) {
    if (v == _cmParams.*s.mix) return;  // a NaN never compares equal
    _cmParams.*s.mix = v;
    checkStage(s);
    emit cmParamsChanged(_cmParams);
}

void Chromaloom::resetStage(const Stage& s) {
    if (this->*s.helper) selectStageType(s, 0);
    const double neutral = kDefaultCMParams.*s.mix;
    if (_cmParams.*s.mix == neutral) return;
    _cmParams.*s.mix = neutral;
    checkStage(s);
    emit cmParamsChanged(_cmParams);
}

void Chromaloom::stepStage(const Stage& s, int step) {
    auto& helper = this->*s.helper;
    if (!helper) return;
    const int n = static_cast<int>(helper->getDocDataVector().size());
    if (n == 0) return;
    const int i = helper->getCurrentIndex();
    selectStageType(s, ((i + step) % n + n) % n);
}

void Chromaloom::selectContrastType(int index) { selectStageType(stageOf(ChromaloomVariationType::Contrast), index); }
void Chromaloom::selectPostProcessType(int index) {
    selectStageType(stageOf(ChromaloomVariationType::PostProcess), index);
}
void Chromaloom::selectNegativeType(int index) { selectStageType(stageOf(ChromaloomVariationType::Negative), index); }
void Chromaloom::selectPrintType(int index) { selectStageType(stageOf(ChromaloomVariationType::Print), index); }
void Chromaloom::setPrintMix(double v) { setStageMix(stageOf(ChromaloomVariationType::Print), v); }
void Chromaloom::setPostMix(double v) { setStageMix(stageOf(ChromaloomVariationType::PostProcess), v); }
void Chromaloom::setNegativeMix(double v) { setStageMix(stageOf(ChromaloomVariationType::Negative), v); }
void Chromaloom::setContrastMix(double v) { setStageMix(stageOf(ChromaloomVariationType::Contrast), v); }
void Chromaloom::checkContrast() { checkStage(stageOf(ChromaloomVariationType::Contrast)); }
void Chromaloom::checkPostProcess() { checkStage(stageOf(ChromaloomVariationType::PostProcess)); }
void Chromaloom::checkNegative() { checkStage(stageOf(ChromaloomVariationType::Negative)); }
void Chromaloom::checkPrint() { checkStage(stageOf(ChromaloomVariationType::Print)); }

// ---- Subtractive and gauges -------------------------------------------------------------------------

void Chromaloom::checkCMYP() {
    _cmParams.subtractiveFlag =
        _cmParams.subtractiveC != 1.0 || _cmParams.subtractiveM != 1.0 || _cmParams.subtractiveY != 1.0;
    _cmParams.pushPullFlag = _cmParams.pushPull != 1.0;
    if (_cmParams.subtractiveFlag || _cmParams.pushPullFlag) _ui->_subtractiveToggleToolButton->setChecked(true);
}

void Chromaloom::setSubtractive(double CMParams::*field, double v) {
    if (v == _cmParams.*field) return;
    _cmParams.*field = v;
    checkCMYP();
    emit cmParamsChanged(_cmParams);
}

void Chromaloom::setCyan(double v) { setSubtractive(&CMParams::subtractiveC, v); }
void Chromaloom::setMagenta(double v) { setSubtractive(&CMParams::subtractiveM, v); }
void Chromaloom::setYellow(double v) { setSubtractive(&CMParams::subtractiveY, v); }
void Chromaloom::setPushPull(double v) { setSubtractive(&CMParams::pushPull, v); }

void Chromaloom::resetCMYP() {
    const CMParams before = _cmParams;
    _cmParams.subtractiveC = _cmParams.subtractiveM = _cmParams.subtractiveY = 1.0;
    _cmParams.pushPull = 1.0;
    _cmParams.subtractiveFlag = false;
    _cmParams.pushPullFlag = false;
    _ui->_subtractiveToggleToolButton->setChecked(false);
    if (_cmParams != before) emit cmParamsChanged(_cmParams);
}

void Chromaloom::setGauge(double CMParams::*field, bool CMParams::*flag, GaugeControl* gauge, double v) {
    if (v == _cmParams.*field) return;
    _cmParams.*field = v;
    _cmParams.*flag = gauge->getValue() != 0.0;
    emit cmParamsChanged(_cmParams);
}

void Chromaloom::setTemperature(double v) {
    setGauge(&CMParams::temp, &CMParams::tempFlag, _ui->_temperatureGaugeControl, v);
    _ui->_temperatureToggleToolButton->setChecked(_cmParams.tempFlag);
}
void Chromaloom::setSaturation(double v) {
    setGauge(&CMParams::sat, &CMParams::satFlag, _ui->_saturationGaugeControl, v);
    _ui->_saturationToggleToolButton->setChecked(_cmParams.satFlag);
}
void Chromaloom::setCrunch(double v) {
    setGauge(&CMParams::crunchAmount, &CMParams::crunchFlag, _ui->_crunchGaugeControl, v);
    _ui->_crunchToggleToolButton->setChecked(_cmParams.crunchFlag);
}

void Chromaloom::checkTemperature() {
    _cmParams.tempFlag = _ui->_temperatureGaugeControl->getValue() != 0.0;
    _ui->_temperatureToggleToolButton->setChecked(_cmParams.tempFlag);
}
void Chromaloom::checkSaturation() {
    _cmParams.satFlag = _ui->_saturationGaugeControl->getValue() != 0.0;
    _ui->_saturationToggleToolButton->setChecked(_cmParams.satFlag);
}
void Chromaloom::checkCrunch() {
    _cmParams.crunchFlag = _ui->_crunchGaugeControl->getValue() != 0.0;
    _ui->_crunchToggleToolButton->setChecked(_cmParams.crunchFlag);
}

void Chromaloom::resetGauge(double CMParams::*field, bool CMParams::*flag, ToolButton* toggle) {
    if (_cmParams.*field == kDefaultCMParams.*field) return;
    _cmParams.*field = kDefaultCMParams.*field;
    _cmParams.*flag = false;
    toggle->setChecked(false);
    emit cmParamsChanged(_cmParams);
}

// ---- Flags ----------------------------------------------------------------------------------------

void Chromaloom::setFlag(bool CMParams::*flag, bool v) {
    if (_cmParams.*flag == v) return;
    _cmParams.*flag = v;
    emit cmParamsChanged(_cmParams);
}

void Chromaloom::setCrunchFlag(bool enabled) { setFlag(&CMParams::crunchFlag, enabled); }
void Chromaloom::setPostProcessFlag(bool enabled) { setFlag(&CMParams::postProcessFlag, enabled); }
void Chromaloom::setPrintFlag(bool enabled) { setFlag(&CMParams::printGamutFlag, enabled); }
void Chromaloom::setNegativeFlag(bool enabled) { setFlag(&CMParams::negativeFlag, enabled); }
void Chromaloom::setSubtractiveCMYPFlag(bool enabled) { setFlag(&CMParams::subtractiveFlag, enabled); }
void Chromaloom::setTemperatureFlag(bool enabled) { setFlag(&CMParams::tempFlag, enabled); }
void Chromaloom::setContrastFlag(bool enabled) { setFlag(&CMParams::printContrastFlag, enabled); }
void Chromaloom::setSaturationFlag(bool enabled) { setFlag(&CMParams::satFlag, enabled); }

// ---- Reactions ----------------------------------------------------------------------------------------

void Chromaloom::publishParams(const CMParams& params) {
    if (!_activeShotUUID) {
        Log()->warn("No Active Shot Specified in Chromaloom");
        return;
    }
    Post(Target_App, uievent::CmParamsChanged{params, _activeShotUUID});
}

void Chromaloom::onActiveShotChanged(const std::optional<std::string>& uuid) {
    _activeShotUUID = uuid;
    bool locked = false;
    if (uuid) {
        const Shot* shot = _toUI->getProjectState().findShotByUUID(*uuid);
        VXAI_ASSERT(shot);
        locked = shot->showLookLocked;
        setParams(shot->cmParam);
    }
    _ui->_showLookLockToolButton->setChecked(locked);
    _ui->_showLookResetToolButton->setEnabled(!locked);
}

void Chromaloom::onLooksLockChanged(bool locked) {
    const auto& active = _toUI->getUIState().timeline.activeShotUuid;
    if (!active) return;
    const Shot* shot = _toUI->getProjectState().findShotByUUID(*active);
    VXAI_ASSERT(shot);
    _ui->_showLookLockToolButton->setChecked(locked);
    _ui->_showLookResetToolButton->setEnabled(!locked);
}

void Chromaloom::onBlendChanged() {
    _ui->_showLookSpinBox->setValueSilent(_toUI->getUIState().showLookIntensity * 100.0f);
    _ui->_showLookSlider->update();
}

void Chromaloom::onNoActiveShot() {
    // The timeline has no active shot: the page grades none, and its pictures
    // open no popup for the shot that was active.
    _activeShotUUID.reset();
    for (ToolButton* b : {_ui->_publishX01ToolButton, _ui->_importX01ToolButton, _ui->_resetToolButton,
                          _ui->_bypassToolButton})
        b->setEnabled(false);
}

// The variation popup is opened here (by variation type) once it exists.
void Chromaloom::openPopup(int variationType) {
    if (_popup) {  // one at a time: the open one comes to the front
        if (auto* w = qobject_cast<QWidget*>(_popup)) w->raise();
        return;
    }
    if (!_activeShotUUID || variationType < 0 || variationType >= kChromaloomVariationTypes) {
        Log()->warn("Chromaloom popup not opened: no active shot or variation type {}", variationType);
        return;
    }
    ChromaloomPopupSetup setup;
    setup.params = _cmParams;
    setup.shotUuid = _activeShotUUID;
    setup.variationType = variationType;
    setup.appToUi = _toUI;
    // The documents stay with the stage helpers, which outlive the popup.
    setup.groupDocs = [this](int type) {
        std::vector<const X01Doc*> docs;
        if (type < 0 || type >= kChromaloomVariationTypes) return docs;
        const auto kind = static_cast<ChromaloomVariationType>(type);
        const ChromaloomDocHelper* helper = stage(kind);
        if (!helper || !helper->hasGroup(kind)) return docs;
        for (const ChromaloomDocHelper::DocData* d : helper->getDocDataVector(kind))
            if (d && d->x01Doc) docs.push_back(d->x01Doc.get());
        return docs;
    };
    auto* popup = new ChromaloomPopup(std::move(setup), this);
    _popup = popup;
    connect(popup, &QObject::destroyed, this, [this] {
        _popup = nullptr;
        Post(Target_App, uievent::CloseChromaloomPopup{});
    });
    popup->show();
    popup->raise();
}

// ---- Painting and events -----------------------------------------------------------------------------

bool Chromaloom::eventFilter(QObject* obj, QEvent* event) {
    Ui::Chromaloom& ui = *_ui;
    if (event->type() == QEvent::Paint && obj == ui._dynamicPreviewLabel) {
        QPainter painter(ui._dynamicPreviewLabel);
        painter.drawImage(QRect(0, 0, ui._dynamicPreviewLabel->width(), ui._dynamicPreviewLabel->height()),
                          _dynamicImg);
        return false;
    }
    if (event->type() == QEvent::Paint && obj == ui._showLookSlider) {
        QPainter painter(ui._showLookSlider);
        const double max = ui._showLookSpinBox->maximum();
        PaintShowlookStrip(painter, ui._showLookSlider->width(), ui._showLookSlider->height(),
                           max > 0 ? ui._showLookSpinBox->value() / max : 0.0);
        return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick && _activeShotUUID) {
        int type = -1;
        if (obj == ui._contrastImagePlaceHolder)
            type = 5;
        else if (obj == ui._printImagePlaceHolder)
            type = 6;
        else if (obj == ui._postProcessImagePlaceHolder)
            type = 7;
        else if (obj == ui._negativeImagePlaceHolder && _negatives)
            type = static_cast<int>(_negatives->getActiveVariationType());
        if (type < 0) {
            Log()->warn("Invalid variation type {}, setting to 'Film'", -1);
            type = 0;
        }
        if (!_popup) Post(Target_App, uievent::OpenChromaloomPopup{type, *_activeShotUUID, {480, 270}});
    }
    return QWidget::eventFilter(obj, event);
}

void Chromaloom::paintEvent(QPaintEvent* event) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QWidget::paintEvent(event);
}

// ---- Show looks --------------------------------------------------------------------------------------

void Chromaloom::updateWithShowlook(const std::optional<std::string>& uuid) {
    _showlookUUID = uuid;
    CMParams params = kDefaultCMParams;
    if (uuid) {
        const std::shared_ptr<const X01Doc> x01Doc = _toUI->getShowlookFromLUTCacheByUUID(*uuid);
        VXAI_ASSERT_MSG(x01Doc, "A Valid X01 is expected!");
        params = x01Doc->cmParams();
    }
    const bool changed = params != _cmParams;
    _cmParams = params;
    _showlookCMParams = params;
    setParams(_cmParams);
    if (changed) emit cmParamsChanged(_cmParams);
}

ShowlookSaveDecision DecideShowlookSave(const std::optional<std::string>& showlookUUID,
                                        const std::shared_ptr<const X01Doc>& doc,
                                        const std::filesystem::path& stockFolder) {
    if (!showlookUUID) return {true, "No showlook assigned"};
    // A look gone from the library, or whose file is gone, has no source to update.
    if (!doc || !doc->srcURL || doc->srcURL->empty()) return {true, "Source showlook Url not found"};
    std::error_code ec;
    if (!std::filesystem::exists(*doc->srcURL, ec)) return {true, "Source showlook Url not found"};
    bool inStock = false;
    try {
        inStock = is_ancestor(stockFolder, *doc->srcURL);
    } catch (const std::exception&) {
        return {true, "Source showlook Url not found"};
    }
    if (inStock) return {true, "Source showlook is in stock folder"};
    if (doc->allowRW) return {false, "Updating of showlook considered non-intrusive"};
    return {true, "Source showlook disabled for write"};
}

std::optional<std::filesystem::path> ShowlookPublishTask(const ShowlookPublishRecord& record) {
    X01Doc doc;
    doc.setCMParams(record.params);
    doc.intent = static_cast<X01DocIntent>(2);
    doc.madeWithChromaloom = true;
    doc.allowRW = true;
    doc.name = GetDateTime().toStdString();
    doc.uid = GenerateUUID();
    doc.cmBlend = static_cast<float>(record.blend);
    doc.library = "Showlooks";
    std::optional<std::vector<std::byte>> cover;
    if (record.sample) cover = GenerateCompressedAlbumCover(*record.sample);
    if (!cover || cover->empty()) {
        Log()->error("No Album Cover Generated: the show look was not saved");
        SpawnMessageBox("Save Show Look", "The show look could not be saved: no album cover could be made.");
        return std::nullopt;
    }
    doc.setAlbumCoverData(cover);
    doc.projectOwner = record.projectUUID;
    if (!record.publishNew) {
        // The bound look is rewritten by the application; no second document.
        VXAI_ASSERT_MSG(record.showlookUUID, "Showlook uuid must exist");
        Log()->info("Updating existing showlook: {} reason: {}", *record.showlookUUID, record.reason);
        SendToAppAsync(Message{Target_App, uievent::UpdateExistingShowlook{*record.showlookUUID, record.params,
                                                                            cover, true}},
                       0);
        return std::nullopt;
    }
    const std::filesystem::path path = record.userShowlookFolder / (doc.uid + X01_EXTENSION);
    doc.srcURL = path;
    std::error_code ec;
    std::filesystem::create_directories(record.userShowlookFolder, ec);
    if (auto written = doc.tryExportToFile(path); !written) {
        Log()->error("The show look {} could not be written: {}", path.string(), written.error());
        SpawnMessageBox("Save Show Look", "The show look could not be saved: " + written.error());
        return std::nullopt;
    }
    Log()->info("Creating new showlook reason: {}", record.reason);
    SendToAppAsync(Message{Target_App, uievent::NewShowlookFromChromaloom{record.shotUUID, doc.uid, path.string()}},
                   0);
    return path;
}

void Chromaloom::updateOrPublishNewShowlook() {
    if (!_activeShotUUID) {
        Log()->warn("Chromaloom: Save without an active shot ignored");
        return;
    }
    if (_showlookUUID) qDebug() << "Original sluid" << QString::fromStdString(*_showlookUUID);
    const std::shared_ptr<const X01Doc> bound =
        _showlookUUID ? _toUI->getShowlookFromLUTCacheByUUID(*_showlookUUID) : nullptr;
    const ShowlookSaveDecision decision = DecideShowlookSave(_showlookUUID, bound, ToPath(GetSearchPath("Showlook")));
    ShowlookPublishRecord record;
    record.params = _cmParams;
    record.shotUUID = *_activeShotUUID;
    record.showlookUUID = _showlookUUID;
    record.publishNew = decision.publishNew;
    record.reason = decision.reason;
    record.blend = _ui->_showLookSpinBox->normalizedValue();
    record.projectUUID = _toUI->getProjectState().projectUUID;
    if (const auto& sample = _toUI->getUIState().chromaloomImage) record.sample = sample->clone();
    record.userShowlookFolder = ToPath(GetSearchPath("UserShowlooks"));
    GetThreadPool()->enqueue([record = std::move(record)](TaskController) { ShowlookPublishTask(record); });
}

void Chromaloom::importX01() {
    const QString file = GetPrompter().openFileName(this, tr("Import Looks"), QString(), tr("Showlook Files (*.x01)"));
    if (file.isEmpty()) return;
    const std::vector<std::filesystem::path> strVec = QStringListToStdPathVector(QStringList{file});
    VXAI_ASSERT(!strVec.empty());
    Post(Target_AiRef, uievent::ShowLookImportRequest{strVec, ToPath(GetSearchPath("UserShowlooks")), false});
}

void Chromaloom::reset() { Post(Target_App, uievent::ShowLookUpdateRequest{CMParams{}, true}); }

void Chromaloom::bypass(bool on) {
    if (on) {
        _savedCMParams = _cmParams;
        Post(Target_App, uievent::ShowLookUpdateRequest{CMParams{}, false});
        return;
    }
    if (!_savedCMParams) {
        Log()->warn("Chromaloom: Bypass released without a saved parameter set");
        return;
    }
    Post(Target_App, uievent::ShowLookUpdateRequest{*_savedCMParams, false});
}

}  // namespace vxai
