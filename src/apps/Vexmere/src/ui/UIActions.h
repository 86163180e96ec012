#pragma once
// The commands behind menus, toolbar buttons, shortcuts and context menus:
// each reads what it needs through the facade, asks the user where it must,
// posts one message with delay 0 and returns.

#include <string>

namespace vxai::uievent {
struct GradingModifierRequest;
}

namespace vxai::uiactions {

// The output transform of the project becomes the document `odtUuid` (undoable).
void MiscChangeOdt(const std::string& odtUuid);

// Posts the grading request (reset, balance, match, versions, ...) to the general system.
void RequestGradingModifier(const vxai::uievent::GradingModifierRequest& request);

}  // namespace vxai::uiactions
