#pragma once
// A stand-in for the Qt window while the program has none: a UI object that
// runs the Qt event loop without a window (use QT_QPA_PLATFORM=offscreen on a
// machine without a display) and shows message boxes as log lines, with the
// application's message-map systems and their controllers and the UI facade,
// whose channels the UI binds as the window would: stand-ins that log at debug
// level and answer empty values ("exitApp" quits the event loop); the channels
// of popups and dialogs stay unbound, as while those are closed.
//
// The UI quits on its own when told so by the environment (process tests use
// these; without them it runs until the process is ended):
//   VXAI_HEADLESS_QUIT_AFTER_MS=<ms>    quit normally (exit code 0) that long
//                                        after the event loop started
//   VXAI_HEADLESS_ASSERT_AFTER_MS=<ms>  fail a fatal assertion instead

#include "app-context/Startup.h"

namespace vxai {

// The parts of start-up that the headless program uses.
StartupParts HeadlessStartupParts();

}  // namespace vxai
