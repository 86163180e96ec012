#pragma once
// The built-in balance reference: the reference document (kBalanceReferenceUUID
// of the desktop application) that Balance and Auto White Balance match shots
// to. It is written beside the look library, in its own sub-folder, which the
// LUT cache does not load; the application reads it from there.

#include <filesystem>
#include <string>

#include <tl/expected.hpp>

namespace vxai::looklib {

inline constexpr char kBalanceFolder[] = "Balance";
inline constexpr char kBalanceFileName[] = "Balance Reference.x01";
// The desktop application knows the balance reference by this UID (its
// kBalanceReferenceUUID); project files store it.
inline constexpr char kBalanceUID[] = "7A40EE20-BFE5-4FA2-A9AC-0CC6418C8D72";

// Writes the balance reference into `lookFolder`/kBalanceFolder; returns the
// file written.
[[nodiscard]] tl::expected<std::filesystem::path, std::string> WriteBalanceReference(
    const std::filesystem::path& lookFolder);

}  // namespace vxai::looklib
