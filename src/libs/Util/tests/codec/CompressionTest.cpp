/*
 * Checks the LZ4 frame, size-prefixed LZ4, xz and raw deflate codecs for round trips, exact
 * layout, refusal of malformed input and the limit on output size. Frames are either compressed
 * and then taken apart with FrameBlocks, or assembled by hand from magics, sizes and payloads to
 * reach one particular reader path. Tables pair each input with the expected outcome and a name
 * that a failing row prints. A refusal shows up as an empty optional, so ASSERT_TRUE comes before
 * a result is dereferenced.
 */
#include "Util/Compression.h"

#include "CodecTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>

namespace vxai {
namespace {

using namespace codectest;

// Walks an LZ4 frame: the magic of each block and its decoded size.
struct FrameBlock {
    std::string magic;
    std::uint32_t decodedSize;
};
// Follows the size fields from header to header without decoding anything. It reads sizes
// unchecked, so it suits only well-formed frames such as those compress has just produced, not the
// damaged ones in FrameCases.
std::vector<FrameBlock> FrameBlocks(const Bytes& frame) {
    std::vector<FrameBlock> blocks;
    std::size_t at = 0;
    while (at + 4 <= frame.size()) {
        const std::string magic(reinterpret_cast<const char*>(frame.data() + at), 4);
        at += 4;
        if (magic == "bv4$") {
            // The end block carries no size, so it is listed with 0. It counts as an entry, which
            // is why the expected block counts below are one higher than the number of data
            // blocks.
            blocks.push_back({magic, 0});
            break;
        }
        const std::uint32_t size = ReadU32(frame, at);
        // Here at stands just past the magic. A compressed block has two size fields, decoded then
        // encoded, so the skip is 8 plus the encoded size; any other magic is taken as stored,
        // with one size field. A stored block of 100 bytes is thus skipped by 104.
        const std::uint32_t skip = magic == "bv41" ? ReadU32(frame, at + 4) + 8 : size + 4;
        blocks.push_back({magic, size});
        at += skip;
    }
    return blocks;
}

Bytes Magic(const char* m) { return FromString(m); }


TEST(LZ4FrameTest, EmptyInputIsTheEndBlockAlone) {
    const auto frame = compress(CompressionAlgorithm::LZ4, {});
    ASSERT_TRUE(frame);
    EXPECT_EQ(ToString(*frame), "bv4$");
    // ...which decompresses to the empty payload again.
    const auto back = decompress(CompressionAlgorithm::LZ4, *frame);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->empty());
}

TEST(LZ4FrameTest, IncompressibleDataIsStored) {
    const Bytes data = RandomBytes(100, 1);
    const auto frame = compress(CompressionAlgorithm::LZ4, data);
    ASSERT_TRUE(frame);
    // The whole frame is compared, which fixes the layout: 4 bytes of magic, 4 of size, the 100
    // bytes unchanged and 4 for the end block, 112 in all.
    const Bytes expected = Concat({Magic("bv4-"), U32(100), data, Magic("bv4$")});
    EXPECT_EQ(*frame, expected);
    // An optional without a value never equals a buffer, so this comparison also fails when the
    // decoder refuses the frame.
    EXPECT_EQ(decompress(CompressionAlgorithm::LZ4, *frame), data);
}

TEST(LZ4FrameTest, LargeInputIsCutInto64KiBBlocks) {
    const Bytes zeros(200000, std::byte{0});
    const auto frame = compress(CompressionAlgorithm::LZ4, zeros);
    ASSERT_TRUE(frame);
    const auto blocks = FrameBlocks(*frame);
    ASSERT_EQ(blocks.size(), 5u);
    // Three full blocks cover 196,608 of the 200,000 bytes, which leaves 3,392 for the last.
    const std::uint32_t sizes[] = {65536, 65536, 65536, 3392};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(blocks[i].magic, "bv41");
        EXPECT_EQ(blocks[i].decodedSize, sizes[i]);
    }
    EXPECT_EQ(blocks[4].magic, "bv4$");
    EXPECT_EQ(decompress(CompressionAlgorithm::LZ4, *frame), zeros);

    const Bytes noise = RandomBytes(150000, 2);
    const auto stored = compress(CompressionAlgorithm::LZ4, noise);
    ASSERT_TRUE(stored);
    // 150,000 bytes need three blocks (65,536 + 65,536 + 18,928). Each stored block adds an 8-byte
    // header and the end block adds 4 bytes, giving 150,028.
    EXPECT_EQ(stored->size(), noise.size() + 3 * 8 + 4);
    EXPECT_EQ(FrameBlocks(*stored).size(), 4u);
    EXPECT_EQ(decompress(CompressionAlgorithm::LZ4, *stored), noise);
}

// Random data repeated at a distance of 60,000 bytes (LZ4 reaches back at most
// 65,535): the second block is nothing but back-references into the first, so
// decoding it needs the first block's output.
TEST(LZ4FrameTest, LaterBlocksReferIntoEarlierOutput) {
    const Bytes half = RandomBytes(60000, 3);
    // 120,000 bytes split at 65,536, so the first block holds all of half plus the first 5,536
    // bytes of its repeat, and the second block holds the remaining 54,464 bytes.
    const Bytes data = Concat({half, half});
    const auto frame = compress(CompressionAlgorithm::LZ4, data);
    ASSERT_TRUE(frame);
    const auto blocks = FrameBlocks(*frame);
    ASSERT_EQ(blocks.size(), 3u);
    ASSERT_EQ(blocks[0].magic, "bv41");
    // Offset 8 of a bv41 block is its encoded size, and 12 is the length of its header, so the sum
    // is where the second block starts.
    const std::size_t secondAt = 12 + ReadU32(*frame, 8);
    // The encoded size is tiny only if matches reach into the first block: the 54,464 bytes are
    // noise that does not repeat within the second block itself.
    EXPECT_LT(ReadU32(*frame, secondAt + 8), 1000u) << "second block should be back-references";
    EXPECT_EQ(decompress(CompressionAlgorithm::LZ4, *frame), data);

    // Without its history the second block cannot decode to the same bytes.
    const Bytes second(frame->begin() + std::ptrdiff_t(secondAt), frame->end());
    const auto alone = decompress(CompressionAlgorithm::LZ4, second);
    // Either outcome is accepted, a refusal or different bytes. The comparison starts at 65,536
    // because that is where the second block's share of data begins.
    EXPECT_TRUE(!alone || !std::equal(alone->begin(), alone->end(), data.begin() + 65536));
}

struct BadFrameCase {
    const char* name;
    Bytes frame;
    // Says only whether the reader returns a value; the table does not compare the decoded bytes.
    bool decodes;
};

// Builds valid pieces first and then joins, cuts or relabels them, so that a row differs from a
// good frame in one known respect. The pieces carry no end block, and each row adds one where it
// wants it.
std::vector<BadFrameCase> FrameCases() {
    const Bytes data = FromString("hello, stored world");
    const Bytes stored = Concat({Magic("bv4-"), U32(std::uint32_t(data.size())), data});
    // 5,004 bytes fit in a single block, so the compressed frame is one 12-byte header, the
    // payload and the end block. The slices below rely on that, and the rows announcing 5,003 and
    // 5,005 miss the true size by one in each direction.
    const Bytes text = FromString(std::string(5000, 'a') + "tail");
    const Bytes good = *compress(CompressionAlgorithm::LZ4, text);
    const Bytes goodBody(good.begin(), good.end() - 4);  // without "bv4$"
    const Bytes firstHeader(good.begin(), good.begin() + 12);
    const Bytes payload(good.begin() + 12, good.end() - 4);
    return {
        {"stored frame", Concat({stored, Magic("bv4$")}), true},
        {"bytes after the end block are ignored", Concat({stored, Magic("bv4$"), FromString("junk")}), true},
        {"two stored blocks", Concat({stored, stored, Magic("bv4$")}), true},
        {"no end block", stored, false},
        {"no end block (compressed)", goodBody, false},
        {"end magic cut short", Concat({stored, FromString("bv4")}), false},
        {"stored block runs past the end", Concat({Magic("bv4-"), U32(1000), data, Magic("bv4$")}), false},
        {"stored size missing", FromString("bv4-\x01"), false},
        {"only the end block (an empty payload)", Magic("bv4$"), true},
        {"unknown first magic", Concat({Magic("bv42"), U32(0), Magic("bv4$")}), false},
        {"unknown later magic", Concat({stored, Magic("bv4x"), Magic("bv4$")}), false},
        {"a stored block, then a compressed one", Concat({stored, goodBody, Magic("bv4$")}), true},
        {"a compressed block, then a stored one", Concat({goodBody, stored, Magic("bv4$")}), true},
        {"compressed header cut short", Concat({Magic("bv41"), U32(10)}), false},
        {"encoded bytes run past the end", Concat({Magic("bv41"), U32(5004), U32(60000), payload}), false},
        {"announces more than it decodes", Concat({Magic("bv41"), U32(5005), U32(std::uint32_t(payload.size())), payload, Magic("bv4$")}), false},
        {"announces less than it decodes", Concat({Magic("bv41"), U32(5003), U32(std::uint32_t(payload.size())), payload, Magic("bv4$")}), false},
        {"announces 4 GiB", Concat({Magic("bv41"), U32(0xFFFFFFFF), U32(std::uint32_t(payload.size())), payload, Magic("bv4$")}), false},
        {"good compressed frame", Concat({firstHeader, payload, Magic("bv4$")}), true},
        {"too short for a magic", FromString("bv"), false},
    };
}

TEST(LZ4FrameTest, ReaderTable) {
    for (const auto& c : FrameCases()) {
        EXPECT_EQ(decompress(CompressionAlgorithm::LZ4, c.frame).has_value(), c.decodes) << c.name;
    }
}

TEST(LZ4FrameTest, StoredTotalIsCappedAt100MiB) {
    // 1,601 stored blocks of 64 KiB announce just over 100 MiB; the frame must
    // actually hold them, so build it for real.
    Bytes frame;
    // 1,600 blocks of 65,536 bytes are exactly 104,857,600 bytes, or 100 MiB, so the 1,601st block
    // takes the total over.
    const Bytes chunk(65536, std::byte{7});
    for (int i = 0; i < 1601; ++i) {
        // Held in a local so that begin() and end() come from the same vector; two calls to Magic
        // would give iterators into different buffers.
        const auto m = Magic("bv4-");
        frame.insert(frame.end(), m.begin(), m.end());
        AppendU32(frame, 65536);
        frame.insert(frame.end(), chunk.begin(), chunk.end());
    }
    const auto end = Magic("bv4$");
    frame.insert(frame.end(), end.begin(), end.end());
    EXPECT_FALSE(decompress(CompressionAlgorithm::LZ4, frame));
}

TEST(LZ4SafeTest, EmptyInputIsSizeAndEmptyBlock) {
    const auto block = CompressLZ4Safe({});
    ASSERT_TRUE(block);
    // Four zero bytes for the size, then the single zero token with which LZ4 encodes an empty
    // block.
    EXPECT_EQ(*block, Bytes(5, std::byte{0}));
    const auto back = DecompressLZ4Safe(*block);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->empty());
}

TEST(LZ4SafeTest, RoundTripsAndRecordsSize) {
    // The noise is longer than 64 KiB, the frame format's block size; here one size field in front
    // still states the full 70,000 bytes.
    for (const Bytes& data : {LutPayload(17), RandomBytes(70000, 4), FromString("x")}) {
        const auto block = CompressLZ4Safe(data);
        ASSERT_TRUE(block);
        EXPECT_EQ(ReadU32(*block, 0), data.size());
        EXPECT_EQ(DecompressLZ4Safe(*block), data);
    }
}

TEST(LZ4SafeTest, ReaderTable) {
    const Bytes data = FromString(std::string(3000, 'z'));
    Bytes block = *CompressLZ4Safe(data);
    const Bytes body(block.begin() + 4, block.end());
    // Puts a chosen size in front of an intact body that decodes to 3,000 bytes, so only the
    // announced size can account for the result.
    auto withSize = [&](std::uint32_t size) { return Concat({U32(size), body}); };

    EXPECT_FALSE(DecompressLZ4Safe(FromString("abc"))) << "under 4 bytes";
    EXPECT_FALSE(DecompressLZ4Safe(withSize(0xFFFFFFFF))) << "announces 4 GiB";
    EXPECT_FALSE(DecompressLZ4Safe(withSize(200u << 20))) << "announces 200 MiB";
    // The announced size acts as the output capacity: 3,000 bytes do not fit in 2,000, and the
    // block is refused rather than cut short.
    EXPECT_FALSE(DecompressLZ4Safe(withSize(2000))) << "capacity too small";
    // A block that decodes to fewer bytes than announced keeps its real length.
    EXPECT_EQ(DecompressLZ4Safe(withSize(3500)), data);
    // The size is right here and the body lacks its last three bytes, so the fault lies in the
    // encoded data alone.
    EXPECT_FALSE(DecompressLZ4Safe(Concat({U32(3000), Bytes(body.begin(), body.end() - 3)}))) << "truncated";
}

// ---- xz and raw deflate ----

struct RoundTripCase {
    const char* name;
    Bytes data;
};

std::vector<RoundTripCase> RoundTripCases() {
    return {
        {"empty", {}},
        {"one byte", FromString("q")},
        {"1000 zeros", Bytes(1000, std::byte{0})},
        {"random 100 KB", RandomBytes(100000, 5)},
        {"LUT 33", LutPayload()},
        {"text 300 KB", FromString([] {
             std::string s;
             // 7919 shares no factor with 1000, so the numbers run 0, 919, 838 and so on through
             // all 1,000 values before repeating. The text therefore recurs every 1,000 lines, or
             // 8,890 bytes, which gives the codecs long matches at a distance.
             for (int i = 0; s.size() < 300000; ++i) s += "line " + std::to_string(i * 7919 % 1000) + "\n";
             return s;
         }())},
    };
}

TEST(CompressionTest, RoundTripTable) {
    for (auto algorithm : {CompressionAlgorithm::LZ4, CompressionAlgorithm::LZMA, CompressionAlgorithm::Deflate}) {
        for (const auto& c : RoundTripCases()) {
            const auto packed = compress(algorithm, c.data);
            if (algorithm == CompressionAlgorithm::Deflate && c.data.size() < 2) {
                // A raw deflate stream of 0 or 1 bytes needs more than twice the input.
                EXPECT_FALSE(packed) << c.name;
                // With nothing packed there is nothing to decode, and dereferencing the result
                // below would be undefined.
                continue;
            }
            ASSERT_TRUE(packed) << c.name << " algorithm " << int(algorithm);
            // Decoding the empty LZ4 frame is covered by EmptyInputIsTheEndBlockAlone.
            if (c.data.empty() && algorithm == CompressionAlgorithm::LZ4) continue;
            EXPECT_EQ(decompress(algorithm, *packed), c.data) << c.name << " algorithm " << int(algorithm);
        }
    }
}

TEST(CompressionTest, UnknownAlgorithmValuesAreLZ4) {
    const Bytes data = LutPayload(9);
    const auto lz4 = compress(CompressionAlgorithm::LZ4, data);
    // Numbers outside the named algorithms, negative ones included, must select LZ4 in both
    // directions, and compress must give the very same bytes as for LZ4 itself.
    for (int value : {3, -1, 1000}) {
        const auto algorithm = static_cast<CompressionAlgorithm>(value);
        EXPECT_EQ(compress(algorithm, data), lz4) << value;
        EXPECT_EQ(decompress(algorithm, *lz4), data) << value;
    }
}

TEST(CompressionTest, XzStreamNamesSha256Check) {
    const auto xz = compress(CompressionAlgorithm::LZMA, FromString("check me"));
    ASSERT_TRUE(xz);
    // Ensures that the header comparison and the indexes 6 and 7 below stay inside the buffer; an
    // xz stream header is 12 bytes long.
    ASSERT_GT(xz->size(), 12u);
    // Stream header: 6-byte magic, then stream flags 0x00 and the check ID.
    const Bytes magic = {std::byte{0xFD}, std::byte{'7'}, std::byte{'z'}, std::byte{'X'}, std::byte{'Z'}, std::byte{0}};
    EXPECT_TRUE(std::equal(magic.begin(), magic.end(), xz->begin()));
    EXPECT_EQ((*xz)[6], std::byte{0});
    EXPECT_EQ((*xz)[7], std::byte{0x0A});  // SHA-256
}

// Output of 100 MiB or more is refused; just under it decodes after several
// doublings of the output buffer. (Separate tests per codec: each takes seconds.)
void ExpectOutputCap(CompressionAlgorithm algorithm) {
    const Bytes big(kMaxDecompressedSize, std::byte{1});
    // The span lends the first part of big to the encoder without copying it.
    const auto packedMid = compress(algorithm, std::span(big).first(30u << 20));
    ASSERT_TRUE(packedMid);
    const auto mid = decompress(algorithm, *packedMid);
    ASSERT_TRUE(mid);
    EXPECT_EQ(mid->size(), 30u << 20);
    EXPECT_TRUE(std::all_of(mid->begin(), mid->end(), [](std::byte b) { return b == std::byte{1}; }));

    const auto packedAtCap = compress(algorithm, big);
    ASSERT_TRUE(packedAtCap);
    // The bound is exclusive: output of exactly kMaxDecompressedSize bytes is refused, while one
    // byte fewer, tested next, is returned whole.
    EXPECT_FALSE(decompress(algorithm, *packedAtCap));
    const auto packedUnder = compress(algorithm, std::span(big).first(kMaxDecompressedSize - 1));
    ASSERT_TRUE(packedUnder);
    const auto under = decompress(algorithm, *packedUnder);
    ASSERT_TRUE(under);
    EXPECT_EQ(under->size(), kMaxDecompressedSize - 1);
}

TEST(CompressionTest, XzOutputCap) { ExpectOutputCap(CompressionAlgorithm::LZMA); }
TEST(CompressionTest, DeflateOutputCap) { ExpectOutputCap(CompressionAlgorithm::Deflate); }

TEST(CompressionTest, DecoderInputLimits) {
    EXPECT_FALSE(decompress(CompressionAlgorithm::LZMA, {}));
    EXPECT_FALSE(decompress(CompressionAlgorithm::Deflate, {}));
    // 4 x 26,214,400 bytes reaches the cap before anything is read.
    const Bytes big(26214400, std::byte{0});
    EXPECT_FALSE(decompress(CompressionAlgorithm::Deflate, big));
}

TEST(CompressionTest, DamagedStreamsGiveNoValue) {
    const Bytes data = LutPayload(17);
    for (auto algorithm : {CompressionAlgorithm::LZMA, CompressionAlgorithm::Deflate}) {
        const Bytes packed = *compress(algorithm, data);
        // The xz check and deflate's structure catch a flipped byte in the
        // middle; a cut-off end is caught by both.
        Bytes flipped = packed;
        // XOR with a non-zero value is sure to change the byte, whereas assigning a fixed one
        // might leave it as it was.
        flipped[flipped.size() / 2] ^= std::byte{0x55};
        const auto fromFlipped = decompress(algorithm, flipped);
        // Raw deflate carries no checksum, so a flipped byte may still decode, only to other data.
        // For xz the SHA-256 check must turn the damage into a refusal, hence the stricter test
        // that follows.
        EXPECT_TRUE(!fromFlipped || *fromFlipped != data) << int(algorithm);
        if (algorithm == CompressionAlgorithm::LZMA) {
            EXPECT_FALSE(fromFlipped);
        }
        EXPECT_FALSE(decompress(algorithm, std::span(packed).first(packed.size() - 1))) << int(algorithm);
    }
}

// What a payload states of its decoded size without being decoded, and what
// the windowed decode finds, for whole, concatenated, cut and trailed
// payloads of each codec (the decoders' own answers beside them).
TEST(CompressionTest, StatedSizesAndWindowedScans) {
    const Bytes table = LutPayload(65);  // 3.3 MB: several xz blocks and LZ4 blocks
    const auto lz4 = *compress(CompressionAlgorithm::LZ4, table);
    const auto xz = *compress(CompressionAlgorithm::LZMA, table);
    const auto deflate = *compress(CompressionAlgorithm::Deflate, table);
    // An xz stream ends in a 12-byte footer, which leads a reader to the index where the sizes are
    // kept. Without it, neither the stated size nor a complete scan is to be had.
    const Bytes cut(xz.begin(), xz.end() - 12);
    const Bytes cutDeflate(deflate.begin(), deflate.end() - 40);
    // 65 * 65 * 65 entries of three 4-byte floats make 3,295,500 bytes.
    const std::uint64_t n = table.size();
    struct Case {
        const char* what;
        CompressionAlgorithm alg;
        Bytes bytes;
        // The two answers are independent. Raw deflate states no size but can be scanned, LZ4
        // states one but is not scanned, and xz followed by other bytes loses its stated size
        // while the scan still finds n.
        std::optional<std::uint64_t> stated, scanned;
    } cases[] = {
        {"lz4", CompressionAlgorithm::LZ4, lz4, n, std::nullopt},
        {"lz4 twice", CompressionAlgorithm::LZ4, Concat({lz4, lz4}), 2 * n, std::nullopt},
        {"lz4 cut", CompressionAlgorithm::LZ4, Bytes(lz4.begin(), lz4.end() - 4), std::nullopt, std::nullopt},
        {"xz", CompressionAlgorithm::LZMA, xz, n, n},
        {"xz twice with padding", CompressionAlgorithm::LZMA, Concat({xz, Bytes(8), xz}), 2 * n, 2 * n},
        {"xz and other bytes", CompressionAlgorithm::LZMA, Concat({xz, FromString("tail")}), std::nullopt, n},
        {"xz cut", CompressionAlgorithm::LZMA, cut, std::nullopt, std::nullopt},
        {"xz behind zeros", CompressionAlgorithm::LZMA, Concat({Bytes(4), xz}), std::nullopt, std::nullopt},
        {"deflate", CompressionAlgorithm::Deflate, deflate, std::nullopt, n},
        {"deflate cut", CompressionAlgorithm::Deflate, cutDeflate, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StatedDecompressedSize(c.alg, c.bytes), c.stated) << c.what;
        Bytes seen;
        // The limit of 4 * n is above the largest expected result, 2 * n, so it plays no part in
        // these rows.
        const auto scanned = ScanDecompressed(c.alg, c.bytes, 4 * n, [&](std::span<const std::byte> part) {
            EXPECT_LE(part.size(), std::size_t{64} << 10);
            seen.insert(seen.end(), part.begin(), part.end());
            // Returning true asks for the next part; the last check of this test returns false to
            // stop the scan.
            return true;
        });
        EXPECT_EQ(scanned, c.scanned) << c.what;
        // A payload the scan reads is one the decoder reads, to the same bytes.
        const auto decoded = decompress(c.alg, c.bytes);
        // The collected bytes are compared only after a scan that ran to its end; without a
        // result, seen need not hold a whole payload.
        if (scanned) {
            ASSERT_TRUE(decoded) << c.what;
            EXPECT_EQ(seen, *decoded) << c.what;
        }
        if (c.stated && decoded) {
            EXPECT_EQ(decoded->size(), *c.stated) << c.what;
        }
    }
    // The limit and the sink stop a scan.
    EXPECT_FALSE(ScanDecompressed(CompressionAlgorithm::Deflate, deflate, n - 1, [](auto) { return true; }));
    EXPECT_FALSE(ScanDecompressed(CompressionAlgorithm::LZMA, xz, n, [](auto) { return false; }));
}

}  // namespace
}  // namespace vxai
