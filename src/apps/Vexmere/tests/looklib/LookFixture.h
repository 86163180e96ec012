#pragma once
// A shared look folder with the built-in documents a grade needs (identity
// and gamut-limit LUTs, all identities here), the GPU context of the tests,
// and frames made on it.

#include "CPUImage/CPUImage.h"
#include "Core/LUTCache.h"
#include "GPU/Context.h"
#include "Shared/X01CompressedLUT.h"
#include "Shared/X01Doc.h"
#include "Shared/X01LUT.h"
#include "VxaiTesting/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vxai::testing {

inline gpu::Context& SharedContext() {
    static gpu::Context ctx = [] {
        auto c = gpu::Context::create();
        if (!c) throw std::runtime_error("no compute context");
        return std::move(*c);
    }();
    return ctx;
}

inline void WriteLUTDoc(const std::filesystem::path& folder, const char* uid, int dimensions, int size) {
    const X01LUT lut(dimensions, size);
    X01Doc doc;
    doc.uid = uid;
    doc.name = uid;
    doc.lookLUT.value = X01CompressedLUT(lut.entries.cbegin(), lut.entries.cend(), lut.numDimensions, lut.size,
                                        CompressionAlgorithm::LZ4);
    doc.lookLUT.loaded = true;
    std::filesystem::create_directories(folder);
    doc.exportToFile(folder / (std::string(uid) + X01_EXTENSION));
}

// A cache over a new shared look folder holding only the built-in documents.
inline std::unique_ptr<LUTCache> OpenBuiltInCache() {
    const auto base = MakeTempDir("looks") / kLookFolderName;
    WriteLUTDoc(base / kUtilityFolderName, IDENTITY_1D_UID, 1, 256);
    WriteLUTDoc(base / kUtilityFolderName, IDENTITY_3D_UID, 3, 17);
    for (const char* uid : {GAMUT_LIMIT_R_UID, GAMUT_LIMIT_G_UID, GAMUT_LIMIT_B_UID})
        WriteLUTDoc(base / kGamutLimitFolderName, uid, 3, 17);
    auto entries = GetLUTCacheEntries(base);
    if (!entries) throw std::runtime_error(entries.error());
    return std::make_unique<LUTCache>(SharedContext(), *entries, false);
}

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
