// Look documents: the current form with its LUT payloads in each of the
// three compressions, and the old form with legacy LUT elements, read and
// written again.

#include "Fuzz.h"

#include "Shared/X01Doc.h"
#include "Shared/X01LUT.h"

#include <string>

namespace {

std::string Current(vxai::CompressionAlgorithm algorithm) {
    vxai::X01LUT lut(3, 3);
    for (auto& e : lut.entries) e = glm::vec4(e.r * e.r, e.g, 1.0f - e.b, 1.0f);
    vxai::X01Doc doc;
    doc.name = "fuzz";
    doc.lookLUT.value = vxai::X01CompressedLUT(lut.entries.cbegin(), lut.entries.cend(), 3, 3, algorithm);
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

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = vxai::fuzz::CheckFuzzArguments(argc, argv)) return *done;
    vxai::fuzz::Target target{
        "fuzz_look",
        {Current(vxai::CompressionAlgorithm::LZ4), Current(vxai::CompressionAlgorithm::LZMA),
         Current(vxai::CompressionAlgorithm::Deflate),
         Legacy("LUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n"
                "1 1 1\n")},
        {"<XLK2>", "</XLK2>", "<XLK3>", "<XPLK2>", "<", ">", "/>", "&amp;", "<![CDATA[", "]]>"},
        1 << 20,
        [](const std::string& text) {
            auto doc = vxai::X01Doc::fromData(text.data(), text.size());
            if (!doc) return false;
            const bool lut = doc->compressedLUT().has_value();
            (void)doc->compressedPreProcessLUT();
            (void)doc->exportToString();
            return lut;
        },
    };
    return vxai::fuzz::RunFuzz(argc, argv, target);
}
