#pragma once
// Whole-file reads and writes. Failures are reported by the result (an empty
// optional, false) and, for the readers, one error log line; nothing raises.
// All functions may be called from any thread.

#include <tl/expected.hpp>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vxai {

// The whole file; `binary` opens it without text-mode translation. Logs
// "Can't get file size for {}, reason: {}" (a folder fails here too) or
// "Can't open file {}", or a read error.
std::optional<std::string> ReadFileIntoString(const std::string& path, bool binary);

// The whole file as bytes; an empty file gives an empty vector (not an empty
// result). A file that delivers fewer bytes than its size gives an empty result.
std::optional<std::vector<std::byte>> ReadFileIntoByteVector(const std::string& path);

// Replaces the file at `path` with `data`. The bytes go to a new temporary
// file in the same folder, which is flushed to disk and renamed over `path`,
// so that a reader sees either the old or the new content and a failed write
// leaves the old file untouched. A replaced file keeps its permission bits; a
// new one gets the usual 0666 minus umask. A link is written through to its
// target. An existing special file (a device, a FIFO) is written in place.
// True exactly when every byte reached the file; false on any failure, and no
// temporary file is left behind.
bool WriteToFile(std::span<const std::byte> data, const std::string& path);
bool WriteToFile(const std::string& data, const std::string& path);

// The step of WriteFileAtomically that failed.
enum class WriteStage {
    eResolve,     // the name: empty, a folder, a link loop
    eCreateTemp,  // the temporary file next to the target
    eWrite,       // the bytes, the permission bits
    eSync,        // the flush to disk
    eRename,      // the rename over the target (or, for a device, its open)
};

struct WriteFileError {
    WriteStage stage = WriteStage::eWrite;
    std::error_code error;
    // "cannot <stage> <file>: <reason>"
    std::string describe(const std::filesystem::path& file) const;
};

// WriteToFile with the reason of a failure: same rules, same guarantees.
[[nodiscard]] tl::expected<void, WriteFileError> WriteFileAtomically(const std::filesystem::path& file,
                                                                     std::span<const std::byte> data);
[[nodiscard]] tl::expected<void, WriteFileError> WriteFileAtomically(const std::filesystem::path& file,
                                                                     std::string_view text);
// The same for content made while it is written, so that a large file is
// never held whole: `content` hands its bytes in parts to the function it is
// given (which answers false once writing has failed) and answers whether it
// made them all. Content that fails is a failed write (EIO), and the file
// keeps its old bytes.
using FileContent = std::function<bool(const std::function<bool(std::span<const std::byte>)>& write)>;
[[nodiscard]] tl::expected<void, WriteFileError> WriteFileAtomically(const std::filesystem::path& file,
                                                                     const FileContent& content);

}  // namespace vxai
