#include "app-context/context/Startup.h"

#include "app-context/context/StartupMessages.h"
#include "app-context/context/UI.h"
#include "app-util/AppStats.h"
#include "app-util/CrashReporter.h"
#include "app-util/TerminationSignals.h"
#include "app-context/events/ProjectEvents.h"
#include "ui/shell/dispatch/V3DispatchHandler.h"

#include "Core/AppEnvironment.h"
#include "Core/ConcurrencyServices.h"
#include "ML/MLRuntime.h"
#include "Util/Filesystem.h"
#include "Util/Log.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace vxai {

namespace {
constexpr const char* kShaderLibrary = "shaders.metallib";
constexpr const char* kBackendFailure = "failed to initialize backend!";

int FailStartup() {
    CloseCrashReporter();
    return 1;
}
}  // namespace

std::filesystem::path SharedLookFolder() { return vxai_app_util_path() / "Vexmere_X01s"; }

int Main(int argc, char** argv, const StartupParts& parts) {
    // The machine-learning runtime starts beside the window; however the
    // program ends, a start still loading its packages ends first (the
    // process's exit would tear them down under it).
    ml::SetBackgroundStart(true);
    struct AwaitModelRuntime {
        ~AwaitModelRuntime() { ml::WaitForStart(); }
    } awaitModelRuntime;
    const std::filesystem::path lookFolder = SharedLookFolder();
    if (!is_folder(lookFolder)) {
        Log()->error("Failed to find shared x01 folder in: {}", to_string(lookFolder));
        return FailStartup();
    }
    Log()->info("Found shared x01 folder: {}", to_string(lookFolder));
    AppStats::instance().markEvent("Default X01 dir found");

    // A folder without any of the cache's sub-folders gives nothing to load:
    // no look, no input or output transform, so no grade could run.
    auto entries = GetLUTCacheEntries(lookFolder);
    if (!entries || entries->empty()) {
        if (!entries) Log()->error("{}", entries.error());
        Log()->error("Failed to get LUT cache entries from {}", to_string(lookFolder));
        return FailStartup();
    }

    Log()->debug("{} look folders to load", entries->size());

    const std::optional<std::filesystem::path> shaders = GetResourcePath(kShaderLibrary);
    if (!shaders) {
        Log()->error("Failed to find {} in the bundle", kShaderLibrary);
        return FailStartup();
    }
    Log()->debug("Kernel library: {}", to_string(*shaders));
    std::optional<gpu::Context> gpu = gpu::Context::create(*shaders);
    if (!gpu) {
        Log()->error("Failed to initialize GPU");
        return FailStartup();
    }
    auto gpuContext = std::make_unique<gpu::Context>(std::move(*gpu));
    AppStats::instance().markEvent("GPU initialized");

    auto lutCache = std::make_unique<LUTCache>(*gpuContext, *entries, false);
    AppStats::instance().markEvent("LUT cache initialized");

    std::optional<AppContext> context;
    SetupAppContext(context, argc, argv, std::move(gpuContext), std::move(lutCache), parts);
    const int exitCode = RunMainLoop(*context);
    context.reset();
    // Quitting while the machine-learning packages still load: everything of
    // the program is closed, and waiting for the import (seconds) only to tear
    // it down again would keep the user waiting; the process ends here.
    if (ml::StartInProgress()) {
        Log()->info("Quitting while the machine-learning runtime still starts");
        Log()->flush();
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}

void SetupAppContext(std::optional<AppContext>& storage, int& argc, char** argv,
                     std::unique_ptr<gpu::Context>&& gpuContext, std::unique_ptr<LUTCache>&& lutCache,
                     const StartupParts& parts) {
    AppContext& context = storage.emplace();
    try {
        bool allRegistered = true;
        for (const auto& registerSystem : parts.registrations) allRegistered = registerSystem(&context) && allRegistered;
        if (!allRegistered) throw std::runtime_error(kBackendFailure);
        if (parts.attachControllers) parts.attachControllers(context);
        context.setDispatchHandler(std::make_unique<V3DispatchHandler>(&context));
        context.setUI(parts.createUI(argc, argv, context));
        if (!context.initialize(std::move(gpuContext), std::move(lutCache))) throw std::runtime_error(kBackendFailure);
    } catch (...) {
        storage.reset();
        throw;
    }
}

int RunMainLoop(AppContext& context) {
    AppStats::instance().markEvent("About to call UI::exec()");
    SendToAppAsync(Message{Target_App, msg::FirstMessage{}}, 0);
    WatchTerminationSignals(QCoreApplication::instance(), [](int signal) {
        Log()->warn("Signal {} received: the program ends", signal);
        SendToAppAsync(Message{Target_App, uievent::ExitAppRequest{false, signal}}, 0);
    });
    const int exitCode = context.getUI()->exec();
    AppStats::instance().markEvent("UI::exec() completed");
    CloseCrashReporter();
    return exitCode;
}

}  // namespace vxai
