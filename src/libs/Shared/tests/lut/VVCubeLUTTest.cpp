/*
 * Builds small .cube texts in memory or in a temporary directory, reads them through VVCubeLUT and
 * checks the resulting table, its texture layout and the messages it logs. Expected failures are
 * judged by the state left in the object together with the captured log text, since a table that
 * fails to parse still comes back as an object. The last test checks the same upload form on
 * X01LUT, including a table whose entry count is wrong.
 */
#include "Shared/VVCubeLUT.h"

#include "VxaiTesting/TestEnvironment.h"
#include "VxaiTesting/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace vxai {
namespace {

using testing::LogCapture;

// The empty case skips memcpy because an empty vector's data() may be null, which memcpy does not
// allow even for zero bytes.
std::vector<std::byte> Bytes(const std::string& s) {
    std::vector<std::byte> b(s.size());
    if (!s.empty()) std::memcpy(b.data(), s.data(), s.size());
    return b;
}

// The bits of i give the colour with red changing fastest, so i = 6 writes "0 1 1". Eight lines
// fill a table of size 2; callers pass 7 or 9 to get a wrong count.
std::string Cube2(int lines, const std::string& extraHeader = "") {
    std::string text = "# test\nLUT_3D_SIZE 2\n" + extraHeader;
    for (int i = 0; i < lines; ++i) text += std::to_string(i % 2) + " " + std::to_string(i / 2 % 2) + " " + std::to_string(i / 4 % 2) + "\n";
    return text;
}

// Dereferences the result unchecked, so it suits only input that yields an object. Malformed text
// does, which lets the failure tests inspect type and entries afterwards.
VVCubeLUT Read(const std::string& text, std::optional<std::string> title = "t") {
    return *VVCubeLUT::initCubeLUTFromData(Bytes(text), "UID-1", std::move(title), std::nullopt);
}

TEST(VVCubeLUTTest, ReadsTypeSizeAndRGBAEntries) {
    const VVCubeLUT lut = Read(Cube2(8));
    EXPECT_EQ(lut.type, VVCubeLUT::e3D);
    EXPECT_EQ(lut.size, 2);
    ASSERT_EQ(lut.entries().size(), 8u);
    EXPECT_EQ(lut.entries()[1], glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(lut.entries()[6], glm::vec4(0, 1, 1, 1));
    // Each entry is four floats, 16 bytes, with an alpha of 1 added to the three numbers of the
    // line.
    EXPECT_EQ(lut.lutData().size(), 8u * 16);
    EXPECT_EQ(lut.uid, "UID-1");
    EXPECT_EQ(lut.description(), "<VVCubeLUT 3D: t (2)>");
    EXPECT_EQ(lut.fileData, Bytes(Cube2(8)));
}

TEST(VVCubeLUTTest, FailuresKeepNoEntriesAndSayWhy) {
    {
        LogCapture log;
        const VVCubeLUT seven = Read(Cube2(7));
        EXPECT_TRUE(seven.entries().empty());
        EXPECT_TRUE(seven.lutData().empty());
        // Type and size come from the header and stay set even though the short table is dropped.
        EXPECT_EQ(seven.type, VVCubeLUT::e3D);
        EXPECT_EQ(seven.size, 2);
        EXPECT_TRUE(log.has("\t\tERR: size verification failed, loadDataFromString- t")) << log.text();
    }
    {
        LogCapture log;
        // There is no size line here, so the type stays unknown and textureUpload refuses with its
        // own message.
        const VVCubeLUT none = Read("TITLE \"x\"\n0 0 0\n");
        EXPECT_EQ(none.type, VVCubeLUT::eUnknown);
        EXPECT_TRUE(log.has("Err: .cube did not specify 1D or 3D or size was 0")) << log.text();
        EXPECT_FALSE(none.textureUpload());
        EXPECT_TRUE(log.has("ERR: lut type undefined, returning nil")) << log.text();
    }
    {
        // The system's reader is strict where the plug-ins' old reader was lax:
        // a ninth line is an error, and equal domain bounds are refused (no division by 0).
        LogCapture log;
        EXPECT_TRUE(Read(Cube2(9)).entries().empty());
        EXPECT_TRUE(Read(Cube2(8, "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 0 1 1\n")).entries().empty());
        EXPECT_TRUE(log.has("DOMAIN_MIN must lie below DOMAIN_MAX")) << log.text();
    }
    LogCapture silent;
    // The bytes FF and FE never occur in UTF-8. This failure leaves the type unknown and, unlike
    // the ones above, logs nothing.
    const VVCubeLUT notUtf8 = Read("LUT_3D_SIZE 2\n\xff\xfe\n");
    EXPECT_EQ(notUtf8.type, VVCubeLUT::eUnknown);
    EXPECT_TRUE(silent.text().empty()) << silent.text();
    // With neither data nor a path there is no object at all, not an empty one.
    EXPECT_FALSE(VVCubeLUT::initCubeLUTFromData(std::nullopt, std::nullopt, std::nullopt, std::nullopt));
}

TEST(VVCubeLUTTest, TheSystemReadersRulesHold) {
    // Blank lines, tabs and double spaces, '+' and 'E' in numbers, CRLF.
    const std::string text =
        "LUT_3D_SIZE 2\r\n0 0 0\r\n\r\n+1.0E0\t0  0\r\n0 1 0\n1 1 0\n   0 0 1\n1 0 1\n0 1 1\n1 1 1\n\n";
    // Blank lines must not count as entries, or the eight expected here would not come out.
    const VVCubeLUT lut = Read(text);
    ASSERT_EQ(lut.entries().size(), 8u);
    EXPECT_EQ(lut.entries()[1], glm::vec4(1, 0, 0, 1));
    // The domain is kept beside the table, never applied to its values.
    const VVCubeLUT domain = Read(Cube2(8, "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n"));
    EXPECT_EQ(domain.maxs, glm::vec3(2.0f));
    EXPECT_EQ(domain.entries()[1], glm::vec4(1, 0, 0, 1));
}

TEST(VVCubeLUTTest, IdentityPathTitleAndTextures) {
    const VVCubeLUT id = VVCubeLUT::initIdentityLUT();
    ASSERT_EQ(id.entries().size(), 27u);
    EXPECT_EQ(id.entries()[0], glm::vec4(0, 0, 0, 1));
    // Three nodes per axis lie 0.5 apart, and entry 1 is one step along red.
    EXPECT_EQ(id.entries()[1], glm::vec4(0.5f, 0, 0, 1));
    EXPECT_EQ(id.entries()[26], glm::vec4(1, 1, 1, 1));
    EXPECT_EQ(id.description(), "<VVCubeLUT 3D: Identity (3)>");
    const auto tex3 = id.textureUpload();
    ASSERT_TRUE(tex3);
    EXPECT_EQ(tex3->label, "LUT 'Identity'");
    EXPECT_EQ(tex3->textureDimensions, 3);
    EXPECT_EQ(tex3->depth, 3);
    // One image is one blue slice: 3 x 3 texels of 16 bytes.
    EXPECT_EQ(tex3->bytesPerImage, 9u * 16);

    const auto dir = testing::MakeTempDir("vvcube");
    std::ofstream(dir / "ramp.cube") << "LUT_1D_SIZE 4\n0 0 0\n0.25 0.25 0.25\n0.5 0.5 0.5\n1 1 1\n";
    // Empty data still yields an object when a path is given, and the title falls back to the file
    // name without its extension. The table itself is loaded by the call below.
    auto ramp = VVCubeLUT::initCubeLUTFromData(Bytes(""), std::nullopt, std::nullopt, (dir / "ramp.cube").string());
    ASSERT_TRUE(ramp);
    EXPECT_EQ(ramp->title, "ramp");
    ASSERT_TRUE(ramp->loadDataFromPath((dir / "ramp.cube").string()));
    EXPECT_EQ(ramp->description(), "<VVCubeLUT 1D: ramp (4)>");
    const auto tex1 = ramp->textureUpload();
    ASSERT_TRUE(tex1);
    // A 1D table is uploaded as a 2D texture one row high, so a row and the image are both 4 x 16
    // = 64 bytes.
    EXPECT_EQ(tex1->textureDimensions, 2);
    EXPECT_EQ(tex1->width, 4);
    EXPECT_EQ(tex1->height, 1);
    EXPECT_EQ(tex1->bytesPerRow, 64u);
    EXPECT_EQ(tex1->bytesPerImage, 64u);
    LogCapture log;
    EXPECT_FALSE(ramp->loadDataFromPath((dir / "missing.cube").string()));
    EXPECT_TRUE(log.has("Err: Could not load " + (dir / "missing.cube").string())) << log.text();
    EXPECT_EQ(ramp->size, 4) << "a failed load changes nothing";
}

TEST(X01LUTUploadTest, TextureAndBufferForms) {
    X01LUT lut(3, 5);
    lut.title = "Look";
    const auto up = lut.textureUpload();
    ASSERT_TRUE(up);
    EXPECT_EQ(up->label, "LUT 'Look'");
    EXPECT_EQ(up->textureDimensions, 3);
    EXPECT_EQ(up->width, 5);
    EXPECT_EQ(up->bytesPerRow, 80u);
    EXPECT_EQ(up->bytesPerImage, 400u);
    // The upload points into the table's own storage, so the table must outlive it and its entries
    // must not be reallocated meanwhile.
    EXPECT_EQ(up->texels.data(), reinterpret_cast<const std::byte*>(lut.entries.data()));
    EXPECT_EQ(up->texels.size(), 125u * 16);
    EXPECT_EQ(lut.bufferBytes()->size(), 125u * 16);
    const X01LUT line(1, 9);
    EXPECT_EQ(line.textureUpload()->height, 1);
    X01LUT broken(3, 2);
    // A 3D table of size 2 needs 8 entries; dropping one leaves the 7 named in the message.
    broken.entries.pop_back();
    LogCapture log;
    EXPECT_FALSE(broken.bufferBytes());
    EXPECT_TRUE(log.has("ERR: rgba backing data wrong size (7 vs 8)")) << log.text();
}

}  // namespace
}  // namespace vxai
