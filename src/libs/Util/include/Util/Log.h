#pragma once
// The process's one named logger ("logger"): a rotating file sink and a
// coloured console sink. Every program initialises it once at start-up;
// libraries log through vxai::Log(), which falls back to spdlog's default
// logger before initialisation so that early messages are never lost.

#include <spdlog/spdlog.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>

namespace vxai {

inline constexpr const char* kLoggerName = "logger";
inline constexpr const char* kFileLogPattern = "%Y-%m-%d %T.%e: %-7l: %v";
inline constexpr const char* kConsoleLogPattern = "%T.%e: %-7l: %v";

struct LogSettings {
    std::optional<std::filesystem::path> file;  // no file sink when empty
    std::size_t maxFileSize = 10 * 1024 * 1024;
    std::size_t maxFiles = 3;
    bool console = true;
    bool consoleToStderr = false;  // tools whose standard output is data
    // The file's own threshold: with info, debug lines that SPDLOG_LEVEL lets
    // through reach the console only.
    spdlog::level::level_enum fileLevel = spdlog::level::trace;
    // Errors and worse are written through at once, so that the line saying
    // why a process dies is in the file even when it ends without unwinding.
    bool flushOnError = false;
};

// Creates (or replaces) the named logger with its sinks in the order file,
// console; makes it the default logger, sets the level to info unless
// SPDLOG_LEVEL says otherwise, and flushes every 5 s.
// Throws std::runtime_error when the log file cannot be opened.
void InitializeLogging(const LogSettings& settings);

// The named logger when it exists, else spdlog's default logger. Never null.
std::shared_ptr<spdlog::logger> Log();

// Writes what the log file holds in memory out to the file, for a fatal-signal
// handler: it neither allocates nor waits. When another thread is writing to
// the file at that moment (or the signal came in the middle of a write), the
// flush is skipped and false returned, rather than risking a deadlock.
bool FlushLogFileFromSignal() noexcept;

}  // namespace vxai
