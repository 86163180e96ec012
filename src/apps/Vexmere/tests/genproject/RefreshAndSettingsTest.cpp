// The refresh that follows the active shot and the selection, the project
// settings, the status bar and the sample project.

#include "AppHarness.h"
#include "GenProjectSupport.h"

#include "Core/LUTCache.h"
#include "MediaEngine/media-engine.h"

namespace vxai::testing {
namespace {

// Drives the application through a test harness and checks what it reports back to the interface.
// A test brings in media or sends a UI event, then edits the project and UI state directly or
// calls the general controller. The results are read from the harness recorder, which logs calls
// by channel name together with their arguments. Because the log keeps growing during a test,
// counts cover earlier steps too unless the recorder is cleared in between.
class Refresh : public GenProjectTest {
protected:
    AppGeneralControl& control() {
        return dynamic_cast<AppGeneralControl&>(*h.context().getSystem(Target_App)->getControl());
    }
    // The argument of the last call of the channel `name`.
    template <typename T>
    T lastArgument(const std::string& name) {
        // Searches from the newest call back. The index is tested before it is decremented, so the
        // body sees size-1 down to 0 and an empty log skips the loop without wrapping the unsigned
        // index.
        const auto& calls = h.recorder().calls();
        for (std::size_t i = calls.size(); i-- > 0;)
            if (calls[i].channel == name) return std::get<0>(h.recorder().argsOf<T>(i));
        // ADD_FAILURE marks the test as failed but lets it go on, so a default value must still be
        // returned. An empty list from here could satisfy a later check, yet the test fails all
        // the same.
        ADD_FAILURE() << name << " was not called";
        return T{};
    }
    std::vector<std::string> lastIdtList() { return lastArgument<std::vector<std::string>>("selectedShotsIdtFn"); }
    std::optional<std::string> lastMatchList() {
        return lastArgument<std::optional<std::string>>("matchReferenceListFn");
    }
};

TEST_F(Refresh, ThePlayersIdtBoxGetsTheSelectionThenTheActiveShot) {
    importMedia({clip("a.mov"), clip("b.mov"), clip("c.mov")});
    auto& timeline = project().timeline;
    const std::string a = timeline.scenes[0].shots[0].uuid, b = timeline.scenes[0].shots[1].uuid,
                      c = timeline.scenes[0].shots[2].uuid;
    auto& active = h.context().getUIState().timeline.activeShotUuid;

    // With a and b selected and a active, the expected list is a, b, a: the active shot is
    // appended even when the selection already holds it.
    timeline.scenes[0].shots[0].isSelected = timeline.scenes[0].shots[1].isSelected = true;
    active = a;
    control().activeShotSelectionChanged_UpdateAffectedState(true, true);
    EXPECT_EQ(lastIdtList(), (std::vector<std::string>{a, b, a}));

    timeline.scenes[0].shots[0].isSelected = timeline.scenes[0].shots[1].isSelected = false;
    active = c;
    control().activeShotSelectionChanged_UpdateAffectedState(true, true);
    EXPECT_EQ(lastIdtList(), std::vector<std::string>{c});

    // With neither a selection nor an active shot the list must be sent empty. The single call
    // expected below also means that the two refreshes with an active shot did not disable the
    // controls.
    active.reset();
    control().activeShotSelectionChanged_UpdateAffectedState(false, true);
    EXPECT_TRUE(lastIdtList().empty());
    EXPECT_EQ(channelCalls("disableChromaloomControlsFn"), 1);
}

TEST_F(Refresh, TheMatchListShowsAVersionOfExactlyFiveVariations) {
    importMedia({clip("a.mov")});
    Shot& shot = project().timeline.scenes[0].shots[0];
    // 4 and 6 lie on either side of the accepted size, so a check for "at least" or "at most" five
    // would fail here.
    for (std::size_t n : {4u, 5u, 6u}) {
        shot.versions.clear();
        ShotVersion version;
        version.uuid = "V" + std::to_string(n);
        version.cdlVariations.resize(n);
        shot.versions.push_back(version);
        control().activeShotSelectionChanged_UpdateAffectedState(false, true);
        EXPECT_EQ(lastMatchList(), n == 5 ? std::optional<std::string>("V5") : std::nullopt) << n;
    }
}

TEST_F(Refresh, ClearEndsWithUndoAndRedoDisabled) {
    importMedia({clip("a.mov")});
    h.recorder().clear();
    control().clear();
    bool found = false;
    for (std::size_t i = 0; i < h.recorder().calls().size(); ++i)
        if (h.recorder().calls()[i].channel == "undoRedoEnabledFn") {
            // Each report made during the clear must be false, false, not just the last one. The
            // found flag keeps the test from passing when the channel was never called.
            EXPECT_EQ((h.recorder().argsOf<bool, bool>(i)), std::make_tuple(false, false));
            found = true;
        }
    EXPECT_TRUE(found);
    EXPECT_TRUE(project().empty());
    EXPECT_EQ(channelCalls("clearPlayerFn"), 1);
}

TEST_F(Refresh, ProjectSettingsAreWrittenAndTheRawPluginComesOnlyFromTheProgram) {
    ProjectSettings settings;
    settings.displayColorPage.defaultODT = "ODT-1";
    settings.displayColorPage.defaultIDT = kAutoIDTUUID;
    settings.proSettings.ravuzuPath = tmp / "elsewhere";
    send(uievent::ProjectSettingsChanged{settings});

    EXPECT_TRUE(h.context().getPreferences().settings == settings);
    EXPECT_TRUE(fs::is_regular_file(*Preferences::s_prefPath));
    EXPECT_EQ(channelCalls("selectDefaultOdtFn"), 1);
    EXPECT_EQ(channelCalls("selectOdtFn"), 0);  // the active shot's transform is not the default's
    EXPECT_NE(MediaEngine::MediaIO::GetPluginPath(), std::optional<fs::path>(tmp / "elsewhere"));
    // Exactly one call is required first, so the loop below cannot pass by finding nothing to
    // compare.
    ASSERT_EQ(channelCalls("statusBarFieldFn"), 1);
    for (std::size_t i = 0; i < h.recorder().calls().size(); ++i) {
        if (h.recorder().calls()[i].channel != "statusBarFieldFn") continue;
        EXPECT_EQ(std::get<1>(h.recorder().argsOf<StatusbarField, std::string>(i)),
                  "Default IDT: Automatically Detect");
    }
}

TEST_F(Refresh, TheSampleProjectOpensOnlyBeforeAnyOther) {
    h.context().getUIState().resourcePaths[7] = (tmp / "Misc").string();
    const fs::path sample = tmp / "Misc" / "SampleProject.vx_ai";
    send(uievent::LoadSampleProject{});
    // No sample file was created, so the error box is the proof that opening was attempted.
    ASSERT_EQ(boxes().size(), 1u) << "the sample is opened (and here missing)";
    EXPECT_EQ(boxes()[0].text, "Failed to read file: " + sample.string());

    h.context().getPreferences().lastProjects = {tmp / "Other.vx_ai"};
    send(uievent::LoadSampleProject{});
    // The box count includes the first attempt: staying at 1 means that the second event tried to
    // open nothing.
    EXPECT_EQ(boxes().size(), 1u);
}

}  // namespace
}  // namespace vxai::testing
