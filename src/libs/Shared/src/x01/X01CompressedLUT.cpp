#include "Shared/X01CompressedLUT.h"

#include "Util/Assert.h"
#include "Util/Log.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

namespace vxai {

// Payload bytes are copied straight into float triples: only right on a
// little-endian machine with IEEE 754 floats.
static_assert(std::endian::native == std::endian::little);
static_assert(std::numeric_limits<float>::is_iec559);

X01CompressedLUT::X01CompressedLUT(std::vector<glm::vec4>::const_iterator first,
                                   std::vector<glm::vec4>::const_iterator last, int dimensions,
                                   int lutSize, CompressionAlgorithm alg)
    : numDimensions(dimensions), size(lutSize), algorithm(alg) {
    VXAI_ASSERT(last - first == int(pow(size, dimensions)));
    data.reserve(std::size_t(last - first));
    for (auto it = first; it != last; ++it)
        data.emplace_back(*it);
    processUncompressedData();
}

bool X01CompressedLUT::processCompressedData() {
    if (compressed.empty() || !algorithm || numDimensions == 0 || size == 0)
        return false;
    auto bytes = decompress(*algorithm, compressed);
    if (!bytes || bytes->size() % sizeof(glm::vec3) != 0) {
        Log()->error("Unable to decompress data of length {}", compressed.size());
        return false;
    }
    // The payload is little-endian binary32, the in-memory layout of a triple here.
    std::vector<glm::vec3> triples(bytes->size() / sizeof(glm::vec3));
    if (!bytes->empty())
        std::memcpy(triples.data(), bytes->data(), bytes->size());
    data = std::move(triples);
    return true;
}

bool X01CompressedLUT::processUncompressedData() {
    if (data.empty() || !algorithm || numDimensions == 0 || size == 0)
        return false;
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data.data()),
                                           data.size() * sizeof(glm::vec3));
    auto out = compress(*algorithm, bytes);
    if (!out)
        return false;
    compressed = std::move(*out);
    return true;
}

bool X01CompressedLUT::recompress(CompressionAlgorithm newAlgorithm) {
    if (data.empty())
        (void)processCompressedData();
    algorithm = newAlgorithm;
    return processUncompressedData();
}

std::optional<std::uint64_t> X01CompressedLUT::expectedEntryCount() const {
    if (size < 1)
        return std::nullopt;
    const auto s = std::uint64_t(size);
    std::uint64_t count = 0;
    if (numDimensions == 1)
        count = s;
    else if (numDimensions == 3 && s < (std::uint64_t{1} << 21))  // larger cubes wrap 64 bits
        count = s * s * s;
    else
        return std::nullopt;
    if (count > kMaxEntries)
        return std::nullopt;
    return count;
}

bool X01CompressedLUT::isConsistent() const {
    const auto expected = expectedEntryCount();
    return expected && *expected == data.size();
}

int CompressionCodeForAlgorithm(const std::optional<CompressionAlgorithm>& algorithm) {
    if (!algorithm)
        return 0;
    switch (*algorithm) {
    case CompressionAlgorithm::LZ4: return 1;
    case CompressionAlgorithm::LZMA: return 3;
    case CompressionAlgorithm::Deflate: return 4;
    }
    return 0;
}

std::optional<CompressionAlgorithm> AlgorithmForCompressionCode(int code) {
    switch (code) {
    case 1: return CompressionAlgorithm::LZ4;
    case 3: return CompressionAlgorithm::LZMA;
    case 4: return CompressionAlgorithm::Deflate;
    default: return std::nullopt;
    }
}

}  // namespace vxai
