// The general controller's completion of an AI match: one undoable command
// that adds or re-activates versions, grades the shots and resets the tools.
#include "AppHarness.h"

#include "app-context/general/AppGeneralControl.h"
#include "app-context/commands/CommandHistory.h"
#include "app-context/context/UIState.h"

#include <VxaiTesting/TestHelpers.h>
#include <gtest/gtest.h>

using namespace vxai;
using namespace vxai::testing;
using Result = msg::MatchShotsToReferenceCompleted::StyleTransferResult;

namespace {

// Stands in for the real controller: the four hooks are replaced by recorders, so the tests see
// what the command asks for without the base behaviour running. Menu and affected-state calls
// share one list, which keeps their relative order, while exposure and region values go to
// separate lists and have no order against them.
class RecordingGeneral final : public AppGeneralControl {
public:
    using AppGeneralControl::AppGeneralControl;
    void updateMenuAndToolbarUI() override { calls.push_back("menus"); }
    // Encodes the flags as two digits, reload first, so (false, true) is stored as "affected 01".
    void activeShotSelectionChanged_UpdateAffectedState(bool reload, bool chromaloom) override {
        calls.push_back(std::string("affected ") + (reload ? "1" : "0") + (chromaloom ? "1" : "0"));
    }
    void onExposureUpdated(const ExposureParams& e) override { exposures.push_back(e); }
    void onUpdateMatchingRegion(const MatchingRegionParams& r) override { regions.push_back(r); }

    std::vector<std::string> calls;
    std::vector<ExposureParams> exposures;
    std::vector<MatchingRegionParams> regions;
};

CDLValue Cdl(double saturation) {
    CDLValue c;
    c.saturation = saturation;
    return c;
}

// Derives the version uuid and LUT name from the shot name, so "A" gives "V-A" and "LUT-A" and a
// mixed-up result shows in the assertions.
Result MakeResult(const std::string& shot, float time, bool withVersions) {
    Result r;
    r.refCreateParams.sourceName = shot;
    r.refCreateParams.idt = "IDT";
    r.refCreateParams.odt = "ODT";
    r.refCreateParams.blend = 0.6f;
    r.versionUuid = "V-" + shot;
    r.match.refUuid = "REF";
    r.match.timeStamp = time;
    r.withVersions = withVersions;
    r.versionKind = eMatchBalance;
    r.transferLUT = "LUT-" + shot;
    // Fills passes 0, 1, 2 and 4 with saturations 0.5, 0.6, 0.7 and 0.9, leaving pass 3 empty. The
    // gap shows that later passes keep their index instead of moving up.
    for (int k = 0; k < 5; ++k)
        if (k != 3) r.cdlResult.results[std::size_t(k)] = ExtractionResult::CDLAndResult{Cdl(0.5 + 0.1 * k)};
    return r;
}

class StyleTransferCommandTest : public ::testing::Test {
protected:
    StyleTransferCommandTest() : control(&h.context()) {
        ChannelRecorder& rec = h.recorder();
        VXAI_RECORD_CHANNEL(rec, h.facade(), undoRedoEnabledFn);
        VXAI_RECORD_CHANNEL(rec, h.facade(), rebuildTimelineFn);
        VXAI_RECORD_CHANNEL(rec, h.facade(), refreshVersionsFn);
        VXAI_RECORD_CHANNEL(rec, h.facade(), loadShotVersionFn);
        VXAI_RECORD_CHANNEL(rec, h.facade(), showVersionStripFn);
        VXAI_RECORD_CHANNEL(rec, h.facade(), seekRequested);
        project().appendSceneWithNewShots({Shot("A", "a"), Shot("B", "b"), Shot("C", "c")});
    }
    ProjectState& project() { return h.context().getProjectState(); }
    // Dereferences the lookup directly, so the uuid must belong to a shot still in the project.
    Shot& shot(const std::string& uuid) { return *project().findShotByUUID(uuid); }
    UIState& ui() { return h.context().getUIState(); }
    CommandHistory& history() { return *h.context().getCommandHistory(); }
    // Returns the channel names in call order since the last call, then clears the recorder, so a
    // second call sees only newer activity. Undo-state notifications are left out of the expected
    // sequences.
    std::vector<std::string> ChannelCalls() {
        std::vector<std::string> out;
        for (const auto& n : h.recorder().callNames())
            if (n != "undoRedoEnabledFn") out.push_back(n);
        h.recorder().clear();
        return out;
    }

    // Must stay declared before control, whose constructor takes this harness's context; members
    // are built in declaration order.
    AppHarness h;
    RecordingGeneral control;
};

TEST_F(StyleTransferCommandTest, NewAndReusedVersionsInOneUndoableStep) {
    ui().timeline.activeShotUuid = "A";
    ui().exposure = ExposureParams{true, glm::vec2(0.1f), glm::vec2(0.4f), 1.5};
    ui().matchingRegion = MatchingRegionParams{true, glm::vec4(0, 0, 0.5f, 0.5f), std::nullopt};
    // No stored version has this uuid; it is a marker that undo has to bring back.
    shot("A").activeVersionIndex = "before";
    shot("A").normalizedTime = 0.1f;
    ShotVersion stored;
    stored.uuid = "STORED";
    shot("B").versions.push_back(stored);
    shot("B").CDL = Cdl(0.3);

    msg::MatchShotsToReferenceCompleted done;
    done.results = {MakeResult("A", 0.25f, true), MakeResult("B", 0.75f, false)};
    // Points at versions[0], the STORED entry, so B's own "V-B" uuid must not produce a second
    // version.
    done.results[1].existingVersionIndex = 0;
    done.matchingRegionGiven = true;
    control.MatchShotsToReferenceCompleted(&done);

    // A: a new active version with five variations (the missing pass is neutral).
    ASSERT_EQ(shot("A").versions.size(), 1u);
    const ShotVersion& v = shot("A").versions[0];
    EXPECT_EQ(v.uuid, "V-A");
    EXPECT_EQ(v.kind, eMatchBalance);
    EXPECT_EQ(v.transferLUT, std::optional<std::string>("LUT-A"));
    EXPECT_EQ(v.idt, std::optional<std::string>("IDT"));
    EXPECT_EQ(v.matchInfo.timeStamp, 0.25f);
    ASSERT_EQ(v.cdlVariations.size(), 5u);
    EXPECT_EQ(v.cdlVariations[3], CDLValue::identity());
    EXPECT_DOUBLE_EQ(v.cdlVariations[4].saturation, 0.9);
    EXPECT_EQ(shot("A").activeVersionIndex, std::optional<std::string>("V-A"));
    // The shot's grade equals variation 0, saturation 0.5, and the blend of 0.6 becomes its look
    // intensity.
    EXPECT_DOUBLE_EQ(shot("A").CDL.saturation, 0.5);
    EXPECT_EQ(shot("A").showLookIntensity, 0.6f);
    EXPECT_EQ(shot("A").normalizedTime, std::optional<float>(0.25f));
    EXPECT_EQ(ui().player.normalizedTime, 0.25);
    // B: the stored version is made active, nothing added; it is not the active shot.
    EXPECT_EQ(shot("B").versions.size(), 1u);
    EXPECT_EQ(shot("B").activeVersionIndex, std::optional<std::string>("STORED"));
    // Each channel fires once although two shots were graded, and the timeline rebuild comes last.
    EXPECT_EQ(ChannelCalls(), (std::vector<std::string>{"seekRequested", "loadShotVersionFn", "showVersionStripFn",
                                                        "refreshVersionsFn", "rebuildTimelineFn"}));
    EXPECT_EQ(control.calls, (std::vector<std::string>{"menus", "affected 01"}));
    ASSERT_EQ(control.exposures.size(), 1u);
    // The reset clears the exposure selection but leaves the tool enabled.
    EXPECT_FALSE(control.exposures[0].selectionMin || control.exposures[0].selectionMax);
    EXPECT_TRUE(control.exposures[0].enabled);
    ASSERT_EQ(control.regions.size(), 1u);
    EXPECT_EQ(control.regions[0], MatchingRegionParams{});

    // Undo removes A's version and restores its earlier index and time. For B the grade returns to
    // 0.3 while STORED stays active.
    history().undo();
    EXPECT_TRUE(shot("A").versions.empty());
    EXPECT_EQ(shot("A").activeVersionIndex, std::optional<std::string>("before"));
    EXPECT_EQ(shot("A").normalizedTime, std::optional<float>(0.1f));
    EXPECT_DOUBLE_EQ(shot("B").CDL.saturation, 0.3);
    EXPECT_EQ(shot("B").activeVersionIndex, std::optional<std::string>("STORED"));
    // Undo sends the tool values held in UIState back through the same hooks, so the last recorded
    // entries must equal them.
    EXPECT_EQ(control.exposures.back(), ui().exposure);
    EXPECT_EQ(control.regions.back(), ui().matchingRegion);

    // Redo brings back a single version under the same uuid, so anything referring to "V-A" still
    // resolves.
    history().redo();
    ASSERT_EQ(shot("A").versions.size(), 1u);
    EXPECT_EQ(shot("A").versions[0].uuid, "V-A");
}

// With no results, the timeline rebuild and one exposure update still happen. The region hook
// stays silent because matchingRegionGiven is not set here, unlike in the test above.
TEST_F(StyleTransferCommandTest, EmptyResultsStillRecordOneStepWithoutTouchingTheRegion) {
    msg::MatchShotsToReferenceCompleted done;
    control.MatchShotsToReferenceCompleted(&done);
    EXPECT_TRUE(history().canUndo());
    EXPECT_EQ(ChannelCalls(), std::vector<std::string>{"rebuildTimelineFn"});
    EXPECT_TRUE(control.regions.empty());
    EXPECT_EQ(control.exposures.size(), 1u);
}

// A result for a shot removed while the match ran is dropped, with a log
// line naming the shot; the other results are kept.
TEST_F(StyleTransferCommandTest, AResultForARemovedShotIsDroppedAndLogged) {
    // Created before the command runs so that the dropped-result message falls within the capture.
    LogCapture log;
    msg::MatchShotsToReferenceCompleted done;
    // GONE was never added by the fixture, which gives the same failed lookup as a removed shot.
    // It comes first, so C also proves that processing continues past it.
    done.results = {MakeResult("GONE", 0.5f, false), MakeResult("C", 0.5f, false)};
    control.MatchShotsToReferenceCompleted(&done);
    EXPECT_TRUE(log.has("result for shot GONE dropped, the shot was removed while the match ran")) << log.text();
    // C has withVersions false and no existing index, yet still gains a version; B gained none
    // because its index named a stored one.
    EXPECT_FALSE(shot("C").versions.empty());
}

}  // namespace
