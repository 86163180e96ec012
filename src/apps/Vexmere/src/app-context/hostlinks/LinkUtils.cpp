/*
 * Runs an external program under a time limit, a stop query and an output bound, and derives the
 * folders, file names and addresses the links use. pathTask spawns the program with its standard
 * output on a pipe and hands the pid to Child, which alone reaps it and keeps its status. A single
 * loop then reads the pipe and polls Child until the program is done or has to be ended. Results
 * carry failures as error codes, so a caller checks error before it relies on status or output.
 */
#include "app-context/hostlinks/LinkUtils.h"

#include "app-context/hostlinks/HostLinkSettings.h"

#include "Core/ConcurrencyServices.h"
#include "Util/Filesystem.h"
#include "Util/Log.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; it is passed to posix_spawn so that the child
// inherits the application's environment.
extern char** environ;

namespace vxai {
namespace {

// The longest wait in one round of the pathTask loop, and so the bound on how late a stop or the
// time limit is noticed.
constexpr int kPollMs = 20;
constexpr auto kKillGrace = std::chrono::milliseconds(2000);

// Takes the result gathered so far, so output already read and a status already set survive next
// to the error.
PathTaskResult IoError(const std::string& reason, PathTaskResult result) {
    Log()->warn("io_error {}, {}", reason, "pathTask");
    result.error = std::make_error_code(std::errc::io_error);
    return result;
}

// The child leads a process group of its own: what it starts is ended with it.
class Child {
public:
    explicit Child(pid_t pid) : _pid(pid) {}

    // Reaps the child when it has ended; true once it has.
    bool poll() {
        // Once reaped, the pid may be given to another process, so waitpid must not be called on
        // it again.
        if (_reaped) return true;
        int status = 0;
        const pid_t r = ::waitpid(_pid, &status, WNOHANG);
        if (r == _pid) {
            _reaped = true;
            _status = status;
        } else if (r < 0 && errno != EINTR) {
            // Waiting can't succeed any more (ECHILD, for instance). Counting the child as ended
            // keeps the loops that wait on poll() from running for ever.
            _reaped = true;
            _status = -1;
        }
        return _reaped;
    }

    // SIGTERM to the whole group, SIGKILL to what is left after the grace.
    int end() {
        ::kill(-_pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kKillGrace;
        while (!poll() && std::chrono::steady_clock::now() < deadline) ::usleep(10 * 1000);
        ::kill(-_pid, SIGKILL);
        while (!poll()) ::usleep(10 * 1000);
        // For a child reaped before end() was called, this is the status stored then; the signals
        // still go to the rest of its group.
        return _status;
    }

    int status() const { return _status; }

private:
    pid_t _pid;
    bool _reaped = false;
    int _status = 0;
};

}  // namespace

PathTaskResult pathTask(const std::string& program, const std::vector<std::string>& args) {
    return pathTask(program, args, PathTaskOptions{});
}

PathTaskResult pathTask(const std::string& program, const std::vector<std::string>& args,
                        const PathTaskOptions& options) {
    PathTaskResult result;
    std::error_code ec;
    // symlink_status doesn't follow a link, so a link with a missing target passes here and fails
    // at posix_spawn instead, as io_error.
    if (program.empty() || !std::filesystem::exists(std::filesystem::symlink_status(program, ec))) {
        Log()->warn("No such file {}, {}", program, "pathTask");
        result.error = std::make_error_code(std::errc::no_such_file_or_directory);
        return result;
    }

    // For the log only. The child gets its words through argv, so the quoting here has no effect
    // on what it receives.
    std::string commandLine = EscapeSpaces(program);
    for (const auto& a : args) commandLine += " " + a;
    Log()->info("path task comamnd: {}", commandLine);

    int fds[2];
    // O_CLOEXEC keeps both ends out of programs that other threads start meanwhile; an inherited
    // write end would hold back the end of file. The adddup2 copy on the child's standard output
    // doesn't carry the flag and survives exec.
    if (::pipe2(fds, O_CLOEXEC) != 0) return IoError("popen() failed", std::move(result));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group whose id is the child's own pid, which is why signals are later
    // sent to -pid.
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<std::string> words;
    words.reserve(args.size() + 1);
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    // The pointers lead into the strings of words, which must not change from here until the
    // spawn. The null pointer ends the list, as exec requires.
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawnError = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[1]);
    // The parent's write end is closed by now on both paths; left open, it would keep read from
    // ever reporting end of file.
    if (spawnError != 0) {
        ::close(fds[0]);
        return IoError(fmt::format("popen() failed: {}", std::strerror(spawnError)), std::move(result));
    }

    // One loop while the output flows and after it has ended: the limit, the
    // stop query and the output bound hold at every moment.
    Child child(pid);
    const auto start = std::chrono::steady_clock::now();
    std::optional<std::errc> stopped;
    bool readFailed = false;
    bool outputOpen = true;
    char buffer[65536];
    for (;;) {
        if (outputOpen) {
            // Asked before the poll: all the program wrote before it ended is
            // readable now. Once it has ended, what it started may still hold
            // the output open: the output is read until nothing more is
            // waiting, and the task is done.
            const bool ended = child.poll();
            pollfd pfd{fds[0], POLLIN, 0};
            const int ready = ::poll(&pfd, 1, ended ? 0 : kPollMs);
            // An interrupted poll is no failure: the round goes on to the stop and time checks
            // below.
            if (ready < 0 && errno != EINTR) {
                readFailed = true;
                break;
            }
            if (ready == 0 && ended) break;
            if (ready > 0) {
                const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
                if (n > 0) {
                    std::string& out = result.stdoutData;
                    // With 40 MiB held and the buffer full, doubling asks for 80 MiB and the bound
                    // cuts that to 64 MiB. Exactly 64 MiB of output is accepted; one byte more
                    // stops the run.
                    const std::size_t needed = out.size() + static_cast<std::size_t>(n);
                    if (needed > kMaxPathTaskOutput) {
                        stopped = std::errc::value_too_large;
                        break;
                    }
                    // Grown by doubling up to the bound, never past it: the
                    // string's own growth could hold twice the bound.
                    if (needed > out.capacity())
                        out.reserve(std::min(std::max(needed, 2 * out.capacity()), kMaxPathTaskOutput));
                    out.append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0) {
                    outputOpen = false;  // end of file; the program may still run
                } else if (errno != EINTR && errno != EAGAIN) {
                    readFailed = true;
                    break;
                }
            }
        } else if (child.poll()) {
            break;
        } else {
            ::usleep(kPollMs * 1000);
        }
        // Checked after every round, also one that read data, so a program that writes without
        // pause can't put off a stop or the limit. When both apply, the stop wins.
        if (options.stopRequested && options.stopRequested()) {
            stopped = std::errc::operation_canceled;
            break;
        }
        if (options.timeLimit.count() > 0 && std::chrono::steady_clock::now() - start >= options.timeLimit) {
            stopped = std::errc::timed_out;
            break;
        }
    }
    ::close(fds[0]);

    if (stopped || readFailed) {
        // Blocks until the child is reaped, which can take the whole grace period when it ignores
        // SIGTERM.
        result.status = child.end();
        // Must come before stopped is dereferenced, since it is empty after a failed read.
        if (readFailed) return IoError("read failed", std::move(result));
        const char* what = *stopped == std::errc::timed_out           ? "timed out"
                           : *stopped == std::errc::operation_canceled ? "cancelled"
                                                                       : "gave more than 64 MiB of output";
        Log()->warn("path task {} after {} bytes of output, program killed", what, result.stdoutData.size());
        // Swapping with an empty string gives the memory back, which clear() need not do. Output
        // of a timed-out or cancelled run is kept.
        if (*stopped == std::errc::value_too_large) std::string().swap(result.stdoutData);
        result.error = std::make_error_code(*stopped);
        return result;
    }
    // A non-zero exit is not an error here: exit code 3 gives status 768 (3 * 256) and no error,
    // so callers judge the status themselves.
    result.status = child.status();
    // Whatever the program left running in its group ends with it.
    ::kill(-pid, SIGKILL);
    Log()->info("path task finished, status:{}, stdoutData:{}", result.status,
                result.stdoutData.size() > 400 ? result.stdoutData.substr(0, 400) + "..." : result.stdoutData);
    return result;
}

// The variables are read anew on each call, whereas the private folder is made by the first call
// that needs it. A failure to make it is kept too: later calls then return the same empty path.
std::filesystem::path tmpDirectory() {
    for (const char* name : {"TMPDIR", "TEMP"}) {
        const char* value = std::getenv(name);
        if (value && *value) return std::filesystem::path(value);
    }
    // Neither is set (usual on Linux): one private folder for the process.
    static const std::filesystem::path privateFolder = [] {
        std::string pattern = "/tmp/vxai_links_XXXXXX";
        // mkdtemp writes the chosen name over the X characters, so pattern holds the real path
        // afterwards.
        if (!::mkdtemp(pattern.data())) {
            Log()->error("Can't make a temporary folder for the host links: {}", std::strerror(errno));
            return std::filesystem::path();
        }
        return std::filesystem::path(pattern);
    }();
    return privateFolder;
}

std::string EscapeSpaces(const std::string& text) {
    if (text.find(' ') == std::string::npos) return text;
    return "\"" + text + "\"";
}

// Works byte by byte and keeps the length: a letter that takes two bytes in UTF-8 becomes two
// underscores.
std::string SanitizeFilename(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' ||
                          u == '_';
        if (!keep) c = '_';
    }
    return out;
}

// Replacing "/" first and leading dots second turns "../a" into ".._a" and then "___a"; ".."
// becomes "__".
std::string HostFolderName(const std::string& name) {
    if (name.empty()) return kFallbackFolderName;
    std::string out = name;
    for (char& c : out)
        if (c == '/' || c == '\0') c = '_';
    for (char& c : out) {
        if (c != '.') break;
        c = '_';
    }
    return out;
}

std::optional<std::filesystem::path> SafeChildFolder(const std::filesystem::path& base, const std::string& name) {
    const std::string clean = HostFolderName(name);
    std::error_code ec;
    const auto canonicalBase = std::filesystem::weakly_canonical(base, ec);
    if (ec) return std::nullopt;
    const auto child = std::filesystem::weakly_canonical(canonicalBase / clean, ec);
    // Links are resolved by now, so a folder that is a link to somewhere else has another parent
    // and is refused, whatever its name.
    if (ec || child.parent_path() != canonicalBase) return std::nullopt;
    return child;
}

void openUrl(const std::string& url) { SendToAppAsync(Message{Target_App, uievent::OpenUrl{url}}, 0); }

void onHelp() { openUrl(HostLinkSettings::Get().resolveHelpUrl); }

void ReportAProblemClicked() {}

}  // namespace vxai
