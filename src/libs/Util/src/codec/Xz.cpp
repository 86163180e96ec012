#include "Util/Compression.h"

#include "codec/CodecInternal.h"
#include "Util/RunEach.h"

#include <lzma.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cstring>

namespace vxai::codec {
namespace {

// The stream header chooses the decoder's dictionary size (up to 1.5 GiB for
// LZMA2); refuse streams that would need more than this. xz -9 needs 65 MiB,
// our own preset-5 streams about 9 MiB.
constexpr std::uint64_t kXzDecoderMemLimit = 128ull * 1024 * 1024;

struct StreamGuard {
    lzma_stream* s;
    ~StreamGuard() { lzma_end(s); }
};

}  // namespace

// Preset 5 costs about a second per 2 MB of float table (a 129^3 table, 25 MB,
// took 20 s). Inputs from kFastXzFrom bytes on take preset 0 (liblzma's fast
// mode, a tenth of that time for a few percent more output) and, from
// kParallelXzFrom bytes on, are cut into blocks encoded on as many threads as
// the machine has cores (each block stands alone; every xz reader reads them
// in turn). A rough table (noise in the last digits of every value) costs
// preset 0 some 9 CPU-seconds per 96 MB, so every core is taken: the blocks
// are as long as kXzEncoderMemory lets that many threads be (each holds its
// block and two outputs of that size, and about a megabyte of its own), from
// kXzBlock down to kMinXzBlock in steps of kXzBlockStep.
constexpr std::size_t kFastXzFrom = std::size_t{1} << 20;
constexpr std::size_t kParallelXzFrom = std::size_t{4} << 20;
constexpr std::size_t kXzBlock = std::size_t{2} << 20;
constexpr std::size_t kMinXzBlock = std::size_t{256} << 10;
constexpr std::size_t kXzBlockStep = std::size_t{64} << 10;
constexpr std::uint32_t kMaxXzThreads = 8;  // the decoder's
constexpr std::uint32_t kMaxXzEncoderThreads = 16;
constexpr std::uint64_t kXzEncoderMemory = 64'000'000;

namespace {

// Preset 0 made to suit float triples: literals coded by their place in the
// 4-byte float (lc 0, lp 2, pb 2; LZMA2 allows lc + lp up to 4) and matches
// taken at the first candidate of 8 bytes or more. On a rough table a fifth
// less time and 2 % less output than preset 0 itself, on a smooth one 2 %
// less output. Any LZMA2 decoder reads these streams.
//
// The matches of a table are with the entries just before (a row of a 200^3
// table is 2,400 bytes), so a dictionary of kFloatXzDict holds them: its
// match finder's tables stay in the core's own cache, where preset 0's
// 256 KiB dictionary spends a third of a rough table's time in misses. On
// 200^3 tables a third less time, and 0.5 % (rough) to 6 % (smooth) less
// output.
constexpr std::uint32_t kFloatXzDict = 16u << 10;

void TuneForFloats(lzma_options_lzma& options) {
    options.lc = 0;
    options.lp = 2;
    options.pb = 2;
    options.nice_len = 8;
    options.depth = 1;
    options.dict_size = kFloatXzDict;
}

// The parallel encoder's options for `size` bytes in `filters` with a
// SHA-256 check: as many threads as there are cores and blocks, with the
// longest block whose encoder stays within kXzEncoderMemory; fewer threads
// when even blocks of kMinXzBlock do not fit. One thread (the single-block
// encoder's) below kParallelXzFrom.
lzma_mt ChooseXzThreading(std::size_t size, const lzma_filter* filters) {
    const auto most = std::uint32_t(PieceCount(size, kParallelXzFrom, kMinXzBlock, kMaxXzEncoderThreads));
    lzma_mt mt{};
    mt.filters = filters;
    mt.check = LZMA_CHECK_SHA256;
    for (std::uint32_t threads = most; threads > 1; --threads) {
        for (std::uint64_t block = kXzBlock; block >= kMinXzBlock; block -= kXzBlockStep) {
            if (size / block < threads)
                continue;  // too few blocks to keep every thread busy
            mt.threads = threads;
            mt.block_size = block;
            if (lzma_stream_encoder_mt_memusage(&mt) <= kXzEncoderMemory)
                return mt;
        }
    }
    mt.threads = 1;
    mt.block_size = 0;
    return mt;
}

}  // namespace

std::optional<Bytes> CompressXz(std::span<const std::byte> input) {
    // LZMA2 with a SHA-256 check (ID 10), which readers of our payloads have always seen.
    lzma_options_lzma options;
    const bool fast = input.size() >= kFastXzFrom;
    if (lzma_lzma_preset(&options, fast ? 0 : 5)) return std::nullopt;
    if (fast) TuneForFloats(options);
    // Like the LZMA SDK's encoder, shrink the dictionary to the input: a LUT of
    // a few hundred KiB does not need 8 MiB, and setting up the match finder
    // for it costs more than compressing. Sizes 2^n or 3 * 2^(n-1), as xz picks.
    for (std::uint32_t n = 12; n < 32; ++n) {
        const std::uint32_t two = 1u << n, three = 3u << (n - 1);
        if (two >= options.dict_size) break;
        if (two >= input.size()) { options.dict_size = two; break; }
        if (three >= options.dict_size) break;
        if (three >= input.size()) { options.dict_size = three; break; }
    }
    lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    // A stream longer than max(4 x input, 200) bytes is a failure; liblzma's
    // bound is usually smaller, and no stream exceeds it with each further
    // block of the threaded encoder given room for its header, padding, check
    // and index record (the bound is for one block: incompressible bytes of
    // 12 MB, six blocks, overflowed it).
    // The room is left unfilled, so that only the pages written are memory.
    const lzma_mt mt = ChooseXzThreading(input.size(), filters);
    const std::size_t blocks = mt.threads <= 1 ? 1 : input.size() / mt.block_size + 1;
    constexpr std::size_t kBlockOverhead = LZMA_BLOCK_HEADER_SIZE_MAX + 3 + LZMA_CHECK_SIZE_MAX + 32;
    const std::size_t room = std::min(std::max<std::size_t>(input.size() * 4, 200),
                                      lzma_stream_buffer_bound(input.size()) + (blocks - 1) * kBlockOverhead);
    if (mt.threads <= 1) {
        const std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[room]);
        std::size_t written = 0;
        const lzma_ret ret = lzma_stream_buffer_encode(filters, LZMA_CHECK_SHA256, nullptr,
                                                       reinterpret_cast<const uint8_t*>(input.data()), input.size(),
                                                       out.get(), &written, room);
        if (ret != LZMA_OK) return std::nullopt;
        return Bytes(reinterpret_cast<const std::byte*>(out.get()), reinterpret_cast<const std::byte*>(out.get()) + written);
    }
    lzma_stream strm = LZMA_STREAM_INIT;
    if (lzma_stream_encoder_mt(&strm, &mt) != LZMA_OK) return std::nullopt;
    StreamGuard guard{&strm};
    // The blocks come out through a small window, still warm when they are
    // put into the stream, whose room is made at once: the stream is written
    // once and held once (a whole stream's output copied afterwards, 54 MB
    // for a rough 200^3 table, was held twice for a moment).
    constexpr std::size_t kXzOutWindow = std::size_t{1} << 20;
    const std::unique_ptr<std::uint8_t[]> window(new std::uint8_t[kXzOutWindow]);
    Bytes stream;
    stream.reserve(room);
    strm.next_in = reinterpret_cast<const uint8_t*>(input.data());
    strm.avail_in = input.size();
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK) {
        if (stream.size() == room) return std::nullopt;  // longer than any stream may be
        strm.next_out = window.get();
        strm.avail_out = std::min(kXzOutWindow, room - stream.size());
        ret = lzma_code(&strm, LZMA_FINISH);
        const auto* first = reinterpret_cast<const std::byte*>(window.get());
        stream.insert(stream.end(), first, reinterpret_cast<const std::byte*>(strm.next_out));
    }
    if (ret != LZMA_STREAM_END) return std::nullopt;
    return stream;
}

namespace {

constexpr std::uint8_t kXzMagic[6] = {0xFD, '7', 'z', 'X', 'Z', 0x00};

// Where the next of several concatenated streams starts after `pos`, past
// the stream padding (zero bytes) between them; none when no stream follows.
// Other bytes after a stream are ignored.
std::optional<std::size_t> NextXzStream(std::span<const std::byte> input, std::size_t pos) {
    while (pos < input.size() && input[pos] == std::byte{0}) ++pos;
    if (input.size() - pos < sizeof kXzMagic || std::memcmp(input.data() + pos, kXzMagic, sizeof kXzMagic) != 0)
        return std::nullopt;
    return pos;
}

// Decodes every stream of `input` through `decodeOne`, which decodes the one
// stream at the start of its input and answers the bytes it took, or nothing.
template <class DecodeOne>
bool ForEachXzStream(std::span<const std::byte> input, DecodeOne decodeOne) {
    std::optional<std::size_t> pos = 0;
    do {
        const auto used = decodeOne(input.subspan(*pos));
        if (!used) return false;
        pos = NextXzStream(input, *pos + *used);
    } while (pos);
    return true;
}

// A decoder for one stream of `size` bytes: the blocks of a long stream
// (those of our parallel encoder) are decoded on several threads, each block
// in memory of its own within kXzDecoderMemLimit; other streams decode in turn.
bool StartXzDecoder(lzma_stream& strm, std::size_t size) {
    lzma_mt mt{};
    mt.threads = std::uint32_t(PieceCount(size, kParallelXzFrom / 4, kXzBlock / 4, kMaxXzThreads));
    if (mt.threads <= 1) return lzma_stream_decoder(&strm, kXzDecoderMemLimit, 0) == LZMA_OK;
    mt.memlimit_threading = kXzDecoderMemLimit / 2;
    mt.memlimit_stop = kXzDecoderMemLimit;
    return lzma_stream_decoder_mt(&strm, &mt) == LZMA_OK;
}

// What to ask of a decoder: to run on while input is left, to finish once
// it has all been handed over. liblzma's threaded decoder asked to finish
// decodes in turn, one block after another (a 200^3 table of 96 MB took
// 3.8 s, 0.65 s so on 8 threads).
lzma_action XzAction(const lzma_stream& strm) { return strm.avail_in > 0 ? LZMA_RUN : LZMA_FINISH; }

}  // namespace

namespace {

struct IndexDeleter {
    void operator()(lzma_index* index) const { lzma_index_end(index, nullptr); }
};

// The last stream of data[0..end): where it starts, its flags and its index.
struct XzStreamAtEnd {
    std::size_t start;
    lzma_stream_flags flags;
    std::unique_ptr<lzma_index, IndexDeleter> index;
};

// Read from the end: padding, footer, index, the blocks the index sizes, the
// header. Nothing when those do not agree.
std::optional<XzStreamAtEnd> XzStreamEndingAt(const uint8_t* data, std::size_t end) {
    constexpr std::size_t kFlagsSize = LZMA_STREAM_HEADER_SIZE;  // header and footer alike
    // Stream padding comes in fours of zero bytes.
    while (end >= 4 && std::memcmp(data + end - 4, "\0\0\0\0", 4) == 0) end -= 4;
    if (end < 2 * kFlagsSize) return std::nullopt;
    lzma_stream_flags footer{}, header{};
    if (lzma_stream_footer_decode(&footer, data + end - kFlagsSize) != LZMA_OK) return std::nullopt;
    const std::uint64_t indexSize = footer.backward_size;
    if (indexSize > end - 2 * kFlagsSize) return std::nullopt;
    const std::size_t indexStart = end - kFlagsSize - std::size_t(indexSize);
    lzma_index* decoded = nullptr;
    std::uint64_t memlimit = kXzDecoderMemLimit;
    std::size_t pos = indexStart;
    if (lzma_index_buffer_decode(&decoded, &memlimit, nullptr, data, &pos, end - kFlagsSize) != LZMA_OK)
        return std::nullopt;
    std::unique_ptr<lzma_index, IndexDeleter> index(decoded);
    const std::uint64_t blocks = lzma_index_total_size(index.get());
    if (pos != end - kFlagsSize || blocks > indexStart - kFlagsSize) return std::nullopt;
    const std::size_t start = indexStart - std::size_t(blocks) - kFlagsSize;
    if (lzma_stream_header_decode(&header, data + start) != LZMA_OK ||
        lzma_stream_flags_compare(&header, &footer) != LZMA_OK)
        return std::nullopt;
    return XzStreamAtEnd{start, header, std::move(index)};
}

}  // namespace

std::optional<std::uint64_t> XzIndexedSize(std::span<const std::byte> input) {
    // From the last stream to the first, which must start the input.
    const auto* data = reinterpret_cast<const uint8_t*>(input.data());
    std::size_t end = input.size();
    std::uint64_t total = 0;
    for (;;) {
        const auto stream = XzStreamEndingAt(data, end);
        if (!stream) return std::nullopt;
        total += lzma_index_uncompressed_size(stream->index.get());
        if (total >= kMaxDecompressedSize) return std::nullopt;
        // The decoder reads from the first byte: a stream must start there.
        if (stream->start == 0) return total;
        end = stream->start;
    }
}

namespace {

struct XzBlock {
    std::size_t in, inSize, out, outSize;
    std::size_t unpadded;
};

// One block of a stream with the given check, decoded from in[0..inSize) into
// out[0..outSize), which it must fill, by `strm` (one decoder for all the
// blocks a thread decodes, so that its memory is taken once), within `memlimit`.
bool DecodeXzBlock(lzma_stream& strm, const uint8_t* in, const XzBlock& b, lzma_check check,
                   std::uint64_t memlimit, uint8_t* out) {
    lzma_filter filters[LZMA_FILTERS_MAX + 1];
    lzma_block block{};
    block.version = 1;
    block.check = check;
    block.filters = filters;
    block.header_size = lzma_block_header_size_decode(in[0]);
    if (in[0] == 0 || block.header_size > b.inSize) return false;
    if (lzma_block_header_decode(&block, nullptr, in) != LZMA_OK) return false;
    struct FiltersGuard {
        lzma_filter* f;
        ~FiltersGuard() { lzma_filters_free(f, nullptr); }
    } guard{filters};
    // The block's sizes, where its header states them, must be the index's.
    if (lzma_block_compressed_size(&block, b.unpadded) != LZMA_OK) return false;
    if (block.uncompressed_size != LZMA_VLI_UNKNOWN && block.uncompressed_size != b.outSize) return false;
    if (lzma_raw_decoder_memusage(filters) > memlimit) return false;
    if (lzma_block_decoder(&strm, &block) != LZMA_OK) return false;
    std::uint8_t scratch = 0;  // liblzma wants an output pointer even for no room
    strm.next_in = in + block.header_size;
    strm.avail_in = b.inSize - block.header_size;
    strm.next_out = b.outSize ? out : &scratch;
    strm.avail_out = b.outSize;
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK) ret = lzma_code(&strm, LZMA_FINISH);
    // The block ends where the index says, and fills its place.
    return ret == LZMA_STREAM_END && strm.avail_in == 0 && strm.avail_out == 0;
}

// A payload of one stream of several blocks (our parallel encoder's) decoded
// block by block on as many threads as there are cores, each block straight
// into its place in dst. Nothing for any other payload, and for one that does
// not decode so: the stream decoder then reads it, and says what is wrong.
std::optional<std::size_t> DecodeXzBlocksInto(std::span<const std::byte> input, std::byte* dst,
                                              std::size_t capacity) {
    const auto* data = reinterpret_cast<const uint8_t*>(input.data());
    const auto stream = XzStreamEndingAt(data, input.size());
    if (!stream || stream->start != 0) return std::nullopt;
    lzma_index* index = stream->index.get();
    const std::uint64_t total = lzma_index_uncompressed_size(index);
    const std::uint64_t count = lzma_index_block_count(index);
    if (count < 2 || total > capacity || total >= kMaxDecompressedSize) return std::nullopt;
    std::vector<XzBlock> blocks;
    blocks.reserve(std::size_t(count));
    lzma_index_iter iter;
    lzma_index_iter_init(&iter, index);
    while (!lzma_index_iter_next(&iter, LZMA_INDEX_ITER_BLOCK))
        blocks.push_back({std::size_t(iter.block.compressed_file_offset), std::size_t(iter.block.total_size),
                          std::size_t(iter.block.uncompressed_file_offset),
                          std::size_t(iter.block.uncompressed_size), std::size_t(iter.block.unpadded_size)});
    const std::size_t threads = std::min<std::size_t>(PieceCount(std::size_t(total), kParallelXzFrom, kMinXzBlock,
                                                                 kMaxXzEncoderThreads),
                                                      blocks.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> sound{true};
    RunEach(threads, [&](std::size_t) {
        lzma_stream strm = LZMA_STREAM_INIT;
        StreamGuard streamGuard{&strm};
        for (std::size_t k = next++; k < blocks.size() && sound; k = next++) {
            const XzBlock& b = blocks[k];
            if (!DecodeXzBlock(strm, data + b.in, b, stream->flags.check, kXzDecoderMemLimit / threads,
                               reinterpret_cast<uint8_t*>(dst) + b.out))
                sound = false;
        }
    });
    if (!sound) return std::nullopt;
    return std::size_t(total);
}

}  // namespace

std::optional<Bytes> DecompressXz(std::span<const std::byte> input) {
    if (input.empty() || input.size() >= kMaxDecompressedSize) return std::nullopt;

    Bytes out(std::clamp<std::size_t>(input.size() * 2, 4096, kMaxDecompressedSize));
    std::size_t written = 0;
    // Streams written one after another decode as one payload, as xz reads them.
    const bool ok = ForEachXzStream(input, [&](std::span<const std::byte> stream) -> std::optional<std::size_t> {
        lzma_stream strm = LZMA_STREAM_INIT;
        // No LZMA_CONCATENATED: decoding ends with this stream, and the caller
        // looks for the next one.
        if (!StartXzDecoder(strm, stream.size())) return std::nullopt;
        StreamGuard guard{&strm};
        strm.next_in = reinterpret_cast<const uint8_t*>(stream.data());
        strm.avail_in = stream.size();
        for (;;) {
            strm.next_out = reinterpret_cast<uint8_t*>(out.data()) + written;
            strm.avail_out = out.size() - written;
            const lzma_ret ret = lzma_code(&strm, XzAction(strm));
            written = std::size_t(strm.next_out - reinterpret_cast<uint8_t*>(out.data()));
            if (ret == LZMA_STREAM_END) return std::size_t(strm.total_in);
            if (ret != LZMA_OK && ret != LZMA_BUF_ERROR) return std::nullopt;  // damaged, or memlimit
            if (strm.avail_out != 0) {
                // LZMA_BUF_ERROR with room left: the input ended before the stream did.
                if (ret == LZMA_BUF_ERROR) return std::nullopt;
                continue;
            }
            if (!GrowOutput(out, kMaxDecompressedSize)) return std::nullopt;
        }
    });
    if (!ok || written >= kMaxDecompressedSize) return std::nullopt;
    out.resize(written);
    return out;
}

std::optional<std::size_t> DecompressXzInto(std::span<const std::byte> input, std::byte* dst, std::size_t capacity) {
    if (input.empty()) return std::nullopt;
    if (dst)
        if (const auto written = DecodeXzBlocksInto(input, dst, capacity)) return written;
    std::size_t written = 0;
    const bool ok = ForEachXzStream(input, [&](std::span<const std::byte> stream) -> std::optional<std::size_t> {
        lzma_stream strm = LZMA_STREAM_INIT;
        if (!StartXzDecoder(strm, stream.size())) return std::nullopt;
        StreamGuard guard{&strm};
        std::uint8_t scratch = 0;  // liblzma wants an output pointer even for no room
        strm.next_in = reinterpret_cast<const uint8_t*>(stream.data());
        strm.avail_in = stream.size();
        strm.next_out = capacity > written ? reinterpret_cast<uint8_t*>(dst + written) : &scratch;
        strm.avail_out = capacity - written;
        for (;;) {
            const lzma_ret ret = lzma_code(&strm, XzAction(strm));
            if (ret == LZMA_STREAM_END) {
                written += std::size_t(strm.total_out);
                return std::size_t(strm.total_in);
            }
            // LZMA_OK means progress; with no room the stream may still end (its
            // index and footer need none). No progress is LZMA_BUF_ERROR: out of
            // room or truncated.
            if (ret != LZMA_OK) return std::nullopt;
        }
    });
    if (!ok) return std::nullopt;
    return written;
}

std::optional<std::uint64_t> ScanXz(std::span<const std::byte> input, std::uint64_t limit,
                                    const std::function<bool(std::span<const std::byte>)>& sink) {
    if (input.empty()) return std::nullopt;
    Bytes window(kScanWindow);
    std::uint64_t total = 0;
    const bool ok = ForEachXzStream(input, [&](std::span<const std::byte> stream) -> std::optional<std::size_t> {
        lzma_stream strm = LZMA_STREAM_INIT;
        // One thread: the threaded decoder would hold whole blocks.
        if (lzma_stream_decoder(&strm, kXzDecoderMemLimit, 0) != LZMA_OK) return std::nullopt;
        StreamGuard guard{&strm};
        strm.next_in = reinterpret_cast<const uint8_t*>(stream.data());
        strm.avail_in = stream.size();
        for (;;) {
            strm.next_out = reinterpret_cast<uint8_t*>(window.data());
            strm.avail_out = window.size();
            const lzma_ret ret = lzma_code(&strm, LZMA_FINISH);
            const std::size_t n = window.size() - strm.avail_out;
            total += n;
            if (total > limit || (n && !sink(std::span<const std::byte>(window.data(), n)))) return std::nullopt;
            if (ret == LZMA_STREAM_END) return std::size_t(strm.total_in);
            // With room always given, LZMA_BUF_ERROR means the input ended first.
            if (ret != LZMA_OK) return std::nullopt;
        }
    });
    if (!ok) return std::nullopt;
    return total;
}

}  // namespace vxai::codec
