// Prints the build's version and where this system keeps its folders and finds
// its resources, as every program of the system resolves them.
#include "Core/AppEnvironment.h"
#include "Util/CommandLine.h"
#include "Util/Filesystem.h"
#include "Util/Log.h"
#include "Util/Version.h"

#include <fmt/format.h>

#include <exception>

namespace {

constexpr vxai::cli::Usage kUsage{
    "vxai-info",
    "Prints the versions and the folders the system uses; with PROGRAM, also where a program\n"
    "installed at that path finds its resources. The product has three version numbers, each\n"
    "counted on its own: the product's (the desktop application and the tools), the match\n"
    "server's (in its log at start-up) and the OpenFX plug-in's (its Version button, and the\n"
    "looks and host projects it saves).",
    "vxai-info [PROGRAM]", vxai::cli::Audience::eUsers, 1};

}  // namespace

// Takes at most one operand, the path of a program. The listing goes to standard output in a fixed
// order, with the lines for the given program last.
int main(int argc, char** argv) {
    if (const auto done = vxai::cli::CheckArguments(argc, argv, kUsage, {})) return *done;
    // argc counts the program's own name, so 2 is the largest count allowed.
    if (argc > 2) return vxai::cli::UsageError(kUsage);
    vxai::LogSettings log;
    log.consoleToStderr = true;  // standard output carries the listing
    vxai::InitializeLogging(log);
    try {
        // Looked up ahead of the first print: if this throws, the listing has not begun. The
        // result may be empty, which is printed as "(none)" and is not an error.
        const auto resources = vxai::GetResourceDir();
        fmt::print("{} {}\n", vxai::kProductName, vxai::kProductVersion);
        fmt::print("match server {}\n", vxai::kMatchServerVersion);
        fmt::print("OpenFX plug-in {}\n", vxai::kOfxPluginVersion);
        fmt::print("(three numbers of one product, each counted on its own)\n");
        fmt::print("shared folder: {}\n", vxai::to_string(vxai::vxai_app_shared_path()));
        fmt::print("look folder: {}\n", vxai::to_string(vxai::vxai_app_util_path() / "Vexmere_X01s"));
        fmt::print("logs: {}\n", vxai::to_string(vxai::vxai_app_log_path()));
        fmt::print("user data: {}\n", vxai::to_string(vxai::vxai_app_per_user_path()));
        fmt::print("caches: {}\n", vxai::to_string(vxai::os_app_local_path()));
        fmt::print("config: {}\n", vxai::to_string(vxai::os_app_config_path()));
        fmt::print("resource folder: {}\n", resources ? vxai::to_string(*resources) : std::string("(none)"));
        if (argc > 1) {
            // Resource lookups of a program at the given path, as its start-up makes them.
            auto base = vxai::GetResourceBaseDir(argv[1], true);
            // A program path without resources is likewise an answer, not a failure, and the exit
            // status stays 0.
            fmt::print("install resources: {}\n", base ? vxai::to_string(*base) : std::string("(none)"));
        }
    } catch (const std::exception& e) {
        // The folders are resolved one by one as they are printed, so a failure midway leaves the
        // lines before it on standard output. Callers should go by the exit status and not by
        // whether there was output.
        vxai::Log()->error("Can't resolve the system's folders: {}", e.what());
        return 1;
    }
    return 0;
}
