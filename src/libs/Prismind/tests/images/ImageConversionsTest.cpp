// The framework's image conversions: resampling sizes and layouts, pixel
// bytes, pixel buffers, CPU images of every depth, and the missing-value error.

#include <CPUImage/CPUImage.h>
#include <Prismind/ImageConversions.h>

#include <gtest/gtest.h>

#include <numeric>

namespace vxai::prismind {
namespace {

Image8 Gradient(int w, int h, PixelLayout layout, bool premultiplied = false) {
    Image8 image = *Image8::Create(w, h, layout, premultiplied);
    // The i / 97 term shifts the pattern as it goes, so it does not simply repeat every 256 bytes.
    // Alpha bytes follow the pattern too, so the image is not opaque, and the premultiplied flag
    // is recorded without scaling any colour.
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = std::uint8_t((i * 13 + i / 97) & 0xff);
    return image;
}

TEST(ImageConversionsTest, ResizedTruncatesAndKeepsTheLayout) {
    for (PixelLayout layout : {PixelLayout::eARGB, PixelLayout::eRGBA, PixelLayout::eXRGB}) {
        // Just the ARGB case is premultiplied, so the flag check below sees both values.
        const Image8 image = Gradient(300, 120, layout, layout == PixelLayout::eARGB);
        // Fractions are cut, not rounded: 255.9 gives 255, where rounding would give 256.
        auto small = resized(image, 255.9, 100.2);
        ASSERT_TRUE(small);
        EXPECT_EQ(small->width, 255);
        EXPECT_EQ(small->height, 100);
        EXPECT_EQ(small->layout, layout);
        EXPECT_EQ(small->premultiplied, image.premultiplied);
        // The size also shows that rows are packed without padding.
        EXPECT_EQ(small->pixels.size(), 255u * 100 * 4);
        auto large = resized(image, 4000, 1000);  // aspect ratio not kept
        ASSERT_TRUE(large);
        EXPECT_EQ(large->width, 4000);
    }
    // An image without a colour space cannot be resized, even to a valid size.
    Image8 noSpace = Gradient(10, 10, PixelLayout::eARGB);
    noSpace.hasColorSpace = false;
    EXPECT_FALSE(resized(noSpace, 5, 5));
    // The widths cover zero, negative, not-a-number and a value too large for an int; the height
    // stays valid, so the width alone causes the refusal.
    for (double bad : {0.0, -3.0, std::nan(""), 1e12})
        EXPECT_FALSE(resized(Gradient(10, 10, PixelLayout::eARGB), bad, 5)) << bad;
}

TEST(ImageConversionsTest, PixelBytesKeepTheLayout) {
    for (PixelLayout layout : {PixelLayout::eARGB, PixelLayout::eRGBA}) {
        const Image8 image = Gradient(7, 5, layout);
        EXPECT_EQ(pixelBytes(image), image.pixels);
    }
    EXPECT_TRUE(pixelBytes(Image8{}).empty());
}

TEST(ImageConversionsTest, LayoutsConvertAndPremultiplicationRoundTrips) {
    Image8 rgba = *Image8::Create(2, 1, PixelLayout::eRGBA, false);
    rgba.pixels = {200, 100, 50, 128, 10, 20, 30, 255};
    const Image8 argb = convertedImage(rgba, PixelLayout::eARGB, true);
    // Alpha moves first and scales the colours: 200 * 128 / 255 = 100.4 becomes 100, and 50
    // becomes 25. The second pixel has alpha 255 and keeps its colours.
    EXPECT_EQ(argb.pixels, (std::vector<std::uint8_t>{128, 100, 50, 25, 255, 10, 20, 30}));
    const Image8 back = convertedImage(argb, PixelLayout::eRGBA, false);
    // Undoing it gives 100 * 255 / 128 = 199.2, hence 199 in place of 200.
    EXPECT_EQ(back.pixels, (std::vector<std::uint8_t>{199, 100, 50, 128, 10, 20, 30, 255}));  // 8-bit rounding
    const Image8 skip = convertedImage(rgba, PixelLayout::eXRGB, false);
    // The skipped byte is filled with 255, although the source alpha was 128.
    EXPECT_EQ(skip.pixels[0], 255);
}

TEST(ImageConversionsTest, PixelBuffers) {
    const Image8 image = Gradient(40, 30, PixelLayout::eRGBA);
    auto same = getCVPixelBufferARGB(image);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->width, 40);
    // Rows may be padded beyond 40 * 4 = 160 bytes, so readers must step by bytesPerRow, as the
    // loop below does.
    EXPECT_GE(same->bytesPerRow, 160u);
    auto scaled = getCVPixelBufferARGB(image, 256, 256);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->width, 256);
    EXPECT_EQ(scaled->height, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) ASSERT_EQ(scaled->data[y * scaled->bytesPerRow + x * 4], 255);  // skipped alpha
    EXPECT_FALSE(_getCVPixelBuffer(image, 4, 4, 875704422u, AlphaInfo::eNoneSkipFirst));

    // A buffer of padded rows back to an image, opaque pixels unchanged.
    auto opaque = Gradient(9, 4, PixelLayout::eARGB);
    // With alpha at 255, premultiplying changes no colour, so the round trip can be compared byte
    // for byte.
    for (std::size_t i = 0; i < opaque.pixels.size(); i += 4) opaque.pixels[i] = 255;
    auto buffer = getCVPixelBufferARGB(opaque);
    ASSERT_TRUE(buffer);
    auto back = createFromCVPixelBuffer(*buffer);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels, opaque.pixels);
    PixelBufferARGB shortBuffer = *buffer;
    // Ten bytes do not even fill the first row of 9 * 4 = 36, so the size must be checked before
    // any row is read.
    shortBuffer.data.resize(10);
    EXPECT_FALSE(createFromCVPixelBuffer(shortBuffer));

    EXPECT_FALSE(createFromCIImage(nullptr, nullptr));
}

TEST(ImageConversionsTest, CPUImagesOfEveryDepthGiveRealPixels) {
    std::vector<std::uint16_t> rgba16(8 * 4 * 4);
    // Colours are multiples of 257, because 65535 / 255 = 257: the first is 257 * 20 = 5140, which
    // must come back as exactly 20.
    for (std::size_t i = 0; i < rgba16.size(); ++i) rgba16[i] = std::uint16_t(i % 4 == 3 ? 65535 : 257 * (i % 200 + 20));
    auto cpu = CPUImage::createFromRGBAU16Pixels(rgba16, glm::ivec2(8, 4));
    ASSERT_TRUE(cpu);
    auto image = Image8FromCPUImage(*cpu);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->layout, PixelLayout::eARGB);
    for (std::size_t i = 0; i < rgba16.size(); i += 4) {
        EXPECT_EQ(image->pixels[i], 255);
        // The source is RGBA and the result ARGB, so colour c moves from i + c to i + 1 + c.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(image->pixels[i + 1 + c], rgba16[i + c] / 257) << i;
    }
    auto again = CPUImageFromImage8(*image);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size().x, 8);
}

TEST(ImageConversionsTest, UnwrappedNilErrorNamesWhereItWasMade) {
    const UnwrappedNilError plain(std::nullopt, "a", "f()", 42);
    // Without a message the description is built from the place; with one, as below, the message
    // replaces it.
    EXPECT_EQ(plain.debugDescription, "Failed to unwrap on a:f():42");
    EXPECT_EQ(plain.line, 42u);
    const UnwrappedNilError told(std::string("no style"), "a", "f()", 42);
    EXPECT_EQ(told.debugDescription, "no style");
}

}  // namespace
}  // namespace vxai::prismind
