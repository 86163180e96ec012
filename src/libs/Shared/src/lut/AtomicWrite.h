#pragma once
// Replacing a file so that readers see either the old or the new content:
// write a temporary file in the same folder, flush it to disk, rename it over
// the target. A symbolic link is followed, so the link keeps pointing at the file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace vxai::detail {

enum class WriteStage { eOpen, eWrite };

struct WriteFailure {
    WriteStage stage;
    std::error_code error;
};

// Empty optional-like result: no value on success.
[[nodiscard]] std::optional<WriteFailure> WriteFileAtomically(const std::filesystem::path& file,
                                                              std::string_view content);

}  // namespace vxai::detail
