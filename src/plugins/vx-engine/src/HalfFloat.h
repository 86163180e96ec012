#pragma once
// IEEE 754 half floats of host frames, converted without the library calls
// that a cast to or from _Float16 costs where the processor has no
// conversion instructions: loads through a table of all 65536 values, stores
// rounded to nearest with ties to even (the cast's rounding; NaN stays NaN).

#include <bit>
#include <cstdint>

namespace vxai::vxengine {

// The float of every half, by its bits.
const float* HalfToFloatTable();

inline float HalfToFloat(std::uint16_t bits) { return HalfToFloatTable()[bits]; }

inline std::uint16_t FloatToHalf(float value) {
    std::uint32_t x = std::bit_cast<std::uint32_t>(value);
    const auto sign = static_cast<std::uint16_t>((x >> 16) & 0x8000u);
    x &= 0x7fffffffu;
    if (x >= 0x7f800000u) {  // infinity, or NaN kept quiet
        return static_cast<std::uint16_t>(sign | (x > 0x7f800000u ? 0x7e00u | ((x >> 13) & 0x3ffu) : 0x7c00u));
    }
    if (x >= 0x477ff000u) {  // at or beyond the midpoint above 65504: infinity
        return static_cast<std::uint16_t>(sign | 0x7c00u);
    }
    if (x < 0x38800000u) {
        // Below the smallest normal half: adding 0.5 lines the half's
        // subnormal step up with the float's last place, so the float
        // addition rounds to nearest, ties to even, as the half must.
        const float shifted = std::bit_cast<float>(x) + 0.5f;
        return static_cast<std::uint16_t>(sign | (std::bit_cast<std::uint32_t>(shifted) - 0x3f000000u));
    }
    // Normal: rebias the exponent, then round the 13 dropped bits to even.
    const std::uint32_t odd = (x >> 13) & 1u;
    x += 0xc8000fffu + odd;  // (15 - 127) << 23, plus just under half a half-place
    return static_cast<std::uint16_t>(sign | (x >> 13));
}

}  // namespace vxai::vxengine
