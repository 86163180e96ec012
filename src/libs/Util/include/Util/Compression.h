#pragma once
// Byte codecs for LUT payloads and album covers. The container formats are
// read by every program of the system and are fixed byte for byte:
//
//  LZ4:     a frame of blocks, each opened by a 4-byte ASCII magic, integers
//           unsigned 32-bit little-endian:
//             "bv41" decoded size, encoded size, one LZ4 block (compressed)
//             "bv4-" size, raw bytes                          (stored)
//             "bv4$"                                          (end of frame)
//           Each block says by its magic whether it is compressed or stored,
//           and a frame may mix both; each block holds at most 64 KiB,
//           compressed blocks may refer back into the 64 KiB of the frame
//           decoded before them. (Apple's Compression library frames LZ4 so.)
//           Frames written one after another decode as one payload.
//  LZMA:    an .xz stream, one LZMA2 filter at preset 5, SHA-256 check;
//           concatenated streams (with stream padding) decode as one payload.
//  Deflate: a raw RFC 1951 stream (no zlib or gzip wrapper), at zlib's default
//           level, from 1 MiB on at its fastest; from 8 MiB on compressed in
//           stretches on several threads, joined into one stream.
//
// Every function is re-entrant and never throws for bad data: it returns no
// value. Decoders bound what they allocate by what the input can really
// produce and never return 100 MiB (kMaxDecompressedSize) or more.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace vxai {

// Stored in a 32-bit integer; every value other than LZMA and Deflate is read as LZ4.
enum class CompressionAlgorithm : std::int32_t {
    LZ4 = 0,
    LZMA = 1,
    Deflate = 2,
};

inline constexpr std::array<char, 4> kLZ4CompressedBlockStartMagic{'b', 'v', '4', '1'};
inline constexpr std::array<char, 4> kLZ4BlockStartMagic{'b', 'v', '4', '-'};
inline constexpr std::array<char, 4> kLZ4BlockEndMagic{'b', 'v', '4', '$'};

// Decoded output of this size or more is refused (104,857,600 bytes).
inline constexpr std::size_t kMaxDecompressedSize = std::size_t{100} * 1024 * 1024;

// LZ4 always gives a value (falling back to stored blocks when compression
// does not shrink the data; an empty input gives "bv4$"). xz gives no value
// when the stream would exceed max(4 x input, 200) bytes; raw deflate when it
// would exceed 2 x input bytes (always so for inputs of 0 or 1 byte) or the
// input exceeds 2 GiB - 1.
[[nodiscard]] std::optional<std::vector<std::byte>> compress(CompressionAlgorithm algorithm,
                                                             std::span<const std::byte> input);

// No value for empty, damaged or truncated input, and for output of
// kMaxDecompressedSize or more. The raw deflate reader also refuses inputs of
// 26,214,400 bytes or more, the xz reader inputs of 100 MiB or more.
[[nodiscard]] std::optional<std::vector<std::byte>> decompress(CompressionAlgorithm algorithm,
                                                               std::span<const std::byte> input);

// The decoded size that a payload states in its own headers, read without
// decoding it: the sum of an LZ4 frame's block sizes (its headers walked as
// the decoder walks them, each within LZ4's ratio), or of the uncompressed
// sizes in the index of each .xz stream (header, index and footer read from
// the end, streams and padding filling the input). None when the codec
// states no size (raw deflate), when the headers do not read (a damaged
// payload, or for xz also bytes after the last stream, which the decoder
// ignores), and for kMaxDecompressedSize or more. A body damaged within
// sound headers is found only by decoding.
[[nodiscard]] std::optional<std::uint64_t> StatedDecompressedSize(CompressionAlgorithm algorithm,
                                                                  std::span<const std::byte> input);

// Receives a payload's decoded bytes stretch by stretch; false stops the decode.
using DecodedSink = std::function<bool(std::span<const std::byte>)>;

// Decodes an xz or raw deflate payload through a window of 64 KiB (and the
// decoder's own dictionary: 32 KiB for deflate, the stream's for xz, within
// the same bound as decompress), handing the output to `sink` in stretches
// of the decoder's choosing, so that a payload is checked without being held.
// The decoded size; none when the input is damaged or truncated, when the
// output would exceed `limit` bytes, when `sink` answers false, and for LZ4
// (whose frame states its size: StatedDecompressedSize).
[[nodiscard]] std::optional<std::uint64_t> ScanDecompressed(CompressionAlgorithm algorithm,
                                                            std::span<const std::byte> input, std::uint64_t limit,
                                                            const DecodedSink& sink);

// One LZ4 block behind its uncompressed size (unsigned 32-bit little-endian);
// no magic, no end marker. This is python-lz4's lz4.block format with
// store_size=True. Level 0 is LZ4's default compressor; any other level its
// high-compression compressor at that level (levels above 12 act as 12).
[[nodiscard]] std::optional<std::vector<std::byte>> CompressLZ4Safe(std::span<const std::byte> input,
                                                                    unsigned level = 0);

// No value for input under 4 bytes, a damaged block, or an announced size that
// the block cannot produce (beyond LZ4's maximum ratio, or kMaxDecompressedSize
// or more). A block that decodes to fewer bytes than announced is returned
// with its shorter length.
[[nodiscard]] std::optional<std::vector<std::byte>> DecompressLZ4Safe(std::span<const std::byte> input);
// The same, but a block that decodes to fewer bytes than announced gives no
// value: for callers that rely on the announced length.
[[nodiscard]] std::optional<std::vector<std::byte>> DecompressLZ4SafeExact(std::span<const std::byte> input);

// ---- The effect plug-ins' byte-buffer operations --------------------------------

// Total decoded size that an LZ4 block frame announces, from its block headers
// alone ("bv4-" and "bv41" blocks in any mix, then "bv4$"; concatenated
// frames give their sum). 0 when a frame is not well formed: a cut or unknown
// header, a block running past the end, no "bv4$". A frame of "bv4$" alone is also 0.
[[nodiscard]] std::uint64_t vx_decompressedLZ4Size(std::span<const std::byte> frame);

// The algorithm numbers of the plug-ins' one-shot decode (the platform's
// numbering, not CompressionAlgorithm's).
enum class PlatformAlgorithm : int {
    eLZFSE = 0,    // no LZFSE decoder on this platform: always fails
    eLZ4 = 1,      // the LZ4 block frame above
    eLZMA = 2,     // an .xz stream
    eDeflate = 3,  // raw deflate
};

// Decodes all of `source` with the given algorithm number (PlatformAlgorithm)
// straight into destination, writing at most `capacity` bytes. Returns the
// bytes written; 0 when the data is damaged or truncated, when it decodes to
// more than capacity, and for an algorithm number outside 0..3. Bytes at and
// beyond destination + capacity are never touched; on failure the bytes
// before it may have been written.
[[nodiscard]] std::size_t vx_decompressTo(std::span<const std::byte> source, std::byte* destination,
                                          std::size_t capacity, int algorithm);

}  // namespace vxai
