#include "app-context/render/ShotImage.h"

#include "MediaEngine/media-engine.h"
#include "Util/Assert.h"
#include "Util/Filesystem.h"
#include "Util/Log.h"

namespace vxai {

namespace {

bool SameState(const ColorPipelineStateObject& a, const ColorPipelineStateObject& b) {
    return a.gamutLimit == b.gamutLimit && a.cdlFirst == b.cdlFirst && a.cdl == b.cdl && a.idtUID == b.idtUID &&
           a.blend == b.blend && a.odtUID == b.odtUID && a.cmParams == b.cmParams;
}

}  // namespace

bool operator==(const ShotImageRenderParams& a, const ShotImageRenderParams& b) {
    return SameState(a.cpso, b.cpso) && a.mediaPath == b.mediaPath && a.inOut == b.inOut && a.readSize == b.readSize;
}

std::optional<gpu::Texture> ReadSourceFrame(gpu::Context& ctx, const std::filesystem::path& path,
                                            const std::optional<std::pair<int64_t, int64_t>>& inOut,
                                            glm::ivec2 readSize) {
    const std::string text = to_string(path);
    auto media = MediaEngine::MediaIO::create(path, inOut);
    if (!media) {
        Log()->error("Can't open media path {}, reason: {}", text, media.error());
        return std::nullopt;
    }
    const std::optional<int> stream = media->find_best_video_stream();
    if (!stream) {
        Log()->error("Can't get media file stream {}", text);
        return std::nullopt;
    }
    if (!media->start_reading(*stream, &ctx, TexelFormat::RGBA32F)) {
        Log()->error("Can't read media file {}", text);
        return std::nullopt;
    }
    media->set_read_frame_size(readSize);
    media->seek_to_normalized(0.0, true);
    std::optional<MediaEngine::Frame> frame = media->read_next_frame();
    if (!frame) {
        Log()->error("Can't get frame from media file {}", text);
        return std::nullopt;
    }
    if (!frame->texture) {
        Log()->error("MediaUI returned no gpu texture for {}", text);
        return std::nullopt;
    }
    VXAI_ASSERT_MSG(frame->texture->texelFormat() == TexelFormat::RGBA32F, "Invalid TexelFormat");
    return std::move(frame->texture);
}

ShotImageRenderResult RenderShotImage(gpu::Context& ctx, LUTCache& cache, const ShotImageRenderParams& params,
                                      std::optional<gpu::Texture> source, bool cpuCopy, unsigned flags,
                                      ActiveScope /*scope*/) {
    ShotImageRenderResult result;
    if (!source) source = ReadSourceFrame(ctx, params.mediaPath, params.inOut, params.readSize);
    if (!source) return result;
    VXAI_ASSERT_MSG(source->texelFormat() == TexelFormat::RGBA32F, "Invalid Texel Format");

    auto [scene, display] = applyColorPipelineWithScopes(ctx, cache, params.cpso, *source);
    if (!display) {
        Log()->error("applyColorPipeline failed for {}", to_string(params.mediaPath));
        result.sourceFrame = std::move(source);
        return result;
    }
    if (flags & SourcePreview) result.sourcePreview = source->convertToReturnPtr(ctx, TexelFormat::RGBA8UB);
    if (flags & InputTransformPreview) {
        ColorPipelineStateObject idtOnly = params.cpso;
        idtOnly.cdl.reset();
        idtOnly.cmParams = CMParams{};
        idtOnly.odtUID = std::string(kDefaultODTUID);
        if (std::optional<gpu::Texture> t = applyColorPipeline(ctx, cache, idtOnly, *source))
            result.inputTransformPreview = t->convertToReturnPtr(ctx, TexelFormat::RGBA8UB);
    }
    if (cpuCopy) result.gradedCpuImage = RawImage::CreateFromTextureAsPtr(ctx, *display);
    result.gradedPreview = display->convertToReturnPtr(ctx, TexelFormat::RGBA8UB);
    // Scopes are drawn by the viewer's scope renderer, which is not part of
    // this library; scopeImage stays null.
    result.sourceFrame = std::move(source);
    return result;
}

}  // namespace vxai
