/*
 * Turns frame-analysis requests from the UI into background tasks. Each handler reads the current
 * UI and project state and checks what it depends on. It then either shows a message box or passes
 * a filled MultiMatchInput, or the search's own arguments, to a task function. The two input
 * builders decide how a match behaves, and the match handlers differ mainly in which builder they
 * use and where the list of shots comes from. No state is kept between requests.
 */
#include "app-context/analysis/AppFrameAnalysisControl.h"

#include "app-context/facade/AppToUI.h"
#include "app-context/prefs/Preferences.h"
#include "app-context/context/UIState.h"
#include "app-context/analysis/FrameAnalysisTasks.h"
#include "project-state/ProjectIntegrity.h"
#include "project-state/ProjectState.h"

#include "Core/ConcurrencyServices.h"
#include "Core/LUTCache.h"
#include "Core/Message.h"
#include "Util/Log.h"

#include <fmt/format.h>

namespace vxai {
namespace {

constexpr char kUnableToRunAction[] = "Unable to run action";
constexpr char kNoReferenceText[] =
    "To perform AI Match, either press the button below to set the current shot as reference or go to the library "
    "and double-click on an image you'd like to use as reference.";

constexpr char kNoBalanceReferenceText[] =
    "The built-in balance reference is not installed, so shots cannot be balanced. Install the look library again "
    "(vxai-looklib install, or scripts/setup.sh run) and restart the application.";

std::string MatchTitle(const UIState& ui) { return ui.matchingMode != 0 ? "Matching Frame" : "Matching Shot"; }

}  // namespace

MultiMatchInput AppFrameAnalysisControl::matchInput(const std::string& refUuid) const {
    MultiMatchInput in;
    // Matching mode 0 works on whole shots, and any other value on frames; MatchTitle makes the
    // same split, so title and behaviour agree.
    in.analyseShots = getUIState().matchingMode == 0;
    // Choosing the balance reference as the active reference turns an ordinary match into a
    // balancing one, which also changes the version kind below.
    in.balance = refUuid == kBalanceReferenceUUID;
    in.lutExport = getPreferences().lutExport;
    in.refUuid = refUuid;
    in.processTitle = MatchTitle(getUIState());
    in.versionKind = in.balance ? eMatchBalance : eMatchStyle;
    return in;
}

// Unlike matchInput, this ignores the matching mode: the reference is fixed and analyseShots keeps
// its default. `awb` changes only the flag, the title and the version kind.
MultiMatchInput AppFrameAnalysisControl::balanceInput(bool awb) const {
    MultiMatchInput in;
    in.balance = true;
    in.awb = awb;
    in.lutExport = getPreferences().lutExport;
    in.refUuid = kBalanceReferenceUUID;
    in.processTitle = awb ? "Auto Balancing Shots" : "Balancing Shots";
    in.versionKind = awb ? eMatchAutoWhiteBalance : eMatchBalance;
    return in;
}

void AppFrameAnalysisControl::FindFrameDarkestBrightest(uievent::FindFrameDarkestBrightest* payload) {
    const ProjectState& project = getProjectState();
    // Built up front but shown only on failure. For the darkest frame in an empty project it reads
    // "To find darkest frame, either import media or open an existing project".
    const std::string text =
        fmt::format("To find {} frame, {}", payload->darkest ? "darkest" : "brightest",
                    project.empty() ? "either import media or open an existing project"
                                    : "please select a shot on the timeline");
    const Shot* shot = project.findShotByUUID(getUIState().timeline.activeShotUuid);
    // A shot whose asset is gone gets the same answer as no shot: nothing to scan.
    const Asset* asset = shot && shot->assetUUID ? project.findAssetByUUID(*shot->assetUUID) : nullptr;
    // The asset is needed only for a scan, so a shot with both frames stored passes even when its
    // asset is gone. After this check, a shot lacking either frame is certain to have an asset,
    // which the dereference in the search call relies on.
    if (!shot || !shot->assetUUID || (!(shot->brightestFrame && shot->darkestFrame) && !asset)) {
        SpawnMessageBox(kUnableToRunAction, text);
        return;
    }
    // Both frames must be stored. If only the darkest is known, a request for the darkest still
    // starts a search.
    if (shot->brightestFrame && shot->darkestFrame) {
        // A stored answer is sent as the completion message, so the request is answered without a
        // task.
        SendToAppAsync(Message{Target_App, msg::FindFrameDarkestBrightestCompleted{
                                               payload->darkest ? *shot->darkestFrame : *shot->brightestFrame,
                                               std::nullopt, std::nullopt, shot->uuid}},
                       0);
        return;
    }
    FrameAnalysis::StartDarkestBrightestSearch(getGpuContext(), payload->darkest, asset->getPath(), shot->getInOut(),
                                               shot->uuid);
}

void AppFrameAnalysisControl::FindFrameMostSimilarToReference(uievent::FindFrameMostSimilarToReference* payload) {
    FrameAnalysis::StartMostSimilarSearch(getContext(), payload->shotUUID, payload->refUUID);
}

void AppFrameAnalysisControl::MatchMultipleFrameWithReference(uievent::MatchMultipleFrameWithReference* payload) {
    const std::optional<std::string> ref = GetX01UUID(std::nullopt, &getUIState());
    if (!ref) {
        SpawnMessageBox(kUnableToRunAction, kNoReferenceText);
        return;
    }
    // The shots come from the request itself; the selection on the timeline is not consulted here.
    MatchShotsWithReference(getContext(), matchInput(*ref), payload->shotUUIDs, payload->matchingRegionParams);
}

bool AppFrameAnalysisControl::balanceReferenceFound() const {
    LUTCache* cache = getLUTCache();
    // A null cache counts as a missing reference, so the user gets the same message and no match
    // starts.
    if (cache && cache->docForLUTWithUID(kBalanceReferenceUUID, LUTType::ShowLook)) return true;
    Log()->warn("The balance reference {} is not in the look library", kBalanceReferenceUUID);
    SpawnMessageBox("Balance Reference Missing", kNoBalanceReferenceText);
    return false;
}

void AppFrameAnalysisControl::BalanceShots(uievent::BalanceShots* payload) {
    // Checked first because the match is given only the reference's UUID; on failure the user has
    // already been told, so returning quietly is enough.
    if (!balanceReferenceFound()) return;
    MatchShotsWithReference(getContext(), balanceInput(false), payload->shotUUIDs, std::nullopt);
}

void AppFrameAnalysisControl::AutoBalanceShots(uievent::AutoBalanceShots* payload) {
    if (!balanceReferenceFound()) return;
    MatchShotsWithReference(getContext(), balanceInput(true), payload->shotUUIDs, std::nullopt);
}

void AppFrameAnalysisControl::MatchWithVersions(uievent::MatchWithVersions* payload) {
    const std::optional<std::string> ref = GetX01UUID(std::nullopt, &getUIState());
    // The active shot is tested before the reference, so with neither present the user is asked
    // for a shot first.
    const std::optional<std::string>& current = getUIState().timeline.activeShotUuid;
    ProjectState& project = getProjectState();
    if (!current) {
        SpawnMessageBox(kUnableToRunAction,
                        project.empty() ? "To perform AI Match, either import media or open an existing project."
                                        : "To perform AI Match, please select a shot on the timeline.");
        return;
    }
    if (ref) {
        MultiMatchInput in = matchInput(*ref);
        in.withVersions = true;
        // Undoes what matchInput sets when the active reference is the balance reference: a match
        // with versions is always a style match.
        in.balance = false;
        in.versionKind = eMatchStyle;
        // Appended to the title from matchInput, giving for example "Matching Shot - With
        // Versions".
        in.processTitle += " - With Versions";
        std::vector<std::string> shots;
        // The active shot is included even when it is not selected: with B and C selected and A
        // active, all three are matched. The single condition adds a shot that is both selected
        // and active only once per visit.
        ForEachShotApplyFunConst(project.timeline, [&](const Shot& shot) {
            if (shot.isSelected || shot.uuid == *current) shots.push_back(shot.uuid);
        });
        // The list is empty when nothing is selected and the active UUID names no shot on the
        // timeline; then no match starts.
        if (!shots.empty()) MatchShotsWithReference(getContext(), in, shots, payload->matchingRegionParams);
        return;
    }
    const Shot* shot = project.findShotByUUID(*current);
    // The active UUID may name a shot that no longer exists, so the version lookup is skipped for
    // null.
    const ShotVersion* version = shot ? GetLatestShotVersion(shot) : nullptr;
    if (shot && version) {
        getAppToUI()->loadShotVersionFn(shot->uuid, version->uuid);
        getAppToUI()->showVersionStripFn(true);
    } else {
        Log()->warn("Requesting Versions without an active reference");
    }
    SpawnMessageBox(kUnableToRunAction, kNoReferenceText);
}

void AppFrameAnalysisControl::DinoCalculateClusters(uievent::DinoCalculateClusters* payload) {
    // An empty request ends here without a task or a message.
    if (payload->uuids.empty()) return;
    FrameAnalysis::StartClusterCalculation(getLUTCache(), getGpuContext(), payload->uuids);
}

}  // namespace vxai
