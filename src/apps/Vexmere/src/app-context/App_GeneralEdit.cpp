/*
 * Reports timeline and edit events as unhandled: each method passes its own name to notHandled and
 * does nothing else. The event pointers are unnamed and never read, so a null one changes nothing
 * here.
 */
#include "app-context/AppGeneralControl.h"

namespace vxai {

void AppGeneralControl::TimelineShotActivated(uievent::TimelineShotActivated*) { notHandled("TimelineShotActivated"); }

void AppGeneralControl::EditModifierRequest(uievent::EditModifierRequest*) { notHandled("EditModifierRequest"); }

void AppGeneralControl::TimelineShotSelectionToggled(uievent::TimelineShotSelectionToggled*) {
    notHandled("TimelineShotSelectionToggled");
}

void AppGeneralControl::TimelineModifierRequest(uievent::TimelineModifierRequest*) {
    notHandled("TimelineModifierRequest");
}

void AppGeneralControl::TimelineContextMenuRequest(uievent::TimelineContextMenuRequest*) {
    notHandled("TimelineContextMenuRequest");
}

}  // namespace vxai
