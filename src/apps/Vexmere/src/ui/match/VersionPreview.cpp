/*
 * Turns a stored version into a small graded picture in two steps: a frame is read into a GPU
 * texture, then run through the colour pipeline into a CPU image. Either step reports failure by
 * an empty result, and RenderVersionPreview() is where that becomes the black picture. The text
 * helpers at the end share no state with this.
 */
#include "ui/match/VersionPreview.h"

#include "app-context/facade/AppToUI.h"
#include "app-context/render/RenderController.h"

#include "Core/LUTCache.h"
#include "Core/Reference.h"
#include "Core/ReferenceFrames.h"
#include "Core/project/Asset.h"
#include "GPU/Context.h"

#include <glm/vec4.hpp>

#include <stdexcept>
#include <vector>

namespace vxai {

std::optional<gpu::Texture> ReadVersionFrame(const AppToUI& appToUi, const Shot& shot, const Asset* asset,
                                             const ShotVersion& version, glm::ivec2 fit) {
    gpu::Context* context = appToUi.getGPUContext();
    if (!asset || !context) return std::nullopt;
    // The player fills the shot's range when it opens the media; a shot not
    // played yet takes it from the asset.
    std::optional<TimeRange> range;
    if (shot.timeRange.begin != shot.timeRange.end) range = shot.timeRange;
    else range = asset->getTimeRange(shot.getInOut());
    // With no range from either source the time is a default Rational, and the read is still
    // tried.
    const Rational time = range ? range->getTime(version.matchInfo.timeStamp) : Rational{};
    return CreateReferenceImg(asset->getPath(), *context, time, fit, true);
}

std::unique_ptr<CPUImage> GradeVersionFrame(const AppToUI& appToUi, const gpu::Texture& frame,
                                            const ShotVersion& version, const CDLValue& cdl) {
    gpu::Context* context = appToUi.getGPUContext();
    LUTCache* cache = appToUi.getLUTCache();
    if (!context || !cache) return nullptr;
    const ColorPipelineStateObject state =
        MakeColorPipelineStateObject(*cache, cdl, version.idt, version.cmParam, version.odt, version.cmBlend);
    return ApplyColorPipeline(frame, *context, *cache, state);
}

std::unique_ptr<CPUImage> RenderVersionPreview(const AppToUI& appToUi, const Shot& shot, const Asset* asset,
                                               const ShotVersion& version, glm::ivec2 fit) {
    std::unique_ptr<CPUImage> graded;
    // front() on an empty vector is undefined, hence the test first.
    const CDLValue cdl = version.cdlVariations.empty() ? CDLValue::identity() : version.cdlVariations.front();
    if (const auto frame = ReadVersionFrame(appToUi, shot, asset, version, fit))
        graded = GradeVersionFrame(appToUi, *frame, version, cdl);
    return graded ? std::move(graded) : BlackPreview(glm::ivec2(2, 2));
}

std::unique_ptr<CPUImage> BlackPreview(glm::ivec2 size) {
    // Each side is widened before the product, so a large size does not overflow int. 2 x 2 gives
    // four pixels.
    const std::vector<glm::vec4> black(static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y),
                                       glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    return CPUImage::createFromRGBAPixels(black, size, false);
}

std::string VersionKindName(eMatchKind kind) {
    // Catches just the error for a value without a name; other exceptions pass through to the
    // caller.
    try {
        return std::string(MatchKindName(kind));
    } catch (const std::out_of_range&) {
        return "Unknown";
    }
}

std::string FileNameSafe(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would count as below
        // 0x20; the cast keeps accented letters. "a/b", a tab and "c" give "abc".
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) continue;
        out.push_back(c);
    }
    return out;
}

}  // namespace vxai
