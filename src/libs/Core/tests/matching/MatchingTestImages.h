#pragma once
// Test images for the extraction tests: a varied working-space picture and
// helpers to grade it and move it to CIE XYZ through the loaded configuration;
// the built-in looks to render with.

#include "Core/AppEnvironment.h"
#include "Core/ColorMatching.h"
#include "Core/LUTCache.h"
#include "Core/SolverGrades.h"
#include "CPUImage/CPUImage.h"
#include "GPU/Context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace vxai::testimages {

inline void LoadConfigOrFail() {
    auto path = DefaultOCIOConfigPath();
    ASSERT_TRUE(path.has_value()) << "config.ocio not among the resources";
    ASSERT_TRUE(InitializeOIIO(*path));
}

// Smooth hue/lightness ramps with random patches: every channel spans most of
// 0.1..0.85 in LogC3 (scene-linear about 0.002 to 6) and colours vary in hue
// and saturation, so that a grade is well determined.
inline std::vector<glm::vec3> VariedLogImage(int w, int h, unsigned seed = 7) {
    std::vector<glm::vec3> px(std::size_t(w) * std::size_t(h));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.12f, 0.82f);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float fx = float(x) / float(w - 1), fy = float(y) / float(h - 1);
            const float hue = fx * 6.2831853f;
            const float light = 0.15f + 0.65f * fy;
            const float sat = 0.12f * (0.3f + 0.7f * std::sin(fx * 9.0f + fy * 4.0f) * 0.5f + 0.35f);
            glm::vec3 c{light + sat * std::cos(hue), light + sat * std::cos(hue - 2.094f),
                        light + sat * std::cos(hue + 2.094f)};
            px[std::size_t(y) * w + x] = glm::clamp(c, 0.05f, 0.9f);
        }
    }
    // Random patches of 8x8 pixels.
    for (int p = 0; p < (w * h) / 256; ++p) {
        const int x0 = int(rng() % unsigned(w - 8)), y0 = int(rng() % unsigned(h - 8));
        const glm::vec3 c{u(rng), u(rng), u(rng)};
        for (int y = y0; y < y0 + 8; ++y)
            for (int x = x0; x < x0 + 8; ++x) px[std::size_t(y) * w + x] = c;
    }
    return px;
}

inline std::vector<glm::vec3> Graded(const std::vector<glm::vec3>& px, const optimize::LGG3Sat& grade) {
    std::vector<glm::vec3> out;
    out.reserve(px.size());
    for (const auto& p : px) out.push_back(grade.apply(p, true));
    return out;
}

// Working-space pixels to an XYZ image.
inline std::unique_ptr<CPUImage> ToXYZImage(const std::vector<glm::vec3>& logPixels, int w, int h) {
    auto img = CPUImage::createFromRGBPixels(logPixels, {w, h});
    if (!img) return nullptr;
    return ConverToCIEXYZD65(*img, kWorkingSpaceName);
}

inline std::vector<glm::vec3> ToLab(const CPUImage& xyzImage) {
    std::vector<glm::vec3> lab;
    for (const auto& p : xyzImage.readToRGBPixels()) lab.push_back(XYZ_to_Lab(p));
    return lab;
}

// The transforms of the built-in look folder (written by vxai-looklib into
// the resource folder at build time) in a LUT cache on a compute device; a
// test skips when the build has none.
class BuiltInLooksTest : public testing::Test {
protected:
    void SetUp() override {
        LoadConfigOrFail();
        auto folder = GetResourcePath(kLookFolderName);
        if (!folder) GTEST_SKIP() << "no built-in look folder among the resources";
        context = gpu::Context::create();
        if (!context) GTEST_SKIP() << "no GPU context";
        auto entries = GetLUTCacheEntries(*folder);
        ASSERT_TRUE(entries) << entries.error();
        cache = std::make_unique<LUTCache>(*context, *entries, false);
    }
    std::optional<gpu::Context> context;
    std::unique_ptr<LUTCache> cache;
};

}  // namespace vxai::testimages
