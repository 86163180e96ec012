// The VX Engine effect's renderer (every stage on: gamut limit, input and
// output profiles, the shot grade and a show look with all five LUT stages)
// grading a host frame in place at 1080p and 2160p, in 32-bit float A, R, G,
// B (the After Effects world) and in 16-bit float B, G, R, A (the Premiere
// GPU frame), beside applyColorPipeline of the same state on the desktop.
// The renderer and applyColorPipeline are alternated frame by frame and the
// median of each is kept, so that other load on a shared machine hits both
// alike; the machine, the load average and the ratios are printed after the
// runs.

#include "VXEngine/VXAiFXMetalRenderer.h"

#include "Core/ColorPipeline.h"
#include "Core/LUTCache.h"
#include "GPU/Context.h"
#include "GPU/Texture.h"
#include "Shared/X01CompressedLUT.h"
#include "Shared/X01Doc.h"
#include "Shared/X01LUT.h"
#include "Util/ScopedDirInTemp.h"

#include "BenchFrames.h"
#include "BenchLooks.h"
#include "BenchMachine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <span>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace vxai;
using namespace vxai::vxengine;
using vxai::bench::Curve;
using vxai::bench::Warp;

using namespace vxai::bench::stages;

// Packs up to two tables into a document, LZ4-compressed, with the uid doubling as the name. A
// null table leaves its slot untouched and not marked loaded. World's stage documents fill only
// lookLUT; the look document also passes a pre-process table, which sets madeWithChromaloom.
X01Doc Doc(const char* uid, const X01LUT* lut, const X01LUT* preProcess = nullptr) {
    X01Doc doc;
    doc.uid = uid;
    doc.name = uid;
    auto compress = [](const X01LUT& l) {
        return X01CompressedLUT(l.entries.cbegin(), l.entries.cend(), l.numDimensions, l.size,
                                CompressionAlgorithm::LZ4);
    };
    if (lut) {
        doc.lookLUT.value = compress(*lut);
        doc.lookLUT.loaded = true;
    }
    if (preProcess) {
        doc.preProcessLUT.value = compress(*preProcess);
        doc.preProcessLUT.loaded = true;
        doc.madeWithChromaloom = true;
    }
    return doc;
}

// One shared look folder read by both sides, the desktop's state and the same
// grade on a renderer.
struct World {
    // Members are built in this order and destroyed in reverse. The initializer of base reads
    // dir.path(), queue takes device, and cache must go before the ctx it was opened on, so moving
    // a member above one it uses breaks the setup or teardown.
    ScopedDirInTemp dir;
    gpu::Context ctx;
    fs::path base;
    std::unique_ptr<LUTCache> cache;
    std::unique_ptr<VXFileDirectory> directory;
    ColorPipelineStateObject state;
    std::shared_ptr<MetalDevice> device = MetalDevice::create();
    VXCommandQueue queue{device};

    World() : ctx(std::move(*gpu::Context::create())), base(fs::path(dir.path()) / kLookFolderName) {
        // Takes the document by value, so a caller's copy stays usable after writing; the file is
        // named after the uid inside its subfolder.
        auto write = [&](const std::string& sub, X01Doc doc) {
            fs::create_directories(base / sub);
            doc.exportToFile(base / sub / (doc.uid + X01_EXTENSION));
        };
        const X01LUT id1(1, 1024), id3(3, 33), gr = Warp(33, 0.1f), gg = Warp(33, 0.15f), gb = Warp(33, 0.12f);
        write(kUtilityFolderName, Doc(IDENTITY_1D_UID, &id1));
        write(kUtilityFolderName, Doc(IDENTITY_3D_UID, &id3));
        write(kGamutLimitFolderName, Doc(GAMUT_LIMIT_R_UID, &gr));
        write(kGamutLimitFolderName, Doc(GAMUT_LIMIT_G_UID, &gg));
        write(kGamutLimitFolderName, Doc(GAMUT_LIMIT_B_UID, &gb));
        const X01LUT idt = Warp(33, 0.2f), odt = Warp(33, 0.3f), neg = Warp(33, 0.25f), contrast = Curve(1024),
                     print = Warp(33, 0.35f), post = Warp(33, 0.05f), pre = Warp(33, 0.18f);
        write(VXResourceIDT, Doc(kIdt, &idt));
        write(VXResourceODT, Doc(kOdt, &odt));
        write(VXResourceCMNegativeGamut, Doc(kNeg, &neg));
        write(VXResourceCMContrast, Doc(kContrast, &contrast));
        write(VXResourceCMPrint, Doc(kPrint, &print));
        write(VXResourceCMPostProcess, Doc(kPost, &post));
        // Held back rather than written with the others, because its lookParams are copied from
        // the state's parameters, which are only filled in below. It carries the post table as its
        // look and the pre table as its pre-process stage.
        X01Doc look = Doc(kLook, &post, &pre);

        state.gamutLimit = GamutLimitValue({0.7f, 0.8f, 0.9f, 0.0f}, true);
        CDLValue cdl;
        cdl.temperature = 400;
        cdl.saturation = 1.2;
        cdl.contrast = 1.1;
        cdl.plValue.rgb = glm::vec3(0.05f, -0.02f, 0.01f);
        state.cdl = cdl;
        state.idtUID = kIdt;
        state.odtUID = kOdt;
        state.blend = 0.8;
        CMParams& p = state.cmParams;
        p.preProcessFlag = p.crunchFlag = p.tempFlag = p.pushPullFlag = p.subtractiveFlag = p.satFlag = true;
        p.negativeFlag = p.printContrastFlag = p.printGamutFlag = p.postProcessFlag = true;
        // The pre-process stage names the look document itself, since that is the one holding a
        // pre-process table.
        p.preProcessUID = kLook;
        p.preProcessMix = 0.9;
        p.crunchAmount = 0.3;
        p.temp = 300;
        p.pushPull = 1.2;
        p.subtractiveC = 1.1;
        p.sat = 0.1;
        p.negativeGamutUID = kNeg;
        p.negativeGamutMix = 0.7;
        p.printContrastUID = kContrast;
        p.printContrastMix = 0.6;
        p.printGamutUID = kPrint;
        p.printGamutMix = 0.9;
        p.postProcessUID = kPost;
        p.postProcessMix = 0.5;
        // Must follow the last change to p: this is a copy, so later edits to the state would not
        // reach the look on disk or in the cache.
        look.lookParams = p;
        write(VXResourceCMShowLooks, look);
        // Opened once every document is on disk. The look is then also handed to the cache
        // directly, moved because nothing reads it afterwards, while the renderer's directory
        // covers the same folder.
        cache = LUTCache::CreateForLookFolder(ctx, base);
        cache->addUnsavedShowLookDoc(std::move(look));
        directory = std::make_unique<VXFileDirectory>(base);
    }

    // Carries the desktop state over to a new renderer setter by setter, so a stage changed in the
    // state must be matched here or the two sides grade differently. Returns null if creation or
    // configuration fails. The renderer is given a raw pointer to directory, so it must not
    // outlive this World.
    std::unique_ptr<VXAiFXMetalRenderer> renderer() {
        auto r = VXAiFXMetalRenderer::initForDevice(device, nullptr, directory.get());
        if (!r) return r;
        // Waiting for completion makes the time around renderForWidth cover the grading itself and
        // not just its submission.
        r->setWaitToComplete(true);
        const glm::vec4 limits = state.gamutLimit->amounts;
        r->doGamut(limits.x, limits.y, limits.z);
        r->setSOP(SOPValue::fromCDLValue(*state.cdl));
        r->setIDTUUID(state.idtUID);
        r->setODTUUID(state.odtUID);
        const CMParams& cm = state.cmParams;
        r->setLookPreProcessUUID(cm.preProcessUID);
        r->setLookNegativeUUID(cm.negativeGamutUID);
        r->setLookContrastUUID(cm.printContrastUID);
        r->setLookPrintUUID(cm.printGamutUID);
        r->setLookPostProcessUUID(cm.postProcessUID);
        LookParamsBlock block;
        cm.populateStruct(&block);
        // The desktop keeps its overall strength in state.blend, outside the look parameters, so
        // it is put into the block here. It has to come after populateStruct, which could
        // otherwise overwrite the 0.8.
        block.global = static_cast<float>(state.blend);
        r->setLookParams(block);
        return r->configure() ? std::move(r) : nullptr;
    }
};

// Built on the first call and shared by all argument sets, so the folder is written and the cache
// opened once per process.
World& TheWorld() {
    static World world;
    return world;
}


// The host's frame: 32-bit float A, R, G, B, or 16-bit float B, G, R, A.
std::shared_ptr<MetalBuffer> HostFrame(MetalDevice& device, const std::vector<glm::vec4>& px, bool half) {
    // Pixels are packed without row padding, at 8 or 16 bytes each: 1920 x 1080 takes 16,588,800
    // bytes in half float and 33,177,600 in float. Shared storage lets the loop write through
    // contents().
    auto frame = device.newBuffer(px.size() * (half ? 8 : 16), kResourceStorageModeShared);
    for (std::size_t i = 0; i < px.size(); ++i) {
        const glm::vec4& p = px[i];
        if (half) {
            const _Float16 bgra[4] = {_Float16(p.b), _Float16(p.g), _Float16(p.r), _Float16(p.a)};
            std::memcpy(frame->contents() + i * 8, bgra, 8);
        } else {
            const float argb[4] = {p.a, p.r, p.g, p.b};
            std::memcpy(frame->contents() + i * 16, argb, 16);
        }
    }
    return frame;
}

// Works on its own copy because nth_element reorders it. An even count gives the upper middle
// value: {4, 1, 3, 2} returns 3. An empty list gives 0, which the callers' divisions check for.
double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Args: width, height, 1 for the 16-bit float frame. The frame is graded over
// and over in place (its values drift, the work per pixel does not).
void BM_RendererBesideDesktop(benchmark::State& st) {
    using Clock = std::chrono::steady_clock;
    const int w = int(st.range(0)), h = int(st.range(1));
    const bool half = st.range(2) != 0;
    World& world = TheWorld();
    auto renderer = world.renderer();
    if (!renderer) {
        st.SkipWithError("the renderer could not be configured");
        return;
    }
    // Both sides start from these pixels. The desktop reads the same input texture in every
    // iteration, while the renderer overwrites its frame.
    const auto px = vxai::bench::PictureFrame(w, h);
    auto frame = HostFrame(*world.device, px, half);
    auto input = gpu::Texture::create2D(world.ctx, TexelFormat::RGBA32F, 1, glm::ivec2(w, h));
    input->write(std::as_bytes(std::span(px)));
    // Gives only the texel type; the channel order in the buffer is the one HostFrame wrote.
    const PixelFormat format = half ? PixelFormat::eRGBA16Float : PixelFormat::eRGBA32Float;
    // Once each before timing: LUTs are loaded on first use.
    if (!renderer->renderForWidth(w, h, w, frame, format, half, half, world.queue) ||
        !applyColorPipeline(world.ctx, *world.cache, world.state, *input)) {
        st.SkipWithError("a grade failed");
        return;
    }
    std::vector<double> rendererMs, desktopMs;
    // Nothing pauses the benchmark's own timer, so the time it reports per iteration is both
    // grades together; the separate figures come from the counters below.
    for (auto _ : st) {
        const auto t0 = Clock::now();
        if (!renderer->renderForWidth(w, h, w, frame, format, half, half, world.queue)) st.SkipWithError("render failed");
        const auto t1 = Clock::now();
        auto out = applyColorPipeline(world.ctx, *world.cache, world.state, *input);
        const auto t2 = Clock::now();
        if (!out) st.SkipWithError("desktop grade failed");
        // The result stays alive until the end of the iteration, so releasing it falls outside t1
        // to t2.
        benchmark::DoNotOptimize(out);
        rendererMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        desktopMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    const double r = Median(rendererMs), d = Median(desktopMs);
    st.counters["renderer_ms"] = r;
    st.counters["desktop_ms"] = d;
    // Pixels / 1e3 / milliseconds equals megapixels per second: 1920 x 1080 in 10 ms is 2073.6 /
    // 10 = 207.36. With no samples the median is 0 and the rate is reported as 0.
    st.counters["renderer_MPix/s"] = r > 0 ? double(w) * h / 1e3 / r : 0.0;
}

// Registers four runs, both sizes in float and then both in half float. Wall-clock time decides
// the iteration count, in line with the steady_clock samples.
void Frames(benchmark::internal::Benchmark* b) {
    for (int half : {0, 1}) {
        b->Args({1920, 1080, half});
        b->Args({3840, 2160, half});
    }
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_RendererBesideDesktop)->Apply(Frames);

// Keeps the counters of each run while still printing the usual table, so that main can compute
// ratios once the runs are over.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Keyed by the full run name, arguments included; a later run with the same name
            // overwrites the earlier values.
            auto& c = counters[run.benchmark_name()];
            for (const auto& [key, value] : run.counters) c[key] = value.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::map<std::string, double>> counters;
};

}  // namespace

int main(int argc, char** argv) {
    // Declared outside the call because the closing lambda reads it by reference after the runs
    // have filled it.
    RatioReporter reporter;
    return vxai::bench::RunBenchmarks(argc, argv, &reporter, [&] {
        std::printf("\n%s\n", vxai::bench::MachineLine().c_str());
        std::printf("VX Engine renderer beside applyColorPipeline (medians of alternated frames, ms):\n");
        for (const auto& [name, c] : reporter.counters) {
            const auto r = c.find("renderer_ms"), d = c.find("desktop_ms");
            // Runs lacking either median, such as one skipped before its counters were set, are
            // left out, as is a zero desktop time that would divide by zero.
            if (r == c.end() || d == c.end() || d->second <= 0) continue;
            // A ratio below 1 means the renderer was faster: 8 ms against 10 ms prints 0.800.
            std::printf("  %-44s renderer %.2f | applyColorPipeline %.2f | ratio %.3f\n", name.c_str(), r->second,
                        d->second, r->second / d->second);
        }
    });
}
