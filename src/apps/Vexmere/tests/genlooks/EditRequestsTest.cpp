// Edit, selection, timeline and context-menu requests, posted to the real
// general system and carried out by its controller.
#include "AppHarness.h"

#include "Core/ConcurrencyServices.h"
#include "VxaiTesting/TestEnvironment.h"
#include "VxaiTesting/TestHelpers.h"
#include "app-context/general/ClipBoard.h"
#include "app-context/commands/CommandHistory.h"
#include "app-context/context/UIState.h"
#include "project-state/ProjectState.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace vxai;
using namespace vxai::testing;

namespace {

// The controller with the neighbours of other areas replaced by recorders.
class EditControl final : public AppGeneralControl {
public:
    using AppGeneralControl::AppGeneralControl;
    // Keeps the shot list instead of matching. One entry per call lets a test compare both how
    // often it was called and with which shots.
    void MatchSelectedShots(const std::vector<std::string>& shots) override { matched.push_back(shots); }
    // Stands in for the grade of the reference image; it is empty until a test sets the field.
    std::optional<GradingParams> getGradingParamFromReference() override { return reference; }
    // Counts the call and does nothing else, so tests can tell a real change of the active shot
    // from a request that left it alone.
    void activeShotSelectionChanged_UpdateAffectedState(bool, bool) override { ++activations; }
    void updateEditMenu() override { ++editMenuRefreshes; }

    std::vector<std::vector<std::string>> matched;
    std::optional<GradingParams> reference;
    int activations = 0;
    int editMenuRefreshes = 0;
};

// The factory puts an EditControl inside the real general system; control() relies on this for its
// cast.
AppHarness::Options EditSetup() {
    AppHarness::Options setup;
    setup.realGeneral = true;
    setup.makeGeneralControl = [](AppContext* c) { return std::make_unique<EditControl>(c); };
    return setup;
}

using Names = std::vector<std::string>;

// Tests build a timeline, set selection and active shot directly, post a request and read the
// state afterwards. Setting state directly bypasses the command history, so canUndo() speaks for
// the posted requests alone.
class EditTest : public ::testing::Test {
protected:
    EditTest() : h(EditSetup()) {
        // An empty receiver is enough here: tests ask the history itself what can be undone.
        _undoRedo = h.facade().undoRedoEnabledFn.bind([](bool, bool) {});
        _seek = h.facade().seekRequested.subscribe([this](float p) { seeks.push_back(p); });
        h.recorder().bindDefaults(h.facade());  // the refreshes that follow each edit
    }

    // Scenes of the given sizes; shots are named "A", "B", ... in timeline order.
    void makeTimeline(const std::vector<int>& sizes) {
        // The letter runs on across scenes, so {2, 1} gives AB and C, and a size of 0 gives an
        // empty scene. UUID and name are the same letter, which lets tests address shots by it. A
        // second call in one test would start at A again and repeat UUIDs.
        char next = 'A';
        for (int size : sizes) {
            std::vector<Shot> shots;
            for (int i = 0; i < size; ++i, ++next) shots.emplace_back(std::string(1, next), std::string(1, next));
            project().appendSceneWithNewShots(std::move(shots));
        }
    }
    // Drains the bus before returning, so a test can check the outcome on its next line. A message
    // box that the request opens is answered during this call too.
    template <typename Payload>
    void post(Payload payload) {
        SendToAppAsync({Target_App, std::move(payload)}, 0);
        h.drainBus();
    }
    void edit(EditModifier m) { post(uievent::EditModifierRequest{m, {}}); }
    void click(const std::string& uuid, SelectionToggleMode mode) {
        post(uievent::TimelineShotSelectionToggled{uuid, mode});
    }
    void timelineRequest(TimelineModifier m, std::optional<std::string> scene = {}) {
        post(uievent::TimelineModifierRequest{m, std::move(scene)});
    }
    void contextRequest(TimelineContextMenuModifier m, std::optional<std::string> shot = {}) {
        post(uievent::TimelineContextMenuRequest{m, std::move(shot)});
    }

    ProjectState& project() { return h.context().getProjectState(); }
    Timeline& timeline() { return project().timeline; }
    // Dereferences the lookup unchecked: the shot must be in the project. Don't hold the reference
    // across an edit that adds or removes shots.
    Shot& shot(const std::string& uuid) { return *project().findShotByUUID(uuid); }
    // Hands out the stored optional itself, so tests both set and read the active shot through it.
    std::optional<std::string>& active() { return h.context().getUIState().timeline.activeShotUuid; }
    CommandHistory& history() { return *h.context().getCommandHistory(); }
    ClipBoard& clipboard() { return *h.context().getClipBoard(); }
    // The unchecked cast holds only because EditSetup makes the controller an EditControl.
    EditControl& control() { return static_cast<EditControl&>(h.general()); }
    // Adds to the present selection; it doesn't clear shots that are already selected.
    void select(const Names& uuids) {
        for (const auto& u : uuids) shot(u).isSelected = true;
    }
    Names selected() { return GetSelectedShots(timeline()); }
    // Shot names per scene, e.g. {"AB", "C"}.
    std::vector<std::string> layout() {
        // One string per scene, and an empty scene gives an empty string, so comparing layouts
        // also compares the number of scenes.
        std::vector<std::string> scenes;
        for (const Scene& s : timeline().scenes) {
            std::string names;
            for (const Shot& shot : s.shots) names += shot.name;
            scenes.push_back(names);
        }
        return scenes;
    }

    AppHarness h;
    std::vector<float> seeks;

private:
    // Declared after h and seeks, so both subscriptions are destroyed first and the seek callback
    // can't write to a vector that is gone.
    std::unique_ptr<Subscription> _undoRedo;
    std::unique_ptr<Subscription> _seek;
};

// ---- Edit menu ----

TEST_F(EditTest, PastingShotsTwiceGivesUniqueUuidsInTheSavedProject) {
    makeTimeline({3});
    ShotVersion v1, v2;
    shot("A").versions = {v1, v2};
    // Despite its name this field holds a version's UUID, not a position. That is why a paste,
    // which gives versions new UUIDs, must also translate it.
    shot("A").activeVersionIndex = v2.uuid;
    select({"A"});
    // C is active but not selected. The copy takes the selection and the active shot together,
    // here A and C.
    active() = "C";

    edit(EditModifier::Copy);
    ASSERT_TRUE(clipboard().hasContent(ClipBoard::ContentId::kShots));
    const auto& copied = clipboard().get(ClipBoard::ContentId::kShots);
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_EQ(std::any_cast<Shot>(copied[0]).uuid, "A");
    EXPECT_EQ(std::any_cast<Shot>(copied[1]).uuid, "C");
    EXPECT_EQ(control().editMenuRefreshes, 1);
    // A copy touches the clipboard, not the project, so there is no step to undo.
    EXPECT_FALSE(history().canUndo());

    edit(EditModifier::Paste);
    edit(EditModifier::Paste);
    EXPECT_EQ(layout(), (std::vector<std::string>{"ABC", "AC", "AC"}));
    // This reference points into the timeline and is used up before the undo below removes the
    // scene.
    const Shot& pasted = timeline().scenes[2].shots[0];
    EXPECT_EQ(pasted.versions.size(), 2u);
    // The second version was active in the original, so the second must be active in the copy,
    // under its new UUID.
    EXPECT_EQ(pasted.activeVersionIndex, pasted.versions[1].uuid);
    EXPECT_EQ(pasted.CDL, shot("A").CDL);

    // The saved project, read back by an independent JSON reader.
    const auto dir = MakeTempDir("paste");
    {
        // Both streams are temporaries that close at the end of their statement, so the files are
        // complete before Python reads them.
        std::ofstream(dir / "project.json") << project().serialize().dump();
        // The script walks the whole document and prints how many uuid keys it found, how many
        // differ, and the scene names. Equal first and second numbers mean no UUID was repeated.
        std::ofstream(dir / "check.py") << R"(import json, sys
doc = json.load(open(sys.argv[1]))
uuids, scenes = [], []
def walk(v):
    if isinstance(v, dict):
        if 'uuid' in v: uuids.append(v['uuid'])
        if isinstance(v.get('scenes'), list): scenes.extend(s['name'] for s in v['scenes'])
        for x in v.values(): walk(x)
    elif isinstance(v, list):
        for x in v: walk(x)
walk(doc)
print(len(uuids), len(set(uuids)), ','.join(scenes))
)";
    }
    const auto result = RunCommand("/usr/bin/python3 " + (dir / "check.py").string() + " " +
                                   (dir / "project.json").string());
    ASSERT_EQ(result.status, 0);
    // 7 shots, 6 versions, every UUID once; scenes numbered by position.
    EXPECT_EQ(result.out, "13 13 1,2,3\n");

    // Takes back the second paste alone: two pastes are two steps.
    history().undo();
    EXPECT_EQ(layout(), (std::vector<std::string>{"ABC", "AC"}));
    history().redo();
    EXPECT_EQ(layout(), (std::vector<std::string>{"ABC", "AC", "AC"}));
}

TEST_F(EditTest, PasteIntoAnEmptyTimelineMakesSceneOne) {
    // Fills the clipboard directly, as no shot exists that could be copied.
    clipboard().set({Shot("X", "X")}, ClipBoard::ContentId::kShots);
    edit(EditModifier::Paste);
    ASSERT_EQ(timeline().scenes.size(), 1u);
    EXPECT_EQ(timeline().scenes[0].name, "1");
    // The pasted shot gets a fresh UUID even though X is free in this project.
    EXPECT_NE(timeline().scenes[0].shots[0].uuid, "X");
}

TEST_F(EditTest, DeleteAsksAndRemovesTheSelectionTarget) {
    makeTimeline({2, 1, 2});
    edit(EditModifier::Delete);  // nothing selected, nothing active
    EXPECT_TRUE(h.ui().shownBoxes().empty());

    select({"A", "B"});
    active() = "D";
    // The answer must be set before the request, because the box opens and closes while post()
    // drains the bus.
    h.ui().pressButton("No");
    edit(EditModifier::Delete);
    ASSERT_EQ(h.ui().shownBoxes().size(), 1u);
    // The reference is used up before the next delete shows a second box.
    const MessageBoxPars& box = h.ui().shownBoxes()[0];
    EXPECT_EQ(box.title, "Delete Clip");
    EXPECT_EQ(box.text, "Are you sure that you want to delete following clips? ");
    EXPECT_EQ(box.icon, 4);
    EXPECT_EQ(box.buttonMode, 1);
    ASSERT_TRUE(box.buttons);
    EXPECT_EQ(box.buttons->size(), 2u);
    EXPECT_EQ((*box.buttons)[0].label, "Yes");
    EXPECT_EQ((*box.buttons)[1].label, "No");
    EXPECT_EQ(layout(), (std::vector<std::string>{"AB", "C", "DE"}));
    // The answer "No" must leave no empty step behind.
    EXPECT_FALSE(history().canUndo());

    h.ui().pressButton("Yes");
    edit(EditModifier::Delete);
    // The target is the selection plus the active shot: A, B and D. The first scene loses both its
    // shots and goes with them, while DE shrinks to E.
    EXPECT_EQ(layout(), (std::vector<std::string>{"C", "E"}));
    // Scene names follow the position, so the scene of E moves from 3 to 2.
    EXPECT_EQ(timeline().scenes[1].name, "2");
    EXPECT_FALSE(active());
    history().undo();
    EXPECT_EQ(layout(), (std::vector<std::string>{"AB", "C", "DE"}));
    // The active shot is part of the recorded step: deleting D cleared it and the undo brings it
    // back.
    EXPECT_EQ(active(), "D");
}

TEST_F(EditTest, SelectAllAndDeselectAllAreRecordedAndKeepTheActiveShot) {
    makeTimeline({2, 1});
    active() = "B";
    select({"A", "B", "C"});
    edit(EditModifier::SelectAll);  // nothing changes, still one step
    EXPECT_TRUE(history().canUndo());
    edit(EditModifier::DeselectAll);
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(active(), "B");
    history().undo();
    EXPECT_EQ(selected(), (Names{"A", "B", "C"}));
    // This second undo takes back the SelectAll that changed nothing. The history is then empty,
    // which proves there were exactly two steps.
    history().undo();
    EXPECT_FALSE(history().canUndo());
}

TEST_F(EditTest, StaleRequestsLogAndChangeNothing) {
    makeTimeline({2, 1});
    // A copy, because the UUID is needed again after the scene itself is gone.
    const std::string firstScene = timeline().scenes[0].uuid;
    // Must exist before the first request, since the messages are checked together at the end.
    LogCapture log;

    edit(EditModifier::Copy);  // no shot selected or active
    EXPECT_FALSE(clipboard().hasContent(ClipBoard::ContentId::kShots));
    edit(EditModifier::Undo);  // empty history
    // Goes in as a bare number that the controller doesn't accept as an edit; the log is expected
    // to quote it.
    edit(static_cast<EditModifier>(2));

    timelineRequest(TimelineModifier::RemoveScene, firstScene);
    timelineRequest(TimelineModifier::RemoveScene, firstScene);  // queued twice
    EXPECT_EQ(layout(), (std::vector<std::string>{"C"}));

    active() = "C";
    edit(EditModifier::Copy);
    // Emptied after a valid copy, so the paste has a project and an active shot but no content to
    // work with.
    clipboard().clearAll();
    edit(EditModifier::Paste);
    EXPECT_EQ(layout(), (std::vector<std::string>{"C"}));

    contextRequest(TimelineContextMenuModifier::DeleteShot, "A");  // deleted with its scene
    contextRequest(TimelineContextMenuModifier::CopyShowlook);     // no shot at all
    contextRequest(TimelineContextMenuModifier::PasteShowlookToAllShots);  // empty clipboard
    EXPECT_TRUE(h.ui().shownBoxes().empty());

    history().undo();
    EXPECT_EQ(layout(), (std::vector<std::string>{"AB", "C"}));
    EXPECT_FALSE(history().canUndo());  // only the first removal was recorded
    const std::string text = log.text();
    // Searched as parts of the whole log, so prefixes and the order of the messages don't matter.
    // The undo on an empty history has no entry in this list.
    for (const std::string& expected : std::vector<std::string>{"Copy Shots: no shot is selected or active", "Invalid Edit Modifier Request: 2",
          "Timeline Remove Scene: scene " + firstScene + " is no longer in the project",
          "Paste Shots: the clipboard holds no shots", "shot A is no longer in the project",
          "Copy Showlook: no shot was given", "Paste Showlook to All Shots: the clipboard holds nothing to paste"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

// ---- Clicks ----

TEST_F(EditTest, SelectionClicksFromATable) {
    // Each row gives the state before the click, the click, and the state after it. Rows that are
    // not recorded must leave active shot and selection as they were.
    struct Case {
        const char* what;
        std::optional<std::string> active;
        Names selection;
        std::string clicked;
        SelectionToggleMode mode;
        bool recorded;
        std::optional<std::string> newActive;
        Names newSelection;
    };
    using M = SelectionToggleMode;
    const std::optional<std::string> none;
    // The active shot is kept apart from the selection and a range leaves it out: with B active, a
    // shift click on E selects C, D and E, and drops A, which was selected before. Backwards from
    // D to A gives A, B, C. A shift click on the active shot is an empty range, so it just clears
    // the selection.
    const Case cases[] = {
        {"plain click on the lone active shot", "B", {}, "B", M::Single, false, "B", {}},
        {"plain click on the active shot clears others", "B", {"D"}, "B", M::Single, true, "B", {}},
        {"plain click moves the active shot", "B", {"A", "D"}, "E", M::Single, true, "E", {}},
        {"control click on the active shot", "B", {"D"}, "B", M::Toggle, false, "B", {"D"}},
        {"control click adds", "B", {"D"}, "A", M::Toggle, true, "B", {"A", "D"}},
        {"control click removes", "B", {"A", "D"}, "D", M::Toggle, true, "B", {"A"}},
        {"shift click without an active shot", none, {"A"}, "C", M::Range, false, none, {"A"}},
        {"shift click across scenes replaces", "B", {"A"}, "E", M::Range, true, "B", {"C", "D", "E"}},
        {"shift click backwards", "D", {}, "A", M::Range, true, "D", {"A", "B", "C"}},
        {"shift click on the neighbour", "B", {}, "C", M::Range, true, "B", {"C"}},
        {"shift click on the active shot", "B", {"A"}, "B", M::Range, true, "B", {}},
        {"click beside without an active shot", none, {"A"}, "", M::Clear, false, none, {"A"}},
        {"click beside the shots", "B", {"A"}, "", M::Clear, true, none, {}},
        {"click on a shot that is gone", "B", {"A"}, "Z", M::Single, false, "B", {"A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Project and history both start afresh in every case. A step left from the previous row
        // would make canUndo() true for a click that recorded nothing.
        project() = ProjectState();
        history().clear();
        makeTimeline({3, 2});
        select(c.selection);
        active() = c.active;
        click(c.clicked, c.mode);
        EXPECT_EQ(history().canUndo(), c.recorded);
        EXPECT_EQ(active(), c.newActive);
        EXPECT_EQ(selected(), c.newSelection);
        if (!c.recorded) continue;
        // One undo must restore active shot and selection together, as the click changed them in a
        // single step.
        history().undo();
        EXPECT_EQ(active(), c.active);
        EXPECT_EQ(selected(), c.selection);
        history().redo();
        EXPECT_EQ(selected(), c.newSelection);
    }
}

TEST_F(EditTest, PlainClickMovesThePlayerToTheShotsPositionAndTurnsTheExposureToolOff) {
    makeTimeline({3});
    active() = "A";
    // B has a remembered position and C has none, so the two clicks must seek to 0.25 and then 0.
    // The second value shows that B's position isn't carried over to C.
    shot("B").normalizedTime = 0.25f;
    h.context().getUIState().exposure.enabled = true;
    click("B", SelectionToggleMode::Single);
    click("C", SelectionToggleMode::Single);
    EXPECT_EQ(seeks, (std::vector<float>{0.25f, 0.0f}));
    EXPECT_DOUBLE_EQ(h.context().getUIState().player.normalizedTime, 0.0);
    EXPECT_FALSE(h.context().getUIState().exposure.enabled);
}

TEST_F(EditTest, ActivationRecordsNothing) {
    makeTimeline({2});
    post(uievent::TimelineShotActivated{"B"});
    EXPECT_EQ(active(), "B");
    // The activation hook ran although nothing was recorded: activating a shot this way is not an
    // undoable edit.
    EXPECT_EQ(control().activations, 1);
    // A UUID that isn't in the project must leave B active.
    post(uievent::TimelineShotActivated{"gone"});
    EXPECT_EQ(active(), "B");
    EXPECT_FALSE(history().canUndo());
}

// ---- Timeline menu ----

TEST_F(EditTest, NavigationFromATable) {
    struct Case {
        std::vector<int> sizes;
        std::optional<std::string> from;
        TimelineModifier modifier;
        std::optional<std::string> to;
    };
    using T = TimelineModifier;
    const std::optional<std::string> none;
    const std::vector<int> gap{3, 0, 2};  // the empty scene in the middle is skipped by shot moves
    const std::vector<int> plain{3, 2};
    // Scene moves go to the first shot of the scene they reach: from E back to A, from B on to D.
    // At either end they stay put, so PreviousScene from B doesn't jump to A. With the gap,
    // NextScene from B also stays, because the neighbouring scene has no shot to go to.
    const Case cases[] = {
        {gap, "A", T::PreviousShot, "A"},    {gap, "E", T::NextShot, "E"},       {gap, "C", T::NextShot, "D"},
        {gap, "D", T::PreviousShot, "C"},    {gap, "B", T::NextScene, "B"},      {plain, "B", T::PreviousScene, "B"},
        {plain, "E", T::PreviousScene, "A"}, {plain, "B", T::NextScene, "D"},    {plain, "E", T::NextScene, "E"},
        {plain, none, T::NextShot, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.value_or("-") + " " + std::to_string(static_cast<int>(c.modifier)));
        project() = ProjectState();
        makeTimeline(c.sizes);
        active() = c.from;
        // The controller lives through the whole loop and its counter keeps growing, so the check
        // below uses the difference.
        const int activations = control().activations;
        timelineRequest(c.modifier);
        EXPECT_EQ(active(), c.to);
        EXPECT_EQ(control().activations - activations, c.from != c.to ? 1 : 0);
        // The history isn't cleared between rows, so a navigation recorded in an earlier row would
        // show here as well.
        EXPECT_FALSE(history().canUndo());
    }
}

TEST_F(EditTest, MergeAndMarkerFromATable) {
    struct Case {
        std::string active;
        TimelineModifier modifier;
        std::vector<std::string> after;  // empty: nothing recorded
        int keptSceneIndex;              // the scene (before) whose UUID the changed scene keeps
        int changedSceneIndex;           // where it is afterwards
    };
    using T = TimelineModifier;
    // Scenes are ABC, DE and F. A merge keeps the UUID of the scene merged into: DE into the left
    // one keeps scene 0, into the right one keeps scene 2, which then sits at index 1. A marker at
    // C splits ABC, and the part that starts at C keeps the old UUID. Rows without a neighbour to
    // merge with, or with a marker on a scene's first shot, change nothing.
    const Case cases[] = {
        {"D", T::MergeSceneLeft, {"ABCDE", "F"}, 0, 0},
        {"A", T::MergeSceneLeft, {}, 0, 0},
        {"D", T::MergeSceneRight, {"ABC", "DEF"}, 2, 1},
        {"F", T::MergeSceneRight, {}, 0, 0},
        {"C", T::AddSceneMarker, {"AB", "C", "DE", "F"}, 0, 1},
        {"A", T::AddSceneMarker, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.active + " " + std::to_string(static_cast<int>(c.modifier)));
        project() = ProjectState();
        history().clear();
        makeTimeline({3, 2, 1});
        // A full copy, not a reference. Comparing against it after the undo also covers scene
        // names and UUIDs, which layout() doesn't show.
        const Timeline before = timeline();
        active() = c.active;
        timelineRequest(c.modifier);
        // An empty list can't be a real outcome here, as none of these requests removes shots; so
        // it can mark the rows that must do nothing.
        if (c.after.empty()) {
            EXPECT_EQ(timeline(), before);
            EXPECT_FALSE(history().canUndo());
            continue;
        }
        EXPECT_EQ(layout(), c.after);
        EXPECT_EQ(timeline().scenes[c.changedSceneIndex].uuid, before.scenes[c.keptSceneIndex].uuid);
        for (std::size_t i = 0; i < timeline().scenes.size(); ++i)
            EXPECT_EQ(timeline().scenes[i].name, std::to_string(i + 1));
        // Merging and splitting move shots between scenes but must not change which one is active.
        EXPECT_EQ(active(), c.active);
        history().undo();
        EXPECT_EQ(timeline(), before);
        history().redo();
        EXPECT_EQ(layout(), c.after);
    }
}

TEST_F(EditTest, RemoveSceneOfTheActiveShotLeavesNoActiveShot) {
    makeTimeline({2, 1});
    active() = "A";
    timelineRequest(TimelineModifier::RemoveScene);  // without a scene: nothing
    EXPECT_FALSE(history().canUndo());
    timelineRequest(TimelineModifier::RemoveScene, timeline().scenes[0].uuid);
    EXPECT_EQ(layout(), (std::vector<std::string>{"C"}));
    // A went with its scene, so no shot is active; the active shot doesn't pass on to C.
    EXPECT_FALSE(active());
    history().undo();
    EXPECT_EQ(active(), "A");
}

// ---- Context menu ----

TEST_F(EditTest, EveryContextMenuKindFromATable) {
    using K = TimelineContextMenuModifier;
    // The three clipboard contents and the reference carry different values (saturation 0.5, 0.6
    // and 0.7, and a different flag in each look), so a paste that reads the wrong source fails
    // the comparison.
    CDLValue copiedCdl = CDLValue::identity();
    copiedCdl.saturation = 0.5;
    CMParams copiedLook;
    copiedLook.crunchFlag = true;
    GradingParams copiedBoth;
    copiedBoth.cdl.saturation = 0.6;
    copiedBoth.showLookIntensity = 0.3f;
    copiedBoth.cmParams.tempFlag = true;
    GradingParams reference;
    reference.cdl.saturation = 0.7;
    reference.showLookIntensity = 0.4f;
    reference.cmParams.satFlag = true;

    // Names the source whose values the changed shots must hold afterwards; the check further down
    // builds the expected shot from it.
    enum class Paste { None, Cdl, Look, Both, Reference };
    struct Case {
        K kind;
        // The shot the menu was opened on. Without one, the scene match uses the scene of the
        // active shot, ABC, while the look paste to a scene changes nothing.
        std::optional<std::string> context;
        Paste paste;
        // One letter per shot, looked up by UUID. A look paste to the scene of A lists just AB
        // because C is locked, while the paste to all shots lists C and D too.
        std::string changed;  // shots that change
        // One inner list per expected call of MatchSelectedShots; an empty outer list means it
        // isn't called.
        std::vector<Names> matched;
    };
    // Scenes ABC | DE; A selected, B active, C and D locked.
    const Case cases[] = {
        {K::MatchOnlyThisShotToReference, "D", Paste::None, "", {}},  // posted without a region, below
        {K::MatchOnlyThisShotToReference, {}, Paste::None, "", {}},
        {K::MatchSelectedShotsToReference, {}, Paste::None, "", {{"A", "B"}}},
        {K::MatchSceneToReference, "E", Paste::None, "", {{"D", "E"}}},
        {K::MatchSceneToReference, {}, Paste::None, "", {{"A", "B", "C"}}},
        {K::MatchAllShotsToReference, {}, Paste::None, "", {{"A", "B", "C", "D", "E"}}},
        {K::CopyGrade, "D", Paste::None, "", {}},
        {K::PasteCopiedGradeToSelectedShots, {}, Paste::Cdl, "AB", {}},
        {K::PasteCopiedGradeToScene, "E", Paste::Cdl, "DE", {}},
        {K::PasteCopiedGradeToAllShots, {}, Paste::Cdl, "ABCDE", {}},
        {K::CopyShowlook, "D", Paste::None, "", {}},
        {K::PasteShowlookToSelectedShots, {}, Paste::Look, "AB", {}},
        {K::PasteShowlookToScene, "A", Paste::Look, "AB", {}},
        {K::PasteShowlookToScene, {}, Paste::Look, "", {}},
        {K::PasteShowlookToAllShots, {}, Paste::Look, "ABCDE", {}},
        {K::PasteReferenceGradeToSelectedShots, {}, Paste::Reference, "AB", {}},
        {K::PasteReferenceGradeToScene, "D", Paste::Reference, "DE", {}},
        {K::PasteReferenceGradeToAllShots, {}, Paste::Reference, "ABCDE", {}},
        {K::DeleteShot, "E", Paste::None, "", {}},
        {K::CopyGradeAndShowlook, "D", Paste::None, "", {}},
        {K::PasteGradeAndShowlookToSelectedShots, {}, Paste::Both, "AB", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        project() = ProjectState();
        history().clear();
        clipboard().clearAll();
        control().matched.clear();
        // Set again for each row, beside the clipboard, as the reference pastes take their grade
        // from the controller.
        control().reference = reference;
        makeTimeline({3, 2});
        select({"A"});
        active() = "B";
        shot("C").showLookLocked = true;
        shot("D").showLookLocked = true;
        // Gives D a grade unlike the other shots, so the copy rows can show that they took the
        // values from D and not from the active shot B.
        shot("D").CDL.saturation = 1.5;
        shot("D").showLookIntensity = 0.9f;
        // The contents lie side by side under their own ids, so a paste has to pick the one of its
        // kind.
        clipboard().set({copiedCdl}, ClipBoard::ContentId::kGrading);
        clipboard().set({copiedLook}, ClipBoard::ContentId::kCmParams);
        clipboard().set({copiedBoth}, ClipBoard::ContentId::kGradingAndCmParams);
        const Timeline before = timeline();

        // The recorder outlives a row, and the check below expects exactly one message.
        h.system(Target_FrameAnalysis).clear();
        contextRequest(c.kind, c.context);
        EXPECT_EQ(control().matched, c.matched);
        if (c.kind == K::MatchOnlyThisShotToReference && c.context) {
            // The whole frame of the one shot: no matching region goes with it.
            const auto& sent = h.system(Target_FrameAnalysis).messages();
            ASSERT_EQ(sent.size(), 1u);
            // The pointer form of any_cast gives null for another payload type instead of
            // throwing, so the test can fail with a plain message.
            const auto* match = std::any_cast<uievent::MatchMultipleFrameWithReference>(&sent[0].payload);
            ASSERT_NE(match, nullptr);
            EXPECT_EQ(match->shotUUIDs, std::vector<std::string>{*c.context});
            EXPECT_FALSE(match->matchingRegionParams.has_value());
        }

        // Walks the old timeline, not the new one, so that a deleted shot is visited as well and
        // can be found missing.
        ForEachShotApplyFunConst(before, [&](const Shot& old) {
            SCOPED_TRACE(old.uuid);
            const Shot* now = GetShot(old.uuid, std::as_const(timeline()));
            if (c.kind == K::DeleteShot && old.uuid == *c.context) {
                EXPECT_EQ(now, nullptr);
                // Leaves the lambda for this shot only; the walk goes on with the others. The same
                // holds for the ASSERT below.
                return;
            }
            ASSERT_NE(now, nullptr);
            const bool changed = c.changed.find(old.uuid) != std::string::npos;
            // Starts from the old shot and replaces just what the paste may touch, so a change to
            // some other field fails the comparison.
            Shot expected = old;
            if (changed) switch (c.paste) {
                    case Paste::Cdl: expected.CDL = copiedCdl; break;
                    case Paste::Look:
                        // the selection and scene pastes keep locked looks
                        if (!(old.showLookLocked && c.kind != K::PasteShowlookToAllShots))
                            expected.cmParam = copiedLook;
                        break;
                    case Paste::Both:
                    case Paste::Reference: {
                        // These pastes replace the look of a locked shot too: D is locked, yet the
                        // reference paste to its scene must change it.
                        const GradingParams& g = c.paste == Paste::Both ? copiedBoth : reference;
                        expected.CDL = g.cdl;
                        expected.showLookIntensity = g.showLookIntensity;
                        expected.cmParam = g.cmParams;
                        break;
                    }
                    case Paste::None: break;
                }
            EXPECT_TRUE(*now == expected);
        });
        if (c.kind == K::CopyGrade) {
            EXPECT_EQ(std::any_cast<CDLValue>(clipboard().get(ClipBoard::ContentId::kGrading)[0]).saturation, 1.5);
        }
        if (c.kind == K::CopyShowlook) {
            // D still has the default look, so the copy must have replaced the one with crunchFlag
            // that was put on the clipboard above.
            EXPECT_TRUE(std::any_cast<CMParams>(clipboard().get(ClipBoard::ContentId::kCmParams)[0]) == CMParams{});
        }
        if (c.kind == K::CopyGradeAndShowlook) {
            const auto g = std::any_cast<GradingParams>(clipboard().get(ClipBoard::ContentId::kGradingAndCmParams)[0]);
            EXPECT_EQ(g.cdl.saturation, 1.5);
            EXPECT_FLOAT_EQ(g.showLookIntensity, 0.9f);
            // The copied grade must not carry along a link to one of the source shot's versions.
            EXPECT_FALSE(g.activeVersion);
        }

        // A deletion leaves the changed column empty, so it is named here on its own.
        const bool recorded = !c.changed.empty() || c.kind == K::DeleteShot;
        ASSERT_EQ(history().canUndo(), recorded);
        if (!recorded) continue;
        const Timeline after = timeline();
        history().undo();
        EXPECT_EQ(timeline(), before);
        history().redo();
        EXPECT_EQ(timeline(), after);
        if (c.kind != K::DeleteShot) {  // the clipboard keeps what was pasted
            // Takes the paste back through a posted request, then pastes a second time. Reaching
            // the same timeline shows that the first paste didn't use up or alter its source.
            edit(EditModifier::Undo);
            contextRequest(c.kind, c.context);
            EXPECT_EQ(timeline(), after);
        }
    }
}

TEST_F(EditTest, MatchOfTheSelectionWithoutAnActiveShotExplains) {
    // Sent before a timeline exists, so the box asks for media. The second request finds a shot
    // but no active one and gets the other text.
    contextRequest(TimelineContextMenuModifier::MatchSelectedShotsToReference);
    makeTimeline({1});
    contextRequest(TimelineContextMenuModifier::MatchSelectedShotsToReference);
    ASSERT_EQ(h.ui().shownBoxes().size(), 2u);
    for (const MessageBoxPars& box : h.ui().shownBoxes()) {
        EXPECT_EQ(box.title, "Unable to run action");
        EXPECT_EQ(box.icon, 1);
    }
    EXPECT_EQ(h.ui().shownBoxes()[0].text, "To perform AI Match, either import media or open an existing project.");
    EXPECT_EQ(h.ui().shownBoxes()[1].text, "To perform AI Match, please select a shot on the timeline.");
    EXPECT_TRUE(control().matched.empty());
}

TEST_F(EditTest, DeleteShotAnsweredNoChangesNothing) {
    makeTimeline({1, 1});
    // Holds for one box: the same request at the end of the test is answered "Yes" without being
    // told so.
    h.ui().pressButton("No");
    contextRequest(TimelineContextMenuModifier::DeleteShot, "A");
    ASSERT_EQ(h.ui().shownBoxes().size(), 1u);
    EXPECT_EQ(h.ui().shownBoxes()[0].text, "Are you sure that you want to delete this clip? ");
    EXPECT_EQ(layout(), (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(history().canUndo());
    contextRequest(TimelineContextMenuModifier::DeleteShot, "A");  // "Yes"
    EXPECT_EQ(layout(), (std::vector<std::string>{"B"}));
    // The scene of A is removed along with its last shot, so B's scene moves up and is renamed
    // from 2 to 1.
    EXPECT_EQ(timeline().scenes[0].name, "1");
}

}  // namespace
