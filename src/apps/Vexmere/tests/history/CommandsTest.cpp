// The undoable commands' model effects, driven directly on a general
// controller (its refresh channels answer with stand-ins; the refresh itself
// is checked in the wiring tests).
#include "AppHarness.h"

#include "app-context/commands/App_CmdHistory.h"
#include "app-context/commands/CommandHistory.h"
#include "app-context/commands/HistoryStorage.h"

#include <gtest/gtest.h>

using namespace vxai;
using namespace vxai::testing;

namespace {

class CommandsTest : public ::testing::Test {
protected:
    CommandsTest() : control(&h.context()) {
        h.recorder().bindDefaults(h.facade());
        project().appendSceneWithNewShots({Shot("A", "a"), Shot("B", "b"), Shot("C", "c")});
    }
    CommandHistory& history() { return *h.context().getCommandHistory(); }
    ProjectState& project() { return h.context().getProjectState(); }
    Shot& shot(const std::string& uuid) { return *project().findShotByUUID(uuid); }
    std::optional<std::string>& activeShot() { return h.context().getUIState().timeline.activeShotUuid; }

    AppHarness h;
    AppGeneralControl control;
};

TEST_F(CommandsTest, WheelDragIsOneStepRestoringThePreDragGrade) {
    activeShot() = "A";
    shot("A").activeVersionIndex = "v1";
    shot("A").CDL.saturation = 0.7;
    const GradingParams before = GradingFromShot(shot("A"));

    GradingParams step = before;
    step.activeVersion.reset();
    for (int i = 1; i <= 5; ++i) {
        step.cdl.saturation = 0.7 + 0.1 * i;
        step.cdl.liftValue.setRed(1.0f + 0.013f * static_cast<float>(i));
        cmd_history::ChangeGrading(control, before, step, {"A"}, i == 5, "Change Grading");
    }
    EXPECT_TRUE(history().canUndo());
    EXPECT_DOUBLE_EQ(shot("A").CDL.saturation, 1.2);
    EXPECT_FALSE(shot("A").activeVersionIndex);

    history().undo();
    EXPECT_FALSE(history().canUndo());
    EXPECT_TRUE(GradingFromShot(shot("A")) == before);
    EXPECT_EQ(shot("A").activeVersionIndex, std::optional<std::string>("v1"));
    history().redo();
    EXPECT_DOUBLE_EQ(shot("A").CDL.saturation, 1.2);
}

TEST_F(CommandsTest, GradeOfSeveralShotsMovesOnlyTheActiveShotsVersion) {
    activeShot() = "B";
    for (const char* u : {"A", "B"}) shot(u).activeVersionIndex = std::string("old") + u;
    GradingParams after;
    after.cdl.contrast = 1.5;
    after.activeVersion = "new";
    cmd_history::ChangeGrading(control, GradingParams{}, after, {"A", "B"}, true, "Change Grading");
    EXPECT_EQ(shot("A").CDL.contrast, 1.5);
    EXPECT_EQ(shot("A").activeVersionIndex, std::optional<std::string>("oldA"));
    EXPECT_EQ(shot("B").activeVersionIndex, std::optional<std::string>("new"));
    EXPECT_EQ(shot("C").CDL.contrast, 1.0);
}

TEST_F(CommandsTest, GradeForADeletedShotIsDroppedNotFatal) {
    GradingParams after;
    after.cdl.contrast = 1.5;
    std::set<std::string> gone{"B"};
    RemoveShotsFromTimeline(gone, project().timeline);
    cmd_history::ChangeGrading(control, GradingParams{}, after, {"A", "B"}, true, "Change Grading");
    EXPECT_FALSE(history().canUndo());
    EXPECT_EQ(shot("A").CDL.contrast, 1.0);  // nothing applied, not even to the shots still there
}

TEST_F(CommandsTest, TimelineAndProjectCommandsSwapWholeValues) {
    const std::string saved = project().serialize().dump();
    activeShot() = "C";

    Timeline edited = project().timeline;
    std::set<std::string> gone{"C"};
    RemoveShotsFromTimeline(gone, edited);
    cmd_history::ModifyTimeline(control, project().timeline, edited, std::nullopt, std::nullopt, std::nullopt,
                                std::nullopt, "C", true, "Timeline Delete Shot");
    EXPECT_EQ(project().findShotByUUID("C"), nullptr);
    EXPECT_FALSE(activeShot());  // C is not in the new timeline
    history().undo();
    EXPECT_EQ(project().serialize().dump(), saved);
    EXPECT_EQ(activeShot(), std::optional<std::string>("C"));

    ProjectState imported = project();
    imported.appendSceneWithNewShots({Shot("D", "d")});
    imported.odtUUID = "odt";
    cmd_history::ModifyProjectState(control, project(), imported, "A", "D", ExposureParams{}, ExposureParams{},
                                    "Import Media");
    const std::string afterImport = project().serialize().dump();
    EXPECT_EQ(activeShot(), std::optional<std::string>("D"));
    history().undo();
    EXPECT_EQ(project().serialize().dump(), saved);
    EXPECT_EQ(activeShot(), std::optional<std::string>("A"));
    history().redo();
    EXPECT_EQ(project().serialize().dump(), afterImport);
}

TEST_F(CommandsTest, SelectionChangeSkipsUnknownShotsAndRestoresTheOldSelection) {
    SelectShots({"A"}, project().timeline, true);
    activeShot() = "A";
    cmd_history::ChangeSelection(control, {"A"}, {"B", "nope", "C"}, "A", std::nullopt, ExposureParams{},
                                 ExposureParams{}, "Change Selection");
    EXPECT_EQ(GetSelectedShots(project().timeline), (std::vector<std::string>{"B", "C"}));
    EXPECT_FALSE(activeShot());
    history().undo();
    EXPECT_EQ(GetSelectedShots(project().timeline), (std::vector<std::string>{"A"}));
    EXPECT_EQ(activeShot(), std::optional<std::string>("A"));
}

TEST_F(CommandsTest, ShowLookOnOneShotUndoRestoresEveryShot) {
    std::vector<CMParams> before;
    for (const char* u : {"A", "B", "C"}) {
        shot(u).cmParam.edit().crunchAmount = 0.1 * static_cast<double>(before.size() + 1);
        before.push_back(shot(u).cmParam);
    }
    CMParams look;
    look.crunchAmount = 0.9;
    cmd_history::ChangeShowlook(control, {"B"}, look, false);  // an unrecorded step of a drag
    EXPECT_FALSE(history().canUndo());
    shot("C").cmParam.edit().crunchAmount = 0.5;  // changed behind the history: undo puts back its state at recording
    const CMParams cBefore = shot("C").cmParam;
    before[2] = cBefore;
    cmd_history::ChangeShowlook(control, {"B"}, look, true);
    EXPECT_EQ(shot("B").cmParam, look);
    history().undo();
    before[1] = look;  // the unrecorded step was already in place when the command was built
    EXPECT_EQ((std::vector<CMParams>{shot("A").cmParam, shot("B").cmParam, shot("C").cmParam}), before);

    cmd_history::ShowlookLockOrUnlock(control, {"A", "C"}, true);
    EXPECT_TRUE(shot("A").showLookLocked && !shot("B").showLookLocked && shot("C").showLookLocked);
    history().undo();
    EXPECT_FALSE(shot("A").showLookLocked || shot("C").showLookLocked);
}

TEST_F(CommandsTest, SnapshotsAreCreatedOnceAndDeletedUndoably) {
    VXAI_RECORD_CHANNEL(h.recorder(), h.facade(), refreshVersionsFn);
    shot("A").activeVersionIndex = "earlier";
    shot("A").CDL.contrast = 1.3;
    cmd_history::CreateShotVersion(control, "A");
    cmd_history::CreateShotVersion(control, "A");  // equal grade: not stored again
    ASSERT_EQ(shot("A").versions.size(), 1u);
    const ShotVersion made = shot("A").versions[0];
    EXPECT_EQ(made.cdlVariations, std::vector<CDLValue>{shot("A").CDL});
    EXPECT_EQ(shot("A").activeVersionIndex, std::optional<std::string>(made.uuid));
    EXPECT_EQ((h.recorder().argsOf<std::string, std::optional<std::string>>(0)),
              std::make_tuple(std::string("A"), std::optional<std::string>(made.uuid)));

    cmd_history::DeleteShotVersion(control, "A", {"no-such-version"});  // nothing to delete: not recorded
    VXAI_RECORD_CHANNEL(h.recorder(), h.facade(), fileActionsEnabledFn);
    h.recorder().clear();
    cmd_history::DeleteShotVersion(control, "A", {made.uuid});
    EXPECT_TRUE(shot("A").versions.empty());
    EXPECT_FALSE(shot("A").activeVersionIndex);
    // Save is offered for the deletion.
    const auto names = h.recorder().callNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "fileActionsEnabledFn"), names.end());
    history().undo();
    EXPECT_EQ(shot("A").versions, std::vector<ShotVersion>{made});
    EXPECT_EQ(shot("A").activeVersionIndex, std::optional<std::string>(made.uuid));
    history().undo();
    EXPECT_TRUE(shot("A").versions.empty());
    EXPECT_EQ(shot("A").activeVersionIndex, std::optional<std::string>("earlier"));
    EXPECT_FALSE(history().canUndo());

    cmd_history::CreateShotVersion(control, "gone");  // a stale request changes nothing
    EXPECT_FALSE(history().canUndo());
}

// A stored value keeps only what differs from the command's other value:
// the shots it changed come back exactly as they were stored (memory-only
// positions included), the others from the live timeline, and a shot that
// differs only in being selected keeps just that flag.
TEST(HistoryStorageTest, StoredValuesKeepWhatDiffersAndTakeTheRestFromTheLiveProject) {
    Timeline timeline;
    Scene scene;
    scene.uuid = "scene";
    scene.name = "1";
    scene.shots = {Shot("A", "a"), Shot("B", "b"), Shot("C", "c")};
    timeline.scenes.push_back(scene);
    Timeline played = timeline;  // equal shots (their equality leaves these out), other positions
    played.scenes[0].shots[0].normalizedTime = 0.25f;
    played.scenes[0].shots[0].timeRange = TimeRange{Rational(1, 1), Rational(3, 1)};
    Timeline graded = played;
    graded.scenes[0].shots[1].CDL.saturation = 1.5;
    graded.scenes[0].shots[2].isSelected = true;
    graded.scenes.push_back(Scene{"scene-2", "2", {Shot("D", "d")}});

    const cmd_history::StoredTimeline before(timeline, graded), after(graded, timeline);
    // Put back over the other value, each is itself again.
    EXPECT_TRUE(*before.timeline(graded) == timeline);
    EXPECT_EQ(before.timeline(graded)->scenes[0].shots[0].normalizedTime, std::nullopt);
    EXPECT_TRUE(*after.timeline(timeline) == graded);
    EXPECT_EQ(after.timeline(timeline)->scenes[0].shots[0].timeRange, played.scenes[0].shots[0].timeRange);
    EXPECT_EQ(after.timeline(timeline)->scenes[1].uuid, "scene-2");
    EXPECT_EQ(after.timeline(timeline)->scenes[1].name, "2");

    // The unchanged shot (C's grade, A's in the played value) comes from the
    // live timeline: what changed there outside the history stays.
    Timeline live = graded;
    live.scenes[0].shots[2].darkestFrame = 0.5f;
    const auto back = before.timeline(live);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->scenes[0].shots[2].darkestFrame, std::optional<float>(0.5f));
    EXPECT_FALSE(back->scenes[0].shots[2].isSelected);
    EXPECT_EQ(back->scenes[0].shots[1].CDL.saturation, 1.0);
    EXPECT_EQ(back->scenes.size(), 1u);
    // A shot it needs is gone from the live timeline: nothing is put back.
    Timeline gone = graded;
    gone.scenes[0].shots.erase(gone.scenes[0].shots.begin() + 2);
    EXPECT_FALSE(before.timeline(gone));

    ProjectState project;
    project.timeline = graded;
    Asset asset("asset-1", "/no/such/clip.mov");  // missing media: an asset all the same
    asset.setDetectedIdt("idt-1");
    project.assets.emplace(asset.getUuid(), asset);
    project.assets.emplace("asset-2", Asset("asset-2", "/no/such/other.mov"));
    project.fcpxml = "<fcpxml/>";
    ProjectState imported = project;
    imported.assets.emplace("asset-3", Asset("asset-3", "/no/such/third.mov"));
    imported.assets.at("asset-1").setDetectedIdt("idt-2");
    imported.appendSceneWithNewShots({Shot("E", "e")});
    imported.fcpxml.reset();
    const cmd_history::StoredProject stored(project, imported), next(imported, project);
    ProjectState back2 = *stored.project(imported);
    ASSERT_EQ(back2.assets.size(), 2u);
    EXPECT_TRUE(back2.assets.at("asset-1") == asset);
    EXPECT_TRUE(back2.timeline == graded);
    EXPECT_EQ(back2.fcpxml, std::optional<std::string>("<fcpxml/>"));
    EXPECT_EQ(back2.projectUUID, project.projectUUID);
    EXPECT_EQ(back2.serialize().dump(), project.serialize().dump());
    EXPECT_EQ(next.project(project)->serialize().dump(), imported.serialize().dump());
    // An asset it needs is gone from the live project: nothing is put back.
    ProjectState noAsset = imported;
    noAsset.assets.erase("asset-2");
    EXPECT_FALSE(stored.project(noAsset));
}

// A timeline or project command whose unchanged shot was removed outside the
// history changes nothing on undo.
TEST_F(CommandsTest, UndoWithoutAnUnchangedShotChangesNothing) {
    Timeline edited = project().timeline;
    edited.scenes[0].shots[0].CDL.saturation = 1.5;
    cmd_history::ModifyTimeline(control, project().timeline, edited, std::nullopt, std::nullopt, std::nullopt,
                                std::nullopt, std::nullopt, true, "Paste Grade");
    EXPECT_EQ(shot("A").CDL.saturation, 1.5);
    project().timeline.scenes[0].shots.pop_back();  // C, unchanged by the paste
    const Timeline now = project().timeline;
    history().undo();
    EXPECT_TRUE(project().timeline == now);
    EXPECT_EQ(shot("A").CDL.saturation, 1.5);
}

}  // namespace
