/*
 * Converts colour wheels between stored components with a master and a normalised form, in which a
 * Lift, Gamma or Gain component equal to the master sits at 0.5. The templates in the unnamed
 * namespace hold the maths, and the class methods feed them the wheel's rgb, master and mode.
 * Changing a component resets the master to the midpoint of the extremes, while setPreferredMaster
 * normalises the colour against the old master and rebuilds it around the new one. A picked disc
 * point travels through fromPoint, fromPolar and fromNormalized, and cartCoords places a wheel on
 * the disc.
 */
#include "Shared/ColorWheelValue.h"

#include "Shared/Fields.h"
#include "Shared/Hash.h"
#include "Util/Assert.h"
#include "Util/Color.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <tuple>
#include <utility>

namespace vxai {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Clamp in which NaN lands on the lower bound.
float ClampOrLow(float v, float lo, float hi) {
    // The negated comparison is what catches NaN, which fails every ordered comparison; testing v
    // < lo would let it through.
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}

// std::midpoint halves before adding when either magnitude is near the float
// maximum, so the midpoint of two finite values never overflows.
template <class V>
auto Midpoint(const V& rgb) {
    const auto mn = std::min({rgb.x, rgb.y, rgb.z});
    const auto mx = std::max({rgb.x, rgb.y, rgb.z});
    return std::midpoint(mn, mx);
}

// The wheel's slider maths, once for the float value and once for hosts'
// double sliders.
using Mode = ColorWheelValue::ControlMode;

// Lift maps a master of -1..1 linearly to 0..1, while Gamma and Gain take a logarithm, so v must
// lie above -1. A gain master of 1 gives ln 2 / ln 4 = 0.5, and 3 gives 1. FromNormalized and
// rangedMaster undo this, so the three must change together.
template <class T>
T NormalizedMaster(T v, Mode mode) {
    switch (mode) {
    case Mode::Lift: return (v + T(1)) * T(0.5);
    case Mode::Gamma:
    case Mode::Gain: return std::log(v + T(1)) / T(1.3862943611198906);  // ln 4
    default: return v;
    }
}

// Lift uses the offset from the master, Gamma and Gain the ratio to it. A gain of 1.5 at master 1
// gives 0.75. The clamp loses information: any gain above twice the master gives 1. Additive is
// not clamped and can leave 0..1.
template <class T>
T NormalizedValue(T v, T master, Mode mode) {
    switch (mode) {
    case Mode::Gamma:
    case Mode::Gain: return ClampToRange(v / std::max(master, T(0.001)) * T(0.5), T(0), T(1));
    case Mode::Lift: return ClampToRange(v - master + T(0.5), T(0), T(1));
    case Mode::Additive: return v - master;
    }
    return v;
}

// The components and master of the wheel at normalised colour n and master nm.
template <class T, class V>
std::pair<V, T> FromNormalized(const V& n, T nm, Mode mode) {
    switch (mode) {
    case Mode::Lift: {
        const T master = T(2) * nm - T(1);
        V c;
        // In this order (n - 0.5, then the master): a centred component lands on the master exactly.
        for (int i = 0; i < 3; ++i) c[i] = ClampToRange(n[i] - T(0.5) + master, T(-2), T(2));
        return {c, master};
    }
    case Mode::Gamma:
    case Mode::Gain: {
        const T master = std::pow(T(2), T(2) * nm) - T(1);
        // The floor of 0.001 matches the one in NormalizedValue, so both use the same scale when
        // the master is near or below zero.
        const T s = T(2) * std::max(master, T(0.001));
        V c;
        for (int i = 0; i < 3; ++i) c[i] = ClampToRange(n[i] * s, T(0), T(10));
        return {c, master};
    }
    case Mode::Additive: return {n + nm, nm};
    }
    // Not a valid mode: the mapping has no meaning; keep the input as it is.
    return {n, nm};
}

// setPreferredMaster(m) of the wheel (rgb, master).
template <class T, class V>
std::pair<V, T> WithPreferredMaster(const V& rgb, T master, T m, Mode mode) {
    switch (mode) {
    case Mode::Lift:
    case Mode::Gamma:
    case Mode::Gain: {
        // A gain of (3, 1, 1) at master 1 normalises to (1, 0.5, 0.5), the 3 being clamped, and
        // becomes (4, 2, 2) at master 2. Lift keeps offsets in the same way, up to 0.5 either side
        // of the master.
        V n;
        for (int i = 0; i < 3; ++i) n[i] = NormalizedValue(rgb[i], master, mode);
        return FromNormalized(n, NormalizedMaster(m, mode), mode);
    }
    case Mode::Additive: return {rgb - master + m, m};
    }
    return {rgb, m};
}

}  // namespace

float ColorWheelValue::minForMode(ControlMode mode) {
    switch (mode) {
    case Lift: return -1.5f;
    case Gamma:
    case Gain: return 0.01f;
    default: return 0.0f;
    }
}

float ColorWheelValue::maxForMode(ControlMode mode) {
    switch (mode) {
    case Lift: return 1.5f;
    case Gamma:
    case Gain: return 5.0f;
    default: return 1.0f;
    }
}

float ColorWheelValue::minMasterForMode(ControlMode mode) {
    switch (mode) {
    case Lift: return -1.0f;
    case Gamma:
    case Gain: return 0.01f;
    default: return 0.0f;
    }
}

float ColorWheelValue::maxMasterForMode(ControlMode mode) {
    switch (mode) {
    case Lift: return 1.0f;
    case Gamma:
    case Gain: return 5.0f;
    default: return 1.0f;
    }
}

float ColorWheelValue::identityForMode(ControlMode mode) { return mode == Lift ? 0.0f : 1.0f; }

float ColorWheelValue::rangedMaster(float x, ControlMode mode) {
    switch (mode) {
    case Lift: return 2.0f * x - 1.0f;
    case Gamma:
    case Gain: return std::pow(2.0f, 2.0f * x) - 1.0f;
    default: return x;
    }
}

float ColorWheelValue::normalizedMaster(float v, ControlMode mode) { return NormalizedMaster(v, mode); }

// The middle component has no say in the derived master: (0.2, 0.5, 1.0) gets 0.6.
ColorWheelValue::ColorWheelValue(const glm::vec3& rgb, ControlMode mode)
    : _rgb(rgb), _master(Midpoint(rgb)), _mode(mode) {}

ColorWheelValue::ColorWheelValue(const glm::vec3& rgb, float master, ControlMode mode)
    : _rgb(rgb), _master(master), _mode(mode) {}

ColorWheelValue ColorWheelValue::identity(ControlMode mode) {
    const float v = identityForMode(mode);
    return {glm::vec3(v, v, v), v, mode};
}

ColorWheelValue ColorWheelValue::fromNormalized(const glm::vec3& n, float nm, ControlMode mode) {
    const auto [rgb, master] = FromNormalized(n, nm, mode);
    return {rgb, master, mode};
}

ColorWheelValue ColorWheelValue::fromPolar(float angleDegrees, float radius, float master,
                                           ControlMode mode) {
    constexpr double kDegToRad = 0.017453292519943295;
    const double a = angleDegrees;
    // fmod keeps the sign of its first argument, so negative angles, which fromPoint can pass, are
    // made positive here: -30 becomes 330. Zero becomes 360, which the next fmod wraps to a hue of
    // about 0.
    const float radians = a > 0.0 ? float(a * kDegToRad)
                                  : float((360.0 - std::fmod(-a, 360.0)) * kDegToRad);
    const float hue = float(std::fmod(double(radians), kTwoPi) / kTwoPi);
    const float r = ClampOrLow(radius, 0.0f, 1.0f);
    // A radius of 0..1 bends to a saturation of 0..0.25. At lightness 0.5 the full radius gives
    // extremes of 0.375 and 0.625, centred on 0.5, which for Lift, Gamma and Gain becomes the
    // master.
    const float s = (std::pow(2.0f, r) - 1.0f) * 0.25f;
    const glm::vec3 colour = HslToRgb({hue, s, 0.5f});
    return fromNormalized(colour, normalizedMaster(master, mode), mode);
}

ColorWheelValue ColorWheelValue::fromPoint(const glm::vec2& point, float master, ControlMode mode) {
    const double x = 2.0 * double(point.x) - 1.0;
    const double y = 2.0 * double(point.y) - 1.0;
    const float angle = float(std::fmod(std::atan2(y, x) + std::numbers::pi / 3.0, kTwoPi));
    const float degrees = float(double(angle) * 57.29577951308232);
    // The squared radius on purpose: fromPolar's 2^r law is not the inverse of cartCoords.
    const float radius = float(x * x + y * y);
    return fromPolar(degrees, radius, master, mode);
}

ColorWheelValue ColorWheelValue::initAvgFromArray(const std::vector<ColorWheelValue>& cwvs,
                                                  const std::vector<double>& cwws) {
    VXAI_ASSERT(cwws.empty() || cwws.size() == cwvs.size());
    VXAI_ASSERT(!cwvs.empty());
    double sums[3] = {};
    double weightSum = 0.0;
    for (size_t i = 0; i < cwvs.size(); ++i) {
        const double w = cwws.empty() ? 1.0 : cwws[i];
        for (int c = 0; c < 3; ++c) sums[c] += double(cwvs[i]._rgb[c]) * w;
        weightSum += w;
    }
    // Weights that add up to zero would divide by zero, so the count stands in. Reds 1 and 2 with
    // weights 1 and 3 give 7 / 4 = 1.75.
    const double divisor = weightSum == 0.0 ? double(cwvs.size()) : weightSum;
    const glm::vec3 rgb(float(sums[0] / divisor), float(sums[1] / divisor),
                        float(sums[2] / divisor));
    // The master is recomputed from the averaged components, not averaged itself, and the mode
    // comes from the last wheel, so the wheels should share one mode.
    return {rgb, cwvs.back()._mode};
}

float ColorWheelValue::preferredMaster() const { return Midpoint(_rgb); }

void ColorWheelValue::setRed(float v) {
    _rgb.x = v;
    _master = Midpoint(_rgb);
}
void ColorWheelValue::setGreen(float v) {
    _rgb.y = v;
    _master = Midpoint(_rgb);
}
void ColorWheelValue::setBlue(float v) {
    _rgb.z = v;
    _master = Midpoint(_rgb);
}
void ColorWheelValue::set(const glm::vec3& rgb) {
    _rgb = rgb;
    _master = Midpoint(_rgb);
}

void ColorWheelValue::setPreferredMaster(float m) {
    std::tie(_rgb, _master) = WithPreferredMaster(_rgb, _master, m, _mode);
}

ColorWheelValue::Sliders ColorWheelValue::slidersFor(const glm::dvec3& rgb, std::optional<double> master,
                                                     ControlMode mode) {
    // Everything stays in double, so a host's sliders keep their precision. A given master moves
    // the wheel from its midpoint: Lift (0.1, 0.2, 0.3) with master 0.4 gives (0.3, 0.4, 0.5).
    std::pair<glm::dvec3, double> wheel{rgb, Midpoint(rgb)};
    if (master) wheel = WithPreferredMaster(rgb, wheel.second, *master, mode);
    return {wheel.second, wheel.first.x, wheel.first.y, wheel.first.z};
}

float ColorWheelValue::normalizedValue(float v) const { return NormalizedValue(v, _master, _mode); }

glm::vec3 ColorWheelValue::normalizedColor() const {
    return {normalizedValue(_rgb.x), normalizedValue(_rgb.y), normalizedValue(_rgb.z)};
}

glm::vec2 ColorWheelValue::cartCoords() const {
    // The HSL conversion takes colours within 0..1 only. An additive wheel (or a
    // NaN from damaged data) can leave that range: it is placed by its colour
    // clamped into the cube, NaN counting as 0.
    glm::vec3 n = normalizedColor();
    for (int i = 0; i < 3; ++i) n[i] = ClampOrLow(n[i], 0.0f, 1.0f);
    const glm::vec3 hsl = RgbToHsl(n);
    // A hue of 0 (red) lies at 120 degrees.
    const float a = float((double(hsl.x) + 0.3333333333333333) * 2.0 * std::numbers::pi);
    // The square root moves low saturations away from the centre, and normalizedPolarCoordinate
    // squares the distance to get the saturation back. Grey has saturation 0 and lands on (0.5,
    // 0.5).
    const float r = std::sqrt(hsl.y);
    return {(std::cos(a) * r + 1.0f) * 0.5f, (std::sin(a) * r + 1.0f) * 0.5f};
}

glm::vec2 ColorWheelValue::normalizedPolarCoordinate() const {
    const glm::vec2 p = cartCoords();
    const float x = 2.0f * p.x - 1.0f;
    const float y = 2.0f * p.y - 1.0f;
    const float angle =
        float(std::fmod(std::atan2(double(y), double(x)) + 1.0471975511965979, kTwoPi));
    return {x * x + y * y, angle};
}

bool ColorWheelValue::isIdentity() const {
    switch (_mode) {
    case Lift: return _rgb.x == 0.0f && _rgb.y == 0.0f && _rgb.z == 0.0f;
    case Gamma:
    case Gain: return _rgb.x == 1.0f && _rgb.y == 1.0f && _rgb.z == 1.0f;
    case Additive: return true;
    }
    return false;
}

// Components and master are clamped separately, so the master may stop being the midpoint: Lift
// (3, 0, 0) with master 1.5 becomes (1.5, 0, 0) with master 1.
void ColorWheelValue::clampToRange() {
    const float lo = minForMode(_mode), hi = maxForMode(_mode);
    for (int i = 0; i < 3; ++i) _rgb[i] = ClampToRange(_rgb[i], lo, hi);
    _master = ClampToRange(_master, minMasterForMode(_mode), maxMasterForMode(_mode));
}

// Covers the same fields as operator==, mode included, so wheels that are equal by isEqualTo alone
// can hash differently.
uint64_t ColorWheelValue::hash() const {
    uint64_t seed = HashValue(_rgb.x);
    seed = HashCombine(seed, HashValue(_rgb.y));
    seed = HashCombine(seed, HashValue(_rgb.z));
    seed = HashCombine(seed, HashValue(_master));
    return HashCombine(seed, HashValue(int32_t(_mode)));
}

bool ColorWheelValue::operator==(const ColorWheelValue& o) const { return isEqualTo(o) && _mode == o._mode; }

bool ColorWheelValue::isEqualTo(const ColorWheelValue& o) const {
    return _rgb.x == o._rgb.x && _rgb.y == o._rgb.y && _rgb.z == o._rgb.z && _master == o._master;
}

}  // namespace vxai
