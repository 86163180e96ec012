#pragma once
// Payloads of editing: undo and redo, clipboard, selection, timeline navigation and modification, the timeline context menu.
// A request or result travels by value in a Message; the receiving operation
// bears the last component of its name.

#include <cstdint>
#include <string>
#include <vector>

namespace vxai {

namespace uievent {

struct TimelineShotActivated {};
struct TimelineShotSelectionToggled {};
struct TimelineModifierRequest {};
struct EditModifierRequest {};
struct TimelineContextMenuRequest {};

}  // namespace uievent

}  // namespace vxai
