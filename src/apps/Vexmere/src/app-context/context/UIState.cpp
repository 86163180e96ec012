/*
 * Keeps the in-memory record behind the grading controls, the look view and the player, and works
 * out the values the viewer needs from it. Construction gives the controls their fixed sets of
 * keys; later calls only overwrite values under those keys, and UIState::clear passes the reset
 * down to its nested parts. Wheel setters report whether anything really changed, and the player
 * setters keep view, layout and display flags together. The free functions at the end resolve
 * which reference applies, working directly on the state they are given.
 */
#include "app-context/context/UIState.h"

#include "app-context/facade/AppToUI.h"

#include "Util/Assert.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace vxai {

namespace detail {
// Reached from FixedMap::find when the loop matches no entry. It must not return, because find has
// no value to give back; code unsure of a key asks contains() first. The key is logged as its
// number, so kGainWheel would read 13.
void FixedMapKeyNotFound(long long key, std::string_view type) {
    spdlog::critical("Key {} of type {} not found.", key, type);
    vxai::terminate();
}
}  // namespace detail

namespace {

// The order is value, minimum, default, maximum, so the first and third numbers must agree for a
// reset to land on the default.
constexpr SliderValue kPrinterLightDefault{0.0f, -150.0f, 0.0f, 150.0f};

constexpr std::array<std::pair<UIValueID, SliderValue>, 4> kSliderDefaults{{
    {UIValueID::kSlider0, {1.0f, 0.0f, 1.0f, 2.0f}},
    {UIValueID::kSlider1, {1.0f, 0.0f, 1.0f, 2.0f}},
    // The grade's neutral pivot (a reset of the row gives the grade Reset All gives).
    {UIValueID::kSlider2, {0.4f, 0.0f, 0.4f, 1.0f}},
    // The grade's temperature is defined on -1500..1500; the slider offers no more.
    {UIValueID::kSlider3, {0.0f, -1500.0f, 0.0f, 1500.0f}},
}};

std::array<std::pair<UIValueID, SliderValue>, 7> PrinterLightDefaults() {
    std::array<std::pair<UIValueID, SliderValue>, 7> out;
    // i runs 0..6, giving the ids 4..10, which are kPrinterLightFirst to kPrinterLightLast.
    for (int i = 0; i < 7; ++i) out[i] = {static_cast<UIValueID>(4 + i), kPrinterLightDefault};
    return out;
}

using Wheel = UIState::ColorWheelTab::ColorWheelAndSlider;

}  // namespace

bool WheelComponentsEqual(float stored, float given) {
    // NaN needs its own branch: a difference with NaN fails every <= test, so two NaNs would
    // otherwise count as a change each time.
    const bool a = std::isnan(stored), b = std::isnan(given);
    if (a || b) return a && b;
    return std::fabs(stored - given) <= 1e-6f;
}

// ---- ColorWheelAndSlider ----

Wheel::ColorWheelAndSlider(ColorWheelValue::ControlMode m)
    : color(NAN, NAN, NAN), master(NAN), mode(m) {
    // The NaN members compare unequal to any real number, so this first reset stores the identity
    // of the mode.
    reset();
}

bool Wheel::reset() { return setColorWheelValue(ColorWheelValue::identity(mode)); }

bool Wheel::setColorWheelValue(const ColorWheelValue& value) {
    bool changed = false;
    const glm::vec3 c = value.normalizedColor();
    if (!WheelComponentsEqual(color.x, c.x) || !WheelComponentsEqual(color.y, c.y) ||
        !WheelComponentsEqual(color.z, c.z)) {
        // One differing component replaces all three, so the stored colour always comes from a
        // single input value.
        color = c;
        changed = true;
    }
    const float m = value.normalizedMasterComponent();
    if (!WheelComponentsEqual(master, m)) {
        master = m;
        changed = true;
    }
    return changed;
}

ColorWheelValue Wheel::getColorWheelValue() const { return ColorWheelValue::fromNormalized(color, master, mode); }

std::array<float, 4> Wheel::getSpinBoxesRGBL() const {
    const glm::vec3 rgb = getColorWheelValue().displayRGB();
    return {rgb.x, rgb.y, rgb.z, ColorWheelValue::rangedMaster(master, mode)};
}

// ---- ColorWheelTab ----

UIState::ColorWheelTab::ColorWheelTab()
    : sliders(kSliderDefaults),
      wheels({{{UIValueID::kLiftWheel, Wheel(ColorWheelValue::Lift)},
               {UIValueID::kGammaWheel, Wheel(ColorWheelValue::Gamma)},
               {UIValueID::kGainWheel, Wheel(ColorWheelValue::Gain)}}}) {}

void UIState::ColorWheelTab::clear() {
    // These ids must be among the constructor's wheel entries, since at() ends the process on an
    // unknown key.
    for (UIValueID id : {UIValueID::kLiftWheel, UIValueID::kGammaWheel, UIValueID::kGainWheel}) wheels.at(id).reset();
    for (const auto& [id, value] : kSliderDefaults) sliders.at(id) = value;
}

// ---- NeuralLookView ----

UIState::NeuralLookView::NeuralLookView() {
    referenceMetaData.max_load_factor(1.0f);
    showLookMetaData.max_load_factor(1.0f);
}

// The metadata, the kept sets and the lists reported by the browsers stay; only the active items,
// the selection and the match control go.
void UIState::NeuralLookView::clear() {
    activeReference.reset();
    activeShowLook.reset();
    selection.clear();
    matchControlValue = 0;
}

// ---- Player ----

void UIState::Player::clear() {
    normalizedTime = 0.0;
    splitPosition = 0.5f;
    popOutViewport = false;
    exposureValue.reset();
    mode = PlayerDisplayMode::kSingle;
    playbackSpeed = 1;
}

void SetColorTuneVariations(UIState::ColorTune& tune, ShotVariationType type, const CDLValue& base) {
    for (int i = 0; i < kNumColorTunePreviewImages; ++i) {
        ShotVariation v = NewCDLForShotVariationType(type, base, i);
        tune.variations[static_cast<std::size_t>(i)] = {std::move(v.cdl), std::move(v.label)};
    }
    // With eleven tiles the integer division gives 5, the unmodified base.
    tune.selectedIndex = kNumColorTunePreviewImages / 2;
}

CDLValue ViewerGradeOfShot(const UIState& ui, const std::string& shotUuid, const CDLValue& shotGrade) {
    const auto& tune = ui.colorTune;
    if (!tune || tune->shotUuid != shotUuid) return shotGrade;
    // An index outside the strip picks the nearest end: -1 reads tile 0.
    const int index = std::clamp(tune->selectedIndex, 0, kNumColorTunePreviewImages - 1);
    return tune->variations[static_cast<std::size_t>(index)].cdl;
}

// Each quad value is the other one with the bits 6 added: 34 | 6 = 38, 68 | 6 = 70, 17 | 6 = 23.
std::int32_t DisplayFlagsForView(PlayerDisplayView view, PlayerDisplayMode mode) {
    const bool quad = mode == PlayerDisplayMode::kQuad;
    switch (view) {
        case PlayerDisplayView::kFlat: return quad ? 38 : 34;
        case PlayerDisplayView::k709: return quad ? 70 : 68;
        case PlayerDisplayView::kView2: return quad ? 23 : 17;
    }
    // Reached only by a view number outside the enumerators, which a static_cast from a widget's
    // integer can produce.
    return quad ? 6 : 0;
}

void UIState::Player::setPreviewView(PlayerDisplayView newView) {
    view = newView;
    displayFlags = DisplayFlagsForView(view, mode);
}

void UIState::Player::setLayout(PlayerDisplayMode newMode) {
    // Adding bits that are already set changes nothing, so repeating the quad layout is harmless.
    if (newMode == PlayerDisplayMode::kQuad) displayFlags |= 6;
    if (newMode == PlayerDisplayMode::kSplit) splitPosition = 0.5f;
    mode = newMode;
}

// Asked while media plays; a media player that is not (or no longer) there
// answers "not checked" instead of ending the process.
static AppToUI::MediaPlayerButtons AskButtons(AppToUI* facade) {
    if (!facade || !facade->getMediaPlayerButtonsFn.isBound()) {
        spdlog::warn("Player: the media player's buttons are not available");
        return {};
    }
    return facade->getMediaPlayerButtonsFn();
}

bool UIState::Player::playing() const { return AskButtons(_appToUI).playing != 0; }

bool UIState::Player::looping() const { return AskButtons(_appToUI).looping != 0; }

// ---- UIState ----

UIState::UIState() : printerLights(PrinterLightDefaults()) { clear(); }

void UIState::clear() {
    for (auto& [id, value] : printerLights) value = kPrinterLightDefault;
    tab.clear();
    timeline.clear();
    neuralLookView.clear();
    player.clear();
    refData.reset();
    referenceImage.reset();
    matchingMode = 1;
    matchingRegion = {};
    exposure = {};
    mouseGradingLatest.reset();
    mouseGradingStart.reset();
    mouseGradingShot.reset();
}

// ---- Reference queries ----

std::optional<std::string> GetX01UUID(const std::optional<std::string>& uuid, UIState* ui) {
    // A set but empty string still counts as given and ends the search here.
    if (uuid) return uuid;
    if (ui->neuralLookView.activeReference) return ui->neuralLookView.activeReference;
    if (ui->refData && ui->refData->params.uid) return ui->refData->params.uid;
    return std::nullopt;
}

// The pointer leads to the live member, so callers test the optional inside it and see later
// resets.
std::optional<RefData>* GetRefData(UIState* ui) { return &ui->refData; }

RefCreateParamsWithSrc GetRefCreateParams(UIState* ui) {
    if (ui->refData) return ui->refData->params;
    return RefCreateParamsWithSrc{};
}

}  // namespace vxai
