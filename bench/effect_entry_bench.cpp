// The "VX Engine" effect's main-memory render: PluginMain through the test
// host for 1080p and 2160p float frames (copy in, configure, grade, copy out)
// beside the renderer alone grading the same frame in place, both with an
// input and an output profile and a shot grade.
//
// Counter: frames_per_second. The look folder is a private temporary one.

#include "EffectHost/EffectHost.h"
#include "Shared/X01CompressedLUT.h"
#include "Shared/X01Doc.h"
#include "Shared/X01LUT.h"
#include "VXEngine/VXAiFXMetalRenderer.h"
#include "VXEngine/VXFileDirectory.h"
#include "VXEntry/Params.h"

#include "BenchMachine.h"

#include <benchmark/benchmark.h>

#include <glm/exponential.hpp>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace vxai;
using namespace vxai::effecthost;

// Each identifier is both the file name that Write gives a document and the value later set as a
// profile, so both uses must agree.
constexpr char kIdt[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8BBE01";
constexpr char kOdt[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8BBE02";

// Writes a one-LUT document to <folder>/<uid>.x01, with the colour of each entry of a new table
// raised to the power 1 + k. An entry of 0.5 becomes about 0.467 for k = 0.1 and about 0.536 for k
// = -0.1.
void Write(const fs::path& folder, const std::string& uid, int n, float k) {
    fs::create_directories(folder);
    X01LUT lut(3, n);
    for (auto& e : lut.entries) e = glm::vec4(glm::pow(glm::vec3(e), glm::vec3(1.0f + k)), 1.0f);
    X01Doc doc;
    doc.uid = doc.name = uid;
    doc.lookLUT.value = X01CompressedLUT(lut.entries.cbegin(), lut.entries.cend(), lut.numDimensions, lut.size,
                                         CompressionAlgorithm::LZ4);
    // The value is assigned here rather than read from a file, so the flag is set by hand.
    doc.lookLUT.loaded = true;
    doc.exportToFile(folder / (uid + ".x01"));
}

struct Setup {
    Setup() {
        // A writable array, not a string literal, because mkdtemp replaces the X's in place.
        char tmpl[] = "/tmp/vxai_effect_bench_XXXXXX";
        dir = mkdtemp(tmpl);
        // Set before resourcesURL() is asked for the folder and before the plugin is loaded, so
        // whatever reads the variable from then on finds the private folder.
        setenv("VXAI_SHARED_DIR", dir.c_str(), 1);
        const fs::path looks = vxengine::VXFileDirectory::resourcesURL();
        Write(looks / vxengine::VXResourceIDT, kIdt, 33, 0.1f);
        Write(looks / vxengine::VXResourceODT, kOdt, 33, -0.1f);
        plugin = std::make_unique<Plugin>(VXAI_VX_ENGINE_PLUGIN);
    }
    // The body runs before the members are destroyed, so the folder goes while the plugin is still
    // loaded.
    ~Setup() { fs::remove_all(dir); }
    fs::path dir;
    std::unique_ptr<Plugin> plugin;
};

// Created on the first call, by whichever benchmark runs first, and kept until the program ends.
Setup& Shared() {
    static Setup setup;
    return setup;
}

void PluginMainRender(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    // A new host for each run over the one loaded plugin. Both setup calls come before any
    // parameter is given a value.
    Host host(*Shared().plugin);
    host.globalSetup();
    host.paramsSetup();
    host.setText(vxengine::kParamIDTUUID, kIdt);
    host.setText(vxengine::kParamODTUUID, kOdt);
    host.setValue(vxengine::kParamSaturation, 1.2);
    host.setValue(vxengine::kParamLiftRed, 0.05);
    // Input and output are separate frames of 32-bit float ARGB, so this path includes the copies
    // that RendererAlone does without.
    World in = World::Make(w, h, PF_PixelFormat_ARGB128, false), out = World::Make(w, h, PF_PixelFormat_ARGB128, false);
    for (auto _ : state) {
        if (host.render(in, out) != PF_Err_NONE) state.SkipWithError(host.message().c_str());
    }
    // A rate counter is divided by the elapsed time, here wall time: 300 iterations in 2 s show as
    // 150 frames per second.
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void RendererAlone(benchmark::State& state) {
    // Called for its effects only: the shared folder and the two profile documents must exist
    // before the renderer is configured.
    Shared();
    const auto w = static_cast<std::uint32_t>(state.range(0)), h = static_cast<std::uint32_t>(state.range(1));
    auto device = vxengine::MetalDevice::create();
    std::optional<std::string> error;
    auto renderer = vxengine::VXAiFXMetalRenderer::initForDevice(device, &error);
    if (!renderer) {
        state.SkipWithError("no renderer");
        return;
    }
    renderer->setIDTUUID(std::string(kIdt));
    renderer->setODTUUID(std::string(kOdt));
    CDLValue cdl;
    // The same saturation and red lift that PluginMainRender sets through parameters, so the two
    // rows grade alike.
    cdl.saturation = 1.2;
    cdl.liftValue = ColorWheelValue({0.05f, 0.0f, 0.0f}, ColorWheelValue::Lift);
    renderer->setSOP(cdl.sopValue());
    // Makes each render call last until its frame is done; otherwise the loop could time little
    // more than the submission.
    renderer->setWaitToComplete(true);
    // Configured once, after the profiles and the grade are set and outside the timed loop.
    if (!renderer->configure()) {
        state.SkipWithError("configuration failed");
        return;
    }
    // Four floats of 4 bytes make 16 bytes a pixel, 33,177,600 bytes at 1080p. Widening w to
    // size_t first keeps the product from overflowing 32 bits.
    auto buffer = device->newBuffer(std::size_t{w} * h * 16, 0);
    vxengine::VXCommandQueue queue(device);
    for (auto _ : state) {
        // Grades the buffer in place, so each iteration starts from the result of the one before.
        // The row length passed is w, meaning rows without padding.
        renderer->renderForWidth(w, h, static_cast<std::int32_t>(w), buffer, vxengine::PixelFormat::eRGBA32Float, true,
                                 false, queue);
    }
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(PluginMainRender)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RendererAlone)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return vxai::bench::RunBenchmarks(argc, argv); }
