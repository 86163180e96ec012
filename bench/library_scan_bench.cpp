// The look library's start-up scan: the metadata of 2,000 show-look documents
// (1,800 in the library folder, 200 in the user's), each carrying a 17-point
// look LUT, read in parallel by PreParseLookFolders. Counters: documents per
// second and the folders' size on disk.
#include "Core/LUTCache.h"  // before BenchLooks.h, which names the document extension

#include "BenchLooks.h"
#include "BenchMachine.h"

#include "ui/library/PreParseReferenceFolders.h"

#include <Util/UUID.h>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
constexpr int kLibraryDocs = 1800;
constexpr int kUserDocs = 200;

struct Library {
    fs::path root;
    std::uintmax_t bytes = 0;

    Library() {
        root = fs::temp_directory_path() / ("vxai_library_scan_bench_" + vxai::GenerateUUID());
        const vxai::X01LUT lut = vxai::bench::Warp(17, 0.2f);
        for (int i = 0; i < kLibraryDocs + kUserDocs; ++i) {
            const fs::path folder = root / (i < kLibraryDocs ? "Showlook" : "UserShowlooks");
            const std::string uid = vxai::GenerateUUID();
            vxai::bench::WriteDoc(folder, uid.c_str(), lut);
        }
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file()) bytes += entry.file_size();
    }
    ~Library() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    QDir dir(const char* name) const { return QDir(QString::fromStdString((root / name).string())); }
};

Library& Shared() {
    static Library library;
    return library;
}

void BM_PreParseLookFolders(benchmark::State& state) {
    vxai::bench::DescribeMachine();
    Library& library = Shared();
    std::size_t found = 0;
    for (auto _ : state) {
        const auto table = vxai::PreParseLookFolders(library.dir("Showlook"), library.dir("UserShowlooks"), false);
        found = table.size();
        benchmark::DoNotOptimize(found);
    }
    if (found != kLibraryDocs + kUserDocs)
        state.SkipWithError(("the table holds " + std::to_string(found) + " documents").c_str());
    state.counters["docs_per_s"] =
        benchmark::Counter(double(kLibraryDocs + kUserDocs), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["folder_MiB"] = double(library.bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_PreParseLookFolders)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
