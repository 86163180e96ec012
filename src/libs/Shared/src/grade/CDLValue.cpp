/*
 * Converts a grade made of lift, gamma and gain wheels, printer lights, temperature and contrast
 * into slope, offset, power and saturation, and back again. SOPValue::fromCDLValue is the central
 * step: the struct export, the text dictionary and the LUT generator all start from its result.
 * The way back is not a full inverse, since temperature and contrast are already folded into slope
 * and offset and return as neutral settings.
 */
#include "Shared/CDLValue.h"

#include <fmt/format.h>

#include "PixelMath/cdl/AscCdl.h"
#include "Shared/Hash.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace vxai {
namespace {

using Mode = ColorWheelValue::ControlMode;

// Exact comparison without tolerance, so a component that is only nearly 1 does not count as
// neutral.
bool Equal(const glm::vec3& a, const glm::vec3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// k = tan(angle), slope * k, offset * k + (1 - k) * pivot, all in single precision.
void ApplyContrast(SOPValue& sop, float k, double pivot) {
    // The added term holds the pivot still. With slope 1, offset 0, k 2 and pivot 0.4 the result
    // is slope 2 and offset -0.4, so 0.4 maps to 0.4 while values around it spread apart. This
    // acts on the line before the power is applied.
    const float p = float(pivot);
    for (int c = 0; c < 3; ++c) {
        sop.slope[c] = sop.slope[c] * k;
        sop.offset[c] = sop.offset[c] * k + (1.0f - k) * p;
    }
}

// Only saturation is carried over. Temperature and contrast must stay neutral, because the slope
// and offset already contain them and a second conversion would apply them twice.
CDLValue BaseForSOP(const SOPValue& sop) {
    CDLValue cdl;  // neutral: empty label, temperature 0, contrast 1, pivot 0.4
    cdl.saturation = double(sop.saturation);
    return cdl;
}

}  // namespace

// ---------------------------------------------------------------- CDLValue

bool CDLValue::isIdentityCDL() const {
    // The pivot counts even though it has no effect at contrast 1, so a grade with nothing but a
    // moved pivot is not an identity.
    return liftValue.isIdentity() && gammaValue.isIdentity() && gainValue.isIdentity() &&
           plValue.isZero() && saturation == 1.0 && contrast == 1.0 && pivot == 0.4 &&
           temperature == 0.0;
}

bool CDLValue::isIdentityLGG() const {
    return Equal(liftValue.displayRGB(), glm::vec3(0.0f)) &&
           Equal(gammaValue.displayRGB(), glm::vec3(1.0f)) &&
           Equal(gainValue.displayRGB(), glm::vec3(1.0f));
}

// Requires non-zero printer lights and neutral wheels. Contrast, temperature and saturation are
// not looked at.
bool CDLValue::isPLOnly() const { return plValue.isZero() ? false : isIdentityLGG(); }

SOPValue CDLValue::sopValue() const { return SOPValue::fromCDLValue(*this); }

CDLValue CDLValue::lggOnlyCDL() const {
    // With nothing to fold into the wheels the grade is returned as it is, label included. The
    // pivot needs no test because it does nothing at contrast 1.
    if (plValue.isZero() && contrast == 1.0 && temperature == 0.0) return *this;
    return SOPValue::fromCDLValue(*this).lggOnlyCDL();
}

CDLValue CDLValue::printerLightsOnlyCDL() const {
    if (isPLOnly()) return *this;
    return SOPValue::fromCDLValue(*this).printerLightsOnlyCDL();
}

void CDLValue::clampToRange() { ClampFields(*this); }

bool CDLValue::operator==(const CDLValue& o) const { return EqualFields(*this, o); }

// Compares the wheels through their own isEqualTo and leaves cdlLabel out.
bool CDLValue::isEqualTo(const CDLValue& o) const {
    return plValue == o.plValue && liftValue.isEqualTo(o.liftValue) && gammaValue.isEqualTo(o.gammaValue) &&
           gainValue.isEqualTo(o.gainValue) && temperature == o.temperature && saturation == o.saturation &&
           contrast == o.contrast && pivot == o.pivot && errorValue == o.errorValue;
}

// ---------------------------------------------------------------- SOPValue

SOPValue SOPValue::fromCDLValue(const CDLValue& cdl) {
    const glm::vec3 L = cdl.liftValue.displayRGB();
    const glm::vec3 Ga = cdl.gammaValue.displayRGB();
    const glm::vec3 G = cdl.gainValue.displayRGB();
    const PrinterLightsValue& pl = cdl.plValue;
    const float Y = float(pl.luma);
    const float R = pl.rgb.x, Gr = pl.rgb.y, B = pl.rgb.z;
    const float C = pl.cmy.x, M = pl.cmy.y, Ye = pl.cmy.z;

    SOPValue sop;
    for (int c = 0; c < 3; ++c) {
        // Lift is the output at black relative to gain, and gain is the output at white. Lift 0.1
        // and gain 1.2 give slope 1.08 and, below, offset 0.12, so 0 maps to 0.12 and 1 maps to
        // 1.2. Power is the reciprocal of gamma, so gamma 2 becomes 0.5.
        sop.slope[c] = float((1.0 - double(L[c])) * double(G[c]));
        sop.power[c] = 1.0f / Ga[c];
    }
    sop.saturation = float(cdl.saturation);
    // Cyan lifts green and blue, magenta red and blue, yellow red and green.
    sop.offset.x = L.x * G.x + Y + R + (Ye + M);
    sop.offset.y = L.y * G.y + Y + Gr + (C + Ye);
    sop.offset.z = L.z * G.z + Y + B + (M + C);

    if (cdl.temperature != 0.0) {
        // 0 at -1500 (cool), 0.5 at 0, 1 at +1500 (warm).
        const double t = (cdl.temperature + 1500.0) / 3000.0;
        // All three factors meet at about 1 for temperature 0, which is why that case is skipped.
        // At +1500 they are 1.07, 0.99 and 0.86; at -1500 they are 0.93, 1.01 and 1.14. Values
        // beyond that range extrapolate, as t is not clamped.
        const double factor[3] = {0.93 + 0.14 * t, 1.01 - 0.020000000000000018 * t,
                                  1.14 - 0.2799999999999999 * t};
        // Scaled by the factor to the channel's gamma, so that after the power
        // the channel is multiplied by the factor itself.
        for (int c = 0; c < 3; ++c)
            sop.slope[c] = float(double(sop.slope[c]) *
                                 std::pow(factor[c], 1.0 / double(sop.power[c])));
    }
    // Contrast comes last because it scales the finished line, printer lights and temperature
    // included.
    if (cdl.contrast != 1.0) {
        // Clamped below 2 so that the tangent stays finite (at most about 127324).
        const double angle = ClampToRange(cdl.contrast, 0.0, 1.99999) * std::numbers::pi * 0.25;
        // Contrast 1 corresponds to 45 degrees and k = 1. Contrast 1.5 gives k of about 2.414, and
        // contrast 0 gives k = 0, which flattens everything to the pivot.
        ApplyContrast(sop, float(std::tan(angle)), cdl.pivot);
    }
    return sop;
}

// Differs from fromCDLValue in two ways: temperature is ignored, and the printer lights act as
// lift, so they are scaled by gain and also lower the slope. With neutral wheels and luma 0.1 this
// gives slope 0.9 and offset 0.1, where fromCDLValue gives slope 1 and offset 0.1.
SOPValue SOPValue::fromLegacyCDLValue(const CDLValue& cdl) {
    const glm::vec3 L = cdl.liftValue.displayRGB();
    const glm::vec3 Ga = cdl.gammaValue.displayRGB();
    const glm::vec3 G = cdl.gainValue.displayRGB();
    const PrinterLightsValue& pl = cdl.plValue;
    const float C = pl.cmy.x, M = pl.cmy.y, Ye = pl.cmy.z;
    // The printer lights fold into an effective lift.
    const double E[3] = {
        double(L.x) + pl.luma + double(pl.rgb.x) + double(Ye + M),
        double(L.y) + pl.luma + double(pl.rgb.y) + double(C + Ye),
        double(L.z) + pl.luma + double(pl.rgb.z) + double(M + C),
    };
    SOPValue sop;
    for (int c = 0; c < 3; ++c) {
        sop.slope[c] = float((1.0 - E[c]) * double(G[c]));
        sop.offset[c] = float(E[c] * double(G[c]));
        sop.power[c] = 1.0f / Ga[c];
    }
    sop.saturation = float(cdl.saturation);
    if (cdl.contrast != 1.0) {
        // The same limits as in fromCDLValue, with the angle for 1.99999 written out as a
        // constant.
        double angle;
        if (cdl.contrast < 0.0)
            angle = 0.0;
        else if (cdl.contrast > 1.99999)
            angle = 1.5707884728132626;
        else
            angle = cdl.contrast * std::numbers::pi * 0.25;
        ApplyContrast(sop, float(std::tan(angle)), cdl.pivot);
    }
    return sop;
}

// Inverts slope = (1 - lift) * gain and offset = lift * gain.
CDLValue SOPValue::lggOnlyCDL() const {
    CDLValue cdl = BaseForSOP(*this);
    // Adding the two cancels the lift: (1 - lift) * gain + lift * gain = gain. Slope 1.08 and
    // offset 0.12 give gain 1.2, and 0.12 / 1.2 returns lift 0.1. The sum must be non-zero in each
    // channel for that division.
    const glm::vec3 gain = slope + offset;
    cdl.liftValue = ColorWheelValue::fromRgb(offset / gain, Mode::Lift);
    cdl.gammaValue = ColorWheelValue::fromRgb(1.0f / power, Mode::Gamma);
    cdl.gainValue = ColorWheelValue::fromRgb(gain, Mode::Gain);
    return cdl;
}

// Keeps the offset and drops slope and power. All of the offset goes into rgb, with luma and cmy
// left at their defaults.
CDLValue SOPValue::printerLightsOnlyCDL() const {
    CDLValue cdl = BaseForSOP(*this);
    cdl.plValue.rgb = offset;
    return cdl;
}

CDLValue SOPValue::printerLightsPreferredCDL() const {
    CDLValue cdl = BaseForSOP(*this);
    // At a slope of exactly 1 the offset can be expressed by printer lights alone. An offset of
    // 0.05 then stays 0.05 in rgb, where the other branch would need gain 1.05 and lift of about
    // 0.0476. Gamma is set the same way in both cases.
    if (Equal(slope, glm::vec3(1.0f))) {
        cdl.plValue.rgb = offset;
        cdl.gainValue.set(glm::vec3(1.0f));
        cdl.liftValue.set(glm::vec3(0.0f));
    } else {
        const glm::vec3 gain = slope + offset;
        cdl.liftValue.set(offset / gain);
        cdl.gainValue.set(gain);
    }
    cdl.gammaValue.set(1.0f / power);
    return cdl;
}

void CDLValue::populateStruct(SOPBlock* block) const {
    if (!block)
        return;
    const SOPValue sop = sopValue();
    for (int c = 0; c < 3; ++c) {
        block->slope[c] = sop.slope[c];
        block->offset[c] = sop.offset[c];
        block->power[c] = sop.power[c];
    }
    // The block's arrays have a fourth element that the loop does not reach, so it is set here and
    // never left with old contents.
    block->slope[3] = block->offset[3] = block->power[3] = 0.0f;
    block->saturation = float(saturation);
}

// Numbers are fixed at five decimals, so 1 is written as 1.00000. Being a std::map, the result
// iterates in key order, with Offset first and Slope last.
std::map<std::string, std::string> CDLValue::createCDLValsDict() const {
    const SOPValue sop = sopValue();
    auto triple = [](const glm::vec3& v) { return fmt::format("{:0.5f} {:0.5f} {:0.5f}", v.r, v.g, v.b); };
    return {{"Slope", triple(sop.slope)},
            {"Offset", triple(sop.offset)},
            {"Power", triple(sop.power)},
            {"Saturation", fmt::format("{:0.5f}", saturation)}};
}

std::string CDLValue::description() const {
    auto wheel = [](const ColorWheelValue& w) {
        const glm::vec3 c = w.displayRGB();
        return fmt::format("{{{:0.4f}, {:0.4f}, {:0.4f}}}", c.r, c.g, c.b);
    };
    // The text includes the object's address, so two equal grades print differently. Printer
    // lights, temperature and pivot are not shown.
    return fmt::format("<CDLValue {}: Label: {}, Lift: {} Gamma: {} Gain: {} Sat: {:0.3f} Con: {:0.3f}>",
                       static_cast<const void*>(this), cdlLabel, wheel(liftValue), wheel(gammaValue),
                       wheel(gainValue), saturation, contrast);
}

SOPValueStruct SOPValue::toSOPValueStruct() const {
    SOPValueStruct s;
    for (int c = 0; c < 3; ++c) {
        s.slope[c] = slope[c];
        s.offset[c] = offset[c];
        s.power[c] = power[c];
    }
    s.saturation = saturation;
    return s;
}

bool SOPValue::operator==(const SOPValue& o) const {
    return Equal(slope, o.slope) && Equal(offset, o.offset) && Equal(power, o.power) &&
           saturation == o.saturation;
}

// ---------------------------------------------------------------- GenerateLUT

std::vector<float> GenerateLUT(const CDLValue& cdl, int size) {
    if (size < 0) throw std::length_error("GenerateLUT: negative size");
    const int64_t n = size;
    // The float count has to fit an int32. The largest grid within that limit is 812 per side; 813
    // would need 2149471188 floats.
    if (4 * n * n * n > std::numeric_limits<int32_t>::max())
        throw std::length_error("GenerateLUT: size too large");
    std::vector<float> lut(size_t(4 * n * n * n), 0.0f);
    if (n == 0) return lut;

    const SOPValue sop = SOPValue::fromCDLValue(cdl);
    // A one-entry grid has the coordinate 0 / 0: NaN, which grades to 0.
    std::vector<float> coord(static_cast<size_t>(n));
    // Dividing for each entry, instead of adding up a step, makes the ends exactly 0 and 1.
    for (int64_t i = 0; i < n; ++i) coord[size_t(i)] = float(double(i) / double(n - 1));

    // The kernels' CDL: clamped to 0..1 before the power, as the ASC CDL does
    // (an even power would otherwise fold negative values back up into the
    // image), after it and after the saturation; NaN counts as 0.
    const color::SopParams p = color::MakeSopParams(sop);
    size_t at = 0;
    // Red varies fastest and blue slowest, so the entry for r, g, b starts at 4 * (r + n * (g + n
    // * b)). For n = 2 the second entry is the graded full red.
    for (int64_t b = 0; b < n; ++b) {
        for (int64_t g = 0; g < n; ++g) {
            for (int64_t r = 0; r < n; ++r) {
                float v[3] = {coord[size_t(r)], coord[size_t(g)], coord[size_t(b)]};
                color::ApplySop(p, v[0], v[1], v[2]);
                for (int c = 0; c < 3; ++c) lut[at++] = v[c];
                lut[at++] = 1.0f;
            }
        }
    }
    return lut;
}

}  // namespace vxai

// Unordered containers need equal keys to have equal hashes, so HashFields must not take in a
// field that operator== ignores.
size_t std::hash<vxai::CDLValue>::operator()(const vxai::CDLValue& v) const noexcept {
    return size_t(vxai::HashFields(v));
}
