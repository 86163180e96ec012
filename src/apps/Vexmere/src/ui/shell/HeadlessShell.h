#pragma once
// Stand-ins for the widgets that do not exist yet: BindHeadlessStandIns binds
// every channel that the window's widgets bind but nothing has bound yet, to a
// function that logs at debug level and answers an empty value; the channels
// of popups and dialogs stay unbound, as while those are closed. The Qt UI
// calls it once its main window is built.
//
// HeadlessStartupParts is the whole program without a window: a UI object
// that runs the Qt event loop (use QT_QPA_PLATFORM=offscreen on a machine
// without a display), shows message boxes as log lines and binds every
// channel to a stand-in ("exitAppFn" quits the event loop), with the
// application's systems, their controllers and the UI facade.
//
// Either UI quits on its own when told so by the environment (ArmHeadlessExit;
// process tests use these; without them it runs until the process is ended):
//   VXAI_HEADLESS_QUIT_AFTER_MS=<ms>    quit normally (exit code 0) that long
//                                        after the event loop started
//   VXAI_HEADLESS_ASSERT_AFTER_MS=<ms>  fail a fatal assertion instead
// and the Qt UI holds its main window back while the start-up splash is on
// the screen (the window tests take the splash's picture meanwhile):
//   VXAI_SPLASH_HOLD_MS=<ms>            that long after the splash was painted

#include "app-context/context/Startup.h"

#include "Util/Observer.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace vxai {

class AppToUI;

// Binds a stand-in to every still-unbound channel that the built UI must
// bind; keeps the handles in `bindings`; returns the channels' names in member order.
std::vector<std::string> BindHeadlessStandIns(const AppToUI& facade,
                                              std::vector<std::unique_ptr<Subscription>>& bindings);

// The environment variable `name` as a number of milliseconds (0 to a day);
// none when it is unset, empty or not such a number (logged).
std::optional<int> EnvMilliseconds(const char* name);

// Starts the timers that the two settings above ask for, on `context`'s thread.
void ArmHeadlessExit(QObject* context);

// The parts of start-up that the headless program uses.
StartupParts HeadlessStartupParts();

}  // namespace vxai
