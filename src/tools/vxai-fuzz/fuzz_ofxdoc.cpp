// Look documents through the OpenFX plug-in's doors: its look loader
// (loadX01), the import of a look's grade into the effect's parameters
// (importX01) and the import of a reference document (importX02), each from
// the file the input is written to.

#include "Fuzz.h"

#include "LUTLoader.h"
#include "PluginParams.h"
#include "Shared/X01Doc.h"
#include "Shared/X01LUT.h"


#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Look(vxai::CompressionAlgorithm algorithm, vxai::X01DocIntent intent) {
    vxai::X01LUT lut(3, 3);
    for (auto& e : lut.entries) e = glm::vec4(e.r * e.r, e.g, 1.0f - e.b, 1.0f);
    vxai::X01Doc doc;
    doc.name = "fuzz";
    doc.uid = "0A3C2E4F-1B2D-4C6E-8A0B-1C2D3E4F5A6B";
    doc.intent = intent;
    doc.lookLUT.value = vxai::X01CompressedLUT(lut.entries.cbegin(), lut.entries.cend(), 3, 3, algorithm);
    return doc.exportToString();
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = vxai::fuzz::CheckFuzzArguments(argc, argv)) return *done;
    const vxai::fuzz::ScratchFolder scratch("fuzz_ofxdoc");
    const fs::path& dir = scratch.path();
    const fs::path file = dir / "look.x01";
    vxai::fuzz::Target target{
        "fuzz_ofxdoc",
        {Look(vxai::CompressionAlgorithm::Deflate, vxai::X01DocIntent::eShowLook),
         Look(vxai::CompressionAlgorithm::LZMA, vxai::X01DocIntent::eReference),
         Look(vxai::CompressionAlgorithm::LZ4, vxai::X01DocIntent::eShowLook)},
        {"<XLK3>", "</XLK3>", "<XL_S>", "<XL_C>", "<", ">", "/>", "&amp;", "<![CDATA[", "]]>", "129", "-1",
         "1e30", "nan"},
        1 << 20,
        [&](const std::string& input) {
            std::ofstream(file, std::ios::binary | std::ios::trunc) << input;
            LUTLoader loader;
            const bool loaded = loader.loadX01(file);
            PluginParams look, reference;
            (void)LUTLoader::importX01(file.string(), look);
            (void)LUTLoader::importX02(file.string(), reference);
            return loaded;
        },
        // Found look documents as they are.
        [](const fs::path& found, const std::string& bytes) -> std::optional<std::string> {
            if (found.extension() == ".x01" || found.extension() == ".x02") return bytes;
            return std::nullopt;
        },
    };
    return vxai::fuzz::RunFuzz(argc, argv, target);
}
