// Build-time generator of the plug-in's built-in balance reference: an X02
// document "Balance Reference" whose reference picture is a neutral grey
// chart at 1920 x 1080 (a 16-bit RGB PNG), with an identity grade, the Rec.709
// input and output transforms, neutral dominant colours and look-building
// values that are neutral and switched off. It writes the document and a C++
// source that embeds it as the resource "assets/balance.x02".
//
//   vxai-ofx-balance-gen <balance.x02> <EmbeddedAssets.cpp>

#include "Shared/Json.h"
#include "Shared/X01Doc.h"
#include "Util/Base64.h"
#include "Util/CommandLine.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// Fixed, so that every build embeds the same document.
constexpr const char* kDocumentUID = "6F1D0B52-3C4A-4E0F-9B7A-2B9F0C5E8A11";
constexpr const char* kRec709Idt = "5D486E43-BCE8-40E5-9471-D3EE4AD44245";
constexpr const char* kRec709Odt = "88181F53-F403-41D6-BC80-D199E01D0C62";

void PutU32(std::vector<unsigned char>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<unsigned char>(v >> s));
}

void Chunk(std::vector<unsigned char>& png, const char* type, const std::vector<unsigned char>& body) {
    PutU32(png, static_cast<uint32_t>(body.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), body.begin(), body.end());
    const uLong crc = crc32(0, png.data() + start, static_cast<uInt>(png.size() - start));
    PutU32(png, static_cast<uint32_t>(crc));
}

// The grey level (0..65535) of a pixel: a mid-grey surround with a row of
// eleven patches from black to white and a ten-step ramp below it.
uint16_t Grey(int x, int y) {
    const auto level = [](int step, int steps) { return static_cast<uint16_t>(65535 * step / steps); };
    constexpr uint16_t kSurround = 30000;
    constexpr int kMargin = 120;
    const int patchW = (kWidth - 2 * kMargin) / 11;
    if (y >= 300 && y < 560 && x >= kMargin && x < kMargin + 11 * patchW) {
        const int i = (x - kMargin) / patchW;
        if ((x - kMargin) % patchW < 8) return kSurround;  // a gap between patches
        return level(i, 10);
    }
    if (y >= 660 && y < 800 && x >= kMargin && x < kWidth - kMargin) {
        return level((x - kMargin) * 10 / (kWidth - 2 * kMargin), 9);
    }
    return kSurround;
}

std::vector<unsigned char> ChartPng() {
    std::vector<unsigned char> raw;
    raw.reserve(static_cast<std::size_t>(kHeight) * (1 + kWidth * 6));
    std::vector<unsigned char> previous(kWidth * 6, 0), row(kWidth * 6);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint16_t g = Grey(x, y);
            for (int c = 0; c < 3; ++c) {
                row[static_cast<std::size_t>(x * 6 + c * 2)] = static_cast<unsigned char>(g >> 8);
                row[static_cast<std::size_t>(x * 6 + c * 2 + 1)] = static_cast<unsigned char>(g & 0xff);
            }
        }
        // Filter "Up": rows equal to the one above become zeros.
        raw.push_back(2);
        for (std::size_t i = 0; i < row.size(); ++i) raw.push_back(static_cast<unsigned char>(row[i] - previous[i]));
        previous = row;
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return {};
    packed.resize(packedSize);

    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<unsigned char> header;
    PutU32(header, kWidth);
    PutU32(header, kHeight);
    header.insert(header.end(), {16, 2, 0, 0, 0});  // 16-bit, RGB, deflate, no filter method, no interlace
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", {});
    return png;
}

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

constexpr vxai::cli::Usage kUsage{
    "vxai-ofx-balance-gen",
    "Writes the OpenFX plug-in's built-in balance reference and the C++ source that embeds it (a step\n"
    "of the build).",
    "vxai-ofx-balance-gen BALANCE.x02 EMBEDDEDASSETS.cpp", vxai::cli::Audience::eTesting};

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = vxai::cli::CheckArguments(argc, argv, kUsage, {})) return *done;
    if (argc != 3) return vxai::cli::UsageError(kUsage);
    const std::vector<unsigned char> png = ChartPng();
    if (png.empty()) {
        std::fprintf(stderr, "vxai-ofx-balance-gen: compressing the chart failed\n");
        return 1;
    }
    vxai::X01Ref ref;
    ref.fullHDImageData = vxai::base64encode(std::vector<std::byte>(reinterpret_cast<const std::byte*>(png.data()),
                                                                    reinterpret_cast<const std::byte*>(png.data()) + png.size()));
    ref.cdl = vxai::CDLValue::identity();
    ref.idt = kRec709Idt;
    ref.odt = kRec709Odt;
    ref.dominantColors = std::vector<glm::vec3>{{0.1f, 0.1f, 0.1f}, {0.3f, 0.3f, 0.3f}, {0.46f, 0.46f, 0.46f},
                                                {0.7f, 0.7f, 0.7f}, {0.9f, 0.9f, 0.9f}};
    nlohmann::json refJson;
    to_json(refJson, ref);

    vxai::X01Doc doc;
    doc.name = "Balance Reference";
    doc.uid = kDocumentUID;
    doc.intent = vxai::X01DocIntent::eReference;
    doc.lookParams = vxai::CMParams();
    doc.cmBlend = 1.0f;
    doc.refRecord = ref;
    doc.refText = refJson.dump(2);
    const std::string xml = doc.exportToString();
    if (!vxai::X01Doc::fromData(xml.data(), xml.size())) {
        std::fprintf(stderr, "vxai-ofx-balance-gen: the document does not read back\n");
        return 1;
    }

    std::ostringstream cpp;
    cpp << "// Made at build time by vxai-ofx-balance-gen; do not edit.\n"
           "#include \"match/EmbeddedAssets.h\"\n\n"
           "#include <array>\n#include <cstring>\n\nnamespace {\n\n"
           "constexpr std::array<unsigned char, "
        << xml.size() << "> kBalanceX02 = {";
    for (std::size_t i = 0; i < xml.size(); ++i) {
        if (i % 24 == 0) cpp << "\n   ";
        cpp << ' ' << static_cast<unsigned>(static_cast<unsigned char>(xml[i])) << ',';
    }
    cpp << "\n};\n\n}  // namespace\n\n"
           "std::optional<std::string_view> OpenEmbeddedAsset(std::string_view name) {\n"
           "    if (name == \"assets/balance.x02\")\n"
           "        return std::string_view(reinterpret_cast<const char*>(kBalanceX02.data()), kBalanceX02.size());\n"
           "    return std::nullopt;\n}\n";
    if (!WriteText(argv[1], xml) || !WriteText(argv[2], cpp.str())) {
        std::fprintf(stderr, "vxai-ofx-balance-gen: cannot write the output\n");
        return 1;
    }
    return 0;
}
