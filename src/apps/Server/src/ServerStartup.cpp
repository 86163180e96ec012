#include "ServerStartup.h"

#include "Util/Filesystem.h"
#include "Util/Log.h"

#include <spdlog/cfg/env.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <chrono>
#include <fstream>

namespace vxai {

std::filesystem::path GetServerSupportPath() { return os_app_support_path() / kServerPath; }
std::filesystem::path GetServerLogPath() { return GetServerSupportPath() / kServerLogFile; }
std::filesystem::path GetServerHomePath() { return GetServerSupportPath() / kServerHomePath; }

bool InitPaths() {
    const std::filesystem::path server = GetServerSupportPath();
    // On Linux the per-user data folder itself may not exist yet on a fresh account.
    if (!std::filesystem::exists(server) && !std::filesystem::create_directories(server)) {
        return false;
    }
    const std::filesystem::path home = GetServerHomePath();
    if (!std::filesystem::exists(home) && !std::filesystem::create_directory(home)) {
        return false;
    }
    return std::filesystem::exists(server) && std::filesystem::exists(home);
}

bool InitLogging() {
    const std::filesystem::path logPath = GetServerLogPath();
    if (!std::filesystem::exists(logPath)) {
        std::ofstream touch(logPath);
    }
    auto fileSink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(logPath.string(), kServerLogMaxSize,
                                                                            kServerLogMaxFiles);
    fileSink->set_pattern(kFileLogPattern);
    fileSink->set_level(spdlog::level::info);
    spdlog::set_level(spdlog::level::info);

    auto consoleSink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(spdlog::color_mode::automatic);
    consoleSink->set_pattern(kConsoleLogPattern);
    consoleSink->set_level(spdlog::level::trace);

    spdlog::drop(kLoggerName);
    auto logger = std::make_shared<spdlog::logger>(kLoggerName, spdlog::sinks_init_list{fileSink, consoleSink});
    logger->set_level(spdlog::level::info);
    spdlog::register_logger(logger);
    spdlog::set_default_logger(logger);
    spdlog::flush_every(std::chrono::seconds(5));
    spdlog::cfg::load_env_levels();

    Log()->info("===== Logging initialized. =====");
    Log()->info("Server version: {}", kServerVersion);
    return true;
}

std::optional<AppDescriptor> InitializeApplication(int argc, char** argv) {
    if (!InitPaths()) {
        return std::nullopt;
    }
    InitLogging();
    std::optional<ServerConfig> config = InitServerConfig();
    if (!config) {
        return std::nullopt;
    }
    AppDescriptor descriptor;
    descriptor.config = *config;
    descriptor.executablePath = std::filesystem::path(argc > 0 && argv[0] ? argv[0] : "vxaiserver");
    for (int i = 1; i < argc; ++i) {
        descriptor.arguments.emplace_back(argv[i]);
    }
    return descriptor;
}

}  // namespace vxai
