/*
 * Checks how X01LUT builds, validates, samples, combines and resizes its tables, mostly against
 * references that need no second interpolator. Identity tables return their input, and tables
 * sampled from an affine map return that map, so expected colours can be computed directly. The
 * constructors report inconsistent tables by throwing, while FromCompressed returns the same
 * message as an error value. Random inputs use fixed seeds, so a failure repeats from run to run.
 */
#include "Shared/X01LUT.h"

#include "Shared/X01CompressedLUT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

namespace vxai {
namespace {

// An affine colour map: tetrahedral (like any barycentric) interpolation of a
// table sampled from an affine function reproduces that function exactly, so
// it is an independent reference for lookUpColor on any input.
glm::vec3 Affine(const glm::vec3& c) {
    // Red and green use unequal weights, so swapped axes change the result. Green falls to -0.05
    // at input (1, 0, 0), so a lookup that clamped its output to 0..1 would not match.
    return {0.1f + 0.5f * c.r + 0.2f * c.g + 0.1f * c.b, 0.7f * c.g - 0.1f * c.r + 0.05f,
            0.3f * c.b + 0.3f * c.r + 0.3f * c.g};
}

// A new table is the identity, so each entry starts as its own grid colour, and mapping it in
// place samples Affine at that node.
X01LUT AffineTable(int n) {
    X01LUT lut(3, n);
    for (auto& e : lut.entries)
        e = glm::vec4(Affine(glm::vec3(e)), 1.0f);
    return lut;
}

// Uses EXPECT, not ASSERT, so one bad channel does not hide the others or stop the caller's loop.
void ExpectNear(const glm::vec3& a, const glm::vec3& b, float tol, const std::string& what = "") {
    EXPECT_NEAR(a.r, b.r, tol) << what;
    EXPECT_NEAR(a.g, b.g, tol) << what;
    EXPECT_NEAR(a.b, b.b, tol) << what;
}

// The index is r + size * (g + size * b), so (1, 0, 1) at size 2 gives 1 + 2 * (0 + 2 * 1) = 5.
TEST(X01LUT, IdentityEntriesRunRedFastest) {
    const X01LUT lut(3, 2);
    const glm::vec4 expected[] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1},
                                  {0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}};
    ASSERT_EQ(lut.entries.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(lut.entries[i], expected[i]) << i;
    EXPECT_EQ(X01LUT(3, 17).entries.size(), 4913u);
    const X01LUT oneD(1, 5);
    // A 1D identity holds i / (size - 1) in all three colour channels, here 2 / 4.
    EXPECT_EQ(oneD.entries[2], glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(lut.unravelIndex(1, 0, 1), 5u);
    // 7 and 9 both clamp to 1, giving 1 + 2 * 1 = 3.
    EXPECT_EQ(lut.unravelIndex(7, 9, 0), 3u);  // indices clamp to size - 1
}

// One set of constructor arguments that must be refused; count is the number of entries passed,
// and message must match exactly.
struct BadTable {
    const char* name;
    int dims, size;
    std::size_t count;
    const char* message;
};
// Dimensions are checked before size, as the row of zeros shows. Size zero needs its own refusal,
// because 0 cubed equals its entry count. In the last row 1626 cubed is 4298942376, which is 2^32
// + 3975080, so a 32-bit product would accept the table.
const BadTable kBadTables[] = {
    {"two dimensions", 2, 4, 16, "Only 1 and 3 dimensional LUTs are supported."},
    {"no dimensions", 0, 0, 0, "Only 1 and 3 dimensional LUTs are supported."},
    {"one entry short", 3, 17, 4912, "Number of components does not match LUT size."},
    {"size zero, no entries", 3, 0, 0, "Number of components does not match LUT size."},
    {"negative size", 1, -3, 0, "Number of components does not match LUT size."},
    // 2^21 cubed is 2^63: a 32-bit product would wrap and could match a small count.
    {"size whose cube overflows", 3, 1 << 21, 0, "Number of components does not match LUT size."},
    {"1626 cubed wrapped to 32 bits", 3, 1626, 3975080, "Number of components does not match LUT size."},
};

TEST(X01LUT, ConstructorsRefuseInconsistentTables) {
    for (const auto& c : kBadTables) {
        // The exception is caught by hand because EXPECT_THROW checks only its type, and the text
        // matters here too.
        try {
            X01LUT lut(std::vector<glm::vec3>(c.count), c.dims, c.size);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
    EXPECT_THROW(X01LUT(2, 4), std::invalid_argument);
    // Identity tables beyond the entry limit are refused before allocating.
    EXPECT_THROW(X01LUT(3, 100000), std::invalid_argument);
    EXPECT_THROW(X01LUT(1, -1), std::invalid_argument);
}

// The same payload object is altered step by step, so each check depends on the fields set before
// it. The eight data entries stay the same throughout.
TEST(X01LUT, FromCompressedChecksWithoutThrowing) {
    X01CompressedLUT payload;
    payload.numDimensions = 3;
    payload.size = 2;
    payload.data.assign(8, glm::vec3(0.25f));
    auto ok = X01LUT::FromCompressed(payload);
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->entries[7], glm::vec4(0.25f, 0.25f, 0.25f, 1.0f));
    payload.numDimensions = 2;  // decodes fine as a payload, but is no table
    auto bad = X01LUT::FromCompressed(payload);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error(), "Only 1 and 3 dimensional LUTs are supported.");
    EXPECT_THROW(X01LUT{payload}, std::invalid_argument);
    payload.numDimensions = 3;
    // 2^30 cubed is 2^90, beyond even 64 bits, so the size has to be refused without relying on a
    // plain product.
    payload.size = 1 << 30;
    EXPECT_FALSE(X01LUT::FromCompressed(payload).has_value());
}

TEST(X01LUT, TetrahedralReproducesAffineMaps) {
    // At sizes 2 and 3 the fixed colours below keep their channel order as cell fractions: 0.3,
    // 0.2, 0.1 becomes 0.6, 0.4, 0.2 at size 3. At 17 the same colour scales to 4.8, 3.2, 1.6,
    // whose fractions are ordered differently. The colour 1.0 lies on the last node, where no
    // further cell follows.
    for (int n : {2, 3, 17, 33}) {
        const X01LUT lut = AffineTable(n);
        std::mt19937 rng(n);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        for (int i = 0; i < 500; ++i) {
            const glm::vec3 c(u(rng), u(rng), u(rng));
            ExpectNear(lut.lookUpColor(c), Affine(c), 2e-6f, "size " + std::to_string(n));
        }
        // Every ordering of the fractions, including ties, reaches one of the six cases.
        for (const glm::vec3 c : {glm::vec3(0.3f, 0.2f, 0.1f), glm::vec3(0.3f, 0.1f, 0.2f),
                                  glm::vec3(0.2f, 0.1f, 0.3f), glm::vec3(0.1f, 0.2f, 0.3f),
                                  glm::vec3(0.1f, 0.3f, 0.2f), glm::vec3(0.2f, 0.3f, 0.1f),
                                  glm::vec3(0.25f), glm::vec3(0.2f, 0.2f, 0.1f), glm::vec3(1.0f)})
            ExpectNear(lut.lookUpColor(c), Affine(c), 2e-6f);
    }
}

TEST(X01LUT, TetrahedralCornerWeights) {
    // Size 3, input 0.25 on all channels: all fractions are 0.5, so only the
    // cell's two diagonal corners (0,0,0) and (1,1,1) count, half each.
    X01LUT lut(3, 3);
    lut.rgbaDataAt(0, 0, 0) = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    lut.rgbaDataAt(1, 1, 1) = glm::vec4(1.0f, 2.0f, 3.0f, 1.0f);
    // A trilinear lookup would weigh all eight corners by 1/8 and give about 37.7 in red instead
    // of 0.5, so this tells the two methods apart.
    lut.rgbaDataAt(1, 0, 0) = glm::vec4(100.0f);  // off-diagonal corners must not count
    lut.rgbaDataAt(0, 1, 0) = glm::vec4(100.0f);
    lut.rgbaDataAt(1, 1, 0) = glm::vec4(100.0f);
    ExpectNear(lut.lookUpColor(glm::vec3(0.25f)), glm::vec3(0.5f, 1.0f, 1.5f), 1e-6f);
}

TEST(X01LUT, LookUpColorClampsItsInput) {
    // With an identity table the lookup returns its clamped input, so the expected colours are
    // simply the inputs limited to 0..1.
    const X01LUT lut(3, 5);
    struct Case { glm::vec3 in, out; };
    const float nan = std::nanf("");
    const Case cases[] = {
        {{-0.5f, 0.5f, 2.0f}, {0.0f, 0.5f, 1.0f}},
        {{nan, 0.5f, 0.25f}, {0.0f, 0.5f, 0.25f}},  // NaN reads as 0, never as a wild index
        {{INFINITY, -INFINITY, 0.75f}, {1.0f, 0.0f, 0.75f}},
    };
    for (const auto& c : cases)
        ExpectNear(lut.lookUpColor(c.in), c.out, 1e-6f);
    // lookUpColor needs a 3D table and lookUpValue a 1D one; the wrong kind throws instead of
    // reading entries.
    EXPECT_THROW((void)X01LUT(1, 4).lookUpColor(glm::vec3(0.5f)), std::runtime_error);
}

TEST(X01LUT, LookUpValueInterpolatesLinearly) {
    // The middle entry sits at 0.5. Input 0.75 scales to 1.5, halfway between the last two
    // entries, which gives (0.75, 0.3, 0.5). Inputs outside 0..1 take the end entries, and NaN
    // takes the first.
    X01LUT lut(std::vector<glm::vec3>{{0, 0, 1}, {0.5f, 0.2f, 1}, {1, 0.4f, 0}}, 1, 3);
    struct Case { double x; glm::vec3 out; };
    const Case cases[] = {
        {-0.2, {0, 0, 1}},       {0.0, {0, 0, 1}},   {0.25, {0.25f, 0.1f, 1}},
        {0.5, {0.5f, 0.2f, 1}},  {0.75, {0.75f, 0.3f, 0.5f}},
        {1.0, {1, 0.4f, 0}},     {7.0, {1, 0.4f, 0}}, {std::nan(""), {0, 0, 1}},
        {INFINITY, {1, 0.4f, 0}},
    };
    for (const auto& c : cases)
        ExpectNear(lut.lookUpValue(c.x), c.out, 1e-6f, std::to_string(c.x));
    EXPECT_THROW((void)X01LUT(3, 2).lookUpValue(0.5), std::runtime_error);
}

TEST(X01LUT, FromFloatRGBAVector) {
    // 35937 is 33 cubed, and the size is worked out from the number of complete groups of four
    // floats.
    std::vector<float> v(35937 * 4, 0.5f);
    EXPECT_EQ(X01LUT::FromFloatRGBAVector(v).size, 33);
    // Three more floats do not make a whole entry and are ignored.
    v.insert(v.end(), {1, 2, 3});
    const X01LUT lut = X01LUT::FromFloatRGBAVector(v);
    EXPECT_EQ(lut.entries.size(), 35937u);
    EXPECT_EQ(lut.entries.back(), glm::vec4(0.5f));  // alpha kept as given
    // 1001 lies between 10 cubed and 11 cubed, so no 3D size fits. An empty vector is refused as
    // well.
    EXPECT_THROW(X01LUT::FromFloatRGBAVector(std::vector<float>(1001 * 4)), std::invalid_argument);
    EXPECT_THROW(X01LUT::FromFloatRGBAVector({}), std::invalid_argument);
}

TEST(X01LUT, CombineAppliesThisThenOther) {
    // The two sizes differ on purpose: the result takes 33, the larger one. Both maps are affine,
    // so sampling on that grid adds no interpolation error beyond rounding.
    const X01LUT first = AffineTable(17);
    X01LUT second(3, 33);
    for (auto& e : second.entries)  // a channel swap is affine too
        e = glm::vec4(e.b, e.r, e.g, 1.0f);
    X01LUT combined = first.LUTByCombiningWithLUT(second);
    EXPECT_EQ(combined.size, 33);
    EXPECT_TRUE(combined.title.empty());
    // Both colours keep Affine's green well above 0. Near red 1 and green 0 it turns negative,
    // where a lookup in the second table clamps its input, so a colour added there would not match
    // the plain formula.
    for (const glm::vec3 c : {glm::vec3(0.1f, 0.5f, 0.9f), glm::vec3(0.77f, 0.31f, 0.02f)}) {
        const glm::vec3 a = Affine(c);
        ExpectNear(combined.lookUpColor(c), glm::vec3(a.b, a.r, a.g), 1e-5f);
    }
    X01LUT square(1, 9);
    for (auto& e : square.entries)
        e = glm::vec4(glm::vec3(e) * glm::vec3(e), 1.0f);
    // At input 1 this table gives (0.5, 0.25, 1), which fall on nodes 4, 2 and 8 of the square
    // table, so the expected squares are exact.
    const X01LUT half(std::vector<glm::vec3>{{0, 0, 0}, {0.5f, 0.25f, 1}}, 1, 2);
    const X01LUT oneD = half.LUTByCombiningWithLUT(square);
    EXPECT_EQ(oneD.size, 9);
    // x -> (x/2, x/4, x) -> channel-wise through the square table (piecewise linear at 9 points).
    ExpectNear(oneD.lookUpValue(1.0), glm::vec3(0.25f, 0.0625f, 1.0f), 1e-6f);
    // The message names this table's dimensions first, then the other's.
    try {
        (void)half.LUTByCombiningWithLUT(first);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "unable to combine luts, dimensions don't match (1 vs 3)");
    }
}

TEST(X01LUT, ResizeKeepsTextsOnlyForTheSameSize) {
    X01LUT lut = AffineTable(9);
    lut.uid = "U";
    lut.title = "T";
    lut.path = "P";
    // Asking for the present size gives back the same entries with the texts kept, whereas a real
    // resize starts with empty ones.
    const X01LUT same = lut.LUTByResizingTo(9);
    EXPECT_EQ(same.title, "T");
    EXPECT_EQ(same.entries, lut.entries);
    const X01LUT bigger = lut.LUTByResizingTo(17);
    EXPECT_TRUE(bigger.uid.empty() && bigger.title.empty() && bigger.path.empty());
    // Green index 5 of 17 lies halfway between two nodes of the 9-point table, so each colour
    // compared has been interpolated, not just copied.
    for (int b = 0; b < 17; b += 4)
        for (int r = 0; r < 17; r += 3)
            ExpectNear(bigger.colorAt(r, 5, b), Affine(glm::vec3(r / 16.0f, 5 / 16.0f, b / 16.0f)), 2e-6f);
    EXPECT_THROW((void)lut.LUTByResizingTo(0), std::invalid_argument);
}

TEST(X01LUT, Description) {
    const X01LUT lut(3, 2);
    const std::string d = lut.description();
    // The address differs from run to run, so only the fixed text around it is compared. Searching
    // backwards from position 0 tests that the string starts with the prefix.
    EXPECT_EQ(d.rfind("<X01LUT 0x", 0), 0u) << d;
    EXPECT_NE(d.find(", 3D x 2>"), std::string::npos) << d;
}

}  // namespace
}  // namespace vxai
