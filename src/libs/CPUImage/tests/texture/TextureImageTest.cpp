// CPU images to and from GPU textures, and raw texture images.

#include "CPUImage/CPUImage.h"
#include "CPUImage/CPUImageImpl.h"
#include "CPUImage/RawImage.h"
#include "GPU/Context.h"
#include "GPU/Texture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vxai {
namespace {

// Moves pixels between CPU images, raw images and GPU textures and checks that values survive the
// trip and that unusable inputs give an empty result. SetUp creates a GPU context for each test,
// and everything after it goes through ctx(), which is valid only once SetUp has succeeded.
// Typical tests write known texels, convert, and compare exactly, since no conversion to a
// narrower type is involved.
class TextureImages : public ::testing::Test {
protected:
    void SetUp() override {
        auto context = gpu::Context::create();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so ctx() is not reached
        // without a context.
        ASSERT_TRUE(context);
        _context.emplace(std::move(*context));
    }
    gpu::Context& ctx() { return *_context; }

    gpu::Texture Rgba32f(const std::vector<glm::vec4>& texels, glm::ivec2 size) {
        auto texture = gpu::Texture::create2D(ctx(), TexelFormat::RGBA32F, 1, size);
        EXPECT_TRUE(texture);
        // `texels` must hold exactly size.x * size.y entries, row by row, to match the texture
        // just created.
        texture->write(std::as_bytes(std::span(texels)));
        return std::move(*texture);
    }

    // Optional because the context is only made in SetUp. Textures are locals of the test bodies,
    // so they are destroyed before this member.
    std::optional<gpu::Context> _context;
};

TEST_F(TextureImages, FromTextureByFormat) {
    const std::vector<glm::vec4> texels = {{0.1f, 0.2f, 0.3f, 0.4f}, {1.5f, -2.0f, 0.0f, 1.0f},
                                           {0.5f, 0.5f, 0.5f, 0.0f}, {9.0f, 8.0f, 7.0f, 6.0f}};
    const gpu::Texture texture = Rgba32f(texels, {2, 2});

    // For RGBA32F the last argument decides whether alpha is kept: false gives three channels,
    // true four.
    auto rgb = CPUImage::createFromTexture(ctx(), texture, false);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->nChannels(), 3);
    EXPECT_EQ(rgb->imageBuf().spec().format, OIIO::TypeFloat);
    EXPECT_FALSE(rgb->pixelFormat());
    auto rgba = CPUImage::createFromTexture(ctx(), texture, true);
    ASSERT_TRUE(rgba);
    EXPECT_EQ(rgba->readToRGBAPixels(), texels);  // float values pass unclamped
    const auto px = rgb->readToRGBAPixels();
    for (std::size_t i = 0; i < texels.size(); ++i)
        EXPECT_EQ(px[i], glm::vec4(glm::vec3(texels[i]), 1.0f));

    auto r32 = gpu::Texture::create2D(ctx(), TexelFormat::R32F, 1, {3, 1});
    const float gray[] = {0.25f, 0.5f, 0.75f};
    r32->write(std::as_bytes(std::span(gray)));
    // The alpha argument adds nothing here: a one-channel texture stays one channel.
    auto one = CPUImage::createFromTexture(ctx(), *r32, true);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->nChannels(), 1);
    EXPECT_EQ(one->readToGrayPixels(), std::vector<float>(std::begin(gray), std::end(gray)));

    auto u8 = gpu::Texture::create2D(ctx(), TexelFormat::RGBA8UB, 1, {1, 1});
    const uint8_t bytes[] = {0, 51, 255, 128};
    u8->write(std::as_bytes(std::span(bytes)));
    // The reverse case: 8-bit RGBA keeps its four channels and its bytes even though alpha was not
    // asked for.
    auto eight = CPUImage::createFromTexture(ctx(), *u8, false);
    ASSERT_TRUE(eight);
    EXPECT_EQ(eight->nChannels(), 4);
    EXPECT_EQ(std::memcmp(eight->localPixels().data(), bytes, 4), 0);
}

TEST_F(TextureImages, UnsupportedTexturesGiveNothing) {
    auto volume = gpu::Texture::create3D(ctx(), TexelFormat::RGBA32F, 1, {2, 2, 4});
    // Creation is asserted first, so that the empty result below can only come from the
    // conversion, which takes neither 3D textures nor this packed format.
    ASSERT_TRUE(volume);
    EXPECT_FALSE(CPUImage::createFromTexture(ctx(), *volume, true));
    auto a2 = gpu::Texture::create2D(ctx(), TexelFormat::A2BGR10, 1, {2, 2});
    ASSERT_TRUE(a2);
    EXPECT_FALSE(CPUImage::createFromTexture(ctx(), *a2, true));
}

TEST_F(TextureImages, ToTextureAndBack) {
    auto image = CPUImage::createFromRGBPixels(std::vector<glm::vec3>{{0.1f, 0.2f, 0.3f}, {1.0f, 0.0f, 0.0f}}, {2, 1});
    auto texture = ToTexture(ctx(), image);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->texelFormat(), TexelFormat::RGBA32F);
    std::vector<glm::vec4> texels(2);
    texture->read(std::as_writable_bytes(std::span(texels)));
    // A three-channel image is widened to four for the texture, with alpha 1.
    EXPECT_EQ(texels[0], glm::vec4(0.1f, 0.2f, 0.3f, 1.0f));
    auto back = CPUImage::createFromTexture(ctx(), *texture, false);
    EXPECT_EQ(back->readToRGBPixels(), image->readToRGBPixels());

    auto single = ToTextureSingleChannel(ctx(), image);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->texelFormat(), TexelFormat::R32F);
    float gray[2];
    single->read(std::as_writable_bytes(std::span(gray)));
    // The second pixel is pure red, so its gray value is the red weight alone.
    EXPECT_NEAR(gray[1], 0.299f, 1e-6f);

    // A null image is an accepted argument and yields no texture.
    EXPECT_FALSE(ToTexture(ctx(), std::unique_ptr<CPUImage>()));
    EXPECT_FALSE(ToTextureSingleChannel(ctx(), std::unique_ptr<CPUImage>()));

    // A volume of depth 2 is built straight from an OpenImageIO spec, to show that both
    // conversions refuse anything but a flat image.
    OIIO::ImageSpec spec(2, 2, 3, OIIO::TypeFloat);
    spec.depth = 2;
    spec.full_depth = 2;
    auto volume = std::make_unique<CPUImageImpl>(OIIO::ImageBuf(spec), std::nullopt);
    ASSERT_EQ(volume->size().z, 2);
    EXPECT_FALSE(ToTexture(ctx(), *volume));
    // Ownership passes to the temporary here, so this must stay the last use of `volume`.
    EXPECT_FALSE(ToTextureSingleChannel(ctx(), std::unique_ptr<CPUImage>(std::move(volume))));
}

TEST_F(TextureImages, RawImagesKeepTexelsByteForByte) {
    auto texture = gpu::Texture::create2D(ctx(), TexelFormat::RGBA8UB, 1, {4, 2});
    std::vector<std::byte> bytes(32);
    // The largest value is 31 x 7 = 217, so all 32 bytes differ and a swapped or moved texel would
    // show.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::byte(i * 7);
    texture->write(bytes);

    const RawImage raw = RawImage::CreateFromTexture(ctx(), *texture);
    EXPECT_EQ(raw.texelFormat, TexelFormat::RGBA8UB);
    EXPECT_EQ(raw.size, glm::ivec3(4, 2, 1));
    EXPECT_EQ(raw.data, bytes);
    auto copy = raw.ToTexture(ctx());
    ASSERT_TRUE(copy);
    std::vector<std::byte> back(32);
    copy->read(back);
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(RawImage::CreateFromTextureAsPtr(ctx(), *texture)->data, bytes);

    // Each copy below spoils one field of a record that just converted correctly, so a refusal can
    // be traced to that field.
    RawImage empty = raw;
    empty.data.clear();
    EXPECT_FALSE(empty.ToTexture(ctx()));
    RawImage zero = raw;
    zero.size = {0, 2, 1};
    EXPECT_FALSE(zero.ToTexture(ctx()));
    // A hand-made record whose data is short of its size is refused rather
    // than handed to the texture layer.
    RawImage shortData = raw;
    // 4 x 2 texels of 4 bytes need 32; 31 is the closest length that falls short.
    shortData.data.resize(31);
    EXPECT_FALSE(shortData.ToTexture(ctx()));
    RawImage noTextureForm = raw;
    noTextureForm.texelFormat = TexelFormat::NV12;
    EXPECT_FALSE(noTextureForm.ToTexture(ctx()));
}

}  // namespace
}  // namespace vxai
