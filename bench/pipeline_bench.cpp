// The full grade (every stage on) through applyColorPipeline at 1080p and
// 2160p, beside the same kernel dispatched directly on prepared textures (what
// applyColorPipeline costs beyond the kernel is its own), beside OpenColorIO
// 2.1's CPU processor applying the equivalent chain (input-transform 3D LUT,
// ASC CDL, output-transform 3D LUT, tetrahedral) to the same image, and beside
// a plain frame copy on the device. After the runs the figures and ratios are
// printed with the machine and the load average they were taken at.
//
// Two images: uniform noise, where nearly every LUT lookup misses the caches,
// and a picture-like frame (smooth gradients with a little grain, as in
// gpu_bench), where neighbouring pixels share LUT cache lines as in real
// footage. The kernel's speed differs a lot between the two; the ratios are
// taken on one image at a time.
//
// The kernel-alone and applyColorPipeline figures of the summary come from one
// benchmark that alternates the two calls frame by frame and keeps the median
// of each, so that other load on a shared machine hits both alike.
//
// OpenColorIO's processor runs on the calling thread; the "threads" variant
// splits the image into row strips over all hardware threads, as a host
// application would, so that both sides use the whole machine.

#include "Core/ColorPipeline.h"
#include "Core/LUTCache.h"
#include "GPU/ComputePass.h"
#include "GPU/Context.h"
#include "GPU/Sampler.h"
#include "GPU/Texture.h"
#include "Shared/X01CompressedLUT.h"
#include "Shared/X01Doc.h"
#include "Shared/X01LUT.h"
#include "Util/ScopedDirInTemp.h"

#include <OpenColorIO/OpenColorIO.h>
#include "BenchFrames.h"
#include "BenchLooks.h"
#include "BenchMachine.h"
#include "support/GradeWorld.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <span>
#include <thread>
#include <vector>

namespace {

namespace OCIO = OCIO_NAMESPACE;
namespace fs = std::filesystem;
using namespace vxai;
using vxai::bench::Curve;
using vxai::bench::Warp;
using vxai::bench::WriteDoc;

using namespace vxai::bench::stages;

struct World : vxai::bench::GradeWorld {
    X01LUT idt = Warp(33, 0.2f), odt = Warp(33, 0.3f);  // the tables GradeWorld wrote
    SOPValue sop;

    World() {
        WriteDoc(base / "chromaloom_contrast", kContrast, Curve(1024));
        WriteDoc(base / "chromaloom_postprocess", kPost, Warp(33, 0.05f));
        openCache();
        X01Doc look;
        look.uid = kLook;
        const X01LUT pre = Warp(33, 0.18f);
        look.preProcessLUT.value = X01CompressedLUT(pre.entries.cbegin(), pre.entries.cend(), 3, 33,
                                                    CompressionAlgorithm::LZ4);
        look.preProcessLUT.loaded = true;
        cache->addUnsavedShowLookDoc(std::move(look));

        // Every stage on.
        state.gamutLimit = GamutLimitValue({0.6f, 0.7f, 0.8f, 0.0f}, true);
        CDLValue cdl;
        cdl.temperature = 400;
        cdl.saturation = 1.2;
        cdl.contrast = 1.1;
        cdl.plValue.rgb = glm::vec3(0.05f, -0.02f, 0.01f);
        state.cdl = cdl;
        sop = SOPValue::fromCDLValue(cdl);
        state.idtUID = kIdt;
        state.odtUID = kOdt;
        state.blend = 0.8;
        CMParams& p = state.cmParams;
        p.preProcessFlag = p.crunchFlag = p.exposureFlag = p.modifiersFlag = p.contrastFlag = p.pivotFlag = true;
        p.tempFlag = p.pushPullFlag = p.subtractiveFlag = p.satFlag = p.negativeFlag = true;
        p.printContrastFlag = p.printGamutFlag = p.postProcessFlag = p.globalFlag = true;
        p.preProcessUID = kLook;
        p.preProcessMix = 0.9;
        p.crunchAmount = 0.3;
        p.cdl = cdl;
        p.temp = 300;
        p.pushPull = 1.2;
        p.subtractiveC = 1.1;
        p.sat = 0.1;
        p.negativeGamutUID = kNeg;
        p.printContrastUID = kContrast;
        p.printGamutUID = kPrint;
        p.postProcessUID = kPost;
        p.global = 0.9;
    }
};

World& TheWorld() {
    static World world;
    return world;
}

enum ImageKind { eNoise = 0, ePicture = 1 };

std::vector<glm::vec4> Image(int w, int h, int kind = eNoise) {
    if (kind == ePicture) return vxai::bench::PictureFrame(w, h);
    std::mt19937 rng(1);
    std::vector<glm::vec4> px(size_t(w) * h);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (auto& p : px) p = glm::vec4(u(rng), u(rng), u(rng), 1.0f);
    return px;
}

gpu::Texture Upload(World& world, const std::vector<glm::vec4>& px, int w, int h) {
    auto tex = gpu::Texture::create2D(world.ctx, TexelFormat::RGBA32F, 1, glm::ivec2(w, h));
    tex->write(std::as_bytes(std::span(px)));
    return std::move(*tex);
}

void SetPixels(benchmark::State& st, int w, int h) {
    st.SetItemsProcessed(int64_t(st.iterations()) * w * h);
    st.counters["MPix/s"] = benchmark::Counter(double(st.iterations()) * w * h / 1e6, benchmark::Counter::kIsRate);
}

// The grade's kernel dispatched directly: the bindings applyColorPipeline
// makes for the world's state (the cache's LUT textures, the same parameter
// blocks), resolved once, and an output texture made once.
class KernelAlone {
public:
    KernelAlone(World& world, const gpu::Texture& input) : _world(world), _input(input) {
        LUTCache& cache = *world.cache;
        const ColorPipelineStateObject& state = world.state;
        const CMParams& cm = state.cmParams;
        const glm::ivec3 size = input.size();
        _output = gpu::Texture::create2D(world.ctx, TexelFormat::RGBA32F, 1, glm::ivec2(size.x, size.y));
        using S = gpu::Sampler;
        _sampler = S::create(world.ctx, true, S::Filter::Nearest, S::Filter::Nearest, S::AddressMode::ClampToEdge,
                             S::AddressMode::ClampToEdge, S::AddressMode::ClampToEdge);
        _textures = {
            {"cm_preP", cache.preProcessTexForLUTWithUID(*cm.preProcessUID, LUTType::ShowLook)},
            {"idt", cache.texForLUTWithUID(*state.idtUID, LUTType::IDT)},
            {"odt", cache.texForLUTWithUID(*state.odtUID, LUTType::ODT)},
            {"cm_ng", cache.texForLUTWithUID(*cm.negativeGamutUID, LUTType::CMNegativeGamut)},
            {"cm_pc", cache.texForLUTWithUID(*cm.printContrastUID, LUTType::CMContrast)},
            {"cm_pg", cache.texForLUTWithUID(*cm.printGamutUID, LUTType::CMPrintGamut)},
            {"cm_postP", cache.texForLUTWithUID(*cm.postProcessUID, LUTType::CMPostProcess)},
            {"gamutLimit_r", cache.gamutLimitRTex()},
            {"gamutLimit_g", cache.gamutLimitGTex()},
            {"gamutLimit_b", cache.gamutLimitBTex()},
        };
        // The render-flag block of this state: every step on.
        const glm::vec4 limits = state.gamutLimit->amounts;
        _flags = {limits.x, limits.y, limits.z, 1, state.cdlFirst ? 1u : 0u, 1, 1, float(state.blend), 1, {0, 0, 0}};
        _sop = world.sop.toSOPValueStruct();
        _cm = cm.toCMParamsStruct();
    }

    bool run() {
        auto pass = gpu::ComputePass::create(_world.ctx, "ColorPipelineComputeShader");
        if (!pass) return false;
        pass->setTexture(_input, "inputFrame");
        pass->setTexture(*_output, "outputFrame");
        pass->setBytes(std::as_bytes(std::span(&_flags, 1)), "renderFlagsData");
        for (const auto& [name, texture] : _textures) pass->setTexture(*texture, name);
        pass->setBytes(std::as_bytes(std::span(&_cm, 1)), "cmParamsData");
        pass->setBytes(std::as_bytes(std::span(&_sop, 1)), "sopData");
        pass->setSampler(*_sampler, "lutSampler1D");
        pass->setSampler(*_sampler, "lutSampler3D");
        const glm::ivec3 size = _input.size();
        return pass->dispatchAndAwait({size.x, size.y});
    }

private:
    struct RenderFlags {
        float limits[3];
        uint32_t limitOn, cdlFirst, cdlOn, idtOn;
        float blend;
        uint32_t odtOn, pad[3];
    };
    static_assert(sizeof(RenderFlags) == 48);

    World& _world;
    const gpu::Texture& _input;
    std::optional<gpu::Texture> _output;
    std::optional<gpu::Sampler> _sampler;
    std::vector<std::pair<std::string, std::shared_ptr<const gpu::Texture>>> _textures;
    RenderFlags _flags{};
    SOPValueStruct _sop{};
    CMParamsStruct _cm{};
};

void BM_FullGrade(benchmark::State& st) {
    const int w = int(st.range(0)), h = int(st.range(1));
    World& world = TheWorld();
    const gpu::Texture in = Upload(world, Image(w, h, int(st.range(2))), w, h);
    for (auto _ : st) {
        auto out = applyColorPipeline(world.ctx, *world.cache, world.state, in);
        if (!out) st.SkipWithError("grade failed");
        benchmark::DoNotOptimize(out);
    }
    SetPixels(st, w, h);
}

void BM_KernelAlone(benchmark::State& st) {
    const int w = int(st.range(0)), h = int(st.range(1));
    World& world = TheWorld();
    const gpu::Texture in = Upload(world, Image(w, h, int(st.range(2))), w, h);
    KernelAlone kernel(world, in);
    for (auto _ : st) {
        if (!kernel.run()) st.SkipWithError("kernel failed");
    }
    SetPixels(st, w, h);
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

long MinorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// Kernel alone and applyColorPipeline, alternated frame by frame on the same
// image. Counters: the median of each in ms, their ratio, and the page faults
// of the process per applyColorPipeline call (the output image's memory is
// reused, so this stays near zero).
void BM_GradeOverKernel(benchmark::State& st) {
    using Clock = std::chrono::steady_clock;
    const int w = int(st.range(0)), h = int(st.range(1));
    World& world = TheWorld();
    const gpu::Texture in = Upload(world, Image(w, h, int(st.range(2))), w, h);
    KernelAlone kernel(world, in);
    // Once each before timing: LUT textures are built on first use, and the
    // first output of a new size is new memory.
    if (!kernel.run() || !applyColorPipeline(world.ctx, *world.cache, world.state, in)) st.SkipWithError("failed");
    std::vector<double> kernelMs, gradeMs;
    long faults = 0;
    for (auto _ : st) {
        const auto t0 = Clock::now();
        if (!kernel.run()) st.SkipWithError("kernel failed");
        const auto t1 = Clock::now();
        const long f0 = MinorFaults();
        auto out = applyColorPipeline(world.ctx, *world.cache, world.state, in);
        faults += MinorFaults() - f0;
        const auto t2 = Clock::now();
        if (!out) st.SkipWithError("grade failed");
        benchmark::DoNotOptimize(out);
        kernelMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        gradeMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    const double k = Median(kernelMs), g = Median(gradeMs);
    st.counters["kernel_ms"] = k;
    st.counters["grade_ms"] = g;
    st.counters["grade/kernel"] = k > 0 ? g / k : 0.0;
    st.counters["faults/grade"] = gradeMs.empty() ? 0.0 : double(faults) / double(gradeMs.size());
}

// The input transform alone: one 3D LUT per pixel, for scale.
void BM_InputTransformOnly(benchmark::State& st) {
    const int w = int(st.range(0)), h = int(st.range(1));
    World& world = TheWorld();
    const gpu::Texture in = Upload(world, Image(w, h), w, h);
    ColorPipelineStateObject state;
    state.idtUID = kIdt;
    for (auto _ : st) {
        auto out = applyColorPipeline(world.ctx, *world.cache, state, in);
        if (!out) st.SkipWithError("grade failed");
        benchmark::DoNotOptimize(out);
    }
    SetPixels(st, w, h);
}

void BM_FrameCopy(benchmark::State& st) {
    const int w = int(st.range(0)), h = int(st.range(1));
    World& world = TheWorld();
    const gpu::Texture in = Upload(world, Image(w, h), w, h);
    for (auto _ : st) {
        auto out = in.clone(world.ctx);
        benchmark::DoNotOptimize(out);
    }
    SetPixels(st, w, h);
}

OCIO::ConstCPUProcessorRcPtr OcioChain(const World& world) {
    auto lut3d = [](const X01LUT& lut) {
        auto t = OCIO::Lut3DTransform::Create(unsigned(lut.size));
        for (int b = 0; b < lut.size; ++b)
            for (int g = 0; g < lut.size; ++g)
                for (int r = 0; r < lut.size; ++r) {
                    const glm::vec3 v = lut.colorAt(r, g, b);
                    t->setValue(unsigned(r), unsigned(g), unsigned(b), v.r, v.g, v.b);
                }
        t->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
        return t;
    };
    auto cdl = OCIO::CDLTransform::Create();
    const double slope[3] = {world.sop.slope.x, world.sop.slope.y, world.sop.slope.z};
    const double offset[3] = {world.sop.offset.x, world.sop.offset.y, world.sop.offset.z};
    const double power[3] = {world.sop.power.x, world.sop.power.y, world.sop.power.z};
    cdl->setSlope(slope);
    cdl->setOffset(offset);
    cdl->setPower(power);
    cdl->setSat(world.sop.saturation);
    cdl->setStyle(OCIO::CDL_ASC);
    auto group = OCIO::GroupTransform::Create();
    group->appendTransform(lut3d(world.idt));
    group->appendTransform(cdl);
    group->appendTransform(lut3d(world.odt));
    return OCIO::Config::CreateRaw()->getProcessor(group)->getDefaultCPUProcessor();
}

void BM_OpenColorIO(benchmark::State& st) {
    const int w = int(st.range(0)), h = int(st.range(1));
    const bool threaded = st.range(2) != 0;
    World& world = TheWorld();
    const auto cpu = OcioChain(world);
    const std::vector<glm::vec4> src = Image(w, h, int(st.range(3)));
    std::vector<glm::vec4> px(src.size());
    const int threads = threaded ? int(std::max(1u, std::thread::hardware_concurrency())) : 1;
    for (auto _ : st) {
        // A new image per run, as the grade makes a new texture.
        std::copy(src.begin(), src.end(), px.begin());
        std::vector<std::thread> pool;
        const int rows = (h + threads - 1) / threads;
        for (int t = 0; t < threads; ++t) {
            const int y0 = t * rows, y1 = std::min(h, y0 + rows);
            if (y0 >= y1) break;
            auto work = [&, y0, y1] {
                OCIO::PackedImageDesc desc(px.data() + size_t(y0) * w, w, y1 - y0, 4);
                cpu->apply(desc);
            };
            if (threads == 1) work();
            else pool.emplace_back(work);
        }
        for (auto& t : pool) t.join();
        benchmark::DoNotOptimize(px.data());
    }
    SetPixels(st, w, h);
}

// Width, height, image kind.
void Frames(benchmark::internal::Benchmark* b) {
    for (int kind : {eNoise, ePicture})
        for (auto [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) b->Args({w, h, kind});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_GradeOverKernel)->Apply(Frames)->Args({320, 180, ePicture})->MinTime(3.0);
BENCHMARK(BM_KernelAlone)->Apply(Frames);
BENCHMARK(BM_FullGrade)->Apply(Frames);
BENCHMARK(BM_OpenColorIO)
    ->ArgsProduct({{1920}, {1080}, {0, 1}, {eNoise, ePicture}})
    ->ArgsProduct({{3840}, {2160}, {0, 1}, {eNoise, ePicture}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_InputTransformOnly)->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameCopy)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps every run's time per iteration and counters so that the summary can
// be printed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    std::map<std::string, std::map<std::string, double>> counters;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            // Keyed by function and arguments ("BM_FullGrade/1920/1080/0"),
            // whatever the run's time settings.
            const std::string key = r.run_name.function_name + "/" + r.run_name.args;
            ms[key] = r.GetAdjustedRealTime();
            for (const auto& [name, counter] : r.counters) counters[key][name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    return vxai::bench::RunBenchmarks(argc, argv, &reporter, [&] {
        auto get = [&](const std::string& name) {
            auto it = reporter.ms.find(name);
            return it == reporter.ms.end() ? 0.0 : it->second;
        };
        auto counter = [&](const std::string& name, const char* key) {
            auto it = reporter.counters.find(name);
            if (it == reporter.counters.end()) return 0.0;
            auto c = it->second.find(key);
            return c == it->second.end() ? 0.0 : c->second;
        };
        std::printf("\n%s\n", vxai::bench::MachineLine().c_str());
        std::printf("Kernel alone beside applyColorPipeline (medians of alternated frames, ms); ratio < 1.15 is "
                    "the aim:\n");
        for (const char* image : {"0", "1"}) {
            for (const char* size : {"320/180", "1920/1080", "3840/2160"}) {
                const std::string pair = std::string("BM_GradeOverKernel/") + size + "/" + image;
                const double kernel = counter(pair, "kernel_ms"), grade = counter(pair, "grade_ms");
                if (kernel <= 0) continue;
                std::printf("  %-9s %-7s  kernel %.2f | applyColorPipeline %.2f | ratio %.3f | page faults per "
                            "grade %.1f\n",
                            size, image[0] == '0' ? "noise" : "picture", kernel, grade, grade / kernel,
                            counter(pair, "faults/grade"));
            }
        }
        std::printf("Full grade beside OpenColorIO (ms per frame; ratio > 1 means the full grade is faster, aim >= 3 "
                    "threaded):\n");
        for (const char* image : {"0", "1"}) {
            for (const char* size : {"1920/1080", "3840/2160"}) {
                const double grade = get(std::string("BM_FullGrade/") + size + "/" + image);
                const double ocio1 = get(std::string("BM_OpenColorIO/") + size + "/0/" + image);
                const double ocioN = get(std::string("BM_OpenColorIO/") + size + "/1/" + image);
                if (grade <= 0) continue;
                std::printf("  %-9s %-7s  full grade %.2f | OCIO 1 thread %.2f (x%.2f) | OCIO all threads %.2f "
                            "(x%.2f)\n",
                            size, image[0] == '0' ? "noise" : "picture", grade, ocio1, ocio1 / grade, ocioN,
                            ocioN / grade);
            }
        }
        for (const char* size : {"1920/1080", "3840/2160"}) {
            const double copy = get(std::string("BM_FrameCopy/") + size);
            if (copy > 0) std::printf("  %-9s frame copy %.2f\n", size, copy);
        }
    });
}
