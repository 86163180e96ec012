#pragma once
// What the match choice list and the versions panel share about a stored
// shot version: the frame at which it was made, its graded preview, the black
// stand-in for a frame that cannot be read, and the texts shown for it.

#include "CPUImage/CPUImage.h"
#include "Core/project/Shot.h"
#include "GPU/Texture.h"
#include "Shared/CDLValue.h"

#include <glm/vec2.hpp>

#include <memory>
#include <optional>
#include <string>

namespace vxai {

class AppToUI;
class Asset;

// The frame of the shot's media at the version's match position, scaled on
// the GPU to fit `fit` with its aspect ratio kept. Nothing without an asset,
// a GPU context or a readable frame (the reader logs why).
std::optional<gpu::Texture> ReadVersionFrame(const AppToUI& appToUi, const Shot& shot, const Asset* asset,
                                             const ShotVersion& version, glm::ivec2 fit);

// `frame` graded with `cdl` and the version's input and output transforms,
// look parameters and look blend; null without a LUT cache or when the
// pipeline gives no picture.
std::unique_ptr<CPUImage> GradeVersionFrame(const AppToUI& appToUi, const gpu::Texture& frame,
                                            const ShotVersion& version, const CDLValue& cdl);

// The versions list's preview: the frame graded with the version's first CDL
// (the identity when it has none); a black 2 x 2 picture when there is no
// frame or no graded picture.
std::unique_ptr<CPUImage> RenderVersionPreview(const AppToUI& appToUi, const Shot& shot, const Asset* asset,
                                               const ShotVersion& version, glm::ivec2 fit);

// An opaque black three-channel picture of `size`.
std::unique_ptr<CPUImage> BlackPreview(glm::ivec2 size);

// The display name of a version's kind; "Unknown" for a value no name
// belongs to (a project file may hold any integer).
std::string VersionKindName(eMatchKind kind);

// `text` without path separators and control characters, so that it can be
// part of a proposed file name.
std::string FileNameSafe(const std::string& text);

}  // namespace vxai
