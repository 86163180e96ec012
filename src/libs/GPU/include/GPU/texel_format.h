#pragma once
// Texel layouts shared by GPU textures and CPU images.
//
// Values 1 to 15 are stored in files and sent between programs: never
// renumber (RGBA16F, the hosts' half-float frames, came after the first 14). Bytes per texel are those of one texel of a texture; the four
// formats without a texture form (RGB8UB and the two-plane YCbCr layouts)
// have 0 and cannot become textures.

#include "Util/enum_traits.h"

#include <array>
#include <cstdint>

namespace vxai {

enum class TexelFormat : uint32_t {
    R32F = 1,
    RGBA32F = 2,
    RGBA8UB = 3,
    RGB8UB = 4,
    RGBA16UB = 5,
    A2BGR10 = 6,  // one 32-bit word: R bits 0-9, G 10-19, B 20-29, A 30-31
    BGRA8UB = 7,
    R8 = 8,
    RG8 = 9,
    R16 = 10,
    RG16 = 11,
    NV12 = 12,
    P010 = 13,
    P016 = 14,
    RGBA16F = 15,  // four IEEE 754 half floats, R, G, B, A
};

template <>
struct enum_traits<TexelFormat> {
    static constexpr std::array<TexelFormat, 15> elements{
        TexelFormat::R32F,    TexelFormat::RGBA32F, TexelFormat::RGBA8UB, TexelFormat::RGB8UB,
        TexelFormat::RGBA16UB, TexelFormat::A2BGR10, TexelFormat::BGRA8UB, TexelFormat::R8,
        TexelFormat::RG8,     TexelFormat::R16,     TexelFormat::RG16,    TexelFormat::NV12,
        TexelFormat::P010,    TexelFormat::P016,    TexelFormat::RGBA16F};
    static constexpr std::array<const char*, 15> names{
        "R32F", "RGBA32F", "RGBA8UB", "RGB8UB", "RGBA16UB", "A2BGR10", "BGRA8UB",
        "R8",   "RG8",     "R16",     "RG16",   "NV12",     "P010",    "P016",     "RGBA16F"};
};

namespace gpu {

// Bytes of one texel of a texture of this format; 0 for a format that has no
// texture form (RGB8UB, NV12, P010, P016) and for values outside 1 to 15.
constexpr int BytesPerTexel(TexelFormat format) {
    switch (format) {
        case TexelFormat::R32F: return 4;
        case TexelFormat::RGBA32F: return 16;
        case TexelFormat::RGBA8UB: return 4;
        case TexelFormat::RGBA16UB: return 8;
        case TexelFormat::A2BGR10: return 4;
        case TexelFormat::BGRA8UB: return 4;
        case TexelFormat::R8: return 1;
        case TexelFormat::RG8: return 2;
        case TexelFormat::R16: return 2;
        case TexelFormat::RG16: return 4;
        case TexelFormat::RGBA16F: return 8;
        default: return 0;
    }
}

}  // namespace gpu
}  // namespace vxai
