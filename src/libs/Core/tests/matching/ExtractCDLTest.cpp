/*
 * Runs the CDL extraction from end to end on synthetic log pictures. Most tests grade a varied
 * picture with known values, convert source and target with the fixture's XYZ helper, extract, and
 * compare the grade, or the source regraded with it, with what went in. Grades go in as LGG3Sat
 * and come out as CDLValue; GradeOf turns the second into the first so that both compare as flat
 * arrays. The remaining tests feed flat, tiny, mismatched or NaN-holding pictures and check
 * whether a grade or an error comes back. The fixture loads the colour config once, before its
 * first test converts a picture.
 */
#include "Core/ExtractCDL.h"

#include "MatchingTestImages.h"

#include <OpenColorIO/OpenColorIO.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vxai {
namespace {

using optimize::LGG3Sat;

// A pixel vector for this size holds 320 * 240 = 76800 entries. XYZ takes it as its default, so a
// vector of another length needs its own width and height passed along.
constexpr int kW = 320, kH = 240;

class ExtractCDLTest : public testing::Test {
protected:
    // GoogleTest calls this once before the first test of the suite, not before each one. The
    // plain TEST at the end of the file belongs to another suite and does not rely on it.
    static void SetUpTestSuite() { testimages::LoadConfigOrFail(); }

    // The check inside is an EXPECT because an ASSERT can only stand in a function returning void.
    // A failed conversion is therefore recorded and the null image still goes on to the caller.
    static ImageAndCpso XYZ(const std::vector<glm::vec3>& logPixels, int w = kW, int h = kH) {
        auto img = testimages::ToXYZImage(logPixels, w, h);
        EXPECT_TRUE(img);
        return ImageAndCpso{std::move(img), {}};
    }

    static LGG3Sat GradeOf(const CDLValue& cdl) {
        LGG3Sat g;
        g.lift = glm::dvec3(cdl.liftValue.displayRGB());
        g.gamma = glm::dvec3(cdl.gammaValue.displayRGB());
        g.gain = glm::dvec3(cdl.gainValue.displayRGB());
        g.saturation = cdl.saturation;
        return g;
    }

    // Looks at the flat array, so a single NaN or infinity in any entry makes it false. A range
    // check such as saturation >= 0 would let infinity through.
    static bool Finite(const CDLValue& cdl) {
        const auto g = GradeOf(cdl).toArray();
        return std::all_of(g.begin(), g.end(), [](double v) { return std::isfinite(v); });
    }
};

// The grade is both what makes the target and the answer expected back. Other tests pick cases by
// index (0 and 1), so reordering the table or changing those entries changes what they test as
// well.
struct RecoveryCase {
    const char* name;
    LGG3Sat grade;
};

// Lift, gamma and gain share one type, so swapped arguments still compile. The neutral values are
// lift 0, gamma 1, gain 1 and saturation 1.
LGG3Sat Make(glm::dvec3 lift, glm::dvec3 gamma, glm::dvec3 gain, double sat) {
    LGG3Sat g;
    g.lift = lift;
    g.gamma = gamma;
    g.gain = gain;
    g.saturation = sat;
    return g;
}

// Grades across the ranges a colourist uses: lifts +-0.03, gammas 0.9..1.1,
// gains 0.9..1.2, saturation 0.9.
const RecoveryCase kRecoveryCases[] = {
    {"warm lift, cool gain", Make({0.03, 0.0, -0.03}, {1.0, 1.0, 1.0}, {0.9, 1.0, 1.2}, 0.9)},
    {"gammas apart", Make({-0.02, 0.01, 0.02}, {0.9, 1.1, 1.0}, {1.1, 1.05, 0.95}, 0.9)},
    {"all at the range ends", Make({-0.03, -0.03, 0.03}, {1.1, 0.9, 0.9}, {1.2, 0.9, 1.1}, 0.9)},
};

// Two bounds work together: each value comes back within 0.02, and the mean colour difference of
// the regraded picture stays under 1. Small misses in several values can add up in the picture or
// cancel out, which the first bound alone does not show. The second is a mean, so single pixels
// may differ by more.
TEST_F(ExtractCDLTest, RecoversAKnownGradeAndRegradesWithinOneDeltaE) {
    const auto source = testimages::VariedLogImage(kW, kH);
    for (const RecoveryCase& c : kRecoveryCases) {
        SCOPED_TRACE(c.name);
        const auto target = testimages::Graded(source, c.grade);
        auto result = ExtractCDLOrError(XYZ(source), XYZ(target), ExtractionParams{});
        ASSERT_TRUE(result) << result.error();
        const LGG3Sat got = GradeOf(result->getCDLValue(Passes::eOriginal));
        const auto want = c.grade.toArray();
        const auto have = got.toArray();
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(have[i], want[i], 0.02) << "value " << i;

        // Regrade the source with the extracted grade and compare perceptually.
        auto regraded = testimages::ToXYZImage(testimages::Graded(source, got), kW, kH);
        // The target takes the same conversion as the regraded source, so what the two differ by
        // comes from the grade and not from the conversion.
        auto wanted = testimages::ToXYZImage(target, kW, kH);
        ASSERT_TRUE(regraded && wanted);
        const auto a = testimages::ToLab(*regraded), b = testimages::ToLab(*wanted);
        double sum = 0;
        for (std::size_t i = 0; i < a.size(); ++i) sum += CIEDE2000(a[i], b[i]);
        EXPECT_LT(sum / double(a.size()), 1.0);
    }
}

// Compares with exact equality and no tolerance, so any randomness in the fit, or a sum whose
// order changes between runs, would fail it.
TEST_F(ExtractCDLTest, SameInputGivesTheSameOutput) {
    const auto source = testimages::VariedLogImage(kW, kH);
    const auto target = testimages::Graded(source, kRecoveryCases[1].grade);
    ExtractionParams params;
    // A pass that was not computed reads back as the identity, so without the versions the
    // comparison of the later passes could hold trivially.
    params.computeVersions = true;
    auto first = ExtractCDLOrError(XYZ(source), XYZ(target), params);
    auto second = ExtractCDLOrError(XYZ(source), XYZ(target), params);
    ASSERT_TRUE(first && second);
    for (int p = 0; p < kPassCount; ++p) EXPECT_EQ(first->getCDLValue(Passes(p)), second->getCDLValue(Passes(p)));
}

// The exact answer is known here, so the tolerance is 1e-3 instead of the 0.02 used when a grade
// has to be recovered.
TEST_F(ExtractCDLTest, IdenticalImagesGiveTheNeutralGrade) {
    const auto source = testimages::VariedLogImage(kW, kH);
    auto result = ExtractCDLOrError(XYZ(source), XYZ(source), ExtractionParams{});
    ASSERT_TRUE(result) << result.error();
    const LGG3Sat got = GradeOf(result->getCDLValue(Passes::eOriginal));
    const auto neutral = LGG3Sat{}.toArray();
    const auto have = got.toArray();
    for (std::size_t i = 0; i < have.size(); ++i) EXPECT_NEAR(have[i], neutral[i], 1e-3) << i;
}

// Judges the perceptual metric by the regraded picture only. The grade's values are not compared
// with the known ones, since somewhat different values can give nearly the same picture.
TEST_F(ExtractCDLTest, PerceptualFitRegradesWithinOneDeltaE) {
    const auto source = testimages::VariedLogImage(kW, kH);
    const auto target = testimages::Graded(source, kRecoveryCases[0].grade);
    ExtractionParams params;
    params.firstPassMetric = 2;
    auto result = ExtractCDLOrError(XYZ(source), XYZ(target), params);
    ASSERT_TRUE(result) << result.error();
    const CDLValue cdl = result->getCDLValue(Passes::eOriginal);
    // Stops here on a NaN or infinite value, so that the failure names the grade and not the
    // colour difference computed from it later.
    ASSERT_TRUE(Finite(cdl));
    const LGG3Sat got = GradeOf(cdl);
    auto regraded = testimages::ToXYZImage(testimages::Graded(source, got), kW, kH);
    auto wanted = testimages::ToXYZImage(target, kW, kH);
    const auto a = testimages::ToLab(*regraded), b = testimages::ToLab(*wanted);
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += CIEDE2000(a[i], b[i]);
    EXPECT_LT(sum / double(a.size()), 1.0);
}

// The lifts may use the whole range of the lift wheel by default; a tighter
// maxLift still holds them (near it: the displayed difference may prefer to
// trade a little lift for gamma and gain).
TEST_F(ExtractCDLTest, LiftsReachTheirRangeAndStopAtATighterBound) {
    const auto source = testimages::VariedLogImage(kW, kH);
    const auto target = testimages::Graded(source, Make({0.12, 0.12, 0.12}, {1, 1, 1}, {1, 1, 1}, 1));
    // The target is made with a lift of 0.12. The default bound leaves that in reach, so 0.11 to
    // 0.13 passes. A bound of 0.05 cuts it off, and together with the upper check below the lift
    // must end between 0.04 and 0.05.
    const struct {
        float maxLift;
        float want;
        float tolerance;
    } cases[] = {{ExtractionParams{}.maxLift, 0.12f, 0.01f}, {0.05f, 0.05f, 0.01f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxLift);
        ExtractionParams params;
        params.maxLift = c.maxLift;
        auto result = ExtractCDLOrError(XYZ(source), XYZ(target), params);
        ASSERT_TRUE(result) << result.error();
        const glm::vec3 lift = result->getCDLValue(Passes::eOriginal).liftValue.displayRGB();
        for (int col = 0; col < 3; ++col) {
            EXPECT_NEAR(lift[col], c.want, c.tolerance);
            // The 1e-6 only allows for single-precision rounding; the bound is a hard limit and
            // not a target the fit may overshoot.
            EXPECT_LE(lift[col], c.maxLift + 1e-6f);
        }
    }
    // Pins the default itself. The first case above would still pass with a much smaller one, as
    // long as 0.12 stayed within it.
    EXPECT_FLOAT_EQ(ExtractionParams{}.maxLift, 1.0f);
}

TEST_F(ExtractCDLTest, FixedAndNeutralSaturation) {
    const auto source = testimages::VariedLogImage(kW, kH);
    const auto target = testimages::Graded(source, kRecoveryCases[0].grade);
    // Every way of holding the saturation has to work under both metrics. One params object serves
    // all the extractions of a round, so each switch is cleared before the next is tried.
    for (int metric : {0, 2}) {
        ExtractionParams params;
        params.firstPassMetric = metric;
        params.fixedSaturation = 0.8;
        auto fixed = ExtractCDLOrError(XYZ(source), XYZ(target), params);
        ASSERT_TRUE(fixed) << fixed.error();
        // The requested 0.8 comes back through single precision. 0.8f widened to double is about
        // 0.800000012, which a comparison with plain 0.8 would reject.
        EXPECT_DOUBLE_EQ(fixed->getCDLValue(Passes::eOriginal).saturation, double(0.8f)) << metric;
        params.fixedSaturation.reset();
        params.neutralSaturation = true;
        auto neutral = ExtractCDLOrError(XYZ(source), XYZ(target), params);
        ASSERT_TRUE(neutral) << neutral.error();
        EXPECT_EQ(neutral->getCDLValue(Passes::eOriginal).saturation, 1.0) << metric;
        // A balance fits with the saturation held at 1, so the rest of the
        // grade differs from the free fit's (which moves the saturation).
        params.neutralSaturation = false;
        auto free = ExtractCDLOrError(XYZ(source), XYZ(target), params);
        params.balance = true;
        auto balanced = ExtractCDLOrError(XYZ(source), XYZ(target), params);
        ASSERT_TRUE(free && balanced);
        // The target was graded with saturation 0.9, so a free fit should land about 0.1 from
        // neutral. If it stayed at 1, the comparison with the balanced fit would show nothing.
        EXPECT_GT(std::abs(free->getCDLValue(Passes::eOriginal).saturation - 1.0), 0.01) << metric;
        EXPECT_EQ(balanced->getCDLValue(Passes::eOriginal).saturation, 1.0) << metric;
        // Different gains show that balancing fits the other values with the saturation held, and
        // does not just overwrite the saturation of the free fit's result.
        EXPECT_NE(balanced->getCDLValue(Passes::eOriginal).gainValue, free->getCDLValue(Passes::eOriginal).gainValue)
            << metric;
    }
}

TEST_F(ExtractCDLTest, VersionPasses) {
    const auto source = testimages::VariedLogImage(kW, kH);
    const auto target = testimages::Graded(source, kRecoveryCases[1].grade);
    ExtractionParams params;
    params.computeVersions = true;
    auto result = ExtractCDLOrError(XYZ(source), XYZ(target), params);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result->versionsComputed);
    EXPECT_EQ(result->reserved, 0);
    const CDLValue pass0 = result->getCDLValue(Passes::eOriginal);
    for (int p = 0; p < kPassCount; ++p) {
        // Has to come before the value is read: a missing pass reads as the identity, which is
        // finite and has a valid saturation, and so would pass the checks below.
        ASSERT_TRUE(result->results[std::size_t(p)].has_value()) << p;
        const CDLValue v = result->getCDLValue(Passes(p));
        EXPECT_TRUE(Finite(v)) << p;
        EXPECT_GE(v.saturation, 0.0) << p;
    }
    // Version 1 changes only the saturation.
    const CDLValue v1 = result->getCDLValue(Passes::eVersion1);
    // Exact equality is meant: the version copies these values from pass 0, and even a tiny refit
    // of them would fail.
    EXPECT_EQ(v1.liftValue.displayRGB(), pass0.liftValue.displayRGB());
    EXPECT_EQ(v1.gammaValue.displayRGB(), pass0.gammaValue.displayRGB());
    EXPECT_EQ(v1.gainValue.displayRGB(), pass0.gainValue.displayRGB());
    // Pass 0 already matches the target well, so every variant stays near it.
    for (int p = 1; p < kPassCount; ++p) {
        const auto a = GradeOf(result->getCDLValue(Passes(p))).toArray();
        const auto b = GradeOf(pass0).toArray();
        for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 0.02) << NameForPass(Passes(p)) << i;
    }
}

// A target that no CDL reaches exactly (contrast about mid grey, warmer shadows
// and rolled-off highlights), fitted with lifts held within +-0.05 so that pass 0 leaves the
// statistics to the versions: each version must meet the target statistics it is fitted to,
// measured over every pixel (sampleEvery 1 makes the fit see them all).
TEST_F(ExtractCDLTest, EachVersionMeetsItsOwnTargetStatistics) {
    const auto source = testimages::VariedLogImage(kW, kH);
    std::vector<glm::vec3> target;
    for (const glm::vec3& x : source) {
        // Steepens the contrast and clips the ends: 0.3 becomes 0.25, while anything from 0.1 down
        // becomes 0 and anything from 0.9 up becomes 1. The clipping is one reason no CDL can
        // follow it exactly.
        glm::vec3 t = glm::clamp(0.5f + (x - 0.5f) * 1.25f, 0.0f, 1.0f);
        // Weighted by one minus green, so the shadows shift most: at green 0.2 red gains 0.032 and
        // blue loses 0.024, and at green 1 neither moves. Green is left alone here, so all three
        // adjustments read the same value.
        t.x = std::min(1.0f, t.x + 0.04f * (1.0f - t.y));
        t.z = std::max(0.0f, t.z - 0.03f * (1.0f - t.y));
        // Starts above green 0.7 and takes the same amount from all channels: 0.025 at green 0.8
        // and 0.075 at 1.
        t -= glm::vec3(0.25f * std::max(0.0f, t.y - 0.7f));  // rolled-off highlights
        target.push_back(t);
    }
    ExtractionParams params;
    params.computeVersions = true;
    params.sampleEvery = 1;
    params.maxLift = 0.05f;
    auto result = ExtractCDLOrError(XYZ(source), XYZ(target), params);
    ASSERT_TRUE(result) << result.error();
    // Measured on the log pixels themselves, as are the regraded ones below, so no conversion
    // error enters the comparison.
    const auto want = optimize::ImageStatisticsMeans(target);

    // Versions 1 to 3 have as many parameters as statistics and meet them;
    // Version 4 fits three luma means with three parameters, which the
    // groups' different sizes rule out meeting together, so it must make
    // their squared misses much smaller than pass 0 does. The chroma is
    // fitted last and met by every version.
    struct VersionCase {
        Passes pass;
        std::vector<int> met;     // statistics met to 1e-3
        std::vector<int> closer;  // statistics whose squared misses shrink
    };
    // The numbers index the array of statistics: 0 to 2 are the luma means and 3 is the chroma,
    // which is why 3 stands in every version's list.
    const VersionCase cases[] = {
        {Passes::eVersion1, {3}, {}},
        {Passes::eVersion2, {1, 3}, {}},
        {Passes::eVersion3, {2, 3}, {}},
        {Passes::eVersion4, {3}, {0, 1, 2}},
    };
    const auto pass0 = optimize::ImageStatisticsMeans(
        testimages::Graded(source, GradeOf(result->getCDLValue(Passes::eOriginal))));
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(NameForPass(c.pass));
        const auto have =
            optimize::ImageStatisticsMeans(testimages::Graded(source, GradeOf(result->getCDLValue(c.pass))));
        for (int k : c.met) {
            const std::size_t i = std::size_t(k);
            // Makes sure pass 0 leaves a miss for the version to correct; otherwise a version that
            // did nothing could pass.
            EXPECT_GT(std::abs(pass0[i] - want[i]), 5e-4f) << k << ": pass 0 alone already meets it";
            EXPECT_NEAR(have[i], want[i], 1e-3f) << k;
        }
        if (c.closer.empty()) continue;
        double before = 0, after = 0;
        for (int k : c.closer) {
            const std::size_t i = std::size_t(k);
            before += double(pass0[i] - want[i]) * double(pass0[i] - want[i]);
            after += double(have[i] - want[i]) * double(have[i] - want[i]);
        }
        // A quarter of the squared sum is half the typical miss. Misses of 0.02, 0.02 and 0.01 sum
        // to 0.0009, so the version has to get below 0.000225, which means slightly better than
        // halving each.
        EXPECT_LT(after, before / 4.0);
    }
}

// A +0.05 offset applied by OpenColorIO's ASC CDL in the working space comes
// back from the perceptual fit as that offset.
TEST_F(ExtractCDLTest, PerceptualFitRecoversAnOpenColorIOOffset) {
    namespace OCIO = OCIO_NAMESPACE;
    const auto source = testimages::VariedLogImage(kW, kH);
    auto cdl = OCIO::CDLTransform::Create();
    const double slope[3] = {1, 1, 1}, offset[3] = {0.05, 0.05, 0.05}, power[3] = {1, 1, 1};
    cdl->setSlope(slope);
    cdl->setOffset(offset);
    cdl->setPower(power);
    cdl->setSat(1.0);
    std::vector<glm::vec3> target = source;
    // The descriptor only points at the vector's memory, three packed floats a pixel, so the
    // transform grades target in place. The vector must not be resized or freed before apply has
    // run.
    OCIO::PackedImageDesc desc(target.data(), kW, kH, 3);
    // A bare config is enough, because a CDL transform names no colour space that would have to be
    // looked up.
    OCIO::Config::Create()->getProcessor(cdl)->getDefaultCPUProcessor()->apply(desc);

    ExtractionParams params;
    params.firstPassMetric = 2;
    auto result = ExtractCDLOrError(XYZ(source), XYZ(target), params);
    ASSERT_TRUE(result) << result.error();
    // The offset was given as slope, offset and power, so the fitted grade is converted to that
    // form first. An offset that came back partly as slope or power would show up in the other two
    // checks.
    const auto sop = optimize::LGG3Sat_to_SOP3Sat(GradeOf(result->getCDLValue(Passes::eOriginal)));
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(sop.slope[c], 1.0, 0.01) << c;
        EXPECT_NEAR(sop.offset[c], 0.05, 0.003) << c;
        EXPECT_NEAR(sop.power[c], 1.0, 0.02) << c;
    }
    EXPECT_NEAR(sop.saturation, 1.0, 0.02);
}

TEST_F(ExtractCDLTest, BadInputFailsWithAReason) {
    const auto varied = testimages::VariedLogImage(kW, kH);
    // Skips the XYZ conversion, so the given values reach the extraction unchanged.
    auto rawImage = [](const std::vector<glm::vec3>& px, int w, int h) {
        return ImageAndCpso{CPUImage::createFromRGBPixels(px, {w, h}), {}};
    };

    struct Case {
        const char* name;
        // Functions and not finished pictures, because every case is extracted twice, once through
        // each entry point, and each call gets a picture of its own.
        std::function<ImageAndCpso()> source, target;
        ExtractionParams params;
    };
    ExtractionParams metric3;
    metric3.firstPassMetric = 3;
    ExtractionParams sampleZero;
    sampleZero.sampleEvery = 0;
    const Case cases[] = {
        {"missing image", [] { return ImageAndCpso{}; }, [&] { return XYZ(varied); }, {}},
        {"different sizes", [&] { return XYZ(varied); },
         [&] { return rawImage(std::vector<glm::vec3>(100, glm::vec3(0.3f)), 10, 10); }, {}},
        {"first-pass metric 3", [&] { return XYZ(varied); }, [&] { return XYZ(varied); }, metric3},
        {"sampleEvery 0", [&] { return XYZ(varied); }, [&] { return XYZ(varied); }, sampleZero},
    };
    for (const Case& c : cases) {
        auto result = ExtractCDLOrError(c.source(), c.target(), c.params);
        EXPECT_FALSE(result) << c.name;
        // The error is read only when there is one; a result that wrongly succeeded has already
        // been recorded by the check above.
        if (!result) {
            EXPECT_FALSE(result.error().empty()) << c.name;
        }
        // The second entry point has to refuse the same input, here checked only by its result
        // being empty.
        EXPECT_FALSE(ExtractCDL(c.source(), c.target(), c.params)) << c.name;
    }
}

// A flat frame (a test card, a black slug) or a tiny one still gets a grade:
// the server answers it instead of "Failed to calculate cdl".
TEST_F(ExtractCDLTest, FlatAndTinyFramesStillGetAGrade) {
    const auto varied = testimages::VariedLogImage(kW, kH);
    const std::size_t n = std::size_t(kW) * kH;
    const glm::vec3 greyLog(0.4f), warmLog(0.5f, 0.45f, 0.32f);
    const std::vector<glm::vec3> grey(n, greyLog), warm(n, warmLog);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Black and NaN pictures go in through this helper, so that no conversion can alter those
    // values before the extraction sees them.
    auto rawImage = [](const std::vector<glm::vec3>& px, int w, int h) {
        return ImageAndCpso{CPUImage::createFromRGBPixels(px, {w, h}), {}};
    };
    ExtractionParams noDedup;
    noDedup.minColorDifference = 0;
    ExtractionParams perceptual;
    perceptual.firstPassMetric = 2;

    struct Case {
        const char* name;
        std::function<ImageAndCpso()> source, target;
        ExtractionParams params;
        // Set only for the all-NaN source. The black and flat pictures still hold usable pixels,
        // so for them a finite grade is all this loop asks for.
        bool neutral;  // nothing sampled: the grade stays neutral
    };
    const Case cases[] = {
        {"flat target", [&] { return XYZ(varied); }, [&] { return XYZ(grey); }, {}, false},
        {"flat source", [&] { return XYZ(grey); }, [&] { return XYZ(varied); }, {}, false},
        {"flat target, no de-duplication", [&] { return XYZ(varied); }, [&] { return XYZ(grey); }, noDedup, false},
        {"flat to flat", [&] { return XYZ(grey); }, [&] { return XYZ(warm); }, {}, false},
        {"flat to flat, perceptual", [&] { return XYZ(grey); }, [&] { return XYZ(warm); }, perceptual, false},
        {"all black", [&] { return rawImage(std::vector<glm::vec3>(n), kW, kH); },
         [&] { return rawImage(std::vector<glm::vec3>(n), kW, kH); }, {}, false},
        {"all NaN", [&] { return rawImage(std::vector<glm::vec3>(n, glm::vec3(nan)), kW, kH); },
         [&] { return XYZ(varied); }, {}, true},
        {"tiny image", [&] { return rawImage(std::vector<glm::vec3>(4, glm::vec3(0.3f)), 2, 2); },
         [&] { return rawImage(std::vector<glm::vec3>(4, glm::vec3(0.5f)), 2, 2); }, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = ExtractCDLOrError(c.source(), c.target(), c.params);
        ASSERT_TRUE(result) << result.error();
        const CDLValue cdl = result->getCDLValue(Passes::eOriginal);
        EXPECT_TRUE(Finite(cdl));
        if (c.neutral) {
            // Compared exactly, since with no usable pixel the grade should be the untouched
            // identity and not the result of a fit that happens to end near it.
            EXPECT_EQ(cdl, CDLValue::identity());
        }
    }
    // One colour onto another: the working-space grade takes the one to the other.
    auto result = ExtractCDLOrError(XYZ(grey), XYZ(warm), ExtractionParams{});
    ASSERT_TRUE(result) << result.error();
    // Many grades take 0.4 grey to (0.5, 0.45, 0.32), so the values of the grade are not tested,
    // only where it sends that one colour.
    const glm::vec3 got = GradeOf(result->getCDLValue(Passes::eOriginal)).apply(greyLog, true);
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(got[ch], warmLog[ch], 1e-3) << ch;
}

TEST_F(ExtractCDLTest, NaNPixelsAmongGoodOnesAreLeftOut) {
    auto source = testimages::VariedLogImage(kW, kH);
    auto target = testimages::Graded(source, kRecoveryCases[0].grade);
    auto srcImage = XYZ(source), tgtImage = XYZ(target);
    // The pixels are read back after the conversion, so the bad values planted below are exactly
    // what the extraction receives.
    auto srcPixels = srcImage.image->readToRGBPixels();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Only one channel is bad and the other two look normal, so a pixel has to be dropped for a
    // single NaN. Its partner in the target is still good and must be left out with it.
    for (std::size_t i = 0; i < srcPixels.size(); i += 7) srcPixels[i] = {nan, 0.2f, 0.2f};
    // Where both patterns meet (index 14, then every 77th) the infinity replaces the NaN. Together
    // they damage 16956 of the 76800 pixels, about 22 %.
    for (std::size_t i = 3; i < srcPixels.size(); i += 11) srcPixels[i] = {0.2f, inf, 0.2f};
    auto damaged = CPUImage::createFromRGBPixels(srcPixels, {kW, kH});
    auto result = ExtractCDLOrError(ImageAndCpso{std::move(damaged), {}}, std::move(tgtImage), ExtractionParams{});
    ASSERT_TRUE(result) << result.error();
    const auto have = GradeOf(result->getCDLValue(Passes::eOriginal)).toArray();
    const auto want = kRecoveryCases[0].grade.toArray();
    // The tolerance is the one used for the undamaged picture, so the bad pixels may not cost any
    // accuracy beyond it.
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(have[i], want[i], 0.02) << i;
}

TEST(ExtractionResultTest, NamesAndMissingPasses) {
    EXPECT_EQ(NameForPass(Passes::eOriginal), "Original");
    // The cast ties the number of a pass to its name: the original is 0 and version n is pass n,
    // which the loops over kPassCount rely on.
    EXPECT_EQ(NameForPass(Passes(2)), "Version 2");
    EXPECT_EQ(NameForPass(Passes::eVersion4), "Version 4");
    ExtractionResult empty;
    // Asking for a pass that holds nothing gives the neutral grade and no failure, so callers who
    // need to tell the two apart must look at the stored result.
    EXPECT_EQ(empty.getCDLValue(Passes::eVersion3), CDLValue::identity());
}

}  // namespace
}  // namespace vxai
