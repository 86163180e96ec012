// References made from a shot of a clip and from still images, look imports,
// metadata edits and the cloud-sync command, through the AI-reference system
// with real files. Clips and images are made by ffmpeg; written documents are
// checked with xmllint.

#include "AppHarness.h"
#include "AiRefHarness.h"

#include "app-context/commands/App_CmdHistory.h"
#include "app-context/commands/CommandHistory.h"
#include "app-context/context/LongRunningProcess.h"
#include "app-context/context/MessageBox.h"
#include "app-context/events/AnalysisEvents.h"
#include "app-context/events/GradingEvents.h"
#include "app-context/events/ProjectEvents.h"
#include "app-context/events/ReferenceEvents.h"
#include "project-state/ProjectState.h"

#include "Util/Base64.h"
#include "Util/Compression.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <regex>

namespace vxai::testing {
namespace {

namespace fs = std::filesystem;

// Each test builds small media or documents in the harness's temporary folder, sends an event and
// then looks at the files on disk, the messages kept for the general system and the calls recorded
// on the facade. The shot tests install results themselves, because the fake general system only
// stores what it is sent; the match test runs the real one instead. Since send settles before it
// returns, results can be read straight away. Where two actions must overlap, the tests queue
// messages or call undo and redo directly, and settle once afterwards.
void Ffmpeg(const std::string& args) {
    const auto run = RunCommand("ffmpeg -nostdin -v error -y " + args);
    // ASSERT_EQ needs a void function and leaves only this one, so after a failed run the calling
    // test goes on with the failure recorded.
    ASSERT_EQ(run.status, 0) << run.out;
}

// The exit status is the answer. No schema is given, so this vouches for well-formed XML and not
// for what the document says.
bool XmlLintAccepts(const fs::path& file) { return RunCommand("xmllint --noout '" + file.string() + "'").status == 0; }

// A directory iterator has no fixed order; sorting lets two listings be compared with ==.
// Subfolders are not searched, and the extension must be in lower case.
std::vector<fs::path> X02Files(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".x02") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// ---- Reference from a shot ------------------------------------------------------------

class ShotReferenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        clip = r.dir / "clip.mp4";
        // Ten frames whose content changes every frame.
        Ffmpeg(fmt::format("-f lavfi -i testsrc=size=320x240:rate=10 -t 1 -pix_fmt yuv420p '{}'", clip.string()));
        // The shot reaches its media through assetUUID, so asset A1 has to be in the project and
        // point at the clip just made.
        ProjectState& project = r.h.context().getProjectState();
        project.assets.emplace("A1", Asset("A1", clip));
        Shot shot("S1", "shot");
        shot.assetUUID = "A1";
        project.appendSceneWithNewShots({shot});
    }

    // What the general system does with the task's result: install it.
    std::shared_ptr<msg::ReferenceCreated> installLatest() {
        // sentToApp returns everything kept since the last clear, so the newest result is the last
        // element.
        auto created = r.sentToApp<std::shared_ptr<msg::ReferenceCreated>>();
        // A null pointer is a real message that says there is no reference. In that case, as with
        // no message at all, the UI state keeps the reference it had.
        if (created.empty() || !created.back()) return nullptr;
        auto latest = created.back();
        // Only the params are carried over, which hold the uid the tests compare; the other fields
        // of RefData keep their defaults.
        RefData copy;
        copy.params = latest->refData.params;
        r.ui().refData = std::move(copy);
        return latest;
    }

    AiRefHarness r;
    fs::path clip;
};

TEST_F(ShotReferenceTest, OneX02PerFrameAndUndoRestoresThePreviousReference) {
    // Marks that belong to whatever reference came before. The update sent with the new one must
    // drop the exposure selection and the shot region but keep matching enabled.
    r.ui().exposure.selectionMin = glm::vec2(0.1f);
    r.ui().matchingRegion.enabled = true;
    r.ui().matchingRegion.shotRegion = glm::vec4(0, 0, 1, 1);
    r.send(uievent::ReferenceCreateFromShot{std::string("S1")});

    const auto first = X02Files(r.userRefs);
    ASSERT_EQ(first.size(), 1u);
    // The name is the uid, " - " and the stem of the clip. The uid has 8+4+4+4+12 digits and four
    // hyphens, 36 characters, which is the length cut off below to compare it with the params.
    EXPECT_TRUE(std::regex_match(first[0].filename().string(),
                                 std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12} - clip\\.x02")))
        << first[0];
    EXPECT_TRUE(XmlLintAccepts(first[0]));
    const auto regions = r.sentToApp<msg::ExposureMatchingRegionUpdated>();
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_FALSE(regions[0].exposure.selectionMin.has_value());
    EXPECT_TRUE(regions[0].region.enabled);
    EXPECT_FALSE(regions[0].region.shotRegion.has_value());
    const auto a = installLatest();
    ASSERT_TRUE(a);
    const std::string uidA = *a->refData.params.uid;
    EXPECT_EQ(first[0].filename().string().substr(0, 36), uidA);
    // A reference made from a shot asks for no matching, so it carries no selection.
    EXPECT_EQ(a->selection, std::nullopt);

    // The same frame again finds the cached document: nothing written.
    r.send(uievent::ReferenceCreateFromShot{std::string("S1")});
    EXPECT_EQ(X02Files(r.userRefs), first);
    ASSERT_TRUE(installLatest());
    EXPECT_EQ(*r.ui().refData->params.uid, uidA);

    // The menu path: the active shot at the player's position, another frame.
    r.ui().timeline.activeShotUuid = "S1";
    // 0.8 of a ten-frame clip lies well past the opening frame used before. The picture differs
    // there, so a second document with its own uid is expected.
    r.ui().player.normalizedTime = 0.8;
    r.send(uievent::ReferenceCreateFromShot{std::nullopt});
    ASSERT_EQ(X02Files(r.userRefs).size(), 2u);
    const auto b = installLatest();
    ASSERT_TRUE(b);
    EXPECT_NE(*b->refData.params.uid, uidA);

    // The history is called directly and not through send, so the task it starts has to be settled
    // by hand before anything is read.
    r.h.context().getCommandHistory()->undo();
    r.settle();
    // Undo brings the earlier reference back without writing a document: the two files stay two.
    EXPECT_EQ(X02Files(r.userRefs).size(), 2u);
    const auto restored = installLatest();
    ASSERT_TRUE(restored);
    EXPECT_EQ(*restored->refData.params.uid, uidA);
}

TEST_F(ShotReferenceTest, OnlyTheLastStartedTaskReportsItsReference) {
    r.send(uievent::ReferenceCreateFromShot{std::string("S1")});
    const std::string uidA = *installLatest()->refData.params.uid;
    r.ui().timeline.activeShotUuid = "S1";
    r.ui().player.normalizedTime = 0.8;
    r.send(uievent::ReferenceCreateFromShot{std::nullopt});
    const std::string uidB = *installLatest()->refData.params.uid;
    // Cleared only after both uids were read, because installLatest looks at these same messages.
    // The counts below then cover the undo and the redo alone.
    r.h.system(Target_App).clear();

    // Undo and redo at once: both tasks run, only the redo's result arrives.
    r.h.context().getCommandHistory()->undo();
    r.h.context().getCommandHistory()->redo();
    r.settle();
    // The overtaken task must hold back its region update as well as its reference.
    EXPECT_EQ(r.sentToApp<msg::ExposureMatchingRegionUpdated>().size(), 1u);
    const auto created = r.sentToApp<std::shared_ptr<msg::ReferenceCreated>>();
    ASSERT_EQ(created.size(), 1u);
    ASSERT_TRUE(created[0]);
    EXPECT_EQ(*created[0]->refData.params.uid, uidB);
    // Without two different uids the check above could not tell which of the two tasks had
    // reported.
    EXPECT_NE(uidA, uidB);
}

TEST_F(ShotReferenceTest, StaleOrMissingShotsAndMovedMedia) {
    // One request names a shot that does not exist; the other names none while no shot is active.
    // Both end in the same message box, and neither may leave a command that could be undone.
    r.send(uievent::ReferenceCreateFromShot{std::string("gone")});
    r.send(uievent::ReferenceCreateFromShot{std::nullopt});
    const auto boxes = r.sentToApp<MessageBoxPars>();
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) {
        EXPECT_EQ(box.title, "Unable to run action");
        EXPECT_EQ(box.text, "Empty shot");
    }
    EXPECT_FALSE(r.h.context().getCommandHistory()->canUndo());

    // The asset still points at the old path. The shot itself is valid, so the task starts and
    // sends its region update, and the failure shows only when the frame cannot be read.
    fs::rename(clip, r.dir / "moved.mp4");
    r.send(uievent::ReferenceCreateFromShot{std::string("S1")});
    EXPECT_EQ(r.sentToApp<msg::ExposureMatchingRegionUpdated>().size(), 1u);
    const auto created = r.sentToApp<std::shared_ptr<msg::ReferenceCreated>>();
    // Failure is reported too: one message arrives, holding a null pointer, so the receiver learns
    // that the task has ended.
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0], nullptr);
    EXPECT_TRUE(X02Files(r.userRefs).empty());
}

TEST_F(ShotReferenceTest, LibraryReferenceCarriesTheSelectionOnlyOnTheFirstExecute) {
    r.send(uievent::ReferenceCreateFromShot{std::string("S1")});
    const std::string uid = *installLatest()->refData.params.uid;
    r.h.system(Target_App).clear();

    // The uid now belongs to a document made a moment ago, so this request picks an existing
    // reference and asks for the active scene to be matched with it.
    r.send(uievent::ReferencesSetAndMatch{uid, SelectionType::kActiveScene});
    auto created = r.sentToApp<std::shared_ptr<msg::ReferenceCreated>>();
    ASSERT_EQ(created.size(), 1u);
    ASSERT_TRUE(created[0]);
    EXPECT_EQ(created[0]->selection, SelectionType::kActiveScene);

    r.h.context().getCommandHistory()->undo();
    r.settle();
    created = r.sentToApp<std::shared_ptr<msg::ReferenceCreated>>();
    // The messages are not cleared between the steps, so the count grows by one each time: 1 for
    // the request, 2 after the undo, 3 after the redo.
    ASSERT_EQ(created.size(), 2u);
    ASSERT_TRUE(created[1]);
    // If an undo carried the selection, the scene would be matched again while the user is
    // stepping back.
    EXPECT_EQ(created[1]->selection, std::nullopt);
    // A redo installs the reference again without matching again.
    r.h.context().getCommandHistory()->redo();
    r.settle();
    created = r.sentToApp<std::shared_ptr<msg::ReferenceCreated>>();
    ASSERT_EQ(created.size(), 3u);
    ASSERT_TRUE(created[2]);
    EXPECT_EQ(created[2]->refData.params.uid, std::optional<std::string>(uid));
    EXPECT_EQ(created[2]->selection, std::nullopt);

    // Removing the reference sends a null result but leaves the preference for opening alone;
    // choosing one stores its uid there.
    const auto before = r.h.context().getPreferences().referenceOnOpen;
    r.send(uievent::SetNeuralLookAsReference{std::nullopt});
    created = r.sentToApp<std::shared_ptr<msg::ReferenceCreated>>();
    EXPECT_EQ(created.back(), nullptr);
    EXPECT_EQ(r.h.context().getPreferences().referenceOnOpen, before);
    r.send(uievent::SetNeuralLookAsReference{uid});
    EXPECT_EQ(r.h.context().getPreferences().referenceOnOpen, uid);
}

// Match pressed while the reference of R is still being made (R, then A at
// once) runs once the reference is there, on the shots asked for; when the
// reference cannot be made, the match goes on and answers that there is none.
TEST(ReferenceThenMatchTest, AMatchAskedWhileTheReferenceIsMadeWaitsForIt) {
    for (const bool clipThere : {true, false}) {
        SCOPED_TRACE(clipThere ? "reference made" : "reference failed");
        // Built anew in each round, so the second one starts without the first one's reference.
        // With the real general system there are no stored messages to read, hence the handler on
        // Target_FrameAnalysis below.
        AiRefHarness r(true);
        r.h.recorder().bindDefaults(r.h.facade());  // the refreshes of the general system
        const fs::path clip = r.dir / "clip.mp4";
        Ffmpeg(fmt::format("-f lavfi -i testsrc=size=320x240:rate=10 -t 1 -pix_fmt yuv420p '{}'", clip.string()));
        ProjectState& project = r.h.context().getProjectState();
        // In the second round the asset names a file that is never made, which lets the reference
        // task fail.
        project.assets.emplace("A1", Asset("A1", clipThere ? clip : r.dir / "gone.mp4"));
        Shot reference("S1", "shot"), other("S2", "shot");
        reference.assetUUID = other.assetUUID = "A1";
        // Only S2 is selected, while the reference comes from S1. The expected list {"S2"}
        // therefore shows that the match keeps to the selection.
        other.isSelected = true;
        project.appendSceneWithNewShots({reference, other});
        r.ui().timeline.activeShotUuid = "S2";

        std::vector<std::pair<std::vector<std::string>, bool>> matches;  // shots, reference there on arrival
        // Whether the reference is there has to be noted when the match arrives; once everything
        // has settled, the order of the two can no longer be seen.
        r.h.system(Target_FrameAnalysis).onMessage([&](const Message& m) {
            if (auto* match = std::any_cast<uievent::MatchMultipleFrameWithReference>(&m.payload))
                matches.emplace_back(match->shotUUIDs, r.ui().refData.has_value());
        });
        // Both messages are queued before either is delivered. Using send here would finish the
        // reference first, and the match would have nothing to wait for.
        SendToAppAsync(Message{Target_AiRef, uievent::ReferenceCreateFromShot{std::string("S1")}}, 0);
        SendToAppAsync(Message{Target_App, uievent::GradingModifierRequest{GradingModifier::MatchSelected}}, 0);
        r.settle();
        ASSERT_EQ(matches.size(), 1u);
        EXPECT_EQ(matches[0].first, std::vector<std::string>{"S2"});
        EXPECT_EQ(matches[0].second, clipThere);

        // Nothing being made: the match is asked for at once.
        r.send(uievent::ReferenceCreateFromShot{std::string("S1")});
        SendToAppAsync(Message{Target_App, uievent::GradingModifierRequest{GradingModifier::MatchSelected}}, 0);
        // Only the bus is drained and the pool is not waited for, so the match must be passed on
        // during delivery. After a full settle, a match that had been put off would look the same.
        r.h.drainBus();
        EXPECT_EQ(matches.size(), 2u);
    }
}

// ---- Image imports ------------------------------------------------------------------------

class ImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        src = r.dir / "import";
        fs::create_directories(src);
        Ffmpeg(fmt::format("-f lavfi -i color=c=red:s=64x48 -frames:v 1 '{}'", (src / "a.png").string()));
        // A text file with an image's name: the import has to fail on it and carry on.
        std::ofstream(src / "b.png") << "not an image at all";
        Ffmpeg(fmt::format("-f lavfi -i color=c=blue:s=48x64 -frames:v 1 '{}'", (src / "c.png").string()));
        VXAI_RECORD_CHANNEL(r.h.recorder(), r.h.facade(), looksPreparsed);
    }

    uievent::ImportReferences request() {
        uievent::ImportReferences p;
        p.importFolder = src.string();
        // The unreadable file stands in the middle, so c.png arrives only if the import goes on
        // after the failure.
        p.imageFiles = {src / "a.png", src / "b.png", src / "c.png"};
        return p;
    }

    std::vector<int> progress() {
        std::vector<int> values;
        for (const auto& u : r.sentToApp<msg::UpdateLongRunningProcess>())
            if (u.kind == msg::UpdateLongRunningProcess::eProgress) values.push_back(u.value);
        return values;
    }

    // The closing message must be the very last update; progress sent after it would make this
    // false, and so would no update at all.
    bool popupClosed() {
        const auto updates = r.sentToApp<msg::UpdateLongRunningProcess>();
        return !updates.empty() && updates.back().kind == msg::UpdateLongRunningProcess::eComplete;
    }

    AiRefHarness r;
    fs::path src;
};

TEST_F(ImportTest, ImagesBecomeReferencesWithProgress) {
    r.send(request());
    const auto files = X02Files(r.userRefs);
    ASSERT_EQ(files.size(), 2u);
    // The names begin with generated uids, so either of the two files may sort first.
    EXPECT_TRUE(files[0].filename().string().ends_with(" - a.x02") || files[1].filename().string().ends_with(" - a.x02"));
    for (const auto& f : files) EXPECT_TRUE(XmlLintAccepts(f)) << f;
    // Steps count images, not successes: one of three gives 33 and two of three give 66.7, rounded
    // to 67, with the broken b.png counted. The last step has no value of its own, as the closing
    // message follows.
    EXPECT_EQ(progress(), (std::vector<int>{33, 67}));
    EXPECT_TRUE(popupClosed());
    const auto spawned = r.sentToApp<msg::SpawnLongRunningProcess>();
    ASSERT_EQ(spawned.size(), 1u);
    EXPECT_EQ(spawned[0].title, "Generating References");

    ASSERT_EQ(r.h.recorder().calls().size(), 1u);
    const auto [looks, isReference, filter] =
        r.h.recorder().argsOf<std::unordered_map<std::string, X01MetaData>, bool, std::optional<X01FilterType>>(0);
    EXPECT_EQ(looks.size(), 2u);
    EXPECT_TRUE(isReference);
    // The announcement also names the filter to show; FilterTest.cpp has 19 list the imported
    // references, newest first.
    EXPECT_EQ(filter, X01FilterType{19});
    for (const auto& [uid, meta] : looks) {
        EXPECT_TRUE(meta.isImported);
        EXPECT_EQ(meta.path.parent_path(), r.userRefs);
        // Map key, uid and file name have to agree, or the announced look could not be traced to
        // its file.
        EXPECT_TRUE(meta.path.filename().string().starts_with(uid + " - "));
    }
    // The folder the images came from is remembered, not the one the references went to. The
    // assertion guards back(), which must not be called on an empty vector.
    ASSERT_FALSE(r.h.context().getPreferences().referenceDirs.empty());
    EXPECT_EQ(r.h.context().getPreferences().referenceDirs.back(), src);
}

TEST_F(ImportTest, CancelAfterTheFirstImageKeepsItAndPostsNothing) {
    // The hook runs while the progress message is being sent, so the stop is requested before the
    // import takes up the next image. That makes the outcome exact: a.png is done, and the others
    // are never reached.
    r.h.onSend([](const Message& m) {
        if (auto* u = std::any_cast<msg::UpdateLongRunningProcess>(&m.payload))
            if (u->kind == msg::UpdateLongRunningProcess::eProgress) LongRunningProcess::RequestStop(u->processId);
    });
    r.send(request());
    r.h.onSend(nullptr);
    // The finished reference stays on disk, but no looks are announced. The popup still has to
    // close.
    EXPECT_EQ(X02Files(r.userRefs).size(), 1u);
    EXPECT_EQ(progress(), std::vector<int>{33});
    EXPECT_TRUE(popupClosed());
    EXPECT_TRUE(r.h.recorder().calls().empty());
}

TEST_F(ImportTest, OnlyX02FilesStillOpenAndCloseThePopup) {
    const fs::path x02Folder = r.dir / "x02";
    fs::create_directories(x02Folder);
    X01Doc plain;
    plain.name = "plain";
    plain.exportToFile(src / "plain.x02");
    X01Doc covered;
    covered.name = "covered";
    covered.albumCover = std::vector<std::byte>{std::byte{1}};
    covered.exportToFile(src / "covered.x02");
    uievent::ImportReferences p;
    // imageFiles stays empty, so there are no image steps to report. The popup must be opened and
    // completed all the same.
    p.importFolder = src.string();
    // The last file does not exist, and only one of the other two is taken in, so three paths lead
    // to a single look.
    p.x02Import = {{src / "plain.x02", src / "covered.x02", src / "missing.x02"}, x02Folder};
    r.send(p);

    EXPECT_EQ(r.sentToApp<msg::SpawnLongRunningProcess>().size(), 1u);
    EXPECT_TRUE(popupClosed());
    const auto files = FileNames(x02Folder);
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(r.h.recorder().calls().size(), 1u);
    const auto [looks, isReference, filter] =
        r.h.recorder().argsOf<std::unordered_map<std::string, X01MetaData>, bool, std::optional<X01FilterType>>(0);
    ASSERT_EQ(looks.size(), 1u);
    // Unlike a reference made from an image, an imported document is stored under its new uid
    // alone, without a name part.
    EXPECT_EQ(files[0], looks.begin()->first + ".x02");
    EXPECT_EQ(looks.begin()->second.library, "Default");
    EXPECT_EQ(filter, X01FilterType{19});
}

// ---- Look imports -----------------------------------------------------------------------------

// A look whose LUT payload announces 4 GB for a table of eight entries.
std::string HostileLookXml() {
    X01Doc doc;
    doc.name = "hostile";
    // A table with an edge of 2 in three dimensions has 2 * 2 * 2 = 8 entries. A real export is
    // made first, so that everything around the payload stays valid.
    std::vector<glm::vec4> entries(8, glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
    doc.lookLUT.value = X01CompressedLUT(entries.cbegin(), entries.cend(), 3, 2, CompressionAlgorithm::LZ4);
    doc.lookLUT.loaded = true;
    std::string xml = doc.exportToString();
    std::vector<std::byte> frame;
    // Appends the value with its lowest byte first: 0xF0000000 becomes 00 00 00 F0.
    auto put = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) frame.push_back(std::byte((v >> (8 * i)) & 0xff));
    };
    for (char c : kLZ4CompressedBlockStartMagic) frame.push_back(std::byte(c));
    // The announced size, 4,026,531,840 bytes. The 4 after it equals the number of bytes the next
    // put appends, so the frame really holds next to nothing.
    put(0xF0000000u);
    put(4);
    put(0x12345678u);
    for (char c : kLZ4BlockEndMagic) frame.push_back(std::byte(c));
    const std::regex payload("<XL_LD>[^<]*</XL_LD>");
    // If the tag were not found, regex_replace would return the text unchanged, and the import
    // test would run on a harmless look without noticing.
    EXPECT_TRUE(std::regex_search(xml, payload));
    // The replacement text gives '$' a special meaning, but base64 has no such character, so the
    // payload goes in literally.
    return std::regex_replace(xml, payload, "<XL_LD>" + base64encode(frame) + "</XL_LD>");
}

TEST(LookImportTest, CopiesUnderNewUuidsAndRefusesHostilePayloads) {
    AiRefHarness r;
    VXAI_RECORD_CHANNEL(r.h.recorder(), r.h.facade(), looksPreparsed);
    const fs::path src = r.dir / "src";
    const fs::path dest = r.dir / "UserShowlooks";
    fs::create_directories(src);
    fs::create_directories(dest);
    X01Doc plain;
    plain.name = "plain";
    plain.exportToFile(src / "plain.x01");
    X01Doc covered;
    covered.name = "covered";
    covered.albumCover = std::vector<std::byte>{std::byte{1}, std::byte{2}};
    covered.exportToFile(src / "covered.x01");
    std::ofstream(src / "hostile.x01") << HostileLookXml();
    // Cut off inside its first tag, so it cannot be parsed and is the one file that is not copied.
    std::ofstream(src / "broken.x01") << "<x01Doc";

    // plain.x01 is listed twice on purpose: each copy gets its own uid, so neither overwrites the
    // other. Five paths thus give four files.
    r.send(uievent::ShowLookImportRequest{
        {src / "plain.x01", src / "plain.x01", src / "covered.x01", src / "hostile.x01", src / "broken.x01"}, dest,
        false});

    const auto files = FileNames(dest);
    ASSERT_EQ(files.size(), 4u);  // plain twice, covered, hostile without its payload
    ASSERT_EQ(r.h.recorder().calls().size(), 1u);
    const auto [looks, isReference, filter] =
        r.h.recorder().argsOf<std::unordered_map<std::string, X01MetaData>, bool, std::optional<X01FilterType>>(0);
    EXPECT_FALSE(isReference);
    EXPECT_EQ(filter, X01FilterType{43});
    ASSERT_EQ(looks.size(), 4u);
    for (const auto& [uid, meta] : looks) {
        EXPECT_EQ(meta.path, dest / (uid + ".x01"));
        EXPECT_TRUE(meta.isImported);
        // Looks are told apart by name, since their uids are new. Here the one with an album cover
        // goes to "Showlooks" and counts as made with the application; the others go to "Default".
        EXPECT_EQ(meta.library, meta.name == "covered" ? "Showlooks" : "Default") << meta.name;
        EXPECT_EQ(meta.madeWithChromaloom, meta.name == "covered") << meta.name;
        EXPECT_TRUE(XmlLintAccepts(meta.path));
        auto read = X01Doc::fromFile(meta.path, dest, false);
        ASSERT_TRUE(std::holds_alternative<X01Doc>(read));
        if (meta.name == "hostile") {
            // The look itself is kept and can be read; only its oversized table is dropped.
            EXPECT_FALSE(std::get<X01Doc>(read).lookLUT.value.has_value());
        }
    }
    EXPECT_EQ(r.ui().neuralLookView.showLookMetaData.size(), 4u);
}

// ---- Favourites and metadata -------------------------------------------------------------------

class MetaDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = r.dir / "looks";
        fs::create_directories(folder);
        X01Doc doc;
        doc.name = "look";
        doc.categories = {"Film"};
        doc.srcURL = folder / "look.x01";
        doc.exportToFile(*doc.srcURL);
        // Taken before the document is moved into the cache below; afterwards doc must not be
        // read.
        uid = doc.uid;
        X01MetaData m;
        m.uid = uid;
        m.name = "look";
        m.path = *doc.srcURL;
        m.srcURL = doc.srcURL;
        m.categories = {"Film"};
        // A fixed, recognisable time: edits that rebuilt the metadata from scratch would lose the
        // 1000 the tests look for.
        m.creationTime = 1000;
        r.cache().setMetaData(uid, m);
        // The look now exists three times, as a file, as metadata and as a cached document. An
        // edit has to keep them in step.
        r.cache().addUnsavedShowLookDoc(std::move(doc));
        VXAI_RECORD_CHANNEL(r.h.recorder(), r.h.facade(), lookMetaDataChanged);
        // Counted apart from the recorder, so that the recorded calls hold metadata updates alone.
        thumbnails = r.h.facade().lookThumbnailReady.subscribe([this](auto&&...) { ++thumbnailCalls; });
    }

    // Reads the file again on each call, so a change made only in the cache cannot pass for a
    // saved one. An unreadable file makes std::get throw and fails the test.
    X01Doc onDisk() { return std::get<X01Doc>(X01Doc::fromFile(folder / "look.x01", folder, false)); }

    AiRefHarness r;
    fs::path folder;
    std::string uid;
    // Declared after the harness and therefore destroyed before it, while the facade it is
    // subscribed to still exists.
    std::unique_ptr<Subscription> thumbnails;
    int thumbnailCalls = 0;
};

TEST_F(MetaDataTest, FavouriteIsWrittenAndAnnounced) {
    // A uid that is not in the cache and a missing uid are both passed over without an
    // announcement.
    r.send(uievent::SetFavourite{std::string("unknown"), true, false});
    r.send(uievent::SetFavourite{std::nullopt, true, false});
    EXPECT_TRUE(r.h.recorder().calls().empty());

    r.send(uievent::SetFavourite{uid, true, false});
    // The flag has to reach all three copies, while the creation time stays as it was.
    EXPECT_TRUE(onDisk().isFavourite());
    EXPECT_TRUE(r.cache().getMetaData(uid)->isFavourite);
    EXPECT_EQ(r.cache().getMetaData(uid)->creationTime, 1000);
    EXPECT_TRUE(r.cache().docForLUTWithUID(uid, LUTType::ShowLook)->isFavourite());
    EXPECT_EQ(r.h.recorder().callNames(), std::vector<std::string>{"lookMetaDataChanged"});
}

// Makes the folder refuse new files, also for a privileged user; false when
// neither the permission bits nor the immutable flag stop writing here.
bool LockFolder(const fs::path& folder) {
    // Tries a real write and does not trust the mode bits, which a privileged user can ignore. The
    // stream is a temporary and is closed before the probe is removed; the error code keeps a
    // failed removal from throwing.
    auto blocked = [&] {
        const fs::path probe = folder / "probe";
        const bool wrote = static_cast<bool>(std::ofstream(probe));
        std::error_code ec;
        fs::remove(probe, ec);
        return !wrote;
    };
    // Reading and entering stay allowed, so the look can still be opened; only creating entries is
    // refused.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    if (blocked()) return true;
    // The exit status is not looked at: chattr may be absent or the file system may not support
    // the flag, and the second probe decides in either case.
    RunCommand("chattr +i '" + folder.string() + "' 2>/dev/null");
    return blocked();
}

void UnlockFolder(const fs::path& folder) {
    // The flag goes first, because an immutable folder refuses a change of its permissions. If it
    // was never set, the command changes nothing and its complaint is discarded.
    RunCommand("chattr -i '" + folder.string() + "' 2>/dev/null");
    fs::permissions(folder, fs::perms::owner_all);
}

TEST_F(MetaDataTest, FavouriteInAReadOnlyFolderKeepsTheCacheAndGoesOn) {
    const bool locked = LockFolder(folder);
    if (!locked) {
        // The permission bits were changed even though they stopped nothing, so they are put back
        // before the test leaves.
        UnlockFolder(folder);
        GTEST_SKIP() << "nothing stops this user from writing into the folder";
    }
    r.send(uievent::SetFavourite{uid, true, true});
    // Unlocked before the first check, since a failed ASSERT would return and leave a folder
    // behind that cannot be cleaned up.
    UnlockFolder(folder);
    EXPECT_FALSE(onDisk().isFavourite());
    EXPECT_FALSE(r.cache().getMetaData(uid)->isFavourite);
    ASSERT_EQ(r.h.recorder().calls().size(), 1u);
    const auto [meta, isReference] = r.h.recorder().argsOf<std::optional<X01MetaData>, bool>(0);
    // The announcement carries the value asked for, although the file and the cache kept the old
    // one.
    EXPECT_TRUE(meta->isFavourite);
    EXPECT_TRUE(isReference);
}

TEST_F(MetaDataTest, EditsReachFileAndCacheButNotTheFixedFields) {
    // Starts from the stored entry, so the differences are exactly the fields set below. Of these,
    // name, note and tags get through, while the categories and the project owner must keep their
    // stored values.
    X01MetaData edit = *r.cache().getMetaData(uid);
    edit.name = "renamed";
    edit.note = "a note";
    edit.tags = {"Night", "Ocean"};
    edit.categories = {"Other"};
    edit.library = "Elsewhere";
    edit.projectOwner = "P2";
    r.send(uievent::X01MetaDataChanged{edit, false, std::nullopt});
    const X01Doc doc = onDisk();
    EXPECT_EQ(doc.name, "renamed");
    EXPECT_EQ(doc.note, "a note");
    // Compared as sets, because the order of the tags in the file is left open.
    EXPECT_EQ(std::set<std::string>(doc.tags.begin(), doc.tags.end()), (std::set<std::string>{"Night", "Ocean"}));
    EXPECT_EQ(doc.categories, std::vector<std::string>{"Film"});
    const auto stored = r.cache().getMetaData(uid);
    EXPECT_EQ(stored->name, "renamed");
    EXPECT_EQ(stored->categories, (std::unordered_set<std::string>{"Film"}));
    EXPECT_EQ(stored->projectOwner, "");
    EXPECT_EQ(stored->creationTime, 1000);
    EXPECT_GT(stored->modificationTime, 0);
    EXPECT_EQ(r.h.recorder().callNames(), std::vector<std::string>{"lookMetaDataChanged"});
    EXPECT_EQ(thumbnailCalls, 0);

    // A new album cover: one thumbnail, no plain metadata update.
    r.h.recorder().clear();
    edit.name = "with cover";
    // With cover bytes in the message, the thumbnail signal takes the place of the metadata
    // update, so just one of the two channels fires.
    r.send(uievent::X01MetaDataChanged{edit, true, std::vector<std::byte>{std::byte{7}, std::byte{8}}});
    EXPECT_EQ(onDisk().albumCover, (std::vector<std::byte>{std::byte{7}, std::byte{8}}));
    EXPECT_EQ(thumbnailCalls, 1);
    EXPECT_TRUE(r.h.recorder().calls().empty());
}

// ---- Cloud sync -------------------------------------------------------------------------------------

struct SyncCase {
    // Used as the test's suffix, so it has to be unique and made of letters and digits.
    const char* name;
    CloudLibraryManager::SyncStatus status;
    int readable;  // downloaded files that read; one broken file is added when > 0
    // Tells an empty list from no list at all: a finished sync with nothing new has the first, a
    // stopped one the second.
    bool withList;
    bool references;
    // A null title means that no message box may appear; text is then not read.
    const char* title;
    const char* text;
    bool syncTime;
    int published;  // -1: nothing published
};

class SyncTest : public ::testing::TestWithParam<SyncCase> {};

TEST_P(SyncTest, OutcomeTable) {
    const SyncCase& c = GetParam();
    AiRefHarness r;
    VXAI_RECORD_CHANNEL(r.h.recorder(), r.h.facade(), looksPreparsed);
    VXAI_RECORD_CHANNEL(r.h.recorder(), r.h.facade(), syncFinishedFn);
    std::vector<fs::path> files;
    for (int i = 0; i < c.readable; ++i) {
        X01Doc doc;
        doc.name = "cloud " + std::to_string(i);
        files.push_back(r.dir / (doc.uid + ".x02"));
        doc.exportToFile(files.back());
    }
    // The broken file comes on top of the readable ones: with readable = 2 three files are handed
    // over and two looks are published.
    if (c.readable > 0) {
        files.push_back(r.dir / "broken.x02");
        std::ofstream(files.back()) << "<x01Doc><UID>";
    }
    std::optional<std::vector<fs::path>> list;
    if (c.withList) list = files;
    // Starts as the opposite of the expected flag, so the check also fails if the sync function is
    // never called.
    bool askedFor = !c.references;
    // Stands in for the cloud. It captures locals by reference, which holds because send runs the
    // sync to its end before they go out of scope.
    r.controller->setLibrarySync([&](bool references) {
        askedFor = references;
        return CloudLibraryManager::SyncResult{c.status, list};
    });
    r.send(uievent::SyncLibrary{c.references});
    EXPECT_EQ(askedFor, c.references);

    const auto boxes = r.sentToApp<MessageBoxPars>();
    if (c.title) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, c.title);
        EXPECT_EQ(boxes[0].text, c.text);
    } else {
        EXPECT_TRUE(boxes.empty());
    }
    const auto times = r.sentToApp<uievent::LastSyncChanged>();
    // Only a finished sync moves the time of the last sync, and it does so even when nothing was
    // downloaded.
    EXPECT_EQ(times.size(), c.syncTime ? 1u : 0u);
    if (!times.empty()) {
        EXPECT_EQ(times[0].isReferences, c.references);
        // The exact time cannot be known, so a lower bound has to do; it rules out zero and other
        // small values.
        EXPECT_GT(times[0].time, 1700000000);
    }
    // The end of the sync reaches the dialog once, with the library's flag.
    const auto names = r.h.recorder().callNames();
    const auto finished = std::find(names.begin(), names.end(), "syncFinishedFn");
    ASSERT_NE(finished, names.end());
    EXPECT_EQ(std::count(names.begin(), names.end(), "syncFinishedFn"), 1);
    // The position of a name in callNames is also the index of its call, so the distance from the
    // start picks the right arguments. Searching by name leaves the order of the two channels
    // open.
    EXPECT_EQ(std::get<0>(r.h.recorder().argsOf<bool>(static_cast<std::size_t>(finished - names.begin()))),
              c.references);
    const auto published = std::find(names.begin(), names.end(), "looksPreparsed");
    // With nothing to publish there must be no call at all, not one with an empty map; the rest
    // would have no arguments to read.
    if (c.published < 0) {
        EXPECT_EQ(published, names.end());
        return;
    }
    ASSERT_NE(published, names.end());
    const auto [looks, isReference, filter] =
        r.h.recorder().argsOf<std::unordered_map<std::string, X01MetaData>, bool, std::optional<X01FilterType>>(
            static_cast<std::size_t>(published - names.begin()));
    EXPECT_EQ(looks.size(), static_cast<std::size_t>(c.published));
    EXPECT_EQ(isReference, c.references);
    // Unlike an import, a sync does not ask the browser to switch its filter.
    EXPECT_EQ(filter, std::nullopt);
}

using S = CloudLibraryManager::SyncStatus;
// The rows cover each way a sync can end. The first two share a status and differ in the list:
// files in it mean looks to publish, an empty one gives the "up-to-date" text. A stop is silent,
// while the last two rows show a message but store no time. The wording also changes with the
// library asked for.
INSTANTIATE_TEST_SUITE_P(
    Table, SyncTest,
    ::testing::Values(
        SyncCase{"downloaded", S::Finished, 2, true, true, "Finished!",
                 "Vexmere Ai has finished syncing Ai References with Cloud Library!", true, 2},
        SyncCase{"upToDate", S::Finished, 0, true, false, "Finished!", "Showlooks are already up-to-date!", true, -1},
        SyncCase{"stopped", S::Stopped, 0, false, true, nullptr, nullptr, false, -1},
        SyncCase{"listingFailed", S::ListingFailed, 0, false, false,
                 "There was a problem communicating with Cloud Library!",
                 "Please check if you are connected to internet.", false, -1},
        SyncCase{"nothingListed", S::NothingListed, 0, false, true, "Nothing to sync",
                 "The Cloud Library holds no Ai References to sync.", false, -1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vxai::testing
