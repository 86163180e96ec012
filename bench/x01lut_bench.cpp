// LUT lookups and look-document reading: per-pixel CPU grading through a 3D
// table, and the cost of reading a document with its payload decoded.

#include "Shared/X01Doc.h"
#include "Shared/X01LUT.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cmath>
#include <filesystem>

#include <random>
#include <variant>

#include <unistd.h>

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

// A .cube file of a smooth table written through the atomic write as it is
// printed (writeCubeFile) or read in parts into its triples
// (ReadCubeFileTriples, the reading of cube2x01). Arguments: the table's size,
// 0 write or 1 read.
void BM_CubeFile(benchmark::State& state) {
    const int n = int(state.range(0));
    const vxai::X01LUT lut = CurvedTable(n);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / fmt::format("vxai_bench_{}.cube", n);
    if (!lut.writeCubeFile(file, "bench")) {
        state.SkipWithError("the table was not written");
        return;
    }
    for (auto _ : state) {
        if (state.range(1) == 0) {
            if (!lut.writeCubeFile(file, "bench")) state.SkipWithError("the table was not written");
        } else {
            auto triples = vxai::ReadCubeFileTriples(file);
            if (!triples) state.SkipWithError(triples.error().c_str());
            else benchmark::DoNotOptimize(triples->rgb.data());
        }
    }
    std::error_code ec;
    std::filesystem::remove(file, ec);
}
BENCHMARK(BM_CubeFile)->Args({65, 0})->Args({65, 1})->Args({200, 0})->Args({200, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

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

// Reading .cube texts and old-form look documents whose table lies on another
// input domain (the conversion onto 0..1 included), each of at most 1 MB: a
// read must stay well under a second whatever the file holds.
std::string DomainCube(int which) {
    switch (which) {
    case 0:  // 1D over 0..2 with outputs up to 10000 (178 bytes)
        return "TITLE \"ramp\"\nLUT_1D_SIZE 5\nLUT_1D_INPUT_RANGE 0 2\n0 0 0\n2500 1250 625\n5000 2500 1250\n"
               "7500 3750 1875\n10000 5000 2500\n";
    case 1: {  // 2-point 3D over 0..2 with values of +-1e5 (alternating)
        std::string text = "LUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n";
        for (int i = 0; i < 8; ++i) text += i % 2 ? "1e5 -1e5 1e5\n" : "-1e5 1e5 -1e5\n";
        return text;
    }
    case 2: {  // the largest rough 3D table 1 MB holds, on a domain that lines up with no grid
        std::string text = "LUT_3D_SIZE 55\nDOMAIN_MIN 0.05 0 0.1\nDOMAIN_MAX 0.9 1.3 0.8\n";
        for (int i = 0; i < 55 * 55 * 55; ++i) text += i % 3 ? "1 0 1\n" : "0 1 0\n";
        return text;
    }
    default: {  // a smooth one of about 1 MB on that domain (the finest grid is needed)
        std::string text = "LUT_3D_SIZE 40\nDOMAIN_MIN 0.05 0 0.1\nDOMAIN_MAX 0.9 1.3 0.8\n";
        for (int i = 0; i < 40 * 40 * 40; ++i) {
            const float r = float(i % 40) / 39.0f, g = float(i / 40 % 40) / 39.0f, b = float(i / 1600) / 39.0f;
            text += fmt::format("{:.4f} {:.4f} {:.4f}\n", r * r, 0.5f * (g + b), std::sqrt(b));
        }
        return text;
    }
    }
}

void BM_ReadCubeOnAnotherDomain(benchmark::State& state) {
    const std::string text = DomainCube(int(state.range(0)));
    for (auto _ : state) {
        auto cube = vxai::ReadCubeLUTText(text);
        if (!cube) {
            state.SkipWithError(cube.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(cube->onUnitDomain());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(text.size()));
    state.counters["file_bytes"] = double(text.size());
}
BENCHMARK(BM_ReadCubeOnAnotherDomain)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_ReadOldDocumentWithDomainLUT(benchmark::State& state) {
    vxai::X01Doc doc;
    std::string text = doc.exportToString();
    text.insert(text.rfind("</x01Doc>"),
                "<XLK2>" + vxai::EncodeLegacyLUTPayload(DomainCube(int(state.range(0)))) + "</XLK2>\n");
    for (auto _ : state) {
        auto back = vxai::X01Doc::fromData(text.data(), text.size());
        if (!back || !back->compressedLUT()) {
            state.SkipWithError("the document's LUT does not read");
            return;
        }
        benchmark::DoNotOptimize(back);
    }
    state.counters["file_bytes"] = double(text.size());
}
BENCHMARK(BM_ReadOldDocumentWithDomainLUT)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// Old-form documents under 1 MB whose text expands to the largest tables such
// a document can hold: 200^3 lines of "0 0 0" (48 MB of text from 256 kB),
// and 128^3 lines of three ten-decimal numbers (82 MB).
std::string LargeLegacyDocument(int which) {
    const int n = which == 0 ? 200 : 128;
    const std::string line = which == 0 ? "0 0 0\n" : "0.1234567891 0.5000000000 0.9876543210\n";
    std::string cube = fmt::format("LUT_3D_SIZE {}\n", n);
    cube.reserve(cube.size() + std::size_t(n) * n * n * line.size());
    for (int i = 0; i < n * n * n; ++i) cube += line;
    vxai::X01Doc doc;
    std::string text = doc.exportToString();
    text.insert(text.rfind("</x01Doc>"), "<XLK2>" + vxai::EncodeLegacyLUTPayload(cube) + "</XLK2>\n");
    return text;
}

void BM_ReadOldDocumentWithLargeTable(benchmark::State& state) {
    const std::string text = LargeLegacyDocument(int(state.range(0)));
    const auto dialect = state.range(1) ? vxai::X01Dialect::eEffect : vxai::X01Dialect::eDesktop;
    for (auto _ : state) {
        auto back = vxai::X01Doc::fromData(text.data(), text.size(), dialect);
        if (!back || !back->compressedLUT()) {
            state.SkipWithError("the document's LUT does not read");
            return;
        }
        benchmark::DoNotOptimize(back);
    }
    state.counters["file_bytes"] = double(text.size());
}
BENCHMARK(BM_ReadOldDocumentWithLargeTable)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// A document written from a .cube and read again, per codec (0 LZ4, 1 xz, 2
// raw deflate): the fuzzed 17^3 table of -1/0/1 on 0..1/0..2/0..3 (its grid on
// 0..1 chosen, resampled and compressed), and smooth tables of 129^3 and
// 200^3 written and read as they are. Each must stay well under a second.
std::string RoughAnisotropicCube() {
    std::string text = "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 2 3\nLUT_3D_SIZE 17\n";
    std::mt19937 rng(2);
    std::uniform_int_distribution<int> v(-1, 1);
    for (int i = 0; i < 17 * 17 * 17; ++i) text += fmt::format("{} {} {}\n", v(rng), v(rng), v(rng));
    return text;
}

// A smooth table with noise of 1e-4 on every value (a measured look, or one
// printed at four decimals): the payloads compress least, xz's to 57%.
vxai::X01LUT RoughTable(int n) {
    vxai::X01LUT lut = CurvedTable(n);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-1e-4f, 1e-4f);
    for (auto& e : lut.entries)
        e += glm::vec4(noise(rng), noise(rng), noise(rng), 0.0f);
    return lut;
}

// The table of a document: the fuzzed .cube's grid chosen and resampled
// (size 0), else a smooth table, or RoughTable's for a negative size.
vxai::X01LUT DocumentTable(int size) {
    if (size != 0)
        return size < 0 ? RoughTable(-size) : CurvedTable(size);
    auto cube = vxai::ReadCubeLUTText(RoughAnisotropicCube());
    return cube ? std::move(*cube).onUnitDomain() : vxai::X01LUT(3, 2);
}

// The document's text: the table compressed and written.
std::string DocumentOf(const vxai::X01LUT& lut, vxai::CompressionAlgorithm alg) {
    vxai::X01Doc doc;
    doc.lookLUT.value = vxai::X01CompressedLUT(lut.entries.cbegin(), lut.entries.cend(), 3, lut.size, alg);
    return doc.exportToString();
}

std::string DocumentFromCube(vxai::CompressionAlgorithm alg, int size, int* tableSize) {
    const vxai::X01LUT lut = DocumentTable(size);
    *tableSize = lut.size;
    return DocumentOf(lut, alg);
}

// Arguments: codec, table (0 the fuzzed .cube, else a smooth table's size,
// negative a rough one's), 0 write or 1 read. A write of the fuzzed .cube
// reads and resamples it each time; other tables are made once.
void BM_DocumentFromCube(benchmark::State& state) {
    const auto alg = vxai::CompressionAlgorithm(state.range(0));
    const int size = int(state.range(1));
    const bool reading = state.range(2) != 0;
    const vxai::X01LUT table = DocumentTable(size);
    const std::string written = DocumentOf(table, alg);
    for (auto _ : state) {
        if (!reading) {
            benchmark::DoNotOptimize(size == 0 ? DocumentOf(DocumentTable(0), alg) : DocumentOf(table, alg));
            continue;
        }
        auto back = vxai::X01Doc::fromData(written.data(), written.size());
        if (!back || !back->compressedLUT()) {
            state.SkipWithError("the document's LUT does not read");
            return;
        }
        benchmark::DoNotOptimize(vxai::X01LUT(*back->compressedLUT()));
    }
    state.counters["size"] = double(table.size);
    state.counters["document_MB"] = double(written.size()) / 1e6;
}
BENCHMARK(BM_DocumentFromCube)
    ->ArgsProduct({{0, 1, 2}, {0, 129, 200, -200}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// A document file read as the programs read one (X01Doc::fromFile, the
// table decoded), per codec (0 LZ4, 1 xz, 2 raw deflate) and table (a smooth
// one's size, negative a rough one's): its payload text read from the file
// apart from the rest of the XML. Each must stay under a second.
void BM_ReadDocumentFile(benchmark::State& state) {
    const auto alg = vxai::CompressionAlgorithm(state.range(0));
    const vxai::X01LUT table = DocumentTable(int(state.range(1)));
    vxai::X01Doc doc;
    doc.lookLUT.value = vxai::X01CompressedLUT(table.entries.cbegin(), table.entries.cend(), 3, table.size, alg);
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / fmt::format("x01lut_bench_read_{}.x01", ::getpid());
    doc.exportToFile(file);
    doc = vxai::X01Doc();
    for (auto _ : state) {
        auto back = vxai::X01Doc::fromFile(file, {}, vxai::X01LUTRead::eDecoded);
        auto* read = std::get_if<vxai::X01Doc>(&back);
        if (!read || !read->compressedLUT() || read->compressedLUT()->data.size() != table.entries.size()) {
            state.SkipWithError("the document's LUT does not read");
            break;
        }
        benchmark::DoNotOptimize(back);
    }
    std::error_code ec;
    state.counters["document_MB"] = double(std::filesystem::file_size(file, ec)) / 1e6;
    std::filesystem::remove(file, ec);
}
BENCHMARK(BM_ReadDocumentFile)
    ->ArgsProduct({{0, 1, 2}, {200, -200}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The parts of a document's write (codec as above; a smooth 200^3 table, or
// the rough one for -200): 0 the table compressed alone, 1 the document of a
// table compressed beforehand written as text, 2 the same document written to
// a file. Beside them BM_DocumentFromCube times the whole of the first two.
void BM_DocumentWriteParts(benchmark::State& state) {
    const auto alg = vxai::CompressionAlgorithm(state.range(0));
    const vxai::X01LUT table = DocumentTable(int(state.range(1)));
    const int part = int(state.range(2));
    vxai::X01Doc doc;
    doc.name = "Parts";
    doc.uid = "parts";
    doc.lookLUT.value = vxai::X01CompressedLUT(table.entries.cbegin(), table.entries.cend(), 3, table.size, alg);
    const auto file = std::filesystem::temp_directory_path() / fmt::format("x01lut_bench_parts_{}.x01", ::getpid());
    for (auto _ : state) {
        if (part == 0)
            benchmark::DoNotOptimize(vxai::X01CompressedLUT(table.entries.cbegin(), table.entries.cend(), 3, table.size, alg));
        else if (part == 1)
            benchmark::DoNotOptimize(doc.exportToString());
        else
            doc.exportToFile(file);
    }
    std::error_code ec;
    std::filesystem::remove(file, ec);
    state.counters["payload_MB"] = double(doc.lookLUT.value->compressed.size()) / 1e6;
}
BENCHMARK(BM_DocumentWriteParts)
    ->ArgsProduct({{0, 1, 2}, {200, -200}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// A listing's read of a document (0 LZ4, 1 xz, 2 raw deflate) whose 200^3
// table is checked, not held: LZ4 and xz by the sizes their headers state,
// deflate decoded through a small window. Beside it the full read
// (BM_DocumentFromCube) decodes the table.
void BM_CheckDocumentPayload(benchmark::State& state) {
    int tableSize = 0;
    const std::string written = DocumentFromCube(vxai::CompressionAlgorithm(state.range(0)), 200, &tableSize);
    for (auto _ : state) {
        auto back = vxai::X01Doc::fromData(written.data(), written.size(), vxai::X01Dialect::eEffect,
                                           vxai::X01LUTRead::eChecked);
        if (!back || !back->lookLUT.value) {
            state.SkipWithError("the document's LUT does not check");
            return;
        }
        benchmark::DoNotOptimize(back);
    }
    state.counters["document_MB"] = double(written.size()) / 1e6;
}
BENCHMARK(BM_CheckDocumentPayload)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
