#pragma once
// The commands behind menus, toolbar buttons, shortcuts and context menus:
// each reads what it needs through the facade, asks the user where it must,
// posts one message with delay 0 and returns.

#include <string>

namespace vxai::uiactions {

// The output transform of the project becomes the document `odtUuid` (undoable).
void MiscChangeOdt(const std::string& odtUuid);

}  // namespace vxai::uiactions
