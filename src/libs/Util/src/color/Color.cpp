/*
 * Converts colours between RGB, HSL and a log-based L, alpha, beta space, and packs RGBA into one
 * word with ten bits per colour channel and two for alpha. The HSL functions take and return hue
 * in 0..1 but work in sixths of the circle. The A2BGR10 constructors build the word through Pack,
 * and the read functions undo its layout.
 */
#include "Util/Color.h"

#include "Util/Assert.h"

#include <algorithm>
#include <cmath>

namespace vxai {
namespace {

// Clamp in which NaN lands on the lower bound: std::clamp would pass it on.
float ClampOrLow(float v, float lo, float hi) {
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}

// vH is a hue in sixths of the circle.
double HueToRgb(double v1, double v2, double vH) {
    // One turn is enough, as HslToRgb passes values from -2 to 8.
    if (vH < 0.0)
        vH += 6.0;
    else if (vH > 6.0)
        vH -= 6.0;
    VXAI_ASSERT(0 <= vH && vH <= 6);
    if (vH < 1.0) return std::lerp(v1, v2, vH);
    if (vH < 3.0) return v2;
    if (vH < 4.0) return std::lerp(v1, v2, 4.0 - vH);
    return v1;
}

}  // namespace

glm::vec3 RgbToHsl(const glm::vec3& rgb) {
    const float r = rgb.x, g = rgb.y, b = rgb.z;
    // std::min/max may skip a NaN depending on its position; make it reach the check.
    const bool hasNaN = std::isnan(r) || std::isnan(g) || std::isnan(b);
    const float min = hasNaN ? r + g + b : std::min({r, g, b});
    const float max = std::max({r, g, b});
    VXAI_ASSERT(0 <= min && max <= 1);
    const float d = max - min;
    // Greys leave here with hue 0, which also keeps the divisors below from being zero.
    if (d == 0.0f) return {0.0f, 0.0f, min};
    const float l = (max + min) / 2.0f;
    const float s = l < 0.5f ? d / (max + min) : d / (2.0f - max - min);
    VXAI_ASSERT(0 <= s && s <= 1);
    float h;
    // The largest channel sets the base (0, 2 or 4) and the other two the offset. For (1, 0, 0.5)
    // the offset is -0.5, moved up to 5.5, so the hue is about 0.917.
    if (r >= g && r >= b) {
        h = (g - b) / d;
        if (g < b) h += 6.0f;
    } else if (g >= b) {
        h = (b - r) / d + 2.0f;
    } else {
        h = (r - g) / d + 4.0f;
    }
    VXAI_ASSERT(0 <= h && h <= 6);
    return {h / 6.0f, s, l};
}

glm::vec3 HslToRgb(const glm::vec3& hsl) {
    const float s = ClampOrLow(hsl.y, 0.0f, 1.0f);
    const float l = ClampOrLow(hsl.z, 0.0f, 1.0f);
    if (s == 0.0f) return {l, l, l};
    const double L = l, S = s;
    // v2 is the highest channel and v1 the lowest, with L midway: L 0.75 and S 1 give 1 and 0.5.
    const double v2 = L < 0.5 ? L * (1.0 + S) : (L + S) - L * S;
    VXAI_ASSERT(0 <= v2 && v2 <= 1);
    const double v1 = 2.0 * L - v2;
    VXAI_ASSERT(0 <= v1 && v1 <= 1);
    // Hue is clamped, not wrapped: 1.25 acts as 1, which is red like 0.
    const double h6 = double(ClampOrLow(hsl.x, 0.0f, 1.0f)) * 6.0;
    // The channels read one curve a third of a circle apart.
    return {float(HueToRgb(v1, v2, h6 + 2.0)), float(HueToRgb(v1, v2, h6)),
            float(HueToRgb(v1, v2, h6 - 2.0))};
}

glm::vec3 RgbToLAlphaBeta(const glm::vec3& rgb) {
    const float r = rgb.x, g = rgb.y, b = rgb.z;
    // Each row's weights sum to nearly 1, so greys end up with alpha and beta close to 0.
    const float lc = 0.3811f * r + 0.5783f * g + 0.0402f * b;
    const float mc = 0.1967f * r + 0.7244f * g + 0.0782f * b;
    const float sc = 0.0241f * r + 0.1288f * g + 0.8444f * b;
    // Shifted by one so that black stays finite: log10(x + 1).
    const float l1 = std::log2(lc + 1.0f) / 3.321928f;
    const float m1 = std::log2(mc + 1.0f) / 3.321928f;
    const float s1 = std::log2(sc + 1.0f) / 3.321928f;
    return {0.57735026f * (l1 + m1 + s1), 0.4082483f * (l1 + m1) - 0.8164966f * s1,
            0.70710677f * (l1 - m1)};
}

namespace {
constexpr uint32_t kMask10 = 0x3FF;

// A NaN or huge component would make the integer conversion undefined; it packs as 0.
uint32_t ToBits(float p) { return std::fabs(p) < 1e18f ? uint32_t(int64_t(p)) : 0u; }
// Truncates: 0.5 gives 511. The mask wraps instead of clamping, so components belong in 0..1.
uint32_t Field10(float v) { return ToBits(v * 1023.0f) & kMask10; }

// Red sits in the lowest bits and alpha in the top two; the masks stop a field spilling into its
// neighbour.
uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return (r & kMask10) | ((g & kMask10) << 10) | ((b & kMask10) << 20) | ((a & 3u) << 30);
}
}  // namespace

// Alpha has four levels: 0.5 is stored as 1 and reads back as a third.
A2BGR10::A2BGR10(const glm::vec4& rgba)
    : _value(Pack(Field10(rgba.x), Field10(rgba.y), Field10(rgba.z),
                  ToBits(rgba.w * 3.0f))) {}

A2BGR10::A2BGR10(const glm::vec3& rgb)
    : _value(Pack(Field10(rgb.x), Field10(rgb.y), Field10(rgb.z), 3u)) {}

A2BGR10::A2BGR10(const glm::u8vec3& rgb) {
    constexpr float k = 1023.0f / 255.0f;  // 4.0117645f
    _value = Pack(uint32_t(float(rgb.x) * k), uint32_t(float(rgb.y) * k),
                  uint32_t(float(rgb.z) * k), 3u);
}

glm::vec4 A2BGR10::toRGBA() const {
    return {float(_value & kMask10) / 1023.0f, float((_value >> 10) & kMask10) / 1023.0f,
            float((_value >> 20) & kMask10) / 1023.0f, float(_value >> 30) / 3.0f};
}

glm::vec3 A2BGR10::toRGB() const {
    return {float(_value & kMask10) / 1023.0f, float((_value >> 10) & kMask10) / 1023.0f,
            float((_value >> 20) & kMask10) / 1023.0f};
}

// Drops alpha and truncates: a stored 513 scales to 127.87 and becomes 127.
glm::u8vec3 A2BGR10::toRGB24() const {
    constexpr float k = 255.0f / 1023.0f;  // 0.24926686f
    return {uint8_t(float(_value & kMask10) * k), uint8_t(float((_value >> 10) & kMask10) * k),
            uint8_t(float((_value >> 20) & kMask10) * k)};
}

}  // namespace vxai
