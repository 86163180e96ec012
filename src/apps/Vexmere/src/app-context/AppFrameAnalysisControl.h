#pragma once
// The controller of the frame-analysis system.
// Main thread only; long work runs on the thread pool and reports back with
// messages. An operation whose behaviour is not built yet logs "not handled:
// <operation>".

#include "app-context/AppSystem.h"
#include "app-context/events/AnalysisEvents.h"

namespace vxai {

class AppFrameAnalysisControl : public SystemControl {
public:
    explicit AppFrameAnalysisControl(AppContext* appCtx) : SystemControl(appCtx) {}
    ~AppFrameAnalysisControl() override = default;

    virtual void FindFrameDarkestBrightest(uievent::FindFrameDarkestBrightest* payload);
    virtual void FindFrameMostSimilarToReference(uievent::FindFrameMostSimilarToReference* payload);
    virtual void MatchMultipleFrameWithReference(uievent::MatchMultipleFrameWithReference* payload);
    virtual void BalanceShots(uievent::BalanceShots* payload);
    virtual void AutoBalanceShots(uievent::AutoBalanceShots* payload);
    virtual void MatchWithVersions(uievent::MatchWithVersions* payload);
    virtual void DinoCalculateClusters(uievent::DinoCalculateClusters* payload);
};

}  // namespace vxai
