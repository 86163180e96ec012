// vxaiserver: the match server. "--no-ui" (or the older "-noUi") runs it
// without its local web page; -h / --help prints the usage and starts nothing.
// SIGINT and SIGTERM end the main loop after its current cycle; the page and
// the TCP server are then stopped (port released) and the log flushed.

#include "App_Main.h"
#include "ServerStartup.h"

#include "Core/AppEnvironment.h"
#include "Util/CommandLine.h"
#include "Util/FileUtils.h"
#include "Util/Filesystem.h"
#include "Util/Log.h"

#include <spdlog/spdlog.h>

#include <malloc.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <unistd.h>

namespace {

constexpr vxai::cli::Usage kUsage{
    "vxaiserver",
    "The match server: answers the OpenFX plug-in's match and white-balance jobs over TCP (the\n"
    "\"port\" of server.cfg in its folder, 1234 by default, on every interface) and shows its status\n"
    "page on 127.0.0.1 (\"http_port\", 8181 by default) unless --no-ui. Runs until SIGINT or\n"
    "SIGTERM. Its log is vxai_server.log beside server.cfg; SPDLOG_LEVEL (trace, debug, info, warn,\n"
    "error) sets how much reaches the console.",
    "vxaiserver [--no-ui | -noUi]", vxai::cli::Audience::eUsers, 2};

// The application reads the older spelling of the option: the newer one becomes it.
char g_noUi[] = "-noUi";

void TakeNoUiSpellings(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--") break;
        if (std::string_view(argv[i]) == "--no-ui") argv[i] = g_noUi;
    }
}

extern "C" void OnStopSignal(int) { vxai::net::RequestStop(); }

void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A client closing its socket must never end the server.
    signal(SIGPIPE, SIG_IGN);
}

// The status page ships with the program; it goes into the home folder when
// that has no index page yet, and a page the user put there is kept.
void InstallStatusPage() {
    std::optional<std::filesystem::path> page = vxai::GetResourcePath("ServerHome");
    const std::filesystem::path target = vxai::GetServerHomePath() / "index.html";
    if (!page || vxai::exists_noexcept(target)) {
        return;
    }
    if (auto text = vxai::ReadFileIntoString((*page / "index.html").string(), true)) {
        if (!vxai::WriteToFile(*text, target.string())) {
            vxai::Log()->warn("[UI-Server] - Could not install the status page in {}", target.string());
        }
    }
}

// A match job goes through a few hundred megabytes of full-HD buffers. With
// the allocator's defaults every thread has an arena of its own, whose heaps
// go back to the system once free, and the next job pays a page fault for
// each 4 KB of them again: about a fifth of a job's time on a virtual machine.
// Two arenas, a fixed bound for blocks mapped apart (a full-HD RGBA float
// picture stays below it) and a high trim threshold keep that memory for the
// next job. Set before any thread starts.
void KeepJobMemory() {
    mallopt(M_ARENA_MAX, 2);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_TOP_PAD, 64 << 20);
}

void FlushAndExit(int status) {
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
    std::fflush(stdout);
    // Pool jobs may still run; ending here keeps them from outliving the objects they use.
    _exit(status);
}

}  // namespace

int RunAsConsoleApp(int argc, char** argv) {
    std::setlocale(LC_ALL, "en_US.utf8");
    std::optional<vxai::AppDescriptor> descriptor = vxai::InitializeApplication(argc, argv);
    if (!descriptor) {
        return 1;
    }
    InstallStatusPage();
    vxai::net::App_Main app(*descriptor);
    app.exec();
    vxai::Log()->info("[Server] - Stopped");
    FlushAndExit(0);
    return 0;
}

int main(int argc, char** argv) {
    // Asked for its usage, or given an option it does not know, the server
    // starts nothing: no folder, no log, no port.
    if (const auto done = vxai::cli::CheckArguments(argc, argv, kUsage, {"--no-ui"})) return *done;
    TakeNoUiSpellings(argc, argv);
    KeepJobMemory();
    std::setlocale(LC_ALL, "en_US.utf8");
    InstallStopHandlers();
    try {
        if (RunAsConsoleApp(argc, argv) != 0) {
            spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
            return 1;
        }
    } catch (const std::exception& e) {
        vxai::Log()->critical("Start-up failed: {}", e.what());
        std::fprintf(stderr, "vxaiserver: %s\n", e.what());
        FlushAndExit(2);
    }
    return 0;
}
