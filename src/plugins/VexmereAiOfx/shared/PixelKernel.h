#pragma once
// The effect's whole grade of one pixel on the CPU, from a RenderParams block:
// gamut limit, input transform, capture of the ungraded frame, test picture,
// the show look's pre-process table, crunch, printer lights, lift, gain,
// gamma, temperature, subtractive colour, push/pull, saturation, the look
// LUTs, capture of the graded frame, zones LUT, reference picture, output
// transform, global blend and zones guide.
//
// The grade works in ARRI LogC3 / AWG3 (colour-space code 100). CSIN brings a
// space into it and CSOUT takes a colour out of it, both through ACEScg along
// the roads of PixelMath/look/ColorRoads.h; the stage maths is PixelMath's.

#include "RenderParams.h"

#include "PixelMath/convert/CameraLog.h"

#include <CL/cl_platform.h>

#include <cstdint>

using vxai::color::rgba;

// An exact fraction (the render scale as the host gives it); not read.
struct Rational {
    int num = 1;
    int den = 1;
};

// The colour-space codes CSIN and CSOUT know, in table order.
inline constexpr int kTransformCodes[] = {100, 110, 116, 120, 129, 130, 140, 150, 153, 155,
                                          157, 160, 170, 178, 179, 180, 190, 200, 210, 215,
                                          220, 230, 240, 250, 260, 270, 280, 290, 300, 310};

// Code values of space `index` into LogC3; a code without an entry (100
// among them) returns c. Alpha passes through.
rgba CSIN(rgba c, int index);
// LogC3 into space `index`; a code without an entry goes to ACEScg and back
// to LogC3.
rgba CSOUT(rgba c, int index);

// The colour of `image` (16-bit RGBA, rows from the bottom) shown in a corner
// of the frame (0 top left, 1 top right, 2 bottom left, 3 bottom right) at
// `position`, scaled to cover at most half the frame each way; (0, 0, 0, -1)
// outside it.
rgba overlayImage(cl_float2 position, float frameWidth, float frameHeight, float imageWidth, float imageHeight,
                  const std::uint16_t* image, int corner);

// The grade of the pixel at (x, y) (origin bottom left) of a width x height
// frame. noOverlays: no test picture and no zones guide; referenceLUTs: the
// input transform from idtLUT only and no output transform; lutTransforms:
// both transforms from idtLUT and odtLUT only. Writes the pixel's slots of
// the capture buffers the block names (rows top first).
rgba processPixel(const rgba& in, const RenderParams& p, const int& x, const int& y, const int& width,
                  const int& height, const Rational& scaleX, const Rational& scaleY, bool noOverlays,
                  bool referenceLUTs, bool lutTransforms);

// processPixel (switches off) over `count` RGBA float pixels of one row,
// the first at frame position (x, y); src and dst may be the same.
void GradePixels(const RenderParams& p, const float* src, float* dst, int count, int x, int y, int width, int height);

// A float sample as a 16-bit capture sample: clamped to 0..1 (NaN to 0),
// times 65535, truncated.
std::uint16_t CaptureSample(float v);
