// The colour kernels of the kernel library: the whole grade in one pass and
// each grading step on its own. The maths is PixelMath/Grade.h; this file reads
// the parameter blocks once per dispatch, checks the bindings, and runs the
// batch functions over rows of pixels.
//
// Parameter blocks (little-endian):
// - "sopData", 48 bytes: SOPValueStruct.
// - "cmParamsData", 160 bytes: CMParamsStruct (the SOP block of the baked CDL,
//   then the look stages' flags and amounts); its trailing padding may be
//   left out.
// - "renderFlagsData", 48 bytes: gamut limits r g b (0, 4, 8), gamut limit on
//   12, CDL first 16, CDL on 20, input transform on 24, blend 28, output
//   transform on 32; a block of 44 bytes or more adds input shaper on 36 and
//   output shaper on 40 (the 1D tables "idtShaper" and "odtShaper").
// - "gamutLimitData", 16 bytes: limits r g b at 0, 4, 8.
// - "blendData", 4 bytes: the blend.
//
// Every colour kernel keeps each texel's alpha.

#include "../KernelRegistry.h"
#include "ColorRows.h"
#include "PixelMath/Grade.h"
#include "Shared/CMParams.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace vxai::gpu::cpu {

namespace {

using color::kMaxBatch;

constexpr size_t kSopBlockSize = sizeof(SOPValueStruct);
constexpr size_t kCMParamsBlockSize = offsetof(CMParamsStruct, _pad);
constexpr size_t kRenderFlagsBlockSize = 36;
constexpr size_t kGamutLimitBlockSize = 12;
constexpr size_t kBlendBlockSize = 4;

// A parameter block as its struct. A block may end before the struct's
// trailing padding; the default values fill it.
template <class Block>
Block ReadStruct(std::span<const std::byte> bytes) {
    static_assert(std::is_trivially_copyable_v<Block>);
    Block block;
    std::memcpy(&block, bytes.data(), std::min(bytes.size(), sizeof block));
    return block;
}

color::SopParams ReadSop(std::span<const std::byte> block) {
    return color::MakeSopParams(ReadStruct<SOPValueStruct>(block));
}

bool Flag(std::span<const std::byte> block, size_t offset) { return ReadBlock<uint32_t>(block, offset) != 0; }

color::LookParams ReadLook(std::span<const std::byte> bytes) {
    const CMParamsStruct cm = ReadStruct<CMParamsStruct>(bytes);
    color::LookParams p;
    p.sopParams = color::MakeSopParams(cm.sop);
    p.sop = !p.sopParams.isNeutral();
    p.subtractive = cm.subtractiveFlag != 0;
    p.subtractiveFactors[0] = cm.subtractiveC;
    p.subtractiveFactors[1] = cm.subtractiveM;
    p.subtractiveFactors[2] = cm.subtractiveY;
    p.preProcess = cm.preProcessFlag != 0;
    p.preProcessMix = cm.preProcessMix;
    p.temperature = cm.tempFlag != 0;
    color::TemperatureFactors(cm.temp, p.temperatureFactors);
    p.pushPull = cm.pushPullFlag != 0;
    p.pushPullExponent = color::ExponentOfAmount(cm.pushPull);
    p.saturation = cm.satFlag != 0;
    p.saturationFactor = 1.0f + cm.sat;  // sat is a change: -1 grey, 0 none, +1 double
    p.negative = cm.negativeFlag != 0;
    p.negativeMix = cm.negativeGamutMix;
    p.crunchAmount = cm.crunchAmount;
    p.crunch = cm.crunchFlag != 0 && p.crunchAmount != 0.0f;
    p.contrast = cm.printContrastFlag != 0;
    p.contrastMix = cm.printContrastMix;
    p.printGamut = cm.printGamutFlag != 0;
    p.printGamutMix = cm.printGamutMix;
    p.postProcess = cm.postProcessFlag != 0;
    p.postProcessMix = cm.postProcessMix;
    p.globalMix = cm.global;
    p.global = cm.globalFlag != 0 && p.globalMix != 1.0f;
    return p;
}

tl::expected<color::Lut3DView, std::string> Lut3D(const KernelArgs& args, int index) {
    auto t = args.rgba32Texture(index);
    if (!t) return tl::unexpected(t.error());
    const HostTexture& tex = **t;
    if (!tex.packed()) return tl::unexpected(std::string("a LUT texture must have packed rows"));
    return color::Lut3DView{reinterpret_cast<const float*>(tex.base()), tex.extents.x, tex.extents.y,
                            tex.extents.z};
}

tl::expected<color::Lut1DView, std::string> Lut1D(const KernelArgs& args, int index) {
    auto t = args.rgba32Texture(index);
    if (!t) return tl::unexpected(t.error());
    const HostTexture& tex = **t;
    if (!tex.packed()) return tl::unexpected(std::string("a LUT texture must have packed rows"));
    // A long table runs on over whole rows (LUTTextureUploadFor).
    return color::Lut1DView{reinterpret_cast<const float*>(tex.base()), tex.extents.x * tex.extents.y};
}

// The pairs of a 1D LUT's entries (Lut1DView::pairs), made for each dispatch
// (microseconds for the usual 1024 entries) and kept by its run. Longer LUTs
// are read entry by entry.
using PairsStore = std::shared_ptr<const std::vector<float>>;
constexpr int kMaxPairedLut1D = 16384;

color::Lut1DView WithPairs(color::Lut1DView lut, PairsStore& store) {
    if (lut.n < 1 || lut.n > kMaxPairedLut1D) return lut;
    auto pairs = std::make_shared<const std::vector<float>>(color::Lut1DPairs(lut));
    lut.pairs = pairs->data();
    store = std::move(pairs);
    return lut;
}

// Row loop shared by the one-input colour kernels: loads up to kMaxBatch
// texels of a row, grades them with Op (ColorRows.h) in the copy for this
// processor, and stores them.
template <class Op>
class ColorRun final : public KernelRun {
public:
    ColorRun(const HostTexture& input, HostTexture& output, Op op, PairsStore pairs)
        : _in(input), _out(output), _op(std::move(op)), _pairs(std::move(pairs)) {
        _domain = glm::min(input.extents, output.extents);
    }

    glm::ivec3 domain() const override { return _domain; }

    void run(const ThreadBox& box) const override {
        const glm::ivec3 lo = glm::max(box.begin, glm::ivec3(0));
        const glm::ivec3 hi = glm::min(box.end, _domain);
        alignas(64) float rgba[4 * kMaxBatch];
        // Float RGBA on both sides (the usual case) is graded straight from
        // the input's texels into the output's, with no copy in between.
        const bool direct = _in.format == PixelFormat::RGBA32Float && _out.format == PixelFormat::RGBA32Float;
        for (int z = lo.z; z < hi.z; ++z) {
            for (int y = lo.y; y < hi.y; ++y) {
                for (int x = lo.x; x < hi.x; x += kMaxBatch) {
                    const int n = std::min(kMaxBatch, hi.x - x);
                    if (direct) {
                        _grade(_op, reinterpret_cast<const float*>(_in.texel(x, y, z)),
                               reinterpret_cast<float*>(_out.texel(x, y, z)), n);
                        continue;
                    }
                    LoadRow(_in.format, _in.texel(x, y, z), n, rgba);
                    _grade(_op, rgba, rgba, n);
                    StoreRow(_out.format, _out.texel(x, y, z), n, rgba);
                }
            }
        }
    }

private:
    const HostTexture& _in;
    HostTexture& _out;
    Op _op;
    PairsStore _pairs;  // what the op's 1D LUT view points into, if anything
    GradeTexelsFn<Op> _grade = GradeTexelsHere<Op>();
    glm::ivec3 _domain{0};
};

template <class Op>
std::unique_ptr<KernelRun> MakeColorRun(const HostTexture& in, HostTexture& out, Op op, PairsStore pairs = {}) {
    return std::make_unique<ColorRun<Op>>(in, out, std::move(op), std::move(pairs));
}

#define VXAI_TRY(var, expr)                                  \
    auto var##_result = (expr);                              \
    if (!var##_result) return tl::unexpected(var##_result.error()); \
    auto var = *var##_result

using Prepared = tl::expected<std::unique_ptr<KernelRun>, std::string>;

// The look stages' parameters and the LUTs their flags switch on, at the
// argument indices of the stage textures; the contrast LUT's pairs go to
// pairs.
tl::expected<LookOp, std::string> PrepareLook(const KernelArgs& args, int paramsIndex, int preP, int ng, int pc,
                                              int pg, int postP, PairsStore& pairs) {
    VXAI_TRY(cm, args.bytes(paramsIndex, kCMParamsBlockSize));
    LookOp s;
    s.params = ReadLook(cm);
    if (s.params.contrast) {
        VXAI_TRY(lut, Lut1D(args, pc));
        s.luts.contrast = WithPairs(lut, pairs);
    }
    // The 3D stage LUTs: the flag that switches each on, its argument, its view.
    const struct {
        bool on;
        int index;
        color::Lut3DView* view;
    } stages[] = {{s.params.preProcess, preP, &s.luts.preProcess},
                  {s.params.negative, ng, &s.luts.negative},
                  {s.params.printGamut, pg, &s.luts.printGamut},
                  {s.params.postProcess, postP, &s.luts.postProcess}};
    for (const auto& stage : stages) {
        if (!stage.on) continue;
        VXAI_TRY(lut, Lut3D(args, stage.index));
        *stage.view = lut;
    }
    return s;
}

// "ColorPipelineComputeShader"
enum PipelineArg {
    kPipeInput, kPipeOutput, kPipeFlags, kPipeIdt, kPipeOdt, kPipePreP, kPipeNg, kPipePc, kPipePg, kPipePostP,
    kPipeGamutR, kPipeGamutG, kPipeGamutB, kPipeCMParams, kPipeSop, kPipeSampler1D, kPipeSampler3D,
    kPipeIdtShaper, kPipeOdtShaper
};

constexpr size_t kShaperFlagsEnd = 44;

Prepared PreparePipeline(const KernelArgs& args) {
    VXAI_TRY(in, args.texture(kPipeInput));
    VXAI_TRY(out, args.texture(kPipeOutput));
    VXAI_TRY(flags, args.bytes(kPipeFlags, kRenderFlagsBlockSize));
    color::GradeParams p;
    color::GradeLuts luts;
    p.gamut = color::MakeGamutLimitParams(ReadBlock<float>(flags, 0), ReadBlock<float>(flags, 4),
                                          ReadBlock<float>(flags, 8));
    p.gamutLimit = Flag(flags, 12) && (p.gamut.active[0] || p.gamut.active[1] || p.gamut.active[2]);
    p.cdlFirst = Flag(flags, 16);
    p.cdl = Flag(flags, 20);
    p.inputTransform = Flag(flags, 24);
    p.blend = ReadBlock<float>(flags, 28);
    p.outputTransform = Flag(flags, 32);
    if (p.cdl) {
        VXAI_TRY(sop, args.bytes(kPipeSop, kSopBlockSize));
        p.sop = ReadSop(sop);
    }
    if (p.gamutLimit) {
        for (int c = 0; c < 3; ++c) {
            if (!p.gamut.active[c]) continue;
            VXAI_TRY(lut, Lut3D(args, kPipeGamutR + c));
            luts.gamut[c] = lut;
        }
    }
    const bool shapers = flags.size() >= kShaperFlagsEnd;
    if (p.inputTransform) {
        VXAI_TRY(lut, Lut3D(args, kPipeIdt));
        luts.inputTransform = lut;
        if (shapers && Flag(flags, 36)) {
            VXAI_TRY(shaper, Lut1D(args, kPipeIdtShaper));
            luts.inputShaper = shaper;
        }
    }
    if (p.outputTransform) {
        VXAI_TRY(lut, Lut3D(args, kPipeOdt));
        luts.outputTransform = lut;
        if (shapers && Flag(flags, 40)) {
            VXAI_TRY(shaper, Lut1D(args, kPipeOdtShaper));
            luts.outputShaper = shaper;
        }
    }
    PairsStore pairs;
    VXAI_TRY(look, PrepareLook(args, kPipeCMParams, kPipePreP, kPipeNg, kPipePc, kPipePg, kPipePostP, pairs));
    p.look = look.params;
    luts.look = look.luts;
    return MakeColorRun(*in, *out, GradeOp{p, luts}, std::move(pairs));
}

// "ApplyCMParamsShader"
enum CMArg { kCMInput, kCMOutput, kCMParams, kCMPreP, kCMNg, kCMPc, kCMPg, kCMPostP, kCMSampler1D, kCMSampler3D };

Prepared PrepareCMParams(const KernelArgs& args) {
    VXAI_TRY(in, args.texture(kCMInput));
    VXAI_TRY(out, args.texture(kCMOutput));
    PairsStore pairs;
    VXAI_TRY(look, PrepareLook(args, kCMParams, kCMPreP, kCMNg, kCMPc, kCMPg, kCMPostP, pairs));
    return MakeColorRun(*in, *out, look, std::move(pairs));
}

// "CreateShowlookLUT": the look stages over a buffer of RGBA32F entries (a
// LUT lattice of edge N), one thread per entry: x runs over N, y over N^2,
// entry y * N + x. "lutMetaData" holds N as a 32-bit integer.
enum ShowlookArg {
    kSlIn, kSlOut, kSlPreP, kSlNg, kSlPc, kSlPg, kSlPostP, kSlParams, kSlMeta, kSlSampler1D, kSlSampler3D
};

class ShowlookRun final : public KernelRun {
public:
    ShowlookRun(const HostBuffer& in, HostBuffer& out, int edge, LookOp look, PairsStore pairs)
        : _in(reinterpret_cast<const float*>(in.data.get())),
          _out(reinterpret_cast<float*>(out.data.get())),
          _edge(edge),
          _look(look),
          _pairs(std::move(pairs)) {}

    glm::ivec3 domain() const override { return {_edge, _edge * _edge, 1}; }

    void run(const ThreadBox& box) const override {
        const glm::ivec3 lo = glm::max(box.begin, glm::ivec3(0));
        const glm::ivec3 hi = glm::min(box.end, domain());
        if (lo.z > 0 || hi.z < 1) return;
        for (int y = lo.y; y < hi.y; ++y) {
            for (int x = lo.x; x < hi.x; x += kMaxBatch) {
                const int n = std::min(kMaxBatch, hi.x - x);
                const size_t first = static_cast<size_t>(y) * static_cast<size_t>(_edge) + static_cast<size_t>(x);
                _grade(_look, _in + 4 * first, _out + 4 * first, n);
            }
        }
    }

private:
    const float* _in;
    float* _out;
    int _edge;
    LookOp _look;
    PairsStore _pairs;
    GradeTexelsFn<LookOp> _grade = GradeTexelsHere<LookOp>();
};

constexpr int kMaxShowlookEdge = 256;

Prepared PrepareShowlook(const KernelArgs& args) {
    VXAI_TRY(meta, args.bytes(kSlMeta, 4));
    const int32_t edge = ReadBlock<int32_t>(meta, 0);
    if (edge < 1 || edge > kMaxShowlookEdge)
        return tl::unexpected(fmt::format("kernel \"CreateShowlookLUT\": LUT edge {} outside 1..{}", edge,
                                          kMaxShowlookEdge));
    const size_t bytes = static_cast<size_t>(edge) * static_cast<size_t>(edge) * static_cast<size_t>(edge) * 16;
    VXAI_TRY(in, args.buffer(kSlIn, bytes));
    VXAI_TRY(out, args.buffer(kSlOut, bytes));
    PairsStore pairs;
    VXAI_TRY(look, PrepareLook(args, kSlParams, kSlPreP, kSlNg, kSlPc, kSlPg, kSlPostP, pairs));
    return std::unique_ptr<KernelRun>(std::make_unique<ShowlookRun>(*in, *out, edge, look, std::move(pairs)));
}

// "Apply1DLUTShader"
Prepared Prepare1DLut(const KernelArgs& args) {
    VXAI_TRY(in, args.texture(0));
    VXAI_TRY(out, args.texture(1));
    VXAI_TRY(lut, Lut1D(args, 2));
    PairsStore pairs;
    const color::Lut1DView view = WithPairs(lut, pairs);
    return MakeColorRun(*in, *out, Lut1DOp{view}, std::move(pairs));
}

// "Apply3DLUTShader"
Prepared Prepare3DLut(const KernelArgs& args) {
    VXAI_TRY(in, args.texture(0));
    VXAI_TRY(out, args.texture(1));
    VXAI_TRY(lut, Lut3D(args, 2));
    return MakeColorRun(*in, *out, Lut3DOp{lut});
}

// "ApplySOPShader"
Prepared PrepareSop(const KernelArgs& args) {
    VXAI_TRY(in, args.texture(0));
    VXAI_TRY(out, args.texture(1));
    VXAI_TRY(sop, args.bytes(2, kSopBlockSize));
    const color::SopParams p = ReadSop(sop);
    return MakeColorRun(*in, *out, SopOp{p});
}

// "ApplyGamutLimitShader"
Prepared PrepareGamutLimit(const KernelArgs& args) {
    VXAI_TRY(in, args.texture(0));
    VXAI_TRY(out, args.texture(1));
    VXAI_TRY(limits, args.bytes(5, kGamutLimitBlockSize));
    const color::GamutLimitParams p = color::MakeGamutLimitParams(
        ReadBlock<float>(limits, 0), ReadBlock<float>(limits, 4), ReadBlock<float>(limits, 8));
    std::array<color::Lut3DView, 3> luts{};
    for (int c = 0; c < 3; ++c) {
        if (!p.active[c]) continue;
        VXAI_TRY(lut, Lut3D(args, 2 + c));
        luts[static_cast<size_t>(c)] = lut;
    }
    return MakeColorRun(*in, *out, GamutLimitOp{p, luts});
}

// "MixShader": lhs x (1 - blend) + rhs x blend on all four channels.
class MixRun final : public KernelRun {
public:
    MixRun(const HostTexture& lhs, const HostTexture& rhs, HostTexture& out, float blend)
        : _lhs(lhs), _rhs(rhs), _out(out), _blend(blend) {
        _domain = glm::min(glm::min(lhs.extents, rhs.extents), out.extents);
    }
    glm::ivec3 domain() const override { return _domain; }
    void run(const ThreadBox& box) const override {
        const glm::ivec3 lo = glm::max(box.begin, glm::ivec3(0));
        const glm::ivec3 hi = glm::min(box.end, _domain);
        alignas(64) float a[4 * kMaxBatch];
        alignas(64) float b[4 * kMaxBatch];
        for (int z = lo.z; z < hi.z; ++z) {
            for (int y = lo.y; y < hi.y; ++y) {
                for (int x = lo.x; x < hi.x; x += kMaxBatch) {
                    const int n = std::min(kMaxBatch, hi.x - x);
                    // 0 and 1 give one side exactly (infinities and NaN on the
                    // other side must not leak in through x * 0).
                    if (_blend == 0.0f) {
                        LoadRow(_lhs.format, _lhs.texel(x, y, z), n, a);
                    } else if (_blend == 1.0f) {
                        LoadRow(_rhs.format, _rhs.texel(x, y, z), n, a);
                    } else {
                        LoadRow(_lhs.format, _lhs.texel(x, y, z), n, a);
                        LoadRow(_rhs.format, _rhs.texel(x, y, z), n, b);
                        for (int i = 0; i < 4 * n; ++i) a[i] = color::Mix(a[i], b[i], _blend);
                    }
                    StoreRow(_out.format, _out.texel(x, y, z), n, a);
                }
            }
        }
    }

private:
    const HostTexture& _lhs;
    const HostTexture& _rhs;
    HostTexture& _out;
    float _blend;
    glm::ivec3 _domain{0};
};

Prepared PrepareMix(const KernelArgs& args) {
    VXAI_TRY(lhs, args.texture(0));
    VXAI_TRY(out, args.texture(1));
    VXAI_TRY(rhs, args.texture(2));
    VXAI_TRY(blend, args.bytes(3, kBlendBlockSize));
    return std::unique_ptr<KernelRun>(std::make_unique<MixRun>(*lhs, *rhs, *out, ReadBlock<float>(blend, 0)));
}

#undef VXAI_TRY

}  // namespace

void AddColorKernels(std::vector<KernelDef>& kernels) {
    kernels.push_back({"ColorPipelineComputeShader",
                       {"inputFrame", "outputFrame", "renderFlagsData", "idt", "odt", "cm_preP", "cm_ng", "cm_pc",
                        "cm_pg", "cm_postP", "gamutLimit_r", "gamutLimit_g", "gamutLimit_b", "cmParamsData",
                        "sopData", "lutSampler1D", "lutSampler3D", "idtShaper", "odtShaper"},
                       1024,
                       &PreparePipeline});
    kernels.push_back({"Apply1DLUTShader", {"inputFrame", "outputFrame", "lut1D", "lutSampler1D"}, 1024, &Prepare1DLut});
    kernels.push_back({"Apply3DLUTShader", {"inputFrame", "outputFrame", "lut3D", "lutSampler3D"}, 1024, &Prepare3DLut});
    kernels.push_back({"ApplySOPShader", {"inputFrame", "outputFrame", "sopData"}, 1024, &PrepareSop});
    kernels.push_back({"ApplyGamutLimitShader",
                       {"inputFrame", "outputFrame", "gamutLimit_r", "gamutLimit_g", "gamutLimit_b", "gamutLimitData",
                        "lutSampler3D"},
                       1024,
                       &PrepareGamutLimit});
    kernels.push_back({"ApplyCMParamsShader",
                       {"inputFrame", "outputFrame", "cmParamsData", "cm_preP", "cm_ng", "cm_pc", "cm_pg", "cm_postP",
                        "lutSampler1D", "lutSampler3D"},
                       1024,
                       &PrepareCMParams});
    kernels.push_back({"CreateShowlookLUT",
                       {"rgbaIn", "rgbaOut", "cm_preP", "cm_ng", "cm_pc", "cm_pg", "cm_postP", "cmParamsData",
                        "lutMetaData", "lutSampler1D", "lutSampler3D"},
                       1024,
                       &PrepareShowlook});
    kernels.push_back({"MixShader", {"lhs", "outputFrame", "rhs", "blendData"}, 1024, &PrepareMix});
}

}  // namespace vxai::gpu::cpu
