#pragma once
// The setting of a gamut limit: colours pass through three fixed gamut-limit
// LUTs in turn (red, green, blue primaries), each stage blended with its own
// input. amounts[0..2] are the share of each stage's input that the red, green
// and blue stage keep (1 keeps the input, 0 takes the stage LUT's output fully);
// amounts[3] is stored and carried but not read. Default: disabled, all 0.
//
// Its Dictionary form (ToDictionary / FromDictionary / ToDValue / FromDValue)
// is declared in Shared/Dictionary.h.

#include <glm/vec4.hpp>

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

}  // namespace vxai
