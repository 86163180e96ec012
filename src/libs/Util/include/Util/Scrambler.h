#pragma once
// The scrambler of legacy look-document payloads: an in-place, length-keeping
// byte substitution. Every byte is replaced on its own, independent of its
// position, by a rule driven by one fixed key byte of this system's own.
// doubleCheck undoes check. Payloads scrambled by any other rule do not read.

#include <cstddef>
#include <span>

namespace vxai::scrambler {

// Writing direction (nothing in the system writes scrambled payloads any more;
// tests and fixtures use it).
void check(std::span<std::byte> bytes) noexcept;
// Reading direction.
void doubleCheck(std::span<std::byte> bytes) noexcept;

}  // namespace vxai::scrambler
