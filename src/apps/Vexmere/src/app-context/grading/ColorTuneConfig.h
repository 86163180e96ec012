#pragma once
// The colour-tune strip: eleven preview grades stepping one attribute of a
// shot's grade below and above the current one (offset 5), their captions, and
// the mapping between a colour wheel's colour and its puck position.
// Pure computations, safe from any thread.

#include "Shared/CDLValue.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <string>

namespace vxai {

enum class ShotVariationType : int {
    Exposure = 0,
    Density = 1,
    Contrast = 2,
    Color = 3,
    Temperature = 4,
    Tint = 5,
    Saturation = 6,
};

inline constexpr int kNumColorTunePreviewImages = 11;

struct ShotVariation {
    std::string label;
    CDLValue cdl;
};

// The tile at `offset` (0..10; 5 is the unchanged grade). An offset or type out
// of range is a fatal assertion.
ShotVariation NewCDLForShotVariationType(const ShotVariationType& type, const CDLValue& cdl, int offset);

// Fixed-point text with `decimals` decimals; with sign, zero and positive values carry "+".
std::string GetRoundedString(double value, bool withSign, int decimals);

// A colour wheel's colour (normalised RGB, each 0..1) and its puck position:
// the hue is the angle (red at 120 degrees), the square root of the saturation
// the radius.
class ColorWheel {
public:
    ColorWheel() = default;
    explicit ColorWheel(const glm::vec3& rgb) : _rgb(rgb) {}

    const glm::vec3& rgb() const { return _rgb; }
    glm::vec2 getXY() const;
    // Sets the colour of lightness 0.5 at the position; false when it is within
    // 1e-6 of the stored colour in every component (nothing changes then).
    bool setXY(const glm::vec2& xy);

private:
    glm::vec3 _rgb{0.5f, 0.5f, 0.5f};
};

}  // namespace vxai
