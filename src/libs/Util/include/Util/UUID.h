#pragma once
// UUID strings that identify documents, shots, assets, versions and clients.

#include <string>

namespace vxai {

// A new random (version 4, RFC 4122 variant) UUID: 36 characters, upper-case
// hexadecimal digits in groups of 8-4-4-4-12. Thread-safe. Throws
// std::system_error if the kernel's random source fails.
[[nodiscard]] std::string GenerateUUID();

// Whether text is a UUID of version 0 to 5 and variant 8, 9, a or b, in either
// case, with nothing around it.
[[nodiscard]] bool ValidateUUID(const std::string& text);

}  // namespace vxai
