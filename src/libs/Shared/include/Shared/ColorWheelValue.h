#pragma once
// One colour wheel of the grading controls (lift, gamma or gain): an RGB
// triple, a master and a control mode. Only rgb enters the grade maths; the
// master and the mode serve the editing controls, which work in a normalised
// domain (every component and the master run 0..1 like a slider) and in a
// position on the wheel's disc.
//
// A plain copyable value. Setters and constructors accept values outside the
// mode's ranges; only clampToRange() enforces them.

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace vxai {

class ColorWheelValue {
public:
    enum class ControlMode : int32_t { Additive = -1, Lift = 0, Gamma = 1, Gain = 2 };
    using enum ControlMode;

    // Per-mode constants; a value outside the enumeration gets 0..1 ranges and neutral 1.
    static float minForMode(ControlMode mode);
    static float maxForMode(ControlMode mode);
    static float minMasterForMode(ControlMode mode);
    static float maxMasterForMode(ControlMode mode);
    static float identityForMode(ControlMode mode);

    // Slider value 0..1 to master and back: Lift 2x - 1; Gamma and Gain 4^x - 1.
    static float rangedMaster(float x, ControlMode mode);
    static float normalizedMaster(float v, ControlMode mode);

    // The neutral additive wheel: rgb (1, 1, 1), master 1.
    ColorWheelValue() = default;
    ColorWheelValue(const glm::vec3& rgb, ControlMode mode);  // master = midpoint of rgb
    ColorWheelValue(const glm::vec3& rgb, float master, ControlMode mode);

    static ColorWheelValue fromRgb(const glm::vec3& rgb, ControlMode mode) { return {rgb, mode}; }
    static ColorWheelValue fromRgb(const glm::vec3& rgb, float master, ControlMode mode) {
        return {rgb, master, mode};
    }
    static ColorWheelValue identity(ControlMode mode);
    static ColorWheelValue fromNormalized(const glm::vec3& colour, float normalizedMaster,
                                          ControlMode mode);
    static ColorWheelValue fromPolar(float angleDegrees, float radius, float master,
                                     ControlMode mode);
    static ColorWheelValue fromPoint(const glm::vec2& point, float master, ControlMode mode);

    // (Weighted) average of rgb; the master is the midpoint of the average and the
    // mode that of the last value. values must not be empty and weights must be
    // empty or one per value (fatal assertions otherwise).
    static ColorWheelValue initAvgFromArray(const std::vector<ColorWheelValue>& cwvs,
                                            const std::vector<double>& cwws = {});

    ControlMode controlMode() const { return _mode; }
    float red() const { return _rgb.x; }
    float green() const { return _rgb.y; }
    float blue() const { return _rgb.z; }
    float master() const { return _master; }
    glm::vec3 displayRGB() const { return _rgb; }
    float preferredMaster() const;  // midpoint of rgb

    // Setting a component (or all three) recomputes the master as the midpoint.
    void setRed(float v);
    void setGreen(float v);
    void setBlue(float v);
    void set(const glm::vec3& rgb);
    void setMaster(float m) { _master = m; }
    // Moves the master while the normalised colour stays.
    void setPreferredMaster(float m);

    // The same maths in double precision, for hosts whose sliders hold
    // doubles: the wheel of channels `rgb` (its master their preferred
    // master), then, when `master` is given, setPreferredMaster(*master).
    struct Sliders {
        double master, red, green, blue;
    };
    static Sliders slidersFor(const glm::dvec3& rgb, std::optional<double> master, ControlMode mode);

    float normalizedValue(float v) const;
    float normalizedRedComponent() const { return normalizedValue(_rgb.x); }
    float normalizedGreenComponent() const { return normalizedValue(_rgb.y); }
    float normalizedBlueComponent() const { return normalizedValue(_rgb.z); }
    glm::vec3 normalizedColor() const;
    float normalizedMasterComponent() const { return normalizedMaster(_master, _mode); }

    // The wheel's point in the unit square; grey lies at (0.5, 0.5).
    glm::vec2 cartCoords() const;
    glm::vec2 normalizedCartCoordinate() const { return cartCoords(); }
    // (squared radius, angle in radians) of cartCoords() around the centre.
    glm::vec2 normalizedPolarCoordinate() const;

    bool isIdentity() const;
    void clampToRange();
    uint64_t hash() const;

    // Exact equality of red, green, blue, master and mode; NaN never equal.
    bool operator==(const ColorWheelValue& o) const;
    // The effect plug-ins' equality: red, green, blue and master exactly; two
    // wheels that differ only in their control mode are equal.
    bool isEqualTo(const ColorWheelValue& o) const;

private:
    glm::vec3 _rgb{1.0f, 1.0f, 1.0f};
    float _master = 1.0f;
    ControlMode _mode = ControlMode::Additive;
};

}  // namespace vxai
