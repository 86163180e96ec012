// Conversions between the system's image types and Qt's, album covers, bars
// of colours and the aspect-ratio helpers. Covers are checked with Python's
// lz4 and PIL and with base64(1).

#include "UiHarness.h"

#include "ui/widgets/UITools.h"

#include "CPUImage/CPUImage.h"
#include "CPUImage/RawImage.h"
#include "Util/Compression.h"
#include "VxaiTesting/TestEnvironment.h"
#include "VxaiTesting/TestHelpers.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

using namespace vxai;
using namespace vxai::testing;
namespace fs = std::filesystem;

namespace {

// Feeds small images with known pixels through the conversion, cover and drawing helpers and
// compares the exact bytes, sizes and formats that come back. Covers travel a longer path: a
// picture becomes a JPEG inside an LZ4 container, and either GenerateShowLookThumbnail or outside
// programs read it back, the latter from files written by WriteBytes. StoredCover builds the same
// container without the cover generator, so thumbnails can be tested apart from it. Refused input
// shows as a null image, an empty result or a one-bit placeholder, in some cases with a log line;
// a LogCapture has to exist before the call whose message it checks.
void WriteBytes(const fs::path& path, std::span<const std::byte> bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// A stored cover made by hand: the JPEG of `image` behind the LZ4 container.
std::vector<std::byte> StoredCover(const QImage& image) {
    // QBuffer writes into this array and does not own it, so the array is declared first and
    // outlives the buffer.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "jpg"));
    return *CompressLZ4Safe({reinterpret_cast<const std::byte*>(jpeg.constData()), std::size_t(jpeg.size())});
}

TEST(ImageToolsTest, FloatPixelsAreClampedAndTruncated) {
    UiApplication();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 0.5 * 255 is 127.5 and gives 127, and 0.999 * 255 is 254.7 and gives 254; rounding would
    // give 128 and 255. Values outside 0 to 1 land on the nearest end, and NaN becomes 0.
    const std::vector<glm::vec3> pixels = {{-0.5f, 0.5f, 1.5f}, {nan, 1.0f, 0.999f}};
    const auto image = CPUImage::createFromRGBPixels(pixels, {2, 1});
    const QImage q = CpuImageToQImage(*image);
    ASSERT_EQ(q.format(), QImage::Format_RGB888);
    const uchar* row = q.constScanLine(0);
    EXPECT_EQ(std::vector<int>(row, row + 6), (std::vector<int>{0, 127, 255, 0, 255, 254}));
}

TEST(ImageToolsTest, EightBitRowsRoundTripWithoutQtsRowPadding) {
    UiApplication();
    QImage q(2, 2, QImage::Format_RGB888);  // rows of 6 bytes padded to 8 by Qt
    const uchar values[2][6] = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
    // Each row is filled through scanLine: one copy of all 12 bytes would put 7 and 8 into the
    // first row's padding.
    for (int y = 0; y < 2; ++y) std::memcpy(q.scanLine(y), values[y], 6);
    const auto image = QImageToCpuImage(q, false);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelFormat(), PixelFormat::RGB24);
    // Two pixels of three bytes, with Qt's two padding bytes dropped; only then do the 12 packed
    // bytes read 1 to 12 without a gap.
    EXPECT_EQ(image->scanlineStride(), 6);
    std::vector<std::byte> packed(12);
    image->read(packed);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(int(packed[i]), i + 1);
    // And back, through the 8-bit path.
    const QImage back = CpuImageToQImage(*image);
    // Only the six pixel bytes of a row are compared, since the padding after them has no defined
    // content.
    for (int y = 0; y < 2; ++y) EXPECT_EQ(std::memcmp(back.constScanLine(y), values[y], 6), 0);
    // As floats.
    const auto floats = QImageToCpuImage(q, true);
    ASSERT_TRUE(floats);
    // Three floats of four bytes each. Pixel 3 below is the last one, (1, 1), whose blue byte was
    // 12.
    EXPECT_EQ(floats->pixelStride(), 12);
    EXPECT_NEAR(floats->readToRGBPixels()[3].b, 12 / 255.0f, 1e-6);
}

TEST(ImageToolsTest, UnexpectedLayoutIsReportedAndGivesABlackImage) {
    UiApplication();
    // All four pixels are white, so the black found below can't come from the source: the size is
    // kept and the content is dropped.
    const auto gray = CPUImage::createFromRGBAPixels(std::vector<glm::vec4>(4, glm::vec4(1)), {2, 2}, true);
    LogCapture log;
    const QImage q = CpuImageToQImage(*gray);
    EXPECT_TRUE(log.has("Unexpected CPU image format 4 x 16"));
    EXPECT_EQ(q.size(), QSize(2, 2));
    EXPECT_EQ(q.pixelColor(1, 1), QColor(Qt::black));
}

TEST(ImageToolsTest, ReadBacksByTexelFormat) {
    UiApplication();
    // Four bytes are enough for one pixel, so the null image is due to the texel format and not to
    // a lack of data.
    RawImage bgra{TexelFormat::BGRA8UB, {1, 1, 1}, std::vector<std::byte>(4)};
    EXPECT_TRUE(RawImageToQImage(bgra, true).isNull());
    // Packed A2BGR10: red in the low ten bits.
    const std::uint32_t word = 1023u | (512u << 10) | (0u << 20) | (3u << 30);
    RawImage packed{TexelFormat::A2BGR10, {1, 1, 1}, std::vector<std::byte>(4)};
    std::memcpy(packed.data.data(), &word, 4);
    const QColor c = RawImageToQImage(packed, true).pixelColor(0, 0);
    EXPECT_EQ(c.red(), 255);
    // 512 of 1023 is 127.6 on the 8-bit scale, so both 127 and 128 are accepted.
    EXPECT_NEAR(c.green(), 128, 1);
    EXPECT_EQ(c.blue(), 0);
    RawImage rgba{TexelFormat::RGBA8UB, {2, 1, 1}, {}};
    for (int v : {10, 20, 30, 255, 40, 50, 60, 255}) rgba.data.push_back(std::byte(v));
    // With false the QImage borrows the bytes of rgba.data. The vector must outlive the image and
    // must not grow while it is in use, which is why it is filled beforehand.
    const QImage shallow = RawImageToQImage(rgba, false);
    EXPECT_EQ(shallow.constBits(), reinterpret_cast<const uchar*>(rgba.data.data()));
    EXPECT_EQ(shallow.pixelColor(1, 0), QColor(40, 50, 60));
    // With true the pixels are copied into memory of their own, so the address differs from the
    // borrowed one.
    EXPECT_NE(RawImageToQImage(rgba, true).constBits(), shallow.constBits());
    // Too few bytes for the size: nothing is read past them.
    RawImage shortRaw{TexelFormat::RGBA8UB, {4, 4, 1}, std::vector<std::byte>(8)};
    // 4 x 4 pixels of four bytes need 64 bytes and only 8 are there.
    EXPECT_TRUE(RawImageToQImage(shortRaw, true).isNull());
}

TEST(ImageToolsTest, TextureToQImage) {
    UiApplication();
    auto context = gpu::Context::create();
    ASSERT_TRUE(context);
    // Without a texture the result is still a valid image: a single one-bit pixel with index 0, so
    // callers need no null check for this case.
    const QImage none = TextureToQImage(*context, std::nullopt);
    EXPECT_EQ(none.size(), QSize(1, 1));
    EXPECT_EQ(none.format(), QImage::Format_Mono);
    EXPECT_EQ(none.pixelIndex(0, 0), 0);
    auto texture = gpu::Texture::create2D(*context, TexelFormat::RGBA32F, 1, {1, 1});
    ASSERT_TRUE(texture);
    const float texel[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    texture->write({reinterpret_cast<const std::byte*>(texel), sizeof texel});
    const QImage q = TextureToQImage(*context, texture);
    // The 0.5 comes back as 127, truncated in the same way as in the float conversion on the CPU.
    EXPECT_EQ(q.pixelColor(0, 0), QColor(255, 127, 0));
}

TEST(ImageToolsTest, AlbumCoverIsA512x288JpegThatPythonAndBase64Read) {
    UiApplication();
    QImage picture(1920, 1080, QImage::Format_RGB888);
    // One flat colour lets the script test any pixel. JPEG is lossy, so it asks for red above 150
    // instead of exactly 200.
    picture.fill(QColor(200, 40, 40));
    // Without a size the cover is 512 x 288, which has the 16:9 shape of the 1920 x 1080 picture.
    const auto cover = GenerateCompressedAlbumCover(picture, false, std::nullopt);
    ASSERT_TRUE(cover);
    const auto text = GenerateCompressedAlbumCover(picture, true, std::nullopt);
    ASSERT_TRUE(text);
    // A given size is taken as it stands: the cover becomes square although the picture is not.
    const auto square = GenerateCompressedAlbumCover(picture, false, glm::ivec2(100, 100));
    ASSERT_TRUE(square);
    const fs::path dir = MakeTempDir("cover");
    WriteBytes(dir / "cover.lz4", *cover);
    WriteBytes(dir / "cover.b64", *text);
    WriteBytes(dir / "square.lz4", *square);
    // lz4.block.decompress gets no size here, so it takes the uncompressed length from the four
    // little-endian bytes in front of the block. The container must therefore begin with them.
    const std::string script =
        "import io, sys, lz4.block\n"
        "from PIL import Image\n"
        "for name in sys.argv[1:]:\n"
        "    im = Image.open(io.BytesIO(lz4.block.decompress(open(name, 'rb').read())))\n"
        "    print(im.format, im.size[0], im.size[1], im.getpixel((10, 10))[0] > 150)\n";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // script before Python opens it.
    std::ofstream(dir / "read.py") << script;
    const auto read = RunCommand("/usr/bin/python3 " + (dir / "read.py").string() + " " + (dir / "cover.lz4").string() +
                                 " " + (dir / "square.lz4").string());
    EXPECT_EQ(read.status, 0) << read.out;
    EXPECT_EQ(read.out, "JPEG 512 288 True\nJPEG 100 100 True\n");
    // The pipeline's status is that of cmp, so 0 means that the text decodes to exactly the bytes
    // of the binary cover. This needs both calls to encode the same picture identically.
    const auto decoded = RunCommand("base64 -d " + (dir / "cover.b64").string() + " | cmp - " + (dir / "cover.lz4").string());
    EXPECT_EQ(decoded.status, 0) << decoded.out;
    // A raw read-back keeps its size.
    RawImage raw{TexelFormat::RGBA8UB, {64, 32, 1}, std::vector<std::byte>(64 * 32 * 4, std::byte{128})};
    const auto rawCover = GenerateCompressedAlbumCover(raw);
    ASSERT_TRUE(rawCover);
    // Zero for both sides asks for no scaling, so the thumbnail's size is the size stored in the
    // cover.
    EXPECT_EQ(GenerateShowLookThumbnail(*rawCover, 0, 0).size(), QSize(64, 32));
    // Nothing Qt can encode: no cover at all.
    EXPECT_FALSE(GenerateCompressedAlbumCover(QImage(), false, std::nullopt));
    // 16 bytes do fill 2 x 2 pixels; the cover fails because RawImageToQImage gives a null image
    // for BGRA8UB.
    EXPECT_FALSE(GenerateCompressedAlbumCover(RawImage{TexelFormat::BGRA8UB, {2, 2, 1}, std::vector<std::byte>(16)}));
}

TEST(ImageToolsTest, ThumbnailsDecodeScaleAndRefuseWhatTheyCannotRead) {
    UiApplication();
    QImage picture(320, 180, QImage::Format_RGB888);
    picture.fill(Qt::green);
    const auto cover = StoredCover(picture);
    EXPECT_EQ(GenerateShowLookThumbnail(cover, 0, 0).size(), QSize(320, 180));
    // A height of zero is worked out from the width: 160 * 180 / 320 = 90.
    EXPECT_EQ(GenerateShowLookThumbnail(cover, 160, 0).size(), QSize(160, 90));
    LogCapture log;
    const std::vector<std::byte> junk(100, std::byte{7});
    const QImage failed = GenerateShowLookThumbnail(junk, 40, 30);
    EXPECT_TRUE(log.has("warning: Could not Decompress Image Data"));
    // The placeholder takes the requested size, so a layout that expects 40 x 30 is not disturbed
    // by a broken cover.
    EXPECT_EQ(failed.size(), QSize(40, 30));
    EXPECT_EQ(failed.format(), QImage::Format_Mono);
    EXPECT_EQ(failed.pixelColor(5, 5), QColor(Qt::black));
    // A cover whose picture is too large to decode is refused before decoding.
    QImage huge(4800, 4800, QImage::Format_RGB888);
    // 4800 x 4800 pixels take 69,120,000 bytes at three bytes each, yet a flat colour compresses
    // to a far smaller file. The refusal has to come from the picture's dimensions, not from the
    // length of the cover.
    huge.fill(Qt::gray);
    const QImage refused = GenerateShowLookThumbnail(StoredCover(huge), 40, 30);
    // A decoded picture scaled down could have the same size; the one-bit format is what shows
    // that nothing was decoded.
    EXPECT_EQ(refused.format(), QImage::Format_Mono);
    EXPECT_EQ(refused.size(), QSize(40, 30));
}

TEST(ImageToolsTest, BarsOfColoursStartAtEqualStepsWithBlackEdges) {
    UiApplication();
    const std::vector<glm::vec3> colours = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const auto pixmap = CreateDominantClrPixmap(100, 20, colours);
    ASSERT_TRUE(pixmap);
    const QImage bars = pixmap->toImage();
    struct Probe {
        int x, y;
        QColor colour;
    };
    // Three bars over 100 pixels start at 0, 33 and 66, which is i * 100 / 3 rounded down. The
    // first column of each bar is black, as are rows 0 and 19, while the last column, 99, still
    // has its bar's colour.
    for (const Probe& p : {Probe{0, 10, Qt::black}, Probe{10, 10, Qt::red}, Probe{32, 10, Qt::red},
                           Probe{33, 10, Qt::black}, Probe{40, 10, Qt::green}, Probe{66, 10, Qt::black},
                           Probe{67, 10, Qt::blue}, Probe{99, 10, Qt::blue}, Probe{50, 0, Qt::black},
                           Probe{50, 19, Qt::black}})
        EXPECT_EQ(bars.pixelColor(p.x, p.y), p.colour) << p.x << "," << p.y;
    // The swatch takes the colours first and the size after them, but must draw the same picture
    // pixel for pixel.
    EXPECT_EQ(CreateSwatchForColors(colours, 100, 20).toImage(), bars);
    // No colours, or a negative width, give a white 2 x 2 pixmap whatever size was asked for. The
    // empty list still yields a value, which the dereference relies on.
    for (const QPixmap& white : {*CreateDominantClrPixmap(100, 20, {}), CreateSwatchForColors({}, 10, 10),
                                 CreateSwatchForColors(colours, -5, 10)}) {
        EXPECT_EQ(white.size(), QSize(2, 2));
        EXPECT_EQ(white.toImage().pixelColor(1, 1), QColor(Qt::white));
    }
}

TEST(ImageToolsTest, FlatImagesTakeTheColourWeightedByTheirAlpha) {
    UiApplication();
    // This format stores colour and alpha independently, so the second pixel can keep a colour at
    // alpha 0; a premultiplied format would lose it.
    QImage icon(2, 1, QImage::Format_RGBA32FPx4);
    icon.setPixelColor(0, 0, QColor::fromRgbF(0.2f, 0.9f, 0.3f, 0.5f));
    icon.setPixelColor(1, 0, QColor::fromRgbF(0.7f, 0.1f, 0.4f, 0.0f));
    const QImage red = ChangeFlatImageColor(icon, Qt::red);
    const QColor a = red.pixelColor(0, 0);
    // Full red times the alpha of 0.5 gives 0.5. Nothing of the old colour remains, and the alpha
    // itself is unchanged.
    EXPECT_NEAR(a.redF(), 0.5f, 1e-4);
    EXPECT_NEAR(a.greenF(), 0.0f, 1e-4);
    EXPECT_NEAR(a.blueF(), 0.0f, 1e-4);
    EXPECT_NEAR(a.alphaF(), 0.5f, 1e-4);
    // The fully transparent pixel is left as it was, instead of turning black through a weight of
    // zero.
    EXPECT_EQ(red.pixelColor(1, 0), icon.pixelColor(1, 0));
}

TEST(ImageToolsTest, SizesKeepTheirAspectRatio) {
    UiApplication();
    struct Case {
        QSize image, bounds, expected;
    };
    // The smaller of the two ratios decides: for 1920 x 1080 in 400 x 100 it is 100 / 1080, and
    // 1920 times that is 177.8, rounded to 178. An image without width gives 0 x 0 instead of a
    // division by zero.
    for (const Case& c : {Case{{1920, 1080}, {400, 400}, {400, 225}}, Case{{1080, 1920}, {400, 400}, {225, 400}},
                          Case{{1920, 1080}, {400, 100}, {178, 100}}, Case{{500, 500}, {300, 200}, {200, 200}},
                          Case{{0, 10}, {300, 200}, {0, 0}}})
        EXPECT_EQ(GetPreferredSizeKeepAspectRatio(c.image, c.bounds), c.expected) << c.image.width();
    QImage wide(200, 100, QImage::Format_RGB888);
    wide.fill(Qt::white);
    // The bounds come first and the image second. 200 x 100 is limited by the width in 100 x 100,
    // and by the height in 100 x 20.
    EXPECT_EQ(ResizeImageKeepRatio(QSize(100, 100), wide).size(), QSize(100, 50));
    EXPECT_EQ(ResizeImageKeepRatio(QSize(100, 20), QPixmap::fromImage(wide)).size(), QSize(40, 20));
    EXPECT_EQ(ScalePixmap(0.25f, QPixmap::fromImage(wide)).size(), QSize(50, 25));
}

TEST(ImageToolsTest, IconsRenderFromResources) {
    UiApplication();
    EXPECT_EQ(CreateImageFromResource(":/assets/Png/misc/splash.png", QSize(60, 34)).width(), 60);
}

}  // namespace
