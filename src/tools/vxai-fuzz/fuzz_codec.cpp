// The codecs on their own: an input's first byte names the decoder (LZ4
// frame, xz, raw deflate, the length-prefixed LZ4 block, base64, by its value
// modulo 5) and the rest is decoded. Whatever decodes is compressed again
// with the same codec, which must give the same bytes back; the size a payload
// states, the windowed decode and the decode into caller memory (for xz of
// several blocks, block by block on several threads) must agree with the decoder.

#include "Fuzz.h"

#include "Util/Base64.h"
#include "Util/Compression.h"

#include <lzma.h>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::byte>;

Bytes BytesOf(std::string_view text) {
    const auto* p = reinterpret_cast<const std::byte*>(text.data());
    return Bytes(p, p + text.size());
}

std::string Text(const Bytes& bytes) { return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()); }

// The plain bytes the seeds compress: a float table's worth of repeats and
// a little noise.
std::string Plain() {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += std::to_string(i % 97 * 0.01) + (i % 7 ? " " : "\n");
    return text;
}

std::optional<Bytes> Encode(int codec, const Bytes& plain) {
    switch (codec) {
        case 0: return vxai::compress(vxai::CompressionAlgorithm::LZ4, plain);
        case 1: return vxai::compress(vxai::CompressionAlgorithm::LZMA, plain);
        case 2: return vxai::compress(vxai::CompressionAlgorithm::Deflate, plain);
        case 3: return vxai::CompressLZ4Safe(plain);
        default: return BytesOf(vxai::base64encode(plain));
    }
}

std::optional<Bytes> Decode(int codec, const Bytes& packed) {
    switch (codec) {
        case 0: return vxai::decompress(vxai::CompressionAlgorithm::LZ4, packed);
        case 1: return vxai::decompress(vxai::CompressionAlgorithm::LZMA, packed);
        case 2: return vxai::decompress(vxai::CompressionAlgorithm::Deflate, packed);
        case 3: return vxai::DecompressLZ4Safe(packed);
        default: return vxai::base64decode(Text(packed));
    }
}

// What the size a payload states and the windowed decode say agrees with the
// decoder: a stated size is the decoded one (or the decoder refuses a body
// damaged under sound headers), a windowed decode gives the same bytes.
void CheckUndecodedAnswers(vxai::CompressionAlgorithm alg, const Bytes& packed, const std::optional<Bytes>& plain) {
    const auto stated = vxai::StatedDecompressedSize(alg, packed);
    if (stated && plain && *stated != plain->size())
        throw std::runtime_error("the stated size is not the decoded size");
    if (plain) {
        Bytes into(plain->size() + 1);
        const int platform = alg == vxai::CompressionAlgorithm::LZ4    ? int(vxai::PlatformAlgorithm::eLZ4)
                             : alg == vxai::CompressionAlgorithm::LZMA ? int(vxai::PlatformAlgorithm::eLZMA)
                                                                       : int(vxai::PlatformAlgorithm::eDeflate);
        const std::size_t written = vxai::vx_decompressTo(packed, into.data(), into.size(), platform);
        into.resize(plain->size());
        if ((written != plain->size() && !plain->empty()) || (written == plain->size() && into != *plain))
            throw std::runtime_error("the decode into caller memory and the decoder disagree");
    }
    if (alg == vxai::CompressionAlgorithm::LZ4) return;
    Bytes seen;
    const auto scanned = vxai::ScanDecompressed(alg, packed, vxai::kMaxDecompressedSize - 1, [&](auto part) {
        seen.insert(seen.end(), part.begin(), part.end());
        return true;
    });
    if (scanned.has_value() != plain.has_value() || (plain && seen != *plain))
        throw std::runtime_error("the windowed decode and the decoder disagree");
}

// An xz stream of many small blocks, as the parallel encoder writes large payloads.
std::string BlockedXz() {
    const Bytes plain = BytesOf(Plain());
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 0);
    lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_mt mt{};
    mt.threads = 2;
    mt.block_size = 2048;
    mt.filters = filters;
    mt.check = LZMA_CHECK_SHA256;
    lzma_stream strm = LZMA_STREAM_INIT;
    std::string out(plain.size() * 2 + 4096, '\0');
    if (lzma_stream_encoder_mt(&strm, &mt) != LZMA_OK) return {};
    strm.next_in = reinterpret_cast<const uint8_t*>(plain.data());
    strm.avail_in = plain.size();
    strm.next_out = reinterpret_cast<uint8_t*>(out.data());
    strm.avail_out = out.size();
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK) ret = lzma_code(&strm, LZMA_FINISH);
    out.resize(ret == LZMA_STREAM_END ? strm.total_out : 0);
    lzma_end(&strm);
    return "1" + out;
}

std::string Seed(int codec) {
    const auto packed = Encode(codec, BytesOf(Plain()));
    return std::string(1, char('0' + codec)) + (packed ? Text(*packed) : std::string());
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = vxai::fuzz::CheckFuzzArguments(argc, argv)) return *done;
    vxai::fuzz::Target target{
        "fuzz_codec",
        // Besides each codec's payload: two xz streams with padding between,
        // and one with other bytes behind it (its index then read only by decoding).
        {Seed(0), Seed(1), Seed(2), Seed(3), Seed(4), Seed(1) + std::string(4, '\0') + Seed(1).substr(1),
         Seed(1) + "tail", BlockedXz()},
        {"bv41", "bv4-", "bv4$", "\xFD" "7zXZ", std::string("\0\0\0\0", 4), "\xFF\xFF\xFF\x7F", "====", "\n"},
        1 << 20,
        [](const std::string& input) {
            if (input.empty()) return false;
            const int codec = ((static_cast<unsigned char>(input[0]) - '0') % 5 + 5) % 5;
            const Bytes packed = BytesOf(std::string_view(input).substr(1));
            const auto plain = Decode(codec, packed);
            if (codec <= 2) CheckUndecodedAnswers(vxai::CompressionAlgorithm(codec), packed, plain);
            if (!plain) return false;
            const auto again = Encode(codec, *plain);
            if (!again) return true;  // deflate stores nothing for one byte; the others always encode
            const auto back = Decode(codec, *again);
            if (!back || *back != *plain) throw std::runtime_error("a decoded input does not come back through its codec");
            return true;
        },
        nullptr,
    };
    return vxai::fuzz::RunFuzz(argc, argv, target);
}
