#pragma once
// The match server the plug-in last connected to: "VXAi_Server.cfg" in the
// Configs folder of the shared tree, a JSON array holding one object with
// "address", "name" and "port", written with an indent of two spaces.
//
// The file says where footage frames are sent (plain TCP; the protocol's
// handshake authenticates neither side), so it is written readable by its
// owner only, and a file that another user owns or may write is not used.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct VXAiServerConfig {
    std::string name = "MatchServer";
    std::string address = "127.0.0.1";
    uint16_t port = 1234;
};

// The object {"address", "name", "port"}.
void to_json(nlohmann::json& j, const VXAiServerConfig& config);
// Reads element 0 of the array `j`; throws nlohmann::json's errors when the
// element or a key is missing or of the wrong type, or the port is not 0..65535.
void from_json(const nlohmann::json& j, VXAiServerConfig& config);

// The file's path ("" when the Configs folder cannot be made).
std::string ServerConfigPath();
// The stored configuration; the defaults (written first) when there is no
// file; nothing when the file cannot be read or parsed, or is not safe to use.
std::optional<VXAiServerConfig> InitServerConfig();
// Replaces the file (temporary file and rename, mode 0600); true when written.
bool WriteServerConfig(const VXAiServerConfig& config);

// The whole content of a file; nothing when its size cannot be read or it
// cannot be opened. An empty file gives an empty string.
std::optional<std::string> ReadFileToString(const std::string& path, bool binary);
// Writes the bytes to `path` through a temporary file beside it and a rename,
// mode 0600; true when all were written.
bool WriteFile(std::vector<std::byte> bytes, const std::string& path);
