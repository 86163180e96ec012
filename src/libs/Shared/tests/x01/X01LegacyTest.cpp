// Old look documents: legacy LUT elements (XLK2, XPLK2 hold a scrambled .cube
// text in the length-prefixed LZ4 form; XLK is LZFSE) and the old name P_F of
// the print-contrast flag. OpenColorIO reads the source .cube independently.
// Documents found by fuzzing (tests/fixtures) read through every door of
// the reader with the table or the refusal they should give.

#include "Shared/X01Doc.h"
#include "Shared/X01LUT.h"
#include "lut/TableValue.h"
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

fs::path Fixture(const char* name) { return testing::SourceDir() / "src/libs/Shared/tests/fixtures" / name; }

// The doors of the document reader: a whole read of the file, a read that
// defers the LUTs until they are asked for, a read of the bytes in memory;
// in the desktop's and the effect plug-ins' dialects.
std::vector<std::pair<std::string, std::optional<X01CompressedLUT>>> LookLUTThroughEveryDoor(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::pair<std::string, std::optional<X01CompressedLUT>>> out;
    for (const X01Dialect dialect : {X01Dialect::eDesktop, X01Dialect::eEffect}) {
        const std::string d = dialect == X01Dialect::eDesktop ? "desktop" : "effect";
        for (const bool deferred : {false, true}) {
            auto read = X01Doc::fromFile(file, {}, deferred, dialect);
            EXPECT_TRUE(std::holds_alternative<X01Doc>(read)) << file.filename() << " " << d;
            if (auto* doc = std::get_if<X01Doc>(&read))
                out.emplace_back(d + (deferred ? " deferred" : " file"), doc->compressedLUT());
        }
        auto doc = X01Doc::fromData(bytes.data(), bytes.size(), dialect);
        EXPECT_TRUE(doc) << file.filename() << " " << d;
        if (doc)
            out.emplace_back(d + " data", doc->compressedLUT());
    }
    return out;
}

// A 2-point table with one corner changed, on a domain of another extent on
// each channel (0..1, 0..2, 0..3): the conversion onto 0..1 once resampled it
// to 129^3 and compressed that for 25 s. The table it gives now is no larger
// than its grid warrants and holds, at its own grid points, what
// OpenColorIO reads from the same table as a .cube.
TEST(X01FoundDocuments, ASmallTableOnAnotherDomainReadsAtASizeItsGridWarrants) {
    const fs::path twin = Fixture("H3_cube_corner_aniso_domain.cube");
    for (const auto& [door, lut] : LookLUTThroughEveryDoor(Fixture("H3_legacy_corner_aniso_domain.x01"))) {
        SCOPED_TRACE(door);
        ASSERT_TRUE(lut.has_value());
        EXPECT_EQ(lut->numDimensions, 3);
        EXPECT_GE(lut->size, 2);
        EXPECT_LE(lut->size, 17) << "a grid of one cell on 0..1 warrants a few points per axis, not 129";
        ExpectSameTable(*lut, OcioGrid(twin, 3, lut->size), "H3");
    }
    // The .cube twin read for an import gives the same table.
    auto imported = X01LUT::ReadCubeFile(twin);
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_LE(imported->size, 17);
    const std::vector<glm::vec3> ocio = OcioGrid(twin, 3, imported->size);
    for (std::size_t i = 0; i < ocio.size(); ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(imported->entries[i][c], ocio[i][c], 1e-5f) << i;
}

// A legacy payload of 526 kB whose text expands to 100 MB (a 256^3 table of
// zeros) is refused from its size line, before the text is expanded; so are
// texts longer or shorter than their size line allows.
TEST(X01FoundDocuments, LegacyTextsBeyondWhatTheirSizeLineAllowsAreRefused) {
    {
        LogCapture log;
        for (const auto& [door, lut] : LookLUTThroughEveryDoor(Fixture("H2_legacy_lz4_payload_100MB_text.x01")))
            EXPECT_FALSE(lut.has_value()) << door;
        EXPECT_TRUE(log.has("XLK2: legacy LUT payload refused: a 3D table of size 256 is larger than a look "
                            "document holds"))
            << log.text();
    }
    const std::string table = "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    struct Case {
        const char* name;
        std::string cube;
        const char* logLine;  // empty: the table reads
    };
    const Case cases[] = {
        {"a small table behind 1 MB of comments", table + std::string(1 << 20, '#'),
         "XLK2: legacy LUT payload refused: 1048638 bytes of text cannot be the 8 lines of a 3D table of size 2"},
        {"a size line after 64 KiB of comments", std::string(70000, '#') + "\n" + table,
         "XLK2: legacy LUT payload refused: 70063 bytes of text, with no LUT_1D_SIZE or LUT_3D_SIZE line in the "
         "first 65536 bytes"},
        {"too few bytes for a 65-point table", "LUT_3D_SIZE 65\n" + std::string(100000, '0'),
         "XLK2: legacy LUT payload refused: 100015 bytes of text cannot be the 274625 lines of a 3D table of size 65"},
        {"a small table behind 60 kB of comments", table + std::string(60000, '#'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        X01Doc plain;
        std::string text = plain.exportToString();
        text.insert(text.rfind("</x01Doc>"), "<XLK2>" + EncodeLegacyLUTPayload(c.cube) + "</XLK2>");
        LogCapture log;
        auto doc = X01Doc::fromData(text.data(), text.size());
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->compressedLUT().has_value(), std::string(c.logLine).empty()) << log.text();
        if (*c.logLine) {
            EXPECT_TRUE(log.has(c.logLine)) << log.text();
        }
    }
}

// Payloads holding NaN, +inf or 1e30 in one entry. A NaN or infinity has no
// colour meaning: the table is refused by every reader, with the entry
// named. 1e30 is clamped to the largest value a .cube holds, so that the
// table can be written out as a .cube the reader takes back.
TEST(X01FoundDocuments, NonFiniteTableValuesAreRefusedAndHugeOnesClamped) {
    for (const char* name : {"N2_look_payload_nan.x01", "N2_look_payload_inf.x01"}) {
        SCOPED_TRACE(name);
        LogCapture log;
        for (const auto& [door, lut] : LookLUTThroughEveryDoor(Fixture(name)))
            EXPECT_FALSE(lut.has_value()) << door;
        EXPECT_EQ(log.count("which is no colour value; LUT not read"), 3) << log.text();
        EXPECT_EQ(log.count("ERR: non-finite value"), 3) << log.text();
    }
    const fs::path dir = testing::MakeTempDir("big");
    for (const auto& [door, lut] : LookLUTThroughEveryDoor(Fixture("N2_look_payload_big.x01"))) {
        SCOPED_TRACE(door);
        ASSERT_TRUE(lut.has_value());
        float largest = 0.0f;
        for (const glm::vec3& e : lut->data)
            largest = std::max({largest, std::abs(e.r), std::abs(e.g), std::abs(e.b)});
        EXPECT_EQ(largest, kMaxTableValue);
        // The stored bytes say the same, for the upload straight from them.
        X01CompressedLUT fromBytes = *lut;
        fromBytes.data.clear();
        ASSERT_TRUE(fromBytes.processCompressedData());
        EXPECT_EQ(fromBytes.data, lut->data);
        auto table = X01LUT::FromCompressed(*lut);
        ASSERT_TRUE(table) << table.error();
        const fs::path cube = dir / "big.cube";
        ASSERT_TRUE(table->writeCubeFile(cube, "big"));
        auto back = ReadCubeLUT(cube);
        ASSERT_TRUE(back) << back.error();
        ExpectSameTable(*lut, back->table.rgbData(), "written and read back");
    }
}

}  // namespace
}  // namespace vxai
