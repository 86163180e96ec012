#pragma once
// The look-folder fixture of the colour-pipeline tests (the built-in
// documents a grade needs and the GPU context), frames made on that context,
// and XPath queries of written documents.

#include "LookFolderFixture.h"

#include "CPUImage/CPUImage.h"
#include "Core/LUTCache.h"
#include "VxaiTesting/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vxai::testing {

// A cache over a new shared look folder holding only the built-in documents.
inline std::unique_ptr<LUTCache> OpenBuiltInCache() { return LookFolder().open(SharedContext()); }

// A smooth colour ramp of the given size, as an RGBA32F texture.
inline gpu::Texture RampFrame(int width, int height) {
    std::vector<glm::vec4> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.emplace_back(float(x) / width, float(y) / height, 0.5f * float(x + y) / (width + height), 1.0f);
    auto image = CPUImage::createFromRGBAPixels(pixels, {width, height}, true);
    auto texture = ToTexture(SharedContext(), *image);
    if (!texture) throw std::runtime_error("no texture");
    return std::move(*texture);
}

// The text an XPath expression selects in an XML file, as xmllint reads it.
inline std::string XPath(const std::filesystem::path& file, const std::string& expr) {
    auto r = RunCommand("xmllint --xpath '" + expr + "' '" + file.string() + "'");
    EXPECT_EQ(r.status, 0) << r.out;
    if (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    return r.out;
}

}  // namespace vxai::testing
