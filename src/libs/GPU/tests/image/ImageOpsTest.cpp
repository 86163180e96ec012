// Statistics, conversions and rescaling against NumPy and oiiotool, and the
// crop, grey and maximum-keeping utilities.

#include "GPU/Compute.h"
#include "VxaiTesting/TestHelpers.h"
using vxai::testing::LogCapture;
#include "GPU/Context.h"
#include "GPU/Texture.h"
#include "Util/Log.h"
#include "VxaiTesting/TestEnvironment.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

namespace vxai::gpu {
namespace {

// One context, created at the first call and shared by the tests that follow in this process.
Context& TheContext() {
    static Context context = std::move(*Context::create());
    return context;
}

// Writes the elements' raw bytes without a header. The scripts read them as little-endian, so the
// host must be little-endian too.
template <class T>
void WriteFile(const std::filesystem::path& path, const std::vector<T>& data) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size() * sizeof(T));
}

// Reads a headerless file back as elements of T; trailing bytes that do not fill an element are
// dropped.
template <class T>
std::vector<T> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<T> data(bytes.size() / sizeof(T));
    std::memcpy(data.data(), bytes.data(), data.size() * sizeof(T));
    return data;
}

// Runs a Python script with the system's Python (it has NumPy); returns its
// standard output.
std::string RunPython(const std::filesystem::path& dir, const std::string& script, const std::string& args = "") {
    const auto file = dir / "script.py";
    std::ofstream(file) << script;
    // `args` is pasted into the command as it stands, so several arguments go in one string with
    // spaces between them. Each call overwrites script.py in `dir`.
    auto result = testing::RunCommand("/usr/bin/python3 " + file.string() + " " + args);
    // EXPECT rather than ASSERT, because ASSERT macros can only be used in functions that return
    // void. The script's output becomes the failure message.
    EXPECT_EQ(result.status, 0) << result.out;
    return result.out;
}

// Splits at white space, so line breaks in a script's output do not matter and values follow each
// other in print order. A token that is not a number makes std::stod throw, which fails the test.
std::vector<double> Numbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<double> v;
    std::string token;
    while (in >> token) v.push_back(token == "inf" ? INFINITY : token == "-inf" ? -INFINITY : std::stod(token));
    return v;
}

// The fixed seed gives a test the same pixels at each run with a given standard library.
std::vector<float> RandomPixels(size_t n, float lo, float hi, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(lo, hi);
    std::vector<float> v(n);
    for (auto& x : v) x = u(rng);
    return v;
}

// `px` must match the texture's packed size exactly, which write() asserts: four floats per texel
// for RGBA32F, one for R32F.
Texture Upload(TexelFormat format, glm::ivec2 size, const std::vector<float>& px) {
    auto t = Texture::create2D(TheContext(), format, 1, size);
    t->write(std::as_bytes(std::span(px)));
    return std::move(*t);
}

TEST(StatisticsTest, AgreeWithNumPy) {
    const auto dir = testing::MakeTempDir();
    // Both sides are odd, so neither rows nor columns divide evenly into power-of-two vectors or
    // blocks.
    const glm::ivec2 size(97, 61);
    const auto px = RandomPixels(size_t(size.x) * size.y * 4, -1.0f, 2.0f, 11);
    WriteFile(dir / "rgba.f32", px);
    const Texture rgba = Upload(TexelFormat::RGBA32F, size, px);
    std::vector<float> red(size_t(size.x) * size.y);
    for (size_t i = 0; i < red.size(); ++i) red[i] = px[i * 4];
    const Texture r32 = Upload(TexelFormat::R32F, size, red);
    // Origin (5, 7, 0) and size 40 x 30 x 1, the same texels as a[7:37, 5:45] in the script, where
    // rows come first.
    const Region region{5, 7, 0, 40, 30, 1};
    // The script prints six lines of four channels, so `out` holds the mean at 0, variance at 4,
    // region mean at 8, region variance at 12, minimum at 16 and maximum at 20. NumPy works in
    // float64 here, and its var divides by the number of texels, not by one less.
    const auto out = Numbers(RunPython(dir, R"(
import sys, numpy as np
a = np.fromfile(sys.argv[1], dtype='<f4').reshape(61, 97, 4).astype(np.float64)
sub = a[7:37, 5:45]
for v in (a.mean(axis=(0, 1)), a.var(axis=(0, 1)), sub.mean(axis=(0, 1)), sub.var(axis=(0, 1)),
          a.min(axis=(0, 1)), a.max(axis=(0, 1))):
    print(' '.join(repr(float(x)) for x in v))
)", (dir / "rgba.f32").string()));
    ASSERT_EQ(out.size(), 24u);
    auto whole = ComputeMeanAndVariance<glm::vec4>(TheContext(), rgba, std::nullopt);
    auto part = ComputeMeanAndVariance<glm::vec4>(TheContext(), rgba, region);
    auto mean = ComputeMean<glm::vec4>(TheContext(), const_cast<Texture&>(rgba));
    auto minMax = ComputeMinAndMax<glm::vec4>(TheContext(), rgba);
    ASSERT_TRUE(whole && part && mean && minMax);
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR((*whole)[0][c], out[0 + c], 1e-6);
        EXPECT_NEAR((*whole)[1][c], out[4 + c], 1e-6);
        EXPECT_NEAR((*part)[0][c], out[8 + c], 1e-6);
        EXPECT_NEAR((*part)[1][c], out[12 + c], 1e-6);
        EXPECT_NEAR((*mean)[c], out[0 + c], 1e-6);
        // Compared exactly, since a minimum or maximum is one of the input floats; repr prints
        // enough digits for it to survive the trip through text and double.
        EXPECT_EQ((*minMax)[0][c], float(out[16 + c]));
        EXPECT_EQ((*minMax)[1][c], float(out[20 + c]));
    }
    // The one-channel forms see the red channel.
    auto rWhole = ComputeMeanAndVariance<float>(TheContext(), r32, std::nullopt);
    auto rMinMax = ComputeMinAndMax<float>(TheContext(), r32);
    ASSERT_TRUE(rWhole && rMinMax);
    // The red plane must reproduce channel 0 of the four-channel reference.
    EXPECT_NEAR((*rWhole)[0], out[0], 1e-6);
    EXPECT_NEAR((*rWhole)[1], out[4], 1e-6);
    EXPECT_EQ((*rMinMax)[0], float(out[16]));
    // The read-back path agrees with the parallel one.
    auto iris = ComputeStatisticsIntelIrisWorkaround(TheContext(), rgba, region, StatisticsKind::MeanAndVariance);
    ASSERT_TRUE(iris.has_value());
    // The result texture holds two texels, first the mean and then the variance; the array has
    // exactly its 32 bytes, as read() requires.
    std::array<glm::vec4, 2> irisValues;
    iris->read(std::as_writable_bytes(std::span(irisValues)));
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(irisValues[0][c], out[8 + c], 1e-6);
        EXPECT_NEAR(irisValues[1][c], out[12 + c], 1e-5);
    }
}

TEST(StatisticsTest, SmallCasesAndRefusals) {
    const Texture t = Upload(TexelFormat::R32F, {2, 1}, {1.0f, 3.0f});
    for (StatisticsKind kind : {StatisticsKind::MeanAndVariance, StatisticsKind::MinAndMax}) {
        auto r = ComputeStatisticsIntelIrisWorkaround(TheContext(), t, std::nullopt, kind);
        std::array<float, 2> v;
        r->read(std::as_writable_bytes(std::span(v)));
        if (kind == StatisticsKind::MeanAndVariance) {
            // The mean is (1 + 3) / 2 = 2 and the variance ((1 - 2)^2 + (3 - 2)^2) / 2 = 1.
            // Dividing by the count less one would give 2.
            EXPECT_EQ(v[0], 2.0f);
            EXPECT_EQ(v[1], 1.0f);
        } else {
            EXPECT_EQ(v[0], 1.0f);
            EXPECT_EQ(v[1], 3.0f);
        }
        // Zero width: nothing visited.
        auto empty = ComputeStatisticsIntelIrisWorkaround(TheContext(), t, Region{0, 0, 0, 0, 1, 1}, kind);
        empty->read(std::as_writable_bytes(std::span(v)));
        if (kind == StatisticsKind::MeanAndVariance) {
            // No texels means no defined mean or variance, so both must be NaN.
            EXPECT_TRUE(std::isnan(v[0]) && std::isnan(v[1]));
        } else {
            // With nothing visited the extremes are infinities, the values that any real texel
            // would replace.
            EXPECT_EQ(v[0], INFINITY);
            EXPECT_EQ(v[1], -INFINITY);
        }
        // A region reaching outside is clipped, never read past the image.
        auto outside = ComputeStatisticsIntelIrisWorkaround(TheContext(), t, Region{1, 0, 0, 1000, 1000, 1}, kind);
        outside->read(std::as_writable_bytes(std::span(v)));
        // Starting at x = 1 the clipped region keeps the single texel 3, which is both the mean
        // and the minimum, so one check serves both kinds.
        EXPECT_EQ(v[0], 3.0f);
    }
    LogCapture log;
    std::vector<std::byte> bytes(16);
    auto u8 = Texture::create2D(TheContext(), TexelFormat::RGBA8UB, 1, {2, 2});
    u8->write(bytes);
    // An RGBA8UB input has no vec4 float result to read; the call must come back empty and the log
    // must name both formats.
    EXPECT_FALSE(ComputeMean<glm::vec4>(TheContext(), *u8).has_value());
    EXPECT_NE(log.text().find("Invalid texelFormat in ReadResultFromTexture: RGBA8UB instead of RGBA32F"),
              std::string::npos)
        << log.text();
}

TEST(ConvertTest, UnormFormatsAgreeWithNumPy) {
    const auto dir = testing::MakeTempDir();
    const glm::ivec2 size(37, 23);
    auto px = RandomPixels(size_t(size.x) * size.y * 4, -0.2f, 1.2f, 12);
    // Exact ties of the rounding and special values.
    px[0] = 0.5f / 255.0f, px[1] = 1.5f / 255.0f, px[2] = std::numeric_limits<float>::quiet_NaN();
    // px[3] is the first pixel's alpha, and px[4] to px[7] are the second pixel. Positive infinity
    // must saturate to full scale, and negative infinity and NaN must give 0. The 0.5 in px[7] is
    // an exact tie in each format that keeps alpha: 127.5 goes to 128, 32767.5 to 32768, and 1.5
    // to 2 in the two-bit alpha.
    px[3] = INFINITY, px[4] = -INFINITY, px[5] = 0.5f / 65535.0f, px[6] = 2.5f / 1023.0f, px[7] = 0.5f;
    WriteFile(dir / "in.f32", px);
    const Texture input = Upload(TexelFormat::RGBA32F, size, px);
    // Writes one reference file per format, named as enum_name spells it, because the loop below
    // opens the files by that name. BGRA8UB swaps red and blue; A2BGR10 packs red into the lowest
    // ten bits, then green, blue, and alpha in the top two.
    RunPython(dir, R"(
import sys, numpy as np
d = sys.argv[1]
a = np.fromfile(d + '/in.f32', dtype='<f4').reshape(-1, 4).astype(np.float64)
a = np.clip(np.nan_to_num(a, nan=0.0, posinf=1.0, neginf=0.0), 0.0, 1.0)
q = lambda m: np.round(a * m).astype(np.uint32)  # numpy rounds ties to even
q(255).astype('<u1').tofile(d + '/RGBA8UB')
q(255)[:, [2, 1, 0, 3]].astype('<u1').tofile(d + '/BGRA8UB')
q(65535).astype('<u2').tofile(d + '/RGBA16UB')
q(255)[:, 0].astype('<u1').tofile(d + '/R8')
q(255)[:, 0:2].astype('<u1').tofile(d + '/RG8')
q(65535)[:, 0].astype('<u2').tofile(d + '/R16')
q(65535)[:, 0:2].astype('<u2').tofile(d + '/RG16')
t, w = q(1023), q(3)
(t[:, 0] | (t[:, 1] << 10) | (t[:, 2] << 20) | (w[:, 3] << 30)).astype('<u4').tofile(d + '/A2BGR10')
a[:, 0].astype('<f4').tofile(d + '/R32F')
)",
              dir.string());
    for (TexelFormat f : {TexelFormat::RGBA8UB, TexelFormat::BGRA8UB, TexelFormat::RGBA16UB, TexelFormat::R8,
                          TexelFormat::RG8, TexelFormat::R16, TexelFormat::RG16, TexelFormat::A2BGR10}) {
        SCOPED_TRACE(enum_name(f));
        auto converted = input.convertTo(TheContext(), f);
        ASSERT_TRUE(converted.has_value());
        std::vector<uint8_t> got(size_t(size.x) * size.y * BytesPerTexel(f));
        converted->read(std::as_writable_bytes(std::span(got)));
        const auto expected = ReadFile<uint8_t>(dir / enum_name(f));
        ASSERT_EQ(got.size(), expected.size());
        // Byte-for-byte equality, with no allowance for rounding. ASSERT stops at the first
        // difference instead of reporting thousands.
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(int(got[i]), int(expected[i])) << "byte " << i;
    }
    // Back to float: v / 255 exactly, alpha included.
    auto u8 = input.convertTo(TheContext(), TexelFormat::RGBA8UB);
    auto back = u8->convertTo(TheContext(), TexelFormat::RGBA32F);
    std::vector<uint8_t> q(size_t(size.x) * size.y * 4);
    u8->read(std::as_writable_bytes(std::span(q)));
    std::vector<float> f(q.size());
    back->read(std::as_writable_bytes(std::span(f)));
    // Exact equality holds for a correctly rounded division by 255; multiplying by a rounded
    // reciprocal could differ in the last bit for some values.
    for (size_t i = 0; i < q.size(); ++i) ASSERT_EQ(f[i], float(q[i]) / 255.0f);
}

TEST(LanczosTest, AgreesWithOiiotool) {
    // The reference needs an external tool, so a machine without it skips the test rather than
    // failing it.
    if (testing::RunCommand("command -v oiiotool").status != 0) GTEST_SKIP() << "oiiotool is not installed";
    const auto dir = testing::MakeTempDir();
    const glm::ivec2 size(160, 120);
    std::vector<float> px(size_t(size.x) * size.y * 4);
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
            float* p = &px[(size_t(y) * size.x + x) * 4];
            // The channels stress the filter differently: red is a smooth wave, green a
            // checkerboard of 16-pixel squares, blue a slow ramp, and alpha is constant.
            p[0] = 0.5f + 0.4f * std::sin(x * 0.21f) * std::cos(y * 0.13f);
            p[1] = (x / 16 + y / 16) % 2 ? 0.8f : 0.2f;  // hard edges
            p[2] = float(x) / size.x * float(y) / size.y;
            p[3] = 1.0f;
        }
    const Texture input = Upload(TexelFormat::RGBA32F, size, px);
    // The script resizes one single-channel image at a time, so each colour plane gets its own
    // file. Alpha is not compared.
    for (int c = 0; c < 3; ++c) {
        std::vector<float> plane(size_t(size.x) * size.y);
        for (size_t i = 0; i < plane.size(); ++i) plane[i] = px[i * 4 + c];
        WriteFile(dir / ("in" + std::to_string(c) + ".f32"), plane);
    }
    // One target shrinks the 160 x 120 image and the other enlarges it, so both directions of the
    // filter are covered.
    for (glm::ivec2 target : {glm::ivec2(67, 50), glm::ivec2(250, 190)}) {
        SCOPED_TRACE(std::to_string(target.x) + "x" + std::to_string(target.y));
        // Converts each plane to TIFF, resizes it with lanczos3 and writes the result back as raw
        // floats. With check=True a failing oiiotool raises an exception, and the resulting exit
        // status fails the expectation in RunPython.
        RunPython(dir, R"(
import sys, subprocess, numpy as np
from PIL import Image
d, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for c in range(3):
    a = np.fromfile(f'{d}/in{c}.f32', dtype='<f4').reshape(120, 160)
    Image.fromarray(a, mode='F').save(f'{d}/in{c}.tif')
    subprocess.run(['oiiotool', f'{d}/in{c}.tif', '--resize:filter=lanczos3', f'{w}x{h}', '-d', 'float',
                    '-o', f'{d}/out{c}.tif'], check=True)
    np.asarray(Image.open(f'{d}/out{c}.tif'), dtype='<f4').tofile(f'{d}/out{c}.f32')
)",
                  dir.string() + " " + std::to_string(target.x) + " " + std::to_string(target.y));
        auto scaled = ComputeRescaledImage(TheContext(), input, target);
        ASSERT_TRUE(scaled.has_value());
        ASSERT_EQ(scaled->size(), glm::ivec3(target.x, target.y, 1));
        std::vector<float> got(size_t(target.x) * target.y * 4);
        scaled->read(std::as_writable_bytes(std::span(got)));
        for (int c = 0; c < 3; ++c) {
            const auto ref = ReadFile<float>(dir / ("out" + std::to_string(c) + ".f32"));
            ASSERT_EQ(ref.size(), size_t(target.x) * target.y);
            double se = 0.0;
            for (size_t i = 0; i < ref.size(); ++i) se += std::pow(double(got[i * 4 + c]) - ref[i], 2.0);
            // Peak signal-to-noise ratio for a peak of 1.0. The 40 dB bound below corresponds to a
            // mean squared error of 1e-4, a typical error of 0.01; identical images give infinity,
            // which passes.
            const double psnr = 10.0 * std::log10(1.0 / (se / ref.size()));
            // Same filter and pixel-centre convention; the difference is how
            // the two treat the image border.
            EXPECT_GT(psnr, 40.0) << "channel " << c;
        }
    }
}

TEST(HistogramTest, AgreesWithNumPy) {
    const auto dir = testing::MakeTempDir();
    const glm::ivec2 size(83, 41);
    auto px = RandomPixels(size_t(size.x) * size.y * 4, -0.1f, 1.1f, 13);
    // One NaN in the red channel. The script drops NaNs channel by channel, so red must count 83 *
    // 41 - 1 = 3402 texels while green and blue count 3403.
    px[0] = std::numeric_limits<float>::quiet_NaN();
    WriteFile(dir / "in.f32", px);
    const Texture input = Upload(TexelFormat::RGBA32F, size, px);
    // Values range from -0.1 to 1.1 and are clipped first, so those outside land in the first or
    // last bin. NumPy's last bin includes its upper edge, so 1.0 counts in bin 63.
    const auto out = Numbers(RunPython(dir, R"(
import sys, numpy as np
a = np.fromfile(sys.argv[1], dtype='<f4').reshape(-1, 4)
for c in range(3):
    v = a[:, c][~np.isnan(a[:, c])]
    h, _ = np.histogram(np.clip(v, 0.0, 1.0), bins=64, range=(0.0, 1.0))
    print(' '.join(str(x) for x in h))
)", (dir / "in.f32").string()));
    auto counts = ComputeHistogram(TheContext(), input, 64);
    ASSERT_TRUE(counts.has_value());
    // Four channels of 64 bins, one channel after another: red from 0, green from 64, blue from
    // 128, alpha from 192.
    ASSERT_EQ(counts->size(), 256u);
    for (size_t i = 0; i < 192; ++i) EXPECT_EQ((*counts)[i], uint32_t(out[i])) << i;
    for (size_t i = 192; i < 256; ++i) EXPECT_EQ((*counts)[i], 0u);  // alpha is not counted
    LogCapture log;
    // A histogram without bins is refused and logged rather than returned as an empty vector.
    EXPECT_FALSE(ComputeHistogram(TheContext(), input, 0).has_value());
    EXPECT_NE(log.text().find("Failed to allocate buffer for histogram with length: 0"), std::string::npos);
}

TEST(CropTest, CentredCropsToTheAspectRatio) {
    const glm::ivec2 size(1920, 1080);
    std::vector<float> px(size_t(size.x) * size.y);
    // Each texel encodes its position as y * 10000 + x. The largest value, 10791919, is below
    // 2^24, so a float holds them all exactly.
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) px[size_t(y) * size.x + x] = float(y * 10000 + x);
    const Texture input = Upload(TexelFormat::R32F, size, px);
    struct Case {
        float aspect;
        // The expected size of the crop, and the source texel that must become its top left
        // corner.
        glm::ivec2 size, origin;
    };
    // For 2.39 the height is 1920 / 2.39 = 803.3, cut to 803, and the offset (1080 - 803) / 2 =
    // 138.5, cut to 138. For 1.0 the width is 1080 and the offset (1920 - 1080) / 2 = 420. The
    // ratio 1.78 is near enough to 16:9 that the whole picture must remain.
    for (const Case& c : {Case{1.78f, {1920, 1080}, {0, 0}}, Case{2.39f, {1920, 803}, {0, 138}},
                          Case{1.0f, {1080, 1080}, {420, 0}}}) {
        auto out = ComputeCroppedImage(TheContext(), input, c.aspect);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->size(), glm::ivec3(c.size.x, c.size.y, 1)) << c.aspect;
        std::vector<float> got(size_t(c.size.x) * c.size.y);
        out->read(std::as_writable_bytes(std::span(got)));
        // The first and last texels together fix the position of the crop. For 2.39 they are
        // 1380000, from row 138, and 9401919, from row 940 and column 1919.
        EXPECT_EQ(got[0], float(c.origin.y * 10000 + c.origin.x));
        EXPECT_EQ(got.back(), float((c.origin.y + c.size.y - 1) * 10000 + c.origin.x + c.size.x - 1));
    }
    // Neither zero nor NaN describes a shape, so both must give an empty result.
    EXPECT_FALSE(ComputeCroppedImage(TheContext(), input, 0.0f).has_value());
    EXPECT_FALSE(ComputeCroppedImage(TheContext(), input, std::numeric_limits<float>::quiet_NaN()).has_value());
}

TEST(GrayTest, Rec709LumaInR32F) {
    const glm::ivec2 size(19, 5);
    const auto px = RandomPixels(size_t(size.x) * size.y * 4, 0.0f, 1.0f, 14);
    const Texture input = Upload(TexelFormat::RGBA32F, size, px);
    auto gray = ComputeGrayScaleImage(TheContext(), input);
    ASSERT_TRUE(gray.has_value());
    EXPECT_EQ(gray->texelFormat(), TexelFormat::R32F);
    std::vector<float> got(size_t(size.x) * size.y);
    gray->read(std::as_writable_bytes(std::span(got)));
    // The weights add up to 1, so white stays 1; alpha takes no part.
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], 0.2126 * px[i * 4] + 0.7152 * px[i * 4 + 1] + 0.0722 * px[i * 4 + 2], 1e-6);
    LogCapture log;
    // Left unwritten, because the refusal must come from the format, not the content. The log has
    // to name the condition that failed.
    auto u16 = Texture::create2D(TheContext(), TexelFormat::RGBA16UB, 1, {2, 2});
    EXPECT_FALSE(ComputeGrayScaleImage(TheContext(), *u16).has_value());
    EXPECT_NE(log.text().find("isRGBA"), std::string::npos);
}

TEST(KeepMaxTest, BlockMaximaWhenShrinkingCopiesWhenGrowing) {
    const glm::ivec2 size(8, 6);
    const auto px = RandomPixels(size_t(size.x) * size.y * 4, -1.0f, 1.0f, 15);
    const Texture input = Upload(TexelFormat::RGBA32F, size, px);
    // Exactly half the size, so each output texel covers its own 2 x 2 block of the source.
    auto half = ComputeRescaledImageKeepMax(TheContext(), input, {4, 3});
    ASSERT_TRUE(half.has_value());
    std::vector<float> got(4 * 3 * 4);
    half->read(std::as_writable_bytes(std::span(got)));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c) {
                // Recomputes the maximum per channel, alpha included. Output texel (1, 2) covers
                // source columns 2 and 3 of rows 4 and 5. Starting from negative infinity matters,
                // as a block may hold only negative values.
                float m = -INFINITY;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) m = std::max(m, px[((2 * y + dy) * 8 + 2 * x + dx) * 4 + c]);
                EXPECT_EQ(got[(y * 4 + x) * 4 + c], m);
            }
    // 8 -> 3 columns: spans [0, 3), [2, 6), [5, 8) overlap where a texel is shared.
    auto odd = ComputeRescaledImageKeepMax(TheContext(), input, {3, 1});
    std::vector<float> row(3 * 4);
    odd->read(std::as_writable_bytes(std::span(row)));
    // Checks the middle of the three columns: 8 / 3 = 2.67 rounds down to 2 and 16 / 3 = 5.33
    // rounds up to 6, giving columns 2 to 5. The single output row spans all six source rows.
    float m = -INFINITY;
    for (int y = 0; y < 6; ++y)
        for (int x = 2; x < 6; ++x) m = std::max(m, px[(y * 8 + x) * 4]);
    // Index 4 is the red channel of the second output texel.
    EXPECT_EQ(row[4], m);
    auto doubled = ComputeRescaledImageKeepMax(TheContext(), input, {16, 12});
    std::vector<float> big(16 * 12 * 4);
    doubled->read(std::as_writable_bytes(std::span(big)));
    // When enlarging, texels are repeated: output texel (7, 5) halves to source texel (3, 2), here
    // compared in green.
    EXPECT_EQ(big[((5 * 16) + 7) * 4 + 1], px[((2 * 8) + 3) * 4 + 1]);
    LogCapture log;
    auto r32 = Texture::create2D(TheContext(), TexelFormat::R32F, 1, {2, 2});
    EXPECT_FALSE(ComputeRescaledImageKeepMax(TheContext(), *r32, {1, 1}).has_value());
    EXPECT_NE(log.text().find("Rescaling is only supported for RGBA textures."), std::string::npos);
}

}  // namespace
}  // namespace vxai::gpu
