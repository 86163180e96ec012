#pragma once
// One AI reference in memory: its images at full and preview size and at
// several grades, the parameters it was made with and its graded GPU texture.
// Move-only; its textures belong to the GPU context they were made with.

#include "CPUImage/CPUImage.h"
#include "Core/Reference.h"
#include "GPU/Texture.h"

#include <memory>
#include <optional>
#include <string>

namespace vxai {

// The size of a reference's reduced images.
inline constexpr glm::ivec2 kRefPreviewSize{960, 540};

struct RefData {
    std::unique_ptr<CPUImage> sourcePreview;
    std::unique_ptr<CPUImage> source;  // the reference image as stored, ungraded
    std::unique_ptr<CPUImage> displayPreview;
    std::unique_ptr<CPUImage> display;  // graded without the look
    std::unique_ptr<CPUImage> gradedPreview;
    std::unique_ptr<CPUImage> graded;      // gradedTexture read back
    std::unique_ptr<CPUImage> extraImage;  // may be null
    std::unique_ptr<CPUImage> thumbnail;
    RefCreateParamsWithSrc params;
    std::optional<gpu::Texture> gradedTexture;
    std::optional<gpu::Texture> auxTexture;

    RefData() = default;
    RefData(RefData&&) noexcept = default;
    RefData& operator=(RefData&&) noexcept = default;
    RefData(const RefData&) = delete;
    RefData& operator=(const RefData&) = delete;
};

// Making and reading references. Each returns nothing when it cannot finish
// (it logs nothing itself: the reference functions of Core log their own
// failures); a record is returned complete or not at all. They touch only
// their arguments and may run on a pool thread; a record's textures belong to
// `ctx` and must not outlive it.

// A new X02 reference document from a graded frame, named `name`, owned by the
// project `projectOwner` (its UUID) and labelled with its name ("Untitled"
// when there is none), visible to other projects, its hash cached. The caller
// saves it and adds it to the cache.
std::optional<X01Doc> CreateX01FromImage(const gpu::Texture& frame, LUTCache& cache, gpu::Context& ctx,
                                         const std::string& name, const std::string& projectOwner,
                                         const std::optional<std::string>& projectName,
                                         const RefCreateParams& params);

// The record of a document: its stored image ungraded (`source`), under its
// grade without the look (`display`), under its whole grade (`graded` and
// `gradedTexture`), without the output transform (`thumbnail`, fitted into
// kRefPreviewSize), each with its kRefPreviewSize preview; `extraImage` graded
// with `extraMask` when one is given and that grade succeeds; `params` hold
// the reference grade's CDL and input transform and the document's look
// parameters and blend. A show look without reference grade gives its album
// cover in place of the image.
std::optional<RefData> CreateRefDataFromX01(LUTCache& cache, gpu::Context& ctx, const X01Doc* doc,
                                            std::optional<unsigned> extraMask);
// The same for the show-look document `uuid` of the cache, without extra image.
std::optional<RefData> CreateRefDataFromX01(LUTCache& cache, gpu::Context& ctx, const std::string& uuid);

// The record of an ungraded frame graded with the given transforms, CDL, look
// parameters and blend: every image is the graded frame (`extraImage` only
// with keepExtraImage). Its params keep only the look parameters and blend.
std::optional<RefData> CreateRefDataFromImage(gpu::Texture& frame, LUTCache& cache, gpu::Context& ctx,
                                              bool keepExtraImage, const std::optional<std::string>& idtUUID,
                                              const CDLValue& cdl, const CMParams& cmParams, float blend,
                                              const std::optional<std::string>& odtUUID);

// Only the grade of the show-look document `uuid` (CDL of its reference grade,
// look parameters, blend and its UUID): no image, no texture, no hash. Nothing
// when `uuid` is empty or names no show look of the cache.
std::optional<RefData> LoadGradingFromX02(LUTCache& cache, const std::optional<std::string>& uuid);

}  // namespace vxai
