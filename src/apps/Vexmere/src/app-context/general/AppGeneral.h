#pragma once
// The general system (Target_App): routes every request of the UI and result of
// a task addressed to it to the operation of the same name of AppGeneralControl.

#include "app-context/context/MessageMap.h"

namespace vxai {

class AppGeneral final : public MessageMapSystem {
public:
    AppGeneral() : MessageMapSystem(GetTarget()) {}
    static Target GetTarget() { return Target_App; }
    // Creates the system and hands it to the context; false (with a warning)
    // when the context holds a system for the target already.
    static bool Register(AppContext* context);
    // Fills the map; false when the controller is missing or a type is taken.
    bool initialize() override;
};

// Registers a handler for every payload type the system routes, each bound to
// the attached AppGeneralControl; true only when every one was registered.
bool PopulateGeneralMessageMap(AppGeneral& system);

}  // namespace vxai
