/*
 * Reads single frames from media files as GPU textures and turns them into reference documents.
 * Both readers keep the same order: register the extensions, open the media, choose a video
 * stream, start reading as RGBA32F, position the reader and take one frame. Failing to open, start
 * or get a frame is logged and ends in nullopt. CreateReferenceImg takes the frame first and fits
 * it afterwards, while ReadFrameTexture passes the wanted size to the engine.
 */
#include "Core/ReferenceFrames.h"

#include <GPU/Compute.h>
#include <MediaEngine/media-engine.h>
#include <Util/Filesystem.h>
#include <Util/Log.h>

#include <system_error>

namespace vxai {

namespace {

bool PathExists(const std::filesystem::path& p) {
    // With an error code the query does not throw; a path that cannot be examined counts as
    // missing.
    std::error_code ec;
    return std::filesystem::exists(p, ec);
}

}  // namespace

std::optional<gpu::Texture> CreateReferenceImg(const std::optional<std::filesystem::path>& path,
                                               gpu::Context& context, const Rational& time,
                                               const std::optional<glm::ivec2>& size, bool keepRatio) {
    constexpr const char* kFn = "CreateReferenceImg";
    const std::string name = path ? vxai::to_string(*path) : std::string();
    // The test for a missing path comes first because the second half dereferences it.
    if (!path || !PathExists(*path)) {
        Log()->error("Failed to open file {} in function {}", name, kFn);
        return std::nullopt;
    }
    MediaEngine::MediaIO::RegisterExtensions();  // once per process
    auto media = MediaEngine::MediaIO::create(*path, std::nullopt, false, true);
    // The placeholder media stands in for files no engine opens: not a frame of this file.
    if (!media || media->isFallback()) {
        Log()->error("Failed to open file {} in function {}", name, kFn);
        return std::nullopt;
    }
    auto stream = media->find_best_video_stream();
    if (!stream || !media->start_reading(*stream, &context, TexelFormat::RGBA32F)) {
        Log()->error("Failed to read media file {} in function {}", name, kFn);
        return std::nullopt;
    }
    if (!media->seek_to(time)) {
        // Needed for the message only. Whole seconds and remainder are divided separately, which
        // keeps precision for large numerators: 7/2 gives 3 + 0.5. A zero denominator would make
        // the integer division undefined, so it prints as 0.
        double seconds = time.den != 0 ? static_cast<double>(time.num / time.den) +
                                             static_cast<double>(time.num % time.den) / static_cast<double>(time.den)
                                       : 0.0;
        Log()->error("Failed to read seek  to file {} : {} in function {}", name, seconds, kFn);
        return std::nullopt;
    }
    media->set_read_frame_size(std::nullopt);
    auto frame = media->read_next_frame();
    if (!frame || !frame->texture) {
        Log()->warn("Failed to retrieve frame from file {} in function {}", name, kFn);
        return std::nullopt;
    }
    // Without a size the frame is handed over as it was read, with no rescaling pass.
    if (!size)
        return std::move(frame->texture);
    return FitReferenceFrame(context, *frame->texture, *size, keepRatio);
}

// With keepRatio the size is a bound: a 4000x3000 frame in 1920x1080 becomes 1440x1080. Without it
// the size is the exact target and the picture may be stretched.
std::optional<gpu::Texture> FitReferenceFrame(gpu::Context& context, const gpu::Texture& frame, glm::ivec2 size,
                                              bool keepRatio) {
    const auto src = frame.size();
    const glm::ivec2 target = keepRatio ? GetSizeKeepRatio({src.x, src.y}, size) : size;
    // Also catches an empty frame, for which GetSizeKeepRatio returns 0x0, and extreme ratios
    // whose short side rounds to 0.
    if (target.x <= 0 || target.y <= 0)
        return std::nullopt;
    return gpu::ComputeRescaledImage(context, frame, target);
}

// A time is always passed, so this takes the seeking branch of ReadFrameTexture and not its
// start-of-range branch.
std::optional<gpu::Texture> CreateThumbnail(const std::filesystem::path& path, gpu::Context& context,
                                            glm::ivec2 size, const Rational& time) {
    return ReadFrameTexture(path, std::nullopt, context, size, time);
}

std::optional<gpu::Texture> ReadFrameTexture(const std::filesystem::path& path,
                                             const std::optional<std::pair<int64_t, int64_t>>& inOut,
                                             gpu::Context& context, glm::ivec2 size,
                                             const std::optional<Rational>& time) {
    const std::string name = vxai::to_string(path);
    MediaEngine::MediaIO::RegisterExtensions();
    auto media = MediaEngine::MediaIO::create(path, inOut, false, true);
    if (!media) {
        Log()->error("Can't open media path {}, reason: {}", name, media.error());
        return std::nullopt;
    }
    auto stream = media->find_best_video_stream();
    if (!stream) {
        Log()->error("Can't get media file stream {}", name);
        return std::nullopt;
    }
    if (!media->start_reading(*stream, &context, TexelFormat::RGBA32F)) {
        Log()->error("Can't read media file {}", name);
        return std::nullopt;
    }
    // The size goes to the engine as given; no ratio is worked out here, unlike in
    // FitReferenceFrame.
    media->set_read_frame_size(size);
    if (!time) {
        // The start of the in/out range, or of the media without one.
        media->seek_to_normalized(0.0, true);
    } else if (!media->seek_to(*time)) {
        // After a failed seek the next frame is whatever the reader holds:
        // not the frame asked for.
        Log()->error("Can't seek media file {} to {}/{} s", name, time->num, time->den);
        return std::nullopt;
    }
    auto frame = media->read_next_frame();
    if (!frame) {
        Log()->error("Can't get frame from media file {}", name);
        return std::nullopt;
    }
    // A frame can arrive without a texture, so both are tested before the format is read.
    if (!frame->texture) {
        Log()->error("MediaUI returned no gpu texture for {}", name);
        return std::nullopt;
    }
    // The engine was asked for RGBA32F; anything else is an engine fault, reported, not fatal.
    if (frame->texture->texelFormat() != TexelFormat::RGBA32F) {
        Log()->error("Invalid TexelFormat of the frame of {}", name);
        return std::nullopt;
    }
    return std::move(frame->texture);
}

std::optional<X01Doc> CreateReference(LUTCache& cache, gpu::Context& context, const RefCreateParamsWithSrc& params) {
    // A missing source needs no check here, as CreateReferenceImg logs it and returns nullopt. A
    // missing time means the start, and the frame is fitted into the full HD bound.
    auto texture = CreateReferenceImg(params.source, context, params.time.value_or(Rational(0, 1)), kRefFullHDSize,
                                      true);
    if (!texture)
        return std::nullopt;
    // Only the base part goes on: uid, source and time choose the frame but are not written to the
    // document.
    return CreateReference(*texture, cache, context, static_cast<const RefCreateParams&>(params));
}

}  // namespace vxai
