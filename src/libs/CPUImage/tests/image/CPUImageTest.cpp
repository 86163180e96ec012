// Geometry, black-border detection, pixel access and the fill paths of CPU
// images. Expected sizes and rectangles are worked out by hand from the image
// layouts in each table.

#include "CPUImage/CPUImage.h"
#include "CPUImage/CPUImageImpl.h"

#include <OpenImageIO/imagebufalgo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

namespace vxai {
namespace {

// Checks CPU images against values known beforehand: small tables of hand-computed sizes and
// rectangles, or the result of OpenImageIO's own call on the same buffer. Images enter through the
// CPUImage factories or, for layouts those do not cover here, by wrapping an OpenImageIO buffer in
// CPUImageImpl; results come back through the read functions, localPixels or the buffer's spec. A
// refused input shows up as a null image or a false return, except for element counts that do not
// fit the size, which end the process. Tests share no mutable state, only constant tables and
// builder functions, so they can run in any order.
std::unique_ptr<CPUImage> SolidRGB(int w, int h, glm::vec3 c) {
    // Widening w before the product keeps the multiplication out of 32-bit int.
    std::vector<glm::vec3> px(std::size_t(w) * h, c);
    return CPUImage::createFromRGBPixels(px, {w, h});
}

// An RGB float image whose pixel (x, y) is (x, y, 1000 + x + 100 y), so that
// any pixel can be recognised after a crop.
std::unique_ptr<CPUImage> Coordinates(int w, int h) {
    std::vector<glm::vec3> px;
    // Rows form the outer loop because the factory takes pixels row by row, so (x, y) sits at
    // index y * w + x. The values are small whole numbers, exact in float, so tests may compare
    // them with ==. Pixel (5, 2) holds (5, 2, 1205).
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px.emplace_back(float(x), float(y), float(1000 + x + 100 * y));
    return CPUImage::createFromRGBPixels(px, {w, h});
}

// ---------------------------------------------------------------- detectCrop

struct CropCase {
    const char* name;
    int w, h;
    // lit rectangle [x0, x1) x [y0, y1) of value `value`; empty when x0 == x1
    int x0, y0, x1, y1;
    float value;
    // A pixel is lit only when a channel is strictly above this; an equal value still counts as
    // black.
    float threshold;
    // Pixels taken off each side after the picture has been found, so a letterbox whose picture
    // covers rows 140 to 940 yields 141 to 939 with margin 1.
    int margin;
    // Left, top, right and bottom edges as fractions of the image size, not a width and height;
    // nullopt when the margin leaves no pixels.
    std::optional<glm::vec4> expected;
};

// With no lit pixel the search falls back to the whole frame and the margin still applies: 8x4
// with margin 1 gives columns 1 to 7 and rows 1 to 3. The single lit pixel spans 2 to 3, which
// margin 1 turns into 3 to 2, hence no rectangle. NaN compares false with everything, so it takes
// the all-black path. The largest int as margin guards the arithmetic, since merely doubling it
// would overflow.
const CropCase kCropCases[] = {
    {"all black 8x4 keeps whole frame less margin", 8, 4, 0, 0, 0, 0, 0.0f, 0.0125f, 1,
     glm::vec4(1.0f / 8, 1.0f / 4, 7.0f / 8, 3.0f / 4)},
    {"1x1 black with margin 1 leaves nothing", 1, 1, 0, 0, 0, 0, 0.0f, 0.0125f, 1, std::nullopt},
    {"value equal to threshold is not lit", 6, 6, 2, 2, 4, 4, 0.0125f, 0.0125f, 0,
     glm::vec4(0.0f, 0.0f, 1.0f, 1.0f)},
    {"value just above threshold is lit", 6, 6, 2, 2, 4, 4, 0.013f, 0.0125f, 0,
     glm::vec4(2.0f / 6, 2.0f / 6, 4.0f / 6, 4.0f / 6)},
    {"letterbox 1920x1080 with 140-row bars", 1920, 1080, 0, 140, 1920, 940, 0.5f, 0.0125f, 1,
     glm::vec4(1.0f / 1920, 141.0f / 1080, 1919.0f / 1920, 939.0f / 1080)},
    {"pillarbox with margin 0", 40, 10, 5, 0, 35, 10, 0.2f, 0.0125f, 0, glm::vec4(5.0f / 40, 0.0f, 35.0f / 40, 1.0f)},
    {"single lit pixel, margin 1 leaves nothing", 5, 5, 2, 2, 3, 3, 1.0f, 0.0125f, 1, std::nullopt},
    {"NaN is never lit", 4, 4, 1, 1, 3, 3, std::numeric_limits<float>::quiet_NaN(), 0.0125f, 0,
     glm::vec4(0.0f, 0.0f, 1.0f, 1.0f)},
    {"huge margin does not wrap", 4, 4, 0, 0, 4, 4, 1.0f, 0.0125f, std::numeric_limits<int>::max(), std::nullopt},
};

class DetectCropTest : public testing::TestWithParam<CropCase> {};

TEST_P(DetectCropTest, FindsPictureInsideBlackBorders) {
    const CropCase& c = GetParam();
    // The border is exactly zero, below the threshold of every row, so only the rectangle painted
    // next can be lit.
    std::vector<glm::vec3> px(std::size_t(c.w) * c.h, glm::vec3(0.0f));
    for (int y = c.y0; y < c.y1; ++y)
        for (int x = c.x0; x < c.x1; ++x)
            px[std::size_t(y) * c.w + x] = glm::vec3(0.0f, c.value, 0.0f);  // a lit green channel alone counts
    auto image = CPUImage::createFromRGBPixels(px, {c.w, c.h});
    ASSERT_TRUE(image);
    const auto rect = image->detectCrop(c.threshold, c.margin);
    // Presence is compared first, and fatally, because the comparison below dereferences both
    // optionals.
    ASSERT_EQ(rect.has_value(), c.expected.has_value()) << c.name;
    if (rect) {
        // Exact equality holds because the table writes each edge as the same single float
        // division, pixel over size. Computing an edge by another route, such as multiplying by a
        // reciprocal, could differ in the last bit and fail here.
        EXPECT_EQ(*rect, *c.expected) << c.name;
    }
}

// Runs the TEST_P body once for each table row; a new case needs only a new row.
INSTANTIATE_TEST_SUITE_P(Table, DetectCropTest, testing::ValuesIn(kCropCases));

// ------------------------------------------------------ resampling and sizes

TEST(CPUImageResample, KeepAspectRatioSizes) {
    struct Case {
        glm::ivec2 source, maxSize, expected;
    };
    // The smaller of the two side ratios decides. For 1920x1080 into 512x256 they are 0.267 and
    // 0.237, so the height fills 256 and the width becomes 1920 x 256 / 1080 = 455.1, kept as 455.
    const Case cases[] = {
        {{1920, 1080}, {512, 512}, {512, 288}},
        {{1080, 1920}, {512, 512}, {288, 512}},
        {{1920, 1080}, {512, 256}, {455, 256}},
        {{100, 100}, {64, 32}, {32, 32}},
    };
    for (const Case& c : cases) {
        auto image = SolidRGB(c.source.x, c.source.y, glm::vec3(0.25f));
        auto out = image->resampledKeepAspectRatio(c.maxSize);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->size(), glm::ivec3(c.expected, 1)) << c.source.x << "x" << c.source.y;
    }
}

TEST(CPUImageResample, KeepsChannelsTypeAndTagAndRefusesBadSizes) {
    auto image = CPUImage::createUninitialized(16, 8, PixelFormat::RGB48);
    ASSERT_TRUE(image);
    // Six bytes per pixel, three 16-bit values. Equal bytes make every value 0x4040 whatever the
    // byte order, which is the constant the loop below expects.
    std::vector<std::byte> data(16 * 8 * 6, std::byte{0x40});
    ASSERT_TRUE(image->setPixelsRGBA48({16, 8}, data, 16 * 6));
    // Covers the default filter (null name), a named filter, enlargement and the static helper,
    // since each must carry over channel count, sample type and format tag.
    std::unique_ptr<CPUImage> outs[] = {image->resized({8, 4}, nullptr), image->resized({8, 4}, "triangle"),
                                        image->resampled({32, 16}), CPUImage::createScaledImage(image, {4, 2})};
    for (const auto& out : outs) {
        ASSERT_TRUE(out);
        EXPECT_EQ(out->nChannels(), 3);
        EXPECT_EQ(out->imageBuf().spec().format, OIIO::TypeUInt16);
        EXPECT_EQ(out->pixelFormat(), PixelFormat::RGB48);
        // A flat image stays flat under any filter.
        for (const glm::vec3& p : out->readToRGBPixels())
            EXPECT_NEAR(p.r, float(0x4040) / 65535.0f, 1e-4f);
    }
    // A zero side, a negative side and a side one past the limit each return null instead of an
    // image.
    EXPECT_FALSE(image->resized({0, 4}, nullptr));
    EXPECT_FALSE(image->resampled({-3, 4}));
    EXPECT_FALSE(image->resampled({kMaxImageDimension + 1, 4}));
}

// ----------------------------------------------------------------- cropping

TEST(CPUImageCrop, FullRectangleKeepsLastRowAndColumn) {
    auto image = CPUImage::createUninitialized(5, 3, PixelFormat::RGB24);
    // The 45 bytes are all different (0 to 44), so a lost last row or column, or a shifted one,
    // cannot go unnoticed in the final comparison.
    std::vector<std::byte> data(5 * 3 * 3);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::byte(i);
    ASSERT_TRUE(image->setPixelsRGBA24({5, 3}, data, 15));

    auto out = image->crop({0.0f, 0.0f, 1.0f, 1.0f});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), glm::ivec3(5, 3, 1));
    EXPECT_EQ(out->pixelFormat(), PixelFormat::RGB24);
    // An 8-bit source stays 8-bit and keeps its tag through crop, unlike fromNormalizedRect, which
    // converts to float.
    EXPECT_EQ(out->imageBuf().spec().format, OIIO::TypeUInt8);
    std::vector<std::byte> back(data.size());
    out->read(back);
    EXPECT_EQ(back, data);
}

TEST(CPUImageCrop, RectanglesSelectTheRightPixels) {
    struct Case {
        // Left, top, right, bottom as fractions of the 10x8 image, whereas the expected value
        // gives an origin and a size.
        glm::vec4 rect;
        glm::ivec4 expected;  // xbegin, ybegin, width, height; width 0 = no image
    };
    // Edges are scaled and then truncated. In the second row the right edge is 10 x 0.35 = 3.5,
    // cut to 3, and the left edge is 1, so the width is 2; rows run from 1 to 4, a height of 3.
    // Clamping has to come before the conversion to int, because 1e30 does not fit in one.
    const Case cases[] = {
        {{0.5f, 0.25f, 1.0f, 1.0f}, {5, 2, 5, 6}},    // reaches the far corner
        {{0.1f, 0.125f, 0.35f, 0.5f}, {1, 1, 2, 3}},  // truncation toward zero
        {{-0.5f, -1.0f, 2.0f, 3.0f}, {0, 0, 10, 8}},  // clamped to the image
        {{0.5f, 0.5f, 0.5f, 0.9f}, {0, 0, 0, 0}},     // empty column range
        {{1.0f, 0.0f, 1.0f, 1.0f}, {0, 0, 0, 0}},
        {{0.0f, 0.0f, 1e30f, 1e30f}, {0, 0, 10, 8}},  // no int overflow
    };
    auto image = Coordinates(10, 8);
    for (const Case& c : cases) {
        auto out = image->crop(c.rect);
        // Width 0 marks the cases where crop must return null rather than an empty image.
        if (c.expected.z == 0) {
            EXPECT_FALSE(out) << c.rect.x << "," << c.rect.z;
            continue;
        }
        ASSERT_TRUE(out);
        ASSERT_EQ(out->size(), glm::ivec3(c.expected.z, c.expected.w, 1));
        const auto px = out->readToRGBPixels();
        // The first pixel proves the origin and, with the size already checked, the last proves
        // the far corner. For {5, 2, 5, 6} these are (5, 2, 1205) and (9, 7, 1709).
        EXPECT_EQ(px.front(), glm::vec3(c.expected.x, c.expected.y, 1000 + c.expected.x + 100 * c.expected.y));
        const int lx = c.expected.x + c.expected.z - 1, ly = c.expected.y + c.expected.w - 1;
        EXPECT_EQ(px.back(), glm::vec3(lx, ly, 1000 + lx + 100 * ly));
    }
}

TEST(CPUImageCrop, FromNormalizedRectRoundsAndAlwaysGivesFloatRGB) {
    std::vector<uint8_t> rgba(6 * 4 * 4);
    // Byte i holds i, up to 95, so pixel (x, y) starts with the value 4 * (6 * y + x) and its
    // position can be read back from its red.
    std::iota(rgba.begin(), rgba.end(), uint8_t(0));
    auto image = CPUImage::createFromRGBAU8Pixels(rgba, {6, 4});
    ASSERT_TRUE(image);

    auto whole = image->fromNormalizedRect({0.0f, 0.0f, 1.0f, 1.0f});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), glm::ivec3(6, 4, 1));
    EXPECT_EQ(whole->nChannels(), 3);
    EXPECT_EQ(whole->imageBuf().spec().format, OIIO::TypeFloat);
    // The result no longer has the layout of a PixelFormat, so the tag is empty even though the
    // source was 8-bit RGBA.
    EXPECT_FALSE(whole->pixelFormat());

    // 6 x 0.25 = 1.5 rounds to 2; 4 x 0.6 = 2.4 rounds to 2; components clamp to [0, 1].
    auto part = image->fromNormalizedRect({0.25f, -0.5f, 1.5f, 0.6f});
    ASSERT_TRUE(part);
    // Columns 2 to 6 and rows 0 to 2 remain, because the right edge 1.5 clamps to 1 and the top
    // edge -0.5 to 0.
    EXPECT_EQ(part->size(), glm::ivec3(4, 2, 1));
    const glm::vec3 first = part->readToRGBPixels().front();  // source pixel (2, 0)
    // Source pixel (2, 0) starts at byte 8, so red is code 8 and blue is code 10.
    EXPECT_FLOAT_EQ(first.r, 8.0f / 255.0f);
    EXPECT_FLOAT_EQ(first.b, 10.0f / 255.0f);
}

// How a test image is held: every 8-bit code and, in float, values beyond
// 0..1; one, three and four channels; packed in memory or as a view of rows
// 5 bytes longer than their pixels.
struct StorageCase {
    const char* name;
    OIIO::TypeDesc format;
    int channels;
    bool padded;
};
const StorageCase kStorageCases[] = {{"8-bit RGB", OIIO::TypeUInt8, 3, false},
                                     {"8-bit RGBA", OIIO::TypeUInt8, 4, false},
                                     {"float RGB", OIIO::TypeFloat, 3, false},
                                     {"float RGBA", OIIO::TypeFloat, 4, false},
                                     {"float gray", OIIO::TypeFloat, 1, false},
                                     {"8-bit RGB, padded rows", OIIO::TypeUInt8, 3, true},
                                     {"16-bit RGB", OIIO::TypeUInt16, 3, false}};

// The image of a storage case; a view's rows live in `rows`.
OIIO::ImageBuf StoredImage(const StorageCase& c, int w, int h, std::vector<std::byte>& rows) {
    std::vector<float> values(std::size_t(w) * h * c.channels);
    // The first term steps through the 8-bit codes as fractions. Float cases add a whole number
    // from -3 to 3, which takes values below 0 and above 1 and so exposes any clamping on the way.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = float(i % 256) / 255.0f + (c.format == OIIO::TypeFloat ? float(i % 7) - 3.0f : 0.0f);
    OIIO::ImageBuf filled(OIIO::ImageSpec(w, h, c.channels, c.format));
    EXPECT_TRUE(filled.set_pixels(filled.roi(), OIIO::TypeFloat, values.data())) << c.name;
    // A packed image owns its pixels, and `rows` is left untouched.
    if (!c.padded)
        return filled;
    // At 41 pixels of 8-bit RGB this is 41 x 3 + 5 = 128 bytes, so code that assumes packed rows
    // drifts by 5 bytes with each row.
    const std::size_t rowBytes = std::size_t(w) * c.channels * c.format.size() + 5;
    rows.assign(rowBytes * h, std::byte{0});
    for (int y = 0; y < h; ++y)
        EXPECT_TRUE(filled.get_pixels(OIIO::ROI(0, w, y, y + 1), c.format, rows.data() + rowBytes * y));
    // The buffer only points into `rows`, so the caller must keep that vector alive and must not
    // resize it while the image is in use. The pixel stride is left automatic; only the row stride
    // differs from packed.
    return OIIO::ImageBuf(filled.spec(), rows.data(), OIIO::AutoStride, OIIO::stride_t(rowBytes));
}

TEST(CPUImageCrop, FromNormalizedRectMatchesOpenImageIOsCropReadAsFloat) {
    // The reference: OpenImageIO's own crop of the rounded pixel range, read
    // as float RGB (missing channels 0), for every storage case.
    const int w = 41, h = 23;
    const glm::vec4 rect(0.1f, 0.2f, 0.93f, 0.85f);
    for (const StorageCase& c : kStorageCases) {
        // Declared before the image so that it is destroyed after it, since a padded image reads
        // its pixels from here.
        std::vector<std::byte> rows;
        auto image = std::make_unique<CPUImageImpl>(StoredImage(c, w, h, rows), std::nullopt);

        // ROI takes both x bounds and then both y bounds, hence the order x, z, y, w. Rounding
        // gives columns 4 to 38 (4.1 and 38.13) and rows 5 to 20 (4.6 and 19.55), so the crop is
        // 34x15; truncation would start and end a row earlier.
        const OIIO::ROI roi(int(std::round(w * rect.x)), int(std::round(w * rect.z)), int(std::round(h * rect.y)),
                            int(std::round(h * rect.w)), 0, 1, 0, c.channels);
        const OIIO::ImageBuf cropped = OIIO::ImageBufAlgo::crop(image->imageBuf(), roi);
        std::vector<float> expected(std::size_t(roi.width()) * roi.height() * 3, 0.0f);
        // The pixel stride stays at three floats even for one channel, so gray values land in red
        // and the zeros already in `expected` remain as green and blue. A fourth channel is left
        // out by the min.
        ASSERT_TRUE(cropped.get_pixels(OIIO::ROI(roi.xbegin, roi.xend, roi.ybegin, roi.yend, 0, 1, 0,
                                                 std::min(c.channels, 3)),
                                       OIIO::TypeFloat, expected.data(), 3 * sizeof(float)));

        const auto part = image->fromNormalizedRect(rect);
        ASSERT_TRUE(part) << c.name;
        EXPECT_EQ(part->size(), glm::ivec3(roi.width(), roi.height(), 1)) << c.name;
        EXPECT_EQ(part->imageBuf().spec().format, OIIO::TypeFloat) << c.name;
        const std::vector<glm::vec3> got = part->readToRGBPixels();
        ASSERT_EQ(got.size() * 3, expected.size()) << c.name;
        // Compares bits rather than values, so any conversion that rounds differently from
        // OpenImageIO fails. The size check above keeps memcmp inside both arrays.
        EXPECT_EQ(std::memcmp(got.data(), expected.data(), expected.size() * sizeof(float)), 0) << c.name;
    }
}

TEST(CPUImagePixels, FloatFromEightBitIsEachCodeOver255) {
    std::vector<uint8_t> codes(16 * 16 * 3);
    // 97 shares no factor with 256, so any 256 successive values contain every code once. The 768
    // values hold each code three times, once in each channel.
    for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = uint8_t((i * 97) % 256);
    const auto image = CPUImage::createFloatFromRGBU8Pixels(codes, {16, 16});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), glm::ivec3(16, 16, 1));
    EXPECT_EQ(image->imageBuf().spec().format, OIIO::TypeFloat);
    EXPECT_EQ(image->nChannels(), 3);
    EXPECT_FALSE(image->pixelFormat());
    const auto px = image->readToRGBPixels();
    // Equality is exact: the factory has to give the correctly rounded quotient, which multiplying
    // by 1/255 does not do for every code.
    for (std::size_t i = 0; i < codes.size(); ++i) ASSERT_EQ(px[i / 3][int(i % 3)], float(codes[i]) / 255.0f) << i;
}

// ------------------------------------------------------------- pixel access

TEST(CPUImagePixels, RGBAReadsGiveOpenImageIOsOwnConversion) {
    // Every storage case; the expected values are OpenImageIO's get_pixels
    // into RGBA floats with alpha 1.
    const int w = 37, h = 29;
    for (const StorageCase& c : kStorageCases) {
        std::vector<std::byte> rows;
        OIIO::ImageBuf source = StoredImage(c, w, h, rows);
        // The alpha of 1 is set beforehand because get_pixels writes only the channels the source
        // has; with this stride it steps over the missing ones and leaves the defaults in place.
        std::vector<glm::vec4> expected(std::size_t(w) * h, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
        ASSERT_TRUE(source.get_pixels(source.roi(), OIIO::TypeFloat, expected.data(), sizeof(glm::vec4))) << c.name;
        // The source is moved away here, so the expected values have to be taken from it first.
        CPUImageImpl image(std::move(source), std::nullopt);
        EXPECT_EQ(image.readToRGBAPixels(), expected) << c.name;
    }
}

TEST(CPUImagePixels, ReadsFillMissingChannels) {
    auto rgb = SolidRGB(3, 2, glm::vec3(0.1f, 0.2f, 0.3f));
    for (const glm::vec4& p : rgb->readToRGBAPixels())
        EXPECT_EQ(p, glm::vec4(0.1f, 0.2f, 0.3f, 1.0f));

    OIIO::ImageBuf one(OIIO::ImageSpec(2, 2, 1, OIIO::TypeFloat));
    const float v = 0.75f;
    OIIO::ImageBufAlgo::fill(one, {v});
    CPUImageImpl gray(std::move(one), std::nullopt);
    for (const glm::vec4& p : gray.readToRGBAPixels())
        EXPECT_EQ(p, glm::vec4(v, 0.0f, 0.0f, 1.0f));
    for (const glm::vec3& p : gray.readToRGBPixels())
        EXPECT_EQ(p, glm::vec3(v, 0.0f, 0.0f));
    // One channel is passed through as gray without weights; weighting it as red would give 0.299
    // x 0.75 = 0.224.
    EXPECT_EQ(gray.readToGrayPixels(), std::vector<float>(4, v));
}

TEST(CPUImagePixels, GrayWeights) {
    struct Case {
        glm::vec3 rgb;
        float gray;  // 0.299 R + 0.587 G + 0.114 B
    };
    // Pure primaries isolate one weight each, and white checks that the weights sum to 1.
    const Case cases[] = {{{1, 0, 0}, 0.299f}, {{0, 1, 0}, 0.587f}, {{0, 0, 1}, 0.114f}, {{1, 1, 1}, 1.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(SolidRGB(1, 1, c.rgb)->readToGrayPixels().at(0), c.gray, 1e-6f);

    // Gray and alpha: the first channel is the gray.
    OIIO::ImageBuf ga(OIIO::ImageSpec(1, 1, 2, OIIO::TypeFloat));
    // The expected 0.4 shows that alpha neither scales the gray nor mixes into it.
    OIIO::ImageBufAlgo::fill(ga, {0.4f, 0.9f});
    EXPECT_EQ(CPUImageImpl(std::move(ga), std::nullopt).readToGrayPixels(), std::vector<float>{0.4f});
}

TEST(CPUImagePixels, UninitializedLayouts) {
    struct Case {
        PixelFormat format;
        int channels;
        OIIO::TypeDesc type;
        int bytes;
    };
    // The value 7 cast to PixelFormat gets the same three 8-bit channels as RGB24, so an unlisted
    // value yields a usable layout rather than a failure.
    const Case cases[] = {{PixelFormat::RGB24, 3, OIIO::TypeUInt8, 3},
                          {PixelFormat::RGB48, 3, OIIO::TypeUInt16, 6},
                          {PixelFormat::RGBA64, 4, OIIO::TypeUInt16, 8},
                          {PixelFormat(7), 3, OIIO::TypeUInt8, 3}};
    for (const Case& c : cases) {
        auto image = CPUImage::createUninitialized(7, 3, c.format);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->nChannels(), c.channels);
        EXPECT_EQ(image->imageBuf().spec().format, c.type);
        EXPECT_EQ(image->pixelStride(), c.bytes);
        // New images have packed rows: at 8 bytes per pixel a row is 56 bytes and the three rows
        // are 168.
        EXPECT_EQ(image->scanlineStride(), 7 * c.bytes);
        EXPECT_EQ(image->localPixels().size(), std::size_t(7 * 3 * c.bytes));
    }
    EXPECT_EQ(CPUImage::createUninitialized(7, 3, PixelFormat::RGB48)->pixelFormat(), PixelFormat::RGB48);
}

TEST(CPUImagePixels, UninitializedRefusesSizesFromOutsideBeforeAllocating) {
    // 65536 x 65536 wraps to 0 in 32-bit arithmetic; 40000 x 40000 is 1.6 G pixels.
    const glm::ivec2 sizes[] = {{0, 10},       {10, 0},         {-4, -4},          {65536, 65536},
                                {40000, 40000}, {kMaxImageDimension + 1, 1}, {std::numeric_limits<int>::max(), 2}};
    for (const glm::ivec2 s : sizes)
        EXPECT_FALSE(CPUImage::createUninitialized(s.x, s.y, PixelFormat::RGBA64)) << s.x << "x" << s.y;
    // The limit itself is still accepted, which pins the check as "greater than" and not "at
    // least".
    EXPECT_TRUE(CPUImage::createUninitialized(kMaxImageDimension, 1, PixelFormat::RGB24));
}

// -------------------------------------------------------------- fill paths

TEST(CPUImageSetPixels, LengthAndStrideChecks) {
    struct Case {
        const char* name;
        glm::ivec2 size;
        std::size_t bytes;
        int ystride;
        bool accepted;
    };
    // The data must be exactly rows x stride long, padding of the last row included: 2 x 6 = 12
    // packed, 2 x 8 = 16 padded. Several refused rows satisfy that length rule on purpose, such as
    // 8 bytes at stride 4 or 18 bytes at stride 9, so that only the stride or size check can turn
    // them down.
    const Case cases[] = {
        {"exact packed", {2, 2}, 12, 6, true},
        {"one byte short", {2, 2}, 11, 6, false},
        {"one byte long", {2, 2}, 13, 6, false},
        {"padded rows", {2, 2}, 16, 8, true},
        {"stride below a row", {2, 2}, 8, 4, false},
        {"negative stride", {2, 2}, 0, -6, false},
        {"wrong width", {3, 2}, 18, 9, false},
        {"wrong height", {2, 3}, 18, 6, false},
        // 2^31 rows of 2^31 bytes: a 32-bit product would wrap to 0 and accept no data.
        {"size whose 32-bit product wraps", {2, 1 << 30}, 0, 1 << 30, false},
    };
    for (const Case& c : cases) {
        auto image = CPUImage::createUninitialized(2, 2, PixelFormat::RGB24);
        // A known pattern fills the image first, so a refused call that had already written some
        // bytes would be caught by the comparison with `before`.
        const std::vector<std::byte> before(12, std::byte{0xAB});
        ASSERT_TRUE(image->setPixelsRGBA24({2, 2}, before, 6));
        std::vector<std::byte> data(c.bytes);
        // Numbering starts at 1, so each byte's value is its position and padding is easy to spot
        // in the result.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = std::byte(i + 1);
        EXPECT_EQ(image->setPixelsRGBA24(c.size, data, c.ystride), c.accepted) << c.name;
        std::vector<std::byte> after(12);
        image->read(after);
        if (!c.accepted) {
            EXPECT_EQ(after, before) << c.name;
        } else if (c.ystride == 8) {
            // Bytes 7, 8 (values 7, 8) and 15, 16 are row padding and skipped.
            const std::vector<std::byte> expected = {std::byte(1), std::byte(2),  std::byte(3),  std::byte(4),
                                                     std::byte(5), std::byte(6),  std::byte(9),  std::byte(10),
                                                     std::byte(11), std::byte(12), std::byte(13), std::byte(14)};
            EXPECT_EQ(after, expected);
        } else {
            EXPECT_EQ(after, data);
        }
    }
}

TEST(CPUImageSetPixels, SixteenBitRowsAndWrongLayouts) {
    auto image = CPUImage::createUninitialized(2, 1, PixelFormat::RGB48);
    // Two pixels of three values take 12 bytes, and the seventh value stretches the row to 14.
    const uint16_t values[] = {0, 1, 2, 65535, 32768, 7, 0xDEAD};  // last value is row padding
    const auto bytes = std::as_bytes(std::span(values));
    ASSERT_TRUE(image->setPixelsRGBA48({2, 1}, bytes, 14));
    const auto px = image->localPixels();
    ASSERT_EQ(px.size(), 12u);
    // Only the 12 pixel bytes are compared; the extreme values 0 and 65535 show that nothing is
    // rescaled on the way in.
    EXPECT_EQ(std::memcmp(px.data(), values, 12), 0);
    // Length and stride agree at 11, but a row needs 12 bytes, so the call is refused.
    EXPECT_FALSE(image->setPixelsRGBA48({2, 1}, bytes.first(11), 11));

    // Four channels would read a fourth value per 3-value pixel, past the data.
    auto rgba = CPUImage::createUninitialized(2, 1, PixelFormat::RGBA64);
    EXPECT_FALSE(rgba->setPixelsRGBA48({2, 1}, bytes.first(12), 12));
}

TEST(CPUImageView, ReadsCallerMemoryInPlaceAndClonesOwnTheirPixels) {
    // 2 x 2 RGB24 with two padding bytes per row.
    std::vector<std::byte> memory = {std::byte(1), std::byte(2),  std::byte(3),  std::byte(4),
                                     std::byte(5), std::byte(6),  std::byte(0xEE), std::byte(0xEE),
                                     std::byte(7), std::byte(8),  std::byte(9),  std::byte(10),
                                     std::byte(11), std::byte(12), std::byte(0xEE), std::byte(0xEE)};
    // The view borrows `memory`, so the vector must outlive it and must not reallocate.
    auto view = CPUImage::createViewForPixels(2, 2, PixelFormat::RGB24, memory, 8);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->pixelFormat(), PixelFormat::RGB24);
    EXPECT_EQ(view->scanlineStride(), 8);
    // The same address proves that nothing was copied.
    EXPECT_EQ(view->localPixels().data(), memory.data());

    std::vector<std::byte> packed(12);
    // read drops the row padding, so 12 bytes are enough and no 0xEE may appear among them.
    view->read(packed);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(packed[i], std::byte(i + 1));

    // Cloned before the memory changes: afterwards the view must show 200 while the copy still
    // shows 1.
    auto copy = view->clone();
    memory[0] = std::byte(200);
    EXPECT_NEAR(view->readToRGBPixels()[0].r, 200.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(copy->readToRGBPixels()[0].r, 1.0f / 255.0f, 1e-6f);
    EXPECT_EQ(copy->pixelFormat(), PixelFormat::RGB24);
}

TEST(CPUImageFactories, ArraysCopyExactly) {
    // The second pixel lies outside 0..1, so clamping in either direction would show.
    const std::vector<glm::vec4> rgba = {{0.1f, 0.2f, 0.3f, 0.4f}, {-1.0f, 2.0f, 5.0f, 0.5f}};
    auto noAlpha = CPUImage::createFromRGBAPixels(rgba, {2, 1}, false);
    ASSERT_TRUE(noAlpha);
    EXPECT_EQ(noAlpha->nChannels(), 3);
    // The source alpha 0.5 was dropped, so reading as RGBA fills in 1.
    EXPECT_EQ(noAlpha->readToRGBAPixels()[1], glm::vec4(-1.0f, 2.0f, 5.0f, 1.0f));
    auto withAlpha = CPUImage::createFromRGBAPixels(rgba, {1, 2}, true);
    EXPECT_EQ(withAlpha->readToRGBAPixels(), rgba);

    const std::vector<uint16_t> u16 = {1, 2, 3, 4, 5, 6, 7, 8};
    auto four = CPUImage::createFromRGBAU16Pixels(u16, {2, 1});
    EXPECT_EQ(four->imageBuf().spec().format, OIIO::TypeUInt16);
    EXPECT_EQ(std::memcmp(four->localPixels().data(), u16.data(), 16), 0);

    // Up to two trailing values of a three-channel array are ignored.
    for (std::size_t n : {12u, 13u, 14u}) {
        std::vector<uint16_t> values(n, 9);
        auto image = CPUImage::createFromRGBU16Pixels(values, {2, 2});
        ASSERT_TRUE(image) << n;
        EXPECT_EQ(image->nChannels(), 3);
        EXPECT_FALSE(image->pixelFormat());
    }
    EXPECT_FALSE(CPUImage::createFromRGBPixels({}, {0, 0}));
}

TEST(CPUImageFactoriesDeathTest, ElementCountMismatchEndsProcess) {
    // 11 is one value short of four RGB pixels, and 15 holds a complete fifth pixel, just past the
    // tolerated surplus.
    std::vector<uint16_t> eleven(11), fifteen(15);
    // The statement runs in a child process, so the abort does not stop the test run; the empty
    // pattern accepts any error output.
    EXPECT_DEATH(CPUImage::createFromRGBU16Pixels(eleven, {2, 2}), "");
    EXPECT_DEATH(CPUImage::createFromRGBU16Pixels(fifteen, {2, 2}), "");
    std::vector<glm::vec4> three(3);
    EXPECT_DEATH(CPUImage::createFromRGBAPixels(three, {2, 2}, true), "");
}

// ------------------------------------------------------------------ hashing

TEST(CPUImageHash, IsSha1OfThePixelBytes) {
    // Digests from Python: hashlib.sha1(bytes(range(12))).hexdigest() and of
    // the same bytes with the last one set to 12.
    std::vector<uint8_t> values(12);
    std::iota(values.begin(), values.end(), uint8_t(0));
    auto image = CPUImage::createFromRGBAU8Pixels(values, {3, 1});
    // Hex digits are compared in lower case, so the test does not depend on the case the hash is
    // printed in.
    const auto lower = [](std::string s) {
        for (char& c : s)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    EXPECT_EQ(lower(image->computePixelHashSHA1()), "cff9611cb9aa422a16d9beee3a75319ce5395912");
    EXPECT_EQ(image->clone()->computePixelHashSHA1(), image->computePixelHashSHA1());
    // Changing one byte, the alpha of the last pixel, must change the digest, so alpha counts
    // towards the hash.
    values[11] = 12;
    auto changed = CPUImage::createFromRGBAU8Pixels(values, {3, 1});
    EXPECT_EQ(lower(changed->computePixelHashSHA1()), "b614564858a74db174bf7ae486334a8f354c7d80");
    EXPECT_NE(changed->computePixelHashSHA1(), image->computePixelHashSHA1());
}

}  // namespace
}  // namespace vxai
