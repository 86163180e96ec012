// Throughput of the LUT-payload codecs on a 33^3 RGB float LUT (431,244 bytes),
// in bytes of uncompressed payload per second.

#include "Util/Compression.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Builds the table with red changing fastest, then green, then blue, three floats per node, and
// returns its raw bytes in the machine's own byte order.
std::vector<std::byte> LutPayload() {
    constexpr int n = 33;
    std::vector<float> v;
    v.reserve(n * n * n * 3);
    // A mild grade (not an identity): what look documents usually carry.
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // Dividing by n - 1 puts the last node, 32, exactly at 1.0.
                const float R = r / float(n - 1), G = g / float(n - 1), B = b / float(n - 1);
                v.push_back(0.92f * R + 0.05f * G + 0.01f * R * B);
                // Values are not clamped: at R = G = B = 1 the three channels come to 0.98, 1.005
                // and 1.001.
                v.push_back(0.03f * R + 0.95f * G * G * 0.5f + 0.5f * G);
                v.push_back(1.02f * B - 0.02f * R + 0.001f * G);
            }
    std::vector<std::byte> out(v.size() * sizeof(float));
    std::memcpy(out.data(), v.data(), out.size());
    return out;
}

// Built once on first use, so all benchmarks work on the same bytes and none times the building.
const std::vector<std::byte>& Payload() {
    static const auto payload = LutPayload();
    return payload;
}

void BM_Compress(benchmark::State& state, vxai::CompressionAlgorithm algorithm) {
    const auto& input = Payload();
    std::size_t packedSize = 0;
    for (auto _ : state) {
        auto packed = vxai::compress(algorithm, input);
        if (!packed) {
            state.SkipWithError("compress failed");
            return;
        }
        // Kept outside the loop because the ratio is worked out after it, from the last result.
        packedSize = packed->size();
        benchmark::DoNotOptimize(packed);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.size()));
    // Uncompressed size over packed size, so larger is better: 431,244 bytes packed into 215,622
    // would give 2.
    state.counters["ratio"] = double(input.size()) / double(packedSize);
}

void BM_Decompress(benchmark::State& state, vxai::CompressionAlgorithm algorithm) {
    const auto& input = Payload();
    // Packed once ahead of the loop, so only decompression is timed.
    const auto packed = vxai::compress(algorithm, input);
    if (!packed) {
        state.SkipWithError("compress failed");
        return;
    }
    for (auto _ : state) {
        auto out = vxai::decompress(algorithm, *packed);
        // Checks the length only, not the contents, which keeps the check from adding to the time.
        // It also makes the byte count below true to what was produced.
        if (!out || out->size() != input.size()) {
            state.SkipWithError("decompress failed");
            return;
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.size()));
}

// Counts input bytes as BM_Compress does, so the two rows can be compared directly.
void BM_CompressLZ4Safe(benchmark::State& state) {
    const auto& input = Payload();
    for (auto _ : state) benchmark::DoNotOptimize(vxai::CompressLZ4Safe(input));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.size()));
}

void BM_DecompressLZ4Safe(benchmark::State& state) {
    const auto& input = Payload();
    const auto packed = vxai::CompressLZ4Safe(input);
    // The same packed block is unpacked on every iteration; the rate counts the unpacked size.
    for (auto _ : state) benchmark::DoNotOptimize(vxai::DecompressLZ4Safe(*packed));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.size()));
}

}  // namespace

// The second argument only names the row, as in BM_Compress/LZ4; the third picks the codec. The
// rows called xz run the LZMA algorithm.
BENCHMARK_CAPTURE(BM_Compress, LZ4, vxai::CompressionAlgorithm::LZ4);
BENCHMARK_CAPTURE(BM_Compress, xz, vxai::CompressionAlgorithm::LZMA);
BENCHMARK_CAPTURE(BM_Compress, Deflate, vxai::CompressionAlgorithm::Deflate);
BENCHMARK_CAPTURE(BM_Decompress, LZ4, vxai::CompressionAlgorithm::LZ4);
BENCHMARK_CAPTURE(BM_Decompress, xz, vxai::CompressionAlgorithm::LZMA);
BENCHMARK_CAPTURE(BM_Decompress, Deflate, vxai::CompressionAlgorithm::Deflate);
BENCHMARK(BM_CompressLZ4Safe);
BENCHMARK(BM_DecompressLZ4Safe);

BENCHMARK_MAIN();
