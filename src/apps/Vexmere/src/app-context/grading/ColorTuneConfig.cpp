/*
 * Builds the preview grades by copying the whole grade and moving one attribute by a signed number
 * of steps, then clamping it, or wrapping it for a hue. Wheel colours go through HSL and back,
 * with master and mode carried over. `ColorWheel` converts between colour and puck position; its
 * two directions must stay inverse in hue and saturation, while `setXY` always sets lightness to
 * 0.5.
 */
#include "app-context/grading/ColorTuneConfig.h"

#include "Util/Assert.h"
#include "Util/Color.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace vxai {

namespace {

// Indexed by the enum's integer value, so the order must follow `ShotVariationType`.
constexpr std::array<const char*, 7> kVariationNames = {"Exposure",    "Density", "Contrast",  "Color",
                                                        "Temperature", "Tint",    "Saturation"};

// The wheel with its normalised colour replaced; master and mode kept.
ColorWheelValue WithColour(const ColorWheelValue& wheel, const glm::vec3& hsl) {
    return ColorWheelValue::fromNormalized(HslToRgb(hsl), wheel.normalizedMasterComponent(), wheel.controlMode());
}

glm::vec3 Hsl(const ColorWheelValue& wheel) {
    return RgbToHsl(wheel.normalizedColor());
}

// Gain and lift wheels: a neutral wheel turns to a fixed hue.
ColorWheelValue SaturateTinted(const ColorWheelValue& wheel, float d, float hueUp, float hueDown, float neutralGain) {
    glm::vec3 hsl = Hsl(wheel);
    // Below this saturation the wheel's own hue carries next to nothing, so the direction of the
    // step picks one, and saturation grows either way. A grey gain wheel three steps up has d =
    // 0.03 and gets hue 0.0525 and saturation 0.025 + 0.03 = 0.055.
    if (hsl.y < 0.025f) {
        hsl.x = d > 0 ? hueUp : hueDown;
        hsl.y = std::clamp(0.025f + neutralGain * std::abs(d), 0.0f, 1.0f);
    } else {
        // A coloured wheel keeps its hue and stops at grey: saturation 0.04 with d = -0.05 gives
        // 0.
        hsl.y = std::clamp(hsl.y + d, 0.0f, 1.0f);
    }
    return WithColour(wheel, hsl);
}

}  // namespace

std::string GetRoundedString(double value, bool withSign, int decimals) {
    return withSign ? fmt::format("{:+.{}f}", value, decimals) : fmt::format("{:.{}f}", value, decimals);
}

ShotVariation NewCDLForShotVariationType(const ShotVariationType& type, const CDLValue& cdl, int offset) {
    VXAI_ASSERT(0 <= offset && offset < kNumColorTunePreviewImages);
    // Returned as it is, without a rounding trip through HSL.
    if (offset == 5) return {"Current Version", cdl};
    const int t = static_cast<int>(type);
    // An enum can hold a number outside its names; this check also guards the index into
    // `kVariationNames` below.
    if (t < 0 || t > 6) ::vxai::detail::AssertFailed("Invalid Attribute Specified!", __FILE__, __LINE__);

    // Runs from -5 to 5, never 0 here.
    const int s = offset - 5;
    CDLValue out = cdl;
    std::string value;
    switch (type) {
        case ShotVariationType::Exposure:
            out.plValue.luma = std::clamp(cdl.plValue.luma + s * 0.013333333333333334, -1.0, 1.0);
            value = GetRoundedString(PrinterLightsValue::pointsForNormalizedValue(out.plValue.luma), true, 2);
            break;
        case ShotVariationType::Density: {
            const ColorWheelValue& g = cdl.gammaValue;
            // A master of 0.5 five steps down becomes 0.4; the caption shows it in the units of
            // the wheel's mode.
            const float m = std::clamp(g.normalizedMasterComponent() + 0.02f * static_cast<float>(s), 0.0f, 1.0f);
            out.gammaValue = ColorWheelValue::fromNormalized(g.normalizedColor(), m, g.controlMode());
            value = GetRoundedString(ColorWheelValue::rangedMaster(m, g.controlMode()), false, 2);
            break;
        }
        case ShotVariationType::Contrast:
            out.contrast = std::clamp(cdl.contrast + 0.02 * s, 0.0, 2.0);
            // The caption gives the step, not the result: a contrast of 1.98 five steps up is
            // clamped to 2.0 and still reads +0.10.
            value = GetRoundedString(0.02 * s, true, 2);
            break;
        case ShotVariationType::Color: {
            const float d = 0.01f * static_cast<float>(s);
            // On neutral wheels gain and lift take roughly opposite hues, swapping sides with the
            // sign of d.
            out.gainValue = SaturateTinted(cdl.gainValue, d, 0.0525f, 0.525f, 1.0f);
            out.liftValue = SaturateTinted(cdl.liftValue, d, 0.525f, 0.025f, 0.2f);
            glm::vec3 gamma = Hsl(cdl.gammaValue);
            // A grey gamma wheel has no hue to strengthen, so it stays grey.
            if (gamma.y > 0) gamma.y = std::clamp(gamma.y + d, 0.0f, 1.0f);
            out.gammaValue = WithColour(cdl.gammaValue, gamma);
            value = GetRoundedString(d, true, 2);
            break;
        }
        case ShotVariationType::Temperature:
            out.temperature = std::clamp(cdl.temperature + 50.0 * s, -4500.0, 4500.0);
            value = GetRoundedString(out.temperature, true, 2);
            break;
        case ShotVariationType::Tint: {
            glm::vec3 hsl = Hsl(cdl.gainValue);
            float h = hsl.x - 0.04f * static_cast<float>(s);
            // Wraps around the hue circle: hue 0.1 five steps up is -0.1, then 0.9. The `fmod`
            // matters for a tiny negative hue, where adding 1 rounds to exactly 1 and must become
            // 0.
            if (h < 0) h = std::fmod(h + 1.0f, 1.0f);
            else if (h > 1) h = std::fmod(h, 1.0f);
            const float sat = hsl.y;
            // Turning the hue of a grey wheel would show nothing, so saturation is raised to at
            // least 0.03. Near-grey colours also get lightness 0.5, since black or white stays
            // colourless at any saturation.
            hsl = {h, std::max(sat, 0.03f), sat < 0.01f ? 0.5f : hsl.z};
            out.gainValue = WithColour(cdl.gainValue, hsl);
            value = GetRoundedString(static_cast<float>(s) * 0.04f * 360.0f, true, 2);
            break;
        }
        case ShotVariationType::Saturation:
            out.saturation = std::clamp(cdl.saturation + 0.02 * s, 0.0, 2.0);
            value = GetRoundedString(0.02 * s, true, 2);
            break;
    }
    return {fmt::format("{}: {}", kVariationNames[static_cast<size_t>(t)], value), out};
}

namespace {
constexpr double kThird = 0.3333333432674408;  // 1/3 in single precision
}

glm::vec2 ColorWheel::getXY() const {
    const glm::vec3 hsl = RgbToHsl(_rgb);
    // The third of a turn puts red, hue 0, at 120 degrees.
    const float angle = static_cast<float>((hsl.x + kThird) * 2.0 * std::numbers::pi);
    const float radius = std::sqrt(hsl.y);
    return {radius * std::cos(angle), radius * std::sin(angle)};
}

bool ColorWheel::setXY(const glm::vec2& xy) {
    const float a = std::atan2(xy.y, xy.x);
    // Adds 240 degrees, which undoes the 120 of `getXY` modulo a full turn: red at 120 gives 360,
    // so hue 0. As `atan2` is never below -180 degrees, the sum stays positive and `fmod` needs no
    // correction.
    const float sum = static_cast<float>(a + std::numbers::pi + std::numbers::pi * kThird);
    const float hue = static_cast<float>(std::fmod(static_cast<double>(sum), 2.0 * std::numbers::pi) /
                                         (2.0 * std::numbers::pi));
    // The squared radius, undoing the square root in `getXY`: radius 0.5 gives 0.25. Positions
    // outside the circle count as on its rim.
    const float sat = std::min(xy.x * xy.x + xy.y * xy.y, 1.0f);
    const glm::vec3 rgb = HslToRgb({hue, sat, 0.5f});
    bool same = true;
    for (int c = 0; c < 3; ++c) {
        const bool nanA = std::isnan(rgb[c]), nanB = std::isnan(_rgb[c]);
        // NaN in both counts as equal, in only one as a change.
        if (nanA || nanB) same = same && nanA && nanB;
        else same = same && std::abs(rgb[c] - _rgb[c]) <= 1e-6f;
    }
    if (same) return false;
    _rgb = rgb;
    return true;
}

}  // namespace vxai
