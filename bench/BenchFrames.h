#pragma once
// Frames for the benchmarks.

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace vxai::bench {

// A frame like a picture: smooth gradients with a little grain, within 0..1
// (LUT lookups of neighbouring pixels then share cache lines, as they do in
// real frames). The same frame for a size on every call.
inline std::vector<glm::vec4> PictureFrame(int w, int h) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> grain(-0.02f, 0.02f);
    std::vector<glm::vec4> px(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float u = x / float(w), v = y / float(h);
            px[std::size_t(y) * w + x] =
                glm::vec4(std::clamp(0.5f + 0.4f * std::sin(6.0f * u + 2.0f * v) + grain(rng), 0.0f, 1.0f),
                          std::clamp(0.3f + 0.6f * u * v + grain(rng), 0.0f, 1.0f),
                          std::clamp(0.6f - 0.5f * v + 0.2f * std::cos(9.0f * u) + grain(rng), 0.0f, 1.0f), 1.0f);
        }
    return px;
}

}  // namespace vxai::bench
