#include "Util/Compression.h"

#include "codec/CodecInternal.h"

#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace vxai::codec {
namespace {

constexpr std::size_t kChunkSize = 65536;  // also LZ4's history window

bool MagicIs(const std::byte* p, const std::array<char, 4>& magic) {
    return std::memcmp(p, magic.data(), 4) == 0;
}

void AppendMagic(Bytes& out, const std::array<char, 4>& magic) {
    for (char c : magic) out.push_back(std::byte(c));
}

struct StreamDeleter {
    void operator()(LZ4_stream_t* s) const { LZ4_freeStream(s); }
};

// The frame of `input` stored, appended to `frame`.
void AppendStoredFrame(std::span<const std::byte> input, Bytes& frame) {
    for (std::size_t at = 0; at < input.size(); at += kChunkSize) {
        const std::size_t n = std::min(kChunkSize, input.size() - at);
        AppendMagic(frame, kLZ4BlockStartMagic);
        AppendU32LE(frame, static_cast<std::uint32_t>(n));
        frame.insert(frame.end(), input.begin() + std::ptrdiff_t(at), input.begin() + std::ptrdiff_t(at + n));
    }
    AppendMagic(frame, kLZ4BlockEndMagic);
}

// The frame of `input` compressed, in `frame` (empty); false when a chunk
// fails to compress, with `frame` holding part of it.
bool WriteCompressedFrame(std::span<const std::byte> input, Bytes& frame) {
    std::unique_ptr<LZ4_stream_t, StreamDeleter> stream(LZ4_createStream());
    if (!stream) return false;
    for (std::size_t at = 0; at < input.size(); at += kChunkSize) {
        const int n = static_cast<int>(std::min(kChunkSize, input.size() - at));
        const int bound = LZ4_compressBound(n);
        const std::size_t header = frame.size();
        frame.resize(header + 12 + std::size_t(bound));
        // Chunks are compressed where they lie in the input, so each block can
        // refer back into the 64 KiB before it; the reader must keep that history.
        const int written = LZ4_compress_fast_continue(
            stream.get(), reinterpret_cast<const char*>(input.data() + at),
            reinterpret_cast<char*>(frame.data() + header + 12), n, bound, 1);
        if (written <= 0) return false;
        std::byte* h = frame.data() + header;
        std::memcpy(h, kLZ4CompressedBlockStartMagic.data(), 4);
        WriteU32LE(h + 4, static_cast<std::uint32_t>(n));
        WriteU32LE(h + 8, static_cast<std::uint32_t>(written));
        frame.resize(header + 12 + std::size_t(written));
    }
    AppendMagic(frame, kLZ4BlockEndMagic);
    return true;
}

}  // namespace

std::optional<Bytes> CompressLZ4Frame(std::span<const std::byte> input) {
    // One room, made at once and filled only as written, for the larger of
    // the two frames: the compressed frame, and the stored one that takes its
    // place where it is not the smaller. Growing a frame would copy it, and
    // a second frame beside the first would hold the payload twice.
    const std::size_t chunks = (input.size() + kChunkSize - 1) / kChunkSize;
    const bool tryCompressed = input.size() <= std::size_t(LZ4_MAX_INPUT_SIZE);
    std::size_t room = input.size() + chunks * 8 + 4;
    if (tryCompressed) {
        std::size_t compressedRoom = 4;
        for (std::size_t at = 0; at < input.size(); at += kChunkSize)
            compressedRoom += 12 + std::size_t(LZ4_compressBound(static_cast<int>(std::min(kChunkSize, input.size() - at))));
        room = std::max(room, compressedRoom);
    }
    Bytes frame;
    frame.reserve(room);
    if (tryCompressed && WriteCompressedFrame(input, frame) && frame.size() < input.size()) return frame;
    frame.clear();
    AppendStoredFrame(input, frame);
    return frame;
}

namespace {

// One frame from `pos` to its "bv4$", appended to dst at `written`; the
// position after the end marker, or nothing when the frame is not sound.
std::optional<std::size_t> WalkOneFrame(std::span<const std::byte> input, std::size_t pos, std::byte* dst,
                                        std::size_t capacity, std::size_t& written) {
    const std::byte* const data = input.data();
    // A frame is decoded on its own: its first block refers to nothing before it.
    const std::size_t frameStart = written;
    // Each block says by its own magic whether it is stored or compressed; an
    // encoder may store the chunks that do not compress and compress the rest.
    while (input.size() - pos >= 4) {
        const std::byte* block = data + pos;
        pos += 4;
        if (MagicIs(block, kLZ4BlockEndMagic)) return pos;
        const std::size_t left = input.size() - pos;
        if (MagicIs(block, kLZ4BlockStartMagic)) {
            if (left < 4) return std::nullopt;
            const std::size_t size = ReadU32LE(data + pos);
            pos += 4;
            if (size > left - 4 || size > capacity - written) return std::nullopt;
            if (dst && size) std::memcpy(dst + written, data + pos, size);
            written += size;
            pos += size;
            continue;
        }
        if (!MagicIs(block, kLZ4CompressedBlockStartMagic) || left < 8) return std::nullopt;
        const std::size_t decodedSize = ReadU32LE(data + pos);
        const std::size_t encodedSize = ReadU32LE(data + pos + 4);
        pos += 8;
        // Both sizes come from the frame: check them against the bytes present
        // and the room left before anything is written.
        if (encodedSize > left - 8 || encodedSize > std::size_t(LZ4_MAX_INPUT_SIZE) ||
            decodedSize > MaxLZ4DecodedSize(encodedSize) || decodedSize > capacity - written) {
            return std::nullopt;
        }
        if (dst) {
            // Our encoder links its blocks: each may refer into the 64 KiB
            // decoded before it in its frame (stored or not), which lies right
            // before it in dst. Decoding blocks on their own would corrupt
            // every payload over 64 KiB; a block that refers to nothing is unaffected.
            const std::size_t history = std::min(written - frameStart, kChunkSize);
            char scratch = 0;
            char* out = decodedSize ? reinterpret_cast<char*>(dst + written) : &scratch;
            const char* dict = history ? reinterpret_cast<const char*>(dst + written - history) : nullptr;
            const int decoded = LZ4_decompress_safe_usingDict(
                reinterpret_cast<const char*>(data + pos), out, static_cast<int>(encodedSize),
                static_cast<int>(decodedSize), dict, static_cast<int>(history));
            if (decoded < 0 || std::size_t(decoded) != decodedSize) return std::nullopt;
        }
        written += decodedSize;
        pos += encodedSize;
    }
    return std::nullopt;  // no end block
}

// Whether another frame starts at `pos`: its first magic is one of ours.
bool FrameFollows(std::span<const std::byte> input, std::size_t pos) {
    return input.size() - pos >= 4 &&
           (MagicIs(input.data() + pos, kLZ4BlockStartMagic) ||
            MagicIs(input.data() + pos, kLZ4CompressedBlockStartMagic) ||
            MagicIs(input.data() + pos, kLZ4BlockEndMagic));
}

}  // namespace

std::optional<std::size_t> WalkLZ4Frame(std::span<const std::byte> input, std::byte* dst, std::size_t capacity) {
    // Frames written one after another decode as one payload, as LZ4 readers
    // read concatenated frames; other bytes after a frame are ignored.
    std::size_t written = 0;
    std::size_t pos = 0;
    do {
        const auto next = WalkOneFrame(input, pos, dst, capacity, written);
        if (!next) return std::nullopt;
        pos = *next;
    } while (FrameFollows(input, pos));
    return written;
}

std::optional<Bytes> DecompressLZ4Frame(std::span<const std::byte> input) {
    // Sizes first (headers only), so the output is allocated once and never
    // for more than the frame can hold.
    const auto total = WalkLZ4Frame(input, nullptr, kMaxDecompressedSize - 1);
    if (!total) return std::nullopt;
    Bytes out(*total);
    // Even an empty result is decoded: its blocks must still be sound.
    std::byte scratch{};
    if (WalkLZ4Frame(input, out.empty() ? &scratch : out.data(), out.size()) != total) return std::nullopt;
    return out;
}

}  // namespace vxai::codec

namespace vxai {

std::uint64_t vx_decompressedLZ4Size(std::span<const std::byte> frame) {
    // Concatenated frames announce the sum of their sizes, as WalkLZ4Frame decodes them.
    const std::byte* const data = frame.data();
    std::uint64_t sum = 0;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t left = frame.size() - pos;
        if (left < 4 || std::memcmp(data + pos, "bv4", 3) != 0) return 0;
        const char kind = static_cast<char>(data[pos + 3]);
        if (kind == '$') {
            pos += 4;
            if (!codec::FrameFollows(frame, pos)) return sum;
            continue;
        }
        std::size_t header = 0;
        std::uint64_t payload = 0;
        if (kind == '-') {
            if (left < 8) return 0;
            header = 8;
            payload = codec::ReadU32LE(data + pos + 4);
            sum += payload;
        } else if (kind == '1') {
            if (left < 12) return 0;
            header = 12;
            sum += codec::ReadU32LE(data + pos + 4);
            payload = codec::ReadU32LE(data + pos + 8);
        } else {
            return 0;
        }
        if (payload > left - header) return 0;
        pos += header + std::size_t(payload);
    }
}

}  // namespace vxai
