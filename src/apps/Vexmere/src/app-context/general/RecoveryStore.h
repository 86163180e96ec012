#pragma once
// The recovery folder: the unsaved project of every running Vexmere Ai is
// kept there, each instance in a folder of its own ("Recovery/<pid>-<ms>/"),
// so that instances ended together never write over each other. An instance
// holds an advisory lock on its folder's "lock" file for its whole life; the
// kernel lets go of it however the process ends, so a folder whose lock is
// free belongs to an instance that has ended, and what it kept can be offered.
// The files the last version kept directly in "Recovery/" (no lock) are
// offered as well.
//
// Each folder holds "Recovered project.vx_ai" (a project file) and
// "recovery.json" (the note naming the project's own file and title), both
// written to a temporary file and renamed: a reader sees a whole file or the
// one before it. Nothing here asks the user anything.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vxai {

inline constexpr const char* kRecoveryProjectName = "Recovered project.vx_ai";
inline constexpr const char* kRecoveryNoteName = "recovery.json";

// An open lock file, closed (and so let go of) with the object.
class HeldLock {
public:
    HeldLock() = default;
    explicit HeldLock(int fd) : _fd(fd) {}
    HeldLock(HeldLock&& other) noexcept : _fd(other._fd) { other._fd = -1; }
    HeldLock& operator=(HeldLock&& other) noexcept;
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock();
    bool held() const { return _fd >= 0; }

private:
    int _fd = -1;
};

// What an ended instance kept, claimed (locked) by this one while it is offered.
struct KeptRecovery {
    std::filesystem::path folder;
    bool lastVersion = false;  // the last version's files, directly in "Recovery/"
    std::filesystem::file_time_type written{};
    HeldLock lock;
};

class RecoveryStore {
public:
    // `root` is the recovery folder ("…/VexmereAi/Recovery"); nothing is
    // made or read until it is needed.
    explicit RecoveryStore(std::filesystem::path root) : _root(std::move(root)) {}

    // Writes this instance's copy: the project file, then its note. The own
    // folder is made and locked first. The reason on failure.
    std::optional<std::string> keep(const nlohmann::json& serialized, const nlohmann::json& note);
    // Removes this instance's copy; the folder stays locked for the next
    // one, unless `withFolder` (the instance ends).
    void removeOwn(bool withFolder = false);
    bool holdsOwn() const;
    const std::filesystem::path& ownFolder() const { return _own; }

    // What ended instances kept, newest first, each now claimed by this one.
    // Folders of ended instances that kept nothing are removed.
    std::vector<KeptRecovery> claimLeft();
    // Removes a claimed set's files (and its folder, unless it is the last
    // version's "Recovery/" itself).
    static void remove(KeptRecovery& kept);

private:
    bool makeOwnFolder();

    std::filesystem::path _root;
    std::filesystem::path _own;
    HeldLock _ownLock;
};

}  // namespace vxai
