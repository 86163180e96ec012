#include "Util/Compression.h"

#include "codec/CodecInternal.h"

#include <lz4.h>
#include <lz4hc.h>

#include <algorithm>


namespace vxai {

std::optional<std::vector<std::byte>> compress(CompressionAlgorithm algorithm,
                                               std::span<const std::byte> input) {
    // Unknown values are LZ4 on purpose: old documents may carry other codes.
    switch (algorithm) {
        case CompressionAlgorithm::LZMA: return codec::CompressXz(input);
        case CompressionAlgorithm::Deflate: return codec::CompressRawDeflate(input);
        default: return codec::CompressLZ4Frame(input);
    }
}

std::optional<std::vector<std::byte>> decompress(CompressionAlgorithm algorithm,
                                                 std::span<const std::byte> input) {
    switch (algorithm) {
        case CompressionAlgorithm::LZMA: return codec::DecompressXz(input);
        case CompressionAlgorithm::Deflate: return codec::DecompressRawDeflate(input);
        default: return codec::DecompressLZ4Frame(input);
    }
}

std::optional<std::uint64_t> StatedDecompressedSize(CompressionAlgorithm algorithm,
                                                    std::span<const std::byte> input) {
    std::optional<std::uint64_t> size;
    switch (algorithm) {
        case CompressionAlgorithm::LZMA: size = codec::XzIndexedSize(input); break;
        case CompressionAlgorithm::Deflate: break;  // raw deflate states no size
        default: size = codec::WalkLZ4Frame(input, nullptr, kMaxDecompressedSize - 1); break;
    }
    if (size && *size >= kMaxDecompressedSize) return std::nullopt;
    return size;
}

std::optional<std::uint64_t> ScanDecompressed(CompressionAlgorithm algorithm, std::span<const std::byte> input,
                                              std::uint64_t limit, const DecodedSink& sink) {
    switch (algorithm) {
        case CompressionAlgorithm::LZMA: return codec::ScanXz(input, limit, sink);
        case CompressionAlgorithm::Deflate: return codec::ScanRawDeflate(input, limit, sink);
        default: return std::nullopt;
    }
}

std::optional<std::vector<std::byte>> CompressLZ4Safe(std::span<const std::byte> input, unsigned level) {
    if (input.size() > LZ4_MAX_INPUT_SIZE) return std::nullopt;
    const int srcSize = static_cast<int>(input.size());
    const int bound = LZ4_compressBound(srcSize);
    std::vector<std::byte> out(std::size_t(bound) + 4);
    const auto* src = reinterpret_cast<const char*>(input.data());
    char* dst = reinterpret_cast<char*>(out.data()) + 4;
    const int written = level == 0
                            ? LZ4_compress_default(src, dst, srcSize, bound)
                            : LZ4_compress_HC(src, dst, srcSize, bound,
                                              static_cast<int>(std::min<unsigned>(level, LZ4HC_CLEVEL_MAX)));
    if (written <= 0) return std::nullopt;
    const auto size = static_cast<std::uint32_t>(input.size());
    for (int i = 0; i < 4; ++i) out[std::size_t(i)] = std::byte(size >> (8 * i));
    out.resize(4 + std::size_t(written));
    return out;
}

std::optional<std::vector<std::byte>> DecompressLZ4Safe(std::span<const std::byte> input) {
    if (input.size() < 4) return std::nullopt;
    const std::uint32_t announced = codec::ReadU32LE(input.data());
    const std::size_t encoded = input.size() - 4;
    // The size prefix comes from outside: bound it before allocating.
    if (announced >= kMaxDecompressedSize || announced > codec::MaxLZ4DecodedSize(encoded) ||
        encoded > std::size_t(LZ4_MAX_INPUT_SIZE)) {
        return std::nullopt;
    }
    std::vector<std::byte> out(announced);
    char dummy = 0;  // LZ4 wants a valid pointer even for zero capacity
    char* dst = announced ? reinterpret_cast<char*>(out.data()) : &dummy;
    const int decoded = LZ4_decompress_safe(reinterpret_cast<const char*>(input.data()) + 4, dst,
                                            static_cast<int>(encoded), static_cast<int>(announced));
    if (decoded < 0) return std::nullopt;
    out.resize(std::size_t(decoded));
    return out;
}

std::optional<std::vector<std::byte>> DecompressLZ4SafeExact(std::span<const std::byte> input) {
    auto out = DecompressLZ4Safe(input);
    if (!out || out->size() != codec::ReadU32LE(input.data())) return std::nullopt;
    return out;
}

std::size_t vx_decompressTo(std::span<const std::byte> source, std::byte* destination, std::size_t capacity,
                            int algorithm) {
    if (!destination) capacity = 0;
    std::optional<std::size_t> written;
    switch (algorithm) {
        case int(PlatformAlgorithm::eLZ4): written = codec::WalkLZ4Frame(source, destination, capacity); break;
        case int(PlatformAlgorithm::eLZMA): written = codec::DecompressXzInto(source, destination, capacity); break;
        case int(PlatformAlgorithm::eDeflate):
            written = codec::DecompressRawDeflateInto(source, destination, capacity);
            break;
        default: break;  // LZFSE has no decoder here; other numbers name nothing
    }
    return written.value_or(0);
}

}  // namespace vxai
