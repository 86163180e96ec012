#pragma once
// Device objects of the CPU compute backend. The object sources of this layer
// (context, texture, buffer, sampler, compute_pass, compute, swapchain) live in
// src/cpu/ beside this header; the kernels in src/cpu/kernels/.
//
// Device textures and buffers are reference counted (std::shared_ptr), as the
// native objects of a GPU API are: a pass keeps what it binds alive until it is
// destroyed, and getNativeTexture() hands out a new reference.

#include "GPU/Sampler.h"
#include "GPU/texel_format.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vxai::gpu::cpu {

// The device's pixel formats, numbered as the Metal pixel formats they stand
// for (these numbers appear in log lines).
enum class PixelFormat : uint32_t {
    Invalid = 0,
    R8Unorm = 10,
    R16Unorm = 20,
    RG8Unorm = 30,
    R32Float = 55,
    RG16Unorm = 60,
    RGBA8Unorm = 70,
    BGRA8Unorm = 80,
    RGB10A2Unorm = 90,
    RGBA16Unorm = 110,
    RGBA16Float = 115,
    RGBA32Float = 125,
};

enum class TextureType : uint32_t { Type1D = 0, Type2D = 2, Type3D = 7 };

PixelFormat PixelFormatOf(TexelFormat format);  // Invalid for formats without one
int BytesPerPixel(PixelFormat format);

// Largest extents the device accepts (those of the GPUs the system targets).
inline constexpr int kMaxTextureExtent2D = 16384;
inline constexpr int kMaxTextureExtent3D = 2048;

struct AlignedDelete {
    size_t size = 0;  // as allocated (rounded up to 64 bytes)
    void operator()(std::byte* p) const noexcept;
};
using AlignedBytes = std::unique_ptr<std::byte[], AlignedDelete>;
// 64-byte aligned, uninitialised; null when the memory cannot be had. Blocks of
// frame size are recycled: a freed one is kept (a few, bounded in bytes; the
// oldest make room for newer ones) and handed to the next request of the same
// size, so that a pipeline making a new output texture per frame neither maps
// fresh pages from the system nor takes their page faults again.
AlignedBytes AllocateAligned(size_t bytes) noexcept;

// Texels live in `data`, tightly packed, or, for a texture over memory of the
// caller's (Texture::wrap2D), at `external` with rows `rowStride` bytes apart,
// kept alive by `owner`. Code that walks the memory goes through texel(), or
// base() when packed() says the rows are.
struct HostTexture : std::enable_shared_from_this<HostTexture> {
    TextureType type = TextureType::Type2D;
    PixelFormat format = PixelFormat::Invalid;
    glm::ivec3 extents{0};
    int bytesPerTexel = 0;
    size_t rowStride = 0;
    size_t imageStride = 0;
    size_t byteSize = 0;
    int mipLevels = 1;  // only level 0 holds texels on this backend
    AlignedBytes data;
    std::byte* external = nullptr;
    std::shared_ptr<const void> owner;
    std::string label;

    std::byte* base() { return external != nullptr ? external : data.get(); }
    const std::byte* base() const { return external != nullptr ? external : data.get(); }
    // Bytes of texels in one row, without the padding of a wrapped texture.
    size_t rowBytes() const { return static_cast<size_t>(bytesPerTexel) * static_cast<size_t>(extents.x); }
    bool packed() const { return rowStride == rowBytes(); }

    std::byte* texel(int x, int y, int z) {
        return base() + static_cast<size_t>(z) * imageStride + static_cast<size_t>(y) * rowStride +
               static_cast<size_t>(x) * static_cast<size_t>(bytesPerTexel);
    }
    const std::byte* texel(int x, int y, int z) const { return const_cast<HostTexture*>(this)->texel(x, y, z); }
};

// Null when the extents or the memory cannot be had.
std::shared_ptr<HostTexture> MakeHostTexture(TextureType type, PixelFormat format, glm::ivec3 extents,
                                             int mipLevels);
// A 2D texture over `extents.y` rows of `rowStride` bytes at `texels`; null when the
// format, extents or stride do not fit.
std::shared_ptr<HostTexture> WrapHostTexture(PixelFormat format, glm::ivec2 extents, std::byte* texels,
                                             size_t rowStride, std::shared_ptr<const void> owner);

struct HostBuffer {
    size_t size = 0;
    AlignedBytes data;
};

struct HostSampler {
    Sampler::Description description;
};

// ------------------------------------------------------- texel access ----
// Reading gives what a shader read gives: unsigned normalised channels as
// 0..1, missing colour channels 0, missing alpha 1. Writing float to unsigned
// normalised clamps to 0..1 (NaN to 0) and rounds to nearest, ties to even.

inline float UnormToFloat(uint32_t v, float maxValue) { return static_cast<float>(v) / maxValue; }

// The product is formed in double, where it is exact, so that the rounding is
// that of the true value (a float product can land on the wrong side of a tie).
// Adding and taking away 1.5 * 2^52 rounds it to the nearest integer, ties to
// even, as nearbyint does in the default rounding mode, but inline, so that a
// row of texels is converted in vector registers. maxValue is at most 65535,
// so the whole number goes through a signed conversion, which has a vector
// instruction (an unsigned one takes several without AVX-512).
inline uint32_t FloatToUnorm(float v, float maxValue) {
    constexpr double kRoundToInteger = 6755399441055744.0;
    const double c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    return static_cast<uint32_t>(
        static_cast<int32_t>((c * static_cast<double>(maxValue) + kRoundToInteger) - kRoundToInteger));
}

#if defined(__SSE2__)
// FloatToUnorm on the four channels of a texel, as 32-bit integers: the same
// clamp, product in double and rounding (the conversion rounds as the
// additions above do, in the current rounding mode; max takes 0 for NaN).
inline __m128i FloatToUnorm4(__m128 v, double maxValue) {
    const __m128 c = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    const __m128d m = _mm_set1_pd(maxValue);
    const __m128i lo = _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtps_pd(c), m));
    const __m128i hi = _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(c, c)), m));
    return _mm_unpacklo_epi64(lo, hi);
}

// Four texels of FloatToUnorm4(v, 255) as their 16 bytes.
inline __m128i PackUnorm8(__m128i t0, __m128i t1, __m128i t2, __m128i t3) {
    return _mm_packus_epi16(_mm_packs_epi32(t0, t1), _mm_packs_epi32(t2, t3));
}
#endif

glm::vec4 LoadTexel(PixelFormat format, const std::byte* p);
void StoreTexel(PixelFormat format, std::byte* p, const glm::vec4& v);

// n texels to / from interleaved RGBA floats.
void LoadRow(PixelFormat format, const std::byte* src, int n, float* rgba);
void StoreRow(PixelFormat format, std::byte* dst, int n, const float* rgba);

}  // namespace vxai::gpu::cpu
