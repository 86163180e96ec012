// The unsaved-changes check, quitting, progress popups, start-up completion
// and the requests of the editing hosts, through the general system.

#include "AppHarness.h"
#include "GenProjectSupport.h"

#include "../hostlinks/HostLinkTestSupport.h"

#include "Core/ColorMatching.h"
#include "app-context/context/LongRunningProcess.h"
#include "app-context/events/LookEvents.h"
#include "app-context/events/ReferenceEvents.h"
#include "app-context/hostlinks/HostLinks.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace vxai::testing {
namespace {

using nlohmann::json;

// One answer to the question about unsaved changes and what follows it: whether the application
// ends, and whether the project counts as saved afterwards. Cancel gives neither, and Discard ends
// the application with the project still marked as changed.
struct QuitCase {
    std::string button;
    bool exits;
    bool saved;
};

class QuitWithChanges : public GenProjectTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitWithChanges, EachButtonDoesWhatItSays) {
    const QuitCase& c = GetParam();
    importMedia({clip("a.mov")});
    const fs::path file = tmp / "Show.vx_ai";
    save(file);
    importMedia({clip("b.mov")});
    h.recorder().clear();

    // The answer is set before the request, because send() drains the bus and the box is shown and
    // answered inside that call.
    h.ui().pressButton(c.button);
    send(uievent::ExitAppRequest{true});
    ASSERT_EQ(boxes().size(), 1u);
    const MessageBoxPars& box = boxes()[0];
    EXPECT_EQ(box.title, "Do you want to save your changes?");
    EXPECT_EQ(box.text, "There are unsaved changes.");
    EXPECT_EQ(box.icon, 4);
    ASSERT_TRUE(box.buttons);
    std::vector<std::string> labels;
    for (const auto& b : *box.buttons) labels.push_back(b.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Save", "Discard", "Cancel"}));

    // Only Save leaves something to do: the general system passes the quit on as a callback
    // through saveProjectThenFn, and the test plays the main window by fetching that callback from
    // the recorded arguments and attaching it to a save. Discard and Cancel are settled already
    // when send() returns.
    if (c.button == "Save") {
        // The main window saves to the current file and then runs the action.
        ASSERT_EQ(channelCalls("saveProjectThenFn"), 1);
        std::function<void()> then;
        for (std::size_t i = 0; i < h.recorder().calls().size(); ++i)
            if (h.recorder().calls()[i].channel == "saveProjectThenFn")
                then = std::get<0>(h.recorder().argsOf<std::function<void()>>(i));
        EXPECT_EQ(channelCalls("exitAppFn"), 0) << "nothing quits before the save";
        send(uievent::MenuFileSaveProject{h.context().getUIState().projectPath, then});
    }
    EXPECT_EQ(channelCalls("exitAppFn"), c.exits ? 1 : 0);
    EXPECT_EQ(h.context().projectStateChanged(), !c.saved);
    EXPECT_EQ(shots().size(), 2u);
}

// The generator turns the button label into the test's name suffix, so a label has to be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Buttons, QuitWithChanges,
                         ::testing::Values(QuitCase{"Save", true, true}, QuitCase{"Discard", true, false},
                                           QuitCase{"Cancel", false, false}),
                         [](const auto& info) { return info.param.button; });

TEST_F(GenProjectTest, QuitWithoutChangesAsksNothing) {
    send(uievent::ExitAppRequest{true});  // empty project
    importMedia({clip("a.mov")});
    save(tmp / "Show.vx_ai");
    send(uievent::ExitAppRequest{true});  // saved project
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(channelCalls("exitAppFn"), 2);
}

TEST_F(GenProjectTest, CancelReachesOnlyTheProcessThatAsked) {
    // Constructing a process posts the request for its popup; it reaches the channel when the bus
    // is drained.
    LongRunningProcess first("First", true, "Progress:");
    LongRunningProcess second("Second", true, "Progress:");
    h.drainBus();
    EXPECT_EQ(channelCalls("spawnLongRunningProcessFn"), 2);
    // The id picks out the process: the cancel carries the one of first, so second keeps running
    // and can still report progress below.
    send(msg::UpdateLongRunningProcess{msg::UpdateLongRunningProcess::eCancel, 0, first.id()});
    EXPECT_TRUE(first.stopRequested());
    EXPECT_FALSE(second.stopRequested());
    EXPECT_EQ(channelCalls("updateLongRunningProcessFn"), 0) << "a cancel is not handed to the popup";
    second.update(0.5f);
    h.drainBus();
    EXPECT_EQ(channelCalls("updateLongRunningProcessFn"), 1);
}

// One test for both outcomes: a loaded colour configuration stays loaded for
// the life of the process.
TEST_F(GenProjectTest, StartUpCompletion) {
    if (IsColorConfigInitialized()) GTEST_SKIP() << "the colour configuration is loaded already";
    fs::create_directories(tmp / "config");
    std::ofstream(tmp / "config" / kPreferencesFileName) << R"({"debugMode": true})";
    uievent::PostInitializeApp start;
    start.configFolder = tmp / "config";
    start.miscFolder = tmp / "Misc";
    // This file does not exist, so the start ends in a box naming it and a call to exitAppFn. The
    // preferences and paths are taken over all the same.
    start.ocioConfigFile = tmp / "missing.ocio";
    start.idtNames = {"REC709 IDT", "ARRI LOG-C"};
    send(start);
    EXPECT_EQ(Preferences::s_prefPath, tmp / "config" / kPreferencesFileName);
    EXPECT_TRUE(h.context().getPreferences().debugMode);
    EXPECT_TRUE(h.context().getUIState().debugMenuEnabled);
    EXPECT_EQ(h.context().getUIState().resourcePaths[7], (tmp / "Misc").string());
    ASSERT_EQ(boxTitles(), std::vector<std::string>{"Colour management could not be started"});
    EXPECT_NE(boxes()[0].text.find((tmp / "missing.ocio").string()), std::string::npos);
    EXPECT_EQ(channelCalls("exitAppFn"), 1);

    // A first start without a preferences file: the defaults, and no file.
    h.recorder().clear();
    const auto config = DefaultOCIOConfigPath();
    ASSERT_TRUE(config);
    start.configFolder = tmp / "fresh";
    start.ocioConfigFile = *config;
    start.idtNames.clear();
    send(start);
    // Clearing the recorder does not clear the boxes: the one counted here is from the failed
    // start, so the good one showed none.
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_EQ(channelCalls("exitAppFn"), 0);
    // The value true read by the first start does not linger: without a file the preferences go
    // back to their defaults.
    EXPECT_FALSE(h.context().getPreferences().debugMode);
    EXPECT_EQ(channelCalls("preferencesChangedFn"), 1);
    EXPECT_EQ(channelCalls("fileActionsEnabledFn"), 1);
    EXPECT_EQ(channelCalls("referenceActionsEnabledFn"), 1);
    EXPECT_FALSE(fs::exists(tmp / "fresh" / kPreferencesFileName));
}

TEST_F(GenProjectTest, WindowStateAndSyncTimesAreWrittenAtOnce) {
    // The file names the four numbers x, y, z and w in the order given here, so the third, 800, is
    // found under z and the fourth, 600, under w.
    send(uievent::MainWindowGeometryUpdated{10, 20, 800, 600});
    send(uievent::ShowMaximizedUpdated{true});
    // The flag picks the time to set: false stores the one of the show looks, true the one of the
    // references, as in the test of the closed dialogs. The other time stays 0.
    send(uievent::LastSyncChanged{1700000000, false});
    const std::string out = python(R"(import json, sys
p = json.load(open(sys.argv[1], encoding='utf-8'))
assert p['lastGeometry'] == {'x': 10, 'y': 20, 'z': 800, 'w': 600}, p['lastGeometry']
assert p['showMaximized'] is True
assert p['lastSyncShowlooks'] == 1700000000 and p['lastSyncReferences'] == 0
print('ok')
)",
                                   {Preferences::s_prefPath->string()});
    EXPECT_EQ(out, "ok\n");
    ASSERT_EQ(channelCalls("lastSyncTimesFn"), 1);
}

// Results that arrive after their popup or dialog was closed: the UI unbinds
// its channels at the close, before the controller hears of it (or never
// opened the dialog at all), and nothing may end.
class DialogsClosed : public GenProjectTest {
protected:
    // Has to happen in the constructor: SetUp() passes the flag to recordAll(), and a change made
    // in the test body would come after the channels were bound.
    DialogsClosed() { dialogsOpen = false; }
};

TEST_F(DialogsClosed, LateResultsAndKeysForClosedPopupsAndDialogsAreDropped) {
    UIState& ui = h.context().getUIState();
    // The state of both popups exists while their channels are unbound, as in the moment between
    // the close in the UI and the controller's hearing of it. A handler that went by the state
    // alone would call a channel nobody has bound.
    ui.colorTune.emplace();
    ui.cmPopup.emplace();
    send(std::make_shared<msg::ColorTunePreviewImageRenderCompleted>());
    send(uievent::ColortuneSelectNext{});
    send(uievent::ColortuneSelectPrevious{});
    send(uievent::ColortuneNextGroup{});
    send(uievent::ColortunePreviousGroup{});
    send(std::make_shared<msg::ChromaloomPreviewImageRenderCompleted>());
    send(uievent::ChromaloomPopupSelectNext{});
    send(uievent::ChromaloomPopupSelectPrevious{});
    send(uievent::ChromaloomPopupNextGroup{});
    send(uievent::ChromaloomPopupPreviousGroup{});
    // A cloud sync ending with the settings dialog closed: the time is still kept.
    send(uievent::LastSyncChanged{1700000000, true});
    EXPECT_EQ(h.context().getPreferences().lastSyncReferences, 1700000000);
    ui.colorTune.reset();
    ui.cmPopup.reset();
    send(std::make_shared<msg::ColorTunePreviewImageRenderCompleted>());
    send(std::make_shared<msg::ChromaloomPreviewImageRenderCompleted>());
    // GoogleTest evaluates the streamed part when the check fails, so front() is not reached on an
    // empty list of calls.
    EXPECT_TRUE(h.recorder().calls().empty()) << h.recorder().callNames().front();
}

// A reference preview that arrives after its reference was replaced or
// cleared is dropped and logged: the scopes keep the newer picture.
TEST_F(GenProjectTest, AReferencePreviewOfAReplacedOrClearedReferenceIsDropped) {
    LogCapture log;
    FakeRenderController& render = *h.context().fakeRenderController();
    // Both references carry the same uid, so the uid cannot tell a late preview from a current
    // one; the ticket handed out for each preview request has to.
    const auto created = [] {
        auto c = std::make_shared<msg::ReferenceCreated>();
        c->refData.params.uid = "REF";
        return c;
    };
    const auto preview = [&](std::size_t i) {
        auto p = std::make_shared<msg::ReferenceScopePreviewCompleted>();
        p->ticket = render.aiRefPreviewTickets.at(i);
        return p;
    };
    send(created());
    send(created());
    ASSERT_EQ(render.aiRefPreviewTickets.size(), 2u);
    h.recorder().clear();
    send(preview(0));
    EXPECT_EQ(channelCalls("referenceScopePreviewFn"), 0);
    send(preview(1));
    EXPECT_EQ(channelCalls("referenceScopePreviewFn"), 1);
    // A null pointer of this message type stands for a cleared reference. Ticket 1 was good a
    // moment ago and is refused from here on, so the count stays at 1.
    send(std::shared_ptr<msg::ReferenceCreated>());  // no reference any more
    send(preview(1));
    EXPECT_EQ(channelCalls("referenceScopePreviewFn"), 1);
    EXPECT_TRUE(log.has("Reference preview dropped: its reference was replaced or cleared meanwhile"));
}

TEST_F(GenProjectTest, PushesNeedALinkedProjectAndShots) {
    // Neither push gets as far as looking for shots: the project is linked to no host, and each
    // request ends in its own box.
    send(uievent::PushToResolve{0});
    send(uievent::PushToPremiere{0});
    EXPECT_EQ(boxTitles(), (std::vector<std::string>{"Not a Resolve project", "Not a Premiere project"}));

    auto& control = dynamic_cast<AppGeneralControl&>(*h.context().getSystem(Target_App)->getControl());
    control.PushSelectedShots({}, uievent::PushMultipleShots::kFinalCutPro);
    ASSERT_EQ(boxes().size(), 3u);
    EXPECT_EQ(boxes()[2].title, "Unable to run action");
    EXPECT_EQ(boxes()[2].text, "To push to FCP, either import media or open an existing project.");

    importMedia({clip("a.mov"), clip("b.mov")});
    // Setting the flag by hand links the project without running a fetch, so the next push passes
    // the first check and fails for want of a shot.
    project().currentDocIsResolveSync = true;
    save(tmp / "Show.vx_ai");
    // An import makes its first shot the active one, which would serve as the shot to push; it is
    // taken away to reach the box.
    h.context().getUIState().timeline.activeShotUuid.reset();
    send(uievent::PushToResolve{0});  // nothing selected, no active shot
    ASSERT_EQ(boxes().size(), 4u);
    EXPECT_EQ(boxes()[3].text, "To push to Resolve, please select a shot on the timeline.");
    h.system(Target_ImportExport).clear();
    // The 2 takes in every shot of the timeline, where the 0 above went by the selection and the
    // active shot.
    send(uievent::PushToResolve{2});
    ASSERT_EQ(h.system(Target_ImportExport).messages().size(), 1u);
    const auto* push =
        std::any_cast<uievent::PushMultipleShots>(&h.system(Target_ImportExport).messages()[0].payload);
    ASSERT_TRUE(push);
    EXPECT_EQ(push->pushTo, uievent::PushMultipleShots::kResolve);
    EXPECT_EQ(push->uuids, GetAllShotUuids(project().timeline));
}

TEST_F(GenProjectTest, ExportToFinalCutProWritesIntoAPrivateFolder) {
    importMedia({clip("a.mov"), clip("b.mov")});
    send(uievent::PushToFCP{tmp / "out.fcpxml"});
    EXPECT_EQ(boxTitles(), std::vector<std::string>{"Timeline mismatch"});

    // The export compares the timeline with the shots recorded for the FCPXML. These clips came in
    // as plain media, so the record is filled in here to let the second push through.
    project().fcpxmlOriginalUuids = GetAllShotUuids(project().timeline);
    // Just the file name of the requested path is used: the two steps up are dropped and
    // escape.fcpxml lands in a folder made for the export.
    send(uievent::PushToFCP{"../../escape.fcpxml"});
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1].title, "Final Cut Pro is not available");
    const std::string& text = boxes()[1].text;
    // The box ends with the path on a line of its own. Without a newline rfind() gives npos, npos
    // + 1 wraps to 0 and the whole text would be taken as the path, which the next check catches.
    const fs::path written = text.substr(text.rfind('\n') + 1);
    ASSERT_TRUE(fs::is_regular_file(written)) << text;
    EXPECT_EQ(written.filename(), "escape.fcpxml");
    struct stat st {};
    ASSERT_EQ(::stat(written.parent_path().c_str(), &st), 0);
    // The mask keeps the nine permission bits and drops the file type, so this demands full access
    // for the owner and none for anybody else.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const auto lint = RunCommand("xmllint --noout '" + written.string() + "' 2>&1");
    EXPECT_EQ(lint.status, 0) << lint.out;
    fs::remove_all(written.parent_path());
}

TEST_F(GenProjectTest, FcpxmlWithMissingMediaIsRefused) {
    importMedia({clip("a.mov")});
    const ProjectState before = project();
    const std::string fcpxml = R"(<?xml version="1.0" encoding="UTF-8"?>
<fcpxml version="1.9"><resources>
<format id="r1" frameDuration="1/25s" width="64" height="36"/>
<asset id="r2" name="gone" start="0s" duration="1s" hasVideo="1" format="r1"><media-rep kind="original-media" src="file://)" +
                               (tmp / "gone.mov").string() + R"("/></asset>
</resources><library><event name="E"><project name="P"><sequence format="r1" duration="1s">
<spine><asset-clip ref="r2" offset="0s" duration="1s" name="gone"/></spine>
</sequence></project></event></library></fcpxml>)";
    send(uievent::ReceiveFromFcp{fcpxml});
    // The import above is unsaved, yet the one box is the refusal: the document is examined before
    // the question about unsaved changes, so nobody is asked to discard work for a file that
    // cannot be used.
    EXPECT_EQ(boxTitles(), std::vector<std::string>{"Unsupported fcpxml"});
    EXPECT_TRUE(project() == before);
}

// The box of a partly read FCPXML names what it left out, not just a count.
TEST_F(GenProjectTest, TheFcpxmlBoxNamesTheClipsItLeftOut) {
    const fs::path a = clip("a.mov");
    // Both clips take 1/5 s from the start of a 0.4 s file, so their times are in order. What
    // fails is the value of shot_sat in the second, a word where a number is needed, and it makes
    // the count 1.
    const std::string fcpxml = R"(<?xml version="1.0" encoding="UTF-8"?>
<fcpxml version="1.10"><resources>
<asset id="r2" name="A" start="0s"><media-rep kind="original-media" src="file://)" +
                               a.string() + R"("/></asset>
</resources><library><event name="E"><project name="P"><sequence><spine>
<asset-clip ref="r2" name="Good" offset="0s" start="0s" duration="1/5s"/>
<asset-clip ref="r2" name="Odd One" offset="1/5s" start="0s" duration="1/5s">
  <filter-video name="VX Engine"><param name="shot_sat" value="very"/></filter-video>
</asset-clip>
</spine></sequence></project></event></library></fcpxml>)";
    send(uievent::ReceiveFromFcp{fcpxml});
    const auto titles = boxTitles();
    const auto it = std::find(titles.begin(), titles.end(), "Parts of the fcpxml were left out");
    ASSERT_NE(it, titles.end()) << ::testing::PrintToString(titles);
    const std::string& text = boxes()[static_cast<std::size_t>(it - titles.begin())].text;
    EXPECT_NE(text.find("Odd One"), std::string::npos) << text;
    EXPECT_NE(text.find("1 values or clips"), std::string::npos) << text;
}

TEST_F(GenProjectTest, FcpxmlImportAsksFirstAppliesTheDefaultIdtAndExportsBack) {
    const fs::path a = clip("a.mov"), b = clip("b.mov");
    const std::string fcpxml = R"(<?xml version="1.0" encoding="UTF-8"?>
<fcpxml version="1.10"><resources>
<asset id="r2" name="A" uid="UID-A" start="0s"><media-rep kind="original-media" src="file://)" +
                               a.string() + R"("/></asset>
<asset id="r3" name="B" uid="UID-B" start="0s"><media-rep kind="original-media" src="file://)" +
                               b.string() + R"("/></asset>
</resources><library><event name="E"><project name="P"><sequence><spine>
<asset-clip ref="r2" name="A" offset="0s" start="0s" duration="1/5s"/>
<asset-clip ref="r3" name="B" offset="1/5s" start="0s" duration="1/5s"/>
</spine></sequence></project></event></library></fcpxml>)";
    h.context().getPreferences().settings.displayColorPage.defaultIDT = "IDT-FIXED";
    importMedia({clip("c.mov")});
    const ProjectState before = project();

    h.ui().pressButton("Cancel");
    send(uievent::ReceiveFromFcp{fcpxml});
    EXPECT_EQ(boxTitles(), std::vector<std::string>{"Do you want to save your changes?"});
    EXPECT_TRUE(project() == before);

    h.ui().pressButton("Discard");
    send(uievent::ReceiveFromFcp{fcpxml});
    ASSERT_EQ(shots().size(), 2u);
    for (const Shot* shot : shots()) EXPECT_EQ(shot->idtUUID, "IDT-FIXED");
    EXPECT_TRUE(h.context().projectStateChanged());
    EXPECT_TRUE(project().fcpxml);

    send(uievent::PushToFCP{"Back.fcpxml"});
    // The question was asked twice, for the cancelled and for the discarded import, so the
    // export's box is the third.
    ASSERT_EQ(boxes().size(), 3u);
    EXPECT_EQ(boxes()[2].title, "Final Cut Pro is not available");
    const fs::path written = boxes()[2].text.substr(boxes()[2].text.rfind('\n') + 1);
    const auto lint = RunCommand("xmllint --noout '" + written.string() + "' 2>&1");
    EXPECT_EQ(lint.status, 0) << lint.out;
    fs::remove_all(written.parent_path());

    // The shots are the same two and just change places: the comparison with the imported document
    // goes by order as well, so the export is refused.
    std::swap(project().timeline.scenes[0].shots[0], project().timeline.scenes[0].shots[1]);
    send(uievent::PushToFCP{"Back.fcpxml"});
    EXPECT_EQ(boxes().back().title, "Timeline mismatch");
}

// The fetch runs through the import/export system, here a stand-in that runs
// the host link against the link-program double.
class ResolveFetch : public GenProjectTest {
protected:
    void SetUp() override {
        GenProjectTest::SetUp();
        exchange = tmp / "exchange";
        fs::create_directories(exchange);
        setup.linkProgram = DoublesDir() / "quayline_double.py";
        setup.tmpFolder = exchange;
        // Held in a member because the variable has to stay set until the test ends, past the end
        // of SetUp().
        record = std::make_unique<ScopedEnv>("VXAI_QUAYLINE_RECORD", (tmp / "argv.jsonl").string());
        // Runs within the drain that delivers the request, so a test's whileFetching acts after
        // the request and before the timeline is on its way back.
        h.system(Target_ImportExport).onMessage([this](const Message& m) {
            if (m.payload.type() != typeid(uievent::FetchFromResolve)) return;
            if (whileFetching) whileFetching();
            FetchFromResolve(setup);
        });
    }
    void fetch(const std::string& mode, const json& timeline) {
        WriteText(tmp / "source.json", timeline.dump());
        // Both variables live until the function returns. The double runs inside send(), so it
        // sees them, and they are gone again before the next fetch.
        ScopedEnv modeEnv("VXAI_QUAYLINE_MODE", mode);
        ScopedEnv vxx("VXAI_QUAYLINE_VXX", (tmp / "source.json").string());
        h.ui().pressButton("Discard");
        send(uievent::FetchFromResolve{});
    }
    json timelineOf(const fs::path& media) {
        // At 25 frames a second 10 frames are 0.4 s, the full length of what clip() makes. Both
        // items of the track use the same medium and the same times, which lets a test look for a
        // shared asset.
        json item = {{"File Path", media.string()}, {"Timeline In", "00:00:00:00"}, {"Timeline Out", "00:00:00:10"},
                     {"FPS", "25"},                 {"In", "00:00:00:00"},          {"Out", "00:00:00:10"}};
        return {{"Project Global", {{"Project Name", "Reel 5"}, {"Project FPS", "25"}}},
                {"Timeline", {{"V1", {{"1", item}, {"2", item}}}}}};
    }

    fs::path exchange;
    HostLinkSetup setup;
    std::function<void()> whileFetching;  // what the user does after asking, before the timeline arrives
    std::unique_ptr<ScopedEnv> record;
};

TEST_F(ResolveFetch, AFailedFetchLeavesTheOpenProject) {
    importMedia({clip("a.mov")});
    const ProjectState before = project();
    fetch("silent", timelineOf(clip("b.mov")));
    EXPECT_EQ(boxes().front().title, "Do you want to save your changes?");
    EXPECT_GE(boxes().size(), 2u) << "the failure is reported";
    EXPECT_TRUE(project() == before);
    EXPECT_TRUE(h.context().getCommandHistory()->canUndo());
}

TEST_F(ResolveFetch, AFetchedTimelineReplacesTheProjectAsOneStep) {
    importMedia({clip("a.mov")});
    const fs::path media = clip("b.mov");
    fetch("ok", timelineOf(media));
    ASSERT_EQ(shots().size(), 2u);
    EXPECT_EQ(project().assets.size(), 1u) << "two clips of one medium share one asset";
    EXPECT_EQ(shots()[0]->assetUUID, shots()[1]->assetUUID);
    EXPECT_EQ(project().assets.begin()->second.getPath(), fs::canonical(media));
    EXPECT_TRUE(project().currentDocIsResolveSync);
    EXPECT_EQ(h.context().getUIState().timeline.activeShotUuid, shots()[0]->uuid);
    EXPECT_TRUE(h.context().projectStateChanged());

    // One step back is the project as it was, with its own history.
    h.context().getCommandHistory()->undo();
    ASSERT_EQ(shots().size(), 1u);
    EXPECT_EQ(shots()[0]->name, "a.mov");
    EXPECT_EQ(h.context().getUIState().timeline.activeShotUuid, shots()[0]->uuid);
    // The second undo takes back the import made before the fetch, which shows that replacing the
    // project kept the older steps.
    h.context().getCommandHistory()->undo();
    EXPECT_TRUE(project().empty());
}

TEST_F(ResolveFetch, EditsMadeWhileTheFetchRunsAreOneUndoAway) {
    importMedia({clip("a.mov")});
    // Changes the project straight, without an undo step of its own. The 1.5 can thus come back
    // below just because the undo of the fetch returns to the state at the arrival of the
    // timeline, not at the request.
    whileFetching = [this] { project().timeline.scenes[0].shots[0].CDL.saturation = 1.5; };
    fetch("ok", timelineOf(clip("b.mov")));
    ASSERT_EQ(shots().size(), 2u);
    EXPECT_EQ(fs::path(shots()[0]->name).filename(), "b.mov");
    h.context().getCommandHistory()->undo();
    ASSERT_EQ(shots().size(), 1u);
    EXPECT_DOUBLE_EQ(shots()[0]->CDL.saturation, 1.5);
}

TEST_F(ResolveFetch, ATimelineForAnotherProjectOrUnaskedForIsDropped) {
    importMedia({clip("a.mov")});
    LogCapture log;
    whileFetching = [this] {  // the user opens another project meanwhile
        dynamic_cast<AppGeneralControl&>(*h.context().getSystem(Target_App)->getControl()).newProject();
    };
    fetch("ok", timelineOf(clip("b.mov")));
    EXPECT_TRUE(project().empty());
    EXPECT_TRUE(log.has("Fetched timeline of 1 scenes dropped: another project was opened while the fetch ran"));

    // A timeline that arrives without a fetch the user agreed to.
    importMedia({clip("a.mov")});
    const ProjectState before = project();
    Scene scene;
    scene.shots.push_back(Shot("S", "s"));
    send(msg::ResolveDocCompleted{{scene}, ResolveDoc(), VXXHostApp::Resolve});
    EXPECT_TRUE(project() == before);
    EXPECT_TRUE(log.has("Fetched timeline of 1 scenes dropped: no fetch was asked for"));
}

// The markers a host put with a push are the project's: it counts as changed,
// quitting asks, and Save writes them, read back with Python's json. The step
// arrives from the background and keeps the user's redo steps.
TEST_F(ResolveFetch, PushedMarkersChangeTheProjectAndKeepTheRedoSteps) {
    fetch("ok", timelineOf(clip("b.mov")));
    ASSERT_TRUE(project().resolveDoc);
    const fs::path file = tmp / "Pushed.vx_ai";
    save(file);
    ASSERT_FALSE(h.context().projectStateChanged());
    // Import and undo leave a redo step behind while the content is again what was saved, which
    // the two checks below make sure of.
    importMedia({clip("c.mov")});
    h.context().getCommandHistory()->undo();
    ASSERT_TRUE(h.context().getCommandHistory()->canRedo());
    ASSERT_FALSE(h.context().projectStateChanged());

    // A copy, so the project's own list changes through the message alone. The message carries the
    // full list with the new marker at its end, not the marker by itself.
    std::vector<ResolveMarker> markers = project().resolveDoc->markers;
    ResolveMarker added(R"({"Color": "Sky", "Duration": "1", "Name": "!Scene 9", "Note": ""})", "01:00:01:00",
                        &*project().resolveDoc);
    added.createdInVXS = true;
    markers.push_back(added);
    send(msg::PushedMarkers{project().projectUUID, markers});
    EXPECT_TRUE(h.context().projectStateChanged());
    EXPECT_TRUE(h.context().getCommandHistory()->canRedo());
    EXPECT_EQ(h.context().getCommandHistory()->undoName(), "Push Markers");

    h.ui().pressButton("Cancel");
    send(uievent::ExitAppRequest{true});
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().back().title, "Do you want to save your changes?");
    save(file);
    EXPECT_FALSE(h.context().projectStateChanged());
    const std::string check = R"(import json, sys
p = json.load(open(sys.argv[1]))
keys = [m["key"] for m in p["resolveDoc"]["markers"]]
print("ok" if "01:00:01:00" in keys else keys)
)";
    EXPECT_EQ(python(check, {file.string()}), "ok\n");

    // The step undone before comes back with the markers kept.
    h.context().getCommandHistory()->redo();
    // Two fetched shots and the one of c.mov. The redo applies the import on top of the pushed
    // markers; putting back the project as it stood after the import would lose the marker added
    // since.
    EXPECT_EQ(shots().size(), 3u);
    ASSERT_TRUE(project().resolveDoc);
    EXPECT_EQ(project().resolveDoc->markers.size(), markers.size());
}

// Undo of a fetch gives the project its file and the window its title back,
// so that the next Save writes to that file again without asking.
TEST_F(ResolveFetch, UndoOfAFetchGivesTheProjectItsFileAndTitleBack) {
    importMedia({clip("a.mov")});
    const fs::path file = tmp / "Reel.vx_ai";
    save(file);
    fetch("ok", timelineOf(clip("b.mov")));
    EXPECT_TRUE(h.context().getUIState().projectPath.empty());
    h.recorder().clear();
    h.context().getCommandHistory()->undo();
    EXPECT_EQ(h.context().getUIState().projectPath, file.string());
    EXPECT_FALSE(h.context().projectStateChanged());
    // Starts as "none" so that a missing call can be told from a call with an empty title. The
    // loop keeps the last title sent, which has to be the stem of Reel.vx_ai.
    std::optional<std::string> title = "none";
    for (std::size_t i = 0; i < h.recorder().calls().size(); ++i)
        if (h.recorder().calls()[i].channel == "setProjectNameFn")
            title = std::get<0>(h.recorder().argsOf<std::optional<std::string>>(i));
    EXPECT_EQ(title, std::optional<std::string>("Reel"));
    h.context().getCommandHistory()->redo();
    EXPECT_TRUE(h.context().getUIState().projectPath.empty());
}

// Every clip's host values are saved as they were fetched, read back with
// Python's json: numbers of every kind, escaped and non-ASCII text and values
// nested past the depth the file writes on one line. Undo and redo of the
// fetch give back the project that file holds: saved again, it is the same
// file byte for byte.
TEST_F(ResolveFetch, ClipsSaveAsFetchedAndRedoOfTheFetchGivesTheSavedProjectBack) {
    importMedia({clip("a.mov")});
    json timeline = timelineOf(clip("b.mov"));
    json deep = "end";
    for (int level = 0; level < 14; ++level) deep = json::array({level, std::move(deep)});
    json& second = timeline["Timeline"]["V1"]["2"];
    // 18446744073709551615 is the largest unsigned 64-bit number, which neither a signed 64-bit
    // integer nor a double holds exactly. Stored as one of those, it would no longer match.
    second["Host Values"] = {{"numbers", {1e16, 1e-05, 0.1, -0.0, 2.5, -7, 18446744073709551615ULL}},
                             {"text", "Caf\u00e9 \"q\" \\ \n\t\u2028"},
                             {"empty", {{"array", json::array()}, {"object", json::object()}}},
                             {"deep", deep}};
    // The check below leaves this entry out on the fetched side, so the saved object has to lack
    // it.
    second["Vexmere Ai"] = {{"Show Look Intensity", 0.5}};
    fetch("ok", timeline);
    ASSERT_EQ(shots().size(), 2u);
    const fs::path fetched = tmp / "Fetched.vx_ai", again = tmp / "Again.vx_ai";
    save(fetched);
    const std::string check = R"(import json, sys
fetched = json.load(open(sys.argv[1]))["Timeline"]["V1"]
items = json.load(open(sys.argv[2], encoding="utf-8"))["resolveDoc"]["tracks"][0]["items"]
expected = {key: {n: v for n, v in clip.items() if n != "Vexmere Ai"} for key, clip in fetched.items()}
saved = {item["key"]: item["object"] for item in items}
print("ok" if saved == expected else (saved, expected))
)";
    EXPECT_EQ(python(check, {(tmp / "source.json").string(), fetched.string()}), "ok\n");

    // The undo goes back to the one shot of a.mov; the redo then has to rebuild the fetched
    // project from the history, not from another fetch.
    h.context().getCommandHistory()->undo();
    ASSERT_EQ(shots().size(), 1u);
    h.context().getCommandHistory()->redo();
    ASSERT_EQ(shots().size(), 2u);
    save(again);
    EXPECT_EQ(ReadText(again), ReadText(fetched));
}

}  // namespace
}  // namespace vxai::testing
