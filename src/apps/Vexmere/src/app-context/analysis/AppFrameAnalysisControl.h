#pragma once
// The controller of the frame-analysis system: frame searches, the AI match
// with its balancing variants, and reference clustering. Main thread only;
// each operation checks its preconditions (telling the user through a message
// box) and starts at most one task on the thread pool, never waiting for it.
// The tasks answer with messages to the general system.

#include "app-context/context/AppSystem.h"
#include "app-context/analysis/FrameAnalysisTasks.h"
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

private:
    // The options of an AI match (with or without versions) to `refUuid`.
    MultiMatchInput matchInput(const std::string& refUuid) const;
    MultiMatchInput balanceInput(bool awb) const;
    // Whether the look library holds the balance reference; tells the user when not.
    bool balanceReferenceFound() const;
};

}  // namespace vxai
