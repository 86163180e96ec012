#pragma once
// Helpers of the look-building panel tests: a shared look folder holding
// stage documents (with a category and a small album cover each), and a
// harness over it with a panel bound to the real facade.

#include "UiHarness.h"

#include "ui/lookbuilder/Chromaloom.h"
#include "ui/lookbuilder/ChromaloomForm.h"

#include "CPUImage/CPUImage.h"
#include "Core/LUTCache.h"
#include "Core/ReferenceImages.h"
#include "Shared/X01Doc.h"
#include "Shared/X01LUT.h"
#include "VxaiTesting/TestEnvironment.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace vxai::testing {

struct StageDoc {
    std::string folder;    // "chromaloom_print_gamut", ...
    std::string uid;
    std::string name;
    std::string category;  // the category text as stored ("Print", "Print,Contrast", ...)
};

// A small cover: a flat picture of one grey.
inline std::optional<std::vector<std::byte>> SmallCover(std::uint8_t grey) {
    std::vector<std::uint8_t> px(32 * 18 * 4, grey);
    for (std::size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    auto image = CPUImage::createFromRGBAU8Pixels(px, {32, 18});
    return image ? GenerateCompressedAlbumCover(*image) : std::nullopt;
}

// A shared look folder of the given stage documents, listed in this order.
inline std::filesystem::path MakeStageLookFolder(const std::vector<StageDoc>& docs) {
    const std::filesystem::path looks = MakeTempDir("stages") / kLookFolderName;
    const X01LUT identity(3, 9);
    int order = 0;
    for (const StageDoc& d : docs) {
        X01Doc doc;
        doc.uid = d.uid;
        doc.name = d.name;
        if (!d.category.empty()) doc.categories = {d.category};
        doc.lookLUT.value = X01CompressedLUT(identity.entries.cbegin(), identity.entries.cend(),
                                             identity.numDimensions, identity.size, CompressionAlgorithm::LZ4);
        doc.lookLUT.loaded = true;
        doc.setAlbumCoverData(SmallCover(static_cast<std::uint8_t>(40 + 10 * order)));
        std::filesystem::create_directories(looks / d.folder);
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%03d_", order++);
        doc.exportToFile(looks / d.folder / (std::string(prefix) + d.uid + X01_EXTENSION));
    }
    return looks;
}

// One document in every stage, two negatives of different groups.
inline std::vector<StageDoc> OneDocPerStage() {
    return {{"chromaloom_negative_gamut", "NEG-1", "Kodak N", "Negative"},
            {"chromaloom_negative_gamut", "NEG-2", "Major A", "Major"},
            {"chromaloom_print_gamut", "PRT-1", "Print A", "Print"},
            {"chromaloom_print_gamut", "PRT-2", "Print B", "Print"},
            {"chromaloom_contrast", "CON-1", "Contrast A", "Contrast"},
            {"chromaloom_postprocess", "POS-1", "Post A", "Post-Process"}};
}

inline AppHarness::Options StageOptions(const std::vector<StageDoc>& docs) {
    AppHarness::Options o;
    o.gpu = true;
    o.lookFolder = MakeStageLookFolder(docs);
    return o;
}

}  // namespace vxai::testing
