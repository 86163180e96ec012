#pragma once
// The setting of a gamut limit: colours pass through three fixed gamut-limit
// LUTs in turn (red, green, blue primaries), each stage blended with its own
// input. amounts[0..2] are the share of each stage's input that the red, green
// and blue stage keep (1 keeps the input, 0 takes the stage LUT's output fully);
// amounts[3] is stored and carried but not read. Default: disabled, all 0.
//
// Its Dictionary form (ToDictionary / FromDictionary / ToDValue / FromDValue)
// is declared in Shared/Dictionary.h. The overload of GenerateLUTFromGamutLimit
// that takes the stage LUTs from the LUT cache belongs with the cache.

#include <glm/vec4.hpp>

#include <optional>

namespace vxai {

struct GamutLimitValue {
    bool enabled = false;
    glm::vec4 amounts{0.0f, 0.0f, 0.0f, 0.0f};

    GamutLimitValue() = default;
    GamutLimitValue(const glm::vec4& limits, bool enabled_) : enabled(enabled_), amounts(limits) {}

    // Disabled, or the first three amounts all exactly 1.
    bool isIdentity() const {
        return !enabled || (amounts.x == 1.0f && amounts.y == 1.0f && amounts.z == 1.0f);
    }

    bool operator==(const GamutLimitValue& o) const {
        return enabled == o.enabled && amounts.x == o.amounts.x && amounts.y == o.amounts.y &&
               amounts.z == o.amounts.z && amounts.w == o.amounts.w;
    }
};

class X01LUT;

// Bakes the three blended stages into one 3D LUT of edge lutSize, red fastest:
// q1 = a0 p + (1 - a0) r(p), q2 = a1 q1 + (1 - a1) g(q1), q3 = a2 q2 + (1 - a2) b(q2),
// with r, g, b the stage LUTs' interpolated lookups. Empty when the value is an
// identity (disabled included), and (with an error log line) when a stage LUT is
// not 3D or the size is beyond what an X01LUT holds. lutSize must be at least 2
// (a fatal assertion otherwise): callers pass a fixed size.
std::optional<X01LUT> GenerateLUTFromGamutLimit(const GamutLimitValue& value, int lutSize,
                                                const X01LUT& r, const X01LUT& g, const X01LUT& b);

}  // namespace vxai
