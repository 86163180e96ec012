#include "Core/ColorMatching.h"
#include "matching/DisplayedLanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace vxai {
namespace {

struct DeltaECase {
    float L1, a1, b1, L2, a2, b2;
    double expected;
};

// The 34 pairs of Table 1 of G. Sharma, W. Wu and E. N. Dalal, "The CIEDE2000
// Color-Difference Formula: Implementation Notes, Supplementary Test Data, and
// Mathematical Observations", Color Research and Application 30(1), 21-30
// (2005), as printed there (4 decimals).
constexpr DeltaECase kSharmaWuDalal2005[] = {
    {50.0000f, 2.6772f, -79.7751f, 50.0000f, 0.0000f, -82.7485f, 2.0425},
    {50.0000f, 3.1571f, -77.2803f, 50.0000f, 0.0000f, -82.7485f, 2.8615},
    {50.0000f, 2.8361f, -74.0200f, 50.0000f, 0.0000f, -82.7485f, 3.4412},
    {50.0000f, -1.3802f, -84.2814f, 50.0000f, 0.0000f, -82.7485f, 1.0000},
    {50.0000f, -1.1848f, -84.8006f, 50.0000f, 0.0000f, -82.7485f, 1.0000},
    {50.0000f, -0.9009f, -85.5211f, 50.0000f, 0.0000f, -82.7485f, 1.0000},
    {50.0000f, 0.0000f, 0.0000f, 50.0000f, -1.0000f, 2.0000f, 2.3669},
    {50.0000f, -1.0000f, 2.0000f, 50.0000f, 0.0000f, 0.0000f, 2.3669},
    {50.0000f, 2.4900f, -0.0010f, 50.0000f, -2.4900f, 0.0009f, 7.1792},
    {50.0000f, 2.4900f, -0.0010f, 50.0000f, -2.4900f, 0.0010f, 7.1792},
    {50.0000f, 2.4900f, -0.0010f, 50.0000f, -2.4900f, 0.0011f, 7.2195},
    {50.0000f, 2.4900f, -0.0010f, 50.0000f, -2.4900f, 0.0012f, 7.2195},
    {50.0000f, -0.0010f, 2.4900f, 50.0000f, 0.0009f, -2.4900f, 4.8045},
    {50.0000f, -0.0010f, 2.4900f, 50.0000f, 0.0010f, -2.4900f, 4.8045},
    {50.0000f, -0.0010f, 2.4900f, 50.0000f, 0.0011f, -2.4900f, 4.7461},
    {50.0000f, 2.5000f, 0.0000f, 50.0000f, 0.0000f, -2.5000f, 4.3065},
    {50.0000f, 2.5000f, 0.0000f, 73.0000f, 25.0000f, -18.0000f, 27.1492},
    {50.0000f, 2.5000f, 0.0000f, 61.0000f, -5.0000f, 29.0000f, 22.8977},
    {50.0000f, 2.5000f, 0.0000f, 56.0000f, -27.0000f, -3.0000f, 31.9030},
    {50.0000f, 2.5000f, 0.0000f, 58.0000f, 24.0000f, 15.0000f, 19.4535},
    {50.0000f, 2.5000f, 0.0000f, 50.0000f, 3.1736f, 0.5854f, 1.0000},
    {50.0000f, 2.5000f, 0.0000f, 50.0000f, 3.2972f, 0.0000f, 1.0000},
    {50.0000f, 2.5000f, 0.0000f, 50.0000f, 1.8634f, 0.5757f, 1.0000},
    {50.0000f, 2.5000f, 0.0000f, 50.0000f, 3.2592f, 0.3350f, 1.0000},
    {60.2574f, -34.0099f, 36.2677f, 60.4626f, -34.1751f, 39.4387f, 1.2644},
    {63.0109f, -31.0961f, -5.8663f, 62.8187f, -29.7946f, -4.0864f, 1.2630},
    {61.2901f, 3.7196f, -5.3901f, 61.4292f, 2.2480f, -4.9620f, 1.8731},
    {35.0831f, -44.1164f, 3.7933f, 35.0232f, -40.0716f, 1.5901f, 1.8645},
    {22.7233f, 20.0904f, -46.6940f, 23.0331f, 14.9730f, -42.5619f, 2.0373},
    {36.4612f, 47.8580f, 18.3852f, 36.2715f, 50.5065f, 21.2231f, 1.4146},
    {90.8027f, -2.0831f, 1.4410f, 91.1528f, -1.6435f, 0.0447f, 1.4441},
    {90.9257f, -0.5406f, -0.9208f, 88.6381f, -0.8985f, -0.7239f, 1.5381},
    {6.7747f, -0.2908f, -2.4247f, 5.8714f, -0.0985f, -2.2286f, 0.6377},
    {2.0776f, 0.0795f, -1.1350f, 0.9033f, -0.0636f, -0.5514f, 0.9082},
};
static_assert(std::size(kSharmaWuDalal2005) == 34);

class SharmaTableTest : public testing::TestWithParam<DeltaECase> {};

// Both forms, both argument orders, to the table's four decimals (the inputs
// are single precision, so allow the last printed digit's rounding).
TEST_P(SharmaTableTest, BothFormsReproduceThePublishedDifference) {
    const DeltaECase& c = GetParam();
    const glm::vec3 lab1{c.L1, c.a1, c.b1};
    const glm::vec3 lab2{c.L2, c.a2, c.b2};
    // Pair 10 puts the two hues exactly 180 degrees apart, where the mean-hue
    // rule flips: both forms must land on the published side.
    EXPECT_NEAR(CIEDE2000(lab1, lab2), c.expected, 5e-5);
    EXPECT_NEAR(CIEDE2000(lab2, lab1), c.expected, 5e-5);
    EXPECT_NEAR(CIEDE2000Degrees(lab1, lab2), c.expected, 5e-5);
    EXPECT_NEAR(CIEDE2000Degrees(lab2, lab1), c.expected, 5e-5);
}

// Eight colours at once through the displayed cost's lanes.
using matching::lanes::F;
F Lanes8(const float (&v)[8]) {
    F out;
    std::memcpy(&out, v, sizeof out);
    return out;
}
void Unpack8(F v, float (&out)[8]) { std::memcpy(out, &v, sizeof out); }

// The lanes, in single precision and with their own roads to the hue terms,
// to about a thousandth (the table's pair 10, hues exactly opposite,
// included): the pair in lane 0 and swapped in lane 5, neutral pairs
// between them.
TEST_P(SharmaTableTest, TheCostsLanesReproduceThePublishedDifference) {
    const DeltaECase& c = GetParam();
    float L1[8] = {}, a1[8] = {}, b1[8] = {}, L2[8] = {}, a2[8] = {}, b2[8] = {};
    L1[0] = L2[5] = c.L1, a1[0] = a2[5] = c.a1, b1[0] = b2[5] = c.b1;
    L2[0] = L1[5] = c.L2, a2[0] = a1[5] = c.a2, b2[0] = b1[5] = c.b2;
    float de[8];
    Unpack8(matching::lanes::DeltaE2000(Lanes8(L1), Lanes8(a1), Lanes8(b1), Lanes8(L2), Lanes8(a2), Lanes8(b2)), de);
    EXPECT_NEAR(de[0], c.expected, 1e-3);
    EXPECT_NEAR(de[5], c.expected, 1e-3);
    EXPECT_EQ(de[1], 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Published, SharmaTableTest, testing::ValuesIn(kSharmaWuDalal2005));

TEST(CIEDE2000Test, TheCostsLanesAgreeWithTheReferenceOverRandomColours) {
    // Linear Rec.709 light (some of it outside 0..1, which both hold to it)
    // to L*a*b* and the difference of pairs of colours: the lanes against
    // XYZ_to_Lab and CIEDE2000 in double precision.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-0.05f, 1.05f);
    constexpr float kToXYZ[3][3] = {
        {0.4123908f, 0.3575843f, 0.1804808f}, {0.2126390f, 0.7151687f, 0.0721923f}, {0.0193308f, 0.1191948f, 0.9505322f}};
    double worstLab = 0.0, worstDe = 0.0;
    for (int round = 0; round < 2000; ++round) {
        float r[8], g[8], b[8];
        for (int k = 0; k < 8; ++k) {
            // Dark colours often: the cube root's linear foot.
            const float scale = k % 3 == 0 ? 0.02f : 1.0f;
            r[k] = u(rng) * scale, g[k] = u(rng) * scale, b[k] = u(rng) * scale;
        }
        F L, A, B;
        matching::lanes::Lab(Lanes8(r), Lanes8(g), Lanes8(b), L, A, B);
        float lab[3][8];
        Unpack8(L, lab[0]);
        Unpack8(A, lab[1]);
        Unpack8(B, lab[2]);
        glm::vec3 reference[8];
        for (int k = 0; k < 8; ++k) {
            const float lin[3] = {std::clamp(r[k], 0.0f, 1.0f), std::clamp(g[k], 0.0f, 1.0f),
                                  std::clamp(b[k], 0.0f, 1.0f)};
            glm::vec3 xyz;
            for (int row = 0; row < 3; ++row)
                xyz[row] = kToXYZ[row][0] * lin[0] + kToXYZ[row][1] * lin[1] + kToXYZ[row][2] * lin[2];
            reference[k] = XYZ_to_Lab(xyz);
            for (int c = 0; c < 3; ++c) worstLab = std::max(worstLab, double(std::abs(lab[c][k] - reference[k][c])));
        }
        // Colours against others (lanes 0 to 3: the next lane's), and
        // against themselves nudged by a few hundredths (4 to 7), where the
        // hue term is the difference of nearly equal products.
        std::uniform_real_distribution<float> nudge(-0.03f, 0.03f);
        float next[3][8];
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 8; ++k) next[c][k] = k < 4 ? lab[c][k + 1] : lab[c][k] + nudge(rng);
        float de[8];
        Unpack8(matching::lanes::DeltaE2000(L, A, B, Lanes8(next[0]), Lanes8(next[1]), Lanes8(next[2])), de);
        for (int k = 0; k < 8; ++k) {
            const glm::vec3 one{lab[0][k], lab[1][k], lab[2][k]};
            const glm::vec3 other{next[0][k], next[1][k], next[2][k]};
            const double expected = CIEDE2000(one, other);
            worstDe = std::max(worstDe, std::abs(double(de[k]) - expected) / (1.0 + expected));
        }
    }
    EXPECT_LT(worstLab, 2e-3);
    EXPECT_LT(worstDe, 2e-4);
}

TEST(CIEDE2000Test, IdenticalColoursAndNeutralLightness) {
    for (const glm::vec3 lab : {glm::vec3{0, 0, 0}, glm::vec3{50, 20, -30}, glm::vec3{100, 0, 0}}) {
        EXPECT_EQ(CIEDE2000(lab, lab), 0.0);
        EXPECT_EQ(CIEDE2000Degrees(lab, lab), 0.0);
    }
    // Two neutrals: only the SL-weighted lightness term remains.
    const double Lmean = 45.0;
    const double SL = 1.0 + 0.015 * (Lmean - 50) * (Lmean - 50) / std::sqrt(20.0 + (Lmean - 50) * (Lmean - 50));
    EXPECT_NEAR(CIEDE2000({40, 0, 0}, {50, 0, 0}), 10.0 / SL, 1e-9);
    EXPECT_NEAR(CIEDE2000Degrees({40, 0, 0}, {50, 0, 0}), 10.0 / SL, 1e-9);
}

// (q is not on a line through the origin with any grid point: hues exactly 180
// degrees apart are the knife edge of the mean-hue rule.)
TEST(CIEDE2000Test, RadianAndDegreeFormsAgreeOnAGrid) {
    for (float L : {5.f, 50.f, 95.f})
        for (float a = -100; a <= 100; a += 25)
            for (float b = -100; b <= 100; b += 25) {
                const glm::vec3 p{L, a, b}, q{60.f, 13.f, -27.f};
                EXPECT_NEAR(CIEDE2000(p, q), CIEDE2000Degrees(p, q), 1e-4) << L << " " << a << " " << b;
            }
}

struct LabCase {
    const char* name;
    glm::vec3 xyz;
    glm::vec3 lab;
    float tolerance;
};

// Expected values from the CIE 1976 definition evaluated by hand (D65 white
// 0.95047, 1, 1.08883); the Python test cross-checks a grid against NumPy.
const LabCase kLabCases[] = {
    {"white", {0.95047f, 1.0f, 1.08883f}, {100, 0, 0}, 1e-4f},
    {"black", {0, 0, 0}, {0, 0, 0}, 1e-6f},
    // Y = 0.18: L = 116 * 0.18^(1/3) - 16 = 49.4961
    {"mid grey", {0.18f * 0.95047f, 0.18f, 0.18f * 1.08883f}, {49.49611f, 0, 0}, 1e-3f},
    // At epsilon both branches give 8: L = 116 * 6/29 - 16 = 8.
    {"epsilon", {216.f / 24389.f * 0.95047f, 216.f / 24389.f, 216.f / 24389.f * 1.08883f}, {8, 0, 0}, 1e-3f},
    // Below epsilon: L = 903.2963 Y
    {"linear branch", {0.001f * 0.95047f, 0.001f, 0.001f * 1.08883f}, {0.9032963f, 0, 0}, 1e-4f},
    // Pure X: f(X/Xn)=cbrt(0.5/0.95047)=0.8072546, f(0)=4/29
    {"x only", {0.5f, 0, 0}, {0, 500.f * (0.8072546f - 4.f / 29.f), 0}, 2e-3f},
};

TEST(XYZToLabTest, MatchesTheDefinition) {
    for (const LabCase& c : kLabCases) {
        const glm::vec3 lab = XYZ_to_Lab(c.xyz);
        EXPECT_NEAR(lab.x, c.lab.x, c.tolerance) << c.name;
        EXPECT_NEAR(lab.y, c.lab.y, std::max(c.tolerance, 1e-3f)) << c.name;
        EXPECT_NEAR(lab.z, c.lab.z, std::max(c.tolerance, 1e-3f)) << c.name;
    }
}

}  // namespace
}  // namespace vxai
