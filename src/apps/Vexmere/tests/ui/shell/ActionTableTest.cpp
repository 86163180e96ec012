// Every command of vxai::uiactions against one table: the system it posts
// to, the payload type and its fields, exactly one message; the placeholders
// log "Implement {}" once and post nothing; the commands that post several
// requests post them in order.

#include "UiHarness.h"

#include "app-context/context/UIState.h"
#include "app-context/events/AnalysisEvents.h"
#include "app-context/events/LookEvents.h"
#include "app-context/events/ProjectEvents.h"
#include "app-context/events/ReferenceEvents.h"
#include "app-context/general/AppGeneralControl.h"
#include "app-context/hostlinks/LinkUtils.h"
#include "app-context/player/PlayerEvents.h"
#include "ui/widgets/ApplicationPaths.h"
#include "ui/shell/UIActions.h"
#include "ui/widgets/UITools.h"

#include "VxaiTesting/TestHelpers.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <functional>
#include <string>
#include <vector>

using namespace vxai::testing;
namespace ua = vxai::uiactions;
namespace ev = vxai::uievent;
using vxai::Target;

namespace {

// One line of the command table. The name appears in failure messages, so that a failing row can
// be found among the many that share one loop.
struct Row {
    const char* name;
    std::function<void()> call;
    Target target;
    // True when the payload is of the expected type with the expected fields.
    std::function<bool(const std::any&)> check;
};

// Builds a payload check for type P. Without `fields` the type alone decides, which suits payloads
// that carry nothing; with it, the predicate must also accept the values.
template <typename P>
std::function<bool(const std::any&)> Is(std::function<bool(const P&)> fields = nullptr) {
    return [fields](const std::any& a) {
        // The pointer form of any_cast gives null on another type instead of throwing, so a wrong
        // payload fails its row with a readable message. The match is on the exact type; a payload
        // derived from P would not pass.
        const P* p = std::any_cast<P>(&a);
        return p && (!fields || fields(*p));
    };
}

// Also requires that the request names no UUIDs, so a menu command that started to fill them in
// would fail here.
std::function<bool(const std::any&)> Edit(vxai::EditModifier m) {
    return Is<ev::EditModifierRequest>([m](const auto& p) { return p.modifier == m && !p.uuids; });
}
// Requires an absent scene UUID as well. TimelineRemoveScene, which does name a scene, therefore
// has its own predicate in the table.
std::function<bool(const std::any&)> Timeline(vxai::TimelineModifier m) {
    return Is<ev::TimelineModifierRequest>([m](const auto& p) { return p.modifier == m && !p.sceneUuid; });
}
// Compares the modifier by its number, which pins the order of the enumerators: inserting one in
// the middle fails the rows after it. The table uses 0 to 19 except 15.
std::function<bool(const std::any&)> Grading(int kind) {
    return Is<ev::GradingModifierRequest>([kind](const auto& p) { return static_cast<int>(p.modifier) == kind; });
}
// Checks the kind by number and the shot as an optional. Passing kNone demands that the request
// has no shot, because an empty optional equals just another empty one; it does not mean that the
// shot is ignored.
std::function<bool(const std::any&)> ContextMenu(int kind, std::optional<std::string> uuid) {
    return Is<ev::TimelineContextMenuRequest>(
        [kind, uuid](const auto& p) { return static_cast<int>(p.modifier) == kind && p.shotUuid == uuid; });
}
// The table uses kinds 0 to 2 for applying to the selection, scene and all shots, 3 to 5 for
// locking and 6 to 8 for unlocking in the order shot, scene, all, 9 for the default look and 13
// for duplicating. Kind 12, deleting, is checked in the test that answers its question.
std::function<bool(const std::any&)> Showlook(int kind, std::optional<std::string> uuid, bool isReference) {
    return Is<ev::ShowlookModifierRequest>([=](const auto& p) {
        return static_cast<int>(p.kind) == kind && p.uuid == uuid && p.isReference == isReference;
    });
}
// Shared by the rows that open a tab and by the ViewResetTabs test, which applies it directly to a
// payload. The number is the value of the tab's enumerator.
std::function<bool(const std::any&)> Tab(int tab) {
    return Is<ev::ShowTabRequest>([tab](const auto& p) { return static_cast<int>(p.tab) == tab; });
}
// The selection numbers are 1 for the selected shots, 2 for the scene and 3 for all shots.
// RefPaste uses the same three, although its payload is another type.
std::function<bool(const std::any&)> Match(std::optional<std::string> uuid, int selection) {
    return Is<ev::ReferencesSetAndMatch>(
        [=](const auto& p) { return p.uuid == uuid && static_cast<int>(p.selection) == selection; });
}
std::function<bool(const std::any&)> RefPaste(std::optional<std::string> uuid, int selection) {
    return Is<ev::ReferencePasteGrading>(
        [=](const auto& p) { return p.uuid == uuid && static_cast<int>(p.selection) == selection; });
}
// Modes 0 to 3 are the single, reference split, side by side and quad views. `notify` is the
// argument of the command, expected unchanged in syncMatchControl; the split view row passes false
// so that both values are covered.
std::function<bool(const std::any&)> Display(int mode, bool notify) {
    return Is<ev::MediaPlayerDisplayModeChanged>(
        [=](const auto& p) { return static_cast<int>(p.mode) == mode && p.syncMatchControl == notify; });
}
// Buttons 0 and 1 step to the previous and next shot, 2 and 3 to the previous and next frame. The
// table sends the shot steps to the application and the frame steps to the player, so a row has to
// match both the number and the target.
std::function<bool(const std::any&)> Button(int button) {
    return Is<ev::MediaPlayerButtonClicked>([=](const auto& p) { return p.button == button; });
}
// The sign gives the direction: 1 plays forward, 0 stops and -1 plays backward.
std::function<bool(const std::any&)> Speed(int speed) {
    return Is<ev::MediaPlayerPlaySpeedChanged>([=](const auto& p) { return p.speed == speed; });
}

// What the commands sent, in order.
struct Sent {
    std::vector<vxai::Message> messages;
};

// Runs the commands as free functions against a real main window and records what reaches the bus.
// Tests call a command and then take(), which hands over the messages posted since the previous
// take().
class ActionTable : public ::testing::Test {
protected:
    // The order matters: messages from building the window are drained before the recorder is
    // attached, so they do not count for the first command. The active shot, reference and look
    // get three different names, so a payload shows which of them a command read.
    void SetUp() override {
        window = ui.makeMainWindow();
        ui.app().drainBus();
        ui.app().onSend([this](const vxai::Message& m) { sent.push_back(m); });
        vxai::UIState& state = ui.app().facade().getUIState();
        state.timeline.activeShotUuid = "SHOT-1";
        state.neuralLookView.activeReference = "REF-1";
        state.neuralLookView.activeShowLook = "LOOK-1";
    }
    // Drains the bus first, so that nothing still queued is credited to the next command, then
    // returns the record and leaves it empty. A test that calls several commands before take()
    // gets their messages together.
    std::vector<vxai::Message> take() {
        ui.app().drainBus();
        return std::exchange(sent, {});
    }

    // Declared before the window, so that the window is destroyed while the application it belongs
    // to still exists.
    UiHarness ui;
    std::unique_ptr<vxai::MainWindow> window;
    std::vector<vxai::Message> sent;
};

// Both constants live at namespace scope, so the lambdas in the table can name them without a
// capture and still convert to a plain std::function<void()>.
const std::optional<std::string> kNone;
const std::optional<std::string> kU = std::string("U-1");

TEST_F(ActionTable, EveryCommandPostsOnePayloadToItsSystem) {
    using vxai::Target_App;
    using vxai::Target_AiRef;
    using vxai::Target_Player;
    using vxai::Target_FrameAnalysis;
    using vxai::EditModifier;
    using vxai::TimelineModifier;
    // The same name SetUp stores as the active shot. Rows that expect it show that the command
    // fills in the active shot itself, while rows with kNone leave that choice to the receiver.
    const std::optional<std::string> shot = std::string("SHOT-1");
    // Commands without parameters are listed by name; those with parameters are wrapped in a
    // lambda that fixes the arguments. Where a flag selects the behaviour, as in LooksEdit or
    // LooksLockForCurrentShot, both values have a row. A command that posts nothing, or more than
    // one message, belongs in one of the other tests, because the loop below demands exactly one.
    const Row rows[] = {
        {"FileProjectNew", ua::FileProjectNew, Target_App, Is<ev::MenuFileNewProject>()},
        {"FileFetchFromPremiere", ua::FileFetchFromPremiere, Target_App, Is<ev::FetchFromPremiere>()},
        {"FileFetchFromResolve", ua::FileFetchFromResolve, Target_App, Is<ev::FetchFromResolve>()},
        {"EditUndo", ua::EditUndo, Target_App, Edit(EditModifier::Undo)},
        {"EditRedo", ua::EditRedo, Target_App, Edit(EditModifier::Redo)},
        {"EditCopy", ua::EditCopy, Target_App, Edit(EditModifier::Copy)},
        {"EditPaste", ua::EditPaste, Target_App, Edit(EditModifier::Paste)},
        {"EditDelete", ua::EditDelete, Target_App, Edit(EditModifier::Delete)},
        {"EditDeselectAll", ua::EditDeselectAll, Target_App, Edit(EditModifier::DeselectAll)},
        {"EditSelectAll", ua::EditSelectAll, Target_App, Edit(EditModifier::SelectAll)},
        {"ExportPushToResolve", [] { ua::ExportPushToResolve(vxai::eExportType::Scene); }, Target_App,
         Is<ev::PushToResolve>([](const auto& p) { return p.exportType == 1; })},
        {"ExportPushToPremiere", [] { ua::ExportPushToPremiere(vxai::eExportType::Timeline); }, Target_App,
         Is<ev::PushToPremiere>([](const auto& p) { return p.exportType == 2; })},
        {"TimelinePreviousShot", ua::TimelinePreviousShot, Target_App, Timeline(TimelineModifier::PreviousShot)},
        {"TimelineNextShot", ua::TimelineNextShot, Target_App, Timeline(TimelineModifier::NextShot)},
        {"TimelinePreviousScene", ua::TimelinePreviousScene, Target_App, Timeline(TimelineModifier::PreviousScene)},
        {"TimelineNextScene", ua::TimelineNextScene, Target_App, Timeline(TimelineModifier::NextScene)},
        {"TimelineMergeSceneLeft", ua::TimelineMergeSceneLeft, Target_App, Timeline(TimelineModifier::MergeSceneLeft)},
        {"TimelineMergeSceneRight", ua::TimelineMergeSceneRight, Target_App,
         Timeline(TimelineModifier::MergeSceneRight)},
        {"TimelineAddSceneMarker", ua::TimelineAddSceneMarker, Target_App, Timeline(TimelineModifier::AddSceneMarker)},
        {"TimelineRemoveScene", [] { ua::TimelineRemoveScene("SC-1"); }, Target_App,
         Is<ev::TimelineModifierRequest>(
             [](const auto& p) { return p.modifier == TimelineModifier::RemoveScene && p.sceneUuid == "SC-1"; })},
        {"TimelineOpenColorTune", ua::TimelineOpenColorTune, Target_App, Is<ev::OpenColorTune>([](const auto& p) {
             // The shot is left open, and the size is fixed by the command at 480 x 270, a 16:9
             // picture.
             return !p.shotUuid && p.size == glm::ivec2(480, 270);
         })},
        {"TimelineCopyGrade", ua::TimelineCopyGrade, Target_App, ContextMenu(16, shot)},
        {"TimelinePasteGrade", ua::TimelinePasteGrade, Target_App, ContextMenu(17, kNone)},
        {"TimelineContextMenuCopyGradeAndShowlook", [] { ua::TimelineContextMenuCopyGradeAndShowlook(kU); },
         Target_App, ContextMenu(16, kU)},
        {"ReferenceBrowse", ua::ReferenceBrowse, Target_App, Tab(3)},
        {"LooksBrowse", ua::LooksBrowse, Target_App, Tab(9)},
        {"LooksClearSelection", ua::LooksClearSelection, Target_AiRef,
         Is<ev::ModifyNeuralLookSelection>([](const auto& p) { return !p.uuid; })},
        {"LooksModifySelection", [] { ua::LooksModifySelection(kU, true, false); }, Target_AiRef,
         Is<ev::ModifyNeuralLookSelection>([](const auto& p) { return p.uuid == kU; })},
        {"LooksApplyToSelected", [] { ua::LooksApplyToSelected(false); }, Target_App, Showlook(0, kNone, false)},
        {"LooksApplyToScene", [] { ua::LooksApplyToScene(true); }, Target_App, Showlook(1, kNone, true)},
        {"LooksApplyToAllShots", [] { ua::LooksApplyToAllShots(false); }, Target_App, Showlook(2, kNone, false)},
        {"LooksApplyDefaultToShot", ua::LooksApplyDefaultToShot, Target_App, Showlook(9, kNone, true)},
        {"LooksLockForCurrentShot(true)", [] { ua::LooksLockForCurrentShot(true); }, Target_App, Showlook(3, kNone, true)},
        {"LooksLockForCurrentScene(true)", [] { ua::LooksLockForCurrentScene(true); }, Target_App,
         Showlook(4, kNone, true)},
        {"LooksLockForAllShots(true)", [] { ua::LooksLockForAllShots(true); }, Target_App, Showlook(5, kNone, true)},
        {"LooksLockForCurrentShot(false)", [] { ua::LooksLockForCurrentShot(false); }, Target_App,
         Showlook(6, kNone, true)},
        {"LooksLockForCurrentScene(false)", [] { ua::LooksLockForCurrentScene(false); }, Target_App,
         Showlook(7, kNone, true)},
        {"LooksLockForAllShots(false)", [] { ua::LooksLockForAllShots(false); }, Target_App, Showlook(8, kNone, true)},
        {"LooksDuplicateLook", [] { ua::LooksDuplicateLook(true); }, Target_App, Showlook(13, kNone, true)},
        {"LooksEdit(true)", [] { ua::LooksEdit(true); }, Target_App,
         Is<ev::EditMetaData>([](const auto& p) { return p.uuid == "REF-1"; })},
        {"LooksEdit(false)", [] { ua::LooksEdit(false); }, Target_App,
         Is<ev::EditMetaData>([](const auto& p) { return p.uuid == "LOOK-1"; })},
        {"LooksRenameLook", ua::LooksRenameLook, Target_App,
         Is<ev::EditMetaData>([](const auto& p) { return p.uuid == "REF-1"; })},
        {"ReferencesMatchSelected", ua::ReferencesMatchSelected, Target_AiRef, Match(std::string("REF-1"), 1)},
        {"ReferencesMatchScene", ua::ReferencesMatchScene, Target_AiRef, Match(std::string("REF-1"), 2)},
        {"ReferencesMatchAll", ua::ReferencesMatchAll, Target_AiRef, Match(std::string("REF-1"), 3)},
        {"LooksSetAsReference", ua::LooksSetAsReference, Target_AiRef,
         Is<ev::ReferenceCreateFromShot>([](const auto& p) { return !p.shotUUID; })},
        {"MiscReferenceCreateForCurrentFrame", ua::MiscReferenceCreateForCurrentFrame, Target_AiRef,
         Is<ev::ReferenceCreateFromShot>([](const auto& p) { return !p.shotUUID; })},
        {"ColorTuneSelectPrevious", ua::ColorTuneSelectPrevious, Target_App, Is<ev::ColortuneSelectPrevious>()},
        {"ColorTuneSelectNext", ua::ColorTuneSelectNext, Target_App, Is<ev::ColortuneSelectNext>()},
        {"ColorTunePreviousGroup", ua::ColorTunePreviousGroup, Target_App, Is<ev::ColortunePreviousGroup>()},
        {"ColorTuneNextGroup", ua::ColorTuneNextGroup, Target_App, Is<ev::ColortuneNextGroup>()},
        {"ChromaloomPopupSelectPrevious", ua::ChromaloomPopupSelectPrevious, Target_App,
         Is<ev::ChromaloomPopupSelectPrevious>()},
        {"ChromaloomPopupSelectNext", ua::ChromaloomPopupSelectNext, Target_App, Is<ev::ChromaloomPopupSelectNext>()},
        {"ChromaloomPopupPreviousGroup", ua::ChromaloomPopupPreviousGroup, Target_App,
         Is<ev::ChromaloomPopupPreviousGroup>()},
        {"ChromaloomPopupNextGroup", ua::ChromaloomPopupNextGroup, Target_App, Is<ev::ChromaloomPopupNextGroup>()},
        {"GradingApplyToAll", ua::GradingApplyToAll, Target_App, Grading(0)},
        {"GradingApplyToScene", ua::GradingApplyToScene, Target_App, Grading(1)},
        {"GradingApplyToSelected", ua::GradingApplyToSelected, Target_App, Grading(2)},
        {"GradingBalanceAll", ua::GradingBalanceAll, Target_App, Grading(3)},
        {"GradingBalanceScene", ua::GradingBalanceScene, Target_App, Grading(4)},
        {"GradingBalanceSelected", ua::GradingBalanceSelected, Target_App, Grading(5)},
        {"GradingCloseVersions", ua::GradingCloseVersions, Target_App, Grading(6)},
        {"GradingCreateSnapShot", ua::GradingCreateSnapShot, Target_App, Grading(7)},
        {"GradingMatchAll", ua::GradingMatchAll, Target_App, Grading(8)},
        {"GradingMatchScene", ua::GradingMatchScene, Target_App, Grading(9)},
        {"GradingMatchSelected", ua::GradingMatchSelected, Target_App, Grading(10)},
        {"GradingResetAll", ua::GradingResetAll, Target_App, Grading(11)},
        {"GradingResetSelected", ua::GradingResetSelected, Target_App, Grading(12)},
        {"GradingResetScene", ua::GradingResetScene, Target_App, Grading(14)},
        {"GradingShowVersions", ua::GradingShowVersions, Target_App, Grading(16)},
        {"GradingAutoBalanceAll", ua::GradingAutoBalanceAll, Target_App, Grading(17)},
        {"GradingAutoBalanceScene", ua::GradingAutoBalanceScene, Target_App, Grading(18)},
        {"GradingAutoBalanceSelected", ua::GradingAutoBalanceSelected, Target_App, Grading(19)},
        {"RequestGradingModifier", [] { ua::RequestGradingModifier({vxai::GradingModifier::ResetActiveShot}); },
         Target_App, Grading(13)},
        {"GradingCopyGrade", ua::GradingCopyGrade, Target_App, ContextMenu(4, shot)},
        {"GradingCopyShowlook", ua::GradingCopyShowlook, Target_App, ContextMenu(8, shot)},
        {"GradingPasteGrade", ua::GradingPasteGrade, Target_App, ContextMenu(5, kNone)},
        {"GradingPasteShowlook", ua::GradingPasteShowlook, Target_App, ContextMenu(9, kNone)},
        {"PreviewPlayPause", ua::PreviewPlayPause, Target_Player, Is<ev::MediaPlayerTogglePlayPause>()},
        {"PreviewPreviousFrame", ua::PreviewPreviousFrame, Target_Player, Button(2)},
        {"PreviewNextFrame", ua::PreviewNextFrame, Target_Player, Button(3)},
        {"PreviewPreviousShot", ua::PreviewPreviousShot, Target_App, Button(0)},
        {"PreviewNextShot", ua::PreviewNextShot, Target_App, Button(1)},
        {"PreviewCreateSnapshot", ua::PreviewCreateSnapshot, Target_App, Is<ev::CreateSnapshot>()},
        {"PreviewToggleLoopVsPlayThrough", ua::PreviewToggleLoopVsPlayThrough, Target_Player,
         Is<ev::MediaPlayerToggleLoop>()},
        {"PreviewJumpToFrame(Brightest)", [] { ua::PreviewJumpToFrame(vxai::JumpToFrame::Brightest); },
         Target_FrameAnalysis, Is<ev::FindFrameDarkestBrightest>([](const auto& p) { return !p.darkest; })},
        {"PreviewJumpToFrame(Darkest)", [] { ua::PreviewJumpToFrame(vxai::JumpToFrame::Darkest); },
         Target_FrameAnalysis, Is<ev::FindFrameDarkestBrightest>([](const auto& p) { return p.darkest; })},
        {"PreviewJumpToFrame(MostSimilar)", [] { ua::PreviewJumpToFrame(vxai::JumpToFrame::MostSimilar); },
         Target_FrameAnalysis,
         Is<ev::FindFrameMostSimilarToReference>([](const auto& p) { return !p.shotUUID && !p.refUUID; })},
        {"PreviewSingleView", [] { ua::PreviewSingleView(true); }, Target_App, Display(0, true)},
        {"PreviewReferenceSplitView", [] { ua::PreviewReferenceSplitView(false); }, Target_App, Display(1, false)},
        {"PreviewSideBySideView", [] { ua::PreviewSideBySideView(true); }, Target_App, Display(2, true)},
        {"PreviewQuadView", [] { ua::PreviewQuadView(true); }, Target_App, Display(3, true)},
        {"PreviewFullScreen", [] { ua::PreviewFullScreen(true); }, Target_Player,
         Is<ev::MediaPlayerFullScreenEnabled>([](const auto& p) { return p.on; })},
        {"ToggleFullScreen", ua::ToggleFullScreen, Target_Player, Is<ev::MediaPlayerToggleFullScreen>()},
        {"VersionsDelete", [] { ua::VersionsDelete("S", {"V2", "V1"}); }, Target_App,
         Is<ev::DeleteShotVersions>([](const auto& p) {
             // The versions are passed out of sorted order on purpose of the check: vector
             // equality compares position by position, so a command that sorted them into V1, V2
             // would fail.
             return p.shotUuid == "S" && p.versionUuids == std::vector<std::string>{"V2", "V1"};
         })},
        {"MatchControlSelectVersions", ua::MatchControlSelectVersions, Target_FrameAnalysis,
         Is<ev::MatchWithVersions>([](const auto& p) { return !p.matchingRegionParams; })},
        {"MatchControlApply", ua::MatchControlApply, Target_App, Is<ev::ApplyReferenceToShots>()},
        {"MatchControlSelectFrameOrShot", [] { ua::MatchControlSelectFrameOrShot(vxai::MatchingMode::Shot); },
         Target_App, Is<ev::MatchingModeChange>([](const auto& p) { return p.mode == vxai::MatchingMode::Shot; })},
        {"MatchControlBalance", ua::MatchControlBalance, Target_App, Grading(5)},
        {"MatchControlAutoWhiteBalance", ua::MatchControlAutoWhiteBalance, Target_App, Grading(19)},
        {"MatchControlMatch", ua::MatchControlMatch, Target_App, Grading(10)},
        {"TimelineContextMenuMatchOnlyThisShotToReference",
         [] { ua::TimelineContextMenuMatchOnlyThisShotToReference(kU); }, Target_App, ContextMenu(0, kU)},
        {"TimelineContextMenuMatchSelectedShotsToReference", ua::TimelineContextMenuMatchSelectedShotsToReference,
         Target_App, ContextMenu(1, kNone)},
        {"TimelineContextMenuMatchSceneToReference", [] { ua::TimelineContextMenuMatchSceneToReference(kU); },
         Target_App, ContextMenu(2, kU)},
        {"TimelineContextMenuMatchAllShotsToReference", ua::TimelineContextMenuMatchAllShotsToReference, Target_App,
         ContextMenu(3, kNone)},
        {"TimelineContextMenuCopyGrade", [] { ua::TimelineContextMenuCopyGrade(kU); }, Target_App, ContextMenu(4, kU)},
        {"TimelineContextMenuPasteCopiedGradeToSelectedShots", ua::TimelineContextMenuPasteCopiedGradeToSelectedShots,
         Target_App, ContextMenu(5, kNone)},
        {"TimelineContextMenuPasteCopiedGradeToScene", [] { ua::TimelineContextMenuPasteCopiedGradeToScene(kU); },
         Target_App, ContextMenu(6, kU)},
        {"TimelineContextMenuPasteCopiedGradeToAllShots", ua::TimelineContextMenuPasteCopiedGradeToAllShots,
         Target_App, ContextMenu(7, kNone)},
        {"TimelineContextMenuCopyShowlook", [] { ua::TimelineContextMenuCopyShowlook(kU); }, Target_App,
         ContextMenu(8, kU)},
        {"TimelineContextMenuPasteShowlookToSelectedShots", ua::TimelineContextMenuPasteShowlookToSelectedShots,
         Target_App, ContextMenu(9, kNone)},
        {"TimelineContextMenuPasteShowlookToScene", [] { ua::TimelineContextMenuPasteShowlookToScene(kU); },
         Target_App, ContextMenu(10, kU)},
        {"TimelineContextMenuPasteShowlookToAllShots", ua::TimelineContextMenuPasteShowlookToAllShots, Target_App,
         ContextMenu(11, kNone)},
        {"TimelineContextMenuPasteReferenceGradeToSelectedShots",
         ua::TimelineContextMenuPasteReferenceGradeToSelectedShots, Target_App, ContextMenu(12, kNone)},
        {"TimelineContextMenuPasteReferenceGradeToScene",
         [] { ua::TimelineContextMenuPasteReferenceGradeToScene(kU); }, Target_App, ContextMenu(13, kU)},
        {"TimelineContextMenuPasteReferenceGradeToAllShots", ua::TimelineContextMenuPasteReferenceGradeToAllShots,
         Target_App, ContextMenu(14, kNone)},
        {"TimelineContextMenuDeleteShot", [] { ua::TimelineContextMenuDeleteShot(kU); }, Target_App,
         ContextMenu(15, kU)},
        {"TimelineContextMenuSetAsMatchReference", [] { ua::TimelineContextMenuSetAsMatchReference(kU); },
         Target_AiRef, Is<ev::ReferenceCreateFromShot>([](const auto& p) { return p.shotUUID == kU; })},
        {"TimelineContextMenuRevealInFinder", [] { ua::TimelineContextMenuRevealInFinder(kU); }, Target_App,
         Is<ev::OpenUUIDLocation>([](const auto& p) { return p.uuid == kU; })},
        {"NeuralLooksContextOpenFileLocation", [] { ua::NeuralLooksContextOpenFileLocation(kU); }, Target_App,
         Is<ev::OpenUUIDLocation>([](const auto& p) { return p.uuid == kU; })},
        {"ReferencesContextMenuMatch", [] { ua::ReferencesContextMenuMatch(kU); }, Target_AiRef, Match(kU, 1)},
        {"ReferencesContextMenuMatchScene", [] { ua::ReferencesContextMenuMatchScene(kU); }, Target_AiRef,
         Match(kU, 2)},
        {"ReferencesContextMenuMatchAll", [] { ua::ReferencesContextMenuMatchAll(kU); }, Target_AiRef, Match(kU, 3)},
        {"ReferencesContextMenuSetAsMatchReference", [] { ua::ReferencesContextMenuSetAsMatchReference(kU); },
         Target_AiRef, Is<ev::SetNeuralLookAsReference>([](const auto& p) { return p.uuid == kU; })},
        {"NeuralLooksContextMenuEditMetaData", [] { ua::NeuralLooksContextMenuEditMetaData(kU); }, Target_App,
         Is<ev::EditMetaData>([](const auto& p) { return p.uuid == kU; })},
        {"NeuralLooksContextMenuSetFavourite", [] { ua::NeuralLooksContextMenuSetFavourite(kU, true, false); },
         Target_AiRef,
         Is<ev::SetFavourite>([](const auto& p) { return p.uuid == kU && p.favourite && !p.isReference; })},
        {"NeuralLooksContextMenuClone", [] { ua::NeuralLooksContextMenuClone(kU, false); }, Target_App,
         Showlook(13, kU, false)},
        {"ReferenceContextMenuApplyToSelected", [] { ua::ReferenceContextMenuApplyToSelected(kU); }, Target_App,
         RefPaste(kU, 1)},
        {"ReferenceContextMenuApplyToScene", [] { ua::ReferenceContextMenuApplyToScene(kU); }, Target_App,
         RefPaste(kU, 2)},
        {"ReferenceContextMenuApplyToAll", [] { ua::ReferenceContextMenuApplyToAll(kU); }, Target_App,
         RefPaste(kU, 3)},
        {"NeuralLooksContextSegmentReference", [] { ua::NeuralLooksContextSegmentReference({}); },
         Target_FrameAnalysis, Is<ev::DinoCalculateClusters>([](const auto& p) {
             // An empty list is passed on as it is, with no setting and no text, rather than being
             // replaced by the active reference.
             return p.uuids.empty() && !p.setting && p.text.empty();
         })},
        {"ShowlookContextMenuApplySelected", [] { ua::ShowlookContextMenuApplySelected("L"); }, Target_App,
         Showlook(0, std::string("L"), true)},
        {"ShowlookContextMenuApplyScene", [] { ua::ShowlookContextMenuApplyScene("L"); }, Target_App,
         Showlook(1, std::string("L"), true)},
        {"ShowlookContextMenuApplyAll", [] { ua::ShowlookContextMenuApplyAll("L"); }, Target_App,
         Showlook(2, std::string("L"), true)},
        {"HelpShowConsoleLogInFinder", ua::HelpShowConsoleLogInFinder, Target_App,
         Is<ev::OpenFileLocation>([](const auto& p) { return p.path.filename() == "vexmere.log"; })},
        {"VexmereAbout", ua::VexmereAbout, Target_App, Is<vxai::msg::SpawnAboutPopup>()},
        {"VexmereQuit", ua::VexmereQuit, Target_App, Is<ev::ExitAppRequest>([](const auto& p) { return p.withSaveCheck; })},
        {"ViewShowColorWheels", ua::ViewShowColorWheels, Target_App, Tab(0)},
        {"ViewShowPrinterLights", ua::ViewShowPrinterLights, Target_App, Tab(1)},
        {"ViewShowTessel", ua::ViewShowTessel, Target_App, Tab(2)},
        {"ViewShowNeuralLooks", ua::ViewShowNeuralLooks, Target_App, Tab(3)},
        {"ViewShowScopes", ua::ViewShowScopes, Target_App, Tab(4)},
        {"ViewShowMatchReference", ua::ViewShowMatchReference, Target_App, Tab(5)},
        {"ViewShowShotSettings", ua::ViewShowShotSettings, Target_App, Tab(6)},
        {"ViewShowSnapsShots", ua::ViewShowSnapsShots, Target_App, Tab(7)},
        {"ViewCycleGrading", ua::ViewCycleGrading, Target_App, Tab(8)},
        {"ViewResetLayout", ua::ViewResetLayout, Target_App, Is<ev::ResetMainWindowLayout>()},
        {"MiscOpenProject", [] { ua::MiscOpenProject("/p/Show.vx_ai"); }, Target_App,
         Is<ev::MenuFileOpen>([](const auto& p) { return p.path == "/p/Show.vx_ai"; })},
        {"MiscChangeOdt", [] { ua::MiscChangeOdt("ODT-9"); }, Target_App,
         Is<ev::OdtChanged>([](const auto& p) { return p.odt == "ODT-9"; })},
        {"MiscPurgeLooks", ua::MiscPurgeLooks, Target_App,
         Is<vxai::msg::PurgeLooks>([](const auto& p) { return p.strategy == vxai::PurgeStrategy::OverLimit; })},
        {"SyncLibrary(false)", [] { ua::SyncLibrary(false); }, Target_AiRef,
         Is<ev::SyncLibrary>([](const auto& p) { return !p.references; })},
        {"Play(L)", [] { ua::Play(vxai::PlayMode::Forward); }, Target_Player, Speed(1)},
        {"Play(K)", [] { ua::Play(vxai::PlayMode::Stop); }, Target_Player, Speed(0)},
        {"Play(J)", [] { ua::Play(vxai::PlayMode::Backward); }, Target_Player, Speed(-1)},
    };
    for (const Row& row : rows) {
        // take() right after the call ties the messages to this row; what one command posts cannot
        // leak into the next.
        row.call();
        const auto messages = take();
        // An assertion rather than an expectation, because messages[0] is read next. A row with
        // the wrong count therefore ends the whole test, and the rows after it are not run.
        ASSERT_EQ(messages.size(), 1u) << row.name;
        EXPECT_EQ(messages[0].target, row.target) << row.name;
        // The check covers type and fields together, so the failure text adds the type that was
        // really posted. If that is the expected type, the fields are what differ. The name comes
        // from type_info and may be mangled.
        EXPECT_TRUE(row.check(messages[0].payload)) << row.name << " posted " << messages[0].payload.type().name();
    }
}

// Kept out of the table because the path holds a random number: the test can check the folder, the
// form of the name and the range, not one fixed value.
TEST_F(ActionTable, PushToFinalCutProNamesARandomFileInTheTemporaryFcpFolder) {
    // Run twice to check two draws. The names are not required to differ, as two random numbers
    // can coincide.
    ua::ExportPushToFinalCutPro();
    ua::ExportPushToFinalCutPro();
    const auto messages = take();
    ASSERT_EQ(messages.size(), 2u);
    std::vector<std::filesystem::path> files;
    for (const auto& m : messages) {
        ASSERT_EQ(m.target, vxai::Target_App);
        // The value form of any_cast throws on another type, so a wrong payload ends the test
        // here.
        files.push_back(std::any_cast<ev::PushToFCP>(m.payload).path);
    }
    const std::filesystem::path folder = vxai::QStringToStdPath(vxai::GetTempFcpFolder().path());
    for (const auto& file : files) {
        EXPECT_EQ(file.parent_path(), folder);
        const std::string name = file.filename().string();
        // rfind with start position 0 can match only at the beginning, so this is a test for the
        // prefix. It has to hold before the number is cut out below.
        ASSERT_EQ(name.rfind("vxai_export_", 0), 0u) << name;
        ASSERT_EQ(file.extension(), ".fcpxml");
        // The prefix is 12 characters long, and stol stops at the first character that is not a
        // digit. For "vxai_export_4711.fcpxml" it is given "4711.fcpxml" and returns 4711.
        const long n = std::stol(name.substr(12));
        EXPECT_GE(n, 0);
        // The upper bound is exclusive, so 199999 is the largest number accepted.
        EXPECT_LT(n, 200000);
    }
}

TEST_F(ActionTable, PlaceholdersLogImplementOnceAndPostNothing) {
    // The text must equal the name that the command logs, since it is compared with the message
    // "Implement " followed by that name. Renaming a command means changing its log text and this
    // table together.
    const std::pair<const char*, std::function<void()>> rows[] = {
        {"FileGrabFrameAndMatchFromLiveGrade", ua::FileGrabFrameAndMatchFromLiveGrade},
        {"FileGrabFrameFromLiveGrade", ua::FileGrabFrameFromLiveGrade},
        {"FileImportIDTFromLUT", ua::FileImportIDTFromLUT},
        {"EditOpenCameraProfiles", ua::EditOpenCameraProfiles},
        {"EditMediaRelinking", ua::EditMediaRelinking},
        {"LooksImport3DLUTs", ua::LooksImport3DLUTs},
        {"GradingSetAsReference", ua::GradingSetAsReference},
        {"PreviewTestImages", [] { ua::PreviewTestImages(vxai::TestImages::ToneMapRamp); }},
        {"TimelineContextMenuImportCDL", ua::TimelineContextMenuImportCDL},
        {"VexmereCheckForUpdates", ua::VexmereCheckForUpdates},
        {"VexmereHide", ua::VexmereHide},
        {"VexmerePreferences", ua::VexmerePreferences},
        {"VexmereShowAll", ua::VexmereShowAll},
        {"VexmereHideOthers", ua::VexmereHideOthers},
    };
    for (const auto& [name, call] : rows) {
        // A new capture for each row, so the count of one belongs to this command and not to those
        // before it.
        LogCapture log(spdlog::level::warn);
        call();
        EXPECT_EQ(log.count(std::string("Implement ") + name), 1) << name;
        EXPECT_TRUE(take().empty()) << name;
    }
    // Empty commands do not even log.
    LogCapture log;
    // The braced list needs one common type for `auto`, so it can hold just commands of the same
    // signature. The two exports that take a UUID are called separately below.
    for (auto call : {ua::ExportCreateLookDeckPDF, ua::ExportPushToLiveGrade, ua::ExportFetchFromFCP,
                      ua::DebugShowRenderExport}) call();
    ua::ExportAs3DLUT(kNone);
    ua::TimelineContextMenuExportLUT(kNone);
    // Covers the six calls since the capture was created: the four in the loop and the two exports
    // without a UUID.
    EXPECT_EQ(log.count("Implement"), 0);
    EXPECT_TRUE(take().empty());
}

// For commands whose messages depend on their order. The checks index into the taken messages, so
// each count is asserted first.
TEST_F(ActionTable, CommandsOfSeveralRequestsPostThemInOrder) {
    ua::ViewResetTabs();
    auto m = take();
    ASSERT_EQ(m.size(), 2u);
    // Tab 3, the looks, is requested before tab 0, the color wheels. The predicate made by Tab is
    // called here directly on the payload.
    EXPECT_TRUE(Tab(3)(m[0].payload));
    EXPECT_TRUE(Tab(0)(m[1].payload));

    ua::LooksSelectLook(kU, vxai::NeuralLookPanelType::kShowLook);
    m = take();
    ASSERT_EQ(m.size(), 2u);
    // The old selection is cleared first and the look is made active after it. The panel type
    // kShowLook turns into isReference false in the second message.
    EXPECT_TRUE(Is<ev::ModifyNeuralLookSelection>([](const auto& p) { return !p.uuid; })(m[0].payload));
    EXPECT_TRUE(Is<ev::ShowLookActiveChanged>([](const auto& p) { return p.uuid == kU && !p.isReference; })(
        m[1].payload));
    for (const auto& message : m) EXPECT_EQ(message.target, vxai::Target_AiRef);

    ua::LooksDeselectLook();
    m = take();
    // Four messages, of which the second and fourth are checked: they clear the active reference
    // and then the active showlook. The first and third are covered by the count alone.
    ASSERT_EQ(m.size(), 4u);
    EXPECT_TRUE(Is<ev::ShowLookActiveChanged>([](const auto& p) { return !p.uuid && p.isReference; })(m[1].payload));
    EXPECT_TRUE(Is<ev::ShowLookActiveChanged>([](const auto& p) { return !p.uuid && !p.isReference; })(m[3].payload));

    LogCapture log(spdlog::level::warn);
    // A panel type of 0 is refused with a warning before anything is posted, so the selection is
    // not cleared halfway.
    ua::LooksSelectLook(kU, vxai::NeuralLookPanelType(0));
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(log.count("Invalid neural look panel type"), 1);
}

// Covers commands that need an active look when there is none: each must warn under its own name
// and post nothing.
TEST_F(ActionTable, LookCommandsWithoutAnActiveLookWarnAndPostNothing) {
    vxai::UIState& state = ui.app().facade().getUIState();
    // Undoes what SetUp stored. Both are cleared because some commands read the reference, some
    // the showlook, depending on their flag.
    state.neuralLookView.activeReference.reset();
    state.neuralLookView.activeShowLook.reset();
    const std::pair<const char*, std::function<void()>> rows[] = {
        {"LooksDeleteLook", [] { ua::LooksDeleteLook(true); }},
        {"LooksDuplicateLook", [] { ua::LooksDuplicateLook(false); }},
        {"LooksEdit", [] { ua::LooksEdit(true); }},
        {"LooksRenameLook", ua::LooksRenameLook},
        {"LooksLockLook", ua::LooksLockLook},
        {"LooksUnlockLook", ua::LooksUnlockLook},
        {"LooksNewLook", ua::LooksNewLook},
    };
    for (const auto& [name, call] : rows) {
        LogCapture log(spdlog::level::warn);
        call();
        // The warning ends with the name of the command, so a shared check that reported one fixed
        // name would fail here.
        EXPECT_EQ(log.count(std::string("No active look in function ") + name), 1) << name;
        EXPECT_TRUE(take().empty()) << name;
    }
    // LooksDeleteLook is among the rows, and it normally asks before deleting. No prompt means
    // that it looks for a target before it puts the question.
    EXPECT_TRUE(ui.prompter().prompts().empty());
    // Rename looks at the reference only.
    state.neuralLookView.activeShowLook = "LOOK-1";
    // A fresh capture, because the loop has already logged the same warning for LooksRenameLook
    // and this count must start from zero. Now a showlook is active and the reference is not, and
    // the command still warns.
    LogCapture log(spdlog::level::warn);
    ua::LooksRenameLook();
    EXPECT_EQ(log.count("No active look in function LooksRenameLook"), 1);
    // The document exports end silently.
    ua::ReferencesExportAsX02();
    ua::LooksExportAs3DLUT(true);
    // Together with the next line this covers the rename and both exports: no message, and no
    // dialog such as a file prompt.
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(ui.prompter().prompts().empty());
}

// Deleting can start from the look commands or from the context menu. Both ask the same question,
// but they name the look differently in the request.
TEST_F(ActionTable, DeletingALookAsksFirstAndNoPostsNothing) {
    struct Case {
        bool isReference;
        bool fromContextMenu;
        QMessageBox::StandardButton answer;
        bool posts;
    };
    // Four of the eight combinations, chosen so that reference and showlook, and both ways to
    // start, each meet one Yes and one No.
    for (const Case& c : {Case{true, false, QMessageBox::Yes, true}, Case{false, false, QMessageBox::No, false},
                          Case{true, true, QMessageBox::No, false}, Case{false, true, QMessageBox::Yes, true}}) {
        // Forgets the question of the previous case, so that the count of one below belongs to
        // this case, and then scripts the answer before the command asks.
        ui.prompter().clear();
        ui.prompter().answerQuestion(c.answer);
        if (c.fromContextMenu)
            ua::NeuralLooksContextMenuRemoveFromLibrary(kU, c.isReference);
        else
            ua::LooksDeleteLook(c.isReference);
        ASSERT_EQ(ui.prompter().prompts().size(), 1u);
        const auto& prompt = ui.prompter().prompts()[0];
        EXPECT_EQ(prompt.caption, "Confirm delete");
        // The wording follows the flag: "reference" for true, "showlook" for false.
        EXPECT_EQ(prompt.text, QString("Are you sure you want to delete the selected %1?")
                                   .arg(c.isReference ? "reference" : "showlook"));
        const auto m = take();
        // Asserted because m[0] is read below. A No must leave the record empty, not post a
        // request that is dropped later.
        ASSERT_EQ(m.size(), c.posts ? 1u : 0u);
        if (c.posts) {
            // The context menu passes on the UUID it was given, here U-1. The plain command sends
            // none and leaves the choice of look to the receiver.
            EXPECT_TRUE(Showlook(12, c.fromContextMenu ? kU : kNone, c.isReference)(m[0].payload));
        }
    }
    // Escape (the scripted default, No) posts nothing; no UUID warns without asking.
    ui.prompter().clear();
    ua::LooksDeleteLook(false);
    EXPECT_TRUE(take().empty());
    LogCapture log(spdlog::level::warn);
    // Without a UUID the command warns and stops before asking. The total of one prompt below is
    // the question from the LooksDeleteLook call just above.
    ua::NeuralLooksContextMenuRemoveFromLibrary(kNone, true);
    EXPECT_EQ(log.count("Invalid look uuid provided for function NeuralLooksContextMenuRemoveFromLibrary"), 1);
    EXPECT_EQ(ui.prompter().prompts().size(), 1u);
}

// Each command takes a bit mask and the wanted state, works out the new flags from the UI state,
// and posts them whole if they differ from the old ones.
TEST_F(ActionTable, DebugPreviewBitsArePostedOnlyWhenTheyChange) {
    vxai::UIState& state = ui.app().facade().getUIState();
    // In binary the reference flags are 1111 and the player flags 0101, so bit value 2 is set in
    // the first and clear in the second. The first two calls therefore ask for what is already
    // there.
    state.neuralLookView.referencePreviewFlags = 15;
    state.player.previewFlags = 5;
    ua::DebugChangeReferencePreview(2, true);  // already set
    ua::DebugChangePlayerPreview(2, false);    // already clear
    EXPECT_TRUE(take().empty());
    // The argument is the value of the bit, not its position: 15 without 2 is 13, while clearing
    // the bit at position 2 would give 11.
    ua::DebugChangeReferencePreview(2, false);
    // 5 with 8 added is also 13. The two payload types below tell the equal numbers apart.
    ua::DebugChangePlayerPreview(8, true);
    const auto m = take();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_TRUE(Is<ev::ChangeReferencePreviewMode>([](const auto& p) { return p.mode == 13; })(m[0].payload));
    EXPECT_TRUE(Is<ev::ChangePlayerPreviewMode>([](const auto& p) { return p.mode == 13; })(m[1].payload));
}

TEST_F(ActionTable, HelpPagesAreSettingsEmptyByDefault) {
    const std::filesystem::path ini = vxai::QStringToStdPath(vxai::GetAppConfigFolder().filePath("help.ini"));
    // Starts from no settings at all. Removing a file that does not exist is not an error for
    // std::filesystem::remove.
    std::filesystem::remove(ini);
    LogCapture log;
    for (auto call : {ua::HelpVexmereHelpCenter, ua::HelpOnlineHelp, ua::HelpTutorials, ua::HelpRAWPlayback,
                      ua::HelpOpenDemoProject, ua::HelpReportProblem, ua::HelpSendFeatureRequest,
                      ua::HelpDiscordServer})
        call();
    EXPECT_TRUE(take().empty());
    // One log entry for each of the eight commands called above; without an address they open
    // nothing and post nothing.
    EXPECT_EQ(log.count("No address is set for help page"), 8);
    {
        // The inner scope matters: QSettings writes its pending changes when it is destroyed, so
        // the address is in the file before the command below looks for it. In the INI file
        // "help/tutorials" is the key "tutorials" in the section "help".
        QSettings settings(QString::fromStdString(ini.string()), QSettings::IniFormat);
        settings.setValue("help/tutorials", "https://example.org/tutorials");
    }
    // The same command found no address a moment ago. That it finds one now shows that the setting
    // is read at the time of the call and not remembered from the first one.
    ua::HelpTutorials();
    const auto m = take();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(std::any_cast<ev::OpenUrl>(m[0].payload).url, "https://example.org/tutorials");
    std::filesystem::remove(ini);
    // As many keys as help commands called above. A new help page needs its key here, its command
    // in the loop, and both counts raised.
    EXPECT_EQ(ua::HelpAddressKeys().size(), 8u);
}

TEST_F(ActionTable, ChartsShowInAnImagePopupAndTheGuideOpensFromTheResources) {
    QStringList titles;
    // The callback runs on the dialog the command opens, which is the one place where its size and
    // title can be read; Accepted then closes it.
    ui.prompter().answerDialog(QDialog::Accepted, [&titles](QDialog& d) {
        // The shortcut chart at 0.66 of its size.
        const QPixmap chart(":/assets/Png/help_menu/v3_kb_shortcuts.png");
        // The tolerance is in pixels. For a chart 1000 pixels wide, widths from 630 to 690 would
        // pass, so small differences from rounding or the window do not matter but a chart at full
        // size would fail.
        EXPECT_NEAR(d.width(), chart.width() * 0.66, 30.0);
        titles << d.windowTitle();
    });
    ua::HelpShortCuts();
    // The second dialog gets its own answer, with no size check. The titles are appended as the
    // dialogs open, which fixes their order in the comparison below.
    ui.prompter().answerDialog(QDialog::Accepted, [&titles](QDialog& d) { titles << d.windowTitle(); });
    ua::HelpPrinterLights();
    ASSERT_EQ(ui.prompter().prompts().size(), 2u);
    // Titled, so that a window list names the window that blocks the main window.
    EXPECT_EQ(titles, QStringList({"Keyboard Shortcuts", "Printer Lights Shortcuts"}));
    ua::HelpAiManual();
    // The guide may open as an address or as a file, and the sum accepts either, but exactly one
    // of them.
    ASSERT_EQ(ui.desktop().urls().size() + ui.desktop().openedFiles().size(), 1u);
    // Nothing was taken earlier in this test, so this covers the two charts and the guide: they
    // act directly and send no message.
    EXPECT_TRUE(take().empty());
    // An image popup of a null picture is empty and not modal.
    vxai::ImagePopup empty(QPixmap(), nullptr);
    // A modal window blocks the main window until it is closed, so a popup without a picture must
    // not be one.
    EXPECT_FALSE(empty.isModal());
    vxai::ImagePopup popup(QPixmap(200, 100), nullptr);
    EXPECT_TRUE(popup.isModal());
    // With no scale given, the popup has the size of its picture.
    EXPECT_EQ(popup.size(), QSize(200, 100));
    // The hint is a single flag in the window flags; a result of zero means that the popup offers
    // no maximise button.
    EXPECT_FALSE(popup.windowFlags() & Qt::WindowMaximizeButtonHint);
}

}  // namespace
