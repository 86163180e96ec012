// The Final Cut Pro effect's render (state in, synchronous render of an
// RGBA 32-bit float frame through "applyEffectKernelTex", surfaces copied in
// and out) at 1080p and 2160p, beside applyColorPipeline grading the same
// frame with the same grade over the same look documents.

#include "Core/ColorPipeline.h"
#include "Core/LUTCache.h"
#include "FxPlugHost.h"
#include "GPU/Context.h"
#include "GPU/Texture.h"
#include "MetalDeviceCache.h"
#include "Shared/X01CompressedLUT.h"
#include "Shared/X01Doc.h"
#include "Shared/X01LUT.h"
#include "Util/ScopedDirInTemp.h"
#include "VexmereAiFxPlugPlugIn.h"

#include "BenchFrames.h"
#include "BenchLooks.h"
#include "BenchMachine.h"
#include "support/GradeWorld.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <span>

namespace {

namespace fs = std::filesystem;
using namespace vxai;
using vxai::bench::Warp;
using vxai::bench::WriteDoc;

using namespace vxai::bench::stages;

// Holds one grade twice: as `state` for applyColorPipeline, and as host parameters for the effect.
// A value changed in one form must change in the other, or the two benchmarks no longer grade
// alike. `host` is declared before `effect`, which is given its address, so the effect is
// destroyed first.
struct World : vxai::bench::GradeWorld {
    fxplughost::FxPlugHost host;
    std::unique_ptr<fxplug::VexmereAiFxPlugPlugIn> effect;
    // Filled once by the constructor and passed to each render, so reading the parameters stays
    // outside the timed loop.
    std::vector<std::byte> pluginState;

    World() {
        openCache();

        state.gamutLimit = GamutLimitValue({0.6f, 0.7f, 0.8f, 0.0f}, true);
        CDLValue cdl;
        cdl.temperature = 400;
        cdl.saturation = 1.2;
        cdl.contrast = 1.1;
        state.cdl = cdl;
        state.idtUID = kIdt;
        state.odtUID = kOdt;
        state.blend = 0.8;
        CMParams& p = state.cmParams;
        p.tempFlag = p.pushPullFlag = p.satFlag = p.negativeFlag = p.printGamutFlag = true;
        p.temp = 300;
        p.pushPull = 1.2;
        p.sat = 0.1;
        p.negativeGamutUID = kNeg;
        p.printGamutUID = kPrint;

        // The effect reads every look document below the shared folder.
        setenv("VXAI_SHARED_DIR", dir.path().c_str(), 1);
        effect = std::make_unique<fxplug::VexmereAiFxPlugPlugIn>(&host);
        (void)effect->addParameters(nullptr);
        // Pairs of parameter number and value that mirror `state` above: 17 carries the CDL
        // temperature 400, 38 the cmParams temperature 300, and the five entries of 1 stand for
        // the five flags switched on there.
        const double values[][2] = {{2, 0.6}, {3, 0.7},  {4, 0.8},  {14, 1.2}, {15, 1.1}, {17, 400}, {37, 1},
                                    {38, 300}, {43, 1}, {44, 1.2}, {45, 1},   {46, 0.1}, {47, 1},   {53, 1}, {58, 0.8}};
        for (const auto& v : values) host.setValue(static_cast<std::uint32_t>(v[0]), v[1]);
        // The text parameters take the same look documents as the UIDs in `state`.
        host.setText(62, kNeg);
        host.setText(61, kPrint);
        host.setText(64, kIdt);
        host.setText(65, kOdt);
        (void)effect->pluginState(&pluginState, {}, 0, nullptr);
    }
};

// Built on the first call and kept for the process. Both benchmarks call it before their loop, so
// the setup is not timed.
World& TheWorld() {
    static World world;
    return world;
}


// An item is a pixel. One 1920x1080 frame adds 2.0736 MPix, so 10 ms per frame reads as about 207
// MPix/s. The cast comes first because 259 frames of 3840x2160 already exceed a 32-bit int.
void SetPixels(benchmark::State& st, int w, int h) {
    st.SetItemsProcessed(int64_t(st.iterations()) * w * h);
    st.counters["MPix/s"] = benchmark::Counter(double(st.iterations()) * w * h / 1e6, benchmark::Counter::kIsRate);
}

// Copies `px` into a new surface of 16 bytes per pixel with no row padding (1920 pixels give 30720
// bytes), which is why a single memcpy is enough. `px` must hold no more than w * h pixels.
fxplug::FxImageTile Tile(const std::vector<glm::vec4>& px, int w, int h) {
    auto s = std::make_shared<fxplug::FxPixelSurface>();
    s->width = static_cast<std::uint32_t>(w);
    s->height = static_cast<std::uint32_t>(h);
    s->bytesPerRow = std::size_t(w) * 16;
    s->pixels = std::shared_ptr<std::byte[]>(new std::byte[s->bytesPerRow * h]);
    std::memcpy(s->pixels.get(), px.data(), px.size() * 16);
    return {{0, 0, w, h}, fxplug::MetalDeviceCache::deviceCache().firstDevice()->registryID(), s};
}

void BM_FxPlugRender(benchmark::State& st) {
    World& world = TheWorld();
    const int w = static_cast<int>(st.range(0)), h = static_cast<int>(st.range(1));
    const auto px = vxai::bench::PictureFrame(w, h);
    const auto source = Tile(px, w, h);
    // The destination starts as a copy of the picture, so its memory has been touched before
    // timing starts.
    auto destination = Tile(px, w, h);
    for (auto _ : st) {
        if (!world.effect->renderDestinationImage(destination, {source}, &world.pluginState, {}, nullptr)) {
            st.SkipWithError("render failed");
            break;
        }
        benchmark::DoNotOptimize(destination.ioSurface->pixels.get());
    }
    SetPixels(st, w, h);
}

void BM_ApplyColorPipeline(benchmark::State& st) {
    World& world = TheWorld();
    const int w = static_cast<int>(st.range(0)), h = static_cast<int>(st.range(1));
    const auto px = vxai::bench::PictureFrame(w, h);
    // The frame is uploaded once, before the loop. The effect's figure includes its surface
    // copies; this one covers the grading call alone.
    auto input = gpu::Texture::create2D(world.ctx, TexelFormat::RGBA32F, 1, glm::ivec2(w, h));
    input->write(std::as_bytes(std::span(px)));
    for (auto _ : st) {
        auto out = applyColorPipeline(world.ctx, *world.cache, world.state, *input);
        if (!out) {
            st.SkipWithError("pipeline failed");
            break;
        }
        benchmark::DoNotOptimize(out);
    }
    SetPixels(st, w, h);
}

// Wall-clock time is used because the CPU time of the calling thread would miss work done on other
// threads.
BENCHMARK(BM_FxPlugRender)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyColorPipeline)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return vxai::bench::RunBenchmarks(argc, argv); }
