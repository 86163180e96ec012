#include "Util/Compression.h"

#include "codec/CodecInternal.h"
#include "Util/RunEach.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <limits>

namespace vxai::codec {
namespace {

constexpr int kRawWindowBits = -15;  // negative: no zlib/gzip wrapper, 32 KiB window

// A reader whose starting buffer (4 x input) would already reach the output
// cap refuses the input outright.
constexpr std::size_t kMaxDeflateInput = (kMaxDecompressedSize - 1) / 4;

// Level 9 searches match chains of up to 4096 entries per byte: on float
// tables it costs about a second per megabyte for a few percent less output.
// Small inputs take zlib's default level; from 1 MiB on, the fastest level
// keeps a 129^3 table (25 MB) in the tenths of a second.
constexpr std::size_t kFastDeflateFrom = std::size_t{1} << 20;

int DeflateLevel(std::size_t inputSize) { return inputSize < kFastDeflateFrom ? 6 : 1; }

// Inputs from kParallelDeflateFrom bytes on are cut into stretches of at
// least kDeflateStretch bytes, compressed at once on as many threads: each
// stretch's blocks end on a byte boundary (a sync flush) and only the last
// closes the stream, so that the stretches one after another are one raw
// deflate stream. A stretch cannot refer back into the one before it, which
// costs a few bytes in megabytes.
constexpr std::size_t kParallelDeflateFrom = std::size_t{8} << 20;
constexpr std::size_t kDeflateStretch = std::size_t{4} << 20;
constexpr std::size_t kMaxDeflateThreads = 8;

// On a rough table (noise in the last digits of every value) the fastest
// level finds few matches, at some 40 MB/s, for 5 % less output than
// Huffman coding alone, which is three times as fast; on a smooth one its
// matches make the output a quarter of Huffman's. So the fastest level
// chooses afresh for each piece of kDeflatePiece bytes: Huffman alone when,
// on the piece's first kDeflateSample bytes, the matches save less than an
// eighth (PieceStrategy).
constexpr std::size_t kDeflatePiece = std::size_t{1} << 20;
constexpr std::size_t kDeflateSample = std::size_t{32} << 10;

int PieceStrategy(std::span<const std::byte> piece);

// The deflate blocks of `input` at `level`, the last of the stream when
// `last`; nothing when zlib fails or the output exceeds `cap` bytes. With
// `adapt` each piece takes the strategy PieceStrategy chooses, else
// `strategy` holds throughout.
std::optional<Bytes> Deflate(std::span<const std::byte> input, int level, int strategy, bool adapt, bool last,
                             std::size_t cap) {
    const auto piece = [&](std::size_t from) { return input.subspan(from, std::min(kDeflatePiece, input.size() - from)); };
    if (adapt) strategy = PieceStrategy(piece(0));
    z_stream strm{};
    if (deflateInit2(&strm, level, Z_DEFLATED, kRawWindowBits, 8, strategy) != Z_OK) return std::nullopt;
    // zlib's bound covers the stream; a sync flush adds at most an empty
    // stored block, and the end of a block at each change of strategy a few
    // bytes. The room is left unfilled, so that only the pages written are memory.
    const std::size_t pieces = adapt ? input.size() / kDeflatePiece + 1 : 1;
    const std::size_t room =
        std::min<std::size_t>(cap, deflateBound(&strm, static_cast<uLong>(input.size())) + 16 * pieces);
    const std::unique_ptr<std::byte[]> out(new std::byte[room]);
    strm.next_out = reinterpret_cast<Bytef*>(out.get());
    strm.avail_out = static_cast<uInt>(room);
    bool done = false;
    for (std::size_t from = 0;;) {
        const std::span<const std::byte> in = adapt ? piece(from) : input;
        const bool end = from + in.size() == input.size();
        if (adapt && from > 0) {
            // zlib may first have to end the block it holds (Z_BUF_ERROR, then
            // asked again); when it cannot switch, the piece keeps the strategy it has.
            const int next = PieceStrategy(in);
            int switched = next != strategy ? deflateParams(&strm, level, next) : Z_STREAM_ERROR;
            if (switched == Z_BUF_ERROR) switched = deflateParams(&strm, level, next);
            if (switched == Z_OK) strategy = next;
        }
        strm.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(in.data()));
        strm.avail_in = static_cast<uInt>(in.size());
        const int ret = deflate(&strm, !end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH);
        // A flush that filled the output may not be complete.
        const bool taken = ret == Z_OK && strm.avail_in == 0 && strm.avail_out > 0;
        if (!end && !taken) break;
        if (end) {
            done = last ? ret == Z_STREAM_END : taken;
            break;
        }
        from += in.size();
    }
    const auto total = strm.total_out;
    deflateEnd(&strm);
    if (!done) return std::nullopt;
    return Bytes(out.get(), out.get() + total);
}

int PieceStrategy(std::span<const std::byte> piece) {
    const std::span<const std::byte> sample = piece.first(std::min(piece.size(), kDeflateSample));
    constexpr std::size_t kAnySize = std::numeric_limits<std::size_t>::max();
    const auto matched = Deflate(sample, 1, Z_DEFAULT_STRATEGY, false, true, kAnySize);
    const auto huffman = Deflate(sample, 1, Z_HUFFMAN_ONLY, false, true, kAnySize);
    if (!matched || !huffman) return Z_DEFAULT_STRATEGY;
    return matched->size() > huffman->size() - huffman->size() / 8 ? Z_HUFFMAN_ONLY : Z_DEFAULT_STRATEGY;
}

// One stretch of the stream at `level`; the fastest level adapts its strategy.
std::optional<Bytes> DeflateStretch(std::span<const std::byte> input, int level, bool last, std::size_t cap) {
    return Deflate(input, level, Z_DEFAULT_STRATEGY, level == 1, last, cap);
}

}  // namespace

std::optional<Bytes> CompressRawDeflate(std::span<const std::byte> input) {
    // zlib counts in 32-bit; the output is at most twice the input.
    if (input.size() > std::size_t(std::numeric_limits<int>::max())) return std::nullopt;
    const std::size_t cap = input.size() * 2;
    const int level = DeflateLevel(input.size());
    const std::size_t count = PieceCount(input.size(), kParallelDeflateFrom, kDeflateStretch, kMaxDeflateThreads);
    if (count == 1) return DeflateStretch(input, level, true, cap);
    std::vector<std::optional<Bytes>> stretches(count);
    RunOverStretches(input.size(), count, [&](std::size_t i, std::size_t from, std::size_t to) {
        stretches[i] = DeflateStretch(input.subspan(from, to - from), level, i + 1 == count, cap);
    });
    std::size_t total = 0;
    for (const std::optional<Bytes>& s : stretches) {
        if (!s) return std::nullopt;
        total += s->size();
    }
    if (total > cap) return std::nullopt;
    Bytes out;
    out.reserve(total);
    for (const std::optional<Bytes>& s : stretches) out.insert(out.end(), s->begin(), s->end());
    return out;
}

std::optional<Bytes> DecompressRawDeflate(std::span<const std::byte> input) {
    if (input.empty() || input.size() > kMaxDeflateInput) return std::nullopt;
    z_stream strm{};
    if (inflateInit2(&strm, kRawWindowBits) != Z_OK) return std::nullopt;

    Bytes out(std::clamp<std::size_t>(input.size() * 4, 4096, kMaxDecompressedSize));
    strm.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(input.data()));
    strm.avail_in = static_cast<uInt>(input.size());
    std::optional<Bytes> result;
    for (;;) {
        strm.next_out = reinterpret_cast<Bytef*>(out.data()) + strm.total_out;
        strm.avail_out = static_cast<uInt>(out.size() - strm.total_out);
        const int ret = inflate(&strm, Z_NO_FLUSH);
        if (ret == Z_STREAM_END) {
            if (strm.total_out < kMaxDecompressedSize) {
                out.resize(strm.total_out);
                result = std::move(out);
            }
            break;
        }
        if (ret != Z_OK && ret != Z_BUF_ERROR) break;  // damaged data
        if (strm.avail_out != 0) {
            if (ret == Z_BUF_ERROR) break;  // all input used, stream not ended: truncated
            continue;
        }
        if (!GrowOutput(out, kMaxDecompressedSize)) break;
    }
    inflateEnd(&strm);
    return result;
}

namespace {

// Inflates all of `input`, one raw deflate stream, into the output that
// `room()` offers before each step (a span, empty for none); `took(n)` hears
// how many bytes that step wrote there and answers false to stop. The bytes
// decoded; none when the input is damaged or truncated or `took` stopped.
template <class Room, class Took>
std::optional<std::uint64_t> InflateInto(std::span<const std::byte> input, const Room& room, const Took& took) {
    if (input.empty() || input.size() > std::size_t(std::numeric_limits<uInt>::max())) return std::nullopt;
    z_stream strm{};
    if (inflateInit2(&strm, kRawWindowBits) != Z_OK) return std::nullopt;
    Bytef scratch = 0;  // zlib wants an output pointer even for no room
    strm.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(input.data()));
    strm.avail_in = static_cast<uInt>(input.size());
    std::uint64_t total = 0;
    std::optional<std::uint64_t> result;
    for (;;) {
        const std::span<std::byte> out = room();
        strm.next_out = out.empty() ? &scratch : reinterpret_cast<Bytef*>(out.data());
        strm.avail_out = static_cast<uInt>(out.size());
        const int ret = inflate(&strm, Z_NO_FLUSH);
        const std::size_t n = out.size() - strm.avail_out;
        total += n;
        if (!took(n)) break;
        if (ret == Z_STREAM_END) {
            result = total;
            break;
        }
        // Z_OK means progress; with no room left the end-of-block code may
        // still be read. Z_BUF_ERROR (no progress: truncated, or out of room)
        // and damaged data end the decode.
        if (ret != Z_OK) break;
    }
    inflateEnd(&strm);
    return result;
}

}  // namespace

std::optional<std::uint64_t> ScanRawDeflate(std::span<const std::byte> input, std::uint64_t limit,
                                            const std::function<bool(std::span<const std::byte>)>& sink) {
    Bytes window(kScanWindow);
    std::uint64_t total = 0;
    return InflateInto(
        input, [&] { return std::span<std::byte>(window); },
        [&](std::size_t n) {
            total += n;
            return total <= limit && (n == 0 || sink(std::span<const std::byte>(window.data(), n)));
        });
}

std::optional<std::size_t> DecompressRawDeflateInto(std::span<const std::byte> input, std::byte* dst,
                                                    std::size_t capacity) {
    std::size_t written = 0;
    const auto total = InflateInto(
        input,
        [&] {
            // zlib counts output in 32 bits: hand it the room in slices.
            const std::size_t room = std::min<std::size_t>(capacity - written, std::numeric_limits<uInt>::max());
            return room ? std::span<std::byte>(dst + written, room) : std::span<std::byte>();
        },
        [&](std::size_t n) {
            written += n;
            return true;
        });
    if (!total) return std::nullopt;
    return written;
}

}  // namespace vxai::codec
