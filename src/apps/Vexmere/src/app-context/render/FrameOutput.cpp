/*
 * Decodes shots, grades and fits their frames, and feeds them to the encoder. OpenForExport gives
 * a reader placed at the in point, PrepareFrame brings a decoded frame to the size the writer
 * expects, and ExportFrames takes the result. The single-shot run pushes one picture per decoded
 * frame that has a texture, while the combined run fills the time slots of a common frame rate,
 * clip after clip. Both must reach finalize() for the movie to be completed; each early return
 * leaves the writer to be destroyed without it.
 */
#include "app-context/render/FrameOutput.h"

#include "app-context/render/RenderController.h"

#include "CPUImage/OutputImageFormat.h"
#include "GPU/Compute.h"
#include "MediaEngine/media-engine.h"
#include "Util/Filesystem.h"
#include "Util/Log.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vxai::FrameAnalysis {

namespace {

// Values that are not finite count as 0, so progress divided by a range of zero length (0/0 or
// x/0) reports 0.
float Clamp01(double v) {
    return static_cast<float>(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0));
}

// An opened reader of the whole in/out range, positioned at its start.
struct OpenedMedia {
    MediaEngine::MediaIO media;
    TimeRange range;
};

// Any failed step gives an empty result. Only the reason from create() is logged here; the callers
// log the failure in their own terms and decide whether it ends the run.
std::optional<OpenedMedia> OpenForExport(const std::filesystem::path& path,
                                         const std::optional<std::pair<int64_t, int64_t>>& inOut,
                                         gpu::Context* ctx, TexelFormat format) {
    auto media = MediaEngine::MediaIO::create(path, inOut, false);
    if (!media) {
        Log()->error("Can't open media path {}, reason: {}", to_string(path), media.error());
        return std::nullopt;
    }
    media->request_hw_decoding(false);
    const std::optional<int> stream = media->find_best_video_stream();
    if (!stream) return std::nullopt;
    const std::optional<TimeRange> range = media->start_reading(*stream, ctx, format);
    if (!range) return std::nullopt;
    if (!media->seek_to(range->begin)) return std::nullopt;
    return OpenedMedia{std::move(*media), *range};
}

// The centred cut of a graded frame to the display aspect. For an output of
// `size` that is that cut but for its rounding (whole pixels, even sides),
// exactly `size` is cut, so that nothing is scaled by a pixel: a small still
// would be squashed or stretched (16 x 16 cut to 16 x 9, into 16 x 8). A
// picture too small to cut (a 1 x 1 still: its 16:9 cut is thinner than a
// pixel) is taken whole.
std::optional<gpu::Texture> CutToAspect(gpu::Context& ctx, const gpu::Texture& graded, float aspect,
                                        std::optional<glm::ivec2> size) {
    const glm::ivec2 full(graded.size());
    // Written as a negated comparison so that NaN is refused along with zero and negative aspects.
    if (!(aspect > 0.0f) || !std::isfinite(aspect)) return std::nullopt;
    // At most one side shrinks: 1920 x 1080 at aspect 1.0 gives min(1920, 1080) by min(1080,
    // 1920), so 1080 x 1080. The 2.0e9 bound keeps the conversion to int in range for extreme
    // aspects.
    const glm::ivec2 cut(std::min(full.x, static_cast<int>(std::min(std::trunc(full.y * aspect), 2.0e9f))),
                         std::min(full.y, static_cast<int>(std::min(std::trunc(full.x / aspect), 2.0e9f))));
    if (cut.x < 1 || cut.y < 1) return graded.clone(ctx);
    // At an aspect of 1.78 a 1920 x 1080 frame has the cut 1920 x 1078, because 1920 / 1.78 is
    // 1078.65. A wanted size of 1920 x 1080 is two pixels away, still within the tolerance, so the
    // full 1080 rows are kept and no rescale follows.
    if (size && size->x <= full.x && size->y <= full.y && std::abs(cut.x - size->x) <= 2 &&
        std::abs(cut.y - size->y) <= 2)
        return gpu::ComputeCroppedImage(ctx, graded, *size);
    return gpu::ComputeCroppedImage(ctx, graded, aspect);
}

std::optional<gpu::Texture> GradeAndCut(gpu::Context& ctx, LUTCache& cache, const ColorPipelineStateObject& cpso,
                                        const gpu::Texture& frame, float aspect, bool rotate,
                                        std::optional<glm::ivec2> size) {
    std::optional<gpu::Texture> graded = applyColorPipeline(ctx, cache, cpso, frame);
    if (!graded) return std::nullopt;
    // A turned frame is not cut, and neither aspect nor size has an effect on it; PrepareFrame
    // scales it afterwards if its size differs.
    return rotate ? Compute90RotatedTexture(ctx, *graded) : CutToAspect(ctx, *graded, aspect, size);
}

// Graded, cropped or turned, then brought to exactly `size`.
std::optional<gpu::Texture> PrepareFrame(gpu::Context& ctx, LUTCache& cache, const ColorPipelineStateObject& cpso,
                                         const gpu::Texture& frame, float aspect, bool rotate, glm::ivec2 size) {
    std::optional<gpu::Texture> t = GradeAndCut(ctx, cache, cpso, frame, aspect, rotate, size);
    if (!t) return std::nullopt;
    // Converted before the size test, so a rescale always starts from RGBA32F.
    if (t->texelFormat() != TexelFormat::RGBA32F) {
        std::unique_ptr<gpu::Texture> f = t->convertToReturnPtr(ctx, TexelFormat::RGBA32F);
        if (!f) return std::nullopt;
        t = std::move(*f);
    }
    if (glm::ivec2(t->size()) != size) t = gpu::ComputeRescaledImage(ctx, *t, size);
    return t;
}

}  // namespace

std::optional<gpu::Texture> GradeForExport(gpu::Context& ctx, LUTCache& cache, const ColorPipelineStateObject& cpso,
                                           const gpu::Texture& frame, float aspect, bool rotate) {
    // Without a size the cut follows the aspect alone, and the result is neither converted nor
    // rescaled.
    return GradeAndCut(ctx, cache, cpso, frame, aspect, rotate, std::nullopt);
}

// ---- One shot, one movie -------------------------------------------------------

ConcurrentFrameOuput::ConcurrentFrameOuput(const FrameOutputArgs& a) : ConcurrentFrameAnalysis(a), outputArgs(a) {}

std::optional<Rational> ConcurrentFrameOuput::streamFrameRate() const {
    // A rate of exactly 1/1 is treated as no rate. The negated comparison also turns away NaN.
    if (!streamData || !(streamData->frame_rate.toDouble() > 0.0) || streamData->frame_rate == Rational(1, 1))
        return std::nullopt;
    return streamData->frame_rate;
}

bool ConcurrentFrameOuput::run() {
    const FrameOutputArgs& a = outputArgs;
    if (!streamData || !a.gpuContext || !a.lutCache || !a.cpso) {
        Log()->error("Failed to find proper video stream");
        return false;
    }
    std::optional<OpenedMedia> opened = OpenForExport(a.mediaPath, a.inOut, a.gpuContext, a.texelFormat);
    // inputSize is (0, 0) until the caller sets it, so a run without it ends here, before a writer
    // exists.
    if (!opened || inputSize.x <= 0 || inputSize.y <= 0) {
        Log()->error("Failed to read {}", to_string(a.mediaPath));
        return false;
    }
    // A zero on either side means keep the size, as with the (0, 0) that GetExportSize gives for
    // Native. Frames are still prepared at inputSize; the writer is told both sizes.
    const glm::ivec2 outputSize = a.frameSize.x * a.frameSize.y == 0 ? inputSize : a.frameSize;

    // Held in an optional so that the constructor's exception can be caught here while the writer
    // lives on after the try block.
    std::optional<ExportFrames> writer;
    try {
        writer.emplace(ExportFrameDesc{a.outputPath, a.frameRate, inputSize, outputSize, a.format, 0, a.gpuContext});
    } catch (const std::runtime_error& e) {
        Log()->critical("Failed to export frames error: {}", e.what());
        return false;
    }
    const double begin = opened->range.begin.toDouble();
    const double duration = (opened->range.end - opened->range.begin).toDouble();
    uint64_t frameCount = 0;
    while (std::optional<MediaEngine::Frame> frame = opened->media.read_next_frame()) {
        if (stopRequested()) return false;  // the writer drops its temporary file
        if (frame->texture) {
            std::optional<gpu::Texture> t =
                PrepareFrame(*a.gpuContext, *a.lutCache, *a.cpso, *frame->texture, a.aspect, a.rotate, inputSize);
            if (!t || !writer->pushFrame(*t)) {
                Log()->error("Failed to grade or write a frame of {}", to_string(a.mediaPath));
                return false;
            }
        }
        // Frames without a texture count too. In a range from 10 s to 20 s, a frame at 12.5 s
        // reports 0.25.
        if (++frameCount % 10 == 0) updateProgress(Clamp01((frame->time.toDouble() - begin) / duration));
    }
    if (stopRequested()) return false;
    const bool finished = writer->finalize();
    // Reported only after finalize() succeeded, so full progress from this line means a finished
    // movie.
    if (finished) updateProgress(1.0f);
    return finished;
}

// ---- Several shots, one movie --------------------------------------------------

CombinedFrameOutput::CombinedFrameOutput(const CombinedFrameOutputArgs& a)
    : ConcurrentFrameAnalysis(a), combinedArgs(a) {}

bool CombinedFrameOutput::run() {
    const CombinedFrameOutputArgs& a = combinedArgs;
    if (!a.gpuContext || !a.lutCache) return false;
    gpu::Context& ctx = *a.gpuContext;
    ExportFrames writer(ExportFrameDesc{a.outputPath, a.frameRate, a.size, a.size, a.format, 0, &ctx});
    const double rate = a.frameRate.toDouble();
    if (!(rate > 0.0)) return false;

    // Each written item adds 1.0, so progress runs towards the number of items and not to 1:
    // halfway through the second of three clips it is 1.5.
    float done = 0.0f;
    uint64_t written = 0;
    auto push = [&](const gpu::Texture& t, double fraction) {
        if (!writer.pushFrame(t)) return false;
        if (++written % 10 == 0) updateProgress(done + Clamp01(fraction));
        return true;
    };

    for (const CombinedFrameOutputItem& item : a.items) {
        if (stopRequested()) return false;
        if (IsImageHint(item.mediaPath)) {
            // Read by the decoder a movie of the still alone reads it with, so
            // that the one clip shows the picture that movie shows.
            std::optional<OpenedMedia> opened = OpenForExport(item.mediaPath, std::nullopt, &ctx, a.texelFormat);
            std::optional<MediaEngine::Frame> frame = opened ? opened->media.read_next_frame() : std::nullopt;
            // An unreadable still is left out and the run goes on, whereas a clip that cannot be
            // opened ends it.
            if (!frame || !frame->texture) {
                Log()->warn("Skipping unreadable still {}", to_string(item.mediaPath));
                continue;
            }
            std::optional<gpu::Texture> t =
                PrepareFrame(ctx, *a.lutCache, item.cpso, *frame->texture, a.aspect, a.rotate, a.size);
            if (!t) return false;
            // A still is held for one second of whole frames.
            const int n = static_cast<int>(std::floor(rate));
            for (int i = 0; i < n; ++i) {
                if (stopRequested()) return false;
                if (!push(*t, i / rate)) return false;
            }
            done += 1.0f;
            continue;
        }

        std::optional<OpenedMedia> opened = OpenForExport(item.mediaPath, item.inOut, &ctx, a.texelFormat);
        if (!opened) {
            Log()->error("Failed to find proper video stream");
            return false;
        }
        const double begin = opened->range.begin.toDouble();
        const double duration = (opened->range.end - opened->range.begin).toDouble();
        // Output slot k shows the latest frame whose time is at or before the
        // slot's middle, so a clip of another rate keeps its duration.
        const int64_t slots = static_cast<int64_t>(std::llround(std::max(duration, 0.0) * rate));
        int64_t k = 0;
        std::optional<gpu::Texture> held;  // the graded frame on screen
        // Pushes the held frame into each open slot whose middle lies before t, so held must be
        // set. In a 24 fps movie a 12 fps clip's second frame comes at 0.083 s, after the middles
        // 0.021 and 0.063, so the first frame is written twice. With a 60 fps clip the second
        // frame arrives at 0.017 s, before the first middle, and the first frame is dropped.
        auto emitUntil = [&](double t) {
            while (k < slots && (static_cast<double>(k) + 0.5) / rate < t) {
                if (!push(*held, duration > 0 ? k / rate / duration : 0.0)) return false;
                ++k;
            }
            return true;
        };
        while (std::optional<MediaEngine::Frame> frame = opened->media.read_next_frame()) {
            if (stopRequested()) return false;
            if (!frame->texture) continue;
            const double t = frame->time.toDouble() - begin;
            // The slots before t belong to the earlier frame and must be filled before held is
            // replaced. While nothing is held they stay open, and the first frame fills them.
            if (held && !emitUntil(t)) return false;
            // With all slots filled, later frames would be graded for nothing.
            if (k >= slots) break;
            std::optional<gpu::Texture> next =
                PrepareFrame(ctx, *a.lutCache, item.cpso, *frame->texture, a.aspect, a.rotate, a.size);
            if (!next) return false;
            held = std::move(next);
        }
        // No frame follows the last one to push it out. The time duration + 1 lies beyond every
        // slot's middle, so the remaining slots are filled with the held frame and the clip keeps
        // its length.
        if (held && !emitUntil(duration + 1.0)) return false;
        done += 1.0f;
    }
    // Catches a stop that came after the last check in the loop, before the movie is finished.
    if (stopRequested()) return false;
    return writer.finalize();
}

}  // namespace vxai::FrameAnalysis
