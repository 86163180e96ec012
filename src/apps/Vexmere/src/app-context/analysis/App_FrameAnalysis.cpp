/*
 * Connects the frame-analysis payload types to the controller's methods. Register hands the system
 * to the application context, and initialize then fills its message map. The controller must be
 * attached before initialize runs, because every handler is bound to that one object.
 */
#include "app-context/analysis/App_FrameAnalysis.h"

#include "app-context/context/AppContext.h"
#include "app-context/analysis/AppFrameAnalysisControl.h"

namespace vxai {

bool App_FrameAnalysis::Register(AppContext* context) {
    // A factory is passed instead of a finished object, leaving it to RegisterSystemOnce whether a
    // system is built at all.
    return RegisterSystemOnce(context, GetTarget(), [] { return std::make_unique<App_FrameAnalysis>(); });
}

bool App_FrameAnalysis::initialize() { return PopulateFrameAnalysisMessageMap(*this); }

bool PopulateFrameAnalysisMessageMap(App_FrameAnalysis& system) {
    // The handlers are given this raw pointer, so the controller must stay alive for as long as
    // messages can be routed to them.
    auto* control = ControlForMap<AppFrameAnalysisControl>(system);
    if (!control) return false;
    bool ok = true;
    // With &= the right-hand side is always evaluated, so one failed registration does not stop
    // the later ones; && would skip them.
    ok &= RegisterMessageHandler<uievent::FindFrameDarkestBrightest>(
        system,
        ValueHandler<uievent::FindFrameDarkestBrightest, &AppFrameAnalysisControl::FindFrameDarkestBrightest>(control));
    ok &= RegisterMessageHandler<uievent::FindFrameMostSimilarToReference>(
        system, ValueHandler<uievent::FindFrameMostSimilarToReference,
                             &AppFrameAnalysisControl::FindFrameMostSimilarToReference>(control));
    ok &= RegisterMessageHandler<uievent::MatchMultipleFrameWithReference>(
        system, ValueHandler<uievent::MatchMultipleFrameWithReference,
                             &AppFrameAnalysisControl::MatchMultipleFrameWithReference>(control));
    ok &= RegisterMessageHandler<uievent::BalanceShots>(
        system, ValueHandler<uievent::BalanceShots, &AppFrameAnalysisControl::BalanceShots>(control));
    ok &= RegisterMessageHandler<uievent::AutoBalanceShots>(
        system, ValueHandler<uievent::AutoBalanceShots, &AppFrameAnalysisControl::AutoBalanceShots>(control));
    ok &= RegisterMessageHandler<uievent::MatchWithVersions>(
        system, ValueHandler<uievent::MatchWithVersions, &AppFrameAnalysisControl::MatchWithVersions>(control));
    ok &= RegisterMessageHandler<uievent::DinoCalculateClusters>(
        system, ValueHandler<uievent::DinoCalculateClusters, &AppFrameAnalysisControl::DinoCalculateClusters>(control));
    // False can mean a partly filled map: handlers registered before or after the failed one are
    // not removed here.
    return ok;
}

}  // namespace vxai
