// FCPXML export and the timeline's start times, on projects imported from an
// FCPXML of one asset and N one-second clips (1,200 and 12,000): the
// export writes a grade on every clip of the stored document, the start times
// are those `vxai-project summary` prints. Both should grow in proportion to
// the clips. Counters: clips per second, the written text's size.
#include "project-state/ProjectState.h"
#include "project-state/fcp/VxaiToFcp.h"

#include <Util/UUID.h>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string ManyClips(int n) {
    std::string text = fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n<fcpxml version=\"1.10\">\n<resources>\n"
        "<format id=\"r1\" frameDuration=\"1/24s\" width=\"320\" height=\"180\"/>\n"
        "<asset id=\"r2\" name=\"C003\" uid=\"43CE71415CC557749E7F7BF6828730B2\" start=\"0s\" duration=\"3600s\" "
        "hasVideo=\"1\" format=\"r1\">\n<media-rep kind=\"original-media\" src=\"file:///nonexistent/C003.mov\"/>\n"
        "</asset>\n</resources>\n<library><event name=\"E\"><project name=\"P\"><sequence format=\"r1\" "
        "duration=\"{}s\" tcStart=\"0s\">\n<spine>\n",
        n);
    for (int i = 0; i < n; ++i)
        text += fmt::format("<asset-clip ref=\"r2\" offset=\"{}s\" start=\"{}s\" duration=\"1s\"/>\n", i, i % 3000);
    return text + "</spine>\n</sequence></project></event></library>\n</fcpxml>\n";
}

const vxai::ProjectState& Project(int clips) {
    static std::map<int, vxai::ProjectState> projects;
    auto it = projects.find(clips);
    if (it == projects.end()) {
        auto imported = vxai::ImportFcpxml(ManyClips(clips));
        if (!imported) throw std::runtime_error(imported.error());
        it = projects.emplace(clips, std::move(imported->project)).first;
    }
    return it->second;
}

void BM_ExportFcpxml(benchmark::State& state) {
    const int clips = int(state.range(0));
    const vxai::ProjectState& project = Project(clips);
    const fs::path out = fs::temp_directory_path() / ("vxai_fcpxml_bench_" + vxai::GenerateUUID() + ".fcpxml");
    for (auto _ : state) {
        vxai::VxaiToFcp writer(out, "bench");
        if (!writer.exportToFile(project) || writer.unmatchedShotCount() != 0) state.SkipWithError("export failed");
    }
    std::error_code ec;
    state.counters["clips/s"] = benchmark::Counter(double(clips), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB"] = double(fs::file_size(out, ec)) / 1e6;
    fs::remove(out, ec);
}
BENCHMARK(BM_ExportFcpxml)->Arg(1200)->Arg(12000)->Unit(benchmark::kMillisecond);

void BM_ShotStartTimes(benchmark::State& state) {
    const int clips = int(state.range(0));
    const vxai::ProjectState& project = Project(clips);
    const vxai::DurationAndFrameRate start{vxai::Rational(3600, 1), vxai::Rational(1, 1)};
    for (auto _ : state) benchmark::DoNotOptimize(project.shotStartTimes(start));
    state.counters["clips/s"] = benchmark::Counter(double(clips), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ShotStartTimes)->Arg(1200)->Arg(12000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
