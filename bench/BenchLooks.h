#pragma once
// Look documents for the benchmarks: smooth non-identity tables, a writer of
// one-LUT documents into a look folder, and the UIDs of the stage documents
// the grade benchmarks write.

#include "Shared/X01CompressedLUT.h"
#include "Shared/X01Doc.h"
#include "Shared/X01LUT.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace vxai::bench {

// The stage documents of the grade benchmarks (each writes its own temporary look folder).
namespace stages {
inline constexpr char kIdt[] = "BE000000-0000-4000-8000-000000000001";
inline constexpr char kOdt[] = "BE000000-0000-4000-8000-000000000002";
inline constexpr char kNeg[] = "BE000000-0000-4000-8000-000000000003";
inline constexpr char kContrast[] = "BE000000-0000-4000-8000-000000000004";
inline constexpr char kPrint[] = "BE000000-0000-4000-8000-000000000005";
inline constexpr char kPost[] = "BE000000-0000-4000-8000-000000000006";
inline constexpr char kLook[] = "BE000000-0000-4000-8000-000000000007";
}  // namespace stages

// A 3D table mixing a curve of each channel with the next channel.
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

// A 1D smoothstep table.
inline X01LUT Curve(int n) {
    std::vector<glm::vec4> e;
    for (int i = 0; i < n; ++i) {
        const float x = i / float(n - 1);
        e.emplace_back(glm::vec3(x * x * (3 - 2 * x)), 1.0f);
    }
    return X01LUT(std::move(e), 1, n);
}

// <folder>/<uid>.x01 holding `lut` as its look (or pre-process) LUT.
inline void WriteDoc(const std::filesystem::path& folder, const char* uid, const X01LUT& lut,
                     bool preProcess = false) {
    std::filesystem::create_directories(folder);
    X01Doc doc;
    doc.uid = uid;
    doc.name = uid;
    auto& field = preProcess ? doc.preProcessLUT : doc.lookLUT;
    field.value = X01CompressedLUT(lut.entries.cbegin(), lut.entries.cend(), lut.numDimensions, lut.size,
                                   CompressionAlgorithm::LZ4);
    field.loaded = true;
    doc.exportToFile(folder / (std::string(uid) + X01_EXTENSION));
}

}  // namespace vxai::bench
