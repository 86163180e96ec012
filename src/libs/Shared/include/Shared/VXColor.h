#pragma once
// An RGBA colour of double components, as the effect plug-ins hand a
// printer-lights value over as one colour. A plain copyable value.

#include <glm/vec4.hpp>

#include <string>

namespace vxai {

struct VXColor {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 0.0;  // a default colour is transparent black

    static VXColor createOpaqueWhite() { return {1.0, 1.0, 1.0, 1.0}; }
    static VXColor createTransparentBlack() { return {0.0, 0.0, 0.0, 0.0}; }
    static VXColor createOpaqueBlack() { return {0.0, 0.0, 0.0, 1.0}; }
    static VXColor createWithRGB(double r, double g, double b) { return {r, g, b, 1.0}; }
    static VXColor createWithRGBA(double r, double g, double b, double a) { return {r, g, b, a}; }
    static VXColor fromVec4(const glm::vec4& c) { return {c.r, c.g, c.b, c.a}; }

    // "<VXColor 0.10, 0.20, 0.30>" (alpha not shown).
    std::string description() const;
    // Writes r, g, b and then 0 (not alpha) as four floats into 16 bytes of
    // caller memory; a null pointer writes nothing.
    void populateFloat3(float* out) const;

    // Exact, component-wise; a NaN component never compares equal.
    bool operator==(const VXColor&) const = default;
};

}  // namespace vxai
