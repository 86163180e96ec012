#include "PluginLog.h"

#include "Util/Filesystem.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace glLog {
std::shared_ptr<spdlog::logger> s_logger;
}

namespace {

constexpr const char* kLoggerName = "VXAi OFX";
constexpr const char* kLogFileName = "/VexmereAi-OFX.log";
constexpr std::size_t kMaxLogSize = 5242880;
constexpr std::size_t kRotatedLogs = 4;
constexpr const char* kLogPattern = "[%Y-%m-%d %T.%e] [%n] [%l] %v";

const char* FolderName(int kind) {
    switch (kind) {
        case UserReferences: return "User-references";
        case UserShowlooks: return "User-showlooks";
        case VxaiReferences: return "vxai-references";
        case VxaiShowlooks: return "vxai-showlooks";
        case VxaiShared: return "vxai-shared";
        case SharedX01s: return "vxai-shared/Vexmere_X01s";
        case Logs: return "Logs";
        case Configs: return "Configs";
        default: return nullptr;
    }
}

// The folder of `kind`, reporting a failure through `report`.
std::string X02Path(int kind, const std::function<void(const std::string&)>& report) {
    std::string root;
    try {
        root = vxai::to_string(vxai::vxai_app_shared_path());
    } catch (const std::exception&) {
        report("Unable to create VexmereAi folder");
        return {};
    }
    if (root.empty() || root.back() != '/') root += '/';
    const char* name = FolderName(kind);
    if (!name) return root;
    const std::string path = root + name;
    if (vxai::exists_noexcept(path)) return path;
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec || !vxai::exists_noexcept(path)) {
        report("Unable to create folder " + path);
        return {};
    }
    return path;
}

std::shared_ptr<spdlog::logger> CreateLogger() {
    // Failures before the logger exists can only go to standard error.
    auto toStderr = [](const std::string& line) { std::fprintf(stderr, "[%s] [error] %s\n", kLoggerName, line.c_str()); };
    spdlog::sink_ptr sink;
    const std::string folder = X02Path(Logs, toStderr);
    if (!folder.empty()) {
        try {
            sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(folder + kLogFileName, kMaxLogSize,
                                                                          kRotatedLogs, false);
        } catch (const std::exception& e) {
            toStderr(std::string("Unable to open the log file: ") + e.what());
        }
    }
    if (!sink) {
        toStderr("logging to standard error");
        sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    }
    auto logger = std::make_shared<spdlog::logger>(kLoggerName, sink);
    logger->set_level(spdlog::level::info);
    logger->set_pattern(kLogPattern, spdlog::pattern_time_type::local);
    // Each line reaches the file at once: a host may end the process without unwinding.
    logger->flush_on(spdlog::level::info);
    try {
        spdlog::register_logger(logger);
    } catch (const std::exception&) {
        // The name is taken in the logging library's registry (another copy
        // of the plug-in in this process): this logger works unregistered.
    }
    return logger;
}

}  // namespace

namespace glLog {

std::shared_ptr<spdlog::logger>& GetLogger() {
    static std::once_flag once;
    std::call_once(once, [] { s_logger = CreateLogger(); });
    return s_logger;
}

void DropRegistration() {
    // Only our own logger leaves the registry: a host's of that name stays.
    if (s_logger && spdlog::get(kLoggerName) == s_logger) spdlog::drop(kLoggerName);
}

void RegisterAgain() {
    if (!s_logger || spdlog::get(kLoggerName)) return;
    try {
        spdlog::register_logger(s_logger);
    } catch (const std::exception&) {
        // Taken meanwhile: ours works unregistered.
    }
}

}  // namespace glLog

std::string getX02Path(X02PATH kind) {
    return X02Path(kind, [](const std::string& line) { glLog::GetLogger()->error("{}", line); });
}
