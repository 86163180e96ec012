// Buffers from pixel arrays and pixel arrays from buffers, the float RGB
// layout and the colour-space attribute.

#include "CPUImage/ImageBufUtils.h"

#include <OpenImageIO/imagebufalgo.h>
#include <gtest/gtest.h>

#include <vector>

namespace vxai {
namespace {

OIIO::ImageBuf Filled(int w, int h, int channels, OIIO::TypeDesc type, std::vector<float> values) {
    OIIO::ImageBuf buf(OIIO::ImageSpec(w, h, channels, type));
    OIIO::ImageBufAlgo::fill(buf, values);
    return buf;
}

TEST(ImageBufRead, MissingChannelsReadZero) {
    const auto one = Filled(2, 1, 1, OIIO::TypeFloat, {0.5f});
    for (const RGB& p : ReadImageBufToRGBPixels(one))
        EXPECT_EQ(p, RGB(0.5f, 0.0f, 0.0f));
    // Unlike CPUImage::readToRGBAPixels, alpha stays 0 here.
    const auto three = Filled(2, 1, 3, OIIO::TypeFloat, {0.1f, 0.2f, 0.3f});
    for (const RGBA& p : ReadImageBufToRGBAPixels(three))
        EXPECT_EQ(p, RGBA(0.1f, 0.2f, 0.3f, 0.0f));
}

TEST(ImageBufRead, IntegerRecordsClampAndKeepRowOrder) {
    // Float to 8 bits: scaled by 255, rounded, clamped.
    const auto clamped = ReadImageBufToRGB24Pixels(Filled(1, 1, 3, OIIO::TypeFloat, {1.5f, -0.2f, 0.5f}));
    ASSERT_EQ(clamped.size(), 1u);
    EXPECT_EQ(clamped[0], RGB24(255, 0, 128));
    const auto deep = ReadImageBufToRGB48Pixels(Filled(1, 1, 4, OIIO::TypeFloat, {1.0f, 0.0f, 0.5f, 0.25f}));
    EXPECT_EQ(deep.at(0), RGB48(65535, 0, 32768));

    // Pixel (x, y) holds x + 2y in red: records come in order (0,0), (1,0), (0,1), (1,1).
    std::vector<glm::vec3> px = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    for (auto& p : px)
        p.r /= 255.0f;
    const auto buf = CreateImageBufFromRGBPixels(px, {2, 2});
    ASSERT_TRUE(buf);
    const auto wire = ReadImageBufToRGB24Pixels(*buf);
    ASSERT_EQ(wire.size() * sizeof(RGB24), 12u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(wire[i].r, i);
}

TEST(ImageBufRead, RegionFollowsPixelWindow) {
    // A buffer whose data window does not start at the origin reads all of it.
    OIIO::ImageSpec spec(2, 1, 3, OIIO::TypeFloat);
    spec.x = 5;
    spec.y = 7;
    OIIO::ImageBuf buf(spec);
    OIIO::ImageBufAlgo::fill(buf, {0.25f, 0.5f, 0.75f});
    const auto px = ReadImageBufToRGBPixels(buf);
    ASSERT_EQ(px.size(), 2u);
    EXPECT_EQ(px[1], RGB(0.25f, 0.5f, 0.75f));
}

TEST(ImageBufCreate, ArraysAndRefusedSizes) {
    const std::vector<uint8_t> rgba = {0, 64, 128, 255, 10, 20, 30, 40};
    auto buf = CreateImageBufFromRGBAU8Pixels(rgba, {2, 1});
    ASSERT_TRUE(buf);
    EXPECT_EQ(buf->nchannels(), 4);
    EXPECT_EQ(buf->spec().format, OIIO::TypeUInt8);
    std::vector<uint8_t> back(8);
    ASSERT_TRUE(buf->get_pixels(buf->roi(), OIIO::TypeUInt8, back.data()));
    EXPECT_EQ(back, rgba);

    // Zero and unbounded sizes never reach the allocator.
    EXPECT_FALSE(CreateImageBufFromRGBAPixels({}, {0, 5}));
    EXPECT_FALSE(CreateImageBufFromRGBAU16Pixels({}, {0, 0}));
}

TEST(ImageBufLayout, FloatRGBInPlace) {
    auto rgbFloat = Filled(3, 2, 3, OIIO::TypeFloat, {0.1f, 0.2f, 0.3f});
    EXPECT_TRUE(DoesImageBufHaveContiguousRgbFloatLocalpixels(rgbFloat));
    const void* memory = rgbFloat.localpixels();
    OIIO::ImageBuf same = AsImageBufWithContiguousRgbFloatLocalpixels(std::move(rgbFloat));
    EXPECT_EQ(same.localpixels(), memory);  // moved, not copied
    auto view = ViewImageBufContiguousRgbFloatLocalpixels(same);
    ASSERT_EQ(view.size(), 6u);
    view[5] = glm::vec3(9.0f);
    EXPECT_EQ(ReadImageBufToRGBPixels(same)[5], RGB(9.0f));

    struct Case {
        const char* name;
        OIIO::ImageBuf buf;
        RGB expected;
    };
    Case cases[] = {
        {"8-bit RGBA", Filled(2, 2, 4, OIIO::TypeUInt8, {1.0f, 0.0f, 0.2f, 0.5f}), RGB(1.0f, 0.0f, 51.0f / 255.0f)},
        {"float gray", Filled(2, 2, 1, OIIO::TypeFloat, {0.7f}), RGB(0.7f, 0.0f, 0.0f)},
        {"half RGB", Filled(2, 2, 3, OIIO::TypeHalf, {0.5f, 0.25f, 2.0f}), RGB(0.5f, 0.25f, 2.0f)},
    };
    for (Case& c : cases) {
        EXPECT_FALSE(DoesImageBufHaveContiguousRgbFloatLocalpixels(c.buf)) << c.name;
        const OIIO::ImageBuf converted = AsImageBufWithContiguousRgbFloatLocalpixels(std::move(c.buf));
        ASSERT_TRUE(DoesImageBufHaveContiguousRgbFloatLocalpixels(converted)) << c.name;
        EXPECT_EQ(GetImageBufSize2(converted), glm::ivec2(2, 2));
        // 8-bit values convert as v x (1 / 255): within an ulp of v / 255.
        for (const glm::vec3& p : ViewImageBufContiguousRgbFloatLocalpixels(converted))
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(p[i], c.expected[i], 1e-7f) << c.name;
    }
}

TEST(ImageBufAttributes, ColorSpace) {
    auto buf = Filled(1, 1, 3, OIIO::TypeFloat, {0.0f, 0.0f, 0.0f});
    EXPECT_FALSE(GetImageBufColorSpaceAttr(buf));
    SetImageBufColorSpaceAttr(buf, "ACEScg");
    EXPECT_EQ(GetImageBufColorSpaceAttr(buf), "ACEScg");
    // Looked up without regard to case, of any type.
    buf.specmod().erase_attribute("oiio:ColorSpace");
    buf.specmod().attribute("OIIO:COLORSPACE", 42);
    EXPECT_EQ(GetImageBufColorSpaceAttr(buf), "42");
}

}  // namespace
}  // namespace vxai
