#pragma once
// The kernel's two numeric building blocks on the plug-in's own tables: LUTs
// are flat arrays of N^3 RGB float triplets (red fastest), sampled by the one
// tetrahedral sampler of PixelMath; the gamut compression is PixelMath's.

#include "PixelMath/Grade.h"
#include "PixelMath/convert/CameraLog.h"
#include "PixelMath/look/LookOps.h"
#include "PixelMath/lut/Lut3D.h"

using vxai::color::rgba;

// Tetrahedral lookup of (c.r, c.g, c.b), each clamped to 0..1, in a table of
// N >= 1 points per edge; alpha of the result is 1 (the sum of the weights).
inline rgba lut3D(const float* data, unsigned N, rgba c) {
    const int n = static_cast<int>(N);
    rgba out{0.0f, 0.0f, 0.0f, 1.0f};
    vxai::color::Lut3DTetrahedral(vxai::color::Lut3DView{data, n, n, n, 3}, c.r, c.g, c.b, out.r, out.g, out.b);
    return out;
}

// A transform's table of N points per edge between the two columns of its
// shaper (shaperN entries of RGB triplets; null or 0: the table alone), as the
// desktop applies its transforms; alpha of the result is 1.
inline rgba shapedLut3D(const float* data, unsigned N, const float* shaper, unsigned shaperN, rgba c) {
    const int n = static_cast<int>(N);
    const vxai::color::Lut1DView columns{shaper, shaper ? static_cast<int>(shaperN) : 0, 3};
    rgba out{c.r, c.g, c.b, 1.0f};
    vxai::color::ApplyShapedTransform(vxai::color::Lut3DView{data, n, n, n, 3}, columns, out.r, out.g, out.b);
    return out;
}

// The ACES 1.3 reference gamut compression of an ACEScg colour; alpha passes.
inline rgba ACESRefGamutCompress(rgba c) {
    vxai::color::ACESRefGamutCompress(c.r, c.g, c.b);
    return c;
}
