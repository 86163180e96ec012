#pragma once
// Codec back-ends behind vxai::compress / vxai::decompress. Private to Util.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace vxai::codec {

using Bytes = std::vector<std::byte>;

std::optional<Bytes> CompressLZ4Frame(std::span<const std::byte> input);
std::optional<Bytes> DecompressLZ4Frame(std::span<const std::byte> input);
std::optional<Bytes> CompressXz(std::span<const std::byte> input);
std::optional<Bytes> DecompressXz(std::span<const std::byte> input);
std::optional<Bytes> CompressRawDeflate(std::span<const std::byte> input);
std::optional<Bytes> DecompressRawDeflate(std::span<const std::byte> input);

// One-shot decoders into caller memory: the number of bytes written, or nothing
// when the input is damaged or truncated or its output would exceed capacity.
// Nothing is ever written at or beyond dst + capacity.
//
// The LZ4 frame walk also serves as the frame's sizing pass: with a null dst it
// only checks the block headers (stored and compressed blocks in any order,
// each within LZ4's ratio and the capacity, then "bv4$") and sums their sizes.
std::optional<std::size_t> WalkLZ4Frame(std::span<const std::byte> input, std::byte* dst, std::size_t capacity);
std::optional<std::size_t> DecompressXzInto(std::span<const std::byte> input, std::byte* dst, std::size_t capacity);
std::optional<std::size_t> DecompressRawDeflateInto(std::span<const std::byte> input, std::byte* dst,
                                                    std::size_t capacity);

// The uncompressed size in the indexes of the .xz streams that fill `input`.
std::optional<std::uint64_t> XzIndexedSize(std::span<const std::byte> input);
// Decoders through a small window (see ScanDecompressed).
std::optional<std::uint64_t> ScanXz(std::span<const std::byte> input, std::uint64_t limit,
                                    const std::function<bool(std::span<const std::byte>)>& sink);
std::optional<std::uint64_t> ScanRawDeflate(std::span<const std::byte> input, std::uint64_t limit,
                                            const std::function<bool(std::span<const std::byte>)>& sink);
// The window those decoders write into.
inline constexpr std::size_t kScanWindow = std::size_t{64} << 10;

// LZ4's best case: a run of match-length bytes of 255 each, so a block of n
// bytes never decodes to more than about 255 * n. An announced size beyond
// this is a lie we must not allocate for.
inline std::uint64_t MaxLZ4DecodedSize(std::size_t encodedSize) {
    return std::uint64_t{encodedSize} * 255 + 16;
}

inline std::uint32_t ReadU32LE(const std::byte* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

inline void WriteU32LE(std::byte* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::byte(v >> (8 * i));
}

inline void AppendU32LE(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::byte(v >> (8 * i)));
}

// Grows a decoder's output buffer by doubling, never beyond limit bytes.
// False when the buffer already holds limit bytes.
inline bool GrowOutput(Bytes& out, std::size_t limit) {
    if (out.size() >= limit) return false;
    out.resize(out.size() > limit / 2 ? limit : out.size() * 2);
    return true;
}

}  // namespace vxai::codec
