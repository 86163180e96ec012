#pragma once
// The builders of undoable commands. Each takes the state before and after a
// change, turns them into an execute and an undo closure holding their own
// copies, and records the pair in the controller's command history, which
// runs execute at once. Shots are held by UUID and looked up when a closure
// runs. A closure whose shots are gone (a stale request) logs, changes nothing
// and reports failure: the history then records nothing and keeps its redo
// stack.
//
// Builders with a `record` flag apply the change once, unrecorded, when it is
// false (intermediate steps of a drag); the last step is recorded with the
// grade from before the drag as its old value, so the whole drag is one step.

#include "app-context/general/AppGeneralControl.h"
#include "app-context/grading/GradingParams.h"
#include "app-context/events/AnalysisEvents.h"
#include "app-context/grading/ShotGrade.h"
#include "project-state/ProjectState.h"

#include "Core/Reference.h"

#include <optional>
#include <string>
#include <vector>

namespace vxai {

class AppToUI;
class CommandHistory;
class LUTCache;
class AppGeneralControl;
namespace gpu {
class Context;
}

namespace cmd_history {

// Every builder below takes the general controller, whose refresh operations
// its closures call after they changed the model, on do, undo and redo alike.

// The selected shots, the active shot and the exposure tool's settings that go
// with them; always recorded under `name`.
void ChangeSelection(AppGeneralControl& control, const std::vector<std::string>& oldSelection,
                     const std::vector<std::string>& newSelection, const std::optional<std::string>& oldActiveShot,
                     const std::optional<std::string>& newActiveShot, const ExposureParams& oldExposure,
                     const ExposureParams& newExposure, const std::string& name);

// The project's file (empty: none yet) before and after a step that changes it.
struct ProjectFileChange {
    std::string oldPath;
    std::string newPath;
};

// The whole project state, with the active shot and the exposure tool's
// settings; always recorded under `name`. With `file`, the project's file
// path and the window's title go with it in either direction. `oldState` is
// the project as it is when the step is recorded: the step keeps only the
// value the project does not hold, taking the project's own when it swaps.
void ModifyProjectState(AppGeneralControl& control, const ProjectState& oldState, const ProjectState& newState,
                        const std::optional<std::string>& oldActiveShot,
                        const std::optional<std::string>& newActiveShot, const ExposureParams& oldExposure,
                        const ExposureParams& newExposure, const std::string& name,
                        const std::optional<ProjectFileChange>& file = std::nullopt);
// The same, moving `newState` into the project when the step first runs.
void ModifyProjectState(AppGeneralControl& control, const ProjectState& oldState, ProjectState&& newState,
                        const std::optional<std::string>& oldActiveShot,
                        const std::optional<std::string>& newActiveShot, const ExposureParams& oldExposure,
                        const ExposureParams& newExposure, const std::string& name,
                        const std::optional<ProjectFileChange>& file = std::nullopt);

// The markers of the project's host document, as a host put them after a
// push. The step comes from a background completion: it keeps the redo
// stack, and fails (records nothing) when the project has no host document.
void ChangeHostMarkers(AppGeneralControl& control, std::vector<ResolveMarker> oldMarkers,
                       std::vector<ResolveMarker> newMarkers, const std::string& name);

// The whole timeline; `activeShot` is made active again in either direction
// when the installed timeline holds it. The tool settings are applied when
// given. The player is asked to reopen its media (6) or, with
// `defaultPlayerUpdate` false, to reopen it at the slider position (7).
void ModifyTimeline(AppGeneralControl& control, const Timeline& oldTimeline, const Timeline& newTimeline,
                    const std::optional<ExposureParams>& oldExposure, const std::optional<ExposureParams>& newExposure,
                    const std::optional<MatchingRegionParams>& oldRegion,
                    const std::optional<MatchingRegionParams>& newRegion, const std::optional<std::string>& activeShot,
                    bool defaultPlayerUpdate, const std::string& name);

void ChangeGrading(AppGeneralControl& control, const GradingParams& before, const GradingParams& after,
                   const std::vector<std::string>& shotUUIDs, bool record, const std::string& name);

// Sets the look-building parameters of the listed shots ("Apply Showlook");
// undo restores those of every shot of the project.
void ChangeShowlook(AppGeneralControl& control, const std::vector<std::string>& shotUUIDs, const CMParams& params,
                    bool record);
// Sets or clears the show-look lock of the listed shots ("Lock Showlooks",
// "Unlock Showlooks"); undo restores every shot's lock.
void ShowlookLockOrUnlock(AppGeneralControl& control, const std::vector<std::string>& shotUUIDs, bool lock);

// Stores the shot's current grade as a new active version ("Create Snapshot"),
// unless it already holds an equal one.
void CreateShotVersion(AppGeneralControl& control, const std::string& shotUUID);
// Removes the listed versions and clears the active version ("Delete
// Snapshot"); records nothing when none of them exists.
void DeleteShotVersion(AppGeneralControl& control, const std::string& shotUUID,
                       const std::vector<std::string>& versionUUIDs);

// Makes the reference of `refAfter` current ("Create Reference"): execute
// starts the reference-creation task with the after values and, the first
// time only, `selection` (the shots to match with it; a redo matches
// nothing), undo with the before values and no selection. Both return at once; the
// reference arrives later as messages to the general system.
void CreateReference(CommandHistory* history, LUTCache& lutCache, gpu::Context& gpuContext, const AppToUI* appToUI,
                     const RefCreateParamsWithSrc& refBefore, const RefCreateParamsWithSrc& refAfter,
                     const ExposureParams& exposureBefore, const ExposureParams& exposureAfter,
                     const MatchingRegionParams& matchingRegionBefore,
                     const MatchingRegionParams& matchingRegionAfter, std::optional<SelectionType> selection,
                     const std::string& name);

// The exposure tool's settings and, with them, an optional grade of the
// listed shots ("Change Exposure"). With `record` false only the grade is
// applied, once.
void ChangeExposure(AppGeneralControl& control, const ExposureParams& oldExposure,
                    const std::optional<GradingParams>& oldGrading, const ExposureParams& newExposure,
                    const std::optional<GradingParams>& newGrading, const std::vector<std::string>& shotUUIDs,
                    bool record);
// The matching-region tool's settings ("Change Matching Region"). With
// `record` false they are applied once, unrecorded.
void ChangeMatchingRegion(AppGeneralControl& control, const MatchingRegionParams& oldRegion,
                          const MatchingRegionParams& newRegion, bool record);

// The project's output transform; always recorded under `name`.
void ChangeOdt(AppGeneralControl& control, const std::optional<std::string>& oldOdt,
               const std::optional<std::string>& newOdt, const std::string& name);
// One shot's input transform; always recorded under `name`.
void ChangeIdt(AppGeneralControl& control, const std::optional<std::string>& oldIdt,
               const std::optional<std::string>& newIdt, const std::string& shotUUID, const std::string& name);

// Turns the results of an AI match into new active versions of their shots
// (or re-activates the stored version a result names), gives each shot the
// version's grade and applies the exposure and matching-region tool values
// after; undo restores every touched shot's grade and active version and the
// tool values before. One command for all results, always recorded.
void StyleTransferResultCompleted(AppGeneralControl& control,
                                  const std::vector<msg::MatchShotsToReferenceCompleted::StyleTransferResult>& results,
                                  const ExposureParams& exposureBefore, const ExposureParams& exposureAfter,
                                  const std::optional<MatchingRegionParams>& matchingRegionBefore,
                                  const std::optional<MatchingRegionParams>& matchingRegionAfter,
                                  const std::string& name);

}  // namespace cmd_history
}  // namespace vxai
