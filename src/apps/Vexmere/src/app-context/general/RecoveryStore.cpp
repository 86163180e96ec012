#include "app-context/general/RecoveryStore.h"

#include "project-state/ProjectState.h"

#include <Util/FileUtils.h>
#include <Util/Filesystem.h>
#include <Util/Log.h>
#include <Util/StringUtils.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vxai {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLockName = "lock";

// The lock of `folder`, taken without waiting; not held when another
// process holds it or the file cannot be opened.
HeldLock TryLock(const fs::path& folder) {
    // Close-on-exec: a child process (a helper, ffmpeg) must not keep it.
    const int fd = ::open((folder / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return HeldLock();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return HeldLock();
    }
    return HeldLock(fd);
}

bool HoldsFiles(const fs::path& folder, fs::file_time_type& written) {
    std::error_code ec;
    if (!fs::is_regular_file(folder / kRecoveryNoteName, ec) || !fs::is_regular_file(folder / kRecoveryProjectName, ec))
        return false;
    written = fs::last_write_time(folder / kRecoveryProjectName, ec);
    return !ec;
}

}  // namespace

HeldLock& HeldLock::operator=(HeldLock&& other) noexcept {
    if (this != &other) {
        if (_fd >= 0) ::close(_fd);
        _fd = other._fd;
        other._fd = -1;
    }
    return *this;
}

HeldLock::~HeldLock() {
    if (_fd >= 0) ::close(_fd);
}

bool RecoveryStore::makeOwnFolder() {
    if (_ownLock.held()) return true;
    std::error_code ec;
    fs::create_directories(_root, ec);
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const std::string name = std::to_string(::getpid()) + "-" + std::to_string(now);
    // Made and locked under a name the scan passes over, then renamed: no
    // other instance ever sees the folder unlocked.
    const fs::path making = _root / ("." + name);
    fs::create_directory(making, ec);
    if (ec) {
        Log()->error("The recovery folder {} cannot be made: {}", to_string(making), ec.message());
        return false;
    }
    HeldLock lock = TryLock(making);
    const fs::path folder = _root / name;
    if (!lock.held() || (fs::rename(making, folder, ec), ec)) {
        Log()->error("The recovery folder {} cannot be made ready", to_string(folder));
        fs::remove_all(making, ec);
        return false;
    }
    _own = folder;
    _ownLock = std::move(lock);
    return true;
}

std::optional<std::string> RecoveryStore::keep(const nlohmann::json& serialized, const nlohmann::json& note) {
    if (!makeOwnFolder()) return "the recovery folder cannot be made in " + to_string(_root);
    // The project file first, then the note that offers it: a note always
    // names a whole project.
    if (auto written = WriteProjectFile(serialized, _own / kRecoveryProjectName); !written) return written.error();
    if (auto written = WriteFileAtomically(_own / kRecoveryNoteName, std::string_view(note.dump(2))); !written)
        return written.error().describe(_own / kRecoveryNoteName);
    return std::nullopt;
}

bool RecoveryStore::holdsOwn() const {
    fs::file_time_type written;
    return _ownLock.held() && HoldsFiles(_own, written);
}

void RecoveryStore::removeOwn(bool withFolder) {
    if (!_ownLock.held()) return;
    std::error_code ec;
    fs::remove(_own / kRecoveryNoteName, ec);
    fs::remove(_own / kRecoveryProjectName, ec);
    if (withFolder) fs::remove_all(_own, ec);
}

std::vector<KeptRecovery> RecoveryStore::claimLeft() {
    std::vector<KeptRecovery> found;
    std::error_code ec;
    // The last version's files: no lock of their own; claimed through the
    // folder's lock, which only this version's start takes.
    {
        KeptRecovery kept{_root, true, {}, HeldLock()};
        if (HoldsFiles(_root, kept.written)) {
            kept.lock = TryLock(_root);
            if (kept.lock.held()) found.push_back(std::move(kept));
        }
    }
    for (fs::directory_iterator it(_root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path folder = it->path();
        std::error_code kind;
        if (folder == _own || folder.filename().native().starts_with(".") || !it->is_directory(kind)) continue;
        KeptRecovery kept{folder, false, {}, TryLock(folder)};
        if (!kept.lock.held()) continue;  // its instance still runs
        if (HoldsFiles(folder, kept.written)) {
            found.push_back(std::move(kept));
        } else {
            std::error_code removed;
            fs::remove_all(folder, removed);
        }
    }
    // Folders being made by an instance that ended before it renamed them.
    for (fs::directory_iterator it(_root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path folder = it->path();
        std::error_code kind;
        if (!folder.filename().native().starts_with(".") || !it->is_directory(kind)) continue;
        if (HeldLock lock = TryLock(folder); lock.held()) fs::remove_all(folder, kind);
    }
    std::sort(found.begin(), found.end(),
              [](const KeptRecovery& a, const KeptRecovery& b) { return a.written > b.written; });
    return found;
}

void RecoveryStore::remove(KeptRecovery& kept) {
    std::error_code ec;
    fs::remove(kept.folder / kRecoveryNoteName, ec);
    fs::remove(kept.folder / kRecoveryProjectName, ec);
    if (kept.lastVersion) {
        fs::remove(kept.folder / kLockName, ec);
    } else {
        fs::remove_all(kept.folder, ec);
    }
    kept.lock = HeldLock();
}

}  // namespace vxai
