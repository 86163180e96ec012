// The conversion kernels through compute passes: 16-bit RGB(A) rows and
// bi-planar Y'CbCr to RGBA32F.

#include "GPU/Buffer.h"
#include "GPU/ComputePass.h"
#include "GPU/Context.h"
#include "GPU/Sampler.h"
#include "GPU/Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace vxai::gpu {
namespace {

// Created on the first call and then shared by every test below, so resources made in one helper
// can be bound to a pass made in another.
Context& TheContext() {
    static Context context = std::move(*Context::create());
    return context;
}

// Reads the whole texture as four floats per texel, row after row, so component c of (x, y) is at
// 4 * (y * width + x) + c. The buffer size fits RGBA32F only, which is the format of every output
// texture here.
std::vector<float> Download(const Texture& t) {
    std::vector<float> px(size_t(t.size().x) * t.size().y * 4);
    t.read(std::as_writable_bytes(std::span(px)));
    return px;
}

// Rows of 16-bit values, the extremes and every bit pattern class included.
std::vector<uint16_t> Codes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> u(0, 65535);
    std::vector<uint16_t> v(n);
    for (auto& x : v) x = uint16_t(u(rng));
    const uint16_t edges[] = {0, 1, 2, 255, 256, 32767, 32768, 65534, 65535};
    // The edge codes overwrite the first random ones, as many as fit: a 1x1 RGB image has three
    // codes and gets 0, 1 and 2, while the larger sizes get all nine.
    for (size_t i = 0; i < std::size(edges) && i < n; ++i) v[i] = edges[i];
    return v;
}

// The parameter is the number of channels per pixel, 3 or 4. It picks the kernel and is also the
// stride through the codes.
class Rgb16Test : public testing::TestWithParam<int> {};

// Expected values are IEEE single-precision v / 65535, the operation numpy's
// np.float32(v) / np.float32(65535) performs: the texels must equal them to the bit.
TEST_P(Rgb16Test, EveryCodeIsItsNormalisedValue) {
    const int channels = GetParam();
    const char* kernel = channels == 3 ? "RGB16UToRGBA32F" : "RGBA16UToRGBA32F";
    // Besides the single pixel, the widths are no multiples of eight: 37 leaves 5 over and 130
    // leaves 2.
    for (glm::ivec2 size : {glm::ivec2(1, 1), glm::ivec2(37, 5), glm::ivec2(130, 3)}) {
        const std::vector<uint16_t> codes = Codes(size_t(size.x) * size.y * channels, 11);
        auto buffer = Buffer::createFromBytes(TheContext(), std::as_bytes(std::span(codes)));
        auto out = Texture::create2D(TheContext(), TexelFormat::RGBA32F, 1, size);
        auto pass = ComputePass::create(TheContext(), kernel);
        // Stops the test before any of the three is dereferenced below.
        ASSERT_TRUE(buffer && out && pass);
        pass->setBuffer(*buffer, "rgbIn");
        pass->setTexture(*out, "rgbaOut");
        ASSERT_TRUE(pass->dispatchAndAwait(size));
        const std::vector<float> px = Download(*out);
        for (size_t i = 0; i < size_t(size.x) * size.y; ++i) {
            // A 16-bit code converts to float exactly, so the division is the only rounding.
            // Multiplying by a stored 1 / 65535 would round twice and could miss the last bit,
            // which this exact comparison would catch. Code 65535 has to give exactly 1.
            for (int c = 0; c < channels; ++c)
                ASSERT_EQ(px[4 * i + c], float(codes[i * channels + c]) / 65535.0f) << kernel << " pixel " << i;
            // With three channels there is no source alpha and the kernel has to supply 1. With
            // four, alpha is a code like the others and the loop above has already compared it.
            if (channels == 3) {
                ASSERT_EQ(px[4 * i + 3], 1.0f);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Channels, Rgb16Test, testing::Values(3, 4));

// Ten RGB pixels need 30 codes, or 60 bytes, and the buffer holds 29, or 58. Only the last pixel's
// blue is missing, so a check on whole pixels rounded down or on the start of the last pixel would
// not notice. The refusal is expected from the dispatch, where buffer and size are both known.
TEST(Rgb16Test, ShortBufferIsRefused) {
    const std::vector<uint16_t> codes(3 * 10 - 1);
    auto buffer = Buffer::createFromBytes(TheContext(), std::as_bytes(std::span(codes)));
    auto out = Texture::create2D(TheContext(), TexelFormat::RGBA32F, 1, {10, 1});
    auto pass = ComputePass::create(TheContext(), "RGB16UToRGBA32F");
    ASSERT_TRUE(buffer && out && pass);
    pass->setBuffer(*buffer, "rgbIn");
    pass->setTexture(*out, "rgbaOut");
    EXPECT_FALSE(pass->dispatchAndAwait({10, 1}));
}

// Rec. 709 video range in double, from code values normalised as the planes'
// texels read (8-bit / 255, 16-bit / 65535): the reference for the kernel's floats.
void Rec709(double y, double cb, double cr, double rgb[3]) {
    // Undoes the 8-bit video range: luma code 16 becomes 0 and 235 becomes 1, while chroma code
    // 128 becomes 0 and 16..240 becomes -0.5..0.5.
    const double ys = (y * 255.0 - 16.0) / 219.0, u = (cb * 255.0 - 128.0) / 224.0, v = (cr * 255.0 - 128.0) / 224.0;
    const double kr = 0.2126, kb = 0.0722, kg = 1.0 - kr - kb;
    rgb[0] = ys + 2.0 * (1.0 - kr) * v;
    rgb[2] = ys + 2.0 * (1.0 - kb) * u;
    // Green is solved from Y' = kr R + kg G + kb B, so red and blue must be written first. With
    // neutral chroma both equal ys, and green comes out as ys * (1 - kr - kb) / kg = ys.
    rgb[1] = (ys - kr * rgb[0] - kb * rgb[2]) / kg;
}

TEST(YcbcrTest, Rec709VideoRangeWithNearestChroma) {
    // 4:2:0 and 4:2:2 at 8 bits, 4:2:0 at 16 bits (10-bit codes in the high bits).
    struct Layout {
        glm::ivec2 luma, chroma;
        bool wide;
    };
    // The 7-wide layout has an odd luma width with chroma rounded up to 4 samples, so its last
    // chroma column serves a single pixel.
    for (const Layout& l : {Layout{{6, 4}, {3, 2}, false}, Layout{{7, 3}, {4, 3}, false}, Layout{{6, 4}, {3, 2}, true}}) {
        // Reseeded for each layout, so a layout's codes do not depend on the ones before it.
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> code(0, 255);
        std::vector<int> ys(size_t(l.luma.x) * l.luma.y), uvs(size_t(l.chroma.x) * l.chroma.y * 2);
        for (int& v : ys) v = code(rng);
        for (int& v : uvs) v = code(rng);
        ys[0] = 16, uvs[0] = 128, uvs[1] = 128;     // black
        ys[1] = 235;                                 // white (same chroma sample)
        std::optional<Texture> y, uv;
        if (l.wide) {
            std::vector<uint16_t> y16(ys.size()), uv16(uvs.size());
            // Puts the 8-bit code in the high byte, leaving the low byte zero: 235 is stored as
            // 60160. The reference has to undo this with its own scale below.
            for (size_t i = 0; i < ys.size(); ++i) y16[i] = uint16_t(ys[i] << 8);
            for (size_t i = 0; i < uvs.size(); ++i) uv16[i] = uint16_t(uvs[i] << 8);
            y = Texture::create2D(TheContext(), TexelFormat::R16, 1, l.luma);
            uv = Texture::create2D(TheContext(), TexelFormat::RG16, 1, l.chroma);
            y->write(std::as_bytes(std::span(y16)));
            uv->write(std::as_bytes(std::span(uv16)));
        } else {
            std::vector<uint8_t> y8(ys.begin(), ys.end()), uv8(uvs.begin(), uvs.end());
            y = Texture::create2D(TheContext(), TexelFormat::R8, 1, l.luma);
            uv = Texture::create2D(TheContext(), TexelFormat::RG8, 1, l.chroma);
            y->write(std::as_bytes(std::span(y8)));
            uv->write(std::as_bytes(std::span(uv8)));
        }
        auto out = Texture::create2D(TheContext(), TexelFormat::RGBA32F, 1, l.luma);
        // Nearest filtering agrees with the whole-sample chroma lookup of the reference. Blending
        // neighbouring chroma samples would not, as the codes are random.
        auto sampler = Sampler::create(TheContext(), true, Sampler::Filter::Nearest, Sampler::Filter::Nearest,
                                       Sampler::AddressMode::ClampToEdge, Sampler::AddressMode::ClampToEdge, Sampler::AddressMode::ClampToEdge);
        auto pass = ComputePass::create(TheContext(), "YcbcrToRGBA");
        ASSERT_TRUE(out && sampler && pass);
        pass->setSampler(*sampler, "texSampler");
        pass->setTexture(*y, "inY");
        pass->setTexture(*uv, "inUV");
        pass->setTexture(*out, "rgbaOut");
        ASSERT_TRUE(pass->dispatchAndAwait(l.luma));
        const std::vector<float> px = Download(*out);
        // Turns a code into the value its texel reads as. v << 8 over 65535 is v / 255.996, not v
        // / 255, so the two depths need separate factors to stay within the tolerance.
        const double scale = l.wide ? 256.0 / 65535.0 : 1.0 / 255.0;  // 16-bit planes hold v << 8
        for (int py = 0; py < l.luma.y; ++py)
            for (int pxx = 0; pxx < l.luma.x; ++pxx) {
                // Multiplying before dividing maps columns by the ratio of the widths and stays
                // inside the chroma plane. For 7 luma and 4 chroma columns, x = 0..6 reads samples
                // 0, 0, 1, 1, 2, 2, 3.
                const int cx = pxx * l.chroma.x / l.luma.x, cy = py * l.chroma.y / l.luma.y;
                const size_t ci = (size_t(cy) * l.chroma.x + cx) * 2;
                double rgb[3];
                Rec709(ys[size_t(py) * l.luma.x + pxx] * scale, uvs[ci] * scale, uvs[ci + 1] * scale, rgb);
                const float* p = &px[(size_t(py) * l.luma.x + pxx) * 4];
                for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], rgb[c], 2e-6) << pxx << "," << py << " c" << c;
                EXPECT_EQ(p[3], 1.0f);
            }
        // Absolute anchors that do not pass through Rec709, for the black and white pixels set
        // above. They hold at 8 bits only: at 16 bits the stored 60160 reads as 234.09 on the
        // 8-bit scale, which makes white about 0.9958.
        if (!l.wide) {
            EXPECT_NEAR(px[0], 0.0f, 1e-6f);
            EXPECT_NEAR(px[4], 1.0f, 1e-6f);
        }
    }
}

// The luma plane has four float channels, where the passing tests bind a single channel of 8 or 16
// bits. The chroma plane keeps an accepted format and a fitting size. Binding reports nothing
// here, so the refusal has to show in the dispatch result.
TEST(YcbcrTest, WrongPlaneFormatsAreRefused) {
    auto y = Texture::create2D(TheContext(), TexelFormat::RGBA32F, 1, {4, 4});
    auto uv = Texture::create2D(TheContext(), TexelFormat::RG8, 1, {2, 2});
    auto out = Texture::create2D(TheContext(), TexelFormat::RGBA32F, 1, {4, 4});
    auto pass = ComputePass::create(TheContext(), "YcbcrToRGBA");
    ASSERT_TRUE(y && uv && out && pass);
    pass->setTexture(*y, "inY");
    pass->setTexture(*uv, "inUV");
    pass->setTexture(*out, "rgbaOut");
    EXPECT_FALSE(pass->dispatchAndAwait({4, 4}));
}

// The planar form decoders use: Y', Cb and Cr planes (or Y' and interleaved
// Cb/Cr) with a matrix on the stored codes. Expected values in double from the
// formula the arguments state, rgb = matrix x (codes - offsets), then clamped
// when asked; widths leave tails after the 8-pixel blocks.
struct PlanarCase {
    const char* name;
    glm::ivec2 luma, chroma;
    // wide selects 16-bit planes; interleaved puts Cb and Cr in one two-channel plane and leaves
    // inCr unbound; clamp limits the result to 0..1.
    bool wide, interleaved, clamp;
};
// Planar and interleaved chroma each appear at both depths, and clamping both on and off. After
// blocks of eight the widths leave 5, 4, 5, 2, 3 and 1 pixels. Odd chroma widths are rounded up,
// as 37 to 19 and 33 to 9.
constexpr PlanarCase kPlanarCases[] = {
    {"420 8-bit", {37, 6}, {19, 3}, false, false, true},
    {"422 16-bit", {36, 3}, {18, 3}, true, false, false},
    {"444 16-bit", {21, 2}, {21, 2}, true, false, true},
    {"420 interleaved 8-bit", {34, 4}, {17, 2}, false, true, true},
    {"444 interleaved 16-bit", {19, 2}, {19, 2}, true, true, false},
    {"411 8-bit", {33, 2}, {9, 2}, false, false, false},
};

class YcbcrPlanarTest : public testing::TestWithParam<PlanarCase> {};

TEST_P(YcbcrPlanarTest, MatrixOnStoredCodes) {
    const PlanarCase& c = GetParam();
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> code(0, c.wide ? 65535 : 255);
    // Every call draws on from the same generator, so the order of the three calls below fixes the
    // codes. The range follows the depth, which lets the codes be narrowed to the plane's type
    // without loss.
    auto plane = [&](glm::ivec2 size, int components) {
        std::vector<int> v(size_t(size.x) * size.y * components);
        for (int& x : v) x = code(rng);
        return v;
    };
    const std::vector<int> ys = plane(c.luma, 1);
    const std::vector<int> cbs = plane(c.chroma, c.interleaved ? 2 : 1);
    // Drawn for interleaved cases too, but neither bound nor read there.
    const std::vector<int> crs = plane(c.chroma, 1);
    // Creates a plane in the case's depth with one channel, or two for a Cb/Cr pair, and uploads
    // the codes unscaled.
    auto texture = [&](const std::vector<int>& v, glm::ivec2 size, bool pair) {
        const TexelFormat format = c.wide ? (pair ? TexelFormat::RG16 : TexelFormat::R16)
                                          : (pair ? TexelFormat::RG8 : TexelFormat::R8);
        auto t = Texture::create2D(TheContext(), format, 1, size);
        if (c.wide) {
            std::vector<uint16_t> b(v.begin(), v.end());
            t->write(std::as_bytes(std::span(b)));
        } else {
            std::vector<uint8_t> b(v.begin(), v.end());
            t->write(std::as_bytes(std::span(b)));
        }
        return t;
    };
    auto y = texture(ys, c.luma, false);
    auto cb = texture(cbs, c.chroma, c.interleaved);
    auto cr = texture(crs, c.chroma, false);
    auto out = Texture::create2D(TheContext(), TexelFormat::RGBA32F, 1, c.luma);
    // The largest stored code. The matrix is divided by it and the offsets multiplied by it, so
    // both depths give results of the same size: the luma offset is 15.3 at 8 bits and 3932.1 at
    // 16.
    const float top = c.wide ? 65535.0f : 255.0f;
    // The argument block as the kernel receives it, 13 four-byte values or 52 bytes without gaps:
    // the matrix row by row, three offsets in code units, then the clamp flag as an integer.
    // Reordering the members would change what the kernel reads.
    struct {
        float m[9];
        float offset[3];
        uint32_t clamp;
    } params{{1.1f / top, -0.2f / top, 1.6f / top, 0.9f / top, -0.3f / top, -0.7f / top, 1.0f / top, 1.9f / top,
              0.05f / top},
             {0.06f * top, 0.5f * top, 0.5f * top},
             c.clamp ? 1u : 0u};
    auto pass = ComputePass::create(TheContext(), "YcbcrToRGBA");
    ASSERT_TRUE(y && cb && cr && out && pass);
    pass->setTexture(*y, "inY");
    pass->setTexture(*cb, "inUV");
    // Whether this plane is bound is what tells the two chroma forms apart, along with the format
    // of inUV.
    if (!c.interleaved) pass->setTexture(*cr, "inCr");
    pass->setBytes(std::as_bytes(std::span(&params, 1)), "ycbcrParams");
    pass->setTexture(*out, "rgbaOut");
    ASSERT_TRUE(pass->dispatchAndAwait(c.luma));
    const std::vector<float> px = Download(*out);
    for (int py = 0; py < c.luma.y; ++py)
        for (int x = 0; x < c.luma.x; ++x) {
            // The sample follows the ratio of the plane sizes, not a fixed shift. In the 33-to-9
            // case column 11 reads sample 99 / 33 = 3, where x / 4 would give 2.
            const size_t ci = size_t(py * c.chroma.y / c.luma.y) * c.chroma.x + size_t(x * c.chroma.x / c.luma.x);
            // The offsets and matrix are read back from the float block passed to the kernel, so
            // their rounding to single precision is in both results and does not use up the
            // tolerance.
            const double v[3] = {double(ys[size_t(py) * c.luma.x + x]) - params.offset[0],
                                 double(c.interleaved ? cbs[2 * ci] : cbs[ci]) - params.offset[1],
                                 double(c.interleaved ? cbs[2 * ci + 1] : crs[ci]) - params.offset[2]};
            const float* p = &px[(size_t(py) * c.luma.x + x) * 4];
            for (int k = 0; k < 3; ++k) {
                double e = params.m[3 * k] * v[0] + params.m[3 * k + 1] * v[1] + params.m[3 * k + 2] * v[2];
                // Clamping comes after the whole row is summed. Results do leave the range: red
                // with Y' and Cr at the top and Cb at 0 is 1.1 * 0.94 + 0.1 + 0.8 = 1.934, which
                // an unclamped case has to keep.
                if (c.clamp) e = std::clamp(e, 0.0, 1.0);
                ASSERT_NEAR(p[k], e, 2e-6) << c.name << " " << x << "," << py << " c" << k;
            }
            ASSERT_EQ(p[3], 1.0f);
        }
}

INSTANTIATE_TEST_SUITE_P(Layouts, YcbcrPlanarTest, testing::ValuesIn(kPlanarCases));

// A pixel's numbers do not depend on whether the 8-pixel blocks or the tail
// loop converted it: the same codes at every column give the same texel.
TEST(YcbcrTest, BlocksAndTailsGiveTheSameBits) {
    // 45 columns are five blocks of eight and a tail of 5; the chroma width is half of that,
    // rounded up.
    const glm::ivec2 luma{45, 1}, chroma{23, 1};
    std::vector<uint8_t> y(45, 201), cb(23, 77), cr(23, 190);
    auto ty = Texture::create2D(TheContext(), TexelFormat::R8, 1, luma);
    auto tcb = Texture::create2D(TheContext(), TexelFormat::R8, 1, chroma);
    auto tcr = Texture::create2D(TheContext(), TexelFormat::R8, 1, chroma);
    auto out = Texture::create2D(TheContext(), TexelFormat::RGBA32F, 1, luma);
    auto pass = ComputePass::create(TheContext(), "YcbcrToRGBA");
    ASSERT_TRUE(ty && tcb && tcr && out && pass);
    ty->write(std::as_bytes(std::span(y)));
    tcb->write(std::as_bytes(std::span(cb)));
    tcr->write(std::as_bytes(std::span(cr)));
    // The same 13 values as the struct in MatrixOnStoredCodes. The last one is the integer clamp
    // flag, and 0.0f has the same bits as 0, so clamping is off. Red is then 0.0046 * 185 + 0.0072
    // * 62 = 1.2974 and stays above 1, so a clamp cannot hide a difference between the loops.
    const float params[13] = {0.0046f, 0.0f, 0.0072f, 0.0046f, -0.0018f, -0.0034f, 0.0046f, 0.0085f, 0.0f,
                              16.0f, 128.0f, 128.0f, 0.0f};
    pass->setTexture(*ty, "inY");
    pass->setTexture(*tcb, "inUV");
    pass->setTexture(*tcr, "inCr");
    pass->setBytes(std::as_bytes(std::span(params)), "ycbcrParams");
    pass->setTexture(*out, "rgbaOut");
    ASSERT_TRUE(pass->dispatchAndAwait(luma));
    const std::vector<float> px = Download(*out);
    // Column 0 is the reference, so the loop starts at 1. The comparison is exact, as a tolerance
    // would accept the two loops rounding differently.
    for (int x = 1; x < luma.x; ++x)
        for (int k = 0; k < 4; ++k) ASSERT_EQ(px[4 * x + k], px[k]) << x;
}

// Each case breaks one argument of an otherwise matching 8x8 setup, and the dispatch has to return
// false. The name in the message tells which case got through.
TEST(YcbcrTest, BadPlanarArgumentsAreRefused) {
    auto y = Texture::create2D(TheContext(), TexelFormat::R8, 1, {8, 8});
    auto cb = Texture::create2D(TheContext(), TexelFormat::R8, 1, {4, 4});
    auto cr16 = Texture::create2D(TheContext(), TexelFormat::R16, 1, {4, 4});
    auto cr = Texture::create2D(TheContext(), TexelFormat::R8, 1, {4, 4});
    auto out = Texture::create2D(TheContext(), TexelFormat::RGBA32F, 1, {8, 8});
    ASSERT_TRUE(y && cb && cr16 && cr && out);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Identity matrix, zero offsets and clamp off. Two of the cases use it, so that the numbers
    // themselves give no reason to refuse.
    const float good[13] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0};
    // Differs from the good block only in the third value, the weight of Cr in red.
    const float bad[13] = {1, 0, nan, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0};
    // Holds a pointer and a span into the test's own locals, which outlive the loop. The short
    // block keeps 40 of the 52 bytes, ending after the first offset.
    struct Bad {
        const char* name;
        const Texture* cr;
        std::span<const std::byte> params;
    } cases[] = {
        {"Cr of another depth", &*cr16, std::as_bytes(std::span(good))},
        {"short parameters", &*cr, std::as_bytes(std::span(good)).first(40)},
        {"matrix not finite", &*cr, std::as_bytes(std::span(bad))},
    };
    for (const Bad& b : cases) {
        // A new pass for each case, so no binding carries over from the one before.
        auto pass = ComputePass::create(TheContext(), "YcbcrToRGBA");
        ASSERT_TRUE(pass);
        pass->setTexture(*y, "inY");
        pass->setTexture(*cb, "inUV");
        pass->setTexture(*b.cr, "inCr");
        pass->setBytes(b.params, "ycbcrParams");
        pass->setTexture(*out, "rgbaOut");
        EXPECT_FALSE(pass->dispatchAndAwait({8, 8})) << b.name;
    }
}

// The RAW plug-in's Y'CbCr buffers: one hand-made frame per layout, each texel
// against Rec. 709 of its own codes / maximum (double reference).
TEST(RavUzuYuvTest, EveryLayoutReadsItsSamples) {
    struct Case {
        const char* name;
        uint32_t code;
        int storage;   // bits
        float maximum;
        bool tight;    // 0 row bytes: planes packed one after the other
    };
    const Case cases[] = {
        {"NV12", 0x3231766E, 8, 255.0f, false},
        {"YUV420P", 0x50307579, 8, 255.0f, false},
        {"YUV422P", 0x38503276, 8, 255.0f, true},
        {"16bitYUV444PLE_12L", 0x32356379, 16, 4095.0f, false},
        {"V216PL10", 0x6C503276, 16, 1023.0f, true},
        {"UYVY", 0x39767975, 8, 255.0f, false},
        {"Y408", 0x38313459, 8, 255.0f, false},
        {"Y416", 0x39323479, 16, 65535.0f, false},
    };
    const int w = 6, h = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        // The layout is worked out from the name, not from the code, so renaming a case changes
        // the frame that is built for it.
        const bool nv12 = name == "NV12", uyvy = name == "UYVY", packed4 = name == "Y408" || name == "Y416";
        // Chroma is full width for the 4:4:4 and packed four-component layouts and 3 samples wide
        // for the rest. Its height is 2 for the two 4:2:0 layouts and 4 otherwise.
        const int cw = (name == "16bitYUV444PLE_12L" || packed4) ? w : w / 2;
        const int chh = (nv12 || name == "YUV420P") ? h / 2 : h;
        // Code of component k (0 Y, 1 Cb, 2 Cr, 3 A) of the sample at (x, y).
        std::mt19937 rng(5);
        std::uniform_int_distribution<int> u(0, int(c.maximum));
        std::vector<int> Y(w * h), Cb(cw * chh), Cr(cw * chh), A(w * h);
        for (int& v : Y) v = u(rng);
        for (int& v : Cb) v = u(rng);
        for (int& v : Cr) v = u(rng);
        for (int& v : A) v = u(rng);
        const int sb = c.storage / 8;
        std::vector<uint8_t> buf;
        // Appends one sample, low byte first when it has two. Codes sit in the low bits of a
        // 16-bit sample, so 4095 is written as FF 0F.
        auto put = [&](int v) {
            buf.push_back(uint8_t(v & 0xff));
            if (sb == 2) buf.push_back(uint8_t(v >> 8));
        };
        // The filler is not zero, so a read that strays into padding shows up as a wrong colour
        // instead of passing for an empty sample.
        auto pad = [&](int bytes) { buf.insert(buf.end(), size_t(bytes), uint8_t(0xAB)); };
        // Three extra bytes make the row size differ from the width, and odd for 16-bit samples: a
        // Y416 row takes 48 + 3 = 51 bytes, so every second row starts at an odd offset.
        const int padding = c.tight ? 0 : 3;  // row bytes beyond the samples
        int32_t rows[4] = {}, offsets[4] = {};
        if (uyvy || packed4) {
            rows[0] = (uyvy ? w * 2 : w * 4) * sb + padding;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; x += uyvy ? 2 : 1) {
                    if (uyvy) {
                        // Two pixels share one group of four samples, Cb Y' Cr Y'. The comma
                        // operator keeps the writes in this order, and x + 1 stays within the row
                        // because w is even.
                        put(Cb[y * cw + x / 2]), put(Y[y * w + x]), put(Cr[y * cw + x / 2]), put(Y[y * w + x + 1]);
                    } else {
                        // Alpha comes first in both packed four-component layouts, ahead of Y', Cb
                        // and Cr.
                        put(A[y * w + x]), put(Y[y * w + x]), put(Cb[y * cw + x]), put(Cr[y * cw + x]);
                    }
                }
                pad(padding);
            }
        } else {
            auto plane = [&](int i, int pw, int ph, int comps, auto sampleAt) {
                // Recorded before the gap is appended, hence the added 8. For NV12 luma starts at
                // 8 and takes 4 rows of 9 bytes, so chroma starts at 44 + 8 = 52.
                offsets[i] = int32_t(buf.size()) + (c.tight ? 0 : 8);
                if (!c.tight) pad(8);
                // Zero row bytes stand for tightly packed rows, so the kernel has to work the
                // stride out from the width; the offsets are still given.
                rows[i] = c.tight ? 0 : pw * comps * sb + padding;
                for (int y = 0; y < ph; ++y) {
                    for (int x = 0; x < pw; ++x)
                        for (int k = 0; k < comps; ++k) put(sampleAt(x, y, k));
                    pad(padding);
                }
            };
            if (c.tight) offsets[0] = 0;
            plane(0, w, h, 1, [&](int x, int y, int) { return Y[y * w + x]; });
            if (nv12) {
                plane(1, cw, chh, 2, [&](int x, int y, int k) { return k == 0 ? Cb[y * cw + x] : Cr[y * cw + x]; });
            } else {
                plane(1, cw, chh, 1, [&](int x, int y, int) { return Cb[y * cw + x]; });
                plane(2, cw, chh, 1, [&](int x, int y, int) { return Cr[y * cw + x]; });
            }
        }
        pad(64);
        // The record starts zeroed and is filled by byte offset: row bytes at 0, plane offsets at
        // 16, bits at 32, maxima at 64, then code, width and height from 80. What is not written,
        // such as bytes 48 to 63, stays zero.
        std::vector<std::byte> record(96);
        // Copies as many bytes as the argument's type has, so the type passed matters: the
        // explicit int32_t and float values keep each field at four bytes.
        auto at = [&](size_t off, auto v) { std::memcpy(record.data() + off, &v, sizeof v); };
        for (int i = 0; i < 4; ++i) {
            at(4 * i, rows[i]);
            at(16 + 4 * i, offsets[i]);
            // The fourth entry describes alpha and is filled only for the packed layouts that
            // carry it; elsewhere its bits and maximum are zero.
            at(32 + 4 * i, int32_t(i < 3 || packed4 ? c.storage : 0));
            at(64 + 4 * i, (i < 3 || packed4) ? c.maximum : 0.0f);
        }
        at(80, int32_t(c.code));
        at(84, int32_t(w));
        at(88, int32_t(h));
        auto buffer = Buffer::createFromBytes(TheContext(), std::as_bytes(std::span(buf)));
        auto out = Texture::create2D(TheContext(), TexelFormat::RGBA32F, 1, {w, h});
        auto pass = ComputePass::create(TheContext(), "RavUzuYUV_To_RGBA32F");
        ASSERT_TRUE(buffer && out && pass);
        pass->setBuffer(*buffer, "g_dataIn");
        pass->setBytes(record, "g_imgFmt");
        pass->setTexture(*out, "rgbaOut");
        ASSERT_TRUE(pass->dispatchAndAwait({w, h}));
        const std::vector<float> px = Download(*out);
        const double m = c.maximum;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int sx = cw == w ? x : x / 2, sy = chh == h ? y : y / 2;
                const int ci = packed4 ? y * w + x : sy * cw + sx;
                double rgb[3];
                // Codes are divided by the layout's maximum and then read on the 8-bit scale, so
                // 12-bit black lies near 256.9 (16 * 4095 / 255), not at 256.
                Rec709(Y[y * w + x] / m, Cb[ci] / m, Cr[ci] / m, rgb);
                const float* p = &px[(size_t(y) * w + x) * 4];
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], rgb[k], 2e-6) << x << "," << y << " c" << k;
                // Alpha is full range with no offset, a single float division that must match
                // exactly. Layouts without alpha give 1.
                EXPECT_EQ(p[3], packed4 ? float(A[y * w + x]) / c.maximum : 1.0f);
            }
    }
}

TEST(RavUzuYuvTest, RecordPointingOutsideTheBufferIsRefused) {
    std::vector<uint8_t> buf(6 * 4 + 3 * 2);  // one chroma row short of NV12 6x4
    std::vector<std::byte> record(96);
    auto at = [&](size_t off, auto v) { std::memcpy(record.data() + off, &v, sizeof v); };
    // Row bytes and offsets stay zero, which describes tight planes: 24 bytes of luma and two
    // chroma rows of 6, 36 in all, against the 30 in the buffer.
    at(32, int32_t(8));
    for (int i = 0; i < 3; ++i) at(64 + 4 * size_t(i), 255.0f);
    at(80, int32_t(0x3231766E));
    at(84, int32_t(6));
    at(88, int32_t(4));
    auto buffer = Buffer::createFromBytes(TheContext(), std::as_bytes(std::span(buf)));
    auto out = Texture::create2D(TheContext(), TexelFormat::RGBA32F, 1, {6, 4});
    auto pass = ComputePass::create(TheContext(), "RavUzuYUV_To_RGBA32F");
    ASSERT_TRUE(buffer && out && pass);
    pass->setBuffer(*buffer, "g_dataIn");
    pass->setBytes(record, "g_imgFmt");
    pass->setTexture(*out, "rgbaOut");
    EXPECT_FALSE(pass->dispatchAndAwait({6, 4}));
    at(80, int32_t(0x12345678));  // not a Y'CbCr format
    // A fresh pass is bound with the edited record, so the result does not rest on state left by
    // the refused dispatch.
    auto again = ComputePass::create(TheContext(), "RavUzuYUV_To_RGBA32F");
    again->setBuffer(*buffer, "g_dataIn");
    again->setBytes(record, "g_imgFmt");
    again->setTexture(*out, "rgbaOut");
    EXPECT_FALSE(again->dispatchAndAwait({6, 4}));
}

}  // namespace
}  // namespace vxai::gpu
