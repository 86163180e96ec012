#pragma once
// Small services shared by the host links: running the link program, the
// temporary folder of the exchange files, text helpers for command lines and
// file names, and opening web addresses through the UI. No state; every
// function may be called from any thread.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace vxai {

namespace uievent {
// Asks the general system to have the UI open a web address.
struct OpenUrl {
    std::string url;
};
}  // namespace uievent

struct PathTaskResult {
    // Absent when the program ran and its output was read to the end.
    // no_such_file_or_directory: no program at the path (nothing started);
    // io_error: starting it or reading its output failed;
    // timed_out / operation_canceled: the time limit passed or the stop
    // query said yes; value_too_large: the output grew beyond
    // kMaxPathTaskOutput (and is dropped). In these cases the program and
    // everything it started (its process group) were ended.
    std::optional<std::error_code> error;
    // The raw wait status (exit code in bits 8..15); 0 when the program never
    // ran, -1 when waiting failed.
    int status = 0;
    std::string stdoutData;  // everything read from its standard output
};

struct PathTaskOptions {
    // The program is killed when it runs longer (0: no limit).
    std::chrono::milliseconds timeLimit{0};
    // Polled at least every 20 ms while the program runs, also after it has
    // closed its output; true kills it.
    std::function<bool()> stopRequested;
};

// The most standard output a run may give (64 MiB).
inline constexpr std::size_t kMaxPathTaskOutput = 64u * 1024 * 1024;

// The time limit of a link-program run (10 minutes).
inline constexpr std::chrono::milliseconds kLinkProgramTimeLimit{10 * 60 * 1000};

// Runs `program` (a path, no shell, no PATH search) with `args`, each handed
// over as one word unchanged, as the leader of a new process group; captures
// its standard output (standard input and error are the application's) and
// waits for it. Blocks the caller. When the program ends, what it left
// running in its group is killed.
[[nodiscard]] PathTaskResult pathTask(const std::string& program, const std::vector<std::string>& args);
[[nodiscard]] PathTaskResult pathTask(const std::string& program, const std::vector<std::string>& args,
                                      const PathTaskOptions& options);

// The folder of the host links' exchange files: $TMPDIR, else $TEMP, exactly
// as given; when both are unset or empty, a private folder (mode 0700) made
// once per process under /tmp. Empty only when that folder cannot be made.
std::filesystem::path tmpDirectory();

// The text between double quotes when it holds a space (code 32), else as is.
std::string EscapeSpaces(const std::string& text);

// Every byte that is not an ASCII letter, digit, "." or "_" becomes "_".
std::string SanitizeFilename(const std::string& name);

// A host's project name as one folder name: kept as it is (spaces and
// non-ASCII letters too) except "/" and NUL, which become "_", and leading
// dots, each "_"; an empty name gives kFallbackFolderName.
inline constexpr const char* kFallbackFolderName = "Untitled";
std::string HostFolderName(const std::string& name);

// `base` / HostFolderName(name) when that is a proper child of `base` (`base`
// and the result compared after making them weakly canonical, so a link
// leading out is refused). Nothing is created.
std::optional<std::filesystem::path> SafeChildFolder(const std::filesystem::path& base, const std::string& name);

// Posts uievent::OpenUrl to the general system; returns at once.
void openUrl(const std::string& url);
// Opens the help article on connecting to DaVinci Resolve (a setting).
void onHelp();
// The report buttons' callback: does nothing.
void ReportAProblemClicked();

}  // namespace vxai
