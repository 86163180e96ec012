#pragma once
// Decoded pictures to RGB: Y'CbCr of Rec. 709 and unsigned 16-bit code values.

#include "PixelMath/Lanes.h"

#include <array>
#include <cstdint>

namespace vxai::color {

// A 16-bit code value as 0..1, as a shader reads a 16-bit unsigned normalised
// channel (0..65535 onto 0..1, by division).
inline float Unorm16(uint16_t v) { return static_cast<float>(v) / 65535.0f; }

// The R'G'B' matrix of Y'CbCr with luma weights kr and kb, on normalised
// values (Y' 0..1, Cb and Cr -0.5..0.5), row-major: R = Y + 2 (1 - Kr) Cr,
// B = Y + 2 (1 - Kb) Cb, G from Y = Kr R + Kg G + Kb B.
inline std::array<double, 9> YCbCrToRgbMatrix(double kr, double kb) {
    const double kg = 1.0 - kr - kb;
    return {1.0, 0.0, 2.0 * (1.0 - kr),
            1.0, -2.0 * (1.0 - kb) * kb / kg, -2.0 * (1.0 - kr) * kr / kg,
            1.0, 2.0 * (1.0 - kb), 0.0};
}

// Rec. 709 Y'CbCr in video range, each as a normalised code value (8-bit codes
// / 255, or 16-bit ones / 65535: a 10-bit code in the high bits of 16 lands
// within 0.03 % of its 8-bit place), to R'G'B'. Black (16, 128, 128) gives 0,
// white (235, 128, 128) gives 1; colours outside the RGB cube are not clipped.
template <class F>
VXAI_COLOR_LANE_INLINE void YCbCr709VideoToRgb(F y, F cb, F cr, F& r, F& g, F& b) {
    const F ys = (y - 16.0f / 255.0f) * (255.0f / 219.0f);
    const F cbs = (cb - 128.0f / 255.0f) * (255.0f / 224.0f);
    const F crs = (cr - 128.0f / 255.0f) * (255.0f / 224.0f);
    // R = Y + 2 (1 - Kr) Cr, B = Y + 2 (1 - Kb) Cb, G from Y = Kr R + Kg G + Kb B.
    r = ys + 1.5748f * crs;
    g = ys - 0.18732427f * cbs - 0.46812427f * crs;
    b = ys + 1.8556f * cbs;
}

// Rec. 709 R'G'B' (0..1) to video-range chroma, each as a normalised 8-bit
// code value (Cb, Cr in 0..1, 128/255 for every grey): Cb = 128/255 +
// (224/255) (B' - Y') / (2 (1 - Kb)), Cr likewise with R' and Kr, Y' with
// Kr 0.2126, Kb 0.0722. What a vectorscope plots and its graticule marks.
template <class F>
VXAI_COLOR_LANE_INLINE void Rgb709ToVideoChroma(F r, F g, F b, F& cb, F& cr) {
    constexpr double kr = 0.2126, kb = 0.0722, kg = 1.0 - kr - kb;
    constexpr double scale = 224.0 / 255.0;
    constexpr float cbR = static_cast<float>(-kr / (2.0 * (1.0 - kb)) * scale);
    constexpr float cbG = static_cast<float>(-kg / (2.0 * (1.0 - kb)) * scale);
    constexpr float cbB = static_cast<float>(0.5 * scale);
    constexpr float crR = static_cast<float>(0.5 * scale);
    constexpr float crG = static_cast<float>(-kg / (2.0 * (1.0 - kr)) * scale);
    constexpr float crB = static_cast<float>(-kb / (2.0 * (1.0 - kr)) * scale);
    constexpr float mid = 128.0f / 255.0f;
    cb = mid + cbR * r + cbG * g + cbB * b;
    cr = mid + crR * r + crG * g + crB * b;
}

}  // namespace vxai::color
