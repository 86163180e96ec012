#pragma once
// Frames of media files for references and thumbnails, read through the media
// facade (MediaEngine/media-engine.h).
//
// Every failure is logged with the path and gives an empty result.

#include "Core/Reference.h"
#include <GPU/Context.h>
#include <GPU/Texture.h>
#include <Shared/Rational.h>

#include <glm/vec2.hpp>

#include <filesystem>
#include <cstdint>
#include <optional>
#include <utility>

namespace vxai {

// The frame at `time` (seconds) as an RGBA float texture; rescaled to `size`
// when given (inside it, keeping the aspect ratio, with keepRatio).
std::optional<gpu::Texture> CreateReferenceImg(const std::optional<std::filesystem::path>& path,
                                               gpu::Context& context, const Rational& time,
                                               const std::optional<glm::ivec2>& size, bool keepRatio);

// A decoded frame rescaled to `size` as CreateReferenceImg rescales it
// (inside it, keeping the aspect ratio, with keepRatio); nothing for a size
// without area.
std::optional<gpu::Texture> FitReferenceFrame(gpu::Context& context, const gpu::Texture& frame, glm::ivec2 size,
                                              bool keepRatio);

// The frame at `time`, read at `size`.
std::optional<gpu::Texture> CreateThumbnail(const std::filesystem::path& path, gpu::Context& context,
                                            glm::ivec2 size, const Rational& time);

// One frame of the media read within `inOut` (microseconds) at `size`, as an
// RGBA32F texture: the frame at `time` (seconds), or the range's first frame
// without one. Nothing (logged) when it cannot be read.
std::optional<gpu::Texture> ReadFrameTexture(const std::filesystem::path& path,
                                             const std::optional<std::pair<int64_t, int64_t>>& inOut,
                                             gpu::Context& context, glm::ivec2 size,
                                             const std::optional<Rational>& time);

// A reference document made from the full-HD frame (aspect kept) of
// params.source at params.time (0 when absent).
std::optional<X01Doc> CreateReference(LUTCache& cache, gpu::Context& context, const RefCreateParamsWithSrc& params);

}  // namespace vxai
