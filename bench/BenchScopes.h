#pragma once
// What the scope benchmarks share: a picture-like RGBA32F frame and the
// argument table of every scope (1..4) at 1080p and 2160p.

#include "GPU/Context.h"
#include "GPU/Texture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace vxai::bench {

// Smooth gradients with some texture, like a graded picture.
inline gpu::Texture ScopeFrame(gpu::Context& context, int w, int h) {
    std::vector<float> p(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* t = &p[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            const float u = float(x) / float(w), v = float(y) / float(h);
            t[0] = 0.5f + 0.4f * std::sin(6.0f * u + 2.0f * v);
            t[1] = 0.45f + 0.35f * std::cos(4.0f * v - 3.0f * u);
            t[2] = 0.4f + 0.3f * std::sin(9.0f * u * v);
            t[3] = 1.0f;
        }
    auto texture = gpu::Texture::create2D(context, TexelFormat::RGBA32F, 1, glm::ivec2(w, h));
    texture->write(std::as_bytes(std::span(p)));
    return std::move(*texture);
}

// Arguments {width, height, scope} of each scope at 1080p and 2160p, in milliseconds of real time.
inline void ScopeSizes(benchmark::internal::Benchmark* b) {
    for (auto size : {std::pair{1920, 1080}, std::pair{3840, 2160}})
        for (int scope = 1; scope <= 4; ++scope) b->Args({size.first, size.second, scope});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

inline const char* ScopeName(long scope) {
    static const char* names[] = {"", "waveform", "parade", "vectorscope", "zones"};
    return scope >= 1 && scope <= 4 ? names[scope] : "";
}

}  // namespace vxai::bench
