// The OFX plug-in's frame: 1920 x 1080 float RGBA with every grading stage
// on (gamut limits, crunch, the wheels, temperature, subtractive, push/pull,
// saturation, the four look LUTs, the reference picture, a display output),
// graded by the CPU kernel in row bands on every hardware thread, as the
// render path runs it, and by the OpenCL kernel on the first OpenCL device
// (pocl). The Host* rows render the same kind of frame through the built
// bundle, loaded by the test host's session (the host's questions before the
// render, the parameter snapshot, the render block, the processor's bands or
// the OpenCL queue, the captures); their time includes the host making the
// input picture (a ramp). The time column is ms per frame (ms per instance for
// BM_HostInstanceCreation); the CPU model and the OpenCL device are printed
// above the table.
#include "BenchMachine.h"
#include "Session.h"
#include "ColorSpaceMappings.h"
#include "LUTCache.h"
#include "OpenCLRender.h"
#include "PixelKernel.h"
#include "PluginParams.h"
#include "RenderParams.h"

#include <CL/cl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

std::vector<float> Warp3D(unsigned n) {
    std::vector<float> d;
    for (unsigned b = 0; b < n; ++b)
        for (unsigned g = 0; g < n; ++g)
            for (unsigned r = 0; r < n; ++r) {
                const float p[3] = {float(r) / (n - 1), float(g) / (n - 1), float(b) / (n - 1)};
                for (int c = 0; c < 3; ++c) d.push_back(0.8f * std::pow(p[c], 1.2f) + 0.2f * p[(c + 1) % 3]);
            }
    return d;
}

struct Setup {
    std::vector<float> source, destination, lut33, lut65, curve;
    std::vector<std::uint16_t> reference, unprocessed, processed;
    RenderParams block;
    Setup() {
        loadMappings();
        // The bundle of this build, for the gamut-limit and display LUTs.
        const auto exe = std::filesystem::canonical("/proc/self/exe").parent_path();
        g_pluginPath = (exe.parent_path() / "OFX/Plugins/VexmereAiOfx.ofx.bundle").string();
        PluginParams p;
        p.inputColourSpace = 100;
        p.outputColourSpace = 2220;
        p.gamutLimitREnabled = p.gamutLimitGEnabled = p.gamutLimitBEnabled = true;
        p.gamutLimitR = p.gamutLimitG = p.gamutLimitB = 0.5f;
        p.liftEnabled = p.gammaEnabled = p.gainEnabled = p.printerLightEnabled = true;
        p.lift = 0.02f;
        p.gamma = 1.1f;
        p.gain = 1.05f;
        p.printerLight = 0.01f;
        p.crunchEnabled = true;
        p.crunchAmount = 0.3f;
        p.temperatureEnabled = p.cmyEnabled = p.pushPullLightEnabled = true;
        p.temperature = 250;
        p.cmyAmount = 1;
        p.cmyC = 1.1f;
        p.pushPullLight = 1.1f;
        p.matchSaturation = 0.1f;
        p.globalBlendEnabled = true;
        p.globalBlend = 0.8f;
        if (!preprocessParams(p, kWidth, kHeight, block)) block = RenderParams{};
        lut33 = Warp3D(33);
        lut65 = Warp3D(65);
        for (int i = 0; i < 1024; ++i) {
            const float x = i / 1023.0f;
            curve.insert(curve.end(), {x * x * (3 - 2 * x), x, std::sqrt(x)});
        }
        block.contrastLUT = curve.data();
        block.contrastSize = 1024;
        block.contrastMix = 0.5f;
        block.negativeLUT = lut33.data();
        block.negativeSize = 33;
        block.negativeMix = 0.5f;
        block.printLUT = lut65.data();
        block.printSize = 65;
        block.printMix = 0.6f;
        block.postProcessLUT = lut33.data();
        block.postProcessSize = 33;
        block.postProcessMix = 0.4f;
        reference.assign(std::size_t(480) * 270 * 4, 30000);
        block.referenceImage = reference.data();
        block.referenceBytes = std::uint32_t(reference.size() * 2);
        block.referenceWidth = 480;
        block.referenceHeight = 270;
        block.referenceCorner = 1;
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        source.resize(std::size_t(kWidth) * kHeight * 4);
        for (float& v : source) v = u(rng);
        destination.resize(source.size());
        unprocessed.resize(source.size());
        processed.resize(source.size());
        block.unprocessedCapture = unprocessed.data();
        block.processedCapture = processed.data();
    }
};

Setup& Frame() {
    static Setup setup;
    return setup;
}

void BM_CpuFrame(benchmark::State& state) {
    Setup& s = Frame();
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    for (auto _ : state) {
        std::vector<std::thread> bands;
        const int per = (kHeight + int(threads) - 1) / int(threads);
        for (unsigned t = 0; t < threads; ++t)
            bands.emplace_back([&s, t, per] {
                for (int y = int(t) * per; y < std::min(kHeight, int(t + 1) * per); ++y) {
                    const std::size_t row = std::size_t(y) * kWidth * 4;
                    GradePixels(s.block, s.source.data() + row, s.destination.data() + row, kWidth, 0, y, kWidth,
                                kHeight);
                }
            });
        for (auto& b : bands) b.join();
        benchmark::DoNotOptimize(s.destination.data());
    }
    state.counters["threads"] = threads;
}
BENCHMARK(BM_CpuFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCLFrame(benchmark::State& state) {
    Setup& s = Frame();
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    if (clGetPlatformIDs(1, &platform, nullptr) != CL_SUCCESS ||
        clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr) != CL_SUCCESS) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, nullptr);
    cl_command_queue queue = clCreateCommandQueue(context, device, 0, nullptr);
    const std::size_t bytes = s.source.size() * sizeof(float);
    cl_mem src = clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, bytes, s.source.data(), nullptr);
    cl_mem dst = clCreateBuffer(context, CL_MEM_READ_WRITE, bytes, nullptr, nullptr);
    std::mutex a, b;
    RenderParams block = s.block;
    block.unprocessedCaptureLock = &a;
    block.processedCaptureLock = &b;
    const auto run = [&] {
        return RunOpenCLKernel(queue, kWidth, kHeight, block, static_cast<const float*>(static_cast<void*>(src)),
                               kWidth, static_cast<float*>(static_cast<void*>(dst)), kWidth, 0, 0);
    };
    if (!run()) state.SkipWithError("the OpenCL kernel did not run");  // also builds the kernel
    for (auto _ : state) benchmark::DoNotOptimize(run());
    clReleaseMemObject(src);
    clReleaseMemObject(dst);
    clReleaseCommandQueue(queue);
    clReleaseContext(context);
}
BENCHMARK(BM_OpenCLFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every stage of the effect on, by its parameters.
nlohmann::json EveryStageSteps() {
    nlohmann::json steps = nlohmann::json::array();
    steps.push_back({{"op", "create"}, {"instance", "a"}});
    const nlohmann::json values = {
        {"gamutRAdjust", true}, {"gamutGAdjust", true}, {"gamutBAdjust", true}, {"gamutRAdjustValue", 50.0},
        {"gamutGAdjustValue", 50.0}, {"gamutBAdjustValue", 50.0}, {"crunchAmount", 0.3}, {"lift", 0.02},
        {"gamma", 1.1}, {"gain", 1.05}, {"PrinterLight", 0.01}, {"temperature", 250.0}, {"CMYAmount", 1.0},
        {"C", 1.1}, {"PushPullLight", 1.1}, {"saturation", 0.1}, {"matchSaturation", 0.1},
        {"colorPaletteAOptions", 1}, {"contrastOptions", 1}, {"colorPaletteBOptions", 1},
        {"postProcessOptions", 1}, {"postProcessAdjust", true}, {"globalBlendEnabled", true},
        {"globalBlend", 0.8}};
    for (const auto& [param, value] : values.items())
        steps.push_back({{"op", "set"}, {"instance", "a"}, {"param", param}, {"value", value}});
    return steps;
}

void HostFrame(benchmark::State& state, bool openCL) {
    const auto exe = std::filesystem::canonical("/proc/self/exe").parent_path();
    const auto bundle = exe.parent_path() / "OFX/Plugins/VexmereAiOfx.ofx.bundle";
    vxai::ofxhost::HostSettings settings;
    settings.openCL = openCL;
    try {
        vxai::ofxhost::Session session(bundle, settings);
        nlohmann::json out = nlohmann::json::object();
        if (!session.begin(0, out)) {
            state.SkipWithError("the bundle did not load");
            return;
        }
        for (const nlohmann::json& s : EveryStageSteps()) session.step(s);
        const nlohmann::json render = {{"op", "render"},  {"instance", "a"},  {"time", 1},
                                       {"pixels", false}, {"opencl", openCL},
                                       {"input", {{"width", kWidth}, {"height", kHeight}, {"ramp", true}}}};
        // The first render builds the OpenCL program and fills the caches.
        nlohmann::json r = session.step(render);
        if (r.value("status", -1) != 0) {
            state.SkipWithError(("the render failed: " + r.dump()).c_str());
            session.end(out);
            return;
        }
        for (auto _ : state) benchmark::DoNotOptimize(session.step(render));
        state.counters["bands"] = r.value("threadsAsked", 0);
        session.end(out);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// Instance creation through the built bundle, as the host's thread waits for
// it: the rows are later instances; "firstMs" is the first one of the
// process, which also starts the match-server connection (nothing listens on
// the settings' port here, so it is refused) and loads the built-in LUTs.
void BM_HostInstanceCreation(benchmark::State& state) {
    const auto exe = std::filesystem::canonical("/proc/self/exe").parent_path();
    const auto bundle = exe.parent_path() / "OFX/Plugins/VexmereAiOfx.ofx.bundle";
    try {
        vxai::ofxhost::Session session(bundle, vxai::ofxhost::HostSettings{});
        nlohmann::json out = nlohmann::json::object();
        if (!session.begin(0, out)) {
            state.SkipWithError("the bundle did not load");
            return;
        }
        const nlohmann::json first = session.step({{"op", "create"}, {"instance", "first"}});
        state.counters["firstMs"] = 1000.0 * first.value("seconds", -1.0);
        for (auto _ : state) {
            benchmark::DoNotOptimize(session.step({{"op", "create"}, {"instance", "i"}}));
            state.PauseTiming();
            session.step({{"op", "destroy"}, {"instance", "i"}});
            state.ResumeTiming();
        }
        session.end(out);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_HostInstanceCreation)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_HostCpuFrame(benchmark::State& state) { HostFrame(state, false); }
BENCHMARK(BM_HostCpuFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HostOpenCLFrame(benchmark::State& state) { HostFrame(state, true); }
BENCHMARK(BM_HostOpenCLFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    char name[256] = "none";
    if (clGetPlatformIDs(1, &platform, nullptr) == CL_SUCCESS &&
        clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr) == CL_SUCCESS)
        clGetDeviceInfo(device, CL_DEVICE_NAME, sizeof name - 1, name, nullptr);
    benchmark::AddCustomContext("opencl_device", name);
    return vxai::bench::RunBenchmarks(argc, argv);
}
