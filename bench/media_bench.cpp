// Decode throughput of the FFmpeg engine on H.264 and ProRes 422 HQ at 1080p
// and 2160p, to RGBA32F textures (and, at 1080p, to RGB48 CPU images), beside
// `ffmpeg -threads N -f null` decoding the same files in the same run, N being
// the processor's thread count; the ratios are printed at the end. The
// conversion kernel is also measured on its own.
//
// The clips are made once per run with the ffmpeg command line in a temporary
// folder. Counters: frames_per_second = decoded frames / wall time. Decoding
// runs at least 2 s per row, so that a loaded machine's swings average out.

#include <MediaEngine/media-engine.h>

#include <GPU/ComputePass.h>
#include <GPU/Context.h>
#include <GPU/Texture.h>

#include "BenchMachine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using vxai::MediaEngine::CreateFFmpegEngine;
using vxai::MediaEngine::MediaEngineDescriptor;

struct Clip {
    std::filesystem::path path;
    int frames = 0;
};

// Indexed by [prores][uhd].
struct Clips {
    std::filesystem::path dir;
    Clip clip[2][2];
};

bool Run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

const Clips& GetClips() {
    static const Clips clips = [] {
        Clips c;
        char tmpl[] = "/tmp/vxai_media_bench_XXXXXX";
        const char* dir = ::mkdtemp(tmpl);
        c.dir = dir != nullptr ? dir : "/tmp";
        for (int uhd = 0; uhd < 2; ++uhd) {
            const int frames = uhd ? 48 : 96;
            const std::string size = uhd ? "3840x2160" : "1920x1080";
            const std::string src =
                "-f lavfi -i testsrc2=s=" + size + ":r=24 -frames:v " + std::to_string(frames) + " ";
            Clip& h264 = c.clip[0][uhd];
            Clip& prores = c.clip[1][uhd];
            h264 = {c.dir / (size + "_h264.mp4"), frames};
            prores = {c.dir / (size + "_prores_hq.mov"), frames};
            Run("ffmpeg -nostdin -v error -y " + src + "-c:v libx264 -preset veryfast -pix_fmt yuv420p '" +
                h264.path.string() + "'");
            Run("ffmpeg -nostdin -v error -y " + src + "-c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le '" +
                prores.path.string() + "'");
        }
        return c;
    }();
    return clips;
}

const Clip& ClipFor(const benchmark::State& state) {
    return GetClips().clip[state.range(0) != 0][state.range(1) != 0];
}

int FfmpegThreads() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

vxai::gpu::Context* SharedContext() {
    static std::optional<vxai::gpu::Context> ctx = vxai::gpu::Context::create();
    return ctx ? &*ctx : nullptr;
}

// state.range(0): 0 H.264, 1 ProRes; range(1): 0 1080p, 1 2160p; range(2): 0
// RGB48 image, 1 RGBA32F texture.
void BM_EngineDecode(benchmark::State& state) {
    const Clip& clip = ClipFor(state);
    vxai::gpu::Context* ctx = state.range(2) == 1 ? SharedContext() : nullptr;
    if (state.range(2) == 1 && ctx == nullptr) {
        state.SkipWithError("no GPU context");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        auto engine = CreateFFmpegEngine();
        MediaEngineDescriptor d;
        d.path = clip.path;
        if (!engine->open(d)) {
            state.SkipWithError("cannot open clip");
            return;
        }
        const auto idx = engine->find_best_video_stream();
        if (!idx || !engine->start_reading(*idx, ctx, vxai::TexelFormat::RGBA32F)) {
            state.SkipWithError("cannot start reading");
            return;
        }
        while (auto frame = engine->read_next_frame()) {
            if (ctx != nullptr ? !frame->texture : !frame->image) {
                state.SkipWithError("frame without picture");
                return;
            }
            benchmark::DoNotOptimize(frame);
            ++frames;
        }
    }
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

// ffmpeg's own decode of the same file with as many threads as the processor
// has (frame threads).
void BM_FfmpegNull(benchmark::State& state) {
    const Clip& clip = ClipFor(state);
    const std::string cmd = "ffmpeg -nostdin -v error -threads " + std::to_string(FfmpegThreads()) + " -i '" +
                            clip.path.string() + "' -f null - ";
    double seconds = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!Run(cmd)) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        frames += clip.frames;
    }
    state.counters["frames_per_second"] = seconds > 0 ? static_cast<double>(frames) / seconds : 0.0;
}

BENCHMARK(BM_EngineDecode)
    ->ArgNames({"prores", "uhd", "texture"})
    ->Args({0, 0, 0})
    ->Args({0, 0, 1})
    ->Args({1, 0, 0})
    ->Args({1, 0, 1})
    ->Args({0, 1, 1})
    ->Args({1, 1, 1})
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FfmpegNull)
    ->ArgNames({"prores", "uhd"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The conversion kernel alone on one decoded picture's planes, as the engine
// binds them: state.range(0) 0 = 8-bit 4:2:0, 1 = 10-bit 4:2:2; state.range(1)
// the height (16:9). Counter: frames_per_second of conversion.
void BM_YcbcrKernel(benchmark::State& state) {
    vxai::gpu::Context* ctx = SharedContext();
    if (ctx == nullptr) {
        state.SkipWithError("no GPU context");
        return;
    }
    const bool wide = state.range(0) == 1;
    const glm::ivec2 size{static_cast<int>(state.range(1)) * 16 / 9, static_cast<int>(state.range(1))};
    const glm::ivec2 chroma{size.x / 2, wide ? size.y : size.y / 2};
    const vxai::TexelFormat format = wide ? vxai::TexelFormat::R16 : vxai::TexelFormat::R8;
    auto y = vxai::gpu::Texture::create2D(*ctx, format, 1, size);
    auto cb = vxai::gpu::Texture::create2D(*ctx, format, 1, chroma);
    auto cr = vxai::gpu::Texture::create2D(*ctx, format, 1, chroma);
    if (!y || !cb || !cr) {
        state.SkipWithError("no textures");
        return;
    }
    const int bytes = wide ? 2 : 1;
    std::vector<std::byte> plane(static_cast<size_t>(size.x) * size.y * bytes, std::byte{64});
    y->write(plane);
    plane.resize(static_cast<size_t>(chroma.x) * chroma.y * bytes);
    cb->write(plane);
    cr->write(plane);
    struct {
        float m[9] = {1, 0, 1.5f, 1, -0.2f, -0.5f, 1, 1.8f, 0};
        float offset[3] = {16, 128, 128};
        uint32_t clamp = 1;
    } params;
    for (auto _ : state) {
        auto out = vxai::gpu::Texture::create2D(*ctx, vxai::TexelFormat::RGBA32F, 1, size);
        auto pass = vxai::gpu::ComputePass::create(*ctx, "YcbcrToRGBA");
        if (!out || !pass) {
            state.SkipWithError("no pass");
            return;
        }
        pass->setTexture(*y, "inY");
        pass->setTexture(*cb, "inUV");
        pass->setTexture(*cr, "inCr");
        pass->setBytes(std::as_bytes(std::span(&params, 1)), "ycbcrParams");
        pass->setTexture(*out, "rgbaOut");
        if (!pass->dispatchAndAwait(size)) {
            state.SkipWithError("dispatch failed");
            return;
        }
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_YcbcrKernel)
    ->ArgNames({"10bit422", "height"})
    ->Args({0, 1080})
    ->Args({1, 1080})
    ->Args({0, 2160})
    ->Args({1, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A run's name without its "/min_time:..." part, as the ratios look it up.
std::string WithoutMinTime(std::string name) {
    const auto at = name.find("/min_time:");
    if (at != std::string::npos) name.erase(at, name.find('/', at + 1) - at);
    return name;
}

// Keeps each run's frames per second so that the ratios can be printed.
class RateReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> fps;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            auto it = r.counters.find("frames_per_second");
            if (r.run_type == Run::RT_Iteration && !r.error_occurred && it != r.counters.end())
                fps[WithoutMinTime(r.benchmark_name())] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    GetClips();
    RateReporter reporter;
    const int status = vxai::bench::RunBenchmarks(argc, argv, &reporter, [&] {
        auto get = [&](const std::string& name) {
            auto it = reporter.fps.find(name);
            return it == reporter.fps.end() ? 0.0 : it->second;
        };
        std::printf("\nEngine against ffmpeg -threads %d -f null on the same file in this run:\n", FfmpegThreads());
        for (int uhd = 0; uhd < 2; ++uhd) {
            for (int prores = 0; prores < 2; ++prores) {
                const std::string clip = "prores:" + std::to_string(prores) + "/uhd:" + std::to_string(uhd);
                const double ffmpeg = get("BM_FfmpegNull/" + clip + "/real_time");
                for (int texture = 1; texture >= 0; --texture) {
                    const double ours =
                        get("BM_EngineDecode/" + clip + "/texture:" + std::to_string(texture) + "/real_time");
                    if (ffmpeg > 0 && ours > 0)
                        std::printf("  %-6s %-5s to %-7s %7.1f fps | ffmpeg %7.1f fps | ratio %.2f\n",
                                    prores ? "ProRes" : "H.264", uhd ? "2160p" : "1080p", texture ? "texture" : "image",
                                    ours, ffmpeg, ours / ffmpeg);
                }
            }
        }
    });
    std::error_code ec;
    std::filesystem::remove_all(GetClips().dir, ec);
    return status;
}
