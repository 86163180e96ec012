/*
 * Turns each UI command into one message to Target_App, posted through SendToAppAsync with delay
 * 0; neither function reports a result to its caller.
 */
#include "ui/UIActions.h"

#include "app-context/context/AppSystem.h"
#include "app-context/events/GradingEvents.h"

#include "Core/ConcurrencyServices.h"

namespace vxai::uiactions {

void MiscChangeOdt(const std::string& odtUuid) {
    SendToAppAsync(Message{Target_App, uievent::OdtChanged{odtUuid}}, 0);
}

void RequestGradingModifier(const uievent::GradingModifierRequest& request) {
    SendToAppAsync(Message{Target_App, request}, 0);
}

}  // namespace vxai::uiactions
