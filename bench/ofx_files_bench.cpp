// The OFX plug-in's file side: baking the current grade (every wheel and
// saturation on) into a 65-point LUT and writing it as .cube text, and the
// reference library's load of 50 X02 references (1920 x 1080 pictures, 25 in
// each folder): decode, shrink to 280 x 158, grade with each document's own
// grade and pad, on every hardware thread. Times are ms per export or load.
#include "BenchMachine.h"
#include "Image.h"
#include "LUTCache.h"
#include "LUTLoader.h"
#include "PluginLog.h"
#include "PluginParams.h"
#include "files/FileActions.h"
#include "library/LibraryWindow.h"

#include "Util/Base64.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path BenchRoot() {
    static const fs::path root = [] {
        const fs::path dir = fs::temp_directory_path() / ("vxai_ofx_files_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        setenv("VXAI_SHARED_DIR", (dir / "shared").c_str(), 1);
        g_pluginPath = (fs::canonical("/proc/self/exe").parent_path().parent_path() /
                        "OFX/Plugins/VexmereAiOfx.ofx.bundle").string();
        return dir;
    }();
    return root;
}

PluginParams Grade() {
    PluginParams p;
    p.inputColourSpace = p.outputColourSpace = 100;
    p.gain = 1.2f, p.gainEnabled = true;
    p.gamma = 0.9f, p.gammaEnabled = true;
    p.lift = 0.02f, p.liftEnabled = true;
    p.saturation = 0.2f, p.saturationEnabled = true;
    return p;
}

void BM_Export65CubeLUT(benchmark::State& state) {
    const fs::path file = BenchRoot() / "grade.cube";
    const PluginParams p = Grade();
    for (auto _ : state) {
        const std::vector<float> lattice = BakeLUT(p, 65);
        benchmark::DoNotOptimize(LUTLoader::save(file.string(), lattice, 65, LUT_3D));
    }
}
BENCHMARK(BM_Export65CubeLUT)->Unit(benchmark::kMillisecond)->UseRealTime();

void MakeLibrary(int count) {
    BenchRoot();
    const std::string user = getX02Path(UserReferences), vxai = getX02Path(VxaiReferences);
    std::vector<std::uint16_t> samples(std::size_t(1920) * 1080 * 4);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::uint16_t((i * 37) % 60000);
    const std::vector<std::uint8_t> png = Image(1920, 1080, samples.data()).encodePNG();
    std::vector<std::byte> bytes(png.size());
    std::memcpy(bytes.data(), png.data(), png.size());
    const std::string text = vxai::base64encode(bytes);
    for (int i = 0; i < count; ++i) {
        PluginParams p = Grade();
        p.refName = "ref" + std::to_string(i);
        LUTLoader::exportX02(p, text);
        if (i % 2) fs::rename(fs::path(user) / (p.refUid + ".x02"), fs::path(vxai) / (p.refUid + ".x02"));
    }
}

void BM_LibraryLoad50References(benchmark::State& state) {
    MakeLibrary(50);
    for (auto _ : state) {
        LibraryWindow library;
        library.loadThumbnails(true);
        benchmark::DoNotOptimize(library.userImages.size() + library.vxaiImages.size());
    }
}
BENCHMARK(BM_LibraryLoad50References)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return vxai::bench::RunBenchmarks(argc, argv, nullptr, [] {
        std::error_code ec;
        fs::remove_all(BenchRoot(), ec);
    });
}
