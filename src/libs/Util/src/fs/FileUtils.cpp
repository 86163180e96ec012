#include "Util/FileUtils.h"

#include "Util/Log.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vxai {

std::optional<std::string> ReadFileIntoString(const std::string& path, bool binary) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        Log()->error("Can't get file size for {}, reason: {}", path, ec.message());
        return std::nullopt;
    }
    std::ifstream in(path, binary ? std::ios::in | std::ios::binary : std::ios::in);
    if (!in) {
        Log()->error("Can't open file {}", path);
        return std::nullopt;
    }
    std::string text;
    // The size is only a hint (files in /proc report 0, a file may grow while
    // read); reading runs to the end of the stream either way.
    text.reserve(static_cast<std::size_t>(size));
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        Log()->error("Can't read file {}", path);
        return std::nullopt;
    }
    return text;
}

std::optional<std::vector<std::byte>> ReadFileIntoByteVector(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        Log()->error("Can't get file size for {}, reason: {}", path, ec.message());
        return std::nullopt;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        Log()->error("Can't open file for reading: {}", path);
        return std::nullopt;
    }
    std::vector<std::byte> bytes(static_cast<std::size_t>(size));
    const std::size_t read = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    if (read != bytes.size()) return std::nullopt;
    return bytes;
}

namespace {

bool WriteAll(int fd, const std::byte* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Devices and FIFOs cannot be replaced by a renamed file (and as root a
// rename would swap out the device node itself): they are written in place.
bool WriteInPlace(std::span<const std::byte> data, const fs::path& target) {
    int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, data.data(), data.size());
    return (::close(fd) == 0) && ok;
}

std::string TempSuffix() {
    static std::atomic<unsigned> sequence{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    return fmt::format("{}-{}-{:08x}", getpid(), sequence++, static_cast<unsigned>(random()));
}

}  // namespace

bool WriteToFile(std::span<const std::byte> data, const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    fs::path target = path;
    // Write through a link to its target, as opening the link would (a
    // dangling link gets its target created). 40 is the kernel's own limit.
    for (int hops = 0; fs::is_symlink(fs::symlink_status(target, ec)); ++hops) {
        if (hops == 40) return false;
        fs::path next = fs::read_symlink(target, ec);
        if (ec) return false;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    struct stat existing{};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) return false;
    if (exists && !S_ISREG(existing.st_mode)) return WriteInPlace(data, target);

    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string name = target.filename().native();
    if (name.empty()) return false;

    fs::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        // A shortened name keeps the temporary name within NAME_MAX when the
        // file's own name is near it.
        temp = folder / ("." + name.substr(0, 64) + ".tmp-" + TempSuffix());
        // 0666 so that the umask applies as it would to a plain fopen.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    bool ok = WriteAll(fd, data.data(), data.size());
    // Permission bits only: set-id bits do not carry over to new content.
    if (ok && exists) ok = ::fchmod(fd, existing.st_mode & 0777) == 0;
    // Flushed before the rename: after a crash the name holds the old or the
    // new content, never an empty file.
    if (ok) ok = ::fdatasync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

bool WriteToFile(const std::string& data, const std::string& path) {
    return WriteToFile(std::as_bytes(std::span<const char>(data.data(), data.size())), path);
}

}  // namespace vxai
