#pragma once
// From process entry to the event loop and back: the checks without which
// the application cannot start, the GPU context, the LUT cache and the
// application context with its systems.
//
// Exit codes: the event loop's after a run (0 on a normal quit); 1 for every
// start-up failure (logged here), and, through main, for every exception.

#include "app-context/context/AppContext.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vxai {

// The parts of start-up that belong to the program (its systems, controllers
// and Qt UI), so that the sequence itself is the same for the program and
// its tests.
struct StartupParts {
    // Each system's registration function, in the order they are called;
    // every one is called even after a refusal.
    std::vector<std::function<bool(AppContext*)>> registrations;
    // Attaches the controllers (setControl) to their systems.
    std::function<void(AppContext&)> attachControllers;
    // Creates the Qt UI, which constructs the Qt application object over
    // `argc` (held by reference for as long as the UI lives).
    std::function<std::unique_ptr<UI>(int& argc, char** argv, AppContext&)> createUI;
};

// The shared look folder: the shared utility folder's "Vexmere_X01s".
std::filesystem::path SharedLookFolder();

// Start-up, the run and the tear-down; returns the exit code.
int Main(int argc, char** argv, const StartupParts& parts);

// Constructs the context in `storage`, registers the systems, attaches the
// controllers, the dispatch handler and the UI, and initialises it with the
// GPU context and the LUT cache. Throws std::runtime_error("failed to
// initialize backend!") when a registration is refused or initialisation
// fails; on any exception `storage` is emptied (the context destroyed) before
// it propagates.
void SetupAppContext(std::optional<AppContext>& storage, int& argc, char** argv,
                     std::unique_ptr<gpu::Context>&& gpuContext, std::unique_ptr<LUTCache>&& lutCache,
                     const StartupParts& parts);

// Sends the first message and runs the UI's event loop; returns its exit code.
int RunMainLoop(AppContext& context);

}  // namespace vxai
