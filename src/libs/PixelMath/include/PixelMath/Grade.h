#pragma once
// The whole grade of the colour pipeline and the look-building stages, per
// pixel and over batches of planes, in the order the kernels apply them.

#include "PixelMath/Lanes.h"
#include "PixelMath/cdl/AscCdl.h"
#include "PixelMath/look/LookOps.h"
#include "PixelMath/lut/Lut1D.h"
#include "PixelMath/lut/Lut3D.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // every function here is inlined
#endif

namespace vxai::color {
// ------------------------------------------------------ whole grades ----

// The look-building stages with every setting decided once per image.
struct LookParams {
    bool preProcess = false;
    float preProcessMix = 1.0f;
    bool crunch = false;
    float crunchAmount = 0.0f;
    bool sop = false;  // the baked CDL, skipped when neutral
    SopParams sopParams;
    bool temperature = false;
    float temperatureFactors[3] = {1.0f, 1.0f, 1.0f};
    bool subtractive = false;
    float subtractiveFactors[3] = {1.0f, 1.0f, 1.0f};
    bool pushPull = false;
    float pushPullExponent = 1.0f;
    bool saturation = false;
    float saturationFactor = 1.0f;
    bool contrast = false;
    float contrastMix = 0.5f;
    bool negative = false;
    float negativeMix = 0.5f;
    bool printGamut = false;
    float printGamutMix = 0.5f;
    bool postProcess = false;
    float postProcessMix = 0.5f;
    bool global = false;  // mix of the stages' result with their input
    float globalMix = 1.0f;
};

struct LookLuts {
    Lut3DView preProcess;
    Lut3DView negative;
    Lut1DView contrast;
    Lut3DView printGamut;
    Lut3DView postProcess;
};


// The look-building stages in order: pre-process LUT, crunch, baked CDL,
// temperature, subtractive, push/pull, saturation, contrast 1D LUT, negative,
// print and post-process 3D LUTs, then the look's global mix.
inline void ApplyLookStages(const LookParams& p, const LookLuts& luts, float& r, float& g, float& b) {
    const float inR = r, inG = g, inB = b;
    if (p.preProcess) MixLut3D(luts.preProcess, p.preProcessMix, r, g, b);
    if (p.crunch) {
        const float layer = CrunchLayer(r, g, b);
        r = Crunch(r, layer, p.crunchAmount);
        g = Crunch(g, layer, p.crunchAmount);
        b = Crunch(b, layer, p.crunchAmount);
    }
    if (p.sop) ApplySop(p.sopParams, r, g, b);
    if (p.temperature) {
        r = Temperature(r, p.temperatureFactors[0]);
        g = Temperature(g, p.temperatureFactors[1]);
        b = Temperature(b, p.temperatureFactors[2]);
    }
    if (p.subtractive) {
        r = Subtractive(r, p.subtractiveFactors[0]);
        g = Subtractive(g, p.subtractiveFactors[1]);
        b = Subtractive(b, p.subtractiveFactors[2]);
    }
    if (p.pushPull) {
        r = PowClamped(r, p.pushPullExponent);
        g = PowClamped(g, p.pushPullExponent);
        b = PowClamped(b, p.pushPullExponent);
    }
    if (p.saturation) SaturateClamped(r, g, b, p.saturationFactor);
    if (p.contrast) {
        r = Mix(r, Lut1DLinear(luts.contrast, 0, r), p.contrastMix);
        g = Mix(g, Lut1DLinear(luts.contrast, 1, g), p.contrastMix);
        b = Mix(b, Lut1DLinear(luts.contrast, 2, b), p.contrastMix);
    }
    if (p.negative) MixLut3D(luts.negative, p.negativeMix, r, g, b);
    if (p.printGamut) MixLut3D(luts.printGamut, p.printGamutMix, r, g, b);
    if (p.postProcess) MixLut3D(luts.postProcess, p.postProcessMix, r, g, b);
    if (p.global) {
        r = Mix(inR, r, p.globalMix);
        g = Mix(inG, g, p.globalMix);
        b = Mix(inB, b, p.globalMix);
    }
}

// The gamut limit: for each of red, green and blue in turn whose limit m is
// below 1, the colour becomes colour x m + LUT(colour) x (1 - m) with that
// channel's limiting LUT. Limits are clamped to 0..1.
struct GamutLimitParams {
    bool active[3] = {false, false, false};
    float limit[3] = {1.0f, 1.0f, 1.0f};
};

inline GamutLimitParams MakeGamutLimitParams(float limitR, float limitG, float limitB) {
    GamutLimitParams p;
    const float limits[3] = {limitR, limitG, limitB};
    for (int c = 0; c < 3; ++c) {
        p.limit[c] = Clamp01(limits[c]);
        p.active[c] = p.limit[c] < 1.0f;
    }
    return p;
}

inline void ApplyGamutLimit(const GamutLimitParams& p, const Lut3DView luts[3], float& r, float& g, float& b) {
    for (int c = 0; c < 3; ++c) {
        if (p.active[c]) MixLut3D(luts[c], 1.0f - p.limit[c], r, g, b);
    }
}

// The whole grade of the colour pipeline, settings decided once per image.
struct GradeParams {
    bool gamutLimit = false;
    GamutLimitParams gamut;
    bool cdlFirst = false;
    bool cdl = false;
    SopParams sop;
    bool inputTransform = false;
    bool outputTransform = false;
    LookParams look;
    float blend = 1.0f;  // 0: the image entering the look stages, 1: their result
};

// A transform's table may come with a shaper: a 1D table whose first column
// maps every channel before the 3D table and whose second maps every channel
// after it (the built-in transforms sample their curves this way, so that the
// 3D table holds only what mixes the channels; the second column's steep
// start, a display curve's at black, is read as its power law: Lut1DEncode).
// n 0: no shaper.
struct GradeLuts {
    Lut3DView gamut[3];
    Lut3DView inputTransform;
    Lut3DView outputTransform;
    Lut1DView inputShaper;
    Lut1DView outputShaper;
    LookLuts look;
};

inline void ApplyShapedTransform(const Lut3DView& table, const Lut1DView& shaper, float& r, float& g, float& b) {
    const bool shaped = shaper.n > 0;
    if (shaped) {
        r = Lut1DLinear(shaper, 0, r);
        g = Lut1DLinear(shaper, 0, g);
        b = Lut1DLinear(shaper, 0, b);
    }
    Lut3DTetrahedral(table, r, g, b, r, g, b);
    if (shaped) {
        r = Lut1DEncode(shaper, 1, r);
        g = Lut1DEncode(shaper, 1, g);
        b = Lut1DEncode(shaper, 1, b);
    }
}

// Order: with cdlFirst, CDL, gamut limit, input transform; otherwise gamut
// limit, input transform, CDL. Then the look stages, blended with the colour
// that entered them, then the output transform.
inline void ApplyGrade(const GradeParams& p, const GradeLuts& luts, float& r, float& g, float& b) {
    if (p.cdlFirst && p.cdl) ApplySop(p.sop, r, g, b);
    if (p.gamutLimit) ApplyGamutLimit(p.gamut, luts.gamut, r, g, b);
    if (p.inputTransform) ApplyShapedTransform(luts.inputTransform, luts.inputShaper, r, g, b);
    if (!p.cdlFirst && p.cdl) ApplySop(p.sop, r, g, b);
    const float preR = r, preG = g, preB = b;
    ApplyLookStages(p.look, luts.look, r, g, b);
    if (p.blend != 1.0f) {  // blend 1 is the look itself, infinities included
        r = Mix(preR, r, p.blend);
        g = Mix(preG, g, p.blend);
        b = Mix(preB, b, p.blend);
    }
    if (p.outputTransform) ApplyShapedTransform(luts.outputTransform, luts.outputShaper, r, g, b);
}

template <class V = Lanes>
VXAI_COLOR_BATCH void GamutLimitBatch(const GamutLimitParams& p, const Lut3DView luts[3], float* r, float* g,
                                      float* b, int n) {
    for (int c = 0; c < 3; ++c) {
        if (p.active[c]) MixLut3DBatch<V>(luts[c], 1.0f - p.limit[c], r, g, b, n);
    }
}

// The three planes' first n values copied into dst, a lane vector at a time:
// written as a plain loop of a variable count GCC makes a string copy of it,
// which is slow to start for a batch.
template <class V = Lanes>
VXAI_COLOR_BATCH void CopyPlanes(const float* r, const float* g, const float* b, float* dstR, float* dstG,
                                 float* dstB, int n) {
    int i = 0;
#ifdef VXAI_COLOR_LANES
    for (; i + kLaneCount<V> <= n; i += kLaneCount<V>) {
        std::memcpy(dstR + i, r + i, sizeof(V));
        std::memcpy(dstG + i, g + i, sizeof(V));
        std::memcpy(dstB + i, b + i, sizeof(V));
    }
#endif
    for (; i < n; ++i) {
        dstR[i] = r[i];
        dstG[i] = g[i];
        dstB[i] = b[i];
    }
}

template <class V = Lanes>
VXAI_COLOR_BATCH void LookStagesBatch(const LookParams& p, const LookLuts& luts, float* r, float* g, float* b,
                                      int n) {
    float inR[kMaxBatch], inG[kMaxBatch], inB[kMaxBatch];
    if (p.global) CopyPlanes<V>(r, g, b, inR, inG, inB, n);
    if (p.preProcess) MixLut3DBatch<V>(luts.preProcess, p.preProcessMix, r, g, b, n);
    if (p.crunch) {
        const float k = p.crunchAmount;
        ForEach3<V>(r, g, b, n, [k](auto& vr, auto& vg, auto& vb) VXAI_LANE_FN {
            const auto layer = CrunchLayer(vr, vg, vb);
            vr = Crunch(vr, layer, k);
            vg = Crunch(vg, layer, k);
            vb = Crunch(vb, layer, k);
        });
    }
    if (p.sop) SopBatch<V>(p.sopParams, r, g, b, n);
    float* planes[3] = {r, g, b};
    if (p.temperature) {
        const float fr = p.temperatureFactors[0], fg = p.temperatureFactors[1], fb = p.temperatureFactors[2];
        ForEach3<V>(r, g, b, n, [=](auto& vr, auto& vg, auto& vb) VXAI_LANE_FN {
            vr = Temperature(vr, fr);
            vg = Temperature(vg, fg);
            vb = Temperature(vb, fb);
        });
    }
    if (p.subtractive) {
        const float fr = p.subtractiveFactors[0], fg = p.subtractiveFactors[1], fb = p.subtractiveFactors[2];
        ForEach3<V>(r, g, b, n, [=](auto& vr, auto& vg, auto& vb) VXAI_LANE_FN {
            vr = Subtractive(vr, fr);
            vg = Subtractive(vg, fg);
            vb = Subtractive(vb, fb);
        });
    }
    if (p.pushPull) {
        const float e = p.pushPullExponent;
        const auto pushPull = [&]<Exp2Domain kDomain>() VXAI_LANE_FN {
            ForEach3<V>(r, g, b, n, [e](auto& vr, auto& vg, auto& vb) VXAI_LANE_FN {
                vr = PowClamped<kDomain>(vr, e);
                vg = PowClamped<kDomain>(vg, e);
                vb = PowClamped<kDomain>(vb, e);
            });
        };
        if (IsNormalPowExponent(e)) pushPull.template operator()<Exp2Domain::eNormal>();
        else pushPull.template operator()<Exp2Domain::eAny>();
    }
    if (p.saturation) SaturateBatch<V>(p.saturationFactor, r, g, b, n);
    if (p.contrast) {
        const float m = p.contrastMix;
        alignas(32) float l[kMaxBatch];
        for (int c = 0; c < 3; ++c) {
            float* x = planes[c];
            Lut1DBatchTo<V>(luts.contrast, c, x, l, n);
            for (int i = 0; i < n; ++i) x[i] = Mix(x[i], l[i], m);
        }
    }
    if (p.negative) MixLut3DBatch<V>(luts.negative, p.negativeMix, r, g, b, n);
    if (p.printGamut) MixLut3DBatch<V>(luts.printGamut, p.printGamutMix, r, g, b, n);
    if (p.postProcess) MixLut3DBatch<V>(luts.postProcess, p.postProcessMix, r, g, b, n);
    if (p.global) {
        const float m = p.globalMix;
        for (int i = 0; i < n; ++i) {
            r[i] = Mix(inR[i], r[i], m);
            g[i] = Mix(inG[i], g[i], m);
            b[i] = Mix(inB[i], b[i], m);
        }
    }
}

// ApplyShapedTransform over planes of n <= kMaxBatch values.
template <class V = Lanes>
VXAI_COLOR_BATCH void ShapedTransformBatch(const Lut3DView& table, const Lut1DView& shaper, float* r, float* g,
                                           float* b, int n) {
    const bool shaped = shaper.n > 0;
    if (shaped) {
        Lut1DBatchTo<V>(shaper, 0, r, r, n);
        Lut1DBatchTo<V>(shaper, 0, g, g, n);
        Lut1DBatchTo<V>(shaper, 0, b, b, n);
    }
    Lut3DBatch<V>(table, r, g, b, n);
    if (shaped) {
        Lut1DEncodeBatchTo<V>(shaper, 1, r, r, n);
        Lut1DEncodeBatchTo<V>(shaper, 1, g, g, n);
        Lut1DEncodeBatchTo<V>(shaper, 1, b, b, n);
    }
}

// n at most kMaxBatch.
template <class V = Lanes>
VXAI_COLOR_BATCH void GradeBatch(const GradeParams& p, const GradeLuts& luts, float* r, float* g, float* b, int n) {
    if (p.cdlFirst && p.cdl) SopBatch<V>(p.sop, r, g, b, n);
    if (p.gamutLimit) GamutLimitBatch<V>(p.gamut, luts.gamut, r, g, b, n);
    if (p.inputTransform) ShapedTransformBatch<V>(luts.inputTransform, luts.inputShaper, r, g, b, n);
    if (!p.cdlFirst && p.cdl) SopBatch<V>(p.sop, r, g, b, n);
    const bool blend = p.blend != 1.0f;
    float preR[kMaxBatch], preG[kMaxBatch], preB[kMaxBatch];
    if (blend) CopyPlanes<V>(r, g, b, preR, preG, preB, n);
    LookStagesBatch<V>(p.look, luts.look, r, g, b, n);
    if (blend) {
        const float t = p.blend;
        for (int i = 0; i < n; ++i) {
            r[i] = Mix(preR[i], r[i], t);
            g[i] = Mix(preG[i], g[i], t);
            b[i] = Mix(preB[i], b[i], t);
        }
    }
    if (p.outputTransform) ShapedTransformBatch<V>(luts.outputTransform, luts.outputShaper, r, g, b, n);
}


}  // namespace vxai::color

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
