// The effect plug-ins' byte-buffer operations: LZ4 frame sizing, the one-shot
// decode into caller memory, the legacy scrambler and the LZ4 levels.

#include "Util/Compression.h"
#include "Util/Scrambler.h"

#include "CodecTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace vxai {
namespace {

using namespace codectest;


// A size of 0 stands both for a frame with no content and for one that cannot be sized, so the
// rows for an empty payload and for broken headers expect the same number.
TEST(FrameSizeTest, SumsTheBlockHeaders) {
    const Bytes stored = Concat({FromString("bv4-"), U32(10), Bytes(10, std::byte{1})});
    // The sizing reads headers only: the compressed block's bytes need not decode.
    const Bytes compressed = Concat({FromString("bv41"), U32(100), U32(6), Bytes(6, std::byte{2})});
    const Bytes end = FromString("bv4$");
    struct Case {
        const char* name;
        Bytes frame;
        std::uint64_t size;
    };
    // The first row adds 10 and 100. The last row adds 4,294,967,295 twice, which gives
    // 8,589,934,590 and would wrap in 32 bits, so the sum must be kept in 64.
    const Case cases[] = {
        {"stored, compressed, end", Concat({stored, compressed, end}), 110},
        {"no end block", Concat({stored, compressed}), 0},
        {"the end block alone", end, 0},
        {"empty", {}, 0},
        {"cut stored header", Concat({stored, FromString("bv4-"), Bytes(2, std::byte{0})}), 0},
        {"cut compressed header", Concat({stored, FromString("bv41"), U32(5)}), 0},
        {"payload past the end", Concat({FromString("bv4-"), U32(11), Bytes(10, std::byte{1}), end}), 0},
        {"unknown fourth byte", Concat({stored, FromString("bv42"), end}), 0},
        {"not bv4", Concat({FromString("xv4-"), U32(0), end}), 0},
        {"bytes after the end block", Concat({stored, end, FromString("junk")}), 10},
        {"4 GiB announced", Concat({FromString("bv41"), U32(0xFFFFFFFF), U32(0), FromString("bv41"),
                                    U32(0xFFFFFFFF), U32(0), end}),
         std::uint64_t{0xFFFFFFFF} * 2},
    };
    for (const auto& c : cases) EXPECT_EQ(vx_decompressedLZ4Size(c.frame), c.size) << c.name;
    const Bytes ours = *compress(CompressionAlgorithm::LZ4, LutPayload(33));
    EXPECT_EQ(vx_decompressedLZ4Size(ours), LutPayload(33).size());
}

// The destination is a buffer of capacity bytes followed by guard bytes that
// must never change.
struct Decoded {
    std::size_t written;
    Bytes body;
    bool guardsIntact;
};
// Decodes into a buffer that is really 64 bytes longer than the capacity it reports. A write past
// the capacity lands in the guard area and shows up as a changed 0xEE instead of corrupting other
// memory.
Decoded DecodeTo(const Bytes& source, std::size_t capacity, int algorithm) {
    constexpr std::size_t kGuard = 64;
    Bytes buffer(capacity + kGuard, std::byte{0xEE});
    const std::size_t n = vx_decompressTo(source, buffer.data(), capacity, algorithm);
    const bool intact = std::all_of(buffer.begin() + std::ptrdiff_t(capacity), buffer.end(),
                                    [](std::byte b) { return b == std::byte{0xEE}; });
    // Leaves only the written bytes in the body; the min keeps guard bytes out of it should a
    // larger count ever be returned.
    buffer.resize(std::min(n, capacity));
    return {n, buffer, intact};
}

TEST(DecompressToTest, EachAlgorithmFillsExactlyItsCapacity) {
    const Bytes lut = LutPayload(33);  // 431,244 bytes: many linked 64 KiB LZ4 blocks
    ASSERT_GT(lut.size(), 65536u * 4);
    struct Case {
        const char* name;
        CompressionAlgorithm encoder;
        PlatformAlgorithm number;
    };
    for (const Case c : {Case{"lz4 frame", CompressionAlgorithm::LZ4, PlatformAlgorithm::eLZ4},
                         {"xz", CompressionAlgorithm::LZMA, PlatformAlgorithm::eLZMA},
                         {"raw deflate", CompressionAlgorithm::Deflate, PlatformAlgorithm::eDeflate}}) {
        const Bytes payload = *compress(c.encoder, lut);
        // Four decodes of one payload: exact room, 1,000 bytes to spare, one byte too few, and a
        // source missing its last 20 bytes. Spare room must not change the reported count, and the
        // last two must report 0 rather than a partial length.
        const Decoded exact = DecodeTo(payload, lut.size(), int(c.number));
        EXPECT_EQ(exact.written, lut.size()) << c.name;
        EXPECT_TRUE(exact.body == lut) << c.name;
        EXPECT_TRUE(exact.guardsIntact) << c.name;
        const Decoded roomy = DecodeTo(payload, lut.size() + 1000, int(c.number));
        EXPECT_EQ(roomy.written, lut.size()) << c.name;
        const Decoded shortBy1 = DecodeTo(payload, lut.size() - 1, int(c.number));
        EXPECT_EQ(shortBy1.written, 0u) << c.name;
        EXPECT_TRUE(shortBy1.guardsIntact) << c.name;
        const Decoded truncated = DecodeTo(Bytes(payload.begin(), payload.end() - 20), lut.size(), int(c.number));
        EXPECT_EQ(truncated.written, 0u) << c.name;
    }
}

TEST(DecompressToTest, StoredFramesAndEmptyPayloads) {
    const Bytes noise = RandomBytes(150000, 5);
    const Bytes stored = *compress(CompressionAlgorithm::LZ4, noise);
    // Confirms that the noise really was stored, since otherwise the checks below would exercise
    // the compressed path instead.
    ASSERT_EQ(ToString(Bytes(stored.begin(), stored.begin() + 4)), "bv4-");
    EXPECT_TRUE(DecodeTo(stored, noise.size(), 1).body == noise);
    EXPECT_EQ(DecodeTo(stored, noise.size() - 1, 1).written, 0u);
    // "bv4$" alone decodes to nothing: 0 bytes written, which reads as failure.
    EXPECT_EQ(vx_decompressTo(FromString("bv4$"), nullptr, 0, 1), 0u);
}

TEST(DecompressToTest, UnknownAlgorithmsAndLZFSEWriteNothing) {
    const Bytes payload = *compress(CompressionAlgorithm::Deflate, LutPayload(9));
    for (int algorithm : {4, 5, -1, 1000, int(PlatformAlgorithm::eLZFSE)}) {
        // The buffer is exactly as large as the decoded payload, so lack of room cannot explain
        // the 0. The fill value then shows whether anything was written before the refusal.
        Bytes buffer(LutPayload(9).size(), std::byte{0x5C});
        EXPECT_EQ(vx_decompressTo(payload, buffer.data(), buffer.size(), algorithm), 0u) << algorithm;
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::byte b) { return b == std::byte{0x5C}; }))
            << algorithm;
    }
    EXPECT_EQ(vx_decompressTo(payload, nullptr, 1000, 3), 0u) << "no destination";
}

TEST(ScramblerTest, KeepsLengthAndRoundTripsEveryByte) {
    // Index and value are equal throughout, so after scrambling, entry i is the substitute for
    // byte i. The later lookup scrambled['a'] depends on this.
    Bytes all(256);
    std::iota(reinterpret_cast<unsigned char*>(all.data()), reinterpret_cast<unsigned char*>(all.data()) + 256,
              static_cast<unsigned char>(0));
    Bytes scrambled = all;
    // Works in place, hence the copy made before it. doubleCheck is the inverse and restores the
    // original bytes.
    scrambler::check(scrambled);
    EXPECT_EQ(scrambled.size(), 256u);
    EXPECT_NE(scrambled, all);
    // Sorting a copy leaves the scrambled order intact. If two inputs shared a substitute, one
    // value would appear twice and another would be missing, and the sorted bytes would differ
    // from all.
    Bytes sorted = scrambled;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, all) << "a substitution: every byte value once";
    // Position-independent: the same byte scrambles the same everywhere.
    Bytes repeated(10, std::byte{'a'});
    scrambler::check(repeated);
    // Must come before doubleCheck, which turns scrambled back into plain values and so removes
    // the substitutes this line looks up.
    EXPECT_TRUE(std::all_of(repeated.begin(), repeated.end(), [&](std::byte b) { return b == scrambled['a']; }));
    scrambler::doubleCheck(scrambled);
    EXPECT_EQ(scrambled, all);
    scrambler::doubleCheck({});  // empty: nothing to do
}

TEST(LZ4LevelTest, HighCompressionRoundTripsAndShrinks) {
    const Bytes text = FromString([] {
        std::string s;
        for (int i = 0; i < 20000; ++i) s += "entry " + std::to_string(i * 7919 % 1000) + "\n";
        return s;
    }());
    const Bytes fast = *CompressLZ4Safe(text);
    // Level 40 lies above 12, the LZ4 library's highest, and must still give a valid block.
    for (unsigned level : {1u, 9u, 12u, 40u}) {
        const auto high = CompressLZ4Safe(text, level);
        ASSERT_TRUE(high) << level;
        EXPECT_EQ(DecompressLZ4SafeExact(*high), text) << level;
        EXPECT_LE(high->size(), fast.size()) << level;
    }
    // Level 0 means the ordinary encoder: its output must match the call without a level byte for
    // byte.
    EXPECT_EQ(*CompressLZ4Safe(text, 0), fast);
}

TEST(LZ4SafeExactTest, AShortResultIsRefused) {
    const Bytes data = FromString(std::string(3000, 'z'));
    const Bytes block = *CompressLZ4Safe(data);
    const Bytes body(block.begin() + 4, block.end());
    EXPECT_EQ(DecompressLZ4SafeExact(block), data);
    EXPECT_EQ(DecompressLZ4Safe(Concat({U32(3500), body})), data);
    // The body holds 3,000 bytes but 3,500 are announced. DecompressLZ4Safe accepts that and
    // returns the real length, while the exact form demands that both agree.
    EXPECT_FALSE(DecompressLZ4SafeExact(Concat({U32(3500), body})));
    EXPECT_FALSE(DecompressLZ4SafeExact(FromString("ab")));
}

}  // namespace
}  // namespace vxai
