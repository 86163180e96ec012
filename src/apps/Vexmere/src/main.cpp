// VexmereV3, the desktop application. No command-line options of its own but
// -h / --help; Qt's options go to Qt. The folders come from the environment
// (see Util/Filesystem.h and Core/AppEnvironment.h).
// Exit code: the event loop's (0 on a normal quit, also after SIGTERM or
// SIGHUP), 1 for a failed start-up, an exception that reaches main, or a
// fatal signal.

#include "app-context/context/Startup.h"
#include "app-util/CrashReporter.h"
#include "app-util/TerminationSignals.h"
#include "ui/shell/QtUI.h"

#include "Util/CommandLine.h"
#include "Util/Filesystem.h"
#include "Util/Log.h"

#include <clocale>
#include <csignal>
#include <exception>
#include <filesystem>
#include <malloc.h>
#include <unistd.h>

namespace {

constexpr vxai::cli::Usage kUsage{
    "VexmereV3",
    "The desktop application: matches shots to references, grades, previews, renders movies and\n"
    "LUTs. It takes Qt's options (\"-platform offscreen\" on a machine without a display); the\n"
    "environment variable SPDLOG_LEVEL (trace, debug, info, warn, error) sets how much it logs.",
    "VexmereV3 [Qt options]", vxai::cli::Audience::eUsers, 2};

// Found (and its folder made) at first use, once the arguments have been
// looked at: asked for its usage, the program makes no folder.
const std::filesystem::path& LogFile() {
    static const std::filesystem::path file = vxai::vxai_app_log_path() / "vexmere.log";
    return file;
}

extern "C" void signalHandler(int signal) {
    // The run's lines up to the crash reach "vexmere.log", not only those of the
    // last periodic flush.
    (void)vxai::FlushLogFileFromSignal();
    vxai::WriteCrashReport(signal);
    _exit(1);
}

void setupSignalHandlers() {
    // Its own stack, so that a stack overflow still reaches the handler.
    static char altStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = altStack;
    stack.ss_size = sizeof altStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = signalHandler;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS}) sigaction(signal, &action, nullptr);
}

void init_logging() {
    vxai::LogSettings settings;
    settings.file = LogFile();
    settings.maxFileSize = 10485760;
    settings.maxFiles = 3;
    settings.fileLevel = spdlog::level::info;
    settings.flushOnError = true;
    vxai::InitializeLogging(settings);
    vxai::Log()->info("===== Application started; logging initialized. ===");
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread starts. The allocator's default of an arena per
    // thread left each pool thread's arena with the scattered remains of a
    // large fetch or open (a 20,000-clip fetch kept 70 MB more resident than
    // it used), and its dynamic threshold took buffers of up to 32 MB into
    // the arenas: two arenas, and blocks of 1 MB or more mapped of their own,
    // so that their pages go back to the system when they are freed.
    mallopt(M_ARENA_MAX, 2);
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // Asked for its usage, the program starts nothing: no window, no folder, no log file.
    if (const auto done = vxai::cli::CheckQtArguments(argc, argv, kUsage)) return *done;
    setupSignalHandlers();
    // The spelling the application has always asked for, then Linux's own.
    if (!std::setlocale(LC_ALL, "en_us.utf8")) std::setlocale(LC_ALL, "en_US.utf8");
    // SIGTERM and SIGHUP end the program through its event loop, which keeps
    // the unsaved project in a recovery file first.
    const bool terminationHandled = vxai::InstallTerminationSignalHandler();
    try {
        // The shared folder that cannot be made ends the start-up here, with its reason.
        vxai::StartCrashReporter(LogFile().parent_path());
        init_logging();
        if (!terminationHandled) vxai::Log()->warn("SIGTERM and SIGHUP end the program at once: no pipe for them");
        return vxai::Main(argc, argv, vxai::QtStartupParts());
    } catch (const std::exception& e) {
        try {
            vxai::Log()->critical("Terminating with exception: {}", e.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            vxai::Log()->critical("Terminating with unknown exception.");
        } catch (...) {
        }
    }
    vxai::CloseCrashReporter();
    return 1;
}
