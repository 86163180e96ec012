// Conversion kernels of the kernel library: decoded pictures (16-bit RGB and
// RGBA rows, bi-planar Y'CbCr) to RGBA32F textures, once per frame.
//
// - "RGB16UToRGBA32F", "RGBA16UToRGBA32F": "rgbIn" holds tightly packed rows of
//   three or four little-endian unsigned 16-bit channels, one row per output
//   row; "rgbaOut" gets one texel per pixel over its own size, each channel
//   0..65535 onto 0..1, alpha 1 where the input has none.
// - "YcbcrToRGBA": "inY" a luma plane (R8 or R16), "inUV" its chroma plane of
//   interleaved Cb/Cr (RG8 or RG16) at half width and full or half height;
//   each output texel takes the chroma sample it falls in (nearest, as the
//   bound sampler asks), Rec. 709 video range, alpha 1. Two optional
//   arguments serve decoders' planar frames: "inCr", a Cr plane, makes "inUV"
//   the Cb plane (both of the luma plane's format, R8 or R16, full, half or
//   quarter size); "ycbcrParams", 52 bytes, replaces the Rec. 709 maths: a
//   row-major 3 x 3 float matrix at 0 and three float offsets at 36, applied
//   to the code values as stored (rgb = matrix x (codes - offsets)), and a
//   32-bit flag at 48 that clamps the result to 0..1. Any three planes of one
//   depth fit, planar R'G'B' too (an identity-like matrix).
// - "RavUzuYUV_To_RGBA32F": the RAW plug-in's Y'CbCr frame buffers. "g_dataIn"
//   is the whole frame buffer; "g_imgFmt" the 96-byte record: row bytes of
//   planes 0-3 at 0, their byte offsets in the buffer at 16, storage bits at
//   32, significant bits at 48, the maximum code values (float) at 64, the
//   format code at 80, width and height at 84 and 88. A plane given 0 row bytes
//   lies tightly packed right after the plane before it. Codes are little-
//   endian, in the low bits of their storage, read as code / maximum, then
//   Rec. 709 video range; the fourth component, where there is one, is alpha.

#include "../KernelRegistry.h"
#include "PixelMath/convert/YCbCr.h"
#include "VectorDispatch.h"

#include <fmt/format.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>

namespace vxai::gpu::cpu {

namespace {

using Prepared = tl::expected<std::unique_ptr<KernelRun>, std::string>;

template <int kChannels>
class Rgb16Run final : public KernelRun {
public:
    Rgb16Run(const std::byte* in, HostTexture& out) : _in(in), _out(out) { _domain = {out.extents.x, out.extents.y, 1}; }
    glm::ivec3 domain() const override { return _domain; }
    void run(const ThreadBox& box) const override {
        const glm::ivec3 lo = glm::max(box.begin, glm::ivec3(0));
        const glm::ivec3 hi = glm::min(box.end, _domain);
        const size_t rowBytes = static_cast<size_t>(_domain.x) * kChannels * 2;
        for (int y = lo.y; y < hi.y; ++y) {
            const std::byte* row = _in + rowBytes * static_cast<size_t>(y);
            float* out = reinterpret_cast<float*>(_out.texel(0, y, 0));
            for (int x = lo.x; x < hi.x; ++x) {
                uint16_t v[kChannels];
                std::memcpy(v, row + static_cast<size_t>(x) * kChannels * 2, sizeof v);  // little-endian host
                for (int c = 0; c < kChannels; ++c) out[4 * x + c] = color::Unorm16(v[c]);
                if constexpr (kChannels == 3) out[4 * x + 3] = 1.0f;
            }
        }
    }

private:
    const std::byte* _in;
    HostTexture& _out;
    glm::ivec3 _domain{0};
};

template <int kChannels>
Prepared PrepareRgb16(const KernelArgs& args) {
    auto out = args.rgba32Texture(1);
    if (!out) return tl::unexpected(out.error());
    const HostTexture& tex = **out;
    const size_t need = static_cast<size_t>(tex.extents.x) * static_cast<size_t>(tex.extents.y) * kChannels * 2;
    auto in = args.bytes(0, need);
    if (!in) return tl::unexpected(in.error());
    return std::unique_ptr<KernelRun>(std::make_unique<Rgb16Run<kChannels>>(in->data(), **out));
}

// "YcbcrToRGBA"
enum YcbcrArg { kYcbcrSampler, kYcbcrY, kYcbcrUV, kYcbcrOut, kYcbcrCr, kYcbcrParams };

// rgb = matrix · (codes − offset), on the code values as the planes store them
// (no normalisation first), then optionally clamped to 0..1.
struct YcbcrMatrix {
    float m[9];
    float offset[3];
    float lo;
    float hi;
};

// The parameter block: the matrix row-major (9 floats), the offsets (3 floats),
// then a 32-bit clamp flag: 48 + 4 bytes.
constexpr size_t kYcbcrParamsSize = 52;

template <class T>
VXAI_COLOR_BATCH void YcbcrPixel(T y, T cb, T cr, const YcbcrMatrix& k, float* px) {
    const float yv = static_cast<float>(y) - k.offset[0];
    const float cbv = static_cast<float>(cb) - k.offset[1];
    const float crv = static_cast<float>(cr) - k.offset[2];
    const float c[3] = {k.m[0] * yv + k.m[1] * cbv + k.m[2] * crv, k.m[3] * yv + k.m[4] * cbv + k.m[5] * crv,
                        k.m[6] * yv + k.m[7] * cbv + k.m[8] * crv};
    for (int i = 0; i < 3; ++i) px[i] = std::max(k.lo, std::min(k.hi, c[i]));
    px[3] = 1.0f;
}

// Eight code values of a plane as floats.
template <class T>
VXAI_COLOR_LANE_INLINE color::Lanes LoadCodes8(const T* p) {
    typedef T V8 __attribute__((vector_size(8 * sizeof(T))));
    V8 v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, color::Lanes);
}

// The chroma of pixels x .. x + 7 (x even when kSx is 2): kStep 1 for a plane
// of one component, 2 for interleaved Cb/Cr (cr = cb + 1).
template <class T, int kStep, int kSx>
VXAI_COLOR_LANE_INLINE void LoadChroma8(const T* cb, const T* cr, int x, color::Lanes& u, color::Lanes& v) {
    if constexpr (kStep == 1 && kSx == 1) {
        u = LoadCodes8(cb + x);
        v = LoadCodes8(cr + x);
    } else if constexpr (kStep == 1) {
        typedef T V4 __attribute__((vector_size(4 * sizeof(T))));
        V4 a, b;
        std::memcpy(&a, cb + x / 2, sizeof a);
        std::memcpy(&b, cr + x / 2, sizeof b);
        u = __builtin_convertvector(__builtin_shufflevector(a, a, 0, 0, 1, 1, 2, 2, 3, 3), color::Lanes);
        v = __builtin_convertvector(__builtin_shufflevector(b, b, 0, 0, 1, 1, 2, 2, 3, 3), color::Lanes);
    } else if constexpr (kSx == 2) {
        typedef T V8 __attribute__((vector_size(8 * sizeof(T))));
        V8 a;
        std::memcpy(&a, cb + x, sizeof a);  // Cb Cr pairs of pixels x .. x + 7
        u = __builtin_convertvector(__builtin_shufflevector(a, a, 0, 0, 2, 2, 4, 4, 6, 6), color::Lanes);
        v = __builtin_convertvector(__builtin_shufflevector(a, a, 1, 1, 3, 3, 5, 5, 7, 7), color::Lanes);
    } else {
        typedef T V16 __attribute__((vector_size(16 * sizeof(T))));
        V16 a;
        std::memcpy(&a, cb + 2 * x, sizeof a);
        u = __builtin_convertvector(__builtin_shufflevector(a, a, 0, 2, 4, 6, 8, 10, 12, 14), color::Lanes);
        v = __builtin_convertvector(__builtin_shufflevector(a, a, 1, 3, 5, 7, 9, 11, 13, 15), color::Lanes);
    }
}

// Eight RGBA32F texels (two per vector). A frame's texels go past the caches
// (a 1080p frame is 33 MB) and are not read back by the conversion: streaming
// stores skip reading each line before writing it, which halves the memory
// traffic. Blocks start at even pixels of 64-byte aligned rows, so each texel
// is 16-byte aligned; the check keeps odd layouts correct.
VXAI_COLOR_BATCH void StorePixels8(const color::Lanes px[4], float* out) {
#if defined(__x86_64__)
    if ((reinterpret_cast<uintptr_t>(out) & 15u) == 0) {
        for (int i = 0; i < 4; ++i) {
            _mm_stream_ps(out + 8 * i, __builtin_shufflevector(px[i], px[i], 0, 1, 2, 3));
            _mm_stream_ps(out + 8 * i + 4, __builtin_shufflevector(px[i], px[i], 4, 5, 6, 7));
        }
        return;
    }
#endif
    std::memcpy(out, px, 4 * sizeof(color::Lanes));
}

// Pixels [x0, x1) of one row. The eight-pixel blocks do the operations of
// YcbcrPixel in the same order, so every pixel gets the same numbers whichever
// way it is converted.
template <class T, int kStep, int kSx>
VXAI_COLOR_BATCH void YcbcrRow(const T* luma, const T* cb, const T* cr, int x0, int x1, const YcbcrMatrix& k,
                               float* out) {
    using color::Lanes;
    auto scalar = [&](int x) {
        const int c = (x / kSx) * kStep;
        YcbcrPixel(luma[x], cb[c], cr[c], k, out + 4 * x);
    };
    int x = x0;
    if (kSx == 2 && (x & 1) != 0 && x < x1) scalar(x++);
    const Lanes o0 = Lanes{} + k.offset[0], o1 = Lanes{} + k.offset[1], o2 = Lanes{} + k.offset[2];
    const Lanes lo = Lanes{} + k.lo, hi = Lanes{} + k.hi, one = Lanes{} + 1.0f;
    auto clamp = [&](Lanes v) {
        v = v < hi ? v : hi;
        return v > lo ? v : lo;
    };
    for (; x + 8 <= x1; x += 8) {
        Lanes u, v;
        LoadChroma8<T, kStep, kSx>(cb, cr, x, u, v);
        const Lanes yv = LoadCodes8(luma + x) - o0;
        u -= o1;
        v -= o2;
        const Lanes r = clamp(k.m[0] * yv + k.m[1] * u + k.m[2] * v);
        const Lanes g = clamp(k.m[3] * yv + k.m[4] * u + k.m[5] * v);
        const Lanes b = clamp(k.m[6] * yv + k.m[7] * u + k.m[8] * v);
        // Planes to interleaved RGBA.
        const Lanes rg0 = __builtin_shufflevector(r, g, 0, 8, 1, 9, 2, 10, 3, 11);
        const Lanes rg1 = __builtin_shufflevector(r, g, 4, 12, 5, 13, 6, 14, 7, 15);
        const Lanes ba0 = __builtin_shufflevector(b, one, 0, 8, 1, 9, 2, 10, 3, 11);
        const Lanes ba1 = __builtin_shufflevector(b, one, 4, 12, 5, 13, 6, 14, 7, 15);
        const Lanes px[4] = {__builtin_shufflevector(rg0, ba0, 0, 1, 8, 9, 2, 3, 10, 11),
                             __builtin_shufflevector(rg0, ba0, 4, 5, 12, 13, 6, 7, 14, 15),
                             __builtin_shufflevector(rg1, ba1, 0, 1, 8, 9, 2, 3, 10, 11),
                             __builtin_shufflevector(rg1, ba1, 4, 5, 12, 13, 6, 7, 14, 15)};
        StorePixels8(px, out + 4 * x);
    }
    for (; x < x1; ++x) scalar(x);
}

struct YcbcrPlanes {
    const HostTexture* y = nullptr;
    const HostTexture* cb = nullptr;  // the interleaved Cb/Cr plane when cr is null
    const HostTexture* cr = nullptr;
};

// One instance per code type, chroma layout and horizontal subsampling; kSx 0
// maps columns in general (x · chroma width / luma width), one pixel at a time.
template <class T, int kStep, int kSx>
class YcbcrRun final : public KernelRun {
public:
    YcbcrRun(YcbcrPlanes planes, HostTexture& out, const YcbcrMatrix& matrix)
        : _planes(planes), _out(out), _k(matrix) {
        _domain = {std::min(planes.y->extents.x, out.extents.x), std::min(planes.y->extents.y, out.extents.y), 1};
    }
    glm::ivec3 domain() const override { return _domain; }
    void run(const ThreadBox& box) const override { RunBox(*this, box); }

    // A target clone per instruction set (VectorDispatch.h).
    VXAI_KERNEL_CLONES static void RunBox(const YcbcrRun& self, const ThreadBox& box) {
        const glm::ivec3 lo = glm::max(box.begin, glm::ivec3(0));
        const glm::ivec3 hi = glm::min(box.end, self._domain);
        const HostTexture& yPlane = *self._planes.y;
        const HostTexture& cPlane = *self._planes.cb;
        const int64_t yw = yPlane.extents.x, yh = yPlane.extents.y;
        const int64_t cw = cPlane.extents.x, ch = cPlane.extents.y;
        for (int y = lo.y; y < hi.y; ++y) {
            const int cy = static_cast<int>(std::min<int64_t>(ch - 1, y * ch / yh));
            const T* luma = reinterpret_cast<const T*>(yPlane.texel(0, y, 0));
            const T* cb = reinterpret_cast<const T*>(cPlane.texel(0, cy, 0));
            const T* cr = self._planes.cr != nullptr ? reinterpret_cast<const T*>(self._planes.cr->texel(0, cy, 0))
                                                     : cb + 1;
            float* out = reinterpret_cast<float*>(self._out.texel(0, y, 0));
            if constexpr (kSx != 0) {
                YcbcrRow<T, kStep, kSx>(luma, cb, cr, lo.x, hi.x, self._k, out);
            } else {
                for (int x = lo.x; x < hi.x; ++x) {
                    const int c = static_cast<int>(std::min<int64_t>(cw - 1, x * cw / yw)) * kStep;
                    YcbcrPixel(luma[x], cb[c], cr[c], self._k, out + 4 * x);
                }
            }
        }
#if defined(__x86_64__)
        // Streamed texels are weakly ordered: make them visible before the
        // worker reports the box done.
        _mm_sfence();
#endif
    }

private:
    YcbcrPlanes _planes;
    HostTexture& _out;
    YcbcrMatrix _k;
    glm::ivec3 _domain{0};
};

// Rec. 709 video range on the codes normalised as a shader reads the planes
// (8-bit / 255, 16-bit / 65535): what the kernel does without parameters.
YcbcrMatrix Rec709VideoOnCodes(float maxCode) {
    const std::array<double, 9> m = color::YCbCrToRgbMatrix(0.2126, 0.0722);
    const double scale[3] = {255.0 / 219.0 / maxCode, 255.0 / 224.0 / maxCode, 255.0 / 224.0 / maxCode};
    YcbcrMatrix k{};
    for (size_t i = 0; i < 9; ++i) k.m[i] = static_cast<float>(m[i] * scale[i % 3]);
    k.offset[0] = static_cast<float>(16.0 / 255.0 * maxCode);
    k.offset[1] = k.offset[2] = static_cast<float>(128.0 / 255.0 * maxCode);
    k.lo = -std::numeric_limits<float>::infinity();
    k.hi = std::numeric_limits<float>::infinity();
    return k;
}

template <class T, int kStep>
std::unique_ptr<KernelRun> MakeYcbcrRun(const YcbcrPlanes& planes, HostTexture& out, const YcbcrMatrix& k) {
    const int64_t yw = planes.y->extents.x, cw = planes.cb->extents.x;
    if (cw == yw) return std::make_unique<YcbcrRun<T, kStep, 1>>(planes, out, k);
    // Half width, rounded up or down: column x / 2 either way.
    if (cw == (yw + 1) / 2 || cw == yw / 2) return std::make_unique<YcbcrRun<T, kStep, 2>>(planes, out, k);
    return std::make_unique<YcbcrRun<T, kStep, 0>>(planes, out, k);
}

Prepared PrepareYcbcr(const KernelArgs& args) {
    auto fail = [](const std::string& why) { return tl::unexpected(fmt::format("kernel \"YcbcrToRGBA\": {}", why)); };
    auto y = args.texture(kYcbcrY);
    if (!y) return tl::unexpected(y.error());
    auto uv = args.texture(kYcbcrUV);
    if (!uv) return tl::unexpected(uv.error());
    auto out = args.rgba32Texture(kYcbcrOut);
    if (!out) return tl::unexpected(out.error());
    YcbcrPlanes planes{*y, *uv, nullptr};
    if (args.isBound(kYcbcrCr)) {
        auto cr = args.texture(kYcbcrCr);
        if (!cr) return tl::unexpected(cr.error());
        planes.cr = *cr;
    }
    const PixelFormat lumaFormat = planes.y->format;
    const bool wide = lumaFormat == PixelFormat::R16Unorm;
    if (lumaFormat != PixelFormat::R8Unorm && !wide) return fail("the luma plane must be R8 or R16");
    if (planes.cr != nullptr) {
        if (planes.cb->format != lumaFormat || planes.cr->format != lumaFormat)
            return fail("the Cb and Cr planes must have the luma plane's format");
        if (planes.cr->extents != planes.cb->extents) return fail("the Cb and Cr planes differ in size");
    } else if (planes.cb->format != (wide ? PixelFormat::RG16Unorm : PixelFormat::RG8Unorm)) {
        return fail("the chroma plane must be RG8 with R8 luma, RG16 with R16 luma");
    }
    const glm::ivec3 ls = planes.y->extents, cs = planes.cb->extents;
    if (ls.x < 1 || ls.y < 1 || cs.x < 1 || cs.y < 1) return fail("empty plane");
    if (cs.x > ls.x || cs.y > ls.y) return fail("chroma plane larger than the luma plane");

    YcbcrMatrix k = Rec709VideoOnCodes(wide ? 65535.0f : 255.0f);
    if (args.isBound(kYcbcrParams)) {
        auto block = args.bytes(kYcbcrParams, kYcbcrParamsSize);
        if (!block) return tl::unexpected(block.error());
        for (size_t i = 0; i < 9; ++i) k.m[i] = ReadBlock<float>(*block, 4 * i);
        for (size_t i = 0; i < 3; ++i) k.offset[i] = ReadBlock<float>(*block, 36 + 4 * i);
        if (ReadBlock<uint32_t>(*block, 48) != 0) {
            k.lo = 0.0f;
            k.hi = 1.0f;
        }
        for (float v : k.m)
            if (!std::isfinite(v)) return fail("matrix not finite");
        for (float v : k.offset)
            if (!std::isfinite(v)) return fail("offset not finite");
    }
    HostTexture& target = **out;
    if (planes.cr != nullptr)
        return wide ? MakeYcbcrRun<uint16_t, 1>(planes, target, k) : MakeYcbcrRun<uint8_t, 1>(planes, target, k);
    return wide ? MakeYcbcrRun<uint16_t, 2>(planes, target, k) : MakeYcbcrRun<uint8_t, 2>(planes, target, k);
}

// "RavUzuYUV_To_RGBA32F"
enum class YuvLayout {
    eNV12,      // Y plane, then interleaved Cb Cr at half width and height
    ePlanar420, // Y, Cb, Cr planes; chroma at half width and height
    ePlanar422, // Y, Cb, Cr planes; chroma at half width
    ePlanar444, // Y, Cb, Cr planes at full size
    eUYVY,      // one plane: Cb Y0 Cr Y1 for each two pixels
    eAYCbCr,    // one plane: A Y Cb Cr per pixel
};

struct YuvFormat {
    uint32_t code;
    YuvLayout layout;
};

constexpr YuvFormat kYuvFormats[] = {
    {0x3231766E, YuvLayout::eNV12},       // "NV12"
    {0x32356379, YuvLayout::ePlanar444},  // "16bitYUV444PLE_12L"
    {0x38313459, YuvLayout::eAYCbCr},     // "Y408"
    {0x38503276, YuvLayout::ePlanar422},  // "YUV422P"
    {0x39323479, YuvLayout::eAYCbCr},     // "Y416"
    {0x39767975, YuvLayout::eUYVY},       // "UYVY"
    {0x50307579, YuvLayout::ePlanar420},  // "YUV420P"
    {0x6C503276, YuvLayout::ePlanar422},  // "V216PL10"
};

struct YuvPlane {
    int64_t offset = 0;
    int64_t rowBytes = 0;
    int width = 0;   // in samples of `components` values
    int height = 0;
    int components = 1;
};

class YuvRun final : public KernelRun {
public:
    YuvRun(const std::byte* data, YuvLayout layout, std::array<YuvPlane, 3> planes, int sampleBytes,
           std::array<float, 4> maxima, HostTexture& out)
        : _data(data), _layout(layout), _planes(planes), _sampleBytes(sampleBytes), _maxima(maxima), _out(out) {
        _domain = {out.extents.x, out.extents.y, 1};
    }
    glm::ivec3 domain() const override { return _domain; }

    void run(const ThreadBox& box) const override {
        const glm::ivec3 lo = glm::max(box.begin, glm::ivec3(0));
        const glm::ivec3 hi = glm::min(box.end, _domain);
        for (int y = lo.y; y < hi.y; ++y) {
            float* out = reinterpret_cast<float*>(_out.texel(0, y, 0));
            for (int x = lo.x; x < hi.x; ++x) {
                float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // Y, Cb, Cr, A
                components(x, y, v);
                float* px = out + 4 * x;
                color::YCbCr709VideoToRgb(v[0], v[1], v[2], px[0], px[1], px[2]);
                px[3] = v[3];
            }
        }
    }

private:
    float sample(const YuvPlane& p, int64_t x, int64_t y, int component, int maximum) const {
        const std::byte* at = _data + p.offset + y * p.rowBytes + (x * p.components + component) * _sampleBytes;
        uint32_t code = 0;
        if (_sampleBytes == 1) {
            code = static_cast<uint32_t>(at[0]);
        } else {
            code = static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8);
        }
        return static_cast<float>(code) / _maxima[static_cast<size_t>(maximum)];
    }

    void components(int x, int y, float v[4]) const {
        const YuvPlane& p0 = _planes[0];
        switch (_layout) {
        case YuvLayout::eNV12: {
            const YuvPlane& c = _planes[1];
            v[0] = sample(p0, x, y, 0, 0);
            v[1] = sample(c, x / 2, y / 2, 0, 1);
            v[2] = sample(c, x / 2, y / 2, 1, 2);
            break;
        }
        case YuvLayout::ePlanar420:
        case YuvLayout::ePlanar422:
        case YuvLayout::ePlanar444: {
            const int sx = _layout == YuvLayout::ePlanar444 ? x : x / 2;
            const int sy = _layout == YuvLayout::ePlanar420 ? y / 2 : y;
            v[0] = sample(p0, x, y, 0, 0);
            v[1] = sample(_planes[1], sx, sy, 0, 1);
            v[2] = sample(_planes[2], sx, sy, 0, 2);
            break;
        }
        case YuvLayout::eUYVY: {
            // Each 4-sample group holds two pixels.
            const int64_t pair = x / 2;
            v[0] = sample(p0, pair, y, 1 + 2 * (x % 2), 0);
            v[1] = sample(p0, pair, y, 0, 1);
            v[2] = sample(p0, pair, y, 2, 2);
            break;
        }
        case YuvLayout::eAYCbCr:
            v[3] = sample(p0, x, y, 0, 3);
            v[0] = sample(p0, x, y, 1, 0);
            v[1] = sample(p0, x, y, 2, 1);
            v[2] = sample(p0, x, y, 3, 2);
            break;
        }
    }

    const std::byte* _data;
    YuvLayout _layout;
    std::array<YuvPlane, 3> _planes;
    int _sampleBytes;
    std::array<float, 4> _maxima;
    HostTexture& _out;
    glm::ivec3 _domain{0};
};

Prepared PrepareYuv(const KernelArgs& args) {
    constexpr size_t kRecordSize = 96;
    auto record = args.bytes(1, kRecordSize);
    if (!record) return tl::unexpected(record.error());
    auto out = args.rgba32Texture(2);
    if (!out) return tl::unexpected(out.error());
    auto data = args.bytes(0, 1);
    if (!data) return tl::unexpected(data.error());
    auto fail = [](const std::string& why) {
        return tl::unexpected(fmt::format("kernel \"RavUzuYUV_To_RGBA32F\": {}", why));
    };
    const auto code = ReadBlock<uint32_t>(*record, 80);
    const auto* format = std::find_if(std::begin(kYuvFormats), std::end(kYuvFormats),
                                      [code](const YuvFormat& f) { return f.code == code; });
    if (format == std::end(kYuvFormats)) return fail(fmt::format("unknown format code {:#010x}", code));
    const int width = ReadBlock<int32_t>(*record, 84);
    const int height = ReadBlock<int32_t>(*record, 88);
    const HostTexture& tex = **out;
    if (width < 1 || height < 1 || width < tex.extents.x || height < tex.extents.y)
        return fail(fmt::format("picture {}x{} smaller than the output", width, height));
    const int storage = ReadBlock<int32_t>(*record, 32);
    if (storage != 8 && storage != 16) return fail(fmt::format("{}-bit storage", storage));
    const int sampleBytes = storage / 8;
    std::array<float, 4> maxima;
    for (size_t c = 0; c < 4; ++c) maxima[c] = ReadBlock<float>(*record, 64 + 4 * c);
    const bool alpha = format->layout == YuvLayout::eAYCbCr;
    for (size_t c = 0; c < (alpha ? 4u : 3u); ++c)
        if (!(maxima[c] > 0.0f && maxima[c] <= 65535.0f)) return fail("maximum code value out of range");

    // Plane sizes in samples of their components.
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    std::array<YuvPlane, 3> planes{};
    int planeCount = 3;
    switch (format->layout) {
    case YuvLayout::eNV12:
        planes[0] = {0, 0, width, height, 1};
        planes[1] = {0, 0, cw, ch, 2};
        planeCount = 2;
        break;
    case YuvLayout::ePlanar420: planes = {YuvPlane{0, 0, width, height, 1}, {0, 0, cw, ch, 1}, {0, 0, cw, ch, 1}}; break;
    case YuvLayout::ePlanar422:
        planes = {YuvPlane{0, 0, width, height, 1}, {0, 0, cw, height, 1}, {0, 0, cw, height, 1}};
        break;
    case YuvLayout::ePlanar444:
        planes = {YuvPlane{0, 0, width, height, 1}, {0, 0, width, height, 1}, {0, 0, width, height, 1}};
        break;
    case YuvLayout::eUYVY:
        planes[0] = {0, 0, cw, height, 4};
        planeCount = 1;
        break;
    case YuvLayout::eAYCbCr:
        planes[0] = {0, 0, width, height, 4};
        planeCount = 1;
        break;
    }
    // Offsets and row bytes from the record; every byte a plane's rows reach
    // must lie in the buffer (the record comes from the plug-in).
    const auto size = static_cast<int64_t>(data->size());
    int64_t next = 0;
    for (int i = 0; i < planeCount; ++i) {
        YuvPlane& p = planes[static_cast<size_t>(i)];
        const int64_t used = int64_t(p.width) * p.components * sampleBytes;
        const int64_t rowBytes = ReadBlock<int32_t>(*record, 4 * size_t(i));
        const int64_t offset = ReadBlock<int32_t>(*record, 16 + 4 * size_t(i));
        p.rowBytes = rowBytes > 0 ? rowBytes : used;
        p.offset = rowBytes > 0 ? offset : next;
        if (p.offset < 0 || p.rowBytes < used) return fail(fmt::format("plane {} layout", i));
        const int64_t end = p.offset + p.rowBytes * (p.height - 1) + used;
        if (end > size) return fail(fmt::format("plane {} ends at byte {}, beyond the {}-byte buffer", i, end, size));
        next = p.offset + p.rowBytes * p.height;
    }
    return std::unique_ptr<KernelRun>(
        std::make_unique<YuvRun>(data->data(), format->layout, planes, sampleBytes, maxima, **out));
}

}  // namespace

void AddConversionKernels(std::vector<KernelDef>& kernels) {
    kernels.push_back({"RGB16UToRGBA32F", {"rgbIn", "rgbaOut"}, 1024, &PrepareRgb16<3>});
    kernels.push_back({"RGBA16UToRGBA32F", {"rgbIn", "rgbaOut"}, 1024, &PrepareRgb16<4>});
    kernels.push_back(
        {"YcbcrToRGBA", {"texSampler", "inY", "inUV", "rgbaOut", "inCr", "ycbcrParams"}, 1024, &PrepareYcbcr});
    kernels.push_back({"RavUzuYUV_To_RGBA32F", {"g_dataIn", "g_imgFmt", "rgbaOut"}, 1024, &PrepareYuv});
}

}  // namespace vxai::gpu::cpu
