#include "Util/Filesystem.h"

#include <cstdlib>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace vxai {

namespace {

std::string EnvText(const char* name) {
    // Only called with our own fixed names; getenv is safe as long as nobody
    // changes the environment concurrently, which only tests do (up front).
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// $HOME, else the password database's entry for this user (a daemon started
// without HOME still finds its folders), else empty.
fs::path HomeFolder() {
    if (std::string home = EnvText("HOME"); !home.empty()) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir)
        return found->pw_dir;
    return {};
}

// An XDG base folder: the variable when it holds an absolute path (after "~"
// expansion), else the default below the home folder, else empty.
fs::path XdgFolder(const char* variable, const char* defaultBelowHome) {
    fs::path value = expand_tilde(EnvText(variable));
    if (value.is_absolute()) return value;
    fs::path home = HomeFolder();
    if (home.empty()) return {};
    return home / defaultBelowHome;
}

fs::path EnsureFolder(const fs::path& p, const char* failure) {
    if (fs::exists(p)) return p;
    fs::create_directories(p);  // another process making it at the same time is fine
    if (!fs::exists(p)) throw std::runtime_error(failure);
    return p;
}

}  // namespace

std::string expand_tilde(const std::string& path) {
    if (path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != '/')) return path;
    std::string home = EnvText("HOME");
    if (home.empty()) return path;
    return home + path.substr(1);
}

fs::path os_app_shared_path() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }
fs::path os_app_support_path() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }
fs::path os_app_local_path() { return XdgFolder("XDG_CACHE_HOME", ".cache"); }
fs::path os_app_config_path() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

fs::path vxai_app_shared_path() {
    fs::path p = expand_tilde(EnvText("VXAI_SHARED_DIR"));
    if (p.empty()) p = os_app_shared_path() / "VexmereAi";
    return EnsureFolder(p, "Failed to create vxai path!");
}

fs::path vxai_app_log_path() {
    return EnsureFolder(vxai_app_shared_path() / "Logs", "Failed to create log path!");
}

fs::path vxai_app_util_path() {
    return EnsureFolder(vxai_app_shared_path() / "vxai-shared", "Failed to create vxai util path!");
}

fs::path vxai_app_per_user_path() {
    return EnsureFolder(os_app_support_path() / "VexmereAi", "Failed to create vxai path!");
}

}  // namespace vxai
