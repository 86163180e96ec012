#include "Core/ExtractCDL.h"

#include "MatchingTestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vxai {
namespace {

using optimize::LGG3Sat;

constexpr int kW = 320, kH = 240;

class ExtractCDLTest : public testing::Test {
protected:
    static void SetUpTestSuite() { testimages::LoadConfigOrFail(); }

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

    static bool Finite(const CDLValue& cdl) {
        const auto g = GradeOf(cdl).toArray();
        return std::all_of(g.begin(), g.end(), [](double v) { return std::isfinite(v); });
    }
};

struct RecoveryCase {
    const char* name;
    LGG3Sat grade;
};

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
        auto wanted = testimages::ToXYZImage(target, kW, kH);
        ASSERT_TRUE(regraded && wanted);
        const auto a = testimages::ToLab(*regraded), b = testimages::ToLab(*wanted);
        double sum = 0;
        for (std::size_t i = 0; i < a.size(); ++i) sum += CIEDE2000(a[i], b[i]);
        EXPECT_LT(sum / double(a.size()), 1.0);
    }
}

TEST_F(ExtractCDLTest, SameInputGivesTheSameOutput) {
    const auto source = testimages::VariedLogImage(kW, kH);
    const auto target = testimages::Graded(source, kRecoveryCases[1].grade);
    ExtractionParams params;
    params.computeVersions = true;
    auto first = ExtractCDLOrError(XYZ(source), XYZ(target), params);
    auto second = ExtractCDLOrError(XYZ(source), XYZ(target), params);
    ASSERT_TRUE(first && second);
    for (int p = 0; p < kPassCount; ++p) EXPECT_EQ(first->getCDLValue(Passes(p)), second->getCDLValue(Passes(p)));
}

TEST_F(ExtractCDLTest, IdenticalImagesGiveTheNeutralGrade) {
    const auto source = testimages::VariedLogImage(kW, kH);
    auto result = ExtractCDLOrError(XYZ(source), XYZ(source), ExtractionParams{});
    ASSERT_TRUE(result) << result.error();
    const LGG3Sat got = GradeOf(result->getCDLValue(Passes::eOriginal));
    const auto neutral = LGG3Sat{}.toArray();
    const auto have = got.toArray();
    for (std::size_t i = 0; i < have.size(); ++i) EXPECT_NEAR(have[i], neutral[i], 1e-3) << i;
}

TEST_F(ExtractCDLTest, PerceptualFitRegradesWithinOneDeltaE) {
    const auto source = testimages::VariedLogImage(kW, kH);
    const auto target = testimages::Graded(source, kRecoveryCases[0].grade);
    ExtractionParams params;
    params.firstPassMetric = 2;
    auto result = ExtractCDLOrError(XYZ(source), XYZ(target), params);
    ASSERT_TRUE(result) << result.error();
    const CDLValue cdl = result->getCDLValue(Passes::eOriginal);
    ASSERT_TRUE(Finite(cdl));
    const LGG3Sat got = GradeOf(cdl);
    auto regraded = testimages::ToXYZImage(testimages::Graded(source, got), kW, kH);
    auto wanted = testimages::ToXYZImage(target, kW, kH);
    const auto a = testimages::ToLab(*regraded), b = testimages::ToLab(*wanted);
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += CIEDE2000(a[i], b[i]);
    EXPECT_LT(sum / double(a.size()), 1.0);
}

TEST_F(ExtractCDLTest, LiftBeyondTheBoundStopsAtTheBound) {
    const auto source = testimages::VariedLogImage(kW, kH);
    const auto target = testimages::Graded(source, Make({0.12, 0.12, 0.12}, {1, 1, 1}, {1, 1, 1}, 1));
    auto result = ExtractCDLOrError(XYZ(source), XYZ(target), ExtractionParams{});
    ASSERT_TRUE(result) << result.error();
    const glm::vec3 lift = result->getCDLValue(Passes::eOriginal).liftValue.displayRGB();
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(lift[c], 0.05f, 1e-4f);
}

TEST_F(ExtractCDLTest, FixedAndNeutralSaturation) {
    const auto source = testimages::VariedLogImage(kW, kH);
    const auto target = testimages::Graded(source, kRecoveryCases[0].grade);
    for (int metric : {0, 2}) {
        ExtractionParams params;
        params.firstPassMetric = metric;
        params.fixedSaturation = 0.8;
        auto fixed = ExtractCDLOrError(XYZ(source), XYZ(target), params);
        ASSERT_TRUE(fixed) << fixed.error();
        EXPECT_DOUBLE_EQ(fixed->getCDLValue(Passes::eOriginal).saturation, double(0.8f)) << metric;
        params.fixedSaturation.reset();
        params.neutralSaturation = true;
        auto neutral = ExtractCDLOrError(XYZ(source), XYZ(target), params);
        ASSERT_TRUE(neutral) << neutral.error();
        EXPECT_EQ(neutral->getCDLValue(Passes::eOriginal).saturation, 1.0) << metric;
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
        ASSERT_TRUE(result->results[std::size_t(p)].has_value()) << p;
        const CDLValue v = result->getCDLValue(Passes(p));
        EXPECT_TRUE(Finite(v)) << p;
        EXPECT_GE(v.saturation, 0.0) << p;
    }
    // Version 1 changes only the saturation.
    const CDLValue v1 = result->getCDLValue(Passes::eVersion1);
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

TEST_F(ExtractCDLTest, BadInputFailsWithAReason) {
    const auto varied = testimages::VariedLogImage(kW, kH);
    const std::vector<glm::vec3> grey(std::size_t(kW) * kH, glm::vec3(0.4f));
    const std::vector<glm::vec3> black(std::size_t(kW) * kH, glm::vec3(0.0f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<glm::vec3> nans(std::size_t(kW) * kH, glm::vec3(nan));
    auto rawImage = [](const std::vector<glm::vec3>& px, int w, int h) {
        return ImageAndCpso{CPUImage::createFromRGBPixels(px, {w, h}), {}};
    };

    struct Case {
        const char* name;
        std::function<ImageAndCpso()> source, target;
        ExtractionParams params;
    };
    ExtractionParams metric3;
    metric3.firstPassMetric = 3;
    ExtractionParams sampleZero;
    sampleZero.sampleEvery = 0;
    ExtractionParams noDedup;
    noDedup.minColorDifference = 0;
    const Case cases[] = {
        {"missing image", [] { return ImageAndCpso{}; }, [&] { return XYZ(varied); }, {}},
        {"single colour target", [&] { return XYZ(varied); }, [&] { return XYZ(grey); }, {}},
        {"single colour source", [&] { return XYZ(grey); }, [&] { return XYZ(varied); }, {}},
        {"single colour, no de-duplication", [&] { return XYZ(varied); }, [&] { return XYZ(grey); }, noDedup},
        {"all black", [&] { return rawImage(black, kW, kH); }, [&] { return rawImage(black, kW, kH); }, {}},
        {"all NaN", [&] { return rawImage(nans, kW, kH); }, [&] { return XYZ(varied); }, {}},
        {"different sizes", [&] { return XYZ(varied); },
         [&] { return rawImage(std::vector<glm::vec3>(100, glm::vec3(0.3f)), 10, 10); }, {}},
        {"first-pass metric 3", [&] { return XYZ(varied); }, [&] { return XYZ(varied); }, metric3},
        {"sampleEvery 0", [&] { return XYZ(varied); }, [&] { return XYZ(varied); }, sampleZero},
        {"tiny image, nothing sampled", [&] { return rawImage(std::vector<glm::vec3>(4, glm::vec3(0.3f)), 2, 2); },
         [&] { return rawImage(std::vector<glm::vec3>(4, glm::vec3(0.5f)), 2, 2); }, {}},
    };
    for (const Case& c : cases) {
        auto result = ExtractCDLOrError(c.source(), c.target(), c.params);
        EXPECT_FALSE(result) << c.name;
        if (!result) {
            EXPECT_FALSE(result.error().empty()) << c.name;
        }
        EXPECT_FALSE(ExtractCDL(c.source(), c.target(), c.params)) << c.name;
    }
}

TEST_F(ExtractCDLTest, NaNPixelsAmongGoodOnesAreLeftOut) {
    auto source = testimages::VariedLogImage(kW, kH);
    auto target = testimages::Graded(source, kRecoveryCases[0].grade);
    auto srcImage = XYZ(source), tgtImage = XYZ(target);
    auto srcPixels = srcImage.image->readToRGBPixels();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < srcPixels.size(); i += 7) srcPixels[i] = {nan, 0.2f, 0.2f};
    for (std::size_t i = 3; i < srcPixels.size(); i += 11) srcPixels[i] = {0.2f, inf, 0.2f};
    auto damaged = CPUImage::createFromRGBPixels(srcPixels, {kW, kH});
    auto result = ExtractCDLOrError(ImageAndCpso{std::move(damaged), {}}, std::move(tgtImage), ExtractionParams{});
    ASSERT_TRUE(result) << result.error();
    const auto have = GradeOf(result->getCDLValue(Passes::eOriginal)).toArray();
    const auto want = kRecoveryCases[0].grade.toArray();
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(have[i], want[i], 0.02) << i;
}

TEST(ExtractionResultTest, NamesAndMissingPasses) {
    EXPECT_EQ(NameForPass(Passes::eOriginal), "Original");
    EXPECT_EQ(NameForPass(Passes(2)), "Version 2");
    EXPECT_EQ(NameForPass(Passes::eVersion4), "Version 4");
    ExtractionResult empty;
    EXPECT_EQ(empty.getCDLValue(Passes::eVersion3), CDLValue::identity());
}

}  // namespace
}  // namespace vxai
