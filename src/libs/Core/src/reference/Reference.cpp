/*
 * Builds documents that carry a reference image, turns their records into text and back, and
 * renders the stored image through the colour pipeline. On creation a texture becomes a base64 PNG
 * inside an X01Ref, gets its dominant colours from a graded quarter-size copy, and is kept both as
 * a parsed record and as JSON text. Loading runs the other way: text to record, PNG to image,
 * optional resize, upload, and grading with the stages that the flags select. The image functions
 * look only at the parsed record, so a document that holds just text must have it parsed first.
 */
#include "Core/Reference.h"

#include "Core/FrameAnalysis.h"

#include <Shared/Json.h>
#include <Util/Base64.h>
#include <Util/Compression.h>
#include <Util/Filesystem.h>
#include <Util/Log.h>

#include <nlohmann/json.hpp>

#include <bit>
#include <functional>

namespace vxai {

namespace {

// Mixes one value into a running hash. The shifts of the seed make the order of calls matter, and
// the added constant lets even a zero change the result: Combine(0, 0) is 0x9e3779b9. Overflow
// wraps, as the arithmetic is unsigned.
std::uint64_t Combine(std::uint64_t seed, std::uint64_t v) {
    return seed ^ (v + 0x9e3779b9ULL + (seed << 6) + (seed >> 2));
}

// An absent string counts as 0. The standard promises equal std::hash results only within one run
// of the program, so hashes built on this are not fit for storing.
std::uint64_t HashOf(const std::optional<std::string>& s) { return s ? std::hash<std::string>{}(*s) : 0; }

// 0.0f and -0.0f compare equal but have different bits, so both are mapped to 0. Other values use
// their bit pattern: 1.0f gives 0x3f800000.
std::uint64_t HashOf(float f) { return f == 0.0f ? 0 : std::bit_cast<std::uint32_t>(f); }

bool HasRefData(const X01Doc& doc) { return doc.refData().has_value(); }

// A document read from a file (or held by the LUT cache) carries its reference
// record as text only: parse it into the record. False when there is no text or
// it cannot be read.
bool ParseReferenceRecord(X01Doc& doc) {
    // Guards the dereference of the text below.
    if (!doc.hasReference())
        return false;
    // A failed parse assigns nullopt, so the check that follows doubles as the parse result.
    doc.refData() = X01RefFromString(*doc.refDataAsString());
    return HasRefData(doc);
}

}  // namespace

// The order of the fields is part of the result: exchanging the IDT and ODT ids normally gives
// another hash. A new field that affects the outcome has to be mixed in here too, or two different
// parameter sets would hash alike.
std::uint64_t RefCreateParams::hash() const {
    std::uint64_t seed = std::hash<CDLValue>{}(cdl);
    seed = Combine(seed, cmParams.hash());
    seed = Combine(seed, HashOf(blend));
    seed = Combine(seed, HashOf(idt));
    seed = Combine(seed, HashOf(odt));
    return seed;
}

std::uint64_t RefCreateParamsWithSrc::hash() const {
    // The qualified call runs the base version; an unqualified one would call this method again
    // without end.
    std::uint64_t seed = RefCreateParams::hash();
    seed = Combine(seed, HashOf(uid));
    seed = Combine(seed, std::hash<std::string>{}(source ? vxai::to_string(*source) : std::string()));
    // No time counts as 0, which differs from time zero: den 1 and num 0 mix to 0x9e3779f8.
    std::uint64_t t = time ? Combine(static_cast<std::uint64_t>(time->den), static_cast<std::uint64_t>(time->num)) : 0;
    seed = Combine(seed, t);
    return seed;
}

glm::ivec2 RequestRefImgToSize(RequestRefImg request) {
    switch (request) {
        case RequestRefImg::kUnmodified: return kRefUnmodified;
        case RequestRefImg::kFullHD: return kRefFullHDSize;
        case RequestRefImg::kThumbMed: return kRefThumbMedSize;
        case RequestRefImg::kThumbSmall: return kRefThumbSmallSize;
    }
    // Reached only by a value that matches no case, such as an integer cast to the enum.
    Log()->error("Unknown reference image size class {}", static_cast<int>(request));
    return kRefUnmodified;
}

ColorPipelineStateObject CreateColorPipeLine(const RefCreateParams& params) {
    ColorPipelineStateObject state;
    state.cdl = params.cdl;
    state.idtUID = params.idt;
    state.blend = static_cast<double>(params.blend);
    // Without an ODT the default one is used, whereas a missing IDT is passed on as missing.
    state.odtUID = params.odt ? params.odt : std::optional<std::string>(kDefaultODTUID);
    state.cmParams = params.cmParams;
    return state;
}

// Sets colour management only and creates no image record. This overload always returns a
// document.
std::optional<X01Doc> CreateReference(const CMParams& cmParams) {
    X01Doc doc;
    doc.setCMParams(cmParams);
    return doc;
}

// The steps depend on each other: the record goes into the document before the grading that reads
// it, and the text is written last so that it includes the dominant colours. Failed readback,
// validation or serialisation gives nullopt; failing to find the colours does not.
std::optional<X01Doc> CreateReference(const gpu::Texture& texture, LUTCache& cache, gpu::Context& context,
                                      const RefCreateParams& params) {
    auto image = CPUImage::createFromTexture(context, texture, false);
    if (!image)
        return std::nullopt;
    X01Doc doc;
    X01Ref ref;
    // An encoding failure arrives here as an empty string, not as an error.
    ref.fullHDImageData = RawImageToU16AndThenBase64(*image);
    // Runs while only the image is filled in; the ids and the CDL are added afterwards.
    if (!X01Ref::Validate(ref))
        return std::nullopt;
    ref.idt = params.idt;
    ref.odt = params.odt;
    ref.cdl = params.cdl;
    doc.setCMParams(params.cmParams);
    doc.cmBlend = params.blend;
    // Must precede the grading below: without a record, ApplyPostProcessToRefImage would take only
    // the colour management settings and leave out IDT, CDL and ODT.
    doc.refData() = ref;

    auto size = image->size();
    // Integer division: 1920x1080 becomes 480x270, while a side under 4 pixels becomes 0 and the
    // colours are skipped.
    glm::ivec2 quarter(size.x / 4, size.y / 4);
    if (quarter.x > 0 && quarter.y > 0) {
        if (auto small = image->resampled(quarter)) {
            if (auto tex = ToTexture(context, *small)) {
                // The colours come from the graded picture, though the record stores the ungraded
                // one.
                if (auto graded = ApplyPostProcessToRefImage(*tex, cache, context, doc, kRefPostAll))
                    doc.refData()->dominantColors = ExtractDominantColors(*graded, 5);
            }
        }
    }
    // The record's text is what the document writes and what marks it as an X02.
    doc.refDataAsString() = X01RefToString(*doc.refData());
    if (!doc.refDataAsString())
        return std::nullopt;
    return doc;
}

std::optional<gpu::Texture> ApplyColorPipelineReturnTex(const gpu::Texture& texture, gpu::Context& context,
                                                        LUTCache& cache, const ColorPipelineStateObject& state) {
    return applyColorPipeline(context, cache, state, texture);
}

std::unique_ptr<CPUImage> ApplyColorPipeline(const gpu::Texture& texture, gpu::Context& context, LUTCache& cache,
                                             const ColorPipelineStateObject& state) {
    auto out = applyColorPipeline(context, cache, state, texture);
    if (!out)
        return nullptr;
    return CPUImage::createFromTexture(context, *out, false);
}

// Uploads the image and hands over to the texture overload, so nullptr can mean a failed upload, a
// failed grade or a failed readback.
std::unique_ptr<CPUImage> ApplyColorPipeline(const CPUImage& image, gpu::Context& context, LUTCache& cache,
                                             const ColorPipelineStateObject& state) {
    auto tex = ToTexture(context, image);
    if (!tex)
        return nullptr;
    return ApplyColorPipeline(*tex, context, cache, state);
}

// Builds a pipeline state from the document and runs it. A stage whose flag is missing keeps the
// default of a fresh state.
std::optional<gpu::Texture> ApplyPostProcessToRefImageReturnTex(const gpu::Texture& texture, LUTCache& cache,
                                                                gpu::Context& context, const X01Doc& doc,
                                                                std::uint32_t flags) {
    ColorPipelineStateObject state;
    auto copyChromaloom = [&] {
        state.cmParams = doc.cmParams();
        // Without a stored blend the state keeps its own default.
        if (doc.cmBlend)
            state.blend = static_cast<double>(*doc.cmBlend);
    };
    if (HasRefData(doc)) {
        const auto& ref = *doc.refData();
        if (flags & kRefPostIDT)
            state.idtUID = ref.idt;
        if (flags & kRefPostCDL)
            state.cdl = ref.cdl;
        // Taken as stored, without the default ODT that CreateColorPipeLine fills in.
        if (flags & kRefPostODT)
            state.odtUID = ref.odt;
        if (flags & kRefPostChromaloom)
            copyChromaloom();
    } else {
        // Without a record the flags are not consulted: colour management is applied whatever they
        // say.
        copyChromaloom();
    }
    return applyColorPipeline(context, cache, state, texture);
}

std::unique_ptr<CPUImage> ApplyPostProcessToRefImage(const gpu::Texture& texture, LUTCache& cache,
                                                     gpu::Context& context, const X01Doc& doc, std::uint32_t flags) {
    auto out = ApplyPostProcessToRefImageReturnTex(texture, cache, context, doc, flags);
    if (!out)
        return nullptr;
    return CPUImage::createFromTexture(context, *out, false);
}

// Returns the stored image ungraded. An unparsed record counts as no image, even if the document
// holds its text.
std::unique_ptr<CPUImage> GetReferenceImage(const X01Doc& doc, glm::ivec2 size) {
    if (!HasRefData(doc) || doc.refData()->fullHDImageData.empty())
        return nullptr;
    auto bytes = base64decode(doc.refData()->fullHDImageData);
    auto image = CPUImage::createFromMemoryFile("png", bytes, kMaxReferenceImageBytes);
    if (!image)
        return nullptr;
    if (size.x > 0 || size.y > 0) {
        // A size with one non-positive side keeps that side of the image.
        auto s = image->size();
        // For a 1920x1080 image a size of (960, 0) gives 960x1080, so the aspect ratio is not
        // kept.
        glm::ivec2 target(size.x > 0 ? size.x : s.x, size.y > 0 ? size.y : s.y);
        if (target.x == s.x && target.y == s.y)
            return image;
        return image->resampled(target);
    }
    return image;
}

std::unique_ptr<CPUImage> GetReferenceImage(const X01Doc& doc, RequestRefImg request) {
    return GetReferenceImage(doc, RequestRefImgToSize(request));
}

// Resizes before grading, so the pipeline works on the requested size and not on the full stored
// image.
std::unique_ptr<CPUImage> GetReferenceImageAndApplyPostPostProcess(LUTCache& cache, gpu::Context& context,
                                                                   const X01Doc& doc, glm::ivec2 size,
                                                                   std::uint32_t flags) {
    auto image = GetReferenceImage(doc, size);
    if (!image)
        return nullptr;
    auto tex = ToTexture(context, *image);
    if (!tex)
        return nullptr;
    return ApplyPostProcessToRefImage(*tex, cache, context, doc, flags);
}

std::unique_ptr<CPUImage> GetReferenceImageAndApplyPostPostProcess(LUTCache& cache, gpu::Context& context,
                                                                   const X01Doc& doc, RequestRefImg request,
                                                                   std::uint32_t flags) {
    return GetReferenceImageAndApplyPostPostProcess(cache, context, doc, RequestRefImgToSize(request), flags);
}

std::unique_ptr<CPUImage> LoadImageFromX01(LUTCache& cache, gpu::Context& context, const X01Doc& doc,
                                           glm::ivec2 size, std::uint32_t flags) {
    // The record has priority: if its image cannot be decoded the result is nullptr, and the cover
    // is not tried.
    if (HasRefData(doc))
        return GetReferenceImageAndApplyPostPostProcess(cache, context, doc, size, flags);
    if (const auto& cover = doc.albumCoverImageData()) {
        // The cover is returned as decoded; size and flags have no effect on it.
        if (auto jpeg = DecompressLZ4Safe(*cover))
            return CPUImage::createFromMemoryFile("jpg", *jpeg);
    }
    return nullptr;
}

std::unique_ptr<CPUImage> LoadImageFromX01(LUTCache& cache, gpu::Context& context, const X01Doc& doc,
                                           RequestRefImg request, std::uint32_t flags) {
    return LoadImageFromX01(cache, context, doc, RequestRefImgToSize(request), flags);
}

// Asks the cache for the document first and reads the file named by the metadata only when the
// cache has none.
std::unique_ptr<CPUImage> LoadImageFromX01(LUTCache& cache, gpu::Context& context, const std::string& uid,
                                           glm::ivec2 size, std::uint32_t flags) {
    if (auto doc = cache.docForLUTWithUID(uid, LUTType::ShowLook)) {
        // Used directly if the record is parsed already or there is none to parse; otherwise a
        // parsed copy is needed.
        if (HasRefData(*doc) || !doc->hasReference())
            return LoadImageFromX01(cache, context, *doc, size, flags);
        // The cache's document stays as it is.
        return LoadImageFromX01(cache, context, WithReferenceRecord(*doc), size, flags);
    }
    auto meta = cache.getMetaData(uid);
    if (!meta)
        return nullptr;
    auto read = X01Doc::fromFile(meta->path, meta->path.parent_path(), false);
    auto* doc = std::get_if<X01Doc>(&read);
    if (!doc)
        return nullptr;
    // The result may be ignored: without a record the call below falls back to the album cover.
    if (!HasRefData(*doc))
        ParseReferenceRecord(*doc);
    return LoadImageFromX01(cache, context, *doc, size, flags);
}

// If the text cannot be parsed, the copy comes back without a record, so callers still have to
// check for one.
X01Doc WithReferenceRecord(const X01Doc& doc) {
    X01Doc copy = doc;
    if (!HasRefData(copy))
        ParseReferenceRecord(copy);
    return copy;
}

// Stricter than the image loaders: a document without a readable record is refused, even if it has
// a cover.
std::optional<X01Doc> LoadX02FromFile(const std::filesystem::path& path) {
    auto read = X01Doc::fromFile(path, path.parent_path(), false);
    auto* doc = std::get_if<X01Doc>(&read);
    if (!doc || !ParseReferenceRecord(*doc))
        return std::nullopt;
    // Computed after parsing, on the document as it is returned.
    doc->cachedHash = doc->hash();
    return std::move(*doc);
}

std::optional<std::string> X01RefToString(const X01Ref& ref) {
    // dump throws on strings that are not valid UTF-8; this and other standard exceptions become
    // nullopt.
    try {
        nlohmann::json j = ref;
        return j.dump(2);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<X01Ref> X01RefFromString(const std::string& text) {
    // Every key of the record is required (its field list); the parse itself
    // reports failure as a discarded value rather than an exception.
    const auto j = nlohmann::json::parse(text, nullptr, false, false);
    if (j.is_discarded()) {
        Log()->warn("Reference record is not JSON");
        return std::nullopt;
    }
    // Text can be valid JSON and still not fit the record, which gets its own warning with the
    // reason.
    auto ref = FromJson<X01Ref>(j);
    if (!ref) {
        Log()->warn("Reference record not read: {}", ref.error());
        return std::nullopt;
    }
    return std::move(*ref);
}

}  // namespace vxai
