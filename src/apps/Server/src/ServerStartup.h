#pragma once
// Start-up of the match server: its folders under the user's Application
// Support folder, the log, and the start-up record handed to the application.

#include "ServerConfig.h"

#include "Util/Version.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vxai {

inline const std::filesystem::path kServerPath = "vxai_server3";
inline const std::filesystem::path kServerHomePath = "home";
inline const std::filesystem::path kServerLogFile = "vxai_server.log";
inline const std::filesystem::path kConfigFile = "server.cfg";
inline constexpr const char* kServerVersion = kMatchServerVersion;

// Rotation of the log: 1 MiB per file, three rotated files.
inline constexpr std::size_t kServerLogMaxSize = 1024 * 1024;
inline constexpr std::size_t kServerLogMaxFiles = 3;

struct AppDescriptor {
    ServerConfig config;
    std::optional<std::filesystem::path> executablePath;
    std::vector<std::string> arguments;
};

// Server folder and its home folder; true when both exist afterwards. Throws
// std::filesystem::filesystem_error when a folder cannot be made.
bool InitPaths();
// The rotating file log and the console log; throws when the file cannot be opened.
bool InitLogging();
// Folders, log and settings; empty when start-up must stop.
std::optional<AppDescriptor> InitializeApplication(int argc, char** argv);

std::filesystem::path GetServerSupportPath();
std::filesystem::path GetServerLogPath();
std::filesystem::path GetServerHomePath();

}  // namespace vxai
