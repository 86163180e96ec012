#pragma once
// SIGTERM and SIGHUP (a logout, a shutdown, a stop by a service manager) end
// the program in an orderly way instead of at once: their handler only
// writes the signal's number into a pipe, and the event loop of the main
// thread reads it from there and hands it on. A second such signal ends the
// process at once, as it would without the handler.

#include <functional>

class QObject;

namespace vxai {

// Makes the pipe and installs the handler; call once, early in main. False
// (logged by the caller) when the pipe cannot be made: the signals then keep
// their default action.
bool InstallTerminationSignalHandler();

// From now on runs `onSignal(signal)` on the thread of `context` (the main
// thread) for each signal the handler took. Does nothing when no handler is
// installed.
void WatchTerminationSignals(QObject* context, std::function<void(int)> onSignal);

}  // namespace vxai
