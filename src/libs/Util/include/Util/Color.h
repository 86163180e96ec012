#pragma once
// Small colour conversions shared by the grade values and the image code.
//
// Pure functions and a plain value type: safe from any thread.

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <glm/gtc/type_precision.hpp>

#include <cstdint>

namespace vxai {

// RGB (each 0..1) to (hue, saturation, lightness), each 0..1; hue is a fraction
// of the full circle (0 red, 1/3 green, 2/3 blue). Ties between the largest
// components go to red, then green. A component outside 0..1 (or NaN) is a
// caller's fault and a fatal assertion: sanitise values from outside first.
glm::vec3 RgbToHsl(const glm::vec3& rgb);

// (hue, saturation, lightness) to RGB. Hue, saturation and lightness are clamped
// to 0..1 first; a NaN among them counts as 0.
glm::vec3 HslToRgb(const glm::vec3& hsl);

// RGB to the l-alpha-beta space of Reinhard et al. (2001), with log10(x + 1) in
// place of the published log10(x) so that black maps to (0, 0, 0).
glm::vec3 RgbToLAlphaBeta(const glm::vec3& rgb);

// One 32-bit pixel of the 10-bit texel format: R in bits 0-9, G 10-19, B 20-29,
// A 30-31. Conversions to integers truncate toward zero and keep the low bits
// of the field (no clamping): pass components within 0..1.
class A2BGR10 {
public:
    A2BGR10() = default;
    explicit A2BGR10(const glm::vec4& rgba);
    explicit A2BGR10(const glm::vec3& rgb);            // alpha 3
    explicit A2BGR10(const glm::u8vec3& rgb);          // c * (1023/255 as float); alpha 3
    A2BGR10& operator=(const glm::vec4& rgba) { return *this = A2BGR10(rgba); }
    A2BGR10& operator=(const glm::vec3& rgb) { return *this = A2BGR10(rgb); }
    A2BGR10& operator=(const glm::u8vec3& rgb) { return *this = A2BGR10(rgb); }

    glm::vec4 toRGBA() const;
    glm::vec3 toRGB() const;
    glm::u8vec3 toRGB24() const;  // c * (255/1023 as float), truncated

    uint32_t value() const { return _value; }
    static A2BGR10 FromValue(uint32_t v) {
        A2BGR10 p;
        p._value = v;
        return p;
    }
    bool operator==(const A2BGR10&) const = default;

private:
    uint32_t _value = 0;
};
static_assert(sizeof(A2BGR10) == 4);

}  // namespace vxai
