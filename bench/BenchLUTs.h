#pragma once
// Stage LUTs of the grade benchmarks: smooth, clearly non-identity tables
// (a curved, rotated copy of the lattice in 3D; a smoothstep in 1D), the same
// for every benchmark that grades a frame.

#include "Shared/X01LUT.h"

#include <cmath>
#include <vector>

namespace vxai::bench {

inline X01LUT Warp(int n, float k) {
    std::vector<glm::vec4> e;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const glm::vec3 p(r / float(n - 1), g / float(n - 1), b / float(n - 1));
                e.emplace_back((1 - k) * glm::vec3(std::pow(p.r, 1 + k), std::pow(p.g, 1 + k), std::pow(p.b, 1 + k)) +
                                   k * glm::vec3(p.g, p.b, p.r),
                               1.0f);
            }
    return X01LUT(std::move(e), 3, n);
}

inline X01LUT Curve(int n) {
    std::vector<glm::vec4> e;
    for (int i = 0; i < n; ++i) {
        const float x = i / float(n - 1);
        e.emplace_back(glm::vec3(x * x * (3 - 2 * x)), 1.0f);
    }
    return X01LUT(std::move(e), 1, n);
}

}  // namespace vxai::bench
