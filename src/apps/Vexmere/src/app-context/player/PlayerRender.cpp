#include "app-context/player/PlayerRender.h"

#include "app-context/render/ShotImage.h"

#include "GPU/Compute.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace vxai {

glm::ivec2 FitPlayerFrameSize(glm::ivec2 source, glm::ivec2 target) {
    if (target.x <= 0 || target.y <= 0 || source.x <= 0 || source.y <= 0) return source;
    const double scale = std::min({1.0, double(target.x) / source.x, double(target.y) / source.y});
    return glm::ivec2(std::max(1, static_cast<int>(std::lround(source.x * scale))),
                      std::max(1, static_cast<int>(std::lround(source.y * scale))));
}

PlayerPreviews RenderPlayerPreviews(gpu::Context& ctx, LUTCache& cache, const ColorPipelineStateObject& state,
                                    const gpu::Texture& source, glm::ivec2 target, PlayerPreviewSet wanted,
                                    std::optional<PlayerFittedFrame>* fitted, PlayerScopeSource* deferredScope) {
    PlayerPreviews out;
    const glm::ivec2 sourceSize(source.size().x, source.size().y);
    const glm::ivec2 size = FitPlayerFrameSize(sourceSize, target);
    // The grade reads its input and writes a new picture, so a frame shown at
    // its own size is graded as it is, without a copy.
    std::optional<PlayerFittedFrame> local;
    std::optional<PlayerFittedFrame>& kept = fitted ? *fitted : local;
    if (!kept || kept->size != size) {
        kept.reset();
        PlayerFittedFrame made{std::nullopt, size};
        if (size != sourceSize) {
            made.texture = gpu::ComputeRescaledImage(ctx, source, size);
            if (!made.texture) return out;
        }
        kept = std::move(made);
    }
    const gpu::Texture* const scaled = kept->texture ? &*kept->texture : &source;
    if (wanted.source) out.source = scaled->convertToReturnPtr(ctx, TexelFormat::RGBA8UB);
    // Of the scopes only the zones measure the picture before the output
    // transform (RenderFrameScope); the others read the final picture, which
    // one pass grades faster than a grade and a separate output transform.
    std::optional<gpu::Texture> scene, graded;
    if (wanted.scope == ActiveScope::Zones)
        std::tie(scene, graded) = applyColorPipelineWithScopes(ctx, cache, state, *scaled);
    else
        graded = applyColorPipeline(ctx, cache, state, *scaled);
    if (graded) out.graded = graded->convertToReturnPtr(ctx, TexelFormat::RGBA8UB);
    std::optional<gpu::Texture> view;
    if (wanted.inputTransform) {
        view = applyColorPipeline(ctx, cache, InputTransformPreviewState(state), *scaled);
        if (view) out.inputTransform = view->convertToReturnPtr(ctx, TexelFormat::RGBA8UB);
    }
    if (wanted.scope == ActiveScope::None) return out;
    PlayerScopeSource made{wanted.scope,      wanted.scopeFlags, std::move(scene),
                           std::move(graded), std::move(view),   scaled};
    if (wanted.scope == ActiveScope::Zones) made.zonesMiddleGrey = ZonesMiddleGrey(cache, state.idtUID);
    // A deferred scope borrows the fitted frame, so only a kept one (which
    // outlives this call) lets it wait; a local one is measured now.
    if (deferredScope && fitted) *deferredScope = std::move(made);
    else out.scope = RenderPlayerScope(ctx, made);
    return out;
}

std::unique_ptr<gpu::Texture> RenderPlayerScope(gpu::Context& ctx, const PlayerScopeSource& from) {
    if (from.scope == ActiveScope::None || !from.graded || !from.source) return nullptr;
    if (from.scope == ActiveScope::Zones && !from.beforeOutputTransform) return nullptr;
    // Only the zones read the picture before the output transform: for the
    // other scopes the final picture stands in its place, unread.
    const gpu::Texture& before = from.beforeOutputTransform ? *from.beforeOutputTransform : *from.graded;
    return RenderFrameScope(ctx, from.scope, from.flags, before, *from.graded, *from.source,
                            from.inputTransform ? &*from.inputTransform : nullptr, from.zonesMiddleGrey);
}

}  // namespace vxai
