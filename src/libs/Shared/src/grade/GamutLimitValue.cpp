/*
 * Bakes three gamut limit stages into one 3D table by running every grid colour through the r, g
 * and b tables in turn, each blended with its input by that stage's amount. An identity value or
 * an unusable table size gives no table.
 */
#include "Shared/GamutLimitValue.h"

#include "Shared/X01LUT.h"
#include "Util/Assert.h"
#include "Util/Log.h"

#include <vector>

namespace vxai {

std::optional<X01LUT> GenerateLUTFromGamutLimit(const GamutLimitValue& value, int lutSize,
                                                const X01LUT& r, const X01LUT& g, const X01LUT& b) {
    if (value.isIdentity()) return std::nullopt;
    // At least two points per axis are needed, since the grid step divides by n - 1.
    VXAI_ASSERT(lutSize > 1);
    // Stage LUTs come from look documents: a 1D table cannot be looked up as a
    // colour, and an oversized grid is refused before anything is allocated.
    if (r.numDimensions != 3 || g.numDimensions != 3 || b.numDimensions != 3) {
        Log()->error("Gamut limit LUTs must be 3D tables");
        return std::nullopt;
    }
    const uint64_t n = uint64_t(lutSize);
    if (n * n * n > X01LUT::kMaxEntries) {
        Log()->error("Gamut limit LUT size {} too large", lutSize);
        return std::nullopt;
    }
    const glm::vec3 a(value.amounts);
    const glm::vec3 na = glm::vec3(1.0f) - a;
    std::vector<float> coord(static_cast<size_t>(n));
    for (uint64_t i = 0; i < n; ++i) coord[i] = float(double(i) / double(n - 1));

    std::vector<glm::vec4> entries;
    entries.reserve(static_cast<size_t>(n * n * n));
    for (uint64_t k = 0; k < n; ++k)
        for (uint64_t j = 0; j < n; ++j)
            for (uint64_t i = 0; i < n; ++i) {
                const glm::vec3 p(coord[i], coord[j], coord[k]);
                // An amount of 1 keeps the colour and 0 takes the table's answer; 0.25 mixes a
                // quarter of the input with three quarters of the lookup. Each stage works on the
                // previous result, so their order matters.
                const glm::vec3 q1 = a.x * p + na.x * r.lookUpColor(p);
                const glm::vec3 q2 = a.y * q1 + na.y * g.lookUpColor(q1);
                const glm::vec3 q3 = a.z * q2 + na.z * b.lookUpColor(q2);
                entries.emplace_back(q3, 1.0f);
            }
    return X01LUT(std::move(entries), 3, lutSize);
}

}  // namespace vxai
