// Look documents: the current form with its LUT payloads in each of the
// three compressions, and the old form with legacy LUT elements, read and
// written again, in the desktop's dialect and the effect plug-ins' (with
// their look's .cube text). A mutation of a legacy document's payload rarely decodes,
// so inputs that start with kLegacyCube are .cube text that goes into a
// legacy element after the mutation: they reach the .cube reading, the
// conversion onto 0..1 and the compression behind a legacy element. The
// desktop's reads are made from a file as well, which takes long payload
// texts from the file apart from the XML, and must give the same document
// (all but the legacy documents made from .cube texts).

#include "Fuzz.h"

#include "Shared/EffectCube.h"
#include "Shared/X01Doc.h"
#include "Shared/X01LUT.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <variant>

namespace {

// A document of a table of size n, noisy ones with payload texts long enough
// to be read from a file apart from the XML.
std::string Current(vxai::CompressionAlgorithm algorithm, int n = 3, bool noisy = false) {
    vxai::X01LUT lut(3, n);
    std::uint32_t state = 7;
    const auto noise = [&] {
        state = state * 1664525u + 1013904223u;
        return noisy ? float(state >> 8) / float(1 << 24) * 1e-2f : 0.0f;
    };
    for (auto& e : lut.entries) e = glm::vec4(e.r * e.r + noise(), e.g + noise(), 1.0f - e.b + noise(), 1.0f);
    vxai::X01Doc doc;
    doc.name = "fuzz";
    doc.lookLUT.value = vxai::X01CompressedLUT(lut.entries.cbegin(), lut.entries.cend(), 3, n, algorithm);
    const vxai::X01LUT ramp(1, 4);
    doc.preProcessLUT.value = vxai::X01CompressedLUT(ramp.entries.cbegin(), ramp.entries.cend(), 1, 4, algorithm);
    return doc.exportToString();
}

std::string Legacy(const std::string& cube) {
    vxai::X01Doc doc;
    doc.name = "old";
    std::string text = doc.exportToString();
    text.insert(text.rfind("</x01Doc>"), "<XLK2>" + vxai::EncodeLegacyLUTPayload(cube) + "</XLK2>\n");
    return text;
}

const std::string kLegacyCube = "legacy cube\n";

// The document of `text` read from a file must be the one read from memory.
void CheckFileRead(const std::string& text, const std::optional<vxai::X01Doc>& fromMemory) {
    static const vxai::fuzz::ScratchFolder folder("fuzz_look");
    const std::filesystem::path file = folder.path() / "look.x01";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(text.data(), std::streamsize(text.size()));
    }
    auto read = vxai::X01Doc::fromFile(file, folder.path(), false);
    auto* fromFile = std::get_if<vxai::X01Doc>(&read);
    if (fromMemory.has_value() != (fromFile != nullptr))
        throw std::runtime_error("a document reads from a file and from memory differently");
    if (fromFile && vxai::X01Doc(*fromMemory).exportToString() != fromFile->exportToString())
        throw std::runtime_error("a document read from a file is not the one read from memory");
}

const char* const kTwoPointCube =
    "LUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = vxai::fuzz::CheckFuzzArguments(argc, argv)) return *done;
    vxai::fuzz::Target target{
        "fuzz_look",
        {Current(vxai::CompressionAlgorithm::LZ4), Current(vxai::CompressionAlgorithm::LZMA),
         Current(vxai::CompressionAlgorithm::Deflate), Current(vxai::CompressionAlgorithm::LZ4, 9, true),
         Current(vxai::CompressionAlgorithm::LZMA, 9, true), Current(vxai::CompressionAlgorithm::Deflate, 9, true),
         Legacy(kTwoPointCube), kLegacyCube + kTwoPointCube,
         kLegacyCube + "TITLE \"ramp\"\nLUT_1D_SIZE 3\nLUT_1D_INPUT_RANGE -1 1\n-1 -1 -1\n0 0 0\n1 1 1\n",
         kLegacyCube + vxai::X01LUT(3, 3).generateStringDataForCubeLUTExport("identity")},
        {"<XLK2>", "</XLK2>", "<XLK3>", "<XPLK2>", "<", ">", "/>", "&amp;", "<![CDATA[", "]]>", "LUT_3D_SIZE",
         "LUT_1D_SIZE", "DOMAIN_MIN", "DOMAIN_MAX", "LUT_3D_INPUT_RANGE", "1e6", "129", "0.05"},
        1 << 20,
        [](const std::string& input) {
            const bool cube = input.rfind(kLegacyCube, 0) == 0;
            const std::string text = cube ? Legacy(input.substr(kLegacyCube.size())) : input;
            // Every other text goes to the effect plug-ins' dialect, which
            // reads it by its own rules, and to their look export, which
            // writes the table as .cube text.
            if (std::hash<std::string>{}(input) % 2 == 1) {
                auto effect = vxai::X01Doc::fromData(text.data(), text.size(), vxai::X01Dialect::eEffect);
                if (!effect) return false;
                const auto& payload = effect->compressedLUT();
                if (payload)
                    if (auto table = vxai::X01LUT::FromCompressed(*payload, vxai::X01Dialect::eEffect))
                        (void)vxai::EffectCubeText(*table, effect->name, "fuzz");
                (void)effect->compressedPreProcessLUT();
                (void)effect->exportToString();
                return payload.has_value();
            }
            auto doc = vxai::X01Doc::fromData(text.data(), text.size());
            if (!cube) CheckFileRead(text, doc);  // .cube texts: their reading and conversion cost enough
            if (!doc) return false;
            const bool lut = doc->compressedLUT().has_value();
            (void)doc->compressedPreProcessLUT();
            (void)doc->exportToString();
            return lut;
        },
        // Found look documents as they are, found .cube files inside a legacy element.
        [](const std::filesystem::path& file, const std::string& bytes) -> std::optional<std::string> {
            if (file.extension() == ".x01") return bytes;
            if (file.extension() == ".cube") return kLegacyCube + bytes;
            return std::nullopt;
        },
    };
    return vxai::fuzz::RunFuzz(argc, argv, target);
}
