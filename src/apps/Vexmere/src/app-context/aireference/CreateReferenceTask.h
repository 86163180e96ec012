#pragma once
// The reference-creation task: finds or makes the X02 document of a reference
// on the thread pool, then posts the exposure and matching-region parameters
// and the new reference data (or a null pointer, which clears the reference)
// to the general system.
//
// Tasks may overlap (quick repeats, undo and redo). Only the task started last
// posts: an older task that finishes later drops its result, so the reference
// that stays is always the one asked for last.

#include "app-context/general/AppGeneralControl.h"
#include "app-context/grading/GradingParams.h"

#include "Core/Reference.h"

#include <optional>

namespace vxai {

class AppToUI;
class LUTCache;
namespace gpu {
class Context;
}

// The search-path name of the user's reference folder.
inline constexpr char kUserReferencesSearchPath[] = "UserReferences";

// Main thread: copies what the task reads of the project and the UI state,
// then queues it and returns at once. `cache`, `ctx` and `appToUI` must
// outlive the task (the application drains the pool before it lets them go).
void CreateReferenceTask(LUTCache& cache, gpu::Context& ctx, const AppToUI* appToUI,
                         const RefCreateParamsWithSrc& params, const ExposureParams& exposure,
                         const MatchingRegionParams& region, std::optional<SelectionType> selection);

// Whether the task started last is still running: its result is neither
// posted nor dropped yet. Once this is false, whatever it posted is queued
// ahead of any message sent after.
bool ReferenceTaskRunning();

}  // namespace vxai
