// CDL extraction: pass 0 at 1080p and 2160p (working-space and perceptual
// fits), and the four version passes. Solver progress is sent to /dev/null
// while an extraction runs.

#include "Core/ColorMatching.h"
#include "Core/ExtractCDL.h"
#include "Core/SolverGrades.h"
#include "CPUImage/CPUImage.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

namespace {

// Redirects file descriptor 1 itself, so output from any thread or library that writes to it is
// dropped too, for as long as the object lives.
class Quiet {
public:
    Quiet() {
        // Text buffered before the switch would otherwise be flushed later, into /dev/null.
        std::fflush(stdout);
        _saved = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::close(null);
        }
    }
    ~Quiet() {
        // Pushes what the solver left in the buffer into /dev/null before the descriptor is
        // restored; without it that text would appear on the real output.
        std::fflush(stdout);
        if (_saved >= 0) {
            ::dup2(_saved, 1);
            ::close(_saved);
        }
    }

private:
    int _saved = -1;
};

// A graded pair in CIE XYZ: smooth ramps over hue and lightness plus random
// flat patches (working-space values 0.05..0.9), and the same picture graded.
struct Pair {
    std::unique_ptr<vxai::CPUImage> source, target;
};

// Both sides must exceed 16 pixels, since the patch origins are drawn modulo w - 16 and h - 16.
Pair MakePair(int w, int h) {
    std::vector<glm::vec3> px(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float fx = float(x) / float(w - 1), fy = float(y) / float(h - 1);
            // One full turn of hue across the width; lightness runs from 0.15 in the top row to
            // 0.80 in the bottom one.
            const float hue = fx * 6.2831853f, light = 0.15f + 0.65f * fy;
            const float sat = 0.04f + 0.08f * (0.5f + 0.5f * std::sin(fx * 9.0f + fy * 4.0f));
            // The channels sit a third of a turn apart. As sat lies in 0.04..0.12, the raw values
            // span about 0.03 to 0.92, so the clamp trims only the extremes.
            px[std::size_t(y) * w + x] = glm::clamp(
                glm::vec3{light + sat * std::cos(hue), light + sat * std::cos(hue - 2.094f),
                          light + sat * std::cos(hue + 2.094f)},
                0.05f, 0.9f);
        }
    }
    // The fixed seed gives the same patches in each run, so timings stay comparable.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0.12f, 0.82f);
    // One 16 x 16 patch per 1024 pixels: 2025 patches at 1920 x 1080, covering at most a quarter
    // of the picture, less where they overlap.
    for (int p = 0; p < (w * h) / 1024; ++p) {
        const int x0 = int(rng() % unsigned(w - 16)), y0 = int(rng() % unsigned(h - 16));
        const glm::vec3 c{u(rng), u(rng), u(rng)};
        for (int y = y0; y < y0 + 16; ++y)
            for (int x = x0; x < x0 + 16; ++x) px[std::size_t(y) * w + x] = c;
    }
    vxai::optimize::LGG3Sat grade;
    grade.lift = {0.02, -0.01, 0.03};
    grade.gamma = {1.05, 0.95, 1.0};
    grade.gain = {1.1, 1.0, 0.92};
    grade.saturation = 0.9;
    std::vector<glm::vec3> graded;
    graded.reserve(px.size());
    for (const auto& p : px) graded.push_back(grade.apply(p, true));
    auto toXYZ = [&](const std::vector<glm::vec3>& v) {
        auto img = vxai::CPUImage::createFromRGBPixels(v, {w, h});
        return vxai::ConverToCIEXYZD65(*img, vxai::kWorkingSpaceName);
    };
    return {toXYZ(px), toXYZ(graded)};
}

// Pairs are built on first use and kept until exit, so benchmarks of one size share them.
// References stay valid as the map grows, because std::map doesn't move its elements.
const Pair& PairOfSize(int w, int h) {
    static std::map<std::pair<int, int>, Pair> pairs;
    auto it = pairs.find({w, h});
    if (it == pairs.end()) it = pairs.emplace(std::make_pair(w, h), MakePair(w, h)).first;
    return it->second;
}

bool LoadConfig() {
    // Runs once; a failure is remembered as well, and later benchmarks skip without a retry.
    static const bool ok = [] {
        auto path = vxai::DefaultOCIOConfigPath();
        return path && vxai::InitializeOIIO(*path);
    }();
    return ok;
}

void RunExtraction(benchmark::State& state, int w, int h, vxai::ExtractionParams params) {
    if (!LoadConfig()) {
        state.SkipWithError("config.ocio not found among the resources");
        return;
    }
    // Fetched ahead of the loop, so building the pair is not timed.
    const Pair& pair = PairOfSize(w, h);
    for (auto _ : state) {
        // The extraction is given its images by move, so each iteration needs fresh clones, made
        // with the clock stopped.
        state.PauseTiming();
        auto src = pair.source->clone();
        auto tgt = pair.target->clone();
        state.ResumeTiming();
        // Scoped to the iteration, so standard output is back before the benchmark library prints
        // its results.
        Quiet quiet;
        auto result = vxai::ExtractCDLOrError({std::move(src), {}}, {std::move(tgt), {}}, params);
        if (!result) state.SkipWithError(result.error().c_str());
        benchmark::DoNotOptimize(result);
    }
    state.counters["pixels"] = double(w) * h;
}

void BM_ExtractCDL_1080p(benchmark::State& state) { RunExtraction(state, 1920, 1080, {}); }
void BM_ExtractCDL_2160p(benchmark::State& state) { RunExtraction(state, 3840, 2160, {}); }

void BM_ExtractCDL_Perceptual_1080p(benchmark::State& state) {
    vxai::ExtractionParams params;
    params.firstPassMetric = 2;
    RunExtraction(state, 1920, 1080, params);
}

// Pass 0 plus the four version passes: the difference to BM_ExtractCDL_1080p
// is the version passes' time.
void BM_ExtractCDL_WithVersions_1080p(benchmark::State& state) {
    vxai::ExtractionParams params;
    params.computeVersions = true;
    RunExtraction(state, 1920, 1080, params);
}
void BM_ExtractCDL_WithVersions_2160p(benchmark::State& state) {
    vxai::ExtractionParams params;
    params.computeVersions = true;
    RunExtraction(state, 3840, 2160, params);
}

// Wall time is reported because the default, the main thread's CPU time, would miss work done on
// other threads.
BENCHMARK(BM_ExtractCDL_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractCDL_2160p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractCDL_Perceptual_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractCDL_WithVersions_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractCDL_WithVersions_2160p)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
