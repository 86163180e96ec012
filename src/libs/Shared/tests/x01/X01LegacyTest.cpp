// Old look documents: legacy LUT elements (XLK2, XPLK2 hold a scrambled .cube
// text in the length-prefixed LZ4 form; XLK is LZFSE) and the old name P_F of
// the print-contrast flag. OpenColorIO reads the source .cube independently.

#include "Shared/X01Doc.h"
#include "Shared/X01LUT.h"
#include "Util/Base64.h"
#include "Util/Compression.h"

#include "VxaiTesting/TestEnvironment.h"
#include "VxaiTesting/TestHelpers.h"

#include <OpenColorIO/OpenColorIO.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace OCIO = OCIO_NAMESPACE;

namespace vxai {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;

// Number forms the reader must take: a sign, an exponent, tabs, CRLF.
std::string LookCube() {
    std::string text = "# an old look\r\nTITLE \"Old look\"\r\nLUT_3D_SIZE 3\r\n\r\n";
    for (int b = 0; b < 3; ++b)
        for (int g = 0; g < 3; ++g)
            for (int r = 0; r < 3; ++r)
                text += fmt::format("{:.6f}\t+{:.4E}  {:.6f}\r\n", 0.5 * r * r / 2.0 + 0.1 * g,
                                    std::sqrt(g / 2.0) * 0.9, 0.25 * b + 0.05 * r);
    return text;
}

std::string PreProcessCube() {
    std::string text = "LUT_1D_SIZE 4\n";
    for (int i = 0; i < 4; ++i) text += fmt::format("{} {} {}\n", i / 3.0 * 0.8, std::pow(i / 3.0, 2.0), 1.0 - i / 3.0);
    return text;
}

fs::path WriteText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

// A document as an old version wrote it: the current elements, then the
// legacy ones, with P_F in place of P_C_F.
std::string LegacyDocument(const std::string& look, const std::string& pre) {
    X01Doc doc;
    doc.name = "Old";
    doc.lookParams.printContrastFlag = true;
    std::string text = doc.exportToString();
    const auto pcf = text.find("<P_C_F>1</P_C_F>");
    text.replace(pcf, 16, "<P_F>1</P_F>");
    const auto end = text.rfind("</x01Doc>");
    text.insert(end, "<XLK2>" + look + "</XLK2>\n<XPLK2>" + pre + "</XPLK2>\n");
    return text;
}

// OpenColorIO's reading of a .cube at the grid points of an n-point table.
std::vector<glm::vec3> OcioGrid(const fs::path& cube, int dims, int n) {
    auto config = OCIO::Config::CreateRaw();
    auto transform = OCIO::FileTransform::Create();
    transform->setSrc(cube.c_str());
    transform->setInterpolation(dims == 3 ? OCIO::INTERP_TETRAHEDRAL : OCIO::INTERP_LINEAR);
    auto cpu = config->getProcessor(transform)->getDefaultCPUProcessor();
    std::vector<glm::vec3> out;
    const int count = dims == 3 ? n * n * n : n;
    for (int i = 0; i < count; ++i) {
        const float s = 1.0f / float(n - 1);
        float px[3] = {float(i % n) * s, dims == 3 ? float(i / n % n) * s : float(i) * s,
                       dims == 3 ? float(i / (n * n)) * s : float(i) * s};
        cpu->applyRGB(px);
        out.emplace_back(px[0], px[1], px[2]);
    }
    return out;
}

void ExpectSameTable(const X01CompressedLUT& lut, const std::vector<glm::vec3>& expected, const char* what) {
    ASSERT_EQ(lut.data.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(lut.data[i][c], expected[i][c], 1e-5f) << what << " entry " << i << " channel " << c;
}

TEST(X01Legacy, OldElementsReadAndAreWrittenInTheCurrentForm) {
    const fs::path dir = testing::MakeTempDir("legacy");
    const fs::path lookCube = WriteText(dir / "look.cube", LookCube());
    const fs::path preCube = WriteText(dir / "pre.cube", PreProcessCube());
    const fs::path file = WriteText(dir / "old.x01", LegacyDocument(EncodeLegacyLUTPayload(LookCube()),
                                                                    EncodeLegacyLUTPayload(PreProcessCube())));
    LogCapture log;
    auto read = X01Doc::fromFile(file, dir, false);
    ASSERT_TRUE(std::holds_alternative<X01Doc>(read)) << std::get<std::string>(read);
    X01Doc doc = std::get<X01Doc>(std::move(read));
    EXPECT_TRUE(doc.needsToBeUpdated);
    EXPECT_TRUE(log.has("************* warning, old LUT path detected! " + file.string() + " (ReadDocument)"))
        << log.text();
    EXPECT_TRUE(doc.lookParams.printContrastFlag) << "P_F is read as P_C_F";

    ASSERT_TRUE(doc.compressedLUT().has_value());
    ASSERT_TRUE(doc.compressedPreProcessLUT().has_value());
    const X01CompressedLUT& look = *doc.compressedLUT();
    EXPECT_EQ(look.numDimensions, 3);
    EXPECT_EQ(look.size, 3);
    EXPECT_EQ(look.code(), 4) << "stored again as raw deflate";
    ExpectSameTable(look, OcioGrid(lookCube, 3, 3), "look");
    const X01CompressedLUT& pre = *doc.compressedPreProcessLUT();
    EXPECT_EQ(pre.numDimensions, 1);
    EXPECT_EQ(pre.size, 4);
    ExpectSameTable(pre, OcioGrid(preCube, 1, 4), "pre-process");

    // The desktop writer stores the current form only, and other readers accept it.
    const fs::path rewritten = dir / "new.x01";
    doc.exportToFile(rewritten);
    std::ifstream in(rewritten);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* gone : {"<XLK2>", "<XPLK2>", "<P_F>"}) EXPECT_EQ(text.find(gone), std::string::npos) << gone;
    for (const char* kept : {"<XLK3>", "<XPLK3>", "<P_C_F>1</P_C_F>"}) EXPECT_NE(text.find(kept), std::string::npos) << kept;
    const auto lint = testing::RunCommand("xmllint --noout " + rewritten.string() + " 2>&1");
    EXPECT_EQ(lint.status, 0) << lint.out;
    auto again = X01Doc::fromFile(rewritten, dir, false);
    ASSERT_TRUE(std::holds_alternative<X01Doc>(again));
    EXPECT_FALSE(std::get<X01Doc>(again).needsToBeUpdated);
    EXPECT_EQ(std::get<X01Doc>(again).compressedLUT(), doc.compressedLUT());
}

TEST(X01Legacy, UnreadablePayloadsGiveNoLUTAndStayMarked) {
    const std::string good = EncodeLegacyLUTPayload(LookCube());
    std::string flipped = good;
    flipped[good.size() / 2] = flipped[good.size() / 2] == 'A' ? 'B' : 'A';
    struct Case {
        const char* name;
        std::string element;
        const char* logLine;
    };
    const Case cases[] = {
        {"truncated", "<XLK2>" + good.substr(0, good.size() / 2) + "</XLK2>", "XLK2: legacy LUT payload does not decompress"},
        {"flipped", "<XLK2>" + flipped + "</XLK2>", "XLK2"},
        {"not scrambled", "<XLK2>" + [] {
             std::string cube = LookCube();
             return base64encode(*CompressLZ4Safe(std::span<const std::byte>(
                 reinterpret_cast<const std::byte*>(cube.data()), cube.size())));
         }() + "</XLK2>", "XLK2: legacy LUT payload is no .cube text"},
        {"seven lines for size 2", "<XLK2>" + EncodeLegacyLUTPayload("LUT_3D_SIZE 2\n" + std::string(7 * 6, ' ').replace(0, 0, "0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n")) + "</XLK2>",
         "XLK2: legacy LUT payload is no .cube text"},
        {"LZFSE", "<XLK>AAAA</XLK>", "XLK: LZFSE payloads cannot be decoded on this platform"},
    };
    for (const Case& c : cases) {
        X01Doc plain;
        std::string text = plain.exportToString();
        text.insert(text.rfind("</x01Doc>"), c.element);
        LogCapture log;
        auto doc = X01Doc::fromData(text.data(), text.size());
        ASSERT_TRUE(doc) << c.name;
        EXPECT_FALSE(doc->compressedLUT().has_value()) << c.name;
        EXPECT_TRUE(doc->needsToBeUpdated) << c.name;
        EXPECT_TRUE(log.has(c.logLine)) << c.name << ": " << log.text();
    }
}

TEST(X01Legacy, CurrentElementsWinAndLazyReadsDeferLegacyLUTs) {
    const fs::path dir = testing::MakeTempDir("legacy");
    X01Doc current;
    const X01LUT identity(3, 2);
    current.lookLUT.value =
        X01CompressedLUT(identity.entries.cbegin(), identity.entries.cend(), 3, 2, CompressionAlgorithm::LZ4);
    std::string text = current.exportToString();
    text.insert(text.rfind("</x01Doc>"), "<XLK2>" + EncodeLegacyLUTPayload(LookCube()) + "</XLK2>");
    const fs::path file = WriteText(dir / "both.x01", text);
    auto full = X01Doc::fromFile(file, dir, false);
    ASSERT_TRUE(std::holds_alternative<X01Doc>(full));
    EXPECT_EQ(std::get<X01Doc>(full).lookLUT.value, current.lookLUT.value) << "XLK3 wins over XLK2";

    const fs::path legacyOnly = WriteText(dir / "old.x01", LegacyDocument(EncodeLegacyLUTPayload(LookCube()), ""));
    auto lazy = X01Doc::fromFile(legacyOnly, dir, true);
    ASSERT_TRUE(std::holds_alternative<X01Doc>(lazy));
    X01Doc& doc = std::get<X01Doc>(lazy);
    EXPECT_TRUE(doc.needsToBeUpdated) << "known before the payload is read";
    EXPECT_FALSE(doc.lookLUT.value);
    ASSERT_TRUE(doc.compressedLUT().has_value());
    EXPECT_EQ(doc.compressedLUT()->size, 3);
    EXPECT_FALSE(doc.compressedPreProcessLUT().has_value()) << "an empty XPLK2 gives nothing";
}

}  // namespace
}  // namespace vxai
