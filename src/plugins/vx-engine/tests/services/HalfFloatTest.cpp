// The frames' half-float conversions against the compiler's own _Float16.

#include "HalfFloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vxai::vxengine {
namespace {

std::uint16_t CastBits(float f) { return std::bit_cast<std::uint16_t>(static_cast<_Float16>(f)); }

TEST(HalfFloat, RoundsAsTheCast) {
    // A stride through every float bit pattern, both signs, and the places
    // where rounding decides: the largest half and the overflow midpoint,
    // the normal and subnormal boundaries and their ties.
    std::vector<float> values;
    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 2039) {
        values.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
    }
    for (float f : {65504.0f, 65519.996f, 65520.0f, 65536.0f, 6.103515625e-05f, 6.1e-05f, 5.9604645e-08f,
                    2.9802322e-08f, 2.9802326e-08f, 8.940697e-08f, 1.0f + 1.0f / 2048.0f, 1.0f + 3.0f / 2048.0f,
                    std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(), 0.0f}) {
        values.push_back(f);
        values.push_back(-f);
        values.push_back(std::nextafter(f, 0.0f));
        values.push_back(std::nextafter(f, 1e30f));
    }
    std::size_t compared = 0;
    for (float f : values) {
        if (std::isnan(f)) {
            EXPECT_TRUE(std::isnan(HalfToFloat(FloatToHalf(f))));
            continue;
        }
        ASSERT_EQ(FloatToHalf(f), CastBits(f)) << std::hexfloat << f;
        ++compared;
    }
    EXPECT_GT(compared, 2000000u);
}

TEST(HalfFloat, EveryHalfLoadsAsTheCastAndRoundTrips) {
    for (std::uint32_t bits = 0; bits < 65536; ++bits) {
        const auto h = std::bit_cast<_Float16>(static_cast<std::uint16_t>(bits));
        const float f = HalfToFloat(static_cast<std::uint16_t>(bits));
        ASSERT_EQ(std::bit_cast<std::uint32_t>(f), std::bit_cast<std::uint32_t>(static_cast<float>(h))) << bits;
        if (!std::isnan(f)) {
            ASSERT_EQ(FloatToHalf(f), bits);
        }
    }
}

}  // namespace
}  // namespace vxai::vxengine
