#pragma once
// Video scopes of a picture: waveform, RGB parade, vectorscope and the
// exposure zones view, made by the kernel library's scope kernels.
//
// GetScopeImage runs on the calling thread (a pool thread, never the UI's):
// it creates its buffers and passes, runs the kernels one after the other,
// waits for each and returns a new RGBA32F texture: 640 wide with the input's
// aspect ratio for the waveform and parade (level 0 at the bottom row, full
// scale at the top), 384 x 384 for the vectorscope (Cb to the right, Cr up,
// BT.709 video-range chroma), the input's own size for the zones view.
// Several calls may run at once; nothing is kept between calls.

#include "GPU/Context.h"
#include "GPU/Texture.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace vxai {

class LUTCache;

enum class ActiveScope : int32_t { None = 0, Waveform = 1, Parade = 2, Vectorscope = 3, Zones = 4 };

// The waveform and parade work on a copy this wide.
inline constexpr int kWaveformWidth = 640;
// A copy taller than this (a very tall picture) is held at it.
inline constexpr int kWaveformMaxHeight = 2560;
inline constexpr int kVectorscopeSize = 384;

// The size of the waveform's copy of an image of `size`: 640 x h', h' the
// height scaled in single precision, halves away from zero, held to
// 1..kWaveformMaxHeight; (0, 0) for an image without area.
glm::ivec2 WaveformCopySize(glm::ivec2 size);

// The zones view centres zone 0 on a scene-linear luma, middle grey: 18 %
// unless the caller names where the shot's input transform puts its grey.
inline constexpr float kZonesMiddleGrey = 0.18f;

// Nothing for a scope other than 1..4 (no work done), for an image without
// area, or when a step fails (its recoverable assertion logged).
// `zonesMiddleGrey` (positive) is read by the zones view alone.
std::optional<gpu::Texture> GetScopeImage(gpu::Context& context, const gpu::Texture& image, ActiveScope scope,
                                          float zonesMiddleGrey = kZonesMiddleGrey);

// Middle grey for the zones view of a shot graded through the input transform
// `idtUID`: where that transform puts its own grey. A display-referred input
// (a shaped transform: Rec.709, sRGB and the other display spaces) puts an
// 18 % grey card at the Rec.709 camera code of 18 % (0.409, code 104 of 255),
// which the transform maps elsewhere than 0.18 (the default Rec.709 input,
// white at 3.5 linear, to about 0.41); a log camera input, or none, keeps 18 %
// linear. The transform's plain table is built once by the cache.
float ZonesMiddleGrey(LUTCache& cache, const std::optional<std::string>& idtUID);

}  // namespace vxai
