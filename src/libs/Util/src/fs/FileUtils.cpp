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

using WriteResult = tl::expected<void, WriteFileError>;

WriteResult Failed(WriteStage stage, int err) {
    return tl::make_unexpected(WriteFileError{stage, std::error_code(err, std::generic_category())});
}

// 0 or the errno of the failed write.
int WriteAll(int fd, const std::byte* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// 0 or the errno of the first failed write; EIO when the content itself fails.
int WriteContent(int fd, const FileContent& content) {
    int err = 0;
    const bool made = content([&](std::span<const std::byte> part) {
        if (!err) err = WriteAll(fd, part.data(), part.size());
        return err == 0;
    });
    return err ? err : made ? 0 : EIO;
}

// Devices and FIFOs cannot be replaced by a renamed file (and as root a
// rename would swap out the device node itself): they are written in place.
WriteResult WriteInPlace(const FileContent& content, const fs::path& target) {
    int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return Failed(WriteStage::eRename, errno);
    const int err = WriteContent(fd, content);
    if (::close(fd) != 0 && err == 0) return Failed(WriteStage::eWrite, errno);
    if (err) return Failed(WriteStage::eWrite, err);
    return {};
}

std::string TempSuffix() {
    static std::atomic<unsigned> sequence{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    return fmt::format("{}-{}-{:08x}", getpid(), sequence++, static_cast<unsigned>(random()));
}

const char* StageText(WriteStage stage) {
    switch (stage) {
        case WriteStage::eResolve: return "resolve";
        case WriteStage::eCreateTemp: return "create a temporary file for";
        case WriteStage::eWrite: return "write";
        case WriteStage::eSync: return "flush";
        case WriteStage::eRename: return "replace";
    }
    return "write";
}

}  // namespace

std::string WriteFileError::describe(const fs::path& file) const {
    return fmt::format("cannot {} {}: {}", StageText(stage), file.string(), error.message());
}

WriteResult WriteFileAtomically(const fs::path& file, const FileContent& content) {
    if (file.empty()) return Failed(WriteStage::eResolve, ENOENT);
    std::error_code ec;
    fs::path target = file;
    // Write through a link to its target, as opening the link would (a
    // dangling link gets its target created). 40 is the kernel's own limit.
    for (int hops = 0; fs::is_symlink(fs::symlink_status(target, ec)); ++hops) {
        if (hops == 40) return Failed(WriteStage::eResolve, ELOOP);
        fs::path next = fs::read_symlink(target, ec);
        if (ec) return tl::make_unexpected(WriteFileError{WriteStage::eResolve, ec});
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    struct stat existing{};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) return Failed(WriteStage::eResolve, EISDIR);
    if (exists && !S_ISREG(existing.st_mode)) return WriteInPlace(content, target);

    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string name = target.filename().native();
    if (name.empty()) return Failed(WriteStage::eResolve, EISDIR);

    fs::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        // A shortened name keeps the temporary name within NAME_MAX when the
        // file's own name is near it.
        temp = folder / ("." + name.substr(0, 64) + ".tmp-" + TempSuffix());
        // 0666 so that the umask applies as it would to a plain fopen.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return Failed(WriteStage::eCreateTemp, errno);
    }
    if (fd < 0) return Failed(WriteStage::eCreateTemp, EEXIST);

    WriteStage stage = WriteStage::eWrite;
    int err = WriteContent(fd, content);
    // Permission bits only: set-id bits do not carry over to new content.
    if (!err && exists && ::fchmod(fd, existing.st_mode & 0777) != 0) err = errno;
    // Flushed before the rename: after a crash the name holds the old or the
    // new content, never an empty file.
    if (!err && ::fdatasync(fd) != 0) {
        stage = WriteStage::eSync;
        err = errno;
    }
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(temp.c_str(), target.c_str()) != 0) {
        stage = WriteStage::eRename;
        err = errno;
    }
    if (err) {
        ::unlink(temp.c_str());
        return Failed(stage, err);
    }
    return {};
}

WriteResult WriteFileAtomically(const fs::path& file, std::span<const std::byte> data) {
    return WriteFileAtomically(file, [data](const std::function<bool(std::span<const std::byte>)>& write) { return write(data); });
}

WriteResult WriteFileAtomically(const fs::path& file, std::string_view text) {
    return WriteFileAtomically(file, std::as_bytes(std::span<const char>(text.data(), text.size())));
}

bool WriteToFile(std::span<const std::byte> data, const std::string& path) {
    return WriteFileAtomically(fs::path(path), data).has_value();
}

bool WriteToFile(const std::string& data, const std::string& path) {
    return WriteFileAtomically(fs::path(path), std::string_view(data)).has_value();
}

}  // namespace vxai
