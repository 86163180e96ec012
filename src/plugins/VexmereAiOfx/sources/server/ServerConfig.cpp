/*
 * Reads and writes the server's name, port and address as a small JSON file. Reading checks the
 * file's owner and mode, loads the text and parses it; a missing file is created from defaults,
 * while an unusable one is left untouched and yields no config. Writing goes through a temporary
 * file renamed over the old one, so a failed write leaves the previous settings in place.
 */
#include "server/ServerConfig.h"

#include "PluginLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

constexpr const char* kConfigFileName = "/VXAi_Server.cfg";

// Writes all of `size` bytes to `fd`; false on any error.
bool WriteAll(int fd, const char* data, std::size_t size) {
    // A write may take fewer bytes than asked: if it takes 60 of 100, the loop goes on with the
    // remaining 40. A call interrupted by a signal before writing anything is repeated.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The file may steer where frames go: only one of the user's own that no one
// else may change is used.
bool SafeToUse(const std::string& path) {
    // stat follows symbolic links, so the owner and mode judged are those of the target.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return true;  // the reader reports what is wrong
    if (st.st_uid != ::geteuid()) {
        glLog::GetLogger()->error("Ignoring the server configuration {}: it belongs to another user", path);
        return false;
    }
    // Only write access counts here: mode 0644 passes and 0664 is refused.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        glLog::GetLogger()->error("Ignoring the server configuration {}: others may write it", path);
        return false;
    }
    return true;
}

}  // namespace

void to_json(nlohmann::json& j, const VXAiServerConfig& config) {
    j = nlohmann::json{{"name", config.name}, {"port", config.port}, {"address", config.address}};
}

// Expects the array that WriteServerConfig puts around the object, not the bare object from
// to_json. The port is read as 64 bits and checked before narrowing; 70000 would otherwise become
// 4464.
void from_json(const nlohmann::json& j, VXAiServerConfig& config) {
    const nlohmann::json& o = j.at(0);
    const auto port = o.at("port").get<int64_t>();
    // The stored JSON type is tested too, because get would turn 80.5 into 80.
    if (!o.at("port").is_number_integer() || port < 0 || port > 65535)
        throw nlohmann::json::out_of_range::create(406, "port out of range", &o);
    config.name = o.at("name").get<std::string>();
    config.address = o.at("address").get<std::string>();
    config.port = static_cast<uint16_t>(port);
}

std::string ServerConfigPath() {
    const std::string folder = getX02Path(Configs);
    // An empty folder must stay an empty path; joining anyway would point at the root directory.
    return folder.empty() ? std::string() : folder + kConfigFileName;
}

std::optional<VXAiServerConfig> InitServerConfig() {
    auto& log = glLog::GetLogger();
    const std::string path = ServerConfigPath();
    if (path.empty()) return std::nullopt;
    std::error_code ec;
    // The link itself is tested, so a dangling one counts as present: no defaults are written and
    // the read below fails instead.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        log->info("Server config missing. Creating default");
        const VXAiServerConfig defaults;
        WriteServerConfig(defaults);
        return defaults;
    }
    if (!SafeToUse(path)) return std::nullopt;
    const std::optional<std::string> text = ReadFileToString(path, true);
    if (!text) {
        log->error("Empty config file");
        return std::nullopt;
    }
    try {
        const nlohmann::json j = nlohmann::json::parse(*text);
        VXAiServerConfig config;
        from_json(j, config);
        return config;
    } catch (const std::exception& e) {
        log->error("Failed to parse server config file: {}", e.what());
        return std::nullopt;
    }
}

bool WriteServerConfig(const VXAiServerConfig& config) {
    try {
        nlohmann::json object;
        to_json(object, config);
        const std::string text = nlohmann::json::array({object}).dump(2);
        const std::string path = ServerConfigPath();
        if (path.empty()) {
            glLog::GetLogger()->error("Cannot write server configuration file");
            return false;
        }
        const auto* first = reinterpret_cast<const std::byte*>(text.data());
        return WriteFile(std::vector<std::byte>(first, first + text.size()), path);
    } catch (const std::exception& e) {
        glLog::GetLogger()->error("Failed to write server config file: {}", e.what());
        return false;
    }
}

std::optional<std::string> ReadFileToString(const std::string& path, bool binary) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        glLog::GetLogger()->error("Can't get file size for {}, reason: {}", path, ec.message());
        return std::nullopt;
    }
    std::ifstream in(path, binary ? std::ios::in | std::ios::binary : std::ios::in);
    if (!in) {
        glLog::GetLogger()->error("Cannot open server configuration file");
        return std::nullopt;
    }
    std::string text;
    // The settings file is a few lines; the size only sizes the first buffer.
    text.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(size, 1 << 20)));
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return text;
}

bool WriteFile(std::vector<std::byte> bytes, const std::string& path) {
    // The temporary file sits in the target's folder because rename cannot cross file systems;
    // within one it replaces the target in a single step.
    const std::string tmp = path + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        glLog::GetLogger()->error("Cannot write server configuration file");
        return false;
    }
    bool ok = WriteAll(fd, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The mode given to open applies only to a newly created file, so a leftover one is corrected
    // here. The call stands before ok so that it, like close below, runs even after a failed
    // write; otherwise the descriptor would stay open.
    ok = (::fchmod(fd, 0600) == 0) && ok;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        glLog::GetLogger()->error("Cannot write server configuration file");
    }
    return ok;
}
