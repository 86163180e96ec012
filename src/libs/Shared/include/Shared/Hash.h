#pragma once
// Stable 64-bit hashing of the grade values.
//
// Stored documents and cache keys depend on these hashes, so they must not
// change between runs, compilers or platforms: nothing here goes through
// std::hash of a string or a floating-point number (whose results the
// standard leaves to the library). Members are folded in declaration order
// with the Boost hash-combine step.

#include <glm/vec3.hpp>

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vxai {

// seed ^ (h + 0x9e3779b9 + (seed << 6) + (seed >> 2)), on 64 bits.
constexpr uint64_t HashCombine(uint64_t seed, uint64_t h) noexcept {
    return seed ^ (h + 0x9e3779b9ULL + (seed << 6) + (seed >> 2));
}

// +0 and -0 hash alike (they compare equal); every other value, NaN included,
// hashes to its bit pattern, zero-extended.
inline uint64_t HashValue(float v) noexcept {
    return v == 0.0f ? 0 : uint64_t(std::bit_cast<uint32_t>(v));
}
inline uint64_t HashValue(double v) noexcept {
    return v == 0.0 ? 0 : std::bit_cast<uint64_t>(v);
}
inline uint64_t HashValue(bool v) noexcept { return v ? 1 : 0; }
inline uint64_t HashValue(int32_t v) noexcept { return uint64_t(int64_t(v)); }  // sign-extended

// First component, then the other two combined in.
inline uint64_t HashValue(const glm::vec3& v) noexcept {
    return HashCombine(HashCombine(HashValue(v.x), HashValue(v.y)), HashValue(v.z));
}
// Triples once held in single precision (the printer lights) keep the hashes
// they had: each component hashes as its float. Equal triples still hash alike.
inline uint64_t HashValue(const glm::dvec3& v) noexcept { return HashValue(glm::vec3(v)); }

// 64-bit FNV-1a over the bytes of the text: the same on every platform.
constexpr uint64_t StableStringHash(std::string_view text) noexcept {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (char c : text) {
        h ^= uint64_t(static_cast<unsigned char>(c));
        h *= 0x100000001b3ULL;
    }
    return h;
}

// An empty optional hashes to 0.
inline uint64_t HashValue(const std::optional<std::string>& v) noexcept {
    return v ? StableStringHash(*v) : 0;
}

}  // namespace vxai
