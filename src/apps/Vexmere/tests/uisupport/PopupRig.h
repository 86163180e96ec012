#pragma once
// The tile popups' test rig: the UI harness (offscreen Qt, scripted
// prompter, private folders) over the popups' project (support/PopupProject.h).

#include "PopupProject.h"
#include "UiHarness.h"

namespace vxai::testing {

struct PopupRigUi {
    UiHarness ui{PopupProjectOptions()};
};

struct PopupRig : PopupRigUi, PopupProject {
    PopupRig() : PopupProject(ui.app()) {}
};

}  // namespace vxai::testing
