#pragma once
// The match server's settings file "server.cfg": six keys, written with an
// indent of 2 and the keys in ascending order, replaced as a whole through a
// temporary file.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vxai {

struct ServerConfig {
    std::string name = "MatchServer";
    uint16_t port = 1234;
    uint16_t http_port = 8181;
    bool auto_start = true;
    bool auto_check_updates = true;
    uint64_t num_threads = 4;

    bool operator==(const ServerConfig&) const = default;
};

void to_json(nlohmann::json& j, const ServerConfig& config);
// Throws nlohmann::json exceptions on a missing key or a wrong kind, and
// std::out_of_range for a port outside 0..65535 or a negative thread count.
void from_json(const nlohmann::json& j, ServerConfig& config);

// The settings of `file` (default: the server folder's "server.cfg"). Missing
// file: the defaults, written to the default location. Empty when the file
// exists but cannot be read, parsed or validated (after a log line).
std::optional<ServerConfig> InitServerConfig(const std::optional<std::filesystem::path>& file = std::nullopt);

// True when every byte reached the file; the old file stays intact otherwise.
[[nodiscard]] bool WriteServerConfig(const ServerConfig& config,
                                     const std::optional<std::filesystem::path>& file = std::nullopt);

// The exact text the writer produces.
std::string ServerConfigText(const ServerConfig& config);

}  // namespace vxai
