// Every undoable command, run through the real general controller, tells the
// UI and the player what it changed, on do, undo and redo alike: the channel
// calls and player requests are recorded in one sequence and compared, per
// command, with what the command changes.
#include "GenProjectSupport.h"

#include "app-context/grading/App_Grading.h"
#include "app-context/general/ClipBoard.h"
#include "app-context/aireference/RefData.h"
#include "app-context/context/UIState.h"
#include "app-context/events/AnalysisEvents.h"
#include "app-context/events/EditEvents.h"
#include "app-context/events/GradingEvents.h"
#include "app-context/events/LookEvents.h"
#include "app-context/player/App_Player.h"

#include <functional>
#include <map>

namespace vxai::testing {
namespace {

using Tokens = std::vector<std::string>;

// The recorded calls that say what a command refreshed, as short tokens, runs
// of the same token folded into one (the grade view sets several sliders).
Tokens Landmarks(const ChannelRecorder& recorder) {
    // Channels missing from this map leave the token empty and are skipped, so a call on an
    // unlisted channel never shows up in a row's expected sequence. To make the table check a new
    // channel, add it here and to the rows whose commands call it.
    static const std::map<std::string, std::string> tokens = {
        {"rebuildTimelineFn", "timeline"},
        {"activeShotChanged", "active"},
        {"chromaloomActiveShotFn", "look"},
        {"disableChromaloomControlsFn", "noLook"},
        {"updateSliderFn", "grade"},
        {"updateShotSettingsFn", "settings"},
        {"selectedShotsIdtFn", "idtBox"},
        {"refreshShotImageFn", "picture"},
        {"refreshVersionsFn", "versions"},
        {"setLookLockedFn", "lock"},
        {"fileActionsEnabledFn", "menus"},
        {"exposureParamsFn", "exposure"},
        {"matchingRegionParamsFn", "region"},
        {"updateScopesFn", "scopesCleared"},
    };
    Tokens out;
    // Walks by index because argsOf reads the arguments of a call by its position in the
    // recording.
    for (std::size_t i = 0; i < recorder.calls().size(); ++i) {
        const std::string& name = recorder.calls()[i].channel;
        std::string token;
        // The request's number becomes part of the token, so a request recorded as 6 reads
        // "player6" and differs from "player0". Two different requests in a row therefore stay two
        // tokens.
        if (name == "player.requestUpdate")
            token = "player" + std::to_string(std::get<0>(recorder.argsOf<int>(i)));
        else if (auto it = tokens.find(name); it != tokens.end())
            token = it->second;
        // Compares with the last token kept, not the last call seen. Two slider calls with an
        // unlisted channel between them still fold into one "grade", while grade, look, grade
        // stays three tokens. A repeated call is thus invisible here; tests that care about the
        // number of calls count them directly.
        if (!token.empty() && (out.empty() || out.back() != token)) out.push_back(token);
    }
    return out;
}

// Takes the left side by value, so a shared constant such as kMenus can start a chain without
// being changed. Both sides must already be Tokens, as a bare brace list can't be an operand.
Tokens operator+(Tokens a, const Tokens& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The dependent state of an active shot, with the player update asked for.
Tokens Dependent(int player) { return {"active", "player" + std::to_string(player), "look", "grade", "settings", "idtBox"}; }
// The same without an active shot.
Tokens NoActiveShot(int player) { return {"active", "player" + std::to_string(player), "noLook", "idtBox"}; }
// Constants in one source file are initialised in the order they are defined, so this one has to
// stand above the sequences built from it, and all of them above the table of rows.
const Tokens kMenus = {"menus"};
// A timeline replaced with the active shot still in it.
const Tokens kTimeline = Tokens{"player6", "timeline"} + Dependent(0) + kMenus;
// A timeline replaced without the active shot.
const Tokens kTimelineWithoutActive = Tokens{"player6", "scopesCleared", "timeline"} + NoActiveShot(0) + kMenus;
// A grade change of the active shot: the dependent state's player update is its only one.
const Tokens kGrade = Tokens{"grade"} + Dependent(0) + Tokens{"picture"} + kMenus;

// Every test on this fixture starts after one import, which is itself an undoable command. An undo
// with no other command before it therefore takes back the import.
class CommandRefreshTest : public GenProjectTest {
public:
    // The table's rows drive the fixture from outside.
    using GenProjectTest::clip;
    using GenProjectTest::h;
    using GenProjectTest::importMedia;
    using GenProjectTest::project;
    using GenProjectTest::send;

    void SetUp() override {
        GenProjectTest::SetUp();
        importMedia({clip("a.mov"), clip("b.mov")});  // one scene: A (active), B
        // Fatal, because the next lines index both shots. A fatal failure in SetUp also keeps
        // GoogleTest from running the test body.
        ASSERT_EQ(shots().size(), 2u);
        // Keeps the ids as strings of its own, so they remain usable for lookups after a command
        // has removed or replaced the shots in the timeline.
        a = shots()[0]->uuid;
        b = shots()[1]->uuid;
    }

    // The default mode makes the clicked shot the active one. Rows that need more than one shot
    // selected pass Toggle instead.
    void click(const std::string& uuid, SelectionToggleMode mode = SelectionToggleMode::Single) {
        send(uievent::TimelineShotSelectionToggled{uuid, mode});
    }
    // Undo and redo sent this way travel as user requests through the controller, whereas RunRow
    // calls the command history directly.
    void edit(EditModifier modifier) { send(uievent::EditModifierRequest{modifier, std::nullopt}); }
    void contextMenu(TimelineContextMenuModifier kind, const std::optional<std::string>& shot) {
        send(uievent::TimelineContextMenuRequest{kind, shot});
    }
    // A current reference whose grade has saturation 0.8.
    void setReference() {
        RefData ref;
        // An ungraded shot shows saturation 1.0, so 0.8 makes it visible whether the reference
        // grade was applied.
        ref.params.cdl.saturation = 0.8;
        h.general().setReferenceData(&ref);
    }
    // Empty when no shot is active, as after the undo of the first import.
    std::optional<std::string> active() { return h.context().getUIState().timeline.activeShotUuid; }

    // Ids of the two imported shots in timeline order; a is the active one when a test begins.
    std::string a, b;
};

// One command with the token sequences expected after doing, undoing and redoing it. The name also
// serves as the test's name, so it must stay unique once everything but letters and digits is
// removed.
struct Row {
    std::string name;
    // May be null when the two imported shots are all the command needs.
    std::function<void(CommandRefreshTest&)> setup;  // may record commands of its own
    // Must be set, and must record exactly one command, since RunRow undoes a single step and then
    // expects the state from before the action.
    std::function<void(CommandRefreshTest&)> action;
    Tokens done, undone, redone;
};

// GoogleTest prints a parameter through this operator; without it a failing row would be reported
// as raw bytes instead of its name.
std::ostream& operator<<(std::ostream& os, const Row& row) { return os << row.name; }

// The parameter is added in a subclass so that the plain TEST_F tests on CommandRefreshTest need
// no row.
class CommandRefreshTable : public CommandRefreshTest, public ::testing::WithParamInterface<Row> {};

// Joined text puts the whole expected and actual sequence on one line of a failure message. No
// token contains a space, so equal strings mean equal sequences.
std::string Join(const Tokens& tokens) {
    std::string s;
    for (const auto& t : tokens) s += t + " ";
    return s;
}

// The saved callback returns the state as text. It is taken before and after the action, then
// compared again after undo and redo, so a row checks both what was announced and what was
// restored.
void RunRow(CommandRefreshTest& t, ChannelRecorder& recorder, CommandHistory& history, const Row& row,
            const std::function<std::string()>& saved) {
    if (row.setup) row.setup(t);
    // Taken after the setup, because the setup may record commands that the single undo below must
    // leave in place.
    const std::string before = saved();
    // Drops the calls made by the fixture and the setup, leaving only those of the action. The
    // same is done before undo and redo, so each phase is compared by itself.
    recorder.clear();
    row.action(t);
    // Fatal, so the undo below is not reached with an empty history.
    ASSERT_TRUE(history.canUndo());
    EXPECT_EQ(Join(Landmarks(recorder)), Join(row.done)) << "do";
    const std::string after = saved();
    EXPECT_NE(after, std::string());

    recorder.clear();
    history.undo();
    EXPECT_EQ(Join(Landmarks(recorder)), Join(row.undone)) << "undo";
    // An action that recorded two commands would fail here if the first one changed the saved
    // state, because only the last is undone.
    EXPECT_EQ(saved(), before);

    recorder.clear();
    history.redo();
    EXPECT_EQ(Join(Landmarks(recorder)), Join(row.redone)) << "redo";
    EXPECT_EQ(saved(), after);
}

using C = CommandRefreshTest;
using K = TimelineContextMenuModifier;

// For commands that announce the same things in all three phases. Commands that remove the active
// shot can't use it: their undo brings the shot back and so expects a different sequence.
Row Same(std::string name, std::function<void(C&)> setup, std::function<void(C&)> action, Tokens all) {
    return Row{std::move(name), std::move(setup), std::move(action), all, all, all};
}

// The rows are built before any fixture exists, so their lambdas capture nothing and receive the
// running fixture as an argument.
const std::vector<Row> kRows = {
    Same("Change Selection", nullptr, [](C& t) { t.click(t.b); }, Dependent(3) + kMenus + Tokens{"exposure"}),
    Same("Timeline Select All", nullptr, [](C& t) { t.edit(EditModifier::SelectAll); }, kTimeline),
    Same("Timeline De-select All", [](C& t) { t.click(t.b, SelectionToggleMode::Toggle); },
         [](C& t) { t.edit(EditModifier::DeselectAll); }, kTimeline),
    Same("Paste Shots", [](C& t) { t.edit(EditModifier::Copy); }, [](C& t) { t.edit(EditModifier::Paste); },
         kTimeline),
    Row{"Timeline Remove Selection", [](C& t) { t.click(t.b, SelectionToggleMode::Toggle); },
        [](C& t) { t.edit(EditModifier::Delete); }, kTimelineWithoutActive, kTimeline, kTimelineWithoutActive},
    Same("Timeline Merge Scene Left", [](C& t) { t.importMedia({t.clip("c.mov")}); },
         [](C& t) { t.send(uievent::TimelineModifierRequest{TimelineModifier::MergeSceneLeft, std::nullopt}); },
         kTimeline),
    Same("Timeline Merge Scene Right", [](C& t) { t.importMedia({t.clip("c.mov")}); t.click(t.a); },
         [](C& t) { t.send(uievent::TimelineModifierRequest{TimelineModifier::MergeSceneRight, std::nullopt}); },
         kTimeline),
    Same("Timeline Add Scene Marker", [](C& t) { t.click(t.b); },
         [](C& t) { t.send(uievent::TimelineModifierRequest{TimelineModifier::AddSceneMarker, std::nullopt}); },
         kTimeline),
    Row{"Timeline Remove Scene", nullptr,
        [](C& t) {
            // Copies the id out before sending, since the request removes the scene it was read
            // from. Both shots are in this scene, so no active shot is left until the undo.
            const std::string scene = t.project().timeline.scenes.front().uuid;
            t.send(uievent::TimelineModifierRequest{TimelineModifier::RemoveScene, scene});
        },
        kTimelineWithoutActive, kTimeline, kTimelineWithoutActive},
    Same("Apply Grading", [](C& t) { t.setReference(); },
         [](C& t) { t.send(uievent::GradingModifierRequest{GradingModifier::ApplyToAll}); }, kTimeline),
    Same("Reset Grading", nullptr,
         [](C& t) { t.send(uievent::GradingModifierRequest{GradingModifier::ResetAll}); },
         Tokens{"player7", "timeline"} + Dependent(0) + kMenus + Tokens{"exposure", "region"}),
    Same("Change Idts", nullptr, [](C& t) { t.send(uievent::IdtChangedFromMediaPlayer{"idt-x"}); }, kTimeline),
    Same("Change Idts(Automatic)", [](C& t) { t.send(uievent::IdtChangedFromMediaPlayer{"idt-x"}); },
         [](C& t) { t.send(uievent::IdtSetToAutomaticFromMediaPlayer{}); }, kTimeline),
    Same("Paste Copied Grade to all Shots",
         [](C& t) {
             // Gives A a grade other than identity before copying, so the paste has something to
             // bring to B.
             t.send(uievent::ChangeCDL{[] { CDLValue c = CDLValue::identity(); c.contrast = 1.4; return c; }()});
             t.contextMenu(K::CopyGrade, t.a);
         },
         [](C& t) { t.contextMenu(K::PasteCopiedGradeToAllShots, t.b); }, kTimeline),
    Same("Paste Showlook to Scene", [](C& t) { t.contextMenu(K::CopyShowlook, t.a); },
         [](C& t) { t.contextMenu(K::PasteShowlookToScene, t.b); }, kTimeline),
    Same("Paste Copied Grade and showlook to Selected Shots", [](C& t) { t.contextMenu(K::CopyGradeAndShowlook, t.b); },
         [](C& t) { t.contextMenu(K::PasteGradeAndShowlookToSelectedShots, t.a); }, kTimeline),
    Same("Paste Reference Grading to all Shots", [](C& t) { t.setReference(); },
         [](C& t) { t.contextMenu(K::PasteReferenceGradeToAllShots, t.a); }, kTimeline),
    Same("Timeline Delete Shot", nullptr, [](C& t) { t.contextMenu(K::DeleteShot, t.b); }, kTimeline),
    Same("Import Media", nullptr, [](C& t) { t.importMedia({t.clip("c.mov")}); },
         Tokens{"player6", "timeline"} + Dependent(3) + kMenus + Tokens{"exposure"}),
    Same("Change Grading", nullptr,
         [](C& t) {
             CDLValue cdl = CDLValue::identity();
             cdl.saturation = 1.3;
             t.send(uievent::ChangeCDL{cdl});
         },
         kGrade),
    Same("Create Snapshot", nullptr, [](C& t) { t.send(uievent::CreateSnapshot{}); }, Tokens{"versions", "menus"}),
    Same("Delete Snapshot", [](C& t) { t.send(uievent::CreateSnapshot{}); },
         [](C& t) {
             // The snapshot gets its id while the setup runs, so the id is looked up here. front()
             // relies on the setup having created that snapshot.
             const Shot* s = t.project().findShotByUUID(t.a);
             t.send(uievent::DeleteShotVersions{t.a, {s->versions.front().uuid}});
         },
         Tokens{"versions", "menus"}),
    Same("Apply Showlook", nullptr,
         [](C& t) {
             // The expected tokens put the menus ahead of the timeline, the reverse of kTimeline.
             // Order is part of the comparison, so moving either call breaks the row.
             CMParams look;
             look.crunchAmount = 0.4;
             t.send(uievent::ShowLookUpdateRequest{look, true});
         },
         Tokens{"menus", "timeline"} + Dependent(0)),
    Same("Lock Showlooks", nullptr,
         [](C& t) { t.send(uievent::ShowlookModifierRequest{ShowlookModification::LockShot, std::nullopt, false}); },
         Tokens{"lock", "menus"}),
    Same("Change Exposure", nullptr, [](C& t) { t.send(uievent::MediaPlayerExposureEnabled{true}); },
         Tokens{"exposure", "menus"}),
    Same("Change Matching Region", [](C& t) { t.setReference(); },
         [](C& t) { t.send(uievent::MatchingRegionEnabled{true}); }, Tokens{"region", "menus"}),
    Same("Change IDT", nullptr, [](C& t) { t.send(uievent::IdtChanged{"idt-y", t.a}); },
         Tokens{"picture", "player0", "menus"}),
    Same("Change ODT", nullptr, [](C& t) { t.send(uievent::OdtChanged{"odt-x"}); },
         Tokens{"timeline", "player0", "menus"}),
    Same("Perform Style Transfer", nullptr,
         [](C& t) {
             // The completion message is built by hand, so the command runs without a matching
             // job. The result points to its shot by carrying A's id as the source name.
             msg::MatchShotsToReferenceCompleted::StyleTransferResult r;
             r.refCreateParams.sourceName = t.a;
             r.versionUuid = "V-A";
             r.match.timeStamp = 0.25f;
             t.send(msg::MatchShotsToReferenceCompleted{{r}, false, {}});
         },
         Tokens{"versions", "menus", "timeline"} + Dependent(0) + Tokens{"exposure"}),
};

TEST_P(CommandRefreshTable, RefreshesOnDoUndoAndRedo) {
    // The state is the project's JSON, a bar and the active shot's id, or "-" when there is none.
    // A command that restores the project but leaves the wrong shot active therefore fails too.
    RunRow(*this, h.recorder(), *h.context().getCommandHistory(), GetParam(),
           [this] { return project().serialize().dump() + "|" + active().value_or("-"); });
}

INSTANTIATE_TEST_SUITE_P(EveryUndoableCommand, CommandRefreshTable, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "Change Idts(Automatic)" becomes "ChangeIdtsAutomatic".
                             std::string name;
                             // The cast matters because std::isalnum is undefined for negative
                             // values, which a plain char can hold.
                             for (char c : info.param.name)
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

// ---- What the user sees and keeps -----------------------------------------------------------------------------

class DataKeptTest : public CommandRefreshTest {
protected:
    // The message is only queued by the send; draining the bus makes sure the edit has been
    // handled before the test reads the result.
    void slider(UIValueID id, float value) {
        SendToAppAsync(Message{Target_Grading, uievent::ValueChanged{id, value}}, 0);
        h.drainBus();
    }
    float sliderValue(UIValueID id) { return h.context().getUIState().tab.sliders.at(id).value; }
    // Looks the shot up afresh on each call and dereferences the result unchecked, so the id must
    // belong to a shot in the project.
    const Shot& shot(const std::string& uuid) { return *project().findShotByUUID(uuid); }
    // Saves the project under a new numbered name and returns the file.
    fs::path saveCopy() {
        // The number is raised before use, giving step1, step2 and so on. No name repeats within a
        // test, which matters because the files are compared only at the end.
        const fs::path file = tmp / ("step" + std::to_string(++_saves) + ".vxp");
        save(file);
        EXPECT_TRUE(fs::exists(file));
        return file;
    }

private:
    // GoogleTest creates a new fixture for each test, so the numbering restarts every time.
    int _saves = 0;
};

TEST_F(DataKeptTest, EditsAfterAClickOrAnApplyKeepEveryShotsGrade) {
    // steps[0] is the state before any edit, and each undoable edit below is followed by exactly
    // one save. steps[i] is thus the state after i edits, which the undo and redo loops depend on.
    std::vector<fs::path> steps{saveCopy()};
    slider(UIValueID::kSlider0, 1.5f);  // A's saturation
    steps.push_back(saveCopy());
    click(b);
    steps.push_back(saveCopy());
    EXPECT_FLOAT_EQ(sliderValue(UIValueID::kSlider0), 1.0f);  // the grade view shows B
    // Moves the slider from the value it shows: 1.0 becomes 1.01. Had the view still held A's 1.5,
    // B would end up at 1.51.
    slider(UIValueID::kSlider0, sliderValue(UIValueID::kSlider0) + 0.01f);
    steps.push_back(saveCopy());
    EXPECT_DOUBLE_EQ(shot(a).CDL.saturation, 1.5);
    // Needs a tolerance because 1.01 has no exact float form, while A's 1.5 does and can be
    // compared exactly.
    EXPECT_NEAR(shot(b).CDL.saturation, 1.01, 1e-6);

    // Setting the reference gets no save of its own, so the test counts on it adding no undo step.
    setReference();
    send(uievent::GradingModifierRequest{GradingModifier::ApplyToSelected});  // B is active
    steps.push_back(saveCopy());
    EXPECT_NEAR(shot(b).CDL.saturation, 0.8, 1e-6);
    EXPECT_NEAR(sliderValue(UIValueID::kSlider0), 0.8f, 1e-6);
    // Edits another value right after the apply. If the grade view still held the old 1.01, this
    // edit could write it back over the applied 0.8.
    slider(UIValueID::kSlider1, 1.2f);  // B's contrast
    steps.push_back(saveCopy());
    EXPECT_NEAR(shot(b).CDL.saturation, 0.8, 1e-6);
    EXPECT_NEAR(shot(b).CDL.contrast, 1.2, 1e-6);
    EXPECT_DOUBLE_EQ(shot(a).CDL.saturation, 1.5);

    // Undo each step back to the start, then redo each: every project state
    // saved on the way comes back, byte for byte and as the same JSON.
    std::vector<std::string> pairs;
    // Six saves give five undos: i = 5 compares with steps[4], and i = 1 with steps[0]. Stopping
    // at i > 0 keeps the unsigned i - 1 from wrapping.
    for (std::size_t i = steps.size() - 1; i > 0; --i) {
        edit(EditModifier::Undo);
        pairs.push_back(saveCopy().string());
        pairs.push_back(steps[i - 1].string());
    }
    for (std::size_t i = 1; i < steps.size(); ++i) {
        edit(EditModifier::Redo);
        pairs.push_back(saveCopy().string());
        pairs.push_back(steps[i].string());
    }
    // The arguments alternate between the file just saved and the one expected. JSON is compared
    // before bytes, so a failure tells changed content from changed formatting. A failed assertion
    // ends the script before it prints "ok".
    EXPECT_EQ(python(R"(import json, sys
files = sys.argv[1:]
for got, want in zip(files[0::2], files[1::2]):
    g, w = open(got, 'rb').read(), open(want, 'rb').read()
    assert json.loads(g) == json.loads(w), (got, want)
    assert g == w, ('bytes differ', got, want)
print('ok')
)",
                     pairs),
              "ok\n");
}

// Undo of the first import leaves an empty project: no active shot, the
// scopes cleared, the player reopened on nothing.
TEST_F(CommandRefreshTest, UndoOfTheFirstImportClearsTheViewer) {
    h.recorder().clear();
    // The import in SetUp is the only command so far, so one undo empties the project.
    edit(EditModifier::Undo);
    EXPECT_TRUE(project().timeline.scenes.empty());
    EXPECT_FALSE(active());
    EXPECT_EQ(Join(Landmarks(h.recorder())),
              Join(Tokens{"player6", "scopesCleared", "timeline"} + NoActiveShot(3) + kMenus + Tokens{"exposure"}));
    h.recorder().clear();
    edit(EditModifier::Redo);
    // The redo must bring back the same shot under its old id; importing afresh with new ids would
    // fail here.
    EXPECT_EQ(active(), std::optional<std::string>(a));
    EXPECT_EQ(Join(Landmarks(h.recorder())),
              Join(Tokens{"player6", "timeline"} + Dependent(3) + kMenus + Tokens{"exposure"}));
}

TEST_F(CommandRefreshTest, AClickLoadsTheShotAndItsUndoRestoresThePreviousOneWithItsExposureTool) {
    // Recorded as a command of its own, before the click, so the single undo further down takes
    // back only the click and the tool should be on again.
    send(uievent::MediaPlayerExposureEnabled{true});
    ASSERT_TRUE(h.context().getUIState().exposure.enabled);
    CDLValue graded = CDLValue::identity();
    graded.saturation = 1.25;
    // Written straight into the project, without a command, so it adds no undo step. The slider
    // can then show 1.25 only if the click loaded B's grade.
    project().findShotByUUID(b)->CDL = graded;

    h.recorder().clear();
    h.player().clear();
    click(b);
    EXPECT_EQ(active(), std::optional<std::string>(b));
    EXPECT_EQ(h.player().requests().front(), UpdateRequest::FirstFrame);  // the player loads B
    // Counted directly because the folded tokens would hide a second call.
    EXPECT_EQ(channelCalls("activeShotChanged"), 1);
    // Finds the last call on a channel, which is what the UI was left with. It returns a position
    // because the argument types differ between channels. If there was no call it records a
    // failure and returns 0, and the test carries on.
    auto lastArgs = [&](const std::string& channel) -> std::size_t {
        const auto& calls = h.recorder().calls();
        for (std::size_t i = calls.size(); i-- > 0;)
            if (calls[i].channel == channel) return i;
        ADD_FAILURE() << channel << " was not called";
        return 0;
    };
    EXPECT_EQ(std::get<0>(h.recorder().argsOf<std::optional<std::string>>(lastArgs("chromaloomActiveShotFn"))),
              std::optional<std::string>(b));
    EXPECT_EQ(std::get<0>(h.recorder().argsOf<std::string>(lastArgs("updateShotSettingsFn"))), b);
    EXPECT_FLOAT_EQ(h.context().getUIState().tab.sliders.at(UIValueID::kSlider0).value, 1.25f);
    EXPECT_FALSE(h.context().getUIState().exposure.enabled);  // the tool belongs to the shot it was drawn on
    // Checks what the UI was last told as well as the stored state above, as the two could differ.
    EXPECT_FALSE(std::get<0>(h.recorder().argsOf<ExposureParams>(lastArgs("exposureParamsFn"))).enabled);

    h.recorder().clear();
    h.player().clear();
    edit(EditModifier::Undo);
    EXPECT_EQ(active(), std::optional<std::string>(a));
    EXPECT_EQ(h.player().requests().front(), UpdateRequest::FirstFrame);
    EXPECT_EQ(std::get<0>(h.recorder().argsOf<std::optional<std::string>>(lastArgs("chromaloomActiveShotFn"))),
              std::optional<std::string>(a));
    EXPECT_FLOAT_EQ(h.context().getUIState().tab.sliders.at(UIValueID::kSlider0).value, 1.0f);
    EXPECT_TRUE(h.context().getUIState().exposure.enabled);
    EXPECT_TRUE(std::get<0>(h.recorder().argsOf<ExposureParams>(lastArgs("exposureParamsFn"))).enabled);
}

// Each way of changing the active shot's grade redraws the player once and the
// shot's picture, and enables Save again after a save (the colour-tune popup's
// result: GradingFlowTest).
TEST_F(DataKeptTest, GradeEditsRedrawThePlayerOnceAndThePictureAndEnableSave) {
    // The edits run in order on the same project with no undo between them, so each one must
    // change what the earlier ones left behind. Captures by reference are fine as the list is used
    // only within this test.
    const std::vector<std::pair<std::string, std::function<void()>>> edits = {
        {"slider", [&] { slider(UIValueID::kSlider1, 1.3f); }},
        {"printer light", [&] { slider(UIValueID{5}, 10.0f); }},
        {"wheel",
         [&] {
             SendToAppAsync(Message{Target_Grading, uievent::ColorWheelChanged{UIValueID::kGainWheel, 0.7f, {0.1f, 0.0f}}},
                            0);
             h.drainBus();
         }},
        {"show look", [&] {
             CMParams look;
             look.crunchAmount = 0.3;
             send(uievent::CmParamsChanged{look, a});
         }},
        {"CDL", [&] {
             send(uievent::ChangeCDL{[] {
                 CDLValue c = CDLValue::identity();
                 c.temperature = 300.0;
                 return c;
             }()});
         }},
        {"exposure", [&] {
             // Starts from a copy of A's current grade and changes only the luma, so the earlier
             // edits stay and the project is untouched until the message is handled.
             CDLValue c = project().findShotByUUID(a)->CDL;
             c.plValue.luma = 0.2;
             send(msg::MediaPlayerExposureChangeCompleted{h.context().getUIState().exposure, a, c, true, {}});
         }},
    };
    for (const auto& [name, run] : edits) {
        // Adds the edit's name to any failure in this round.
        SCOPED_TRACE(name);
        // Saves at the start of every round, so that an enabled Save afterwards comes from this
        // edit and not from an earlier one.
        save(tmp / "saved.vxp");
        h.recorder().clear();
        h.player().clear();
        const std::string before = project().serialize().dump();
        run();
        EXPECT_NE(project().serialize().dump(), before);
        // One refresh: each request the player takes starts a frame task of its own.
        EXPECT_EQ(std::ranges::count(h.player().requests(), UpdateRequest::Refresh), 1);
        EXPECT_GE(channelCalls("refreshShotImageFn"), 1);
        // Each matching call overwrites the flag, so the last one decides. It starts as false,
        // which makes an edit that never reports the file actions fail as well.
        bool saveEnabled = false;
        for (std::size_t i = 0; i < h.recorder().calls().size(); ++i)
            if (h.recorder().calls()[i].channel == "fileActionsEnabledFn")
                saveEnabled = std::get<1>(h.recorder().argsOf<bool, bool>(i));
        EXPECT_TRUE(saveEnabled);
    }
}

}  // namespace
}  // namespace vxai::testing
