/*
 * Builds AI reference records from stored documents or from a live frame, and makes new reference
 * documents. For a stored document, the ungraded image is loaded once and uploaded as a texture,
 * and each grade is then rendered from that texture with a different step mask. Intermediate
 * failures leave null members behind, and a final completeness check turns those into an empty
 * result. LoadGradingFromX02 skips this path and returns parameters alone.
 */
#include "app-context/aireference/RefData.h"

#include "Core/ColorPipeline.h"

namespace vxai {

namespace {

// Grade steps of a reference's frame (Core/Reference.h): the display image
// leaves the look out, the thumbnail the output transform.
constexpr std::uint32_t kDisplayMask = kRefPostIDT | kRefPostCDL | kRefPostODT;
constexpr std::uint32_t kThumbnailMask = kRefPostIDT | kRefPostCDL | kRefPostChromaloom;

// Passes null through, so a failed image also leaves its preview null and the check at the end
// catches both.
std::unique_ptr<CPUImage> Preview(const std::unique_ptr<CPUImage>& image) {
    return image ? image->resampled(kRefPreviewSize) : nullptr;
}

// A record is handed out whole or not at all.
bool Complete(const RefData& ref) {
    // extraImage and auxTexture are left out because a valid record may lack them.
    return ref.source && ref.sourcePreview && ref.display && ref.displayPreview && ref.graded &&
           ref.gradedPreview && ref.thumbnail && ref.gradedTexture;
}

// The grade a reference document carries, without its images.
RefCreateParamsWithSrc GradeOf(const X01Doc& doc) {
    // Without a reference record the CDL and input transform keep their defaults, and without
    // cmBlend so does the blend. srcHash is not set here; a caller that needs it fills it in.
    RefCreateParamsWithSrc params;
    params.uid = doc.uid;
    if (doc.refData()) {
        params.cdl = doc.refData()->cdl;
        // The input transform the record's images are graded through, which
        // the reference's zones view centres on.
        params.idt = doc.refData()->idt;
    }
    if (doc.cmBlend) params.blend = *doc.cmBlend;
    params.cmParams = doc.cmParams();
    return params;
}

}  // namespace

std::optional<X01Doc> CreateX01FromImage(const gpu::Texture& frame, LUTCache& cache, gpu::Context& ctx,
                                         const std::string& name, const std::string& projectOwner,
                                         const std::optional<std::string>& projectName,
                                         const RefCreateParams& params) {
    std::optional<X01Doc> doc = CreateReference(frame, cache, ctx, params);
    if (!doc) return std::nullopt;
    doc->name = name;
    doc->refDataAsString() = doc->refData() ? X01RefToString(*doc->refData()) : std::nullopt;
    doc->intent = X01DocIntent::eReference;
    doc->projectVisibleToOther = true;
    doc->projectOwner = projectOwner;
    // A missing and an empty project name are treated alike, so the label is never blank.
    doc->projectName = projectName && !projectName->empty() ? *projectName : std::string("Untitled");
    // Hashed last, so that whichever of the fields set above the hash covers are already final.
    doc->cachedHash = doc->hash();
    return doc;
}

std::optional<RefData> CreateRefDataFromX01(LUTCache& cache, gpu::Context& ctx, const X01Doc* doc,
                                            std::optional<unsigned> extraMask) {
    if (!doc) return std::nullopt;
    // The grade and images are read from this local copy; the caller's document stays unchanged.
    const X01Doc withRecord = WithReferenceRecord(*doc);
    RefData ref;
    ref.params = GradeOf(withRecord);
    // The hash comes from the document passed in, not from the copy, so it still identifies the
    // caller's document. Zero means that no hash is cached and one is computed now.
    ref.params.srcHash = doc->cachedHash != 0 ? doc->cachedHash : doc->hash();

    std::unique_ptr<CPUImage> image = LoadImageFromX01(cache, ctx, withRecord, RequestRefImg::kUnmodified, 0);
    if (!image) return std::nullopt;
    // The upload must come before the image is moved into the record below, which leaves `image`
    // null.
    std::optional<gpu::Texture> texture = ToTexture(ctx, *image);
    if (!texture) return std::nullopt;

    ref.source = std::move(image);
    ref.sourcePreview = Preview(ref.source);
    ref.display = ApplyPostProcessToRefImage(*texture, cache, ctx, withRecord, kDisplayMask);
    ref.displayPreview = Preview(ref.display);
    ref.gradedTexture = ApplyPostProcessToRefImageReturnTex(*texture, cache, ctx, withRecord, kRefPostAll);
    // Read back from the texture rather than graded again, so image and texture show the same
    // result.
    if (ref.gradedTexture) ref.graded = CPUImage::createFromTexture(ctx, *ref.gradedTexture, false);
    ref.gradedPreview = Preview(ref.graded);
    // Optional: if this grade fails, extraImage stays null and the record is still returned.
    if (extraMask) {
        if (auto extra = ApplyPostProcessToRefImageReturnTex(*texture, cache, ctx, withRecord, *extraMask))
            ref.extraImage = CPUImage::createFromTexture(ctx, *extra, false);
    }
    if (auto thumbnail = ApplyPostProcessToRefImage(*texture, cache, ctx, withRecord, kThumbnailMask))
        ref.thumbnail = thumbnail->resampledKeepAspectRatio(kRefPreviewSize);
    if (!Complete(ref)) return std::nullopt;
    return ref;
}

std::optional<RefData> CreateRefDataFromX01(LUTCache& cache, gpu::Context& ctx, const std::string& uuid) {
    const auto doc = cache.docForLUTWithUID(uuid, LUTType::ShowLook);
    if (!doc) return std::nullopt;
    // `doc` stays in scope until the record is built, which keeps the raw pointer valid during the
    // call.
    return CreateRefDataFromX01(cache, ctx, doc.get(), std::nullopt);
}

std::optional<RefData> CreateRefDataFromImage(gpu::Texture& frame, LUTCache& cache, gpu::Context& ctx,
                                              bool keepExtraImage, const std::optional<std::string>& idtUUID,
                                              const CDLValue& cdl, const CMParams& cmParams, float blend,
                                              const std::optional<std::string>& odtUUID) {
    ColorPipelineStateObject state;
    state.cmParams = cmParams;
    state.blend = static_cast<double>(blend);
    state.idtUID = idtUUID;
    state.cdl = cdl;
    state.odtUID = odtUUID;
    std::optional<gpu::Texture> gradedTexture = ApplyColorPipelineReturnTex(frame, ctx, cache, state);
    // The ungraded frame is not kept: everything in the record comes from this one graded texture.
    if (!gradedTexture) return std::nullopt;
    std::unique_ptr<CPUImage> graded = CPUImage::createFromTexture(ctx, *gradedTexture, false);
    if (!graded) return std::nullopt;

    RefData ref;
    ref.params.blend = blend;
    ref.params.cmParams = cmParams;
    // Each image member is a unique_ptr and needs its own copy; `graded` itself stays here as the
    // origin of the later clones and the thumbnail.
    ref.source = graded->clone();
    ref.sourcePreview = Preview(ref.source);
    ref.display = graded->clone();
    ref.displayPreview = Preview(ref.display);
    ref.gradedTexture = gradedTexture->clone(ctx);
    if (ref.gradedTexture) ref.graded = CPUImage::createFromTexture(ctx, *ref.gradedTexture, false);
    ref.gradedPreview = Preview(ref.graded);
    if (keepExtraImage) ref.extraImage = graded->clone();
    ref.thumbnail = graded->resampledKeepAspectRatio(kRefPreviewSize);
    // An extra image that was asked for is required here, unlike in CreateRefDataFromX01, where
    // its failure is tolerated.
    if (!Complete(ref) || (keepExtraImage && !ref.extraImage)) return std::nullopt;
    return ref;
}

std::optional<RefData> LoadGradingFromX02(LUTCache& cache, const std::optional<std::string>& uuid) {
    if (!uuid) return std::nullopt;
    const auto doc = cache.docForLUTWithUID(*uuid, LUTType::ShowLook);
    if (!doc) return std::nullopt;
    // Images and textures stay null on purpose, so this record never goes through Complete and its
    // users may read only `params`.
    RefData ref;
    ref.params = GradeOf(WithReferenceRecord(*doc));
    return ref;
}

}  // namespace vxai
