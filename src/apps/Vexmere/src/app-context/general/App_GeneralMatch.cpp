/*
 * Hands the results of a finished shot match to the command history, paired with the exposure and
 * matching-region values from before and after it, provided its ticket is accepted.
 */
#include "app-context/general/AppGeneralControl.h"
#include "app-context/commands/App_CmdHistory.h"
#include "app-context/context/UIState.h"
#include "app-context/analysis/ResultTicket.h"

namespace vxai {

void AppGeneralControl::MatchShotsToReferenceCompleted(msg::MatchShotsToReferenceCompleted* payload) {
    if (!AcceptResult(BackgroundWork::Match, payload->ticket, getProjectState(), "the AI match")) return;
    const ExposureParams exposureBefore = getUIState().exposure;
    ExposureParams exposureAfter = exposureBefore;
    // Only the selection bounds are dropped; the other exposure values carry over unchanged.
    exposureAfter.selectionMin.reset();
    exposureAfter.selectionMax.reset();
    // Both stay empty when the match had no region, which differs from a default region.
    std::optional<MatchingRegionParams> regionBefore, regionAfter;
    if (payload->matchingRegionGiven) {
        regionBefore = getUIState().matchingRegion;
        regionAfter = MatchingRegionParams{};
    }
    cmd_history::StyleTransferResultCompleted(*this, payload->results, exposureBefore, exposureAfter, regionBefore,
                                              regionAfter, "Perform Style Transfer");
}

}  // namespace vxai
