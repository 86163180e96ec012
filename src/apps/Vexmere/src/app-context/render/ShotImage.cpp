/*
 * Turns one media frame into a graded picture, plus the previews, CPU copy and scope the caller
 * asks for. The frame is read or taken over from the caller, graded into an image before and one
 * after the output transform, and handed back so that the next grade can skip the read. Equality
 * of the render parameters tells the render cache whether a stored image still answers a request.
 * Nothing is kept between calls.
 */
#include "app-context/render/ShotImage.h"

#include "Core/ReferenceFrames.h"
#include "Util/Assert.h"
#include "Util/Filesystem.h"
#include "Util/Log.h"

namespace vxai {

namespace {

// Compares field by field, with the blend compared exactly. A field added to the state that
// affects the picture must be added here too, or the cache would return an image of the old grade.
bool SameState(const ColorPipelineStateObject& a, const ColorPipelineStateObject& b) {
    return a.gamutLimit == b.gamutLimit && a.cdlFirst == b.cdlFirst && a.cdl == b.cdl && a.idtUID == b.idtUID &&
           a.blend == b.blend && a.odtUID == b.odtUID && a.cmParams == b.cmParams;
}

}  // namespace

bool operator==(const ShotImageRenderParams& a, const ShotImageRenderParams& b) {
    return SameState(a.cpso, b.cpso) && a.mediaPath == b.mediaPath && a.inOut == b.inOut && a.readSize == b.readSize;
}

// Works on a copy, so the input transform, gamut limit and CDL order carry over while the grade
// and look are neutralised.
ColorPipelineStateObject InputTransformPreviewState(const ColorPipelineStateObject& state) {
    ColorPipelineStateObject idtOnly = state;
    idtOnly.cdl.reset();
    idtOnly.cmParams = CMParams{};
    idtOnly.blend = 0.0;
    idtOnly.odtUID = std::string(kDefaultODTUID);
    return idtOnly;
}

std::optional<gpu::Texture> ReadSourceFrame(gpu::Context& ctx, const std::filesystem::path& path,
                                            const std::optional<std::pair<int64_t, int64_t>>& inOut,
                                            glm::ivec2 readSize) {
    return ReadFrameTexture(path, inOut, ctx, readSize, std::nullopt);
}

std::unique_ptr<gpu::Texture> RenderFrameScope(gpu::Context& ctx, ActiveScope scope, unsigned flags,
                                               const gpu::Texture& beforeOutputTransform, const gpu::Texture& graded,
                                               const gpu::Texture& source, const gpu::Texture* inputTransformView,
                                               float zonesMiddleGrey) {
    // The order of the cases is the precedence: the zones ignore the flags, and the source wins
    // when both scope flags are set. A requested input-transform view that is missing falls back
    // to the graded image.
    if (scope == ActiveScope::None) return nullptr;
    const gpu::Texture* measured = &graded;
    if (scope == ActiveScope::Zones) measured = &beforeOutputTransform;
    else if (flags & ScopeOfSource) measured = &source;
    else if ((flags & ScopeOfInputTransformPreview) && inputTransformView) measured = inputTransformView;
    std::optional<gpu::Texture> picture = GetScopeImage(ctx, *measured, scope, zonesMiddleGrey);
    return picture ? picture->convertToReturnPtr(ctx, TexelFormat::A2BGR10) : nullptr;
}

ShotImageRenderResult RenderShotImage(gpu::Context& ctx, LUTCache& cache, const ShotImageRenderParams& params,
                                      std::optional<gpu::Texture> source, bool cpuCopy, unsigned flags,
                                      ActiveScope scope) {
    ShotImageRenderResult result;
    if (!source) source = ReadSourceFrame(ctx, params.mediaPath, params.inOut, params.readSize);
    if (!source) return result;
    // Guards a frame handed in by the caller as well as one just read.
    VXAI_ASSERT_MSG(source->texelFormat() == TexelFormat::RGBA32F, "Invalid Texel Format");

    auto [scene, display] = applyColorPipelineWithScopes(ctx, cache, params.cpso, *source);
    if (!display) {
        Log()->error("applyColorPipeline failed for {}", to_string(params.mediaPath));
        // Returned despite the failure, so that a retry with another grade need not read the
        // media.
        result.sourceFrame = std::move(source);
        return result;
    }
    if (flags & SourcePreview) result.sourcePreview = source->convertToReturnPtr(ctx, TexelFormat::RGBA8UB);
    // Filled only with the InputTransformPreview flag. With ScopeOfInputTransformPreview alone it
    // stays empty and the scope measures the graded image.
    std::optional<gpu::Texture> inputTransformView;
    if (flags & InputTransformPreview) {
        inputTransformView = applyColorPipeline(ctx, cache, InputTransformPreviewState(params.cpso), *source);
        if (inputTransformView)
            result.inputTransformPreview = inputTransformView->convertToReturnPtr(ctx, TexelFormat::RGBA8UB);
    }
    if (cpuCopy) result.gradedCpuImage = RawImage::CreateFromTextureAsPtr(ctx, *display);
    result.gradedPreview = display->convertToReturnPtr(ctx, TexelFormat::RGBA8UB);
    // Without the image before the output transform there is no scope of any kind. The shot's own
    // middle grey is looked up for the zones only.
    if (scene)
        result.scopeImage = RenderFrameScope(ctx, scope, flags, *scene, *display, *source,
                                             inputTransformView ? &*inputTransformView : nullptr,
                                             scope == ActiveScope::Zones ? ZonesMiddleGrey(cache, params.cpso.idtUID)
                                                                         : kZonesMiddleGrey);
    // Moved last, since the previews and the scope above read from it.
    result.sourceFrame = std::move(source);
    return result;
}

}  // namespace vxai
