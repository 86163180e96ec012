#pragma once
// The AI-reference system (Target_AiRef): routes reference, import, filter and
// library-sync requests to App_AiReferenceControl.

#include "app-context/context/MessageMap.h"

namespace vxai {

class App_AiReference final : public MessageMapSystem {
public:
    App_AiReference() : MessageMapSystem(GetTarget()) {}
    static Target GetTarget() { return Target_AiRef; }
    // Creates the system and hands it to the context; false (with a warning)
    // when the context holds a system for the target already.
    static bool Register(AppContext* context);
    // Fills the map; false when the controller is missing or a type is taken.
    bool initialize() override;
};

// Registers a handler for every payload type the system routes, each bound to
// the attached App_AiReferenceControl; true only when every one was registered.
bool PopulateAiReferenceMessageMap(App_AiReference& system);

}  // namespace vxai
