// Every decoder over truncated, mutated and random input: it must return (a
// value or none) without crashing, and never hand back 100 MiB or more.

#include "Util/Base64.h"
#include "Util/Compression.h"

#include "CodecTestUtil.h"

#include <gtest/gtest.h>

#include <functional>

namespace vxai {
namespace {

using namespace codectest;

// Gives the codecs one shape, bytes in and an optional buffer out, so each test can loop over them
// without knowing which it drives.
struct Decoder {
    const char* name;
    std::function<std::optional<Bytes>(std::span<const std::byte>)> encode;
    std::function<std::optional<Bytes>(std::span<const std::byte>)> decode;
    Bytes randomPrefix;  // gets random input past the first check
};

// The lambdas capture the algorithm by value, so they stay valid after codec returns and when
// copied into the result.
std::vector<Decoder> Decoders() {
    auto codec = [](CompressionAlgorithm a) {
        return std::pair{[a](std::span<const std::byte> in) { return compress(a, in); },
                         [a](std::span<const std::byte> in) { return decompress(a, in); }};
    };
    const auto lz4 = codec(CompressionAlgorithm::LZ4);
    const auto xz = codec(CompressionAlgorithm::LZMA);
    const auto deflate = codec(CompressionAlgorithm::Deflate);
    return {
        {"lz4 frame", lz4.first, lz4.second, FromString("bv41")},
        {"xz", xz.first, xz.second, Bytes{std::byte{0xFD}, std::byte{'7'}, std::byte{'z'}, std::byte{'X'}, std::byte{'Z'}, std::byte{0}, std::byte{0}, std::byte{0x0A}}},
        {"raw deflate", deflate.first, deflate.second, {}},
        {"lz4 safe", [](std::span<const std::byte> in) { return CompressLZ4Safe(in); },
         [](std::span<const std::byte> in) { return DecompressLZ4Safe(in); }, {}},
    };
}

// Covers long runs, smooth floats, floats followed by noise, and 150,000 zeros, which fill more
// than two 64 KiB LZ4 blocks. None is empty, so each encoder has something to pack.
std::vector<Bytes> Samples() {
    Bytes mixed = LutPayload(9);
    const Bytes noise = RandomBytes(3000, 11);
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    return {FromString(std::string(2000, 'a') + "end"), LutPayload(9), mixed, Bytes(150000, std::byte{0})};
}

// A refusal passes, and so does wrong output: only the size is checked, and a crash would end the
// test run by itself.
void ExpectSane(const Decoder& d, std::span<const std::byte> input, const std::string& what) {
    const auto out = d.decode(input);
    if (out) {
        EXPECT_LT(out->size(), kMaxDecompressedSize) << d.name << ": " << what;
    }
}

TEST(DecoderRobustnessTest, TruncatedInput) {
    for (const auto& d : Decoders()) {
        for (const auto& sample : Samples()) {
            const auto packed = d.encode(sample);
            ASSERT_TRUE(packed) << d.name;
            const std::span<const std::byte> all(*packed);
            // Limits the work on long streams to several hundred prefixes: 40,000 packed bytes
            // give a step of 100, while anything under 800 gives a step of 1. The first prefix is
            // empty.
            const std::size_t step = std::max<std::size_t>(1, packed->size() / 400);
            for (std::size_t n = 0; n < packed->size(); n += step) ExpectSane(d, all.first(n), "prefix");
            // The steps above can jump over the last few bytes, where end marks and checksums sit,
            // so the final 15 cuts are tried one by one.
            for (std::size_t n = 1; n < 16 && n < packed->size(); ++n) {
                ExpectSane(d, all.first(packed->size() - n), "cut end");
            }
        }
    }
}

TEST(DecoderRobustnessTest, MutatedInput) {
    std::mt19937 rng(21);
    for (const auto& d : Decoders()) {
        for (const auto& sample : Samples()) {
            const Bytes packed = *d.encode(sample);
            for (int round = 0; round < 150; ++round) {
                Bytes bad = packed;
                // Between 1 and 8 writes. Two may hit the same place or store the value already
                // there, which does no harm because ExpectSane does not require a refusal.
                const int flips = 1 + int(rng() % 8);
                for (int i = 0; i < flips; ++i) bad[rng() % bad.size()] = std::byte(rng() & 0xFF);
                ExpectSane(d, bad, "mutated");
            }
        }
    }
}

TEST(DecoderRobustnessTest, RandomInput) {
    std::mt19937 rng(42);
    for (const auto& d : Decoders()) {
        for (int round = 0; round < 300; ++round) {
            // Odd rounds start with the decoder's prefix and even rounds are pure noise. Where the
            // prefix is empty, both kinds are alike.
            Bytes bad = round % 2 ? d.randomPrefix : Bytes{};
            const Bytes tail = RandomBytes(rng() % 5000, rng());
            bad.insert(bad.end(), tail.begin(), tail.end());
            ExpectSane(d, bad, "random");
        }
    }
}

TEST(DecoderRobustnessTest, Base64DecodeTakesAnyText) {
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        const Bytes noise = RandomBytes(rng() % 2000, rng());
        // ToString passes the length along, so zero bytes inside the noise do not end the text
        // early.
        const auto bytes = base64decode(ToString(noise));
        // Four base64 characters carry three bytes, and the extra 3 leaves room for an incomplete
        // last group. For 1,999 characters the bound is 1,499 + 3 = 1,502.
        EXPECT_LE(bytes.size(), noise.size() * 3 / 4 + 3);
    }
}

}  // namespace
}  // namespace vxai
