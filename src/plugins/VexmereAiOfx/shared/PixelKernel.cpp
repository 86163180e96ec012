/*
 * Takes RGBA float pixels one by one through a fixed chain of grading stages, most of them
 * switched by a size, strength or byte count in RenderParams. GradePixels walks a row and calls
 * processPixel, which carries two colours: c receives the look, while u branches off before it and
 * serves as the other end of the final blend. Both go through the same output transform, so they
 * are mixed in the same space. Each stage reads the result of the one before, so their order is
 * part of the look. Nothing is kept between pixels except the capture buffers, where each pixel
 * writes its own slot.
 */
#include "PixelKernel.h"

#include "LUTSampling.h"

#include "PixelMath/cdl/AscCdl.h"
#include "PixelMath/look/ColorRoads.h"
#include "PixelMath/look/LookOps.h"
#include "PixelMath/lut/Lut1D.h"

#include <cmath>

namespace {

using namespace vxai::color;

// One colour space's way in and out. CSIN uses toACEScg together with compress; CSOUT uses
// fromACEScg alone.
struct Road {
    int code;
    SpaceTransform toACEScg;
    SpaceTransform fromACEScg;
    bool compress;
};

// 100 is the working space itself: CSIN leaves it, CSOUT makes the round trip.
constexpr Road kRoads[] = {
    {100, logc3_to_acescg, acescg_to_logc3, true},
    {110, logc4_to_acescg, acescg_to_logc4, true},
    {116, appleLog_to_acescg, acescg_to_appleLog, true},
    {120, bmd5_to_acescg, acescg_to_bmd5, true},
    {129, clog_to_acescg, acescg_to_clog, true},
    {130, clog2_to_acescg, acescg_to_clog2, true},
    {140, clog3_to_acescg, acescg_to_clog3, true},
    {150, dji_to_acescg, acescg_to_dji, true},
    {153, fuji_to_acescg, acescg_to_fuji, true},
    {155, leica_to_acescg, acescg_to_leica, true},
    {157, nikon_to_acescg, acescg_to_nikon, true},
    {160, vlog_to_acescg, acescg_to_vlog, true},
    {170, log3g10_to_acescg, acescg_to_log3g10, true},
    {178, slog1_to_acescg, acescg_to_slog1, true},
    {179, slog2_to_acescg, acescg_to_slog2, true},
    {180, slog3ven_to_acescg, acescg_to_slog3ven, true},
    {190, slog3cine_to_acescg, acescg_to_slog3cine, true},
    {200, protune_to_acescg, acescg_to_protune, true},
    {210, dwg_to_acescg, acescg_to_dwg, true},
    {215, JPLogtoLin, LintoJPLog, true},
    {220, rec709_to_acescg, acescg_to_rec709, true},
    {230, rec2020_to_acescg, acescg_to_rec2020, true},
    {240, p3d65_to_acescg, acescg_to_p3d65, true},
    {250, srgb_to_acescg, acescg_to_srgb, true},
    {260, rec2020_st2084_to_acescg, acescg_to_rec2020_st2084, true},
    {270, p3_st2084_to_acescg, acescg_to_p3_st2084, true},
    {280, acescct_to_acescg, acescg_to_acescct, false},
    {290, acescc_to_acescg, acescg_to_acescc, false},
    {300, acescg, acescg, false},
    {310, a2065_to_acescg, acescg_to_a2065, true},
};
// Compares only the lengths. The codes themselves must be kept equal to kTransformCodes by hand
// when a row is added or changed.
static_assert(std::size(kRoads) == std::size(kTransformCodes));

// Null for a code without a row, such as 115; the callers each choose their own fallback.
const Road* RoadOf(int code) {
    for (const Road& r : kRoads)
        if (r.code == code) return &r;
    return nullptr;
}

// c x (1 - m) + LUT(c) x m on all four components (the LUT's alpha is 1).
rgba MixLut(rgba c, const float* lut, std::uint32_t size, float m) {
    // m is the LUT's share: 0 keeps c and 1 gives the LUT's colour alone.
    const rgba l = lut3D(lut, size, c);
    return rgba{Mix(c.r, l.r, m), Mix(c.g, l.g, m), Mix(c.b, l.b, m), Mix(c.a, l.a, m)};
}

// One pixel's four samples into a capture (rows top first).
void Capture(std::uint16_t* buffer, rgba c, int x, int y, int width, int height) {
    // A null buffer means no capture is wanted.
    if (!buffer || x < 0 || y < 0 || x >= width || y >= height) return;
    // y counts from the bottom but the buffer starts with the top row, so the row is flipped. In a
    // 4 x 3 frame the pixel (1, 0) lands in row 2, at pixel 9 and sample 36. The products are made
    // in size_t so that large frames do not overflow int.
    std::uint16_t* slot = buffer + ((std::size_t(height - 1 - y) * std::size_t(width) + std::size_t(x)) * 4);
    slot[0] = CaptureSample(c.r);
    slot[1] = CaptureSample(c.g);
    slot[2] = CaptureSample(c.b);
    slot[3] = CaptureSample(c.a);
}

// The pixel (x, y) of a frame-sized picture (rows from the bottom), or null.
const std::uint16_t* FramePixel(const std::uint16_t* image, std::uint32_t bytes, int x, int y, int width) {
    // Computed before the sign tests, in unsigned arithmetic, where a negative coordinate wraps
    // harmlessly and is then rejected.
    const std::size_t index = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
    // The whole pixel must lie within the byte count: with width 4, pixel (1, 2) starts at sample
    // 36 and needs 80 bytes. A picture shorter than the frame thus gives null for the rows it
    // lacks.
    if (!image || x < 0 || y < 0 || (index + 4) * sizeof(std::uint16_t) > bytes) return nullptr;
    return image + index;
}

}  // namespace

// Clamping first keeps the conversion in range, as converting an out-of-range float to an integer
// is undefined. 0.5 gives 32767.5, stored as 32767.
std::uint16_t CaptureSample(float v) { return static_cast<std::uint16_t>(Clamp01(v) * 65535.0f); }

rgba CSIN(rgba c, int index) {
    // Keeps code 100 out of the table search: it has a row, but input in that space is already in
    // the working space.
    if (index < 110 || index > 310) return c;
    const Road* road = RoadOf(index);
    return road ? SpaceToWorking(c, road->toACEScg, road->compress) : c;
}

rgba CSOUT(rgba c, int index) {
    const Road* road = RoadOf(index);
    // Code 100 uses its own row here, which names the same conversion as the fallback.
    return WorkingToSpace(c, road ? road->fromACEScg : acescg_to_logc3);
}

rgba overlayImage(cl_float2 position, float frameWidth, float frameHeight, float imageWidth, float imageHeight,
                  const std::uint16_t* image, int corner) {
    // An alpha of -1 cannot come from a 16-bit sample, so the caller can tell "outside" from a
    // fully transparent picture pixel.
    const rgba outside{0.0f, 0.0f, 0.0f, -1.0f};
    // Written as negated comparisons so that a NaN size is refused too; the test on s below works
    // the same way.
    if (!image || !(imageWidth >= 1.0f) || !(imageHeight >= 1.0f)) return outside;
    // Frame pixels per picture pixel. For a 1920 x 1080 frame and a 1000 x 1000 picture it is the
    // smaller of 0.96 and 0.54, so the picture covers 540 x 540; in the top right corner it starts
    // at (1380, 540).
    const float s = std::fmin(frameWidth / (2.0f * imageWidth), frameHeight / (2.0f * imageHeight));
    if (!(s > 0.0f)) return outside;
    const float w = s * imageWidth, h = s * imageHeight;
    const bool right = corner == 1 || corner == 3;
    const bool top = corner == 0 || corner == 1;
    const float x0 = right ? frameWidth - w : 0.0f;
    const float y0 = top ? frameHeight - h : 0.0f;
    const float x = position.s[0], y = position.s[1];
    if (!(x >= x0 && x < x0 + w && y >= y0 && y < y0 + h)) return outside;
    // Rounding can put the last row or column one past the picture: keep it inside.
    const int iw = static_cast<int>(imageWidth), ih = static_cast<int>(imageHeight);
    // Goes back to picture pixels by truncation, without filtering: at scale 0.54, a point 20
    // pixels right of the edge reads column 37.
    int col = static_cast<int>((x - x0) / s), row = static_cast<int>((y - y0) / s);
    col = col < 0 ? 0 : (col >= iw ? iw - 1 : col);
    row = row < 0 ? 0 : (row >= ih ? ih - 1 : row);
    const std::uint16_t* px = image + (std::size_t(iw) * std::size_t(row) + std::size_t(col)) * 4;
    return rgba{px[0] / 65535.0f, px[1] / 65535.0f, px[2] / 65535.0f, px[3] / 65535.0f};
}

rgba processPixel(const rgba& in, const RenderParams& p, const int& x, const int& y, const int& width,
                  const int& height, const Rational&, const Rational&, bool noOverlays, bool referenceLUTs,
                  bool lutTransforms) {
    // In the gamut stage below, gamutMix is the share of the colour left unlimited: 0.25 gives the
    // LUT a weight of 0.75.
    rgba c = in;
    // 1. Gamut limit, red, green, blue.
    for (int ch = 0; ch < 3; ++ch)
        if (p.gamutSize[ch] != 0 && p.gamutLUT[ch]) c = MixLut(c, p.gamutLUT[ch], p.gamutSize[ch], 1.0f - p.gamutMix[ch]);
    // 2. Input transform.
    if (!referenceLUTs && !lutTransforms && p.inputSpace < 1001) c = CSIN(c, p.inputSpace);
    else if (p.idtSize != 0 && p.idtLUT) c = shapedLut3D(p.idtLUT, p.idtSize, p.idtShaper, p.idtShaperSize, c);
    // 3. The ungraded frame.
    Capture(p.unprocessedCapture, c, x, y, width, height);
    // 4. Test picture.
    if (p.testImageBytes != 0 && !noOverlays) {
        // Where the test picture has no pixel for this position, the frame's own colour stays.
        if (const std::uint16_t* t = FramePixel(p.testImage, p.testImageBytes, x, y, width))
            c = rgba{t[0] / 65535.0f, t[1] / 65535.0f, t[2] / 65535.0f, 1.0f};
    }
    // Taken after the test picture and before the look, so blending back shows the test picture
    // ungraded rather than the source.
    rgba u = c;
    float v[3] = {c.r, c.g, c.b};
    // 5. The show look's pre-process table, the first look stage as on the desktop.
    if (p.preProcessSize != 0 && p.preProcessLUT) {
        const int n = static_cast<int>(p.preProcessSize);
        MixLut3D(Lut3DView{p.preProcessLUT, n, n, n, 3}, p.preProcessMix, v[0], v[1], v[2]);
    }
    // Crunch.
    if (p.crunchStrength > 0.0f) {
        // Computed from all three channels before the loop changes any of them; inside the loop,
        // green and blue would see an altered red.
        const float layer = CrunchLayer(v[0], v[1], v[2]);
        for (float& x0 : v) x0 = Crunch(x0, layer, p.crunchStrength);
    }
    const float cmy[3] = {p.cmyFactors[0], p.cmyFactors[1], p.cmyFactors[2]};
    // The same for all three channels, so it is worked out once, outside the loop.
    const float pushPull = ExponentOfAmount(p.pushPullFactor);
    for (int ch = 0; ch < 3; ++ch) {
        // 6. Printer lights, lift, gain.
        float t = v[ch] + p.printerLightsRGB[ch];
        // Lift moves dark values most and leaves 1 in place: with a lift of 0.1, 0 becomes 0.1,
        // 0.5 becomes 0.55 and 1 stays 1.
        t = t + (1.0f - t) * p.liftRGB[ch];
        // The inner clamp makes gain act on at most 1: a value of 1.3 with gain 0.5 gives 0.5, not
        // 0.65. The outer clamp limits what gain pushes above 1 before the gamma power.
        t = Clamp01(Clamp01(t) * p.gainRGB[ch]);
        // 7. Gamma.
        t = PowClamped(t, ExponentOfAmount(p.gammaRGB[ch]));
        // 8. Temperature and subtractive colour.
        t = Subtractive(Temperature(t, p.temperatureRGB[ch]), cmy[ch]);
        // 9. Push/pull.
        v[ch] = PowClamped(t, pushPull);
    }
    // 10. Saturation.
    SaturateClamped(v[0], v[1], v[2], p.saturationFactor);
    // 11. Look LUTs.
    if (p.contrastSize != 0 && p.contrastLUT) {
        const Lut1DView contrast{p.contrastLUT, static_cast<int>(p.contrastSize), 3};
        // Each channel looks up its own column of the table and is mixed with its value from
        // before the lookup.
        for (int ch = 0; ch < 3; ++ch) v[ch] = Mix(v[ch], Lut1DLinear(contrast, ch, v[ch]), p.contrastMix);
    }
    // Alpha is 1 through the look stages; the source's alpha is put back at the end.
    c = rgba{v[0], v[1], v[2], 1.0f};
    if (p.negativeSize != 0 && p.negativeLUT) c = MixLut(c, p.negativeLUT, p.negativeSize, p.negativeMix);
    if (p.printSize != 0 && p.printLUT) c = MixLut(c, p.printLUT, p.printSize, p.printMix);
    if (p.postProcessSize != 0 && p.postProcessLUT) c = MixLut(c, p.postProcessLUT, p.postProcessSize, p.postProcessMix);
    // 12. The graded frame.
    Capture(p.processedCapture, c, x, y, width, height);
    // 13. Zones LUT.
    if (p.zonesLUTSize != 0 && p.zonesLUT) c = lut3D(p.zonesLUT, p.zonesLUTSize, c);
    // 14. Reference picture.
    if (p.referenceBytes != 0 && p.referenceImage &&
        std::uint64_t(p.referenceBytes) >= std::uint64_t(p.referenceWidth) * p.referenceHeight * 8) {
        // Reached only if the buffer holds 8 bytes, four 16-bit samples, for every reference
        // pixel; that product is made in 64 bits so it cannot wrap at 32.
        const rgba r = overlayImage(cl_float2{{float(x), float(y)}}, float(width), float(height),
                                    float(p.referenceWidth), float(p.referenceHeight), p.referenceImage,
                                    p.referenceCorner);
        // Both colours are replaced, so the global blend does not fade the reference picture. It
        // comes after the capture and is therefore not part of the graded frame stored there.
        if (r.a >= 0.0f) c = u = r;
    }
    // 15. Output transform.
    if (!referenceLUTs) {
        // Codes below 1001 are converted by formula; otherwise the output LUT is used, and without
        // one the colours stay in the working space.
        if (!lutTransforms && p.outputSpace < 1001) {
            c = CSOUT(c, p.outputSpace);
            u = CSOUT(u, p.outputSpace);
        } else if (p.odtSize != 0 && p.odtLUT) {
            c = shapedLut3D(p.odtLUT, p.odtSize, p.odtShaper, p.odtShaperSize, c);
            u = shapedLut3D(p.odtLUT, p.odtSize, p.odtShaper, p.odtShaperSize, u);
        }
    }
    // 16. Global blend.
    // A blend of 1 is the grade itself (the ungraded colour may hold the source's NaN or infinity).
    rgba out = c;
    if (p.blendAmount != 1.0f)
        out = rgba{Mix(u.r, c.r, p.blendAmount), Mix(u.g, c.g, p.blendAmount), Mix(u.b, c.b, p.blendAmount), in.a};
    // 17. Zones guide.
    if (p.zonesOverlayBytes != 0 && !noOverlays) {
        // Drawn after the blend, so the guide shows at full strength whatever blendAmount is. Its
        // alpha is only a switch: 0 leaves the picture, anything else replaces the colour.
        if (const std::uint16_t* g = FramePixel(p.zonesOverlay, p.zonesOverlayBytes, x, y, width); g && g[3] != 0) {
            out.r = g[0] / 65535.0f;
            out.g = g[1] / 65535.0f;
            out.b = g[2] / 65535.0f;
        }
    }
    // 18. The source's alpha.
    out.a = in.a;
    return out;
}

// Each source pixel is copied into an rgba before dst is written, which is what lets src and dst
// be the same buffer. y is fixed, so a call must not run past the end of its row.
void GradePixels(const RenderParams& p, const float* src, float* dst, int count, int x, int y, int width, int height) {
    for (int i = 0; i < count; ++i, src += 4, dst += 4) {
        const rgba c = processPixel(rgba{src[0], src[1], src[2], src[3]}, p, x + i, y, width, height, Rational{},
                                    Rational{}, false, false, false);
        dst[0] = c.r;
        dst[1] = c.g;
        dst[2] = c.b;
        dst[3] = c.a;
    }
}
