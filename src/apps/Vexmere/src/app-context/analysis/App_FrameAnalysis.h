#pragma once
// The frame-analysis system (Target_FrameAnalysis): routes frame searches, AI
// match, balancing and clustering requests to AppFrameAnalysisControl.

#include "app-context/context/MessageMap.h"

namespace vxai {

class App_FrameAnalysis final : public MessageMapSystem {
public:
    App_FrameAnalysis() : MessageMapSystem(GetTarget()) {}
    static Target GetTarget() { return Target_FrameAnalysis; }
    // Creates the system and hands it to the context; false (with a warning)
    // when the context holds a system for the target already.
    static bool Register(AppContext* context);
    // Fills the map; false when the controller is missing or a type is taken.
    bool initialize() override;
};

// Registers a handler for every payload type the system routes, each bound to
// the attached AppFrameAnalysisControl; true only when every one was registered.
bool PopulateFrameAnalysisMessageMap(App_FrameAnalysis& system);

}  // namespace vxai
