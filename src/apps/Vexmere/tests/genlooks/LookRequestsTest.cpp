// Show-look library requests, purges, look-builder and reference results,
// posted to the real general system with a real LUT cache.
#include "AppHarness.h"

#include "Core/ConcurrencyServices.h"
#include "Core/LUTCache.h"
#include "Core/Reference.h"
#include "GPU/Context.h"
#include "Shared/X01Doc.h"
#include "VxaiTesting/TestEnvironment.h"
#include "VxaiTesting/TestHelpers.h"
#include "app-context/commands/CommandHistory.h"
#include "app-context/events/GradingEvents.h"
#include "app-context/prefs/Preferences.h"
#include "app-context/context/UIState.h"
#include "project-state/ProjectState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <unordered_set>

#include <sys/stat.h>

using namespace vxai;
using namespace vxai::testing;
namespace fs = std::filesystem;

namespace {

// The context is created on the first call and kept in a function-local static, so each LUTCache
// built by LooksSetup shares it. If creation fails the initializer throws and the static stays
// uninitialized, which means the next call tries again.
gpu::Context& SharedGpu() {
    static gpu::Context ctx = [] {
        auto c = gpu::Context::create();
        if (!c) throw std::runtime_error("no compute context");
        return std::move(*c);
    }();
    return ctx;
}

// General control whose overrides only note what the general system asks of it, so tests can count
// calls and read back arguments. Installing a reference moves from the caller's object, which
// leaves that object moved-from; a null pointer empties the slot. The pointer handed out by the
// getter points into the optional and goes stale once the reference is reset.
class LooksControl final : public AppGeneralControl {
public:
    using AppGeneralControl::AppGeneralControl;
    void MatchSelectedShots(const std::vector<std::string>& shots) override { matched.push_back(shots); }
    void setReferenceData(RefData* data) override {
        if (data)
            reference = std::move(*data);
        else
            reference.reset();
    }
    RefData* getReferenceData() override { return reference ? &*reference : nullptr; }
    void uiClearReference() override { ++referenceClears; }
    void updateMenuAndToolbarUI() override { ++menuRefreshes; }

    std::vector<std::vector<std::string>> matched;
    std::optional<RefData> reference;
    int referenceClears = 0;
    int menuRefreshes = 0;
};

// Both factories run inside the harness. The first one decides the concrete type of the general
// control, and the cast in LookTest::control() depends on it.
AppHarness::Options LooksSetup() {
    AppHarness::Options setup;
    setup.realGeneral = true;
    setup.makeGeneralControl = [](AppContext* c) { return std::make_unique<LooksControl>(c); };
    setup.makeLutCache = [] {
        return std::make_unique<LUTCache>(SharedGpu(), std::span<const LUTCache::CachedDirectoryEntry>{}, false);
    };
    return setup;
}

// Looks are told apart by the crunch amount alone: Look(0.4) equals another Look(0.4) and differs
// from Look(0.9). A default CMParams serves as the neutral look.
CMParams Look(double crunch) {
    CMParams p;
    p.crunchFlag = true;
    p.crunchAmount = crunch;
    return p;
}

class LookTest : public ::testing::Test {
protected:
    // Members are initialized in declaration order, so the harness exists before the folders do.
    // The search-path handler below reads the folder members when it is called, which is why they
    // may be assigned in the body.
    LookTest() : h(LooksSetup()), root(MakeTempDir("looks")) {
        userShowlooks = root / "user-showlooks";
        userReferences = root / "user-references";
        builtIn = root / "built-in";
        for (const auto& d : {userShowlooks, userReferences, builtIn}) fs::create_directories(d);
        AppToUI& f = h.facade();
        // Only the two user folders have a name here. The built-in folder gets no answer, so looks
        // stored there lie outside both user folders, and the removal tests build on that.
        _subs.push_back(f.getSearchPathFn.bind([this](const std::string& name) -> std::optional<fs::path> {
            if (name == "UserShowlooks") return userShowlooks;
            if (name == "UserReferences") return userReferences;
            return std::nullopt;
        }));
        _subs.push_back(f.undoRedoEnabledFn.bind([](bool, bool) {}));
        _subs.push_back(f.referenceImageFn.bind([this](const std::optional<gpu::Texture>&) { ++referenceImages; }));
        ChannelRecorder& r = h.recorder();
        VXAI_RECORD_CHANNEL(r, f, looksRemoved);
        VXAI_RECORD_CHANNEL(r, f, looksUnloaded);
        VXAI_RECORD_CHANNEL(r, f, looksAdded);
        VXAI_RECORD_CHANNEL(r, f, lookActivated);
        VXAI_RECORD_CHANNEL(r, f, lookUpdated);
        VXAI_RECORD_CHANNEL(r, f, editMetaDataRequested);
        VXAI_RECORD_CHANNEL(r, f, looksNeedRefresh);
        VXAI_RECORD_CHANNEL(r, f, clearReferenceScopesFn);
        VXAI_RECORD_CHANNEL(r, f, activeShotChanged);
        VXAI_RECORD_CHANNEL(r, f, showTabFn);
        r.bindDefaults(f);  // the refreshes that follow each look command
    }

    // A look written into `folder` and known to the cache (loaded, with metadata).
    std::string addLook(const fs::path& folder, const std::string& name, const CMParams& params,
                        bool reference = false, const std::function<void(X01Doc&)>& fill = nullptr) {
        // The document already has a uid when constructed, and the file name is built from it. The
        // fill callback runs after name and parameters are set and may replace them, while refText
        // is set after the callback and so wins for references.
        X01Doc doc;
        doc.name = name;
        doc.setCMParams(params);
        if (fill) fill(doc);
        if (reference) doc.refText = "{}";
        const fs::path file = folder / (doc.uid + (reference ? ".x02" : ".x01"));
        doc.exportToFile(file);
        doc.srcURL = file;
        X01MetaData data;
        data.uid = doc.uid;
        data.name = name;
        data.path = file;
        // Load states as used in these tests: 0 is loaded, 1 is listed but not loaded, 2 is being
        // paged in.
        data.loadState = 0;
        // Copied before the document is moved into the cache, because doc.uid can't be relied on
        // afterwards.
        const std::string uid = doc.uid;
        cache().setMetaData(uid, data);
        cache().addUnsavedShowLookDoc(std::move(doc));
        return uid;
    }

    template <typename Payload>
    void post(Payload payload) {
        // Sending only queues the payload. Draining the bus before returning lets a test assert on
        // the effects in its very next statement.
        SendToAppAsync({Target_App, std::move(payload)}, 0);
        h.drainBus();
    }
    // For the apply and remove kinds an empty uid means the active look of the browser. The lock
    // kinds are sent without one, since they work on shots.
    void modify(ShowlookModification kind, std::optional<std::string> uid, bool isReference = false) {
        post(uievent::ShowlookModifierRequest{kind, std::move(uid), isReference});
    }

    LUTCache& cache() { return *h.context().getLUTCache(); }
    Preferences& getPrefs() { return h.context().getPreferences(); }
    UIState& ui() { return h.context().getUIState(); }
    ProjectState& project() { return h.context().getProjectState(); }
    // The lookup result is dereferenced directly, so the uuid must belong to a shot of the current
    // project. Don't hold the reference across an assignment to project().
    Shot& shot(const std::string& uuid) { return *project().findShotByUUID(uuid); }
    CommandHistory& history() { return *h.context().getCommandHistory(); }
    // The unchecked downcast holds because LooksSetup makes the harness build a LooksControl.
    LooksControl& control() { return static_cast<LooksControl&>(h.general()); }
    // Returns the channel name once per recorded call, so the size is the call count and empty()
    // means the channel stayed silent.
    std::vector<std::string> calls(const std::string& name) {
        std::vector<std::string> found;
        for (const auto& n : h.recorder().callNames())
            if (n == name) found.push_back(n);
        return found;
    }
    // Args must match the argument types of the recorded channel. If the channel was never called,
    // the test is marked as failed but goes on with a default-constructed tuple.
    template <typename... Args>
    std::tuple<Args...> lastCall(const std::string& name) {
        const auto& all = h.recorder().calls();
        // Walks from the newest call to the oldest. The decrement inside the condition lets an
        // unsigned index reach zero without wrapping: with three calls it visits 2, 1 and 0.
        for (std::size_t i = all.size(); i-- > 0;)
            if (all[i].channel == name) return h.recorder().argsOf<Args...>(i);
        ADD_FAILURE() << "no call of " << name;
        return {};
    }

    AppHarness h;
    fs::path root, userShowlooks, userReferences, builtIn;
    int referenceImages = 0;

private:
    // Declared last and therefore destroyed first, so the handlers, which capture this, are gone
    // before the folders and the harness they refer to.
    std::vector<std::unique_ptr<Subscription>> _subs;
};

// ---- Applying and locking ----

// A look whose reference record the cache holds only as text (as a lazily
// read document is) still grades with its reference's CDL.
TEST_F(LookTest, ApplyGradingAndTheReferencePasteReadTheGradeFromTheDocument) {
    X01Doc doc;
    doc.name = "Graded";
    doc.setCMParams(Look(0.2));
    X01Ref record;
    record.fullHDImageData = "AAAA";
    record.cdl.saturation = 0.8;
    doc.refText = X01RefToString(record);
    ASSERT_TRUE(doc.refText);
    // Guards the premise of the test: the record must exist as text only, otherwise the lines
    // below would pass without the text ever being parsed.
    ASSERT_FALSE(doc.refData());
    const std::string uid = doc.uid;
    cache().addUnsavedShowLookDoc(std::move(doc));
    project().appendSceneWithNewShots({Shot("A", "a"), Shot("B", "b")});
    ui().timeline.activeShotUuid = "A";

    // Only the active shot A takes the grade. B keeps the default saturation of 1.0, which proves
    // that the 0.8 seen on it later comes from the paste.
    post(uievent::ApplyGrading{uid, true, true});
    EXPECT_NEAR(shot("A").CDL.saturation, 0.8, 1e-9);
    EXPECT_EQ(shot("A").cmParam, Look(0.2));
    EXPECT_NEAR(shot("B").CDL.saturation, 1.0, 1e-9);

    post(uievent::ReferencePasteGrading{SelectionType::kAllShots, uid});
    EXPECT_NEAR(shot("B").CDL.saturation, 0.8, 1e-9);
    EXPECT_EQ(shot("B").cmParam, Look(0.2));
}

// Each row names the shots that must take the look, whether an undo step appears, and whether the
// result is neutral. The rows share one fixture, so project, history and active look are set
// afresh in every turn.
TEST_F(LookTest, ApplyKindsFromATable) {
    const std::string look = addLook(builtIn, "Teal", Look(0.4));
    struct Case {
        const char* what;
        ShowlookModification kind;
        std::optional<std::string> uid;
        std::optional<std::string> activeLook;
        std::string changed;  // shots that take the look
        bool recorded;
        bool neutral;
    };
    using K = ShowlookModification;
    // Scenes AB | CD; A selected, B active and locked, C selected and locked.
    const Case cases[] = {
        {"selection, locked active shot included", K::ApplyToSelected, look, {}, "AB", true, false},
        {"scene of the active shot", K::ApplyToScene, look, {}, "A", true, false},
        {"all unlocked shots", K::ApplyToAll, look, {}, "AD", true, false},
        {"active look of the browser", K::ApplyToAll, {}, look, "AD", true, false},
        {"no look at all resets", K::ApplyToAll, {}, {}, "AD", true, true},
        {"unknown look is refused", K::ApplyToAll, "no-such-look", {}, "", false, false},
        {"stale active look is refused", K::ApplyToSelected, {}, "removed-look", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        project() = ProjectState();
        history().clear();
        project().appendSceneWithNewShots({Shot("A", "A"), Shot("B", "B")});
        project().appendSceneWithNewShots({Shot("C", "C"), Shot("D", "D")});
        // The starting value 0.9 differs from both the applied 0.4 and the neutral look, so an
        // untouched shot can't be mistaken for a changed one.
        for (const char* s : {"A", "B", "C", "D"}) shot(s).cmParam = Look(0.9);
        shot("A").isSelected = shot("C").isSelected = true;
        shot("B").showLookLocked = shot("C").showLookLocked = true;
        ui().timeline.activeShotUuid = "B";
        ui().neuralLookView.activeShowLook = c.activeLook;

        modify(c.kind, c.uid);
        EXPECT_EQ(history().canUndo(), c.recorded);
        for (const char* s : {"A", "B", "C", "D"}) {
            SCOPED_TRACE(s);
            // Shot names are single letters, so a substring search works as a set lookup: "AD"
            // contains A and D but not B.
            const bool changed = c.changed.find(s) != std::string::npos;
            const CMParams expected = !changed ? Look(0.9) : c.neutral ? CMParams{} : Look(0.4);
            EXPECT_TRUE(shot(s).cmParam == expected);
        }
        if (!c.recorded) continue;
        // A single undo must restore all four shots, which shows that applying to several shots is
        // one history entry.
        history().undo();
        for (const char* s : {"A", "B", "C", "D"}) EXPECT_TRUE(shot(s).cmParam == Look(0.9));
    }
}

TEST_F(LookTest, LockKindsLockTheActiveShotItsSceneOrEveryShot) {
    project().appendSceneWithNewShots({Shot("A", "A"), Shot("B", "B")});
    project().appendSceneWithNewShots({Shot("C", "C")});
    modify(ShowlookModification::LockShot, {});  // no active shot: nothing
    EXPECT_FALSE(history().canUndo());
    ui().timeline.activeShotUuid = "B";
    modify(ShowlookModification::LockShot, {});
    EXPECT_TRUE(shot("B").showLookLocked);
    EXPECT_FALSE(shot("A").showLookLocked);
    // B is the active shot, so its scene mate A becomes locked while C in the second scene stays
    // open.
    modify(ShowlookModification::LockScene, {});
    EXPECT_TRUE(shot("A").showLookLocked);
    EXPECT_FALSE(shot("C").showLookLocked);
    modify(ShowlookModification::UnlockAll, {});
    for (const char* s : {"A", "B", "C"}) EXPECT_FALSE(shot(s).showLookLocked);
    // Undoing UnlockAll brings back the lock that LockScene had put on A, so the lock commands
    // keep the earlier state per shot.
    history().undo();
    EXPECT_TRUE(shot("A").showLookLocked);
    // Nothing is asserted after these numbers; the loop passes as long as handling each of them
    // returns normally.
    for (int unassigned : {9, 10, 11, 14, 15, 16, 40}) modify(static_cast<ShowlookModification>(unassigned), {});
}

TEST_F(LookTest, BypassIsARenderFlagThatLeavesTheProjectAlone) {
    project().appendSceneWithNewShots({Shot("A", "A")});
    shot("A").cmParam = Look(0.7);
    ui().timeline.activeShotUuid = "A";
    // Comparing the whole serialized project catches a change to any saved field, not just to the
    // shot's parameters.
    const std::string saved = project().serialize().dump();

    // The flag at the end separates two meanings of the same request. With false, neutral
    // parameters switch the bypass on and the shot's own look switches it off again; with true,
    // the parameters are written to the shot as an undoable edit.
    post(uievent::ShowLookUpdateRequest{CMParams{}, false});
    EXPECT_TRUE(ui().showLookBypassed);
    EXPECT_EQ(project().serialize().dump(), saved);
    EXPECT_FALSE(history().canUndo());
    post(uievent::ShowLookUpdateRequest{Look(0.7), false});
    EXPECT_FALSE(ui().showLookBypassed);

    post(uievent::ShowLookUpdateRequest{CMParams{}, true});  // the panel's reset
    EXPECT_TRUE(shot("A").cmParam == CMParams{});
    history().undo();
    EXPECT_TRUE(shot("A").cmParam == Look(0.7));

    // Without an active or selected shot the reset has no target, and the handler reports that in
    // the log.
    ui().timeline.activeShotUuid.reset();
    LogCapture log;
    post(uievent::ShowLookUpdateRequest{CMParams{}, true});
    EXPECT_NE(log.text().find("no shot is selected or active"), std::string::npos);
}

// ---- Removing and duplicating ----

TEST_F(LookTest, RemovingABuiltInLookLeavesItsFile) {
    const std::string look = addLook(builtIn, "Factory", Look(0.3));
    const fs::path file = builtIn / (look + ".x01");
    // A path that names the built-in file through the user folder is no user look either.
    X01Doc sneaky;
    // As text this path starts with the user folder, but the ".." leads out of it, so a plain
    // prefix comparison would accept it. No metadata is stored for this document, which makes
    // srcURL the only path the test supplies.
    sneaky.srcURL = userShowlooks / ".." / "built-in" / (look + ".x01");
    const std::string sneakyUid = sneaky.uid;
    cache().addUnsavedShowLookDoc(std::move(sneaky));

    LogCapture log;
    modify(ShowlookModification::Remove, look);
    modify(ShowlookModification::Remove, sneakyUid);
    EXPECT_NE(log.text().find("Trying to remove a non-userlook, uuid " + look), std::string::npos);
    EXPECT_NE(log.text().find("Trying to remove a non-userlook, uuid " + sneakyUid), std::string::npos);
    // A refusal has to leave everything in place: the file, the metadata, the cached document, and
    // the browser, which gets no looksRemoved call.
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(cache().getMetaData(look));
    EXPECT_TRUE(cache().docForLUTWithUID(look, LUTType::ShowLook));
    EXPECT_TRUE(calls("looksRemoved").empty());
}

TEST_F(LookTest, RemovingAUserLookDeletesItsFileAndClearsTheActiveLook) {
    const std::string look = addLook(userShowlooks, "Mine", Look(0.3));
    const fs::path file = userShowlooks / (look + ".x01");
    ui().neuralLookView.activeShowLook = look;
    // The removed look stands at a different position in each list next to an unrelated entry, so
    // the checks below show that it alone is taken out.
    ui().neuralLookView.visibleShowLooks = {"other", look};
    ui().neuralLookView.activeShowLookUuids = {look, "other"};

    modify(ShowlookModification::Remove, {});  // the active look
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(cache().getMetaData(look));
    EXPECT_FALSE(ui().neuralLookView.activeShowLook);
    EXPECT_EQ(ui().neuralLookView.visibleShowLooks, std::vector<std::string>{"other"});
    EXPECT_EQ(ui().neuralLookView.activeShowLookUuids, std::vector<std::string>{"other"});
    const auto [uids, isReference] = lastCall<std::vector<std::string>, bool>("looksRemoved");
    EXPECT_EQ(uids, std::vector<std::string>{look});
    EXPECT_FALSE(isReference);

    // A later apply without a UID now finds no look and resets to neutral.
    project().appendSceneWithNewShots({Shot("A", "A")});
    shot("A").cmParam = Look(0.5);
    ui().timeline.activeShotUuid = "A";
    modify(ShowlookModification::ApplyToSelected, {});
    EXPECT_TRUE(shot("A").cmParam == CMParams{});
}

TEST_F(LookTest, RemoveRefusesALinkOutOfTheUserFolder) {
    const std::string look = addLook(userShowlooks, "Linked", Look(0.3));
    const fs::path outside = builtIn / "precious.x01";
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the link is made.
    std::ofstream(outside) << "keep";
    const fs::path link = userShowlooks / "link.x01";
    fs::create_symlink(outside, link);
    // The metadata is copied, changed and stored back, so the library now gives the link as the
    // look's path. The link itself lies inside the user folder and only its target is outside, so
    // the check has to follow links.
    X01MetaData data = *cache().getMetaData(look);
    data.path = link;
    cache().setMetaData(look, data);

    LogCapture log;
    modify(ShowlookModification::Remove, look);
    // Neither the target nor the link may be deleted.
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_NE(log.text().find("Not all looks have been removed"), std::string::npos);
}

TEST_F(LookTest, DuplicateWritesAValidCopyIntoTheUserFolder) {
    // The first turn copies a look to an .x01 file and the second a reference to an .x02 file,
    // each into its own user folder.
    for (bool reference : {false, true}) {
        SCOPED_TRACE(reference);
        const std::string look = addLook(builtIn, "Warm", Look(0.6), reference, [](X01Doc& doc) {
            doc.tags = {"warm", "film"};
            doc.categories = {"Drama"};
            doc.setFavourite(true);
            doc.projectOwner = "P-1";
            doc.projectName = "Night shoot";
            doc.madeWithChromaloom = true;
        });
        // The source is entered among the recent show-looks in both turns. In the reference turn
        // that is the other kind's list, so the copy must not become recent: only the list of its
        // own kind counts.
        getPrefs().recentShowlooks = {look};
        getPrefs().recentReferences.clear();
        // Drops what the previous turn posted, so that the size check below counts this duplicate
        // alone.
        h.system(Target_AiRef).clear();

        modify(ShowlookModification::Duplicate, look, reference);
        const auto& posted = h.system(Target_AiRef).messages();
        ASSERT_EQ(posted.size(), 1u);
        // The cast throws if the message holds another payload type, which fails the test. The
        // reference stays valid only while the recorded messages aren't cleared.
        const auto& preparsed = std::any_cast<const uievent::NeuralLooksPreparsed&>(posted[0].payload);
        ASSERT_EQ(preparsed.looks.size(), 1u);
        EXPECT_EQ(preparsed.isReference, reference);
        const std::string copyUid = preparsed.looks.begin()->first;
        const fs::path file = (reference ? userReferences : userShowlooks) / (copyUid + (reference ? ".x02" : ".x01"));
        EXPECT_EQ(preparsed.looks.begin()->second.path, file);
        // The library's record of the copy is the whole one of a user look.
        const X01MetaData& meta = preparsed.looks.begin()->second;
        EXPECT_EQ(meta.uid, copyUid);
        EXPECT_EQ(meta.name, "Warm _copy");
        EXPECT_EQ(meta.tags, (std::unordered_set<std::string>{"warm", "film"}));
        EXPECT_EQ(meta.categories, (std::unordered_set<std::string>{"Drama"}));
        EXPECT_TRUE(meta.isFavourite);
        EXPECT_TRUE(meta.isUserLook);
        EXPECT_TRUE(meta.hasLookParams);
        EXPECT_TRUE(meta.madeWithChromaloom);
        EXPECT_EQ(meta.projectOwner, "P-1");
        EXPECT_EQ(meta.projectName, std::optional<std::string>("Night shoot"));
        // The copy is announced as listed but not loaded; its content stays on disk until
        // something asks for it.
        EXPECT_EQ(meta.loadState, 1);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // The library keeps the file time in whole seconds, so it must equal st_mtime exactly.
        EXPECT_EQ(meta.modificationTime, static_cast<std::int64_t>(st.st_mtime));

        // A separate XML parser checks the file, so an error shared by this program's own writer
        // and reader would still show. Its error output is folded into the failure message.
        const auto lint = RunCommand("xmllint --noout '" + file.string() + "' 2>&1");
        EXPECT_EQ(lint.status, 0) << lint.out;
        auto read = X01Doc::fromFile(file, {}, false);
        // fromFile returns a variant, and std::get below would throw if it held something other
        // than a document.
        ASSERT_TRUE(std::holds_alternative<X01Doc>(read));
        EXPECT_EQ(std::get<X01Doc>(read).name, "Warm _copy");
        EXPECT_EQ(std::get<X01Doc>(read).uid, copyUid);
        EXPECT_TRUE(std::get<X01Doc>(read).cmParams() == Look(0.6));
        // Only a look that was recent makes its copy recent.
        const std::vector<std::string> recent =
            reference ? std::vector<std::string>{look} : std::vector<std::string>{look, copyUid};
        EXPECT_EQ(getPrefs().recentShowlooks, recent);
        EXPECT_TRUE(getPrefs().recentReferences.empty());
    }
}

TEST_F(LookTest, SavingTheProjectGivesItsUserLooksTheFileName) {
    // This path is static and outlives the fixture, so it is reset at the end of the test to keep
    // later tests from using the temporary folder.
    Preferences::s_prefPath = root / "config" / kPreferencesFileName;
    h.recorder().bindDefaults(h.facade());
    project().appendSceneWithNewShots({Shot("A", "a")});
    // Looks are tied to a project by this uuid. Both looks start with the same project name, so
    // only the owner can decide which one is renamed.
    const std::string owner = project().projectUUID;
    const auto made = [](std::optional<std::string> projectOwner) {
        // The inner lambda captures the owner by value, because it is called after the outer one
        // has returned.
        return [projectOwner](X01Doc& doc) {
            doc.projectOwner = projectOwner;
            doc.projectName = "Untitled";
        };
    };
    const std::string mine = addLook(userShowlooks, "Mine", Look(0.3), false, made(owner));
    const std::string other = addLook(userShowlooks, "Other", Look(0.3), false, made("another project"));
    for (const std::string& uid : {mine, other}) {  // as the library lists them after a start
        // addLook stores neither owner nor project name in the metadata, so both are filled in
        // here to match the documents.
        X01MetaData meta = *cache().getMetaData(uid);
        meta.projectOwner = uid == mine ? owner : "another project";
        meta.projectName = "Untitled";
        cache().setMetaData(uid, meta);
    }

    const auto projectNameInFile = [](const fs::path& file) {  // as xmllint reads it
        // The XPath string() takes the text of the first PROJ_N element. xmllint ends its output
        // with a newline, which is cut off before comparing.
        auto r = RunCommand("xmllint --xpath 'string(//PROJ_N)' '" + file.string() + "'");
        EXPECT_EQ(r.status, 0) << r.out;
        if (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
        return r.out;
    };

    // The new project name is the file name without its extension. It must reach both the cached
    // metadata and the look's file, and only for the look this project owns.
    post(uievent::MenuFileSaveProject{root / "Night shoot.vx_ai", {}});
    ASSERT_TRUE(fs::is_regular_file(root / "Night shoot.vx_ai"));
    EXPECT_EQ(cache().getMetaData(mine)->projectName, std::optional<std::string>("Night shoot"));
    EXPECT_EQ(projectNameInFile(cache().getMetaData(mine)->path), "Night shoot");
    EXPECT_EQ(cache().getMetaData(other)->projectName, std::optional<std::string>("Untitled"));
    EXPECT_EQ(projectNameInFile(cache().getMetaData(other)->path), "Untitled");
    Preferences::s_prefPath.reset();
}

TEST_F(LookTest, FailedDuplicateAndExportTellTheUser) {
    const std::string look = addLook(builtIn, "Cold", Look(0.2));
    // With a regular file in the folder's place, nothing can be created below it, whatever
    // permissions the test runs with.
    fs::remove_all(userShowlooks);
    std::ofstream(userShowlooks) << "a file where the folder should be";
    modify(ShowlookModification::Duplicate, look);
    post(uievent::ShowlookExportRequest{look, root / "missing" / "out.x01"});
    // One box per failed request, in the order the requests were posted.
    ASSERT_EQ(h.ui().shownBoxes().size(), 2u);
    EXPECT_NE(h.ui().shownBoxes()[0].text.find("could not be duplicated"), std::string::npos);
    EXPECT_NE(h.ui().shownBoxes()[1].text.find("could not be exported"), std::string::npos);
    // A copy that wasn't written must not be announced to the library.
    EXPECT_TRUE(h.system(Target_AiRef).messages().empty());

    post(uievent::ShowlookExportRequest{look, root / "out.x01"});
    EXPECT_EQ(RunCommand("xmllint --noout '" + (root / "out.x01").string() + "'").status, 0);
    // An unknown uid must not leave an empty or partial file behind.
    post(uievent::ShowlookExportRequest{"unknown", root / "none.x01"});
    EXPECT_FALSE(fs::exists(root / "none.x01"));
}

// ---- Purging ----

TEST_F(LookTest, OverTheLimitTheHiddenLooksSeenLongestAgoAreUnloaded) {
    std::vector<std::string> looks;
    for (int i = 0; i < 203; ++i) {
        X01Doc doc;
        doc.refText = "{}";
        looks.push_back(doc.uid);
        X01MetaData data;
        data.uid = doc.uid;
        // Strictly rising times from 1000 to 1202 give every look a distinct age, so which ones go
        // first doesn't depend on the cache's iteration order.
        data.lastVisibleTime = 1000 + i;
        data.loadState = 0;
        cache().setMetaData(doc.uid, data);
        cache().addUnsavedShowLookDoc(std::move(doc));
    }
    // The two oldest are on screen; the next three oldest go. The browser's
    // filtered list is not the visible list: a scroll report leaves it whole.
    ui().neuralLookView.activeReferenceUuids = looks;
    // 203 documents against a limit of 200 means three must go. Looks 0 and 1 are the oldest but
    // visible, so the choice falls on 2, 3 and 4.
    post(uievent::VisibleLooksChanged{{looks[0], looks[1]}, true});
    EXPECT_EQ(ui().neuralLookView.activeReferenceUuids, looks);
    EXPECT_EQ(ui().neuralLookView.visibleReferences, (std::vector<std::string>{looks[0], looks[1]}));
    EXPECT_EQ(cache().neuralLookDocs().size(), 200u);
    const auto [unloaded, refresh, isReference] = lastCall<std::vector<std::string>, bool, bool>("looksUnloaded");
    EXPECT_EQ(unloaded, (std::vector<std::string>{looks[2], looks[3], looks[4]}));
    EXPECT_FALSE(refresh);
    EXPECT_TRUE(isReference);
    // Unloading drops the document only. The metadata stays with load state 1, so the look remains
    // listed.
    for (int i : {2, 3, 4}) EXPECT_EQ(cache().getMetaData(looks[i])->loadState, 1);
    // Being reported visible renews the time, which started at 1000 for this look.
    EXPECT_GT(cache().getMetaData(looks[0])->lastVisibleTime, 1000);

    // At the limit nothing more goes.
    post(uievent::VisibleLooksChanged{{looks[5]}, true});
    EXPECT_EQ(cache().neuralLookDocs().size(), 200u);
    EXPECT_EQ(calls("looksUnloaded").size(), 1u);

    // Hidden keeps the visible and the active look; All unloads the rest and clears the reference.
    ui().neuralLookView.activeReference = looks[6];
    control().PurgeShowLooks(PurgeStrategy::Hidden, true);
    EXPECT_EQ(cache().neuralLookDocs().size(), 2u);
    // Puts a reference in place first, so the check after the All purge shows that it was really
    // cleared.
    control().reference.emplace();
    post(msg::PurgeLooks{PurgeStrategy::All});
    EXPECT_TRUE(cache().neuralLookDocs().empty());
    EXPECT_FALSE(control().reference);
    EXPECT_FALSE(ui().neuralLookView.activeReference);
    EXPECT_EQ(calls("clearReferenceScopesFn").size(), 1u);
    EXPECT_EQ(std::get<1>(lastCall<std::optional<std::string>, NeuralLookPanelType>("lookActivated")),
              NeuralLookPanelType::kReference);
}

// ---- Look-builder results ----

TEST_F(LookTest, NewLookFromTheBuilderEntersCacheAndBrowser) {
    X01Doc doc;
    doc.name = "Built";
    const fs::path file = userShowlooks / (doc.uid + ".x01");
    // The look exists only on disk at this point, so the request has to read it into the cache
    // itself.
    doc.exportToFile(file);
    std::ofstream(root / "broken.x01") << "<not a look";
    project().appendSceneWithNewShots({Shot("A", "A")});

    LogCapture log;
    post(uievent::NewShowlookFromChromaloom{"A", doc.uid, file.string()});
    EXPECT_TRUE(cache().docForLUTWithUID(doc.uid, LUTType::ShowLook));
    const auto [uids, isReference, highlight, filter] =
        lastCall<std::vector<std::string>, bool, bool, std::optional<X01FilterType>>("looksAdded");
    EXPECT_EQ(uids, std::vector<std::string>{doc.uid});
    EXPECT_TRUE(highlight);
    EXPECT_EQ(filter, X01FilterType::kRecent);
    EXPECT_EQ(h.context().getPreferences().recentShowlooks.back(), doc.uid);

    // Called directly, without the bus. An unreadable file is logged and left out, but looksAdded
    // is still sent, with an empty list.
    control().synchronizeWithNewUserShowLooks({(root / "broken.x01").string()}, false);
    EXPECT_TRUE(std::get<0>(lastCall<std::vector<std::string>, bool, bool, std::optional<X01FilterType>>("looksAdded"))
                    .empty());
    EXPECT_NE(log.text().find("Invalid X01 Encountered!"), std::string::npos);
}

TEST_F(LookTest, MetadataEditAndUpdateNotifyTheBrowser) {
    const std::string look = addLook(userShowlooks, "Edit me", Look(0.1));
    // A request without a uid and one with an unknown uid both end without a call to the browser.
    post(uievent::EditMetaData{});
    post(uievent::EditMetaData{"unknown"});
    EXPECT_TRUE(calls("editMetaDataRequested").empty());
    post(uievent::EditMetaData{look});
    EXPECT_EQ(std::get<0>(lastCall<std::optional<X01MetaData>>("editMetaDataRequested"))->name, "Edit me");

    post(uievent::UpdateExistingShowlook{look, Look(0.8), std::nullopt, true});
    EXPECT_TRUE(cache().docForLUTWithUID(look, LUTType::ShowLook)->cmParams() == Look(0.8));
    // Read back from disk, because the update has to change both the cached document and its file;
    // the cache check above would pass without a write.
    auto reread = X01Doc::fromFile(userShowlooks / (look + ".x01"), {}, false);
    ASSERT_TRUE(std::holds_alternative<X01Doc>(reread));
    EXPECT_TRUE(std::get<X01Doc>(reread).cmParams() == Look(0.8));
    EXPECT_EQ(std::get<0>(lastCall<std::string, bool>("lookUpdated")), look);

    std::unordered_map<std::string, X01MetaData> found;
    // Only the name is set. The cache must file the entry under the map key, since the uid field
    // inside is left unset.
    found["listed"].name = "Listed";
    post(uievent::NewShowlooksAdded{found});
    EXPECT_EQ(cache().getMetaData("listed")->name, "Listed");
}

// ---- References ----

TEST_F(LookTest, CreatedReferenceIsInstalledAnnouncedAndMatched) {
    project().appendSceneWithNewShots({Shot("A", "A"), Shot("B", "B")});
    auto created = std::make_shared<msg::ReferenceCreated>();
    created->refData.params.uid = "ref-1";
    // kAllShots makes the installed reference be matched to A and B in a single call, in project
    // order.
    created->selection = SelectionType::kAllShots;
    post(created);
    ASSERT_TRUE(control().reference);
    EXPECT_EQ(ui().neuralLookView.activeReference, "ref-1");
    const auto added = lastCall<std::vector<std::string>, bool, bool, std::optional<X01FilterType>>("looksAdded");
    EXPECT_EQ(std::get<0>(added), std::vector<std::string>{"ref-1"});
    EXPECT_EQ(std::get<3>(added), X01FilterType::kReference);
    EXPECT_EQ(h.context().getPreferences().recentReferences.back(), "ref-1");
    EXPECT_EQ(control().matched, (std::vector<std::vector<std::string>>{{"A", "B"}}));
    EXPECT_EQ(referenceImages, 1);

    auto anonymous = std::make_shared<msg::ReferenceCreated>();  // no UID: not announced
    // A reference without a uid is still installed but not announced, and it empties the active
    // reference left by the first one.
    post(anonymous);
    EXPECT_EQ(calls("looksAdded").size(), 1u);
    EXPECT_FALSE(ui().neuralLookView.activeReference);

    // A null message stands for no reference: the control is told to clear it. The menu is
    // refreshed after each of the three posts, hence the count of 3.
    post(std::shared_ptr<msg::ReferenceCreated>());
    EXPECT_EQ(control().referenceClears, 1);
    EXPECT_EQ(control().menuRefreshes, 3);
}

TEST_F(LookTest, PagedLooksChangeTheirLoadState) {
    X01MetaData paging;
    paging.loadState = 2;
    // p1 will finish loading and p2 will be cancelled, while "done" is already loaded and has to
    // keep its state.
    for (const char* uid : {"p1", "p2"}) cache().setMetaData(uid, paging);
    X01MetaData loaded;
    loaded.loadState = 0;
    cache().setMetaData("done", loaded);

    auto page = std::make_shared<msg::ReferenceDeserialized>();
    page->doc.uid = "p1";
    page->doc.refText = "{}";
    X01Ref ref;
    ref.cdl.saturation = 0.5;
    // The assignment goes through the reference that refData() returns. This grade is what makes
    // hasGrade true once the page arrives.
    page->doc.refData() = ref;
    page->isReference = true;
    post(page);
    EXPECT_EQ(cache().getMetaData("p1")->loadState, 0);
    EXPECT_TRUE(cache().getMetaData("p1")->hasGrade);
    EXPECT_EQ(cache().neuralLookDocs().size(), 1u);

    auto gone = std::make_shared<msg::ReferenceDeserialized>();
    // No metadata exists under this uid, as when a look is removed while its content is still
    // being read. The late result is logged.
    gone->doc.uid = "removed-meanwhile";
    LogCapture log;
    post(gone);
    EXPECT_NE(log.text().find("look removed-meanwhile is no longer in the library"), std::string::npos);

    // Cancelling sends only looks still in state 2 back to 1: p2 changes, the loaded one stays at
    // 0 and the unknown uid is skipped. The whole batch causes one refresh.
    post(msg::RefDeserializeCancelled{{"p2", "done", "removed-meanwhile"}, true});
    EXPECT_EQ(cache().getMetaData("p2")->loadState, 1);
    EXPECT_EQ(cache().getMetaData("done")->loadState, 0);
    EXPECT_EQ(calls("looksNeedRefresh").size(), 1u);
}

}  // namespace
