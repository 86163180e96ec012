#pragma once
// The pictures of one player frame: the source picture fitted into the render
// size (never enlarged, ratio kept), graded by the shot's pipeline state, and
// shown with the input and output transforms only. Any thread; blocks until
// the device has finished.

#include "Core/ColorPipeline.h"
#include "Core/LUTCache.h"
#include "Core/Scopes.h"
#include "GPU/Context.h"
#include "GPU/Texture.h"

#include <glm/vec2.hpp>

#include <memory>
#include <optional>

namespace vxai {

struct PlayerPreviews {
    std::unique_ptr<gpu::Texture> source;          // ungraded, RGBA8UB
    std::unique_ptr<gpu::Texture> graded;          // the full grade, RGBA8UB; null when the grade failed
    std::unique_ptr<gpu::Texture> inputTransform;  // input and output transforms only, RGBA8UB
    std::unique_ptr<gpu::Texture> scope;           // the scope picture, A2BGR10; null without one
};

// The size `source` is shown at within `target`: the largest size of the
// source's ratio that fits, at most the source's own size (rounded, at least
// 1 x 1). A target without area keeps the source size.
glm::ivec2 FitPlayerFrameSize(glm::ivec2 source, glm::ivec2 target);

// Which pictures besides the graded one the viewer shows.
struct PlayerPreviewSet {
    bool source = true;
    bool inputTransform = true;
    // The scope to make, and of which picture (the display flags, as
    // RenderFrameScope reads them).
    ActiveScope scope = ActiveScope::None;
    unsigned scopeFlags = 0;
};

// The source picture fitted into a render size, kept beside the decoded frame
// so that a new grade of the same frame at the same size renders without
// scaling it again.
struct PlayerFittedFrame {
    std::optional<gpu::Texture> texture;  // empty when the fitted size is the source's own
    glm::ivec2 size{0, 0};
};

// What a frame's scope is made from, kept from the grade until the scope is
// made: the grade's own pictures, owned here, and the fitted frame, borrowed
// (it must outlive the making of the scope).
struct PlayerScopeSource {
    ActiveScope scope = ActiveScope::None;
    unsigned flags = 0;
    std::optional<gpu::Texture> beforeOutputTransform;  // only for the zones, which measure it
    std::optional<gpu::Texture> graded;                 // RGBA32F
    std::optional<gpu::Texture> inputTransform;         // when the previews include it
    const gpu::Texture* source = nullptr;
    float zonesMiddleGrey = kZonesMiddleGrey;  // ZonesMiddleGrey of the input transform
};

// `fitted`, when given, is the kept fitted frame of `source`: used when its
// size is the one wanted, made (and kept there) otherwise. `deferredScope`,
// when given with `fitted`, receives what the scope is made from instead of
// the scope (`scope` of the result stays null), so that the caller can hand
// the pictures on first and make the scope after with RenderPlayerScope
// while `fitted` still holds the frame; without `fitted` the scope is made
// here.
// The graded picture is the one-pass grade, scope or not, except for the
// zones, which need the picture before the output transform: then the output
// transform is a pass of its own (about 1e-6 off the one-pass grade).
PlayerPreviews RenderPlayerPreviews(gpu::Context& ctx, LUTCache& cache, const ColorPipelineStateObject& state,
                                    const gpu::Texture& source, glm::ivec2 target, PlayerPreviewSet wanted = {},
                                    std::optional<PlayerFittedFrame>* fitted = nullptr,
                                    PlayerScopeSource* deferredScope = nullptr);

// The scope picture (A2BGR10) of `from`, as RenderFrameScope makes it; null
// without a scope, without a graded picture, or when it cannot be made.
std::unique_ptr<gpu::Texture> RenderPlayerScope(gpu::Context& ctx, const PlayerScopeSource& from);

}  // namespace vxai
