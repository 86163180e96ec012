#pragma once
// The range of a colour table's values, shared by the .cube reader and
// writer and by the decoding of look-document payloads; and the copy of a
// table's entries without alpha, which payloads store.

#include "Util/RunEach.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <span>
#include <vector>

namespace vxai {

// The largest magnitude of a table value: the .cube reader refuses larger
// ones (infinities, NaN and numbers past float's range have no colour
// meaning), the .cube writer writes larger ones as this limit, and a look
// document's payload is clamped to it on reading.
inline constexpr float kMaxTableValue = 1e6f;

// The red, green and blue of `entries`; a large table (up to 100 MB) is
// copied in stretches at once.
inline std::vector<glm::vec3> RGBOf(std::span<const glm::vec4> entries) {
    std::vector<glm::vec3> out(entries.size());
    constexpr std::size_t kParallelFrom = std::size_t{1} << 20, kStretch = std::size_t{1} << 19, kMaxThreads = 8;
    RunOverStretches(entries.size(), PieceCount(entries.size(), kParallelFrom, kStretch, kMaxThreads),
                     [&](std::size_t, std::size_t from, std::size_t to) {
                         std::transform(entries.begin() + std::ptrdiff_t(from), entries.begin() + std::ptrdiff_t(to),
                                        out.begin() + std::ptrdiff_t(from),
                                        [](const glm::vec4& e) { return glm::vec3(e); });
                     });
    return out;
}

}  // namespace vxai
