// Pictures: PNG coding against oiiotool, the Lanczos-3 resize against
// `oiiotool --resize`, the size limit, and the image cache.

#include "Image.h"
#include "LUTCache.h"

#include "Core/Reference.h"
#include "VxaiTesting/TestEnvironment.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of the statement, so the file is complete before a reader
// opens it.
void Save(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(Image, EncodePNGIsSixteenBitRGBAsOiiotoolReadsIt) {
    const fs::path dir = vxai::testing::MakeTempDir("png");
    // Two RGBA pixels whose alphas are 7 and 65535. The first is nearly transparent, yet the file
    // must come out with three channels and the colours unchanged, so alpha is neither stored nor
    // multiplied in.
    const std::uint16_t samples[8] = {0, 1000, 65535, 7, 40000, 12345, 321, 65535};
    const Image image(2, 1, samples);
    Save(dir / "two.png", image.encodePNG());
    const auto dump = vxai::testing::RunCommand("oiiotool --dumpdata '" + (dir / "two.png").string() + "'");
    ASSERT_EQ(dump.status, 0);
    EXPECT_NE(dump.out.find("2 x    1, 3 channel, uint16 png"), std::string::npos) << dump.out;
    std::vector<int> values;  // "Pixel (x, y): <integer samples> (<normalised>)"
    std::istringstream lines(dump.out);
    for (std::string line; std::getline(lines, line);) {
        // Only the text between the closing bracket of the position and the next opening bracket
        // is parsed, which leaves the integers and drops the normalised values. Header lines have
        // no such mark and are skipped.
        const auto colon = line.find("):");
        if (colon == std::string::npos) continue;
        std::istringstream nums(line.substr(colon + 2, line.find('(', colon) - colon - 2));
        for (int v; nums >> v;) values.push_back(v);
    }
    // Two pixels of three channels; the count is asserted first because the loop below indexes
    // values directly.
    ASSERT_EQ(values.size(), 6u) << dump.out;
    const int want[6] = {0, 1000, 65535, 40000, 12345, 321};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(values[i], want[i]) << i;
}

TEST(Image, GreyPNGDecodesToOpaqueRGBAAndOversizedPNGsAreRefused) {
    const std::vector<std::uint8_t> grey = {0, 128, 255};
    std::vector<std::uint8_t> png;
    ASSERT_EQ(lodepng::encode(png, grey, 3, 1, LCT_GREY, 8), 0u);
    const Image image(png, false);
    ASSERT_EQ(image.getWidth(), 3u);
    const std::uint16_t* s = image.samples();
    for (int x = 0; x < 3; ++x) {
        // Multiplying by 257 repeats the byte in both halves of the sample, so 128 becomes 32896
        // and 255 becomes exactly 65535.
        EXPECT_EQ(s[4 * x], grey[x] * 257);
        EXPECT_EQ(s[4 * x + 1], s[4 * x]);
        EXPECT_EQ(s[4 * x + 2], s[4 * x]);
        EXPECT_EQ(s[4 * x + 3], 65535);
    }
    // The same PNG claiming 8000 x 4000 pixels: refused from its header.
    EXPECT_EQ(Image::kMaxImageBytes, vxai::kMaxReferenceImageBytes);
    std::vector<std::uint8_t> big = png;
    // PNG stores sizes with the high byte first: 0x1f40 is 8000 and 0x0fa0 is 4000. They start at
    // byte 16, after the 8-byte signature and the length and type of the header chunk.
    const unsigned char size[8] = {0, 0, 0x1f, 0x40, 0, 0, 0x0f, 0xa0};
    std::copy(size, size + 8, big.begin() + 16);
    // The checksum covers the chunk's type and its 13 data bytes, 17 bytes from offset 12, and is
    // stored at offset 29. Without a new one the file would be refused as damaged and the size
    // limit would go untested.
    const unsigned crc = lodepng_crc32(big.data() + 12, 17);
    for (int i = 0; i < 4; ++i) big[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    unsigned w = 0, h = 0;
    lodepng::State state;
    ASSERT_EQ(lodepng_inspect(&w, &h, &state, big.data(), big.size()), 0u);
    EXPECT_EQ(w, 8000u);
    const Image refused(big, false);
    EXPECT_EQ(refused.getImageSize(), 0u);
    EXPECT_EQ(refused.getWidth(), 0u);
    // Bytes that are no PNG give an empty picture rather than an exception.
    EXPECT_EQ(Image(std::vector<std::uint8_t>{1, 2, 3}, false).getImageSize(), 0u);
}

TEST(Image, ResizeEqualsOiiotoolLanczos3) {
    const fs::path dir = vxai::testing::MakeTempDir("resize");
    constexpr unsigned w = 64, h = 48;
    std::vector<std::uint16_t> samples(w * h * 4);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            std::uint16_t* p = &samples[(y * w + x) * 4];
            // The ramps stay within 16 bits: x reaches 63 * 1000 = 63000 and y reaches 47 * 1300 =
            // 61100.
            p[0] = std::uint16_t(x * 1000);
            p[1] = std::uint16_t((x ^ y) & 8 ? 60000 : 3000);  // hard edges ring
            p[2] = std::uint16_t(y * 1300);
            p[3] = 65535;
        }
    Save(dir / "in.png", EncodePNG16(samples.data(), w, h, true));
    // One size shrinks the picture and one enlarges it, and neither keeps the 4:3 shape exactly,
    // so the two axes scale by different factors.
    for (auto [tw, th] : {std::pair<unsigned, unsigned>{23, 17}, {150, 100}}) {
        const std::string out = (dir / "out.png").string();
        const auto r = vxai::testing::RunCommand("oiiotool '" + (dir / "in.png").string() +
                                                 "' --resize:filter=lanczos3 " + std::to_string(tw) + "x" +
                                                 std::to_string(th) + " -d uint16 -o '" + out + "'");
        ASSERT_EQ(r.status, 0);
        const Image theirs(Slurp(out), false);
        ASSERT_EQ(theirs.getWidth(), tw);
        const std::vector<std::uint16_t> ours = ResizeRGBA16(samples.data(), w, h, tw, th);
        ASSERT_EQ(ours.size(), std::size_t(tw) * th * 4);
        int worst = 0;
        // Alpha is left out of the comparison. The colours may differ by one step of 65535, which
        // leaves room for rounding but not for another filter or a shifted sample position.
        for (std::size_t i = 0; i < ours.size(); ++i)
            if (i % 4 != 3) worst = std::max(worst, std::abs(int(ours[i]) - int(theirs.samples()[i])));
        EXPECT_LE(worst, 1) << tw << "x" << th;
    }
}

TEST(ImageContainer, CachesPerSizeAndKeepsReplacedPicturesAlive) {
    // Set before the first request, because the pictures are asked for by bare file name and come
    // from the built bundle.
    g_pluginPath = (vxai::testing::BinDir().parent_path() / "OFX/Plugins/VexmereAiOfx.ofx.bundle").string();
    ImageContainer& images = ImageContainer::getInstance();
    const auto asStored = images.getImage("LightnesRamp.png", 1024, 128, false);
    ASSERT_EQ(asStored->getWidth(), 1024u);
    // Compares pointers, not pixels: a second request must return the very same cached object.
    EXPECT_EQ(images.getImage("LightnesRamp.png", 1024, 128, false), asStored);
    const auto small = images.getImage("LightnesRamp.png", 200, 50, false);
    ASSERT_EQ(small->getWidth(), 200u);
    // A pixel takes 8 bytes, four samples of two bytes, so 200 x 50 gives 80000.
    ASSERT_EQ(small->getImageSize(), 200u * 50 * 8);
    EXPECT_EQ(images.getImage("LightnesRamp.png", 200, 50, false), small);
    // A resized picture is cached under its name with the size appended, and can be fetched by
    // that key alone.
    EXPECT_EQ(images.getImage("LightnesRamp.png_200x50"), small);
    // A failed lookup still returns a picture object, one of size zero, so the size has to be
    // tested and not the pointer.
    EXPECT_EQ(images.getImage("never added")->getImageSize(), 0u);
    EXPECT_EQ(images.getImage("missing.png", 10, 10, false)->getImageSize(), 0u);

    // Three rows stored flipped; a replaced picture lives on with its holder.
    std::vector<std::uint8_t> rows(3 * 8);
    // With one pixel of 8 bytes per row, the first byte of row r is r + 1. After the flip byte 0
    // holds 3 and byte 16 holds 1.
    for (int r = 0; r < 3; ++r) rows[r * 8] = std::uint8_t(r + 1);
    const auto first = images.addImage(1, 3, rows, "ref", true);
    EXPECT_EQ(first->getImageData()[0], 3);
    EXPECT_EQ(first->getImageData()[16], 1);
    const auto second = images.addImage(1, 3, rows, "ref", false);
    EXPECT_EQ(images.getImage("ref"), second);
    EXPECT_EQ(first->getImageData()[0], 3);
    EXPECT_EQ(first.use_count(), 1);  // only this holder: freed when it goes
}

}  // namespace
