#pragma once
// The grade of a parameter snapshot over a whole still picture on the CPU,
// split by rows over one plain worker thread per hardware thread (see
// RowWorkers.h), for reference pictures, still images made into references
// and library thumbnails.
//
// The result always holds width x height x 4 samples, zero-filled; pixel
// (x, y) starts at element channels x (x + y x width), so with fewer than
// four channels only the first width x height x channels elements are used.
// Kernel values are clamped to 0..1 (NaN to 0) before they become 16 bits.
// Sources hold width x height x channels samples; channels is 1 to 4.

#include "PluginParams.h"

#include <cstdint>
#include <vector>

// 16-bit source: every sample enters the kernel as v / 65535.
std::vector<std::uint16_t> applyReference(const PluginParams& params, unsigned width, unsigned height,
                                          const std::uint16_t* pixels, int channels, bool referenceLUTs,
                                          bool lutTransforms);
// Float source: every sample is clamped to 0..55 first (NaN passes).
std::vector<std::uint16_t> applyReference(const PluginParams& params, unsigned width, unsigned height,
                                          const float* pixels, int channels, bool referenceLUTs, bool lutTransforms);
