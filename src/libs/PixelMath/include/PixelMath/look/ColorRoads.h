#pragma once
// The two roads between a profile's code values and the grading working space
// (ARRI LogC3 EI 800, ARRI Wide Gamut 3), both through ACEScg:
//
//   into the working space:  space -> ACEScg -> (gamut compression) -> LogC3
//   out of it:               LogC3 -> ACEScg -> space, unclamped
//
// The OFX plug-in's kernel runs them per pixel, the look-library generator and
// the resource-archive generator bake their transform LUTs from them, so all
// produce the same numbers. The decode and encode functions are those of
// CameraLog.h (`X_to_acescg`, `acescg_to_X`).

#include "PixelMath/convert/CameraLog.h"
#include "PixelMath/look/LookOps.h"

namespace vxai::color {

using SpaceTransform = rgba (*)(rgba);

// Code values of a space into LogC3/AWG3. The ACES log and linear spaces skip
// the compression (compress false). Alpha passes through.
inline rgba SpaceToWorking(rgba c, SpaceTransform toACEScg, bool compress) {
    rgba lin = toACEScg(c);
    if (compress) ACESRefGamutCompress(lin.r, lin.g, lin.b);
    rgba out = acescg_to_logc3(lin);
    out.a = c.a;
    return out;
}

// LogC3/AWG3 code values into a space, not limited to 0..1. Alpha passes
// through.
inline rgba WorkingToSpace(rgba c, SpaceTransform fromACEScg) {
    rgba out = fromACEScg(logc3_to_acescg(c));
    out.a = c.a;
    return out;
}

// The gamut limit of one channel (0 red, 1 green, 2 blue), on camera code
// values ahead of the input transform: softly reins in how far the channel
// rises above the larger of the other two. The excess e becomes
// e / (1 + e / 0.35): unchanged for small e (slope 1, so no edge at e = 0),
// never more than 0.35 however saturated the colour.
inline void GamutLimitChannel(float rgb[3], int channel) {
    const float a = rgb[(channel + 1) % 3], b = rgb[(channel + 2) % 3];
    const float others = a > b ? a : b;
    const float e = rgb[channel] - others;
    if (e > 0.0f) rgb[channel] = others + e / (1.0f + e / 0.35f);
}

}  // namespace vxai::color
