#include "Util/Compression.h"

#include "codec/CodecInternal.h"
#include "Util/RunEach.h"

#include <sys/mman.h>
#include <unistd.h>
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

// Memory for zlib's streams taken in turn from a stretch of the encoder's
// own (see ScratchMap): nothing is freed on its own; what a caller took is
// given back at once by setting `used` back to where it was. A stream's state
// is some 300 kB; memory that zlib took from the allocator on the encoding
// threads would stay with their heaps, beside the stream, once freed.
struct ZlibHeap {
    std::byte* base = nullptr;
    std::size_t size = 0;
    std::size_t used = 0;
    std::size_t high = 0;  // the most ever used since pages were last given back

    static voidpf Take(voidpf opaque, uInt items, uInt itemSize) {
        auto& heap = *static_cast<ZlibHeap*>(opaque);
        const std::size_t n = (std::size_t(items) * itemSize + 63) / 64 * 64;
        if (n > heap.size - heap.used) return Z_NULL;
        heap.used += n;
        heap.high = std::max(heap.high, heap.used);
        return heap.base + heap.used - n;
    }
    // Gives back the pages beyond what is in use (base is page-aligned): the
    // streams sampled once the last piece is chosen, all of it once the
    // stretch is written. The encoders finish at about the same time, each
    // beside its whole output: what they keep then is beyond the stream.
    void giveBack() {
        static const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
        const std::size_t from = (used + page - 1) / page * page;
        if (high > from) madvise(base + from, high - from, MADV_DONTNEED);
        high = used;
    }
    static void Leave(voidpf, voidpf) {}
};

// Room for one stream being encoded and one sampled beside it, with the sample's output.
constexpr std::size_t kZlibHeap = std::size_t{1} << 20;

int PieceStrategy(std::span<const std::byte> piece, ZlibHeap& heap);

// Room for the deflate blocks of `size` bytes, at most `cap`: zlib's bound
// for any settings covers the stream; a sync flush adds at most an empty
// stored block, and the end of a block at each change of strategy a few bytes.
std::size_t DeflateRoom(std::size_t size, bool adapt, std::size_t cap) {
    const std::size_t pieces = adapt ? size / kDeflatePiece + 1 : 1;
    return std::min<std::size_t>(cap, deflateBound(Z_NULL, static_cast<uLong>(size)) + 16 * pieces);
}

// The deflate blocks of `input` at `level`, the last of the stream when
// `last`, written to the `room` bytes at `out`: their size, or nothing when
// zlib fails or they do not fit. With `adapt` each piece takes the strategy
// PieceStrategy chooses, else `strategy` holds throughout.
std::optional<std::size_t> Deflate(std::span<const std::byte> input, int level, int strategy, bool adapt,
                                   bool last, std::byte* out, std::size_t room, ZlibHeap& heap) {
    const auto piece = [&](std::size_t from) { return input.subspan(from, std::min(kDeflatePiece, input.size() - from)); };
    if (adapt) strategy = PieceStrategy(piece(0), heap);
    const std::size_t mark = heap.used;
    z_stream strm{};
    strm.zalloc = ZlibHeap::Take;
    strm.zfree = ZlibHeap::Leave;
    strm.opaque = &heap;
    if (deflateInit2(&strm, level, Z_DEFLATED, kRawWindowBits, 8, strategy) != Z_OK) return std::nullopt;
    strm.next_out = reinterpret_cast<Bytef*>(out);
    strm.avail_out = static_cast<uInt>(room);
    bool done = false;
    for (std::size_t from = 0;;) {
        const std::span<const std::byte> in = adapt ? piece(from) : input;
        const bool end = from + in.size() == input.size();
        if (adapt && from > 0) {
            // zlib may first have to end the block it holds (Z_BUF_ERROR, then
            // asked again); when it cannot switch, the piece keeps the strategy it has.
            const int next = PieceStrategy(in, heap);
            if (end) heap.giveBack();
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
    const std::size_t total = strm.total_out;
    deflateEnd(&strm);
    heap.used = mark;
    if (!done) return std::nullopt;
    return total;
}

int PieceStrategy(std::span<const std::byte> piece, ZlibHeap& heap) {
    const std::span<const std::byte> sample = piece.first(std::min(piece.size(), kDeflateSample));
    const std::size_t room = DeflateRoom(sample.size(), false, std::numeric_limits<std::size_t>::max());
    const std::size_t mark = heap.used;
    auto* const out = static_cast<std::byte*>(ZlibHeap::Take(&heap, static_cast<uInt>(room), 1));
    if (!out) return Z_DEFAULT_STRATEGY;
    const auto matched = Deflate(sample, 1, Z_DEFAULT_STRATEGY, false, true, out, room, heap);
    const auto huffman = Deflate(sample, 1, Z_HUFFMAN_ONLY, false, true, out, room, heap);
    heap.used = mark;
    if (!matched || !huffman) return Z_DEFAULT_STRATEGY;
    return *matched > *huffman - *huffman / 8 ? Z_HUFFMAN_ONLY : Z_DEFAULT_STRATEGY;
}

// The pieces in which a stretch's output is copied and its memory given
// back: a multiple of any page size.
constexpr std::size_t kScratchPiece = std::size_t{1} << 20;

// Memory of the encoder's own, mapped for it and given back a piece at a
// time from its start (releaseTo): the stretches are compressed into it side
// by side, each in a slot that fits any output, and copied into the stream
// one after another, each page given back once it is copied. So the stream is
// never held twice, whatever the allocator keeps of memory freed on threads.
class ScratchMap {
public:
    explicit ScratchMap(std::size_t size) : _size(size) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) _data = static_cast<std::byte*>(p);
    }
    ScratchMap(const ScratchMap&) = delete;
    ScratchMap& operator=(const ScratchMap&) = delete;
    ~ScratchMap() { releaseTo(_size); }

    std::byte* data() const { return _data; }
    // Gives back the memory below `to`, a multiple of kScratchPiece or the end.
    void releaseTo(std::size_t to) {
        if (_data && to > _released) munmap(_data + _released, to - _released);
        _released = std::max(_released, to);
    }

private:
    std::byte* _data = nullptr;
    std::size_t _size = 0;
    std::size_t _released = 0;
};

// One stretch of the stream at `level`; the fastest level adapts its strategy.
// Its output and zlib's memory are in `slot`: room bytes of output, then kZlibHeap.
std::optional<std::size_t> DeflateStretch(std::span<const std::byte> input, int level, bool last, std::byte* slot,
                                          std::size_t room) {
    ZlibHeap heap{slot + room, kZlibHeap};
    const auto written = Deflate(input, level, Z_DEFAULT_STRATEGY, level == 1, last, slot, room, heap);
    heap.giveBack();
    return written;
}

}  // namespace

std::optional<Bytes> CompressRawDeflate(std::span<const std::byte> input) {
    // zlib counts in 32-bit; the output is at most twice the input.
    if (input.size() > std::size_t(std::numeric_limits<int>::max())) return std::nullopt;
    const std::size_t cap = input.size() * 2;
    const int level = DeflateLevel(input.size());
    const std::size_t count = PieceCount(input.size(), kParallelDeflateFrom, kDeflateStretch, kMaxDeflateThreads);
    // The last stretch is the longest; every slot takes its room. Pages of a
    // slot that its stretch does not fill are never touched, so cost nothing.
    const std::size_t longest = input.size() - input.size() / count * (count - 1);
    const std::size_t room = (DeflateRoom(longest, level == 1, cap) + kScratchPiece - 1) / kScratchPiece * kScratchPiece;
    const std::size_t slot = room + kZlibHeap;
    ScratchMap scratch(slot * count);
    if (!scratch.data()) return std::nullopt;
    std::vector<std::optional<std::size_t>> sizes(count);
    RunOverStretches(input.size(), count, [&](std::size_t i, std::size_t from, std::size_t to) {
        sizes[i] = DeflateStretch(input.subspan(from, to - from), level, i + 1 == count, scratch.data() + i * slot,
                                  room);
    });
    std::size_t total = 0;
    for (const std::optional<std::size_t>& s : sizes) {
        if (!s) return std::nullopt;
        total += *s;
    }
    if (total > cap) return std::nullopt;
    Bytes out;
    out.reserve(total);
    for (std::size_t i = 0; i < count; ++i) {
        const std::byte* const stretch = scratch.data() + i * slot;
        for (std::size_t at = 0; at < *sizes[i]; at += kScratchPiece) {
            const std::size_t n = std::min(kScratchPiece, *sizes[i] - at);
            out.insert(out.end(), stretch + at, stretch + at + n);
            if (n == kScratchPiece) scratch.releaseTo(i * slot + at + n);
        }
        scratch.releaseTo((i + 1) * slot);
    }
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
