// LUT lookups and look-document reading: per-pixel CPU grading through a 3D
// table, and the cost of reading a document with its payload decoded.

#include "Shared/X01Doc.h"
#include "Shared/X01LUT.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

vxai::X01LUT CurvedTable(int n) {
    vxai::X01LUT lut(3, n);
    for (auto& e : lut.entries)
        e = glm::vec4(e.r * e.r, 1.0f - e.g, 0.5f * (e.b + e.r), 1.0f);
    return lut;
}

void BM_LookUpColor(benchmark::State& state) {
    const vxai::X01LUT lut = CurvedTable(int(state.range(0)));
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<glm::vec3> pixels(1 << 16);
    for (auto& p : pixels)
        p = glm::vec3(u(rng), u(rng), u(rng));
    for (auto _ : state) {
        glm::vec3 sum(0.0f);
        for (const auto& p : pixels)
            sum += lut.lookUpColor(p);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(pixels.size()));
}
BENCHMARK(BM_LookUpColor)->Arg(17)->Arg(33)->Arg(65);

void BM_ReadDocumentWithLUT(benchmark::State& state) {
    const auto alg = vxai::CompressionAlgorithm(state.range(0));
    const vxai::X01LUT lut = CurvedTable(33);
    vxai::X01Doc doc;
    doc.lookLUT.value = vxai::X01CompressedLUT(lut.entries.cbegin(), lut.entries.cend(), 3, 33, alg);
    const std::string text = doc.exportToString();
    for (auto _ : state) {
        auto back = vxai::X01Doc::fromData(text.data(), text.size());
        benchmark::DoNotOptimize(back);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(text.size()));
}
BENCHMARK(BM_ReadDocumentWithLUT)->Arg(0)->Arg(1)->Arg(2);  // LZ4, xz, raw deflate

void BM_CombineTables(benchmark::State& state) {
    const vxai::X01LUT a = CurvedTable(33), b = CurvedTable(33);
    for (auto _ : state)
        benchmark::DoNotOptimize(a.LUTByCombiningWithLUT(b));
}
BENCHMARK(BM_CombineTables);

}  // namespace

BENCHMARK_MAIN();
