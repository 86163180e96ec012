/*
 * Builds repeatable byte buffers for the codec tests and converts between buffers, strings and
 * 32-bit integers. The integer helpers share one layout, least significant byte first, so a header
 * written through U32 or AppendU32 reads back through ReadU32. Seeded noise gives input that
 * hardly compresses, while LutPayload gives smooth input that does.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace vxai::codectest {

using Bytes = std::vector<std::byte>;

inline Bytes RandomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = std::byte(rng() & 0xFF);
    return b;
}

inline Bytes FromString(const std::string& s) {
    Bytes b(s.size());
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!s.empty()) std::memcpy(b.data(), s.data(), s.size());
    return b;
}

inline std::string ToString(const Bytes& b) {
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// Low byte first: 100 is appended as the hex bytes 64 00 00 00.
inline void AppendU32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::byte(v >> (8 * i)));
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes U32(std::uint32_t v) {
    Bytes b;
    AppendU32(b, v);
    return b;
}

// There is no bounds check, so at + 3 must lie inside b.
inline std::uint32_t ReadU32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

// A 33^3 RGB float LUT like the payloads look documents carry: smooth, so it
// compresses like the real thing.
inline Bytes LutPayload(int size = 33) {
    std::vector<float> v;
    v.reserve(std::size_t(size) * size * size * 3);
    for (int b = 0; b < size; ++b)
        for (int g = 0; g < size; ++g)
            for (int r = 0; r < size; ++r) {
                // size must be at least 2, because the step divides by size - 1.
                const float s = 1.0f / float(size - 1);
                v.push_back(r * s * 0.9f + 0.05f * g * s);
                v.push_back(g * s * 0.95f);
                v.push_back(b * s * 1.02f - 0.01f * r * s);
            }
    Bytes out(v.size() * sizeof(float));
    std::memcpy(out.data(), v.data(), out.size());
    return out;
}

}  // namespace vxai::codectest
