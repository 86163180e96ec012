// The pipeline state built from a grade and from a shot of the project.

#include "AppHarness.h"
#include "Core/project/Shot.h"
#include "GPU/Context.h"
#include "project-state/ProjectState.h"

#include <gtest/gtest.h>

namespace vxai {
namespace {

// Needs a real GPU context because the cache is built on one. Both are made once, owned by the
// suite and shared, so no test should change them.
class PipelineStateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ctx = new gpu::Context(std::move(*gpu::Context::create()));
        cache = new LUTCache(*ctx, {}, false);
    }
    static void TearDownTestSuite() {
        // The cache was constructed from the context, so it goes first.
        delete cache;
        delete ctx;
    }
    static inline gpu::Context* ctx = nullptr;
    static inline LUTCache* cache = nullptr;
};

CDLValue SomeCDL(double saturation) {
    CDLValue cdl;
    cdl.saturation = saturation;
    cdl.contrast = 1.2;
    return cdl;
}

TEST_F(PipelineStateTest, GradeOverloadSetsExactlyItsFieldsAndDefaultsTheOutputTransform) {
    CMParams cm;
    cm.satFlag = true;
    cm.sat = 0.25f;
    const auto s = MakeColorPipelineStateObject(*cache, SomeCDL(0.7), std::nullopt, cm, std::nullopt, 0.3);
    // Holds just the fields the call should set; the checks on the input transform, gamut limit
    // and CDL order cover those that must stay at rest.
    ColorPipelineStateObject expected;
    expected.cdl = SomeCDL(0.7);
    expected.odtUID = std::string(kDefaultODTUID);
    expected.cmParams = cm;
    expected.blend = 0.3;
    EXPECT_EQ(s.cdl, expected.cdl);
    EXPECT_FALSE(s.idtUID.has_value());
    EXPECT_EQ(s.odtUID, expected.odtUID);
    EXPECT_EQ(s.cmParams, cm);
    EXPECT_EQ(s.blend, 0.3);
    EXPECT_FALSE(s.gamutLimit.has_value());
    EXPECT_FALSE(s.cdlFirst);

    // Ids that are given pass through unchanged; the default output transform steps in only for a
    // missing one.
    const auto t = MakeColorPipelineStateObject(*cache, CDLValue{}, std::string("IDT"), CMParams{},
                                                std::string("ODT"), 1.0);
    EXPECT_EQ(t.idtUID, std::optional<std::string>("IDT"));
    EXPECT_EQ(t.odtUID, std::optional<std::string>("ODT"));
}

TEST_F(PipelineStateTest, ShotOverloadTakesShotValuesOverrideAndTheProjectsOutputTransform) {
    ProjectState project;
    project.odtUUID = "";  // an empty id stays an id
    Shot shot("S1", "shot");
    shot.CDL = SomeCDL(0.5);
    shot.idtUUID = std::nullopt;
    shot.cmParam.edit().tempFlag = true;
    shot.showLookIntensity = 0.1f;
    shot.gamutEnabled = true;
    shot.gamutR = 0.2f;

    const auto s = MakeColorPipelineStateObject(*cache, project, shot, std::nullopt);
    EXPECT_EQ(s.cdl, shot.CDL);
    EXPECT_FALSE(s.idtUID.has_value());
    // Present but empty is not the same as missing: the default must not replace it.
    EXPECT_EQ(s.odtUID, std::optional<std::string>(""));
    EXPECT_EQ(s.cmParams, shot.cmParam);
    EXPECT_EQ(s.blend, static_cast<double>(0.1f));  // widened, not rounded to 0.1
    // The limit stays unset even though the shot has its gamut switch on.
    EXPECT_FALSE(s.gamutLimit.has_value());

    // The override replaces the CDL alone; all else still comes from the shot.
    const auto o = MakeColorPipelineStateObject(*cache, project, shot, SomeCDL(1.9));
    EXPECT_EQ(o.cdl, SomeCDL(1.9));
    EXPECT_EQ(o.cmParams, shot.cmParam);
    shot.showLookIntensity = 0.5f;
    // 0.5 is exact in float and double, so the plain literal can be compared, unlike 0.1f above.
    EXPECT_EQ(MakeColorPipelineStateObject(*cache, project, shot, std::nullopt).blend, 0.5);
}

}  // namespace
}  // namespace vxai
