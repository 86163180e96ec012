// Kernels of the GPU compute layer (CPU compute backend) on 1920x1080 and
// 3840x2160 RGBA32F frames: real time per frame and Mpixel/s.
//
// "ColorPipelineComputeShader/all" runs every stage: gamut limit (three 33^3
// LUTs), CDL, input transform (33^3), pre-process (33^3), crunch, baked CDL,
// temperature, subtractive, push/pull, saturation, contrast (1D, 1024),
// negative, print and post-process (65^3 each), global mix, blend, output
// transform (33^3). VXAI_GPU_THREADS sets the device's thread count;
// VXAI_GPU_VECTORS=avx2 (or sse2) runs the colour kernels' narrower copy on a
// wider processor.

#include "GPU/ComputePass.h"
#include "GPU/Context.h"
#include "GPU/Compute.h"
#include "GPU/Sampler.h"
#include "GPU/Texture.h"

#include "BenchFrames.h"
#include "BenchMachine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>

#include <sys/resource.h>

namespace {

using namespace vxai;
using namespace vxai::gpu;

// Created on first use and shared by every benchmark here. The constructor of Luts calls this
// function, so the context is finished before the tables are and is destroyed after them.
Context& TheContext() {
    static Context context = std::move(*Context::create());
    return context;
}

// A frame like a picture (BenchFrames.h).
Texture RandomFrame(glm::ivec2 size) {
    const std::vector<glm::vec4> px = vxai::bench::PictureFrame(size.x, size.y);
    auto t = Texture::create2D(TheContext(), TexelFormat::RGBA32F, 1, size);
    t->write(std::as_bytes(std::span(px)));
    return std::move(*t);
}

// A smooth, non-identity LUT so that lookups touch the whole table.
Texture MakeLut3D(int n, float twist) {
    // Four floats per entry, with red varying fastest and blue slowest. For n = 33, the entry r =
    // 1, g = 2, b = 3 starts at float ((3 * 33 + 2) * 33 + 1) * 4 = 13336. A 65^3 table takes
    // about 4.4 MB.
    std::vector<float> data(size_t(n) * n * n * 4);
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                float* e = &data[((size_t(b) * n + g) * n + r) * 4];
                // Dividing by n - 1 puts the last index at exactly 1, so n must be at least 2.
                const float fr = r / float(n - 1), fg = g / float(n - 1), fb = b / float(n - 1);
                // Each channel is shifted by a sine of another one, by at most `twist`. Entries
                // can therefore fall slightly outside 0..1, and a twist of 0 would give the
                // identity.
                e[0] = fr + twist * std::sin(6.0f * fg);
                e[1] = fg + twist * std::sin(6.0f * fb);
                e[2] = fb + twist * std::sin(6.0f * fr);
                e[3] = 1.0f;
            }
    auto t = Texture::create3D(TheContext(), TexelFormat::RGBA32F, 1, {n, n, n});
    t->write(std::as_bytes(std::span(data)));
    return std::move(*t);
}

// A smooth S-curve, x * x * (3 - 2x), the same in all three colour channels: 0, 0.5 and 1 map to
// themselves and 0.25 becomes 0.15625. As above, n must be at least 2.
Texture MakeLut1D(int n) {
    std::vector<float> data(size_t(n) * 4);
    for (int i = 0; i < n; ++i) {
        const float x = i / float(n - 1);
        for (int c = 0; c < 3; ++c) data[size_t(i) * 4 + c] = x * x * (3.0f - 2.0f * x);
        data[size_t(i) * 4 + 3] = 1.0f;
    }
    auto t = Texture::create1D(TheContext(), TexelFormat::RGBA32F, 1, n);
    t->write(std::as_bytes(std::span(data)));
    return std::move(*t);
}

// Writes the bytes of `v` at a byte offset. The argument's type sets the width: 1u and 1.1f fill
// four bytes, while a plain 1.1 would fill eight and run into the next field. The block must
// already reach offset + sizeof v; memcpy makes the alignment of the offset irrelevant.
template <class T>
void Put(std::vector<std::byte>& block, size_t offset, T v) {
    std::memcpy(block.data() + offset, &v, sizeof v);
}

// Three rows of 16 bytes, at 0, 16 and 32, each with one float per colour channel. The fourth slot
// of the last row, at 44, holds a value of its own; those at 12 and 28 stay zero, since the vector
// starts zeroed.
std::vector<std::byte> SopBlock() {
    std::vector<std::byte> b(48);
    for (int c = 0; c < 3; ++c) {
        Put(b, 0 + 4 * c, 1.1f);
        Put(b, 16 + 4 * c, 0.02f);
        Put(b, 32 + 4 * c, 0.9f);
    }
    Put(b, 44, 1.2f);
    return b;
}

// The first 48 bytes are the SopBlock, followed by four floats at 48 to 60. From 64 on come 32-bit
// flags, all set to 1. Each flag from 68 to 140 is followed by its float four bytes later: the
// flag at 76 goes with 300 at 80, the one at 140 with 0.8 at 144. Bytes 148 to 159 stay zero.
std::vector<std::byte> CMBlockAllOn() {
    std::vector<std::byte> b(160);
    const auto sop = SopBlock();
    std::memcpy(b.data(), sop.data(), 48);
    Put(b, 48, 1.1f), Put(b, 52, 0.9f), Put(b, 56, 1.05f), Put(b, 60, 1.0f);
    for (size_t flag : {64, 68, 76, 84, 92, 100, 108, 116, 124, 132, 140}) Put(b, flag, 1u);
    Put(b, 72, 0.7f), Put(b, 80, 300.0f), Put(b, 88, 1.2f), Put(b, 96, 0.2f), Put(b, 104, 0.5f);
    Put(b, 112, 0.4f), Put(b, 120, 0.5f), Put(b, 128, 0.5f), Put(b, 136, 0.5f), Put(b, 144, 0.8f);
    return b;
}

// Floats and 32-bit integers share this block, so the suffix of each literal matters. The integer
// at 16 is 0, those at 12, 20, 24 and 32 are 1, and bytes 36 to 47 stay zero.
std::vector<std::byte> FlagsAllOn() {
    std::vector<std::byte> b(48);
    Put(b, 0, 0.8f), Put(b, 4, 0.8f), Put(b, 8, 0.8f);
    Put(b, 12, 1u), Put(b, 16, 0u), Put(b, 20, 1u), Put(b, 24, 1u), Put(b, 28, 0.9f), Put(b, 32, 1u);
    return b;
}

// Tables shared by the kernels below. Separate textures make the stages of a full grade read
// separate memory: the three 65^3 tables alone come to about 13 MB. BM_FullGrade still binds
// `lut33a` to two names and `gamut` to three.
struct Luts {
    Texture lut33a = MakeLut3D(33, 0.05f);
    Texture lut33b = MakeLut3D(33, 0.03f);
    Texture lut65a = MakeLut3D(65, 0.04f);
    Texture lut65b = MakeLut3D(65, 0.02f);
    Texture lut65c = MakeLut3D(65, 0.01f);
    Texture gamut = MakeLut3D(33, 0.02f);
    Texture lut1D = MakeLut1D(1024);
    Sampler sampler = std::move(*Sampler::create(TheContext(), true, Sampler::Filter::Nearest, Sampler::Filter::Nearest,
                                                 Sampler::AddressMode::ClampToEdge, Sampler::AddressMode::ClampToEdge,
                                                 Sampler::AddressMode::ClampToEdge));
};

Luts& TheLuts() {
    static Luts luts;
    return luts;
}

using Binder = std::function<void(ComputePass&, const Texture& input, const Texture& output)>;

// CPU time of the whole process (every device thread), in ns.
double ProcessCpuNs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Sums user and system time. Seconds are scaled by 1e9 and microseconds by 1e3, so 1 s and 500
    // us give 1,000,500,000 ns.
    return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e9 +
           (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) * 1e3;
}

// Besides real time: "cpu_ns/pixel", the CPU time of all device threads per
// pixel. On a loaded machine real time says more about the other programs
// than about the kernel; CPU per pixel much above the single-thread figure
// (VXAI_GPU_THREADS=1) means threads contend for caches or cores. Idle
// workers spin briefly after each frame, which adds a little.
// The kernel from `input` into `output`, over the output's texels.
void RunKernelOn(benchmark::State& state, const char* kernel, const Binder& bind, const Texture& input,
                 Texture& output) {
    // The size comes from the output because the input may be smaller: BM_EmbedViewer draws a
    // 1778x1000 picture into a 1920x1000 viewer.
    const glm::ivec2 size(output.size().x, output.size().y);
    Context& context = TheContext();
    const double cpu0 = ProcessCpuNs();
    for (auto _ : state) {
        // A new pass is created and bound for each frame, so that cost is part of the measured
        // time.
        auto pass = ComputePass::create(context, kernel);
        bind(*pass, input, output);
        // Waits for the kernel to finish; without the wait the loop would time only the
        // submission.
        if (!pass->dispatchAndAwait(size)) state.SkipWithError("kernel failed");
    }
    const double cpu = ProcessCpuNs() - cpu0;
    const double pixels = double(size.x) * size.y;
    // The library multiplies this by the iteration count and divides by the elapsed time: 2.0736
    // Mpixel per 1080p frame at 4 ms each gives about 518 Mpixel/s.
    state.counters["Mpixel/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    // Guards the division when no iteration ran. Eight threads busy for 4 ms on a 1080p frame use
    // 32 ms of CPU, or about 15.4 ns per pixel.
    if (state.iterations() > 0) state.counters["cpu_ns/pixel"] = cpu / (double(state.iterations()) * pixels);
}

// The kernel over a float frame of the benchmark's size, into another.
void RunKernel(benchmark::State& state, const char* kernel, const Binder& bind) {
    // The benchmark's two arguments are width and height. Input and output are separate textures
    // made before the loop, so each iteration reads the same unchanged frame.
    const glm::ivec2 size(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    Texture input = RandomFrame(size);
    auto output = Texture::create2D(TheContext(), TexelFormat::RGBA32F, 1, size);
    RunKernelOn(state, kernel, bind, input, *output);
}

void BM_FullGrade(benchmark::State& state) {
    Luts& l = TheLuts();
    const auto flags = FlagsAllOn();
    const auto cm = CMBlockAllOn();
    const auto sop = SopBlock();
    // The lambda holds the blocks by reference, which works because RunKernel calls it only before
    // returning. The strings name the kernel's bindings.
    RunKernel(state, "ColorPipelineComputeShader", [&](ComputePass& p, const Texture& in, const Texture& out) {
        p.setTexture(in, "inputFrame");
        p.setTexture(out, "outputFrame");
        p.setBytes(flags, "renderFlagsData");
        p.setTexture(l.lut33a, "idt");
        p.setTexture(l.lut33b, "odt");
        p.setTexture(l.lut33a, "cm_preP");
        p.setTexture(l.lut65a, "cm_ng");
        p.setTexture(l.lut1D, "cm_pc");
        p.setTexture(l.lut65b, "cm_pg");
        p.setTexture(l.lut65c, "cm_postP");
        p.setTexture(l.gamut, "gamutLimit_r");
        p.setTexture(l.gamut, "gamutLimit_g");
        p.setTexture(l.gamut, "gamutLimit_b");
        p.setBytes(cm, "cmParamsData");
        p.setBytes(sop, "sopData");
        p.setSampler(l.sampler, "lutSampler1D");
        p.setSampler(l.sampler, "lutSampler3D");
    });
}

// One lookup in a 65^3 table of about 4.4 MB. BM_Apply1DLUT is the contrast, with a table of only
// 16 KB.
void BM_Apply3DLUT(benchmark::State& state) {
    RunKernel(state, "Apply3DLUTShader", [](ComputePass& p, const Texture& in, const Texture& out) {
        p.setTexture(in, "inputFrame");
        p.setTexture(out, "outputFrame");
        p.setTexture(TheLuts().lut65a, "lut3D");
    });
}

void BM_Apply1DLUT(benchmark::State& state) {
    RunKernel(state, "Apply1DLUTShader", [](ComputePass& p, const Texture& in, const Texture& out) {
        p.setTexture(in, "inputFrame");
        p.setTexture(out, "outputFrame");
        p.setTexture(TheLuts().lut1D, "lut1D");
    });
}

// Uses the same values as the "sopData" block of BM_FullGrade, so this stage can be set against
// the whole grade.
void BM_ApplySOP(benchmark::State& state) {
    const auto sop = SopBlock();
    RunKernel(state, "ApplySOPShader", [&](ComputePass& p, const Texture& in, const Texture& out) {
        p.setTexture(in, "inputFrame");
        p.setTexture(out, "outputFrame");
        p.setBytes(sop, "sopData");
    });
}

void BM_ApplyGamutLimit(benchmark::State& state) {
    // Three floats, the same 0.8 limits that FlagsAllOn puts at its start; the last four bytes
    // stay zero.
    std::vector<std::byte> limits(16);
    Put(limits, 0, 0.8f), Put(limits, 4, 0.8f), Put(limits, 8, 0.8f);
    RunKernel(state, "ApplyGamutLimitShader", [&](ComputePass& p, const Texture& in, const Texture& out) {
        p.setTexture(in, "inputFrame");
        p.setTexture(out, "outputFrame");
        for (const char* n : {"gamutLimit_r", "gamutLimit_g", "gamutLimit_b"}) p.setTexture(TheLuts().gamut, n);
        p.setBytes(limits, "gamutLimitData");
    });
}

// Binds the same parameter block and the same five tables as BM_FullGrade does under the cm names,
// which makes the two times comparable.
void BM_ApplyCMParams(benchmark::State& state) {
    const auto cm = CMBlockAllOn();
    RunKernel(state, "ApplyCMParamsShader", [&](ComputePass& p, const Texture& in, const Texture& out) {
        Luts& l = TheLuts();
        p.setTexture(in, "inputFrame");
        p.setTexture(out, "outputFrame");
        p.setBytes(cm, "cmParamsData");
        p.setTexture(l.lut33a, "cm_preP");
        p.setTexture(l.lut65a, "cm_ng");
        p.setTexture(l.lut1D, "cm_pc");
        p.setTexture(l.lut65b, "cm_pg");
        p.setTexture(l.lut65c, "cm_postP");
    });
}

void BM_Mix(benchmark::State& state) {
    std::vector<std::byte> blend(4);
    Put(blend, 0, 0.3f);
    RunKernel(state, "MixShader", [&](ComputePass& p, const Texture& in, const Texture& out) {
        // Both sides are the same texture, so the figure does not include the memory traffic of a
        // second input frame.
        p.setTexture(in, "lhs");
        p.setTexture(in, "rhs");
        p.setTexture(out, "outputFrame");
        p.setBytes(blend, "blendData");
    });
}

// An image operation over a random frame of the benchmark's size, timed call
// by call.
template <class Op>
void RunImageOp(benchmark::State& state, Op op) {
    const glm::ivec2 size(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    Texture input = RandomFrame(size);
    // The result is dropped at the end of each iteration, so releasing it is timed along with the
    // operation.
    for (auto _ : state) benchmark::DoNotOptimize(op(input, size));
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(size.x) * size.y / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Convert(benchmark::State& state) {
    RunImageOp(state, [](const Texture& input, glm::ivec2 size) {
        return input.convertTo(TheContext(), TexelFormat::RGBA8UB);
    });
}

void BM_GrayScale(benchmark::State& state) {
    RunImageOp(state, [](const Texture& input, glm::ivec2 size) { return ComputeGrayScaleImage(TheContext(), input); });
}

// Halves each side, 1920x1080 to 960x540, while Mpixel/s still counts the pixels of the input.
// BM_LanczosHalf uses the same sizes, so the two can be compared directly.
void BM_KeepMaxHalf(benchmark::State& state) {
    RunImageOp(state, [](const Texture& input, glm::ivec2 size) {
        return ComputeRescaledImageKeepMax(TheContext(), input, size / 2);
    });
}

void BM_MeanAndVariance(benchmark::State& state) {
    RunImageOp(state, [](const Texture& input, glm::ivec2 size) {
        return ComputeMeanAndVariance<glm::vec4>(TheContext(), input, {});
    });
}

void BM_LanczosHalf(benchmark::State& state) {
    RunImageOp(state, [](const Texture& input, glm::ivec2 size) {
        return ComputeRescaledImage(TheContext(), input, size / 2);
    });
}

// The player's picture (8-bit, at most 1920 x 1080, 16:9) set in a viewer of
// the benchmark's size, as the viewer shows it: a 1920 x 1000 viewer (full
// screen on a 1920 x 1080 display) letterboxes a 1778 x 1000 picture at its
// own scale; a 3840 x 2160 viewer enlarges the 1920 x 1080 picture twice.
void BM_EmbedViewer(benchmark::State& state) {
    const glm::ivec2 viewer(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // The cap of 1.0 keeps the picture from exceeding 1920x1080. For a 1920x1000 viewer the height
    // decides: 1000 / 1080 = 0.926, and 1777.8 rounds to a width of 1778.
    const double fit = std::min({1.0, viewer.x / 1920.0, viewer.y / 1080.0});
    const glm::ivec2 picture(static_cast<int>(std::lround(1920 * fit)), static_cast<int>(std::lround(1080 * fit)));
    // The smaller ratio keeps the whole picture inside the viewer: 1 for 1778x1000 in 1920x1000,
    // and 2 for 1920x1080 in 3840x2160.
    const glm::vec2 inner = glm::vec2(picture) * std::min(float(viewer.x) / picture.x, float(viewer.y) / picture.y);
    const auto input = RandomFrame(picture).convertTo(TheContext(), TexelFormat::RGBA8UB);
    auto output = Texture::create2D(TheContext(), TexelFormat::RGBA8UB, 1, viewer);
    std::vector<std::byte> block(64);
    Put(block, 0, glm::vec4(0, 0, 0, 1));
    Put(block, 16, inner);
    // Half of the leftover space on each side centres the picture: (1920 - 1778) / 2 = 71 pixels
    // left and right, 0 above and below. The preceding vec2 ends at byte 24, where this one
    // starts.
    Put(block, 24, (glm::vec2(viewer) - inner) * 0.5f);
    Put(block, 32, glm::vec4(0, 0, 1, 1));
    Put(block, 48, int32_t{0});
    // Calls RunKernelOn directly, since RunKernel would make input and output the same size and
    // both in float.
    RunKernelOn(state, "EmbedTextureKeepRatioShader", [&](ComputePass& p, const Texture& in, const Texture& out) {
        p.setTexture(in, "inTexture");
        p.setTexture(out, "outTexture");
        p.setBytes(block, "inputParams");
    }, *input, *output);
}

// Real time is the base for the rates because the kernels run on the device's threads, which the
// calling thread's CPU time would not show.
void Frames(benchmark::internal::Benchmark* b) {
    b->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_FullGrade)->Apply(Frames);
BENCHMARK(BM_Apply3DLUT)->Apply(Frames);
BENCHMARK(BM_Apply1DLUT)->Apply(Frames);
BENCHMARK(BM_ApplySOP)->Apply(Frames);
BENCHMARK(BM_ApplyGamutLimit)->Apply(Frames);
BENCHMARK(BM_ApplyCMParams)->Apply(Frames);
BENCHMARK(BM_Mix)->Apply(Frames);
BENCHMARK(BM_Convert)->Apply(Frames);
BENCHMARK(BM_GrayScale)->Apply(Frames);
BENCHMARK(BM_KeepMaxHalf)->Apply(Frames);
BENCHMARK(BM_MeanAndVariance)->Apply(Frames);
BENCHMARK(BM_LanczosHalf)->Apply(Frames);
// Has its own sizes: a height of 1000 instead of 1080 gives the case with bars at the sides.
BENCHMARK(BM_EmbedViewer)->Args({1920, 1000})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return vxai::bench::RunBenchmarks(argc, argv); }
