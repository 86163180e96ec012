#pragma once
// AI references: X01 look documents that also carry a reference record (the
// reference frame and the grade it was taken under). Creating them, grading
// their frame with parts of their own grade, getting the frame (or a plain
// look's album cover) back at a size class, loading X02 files, and the JSON
// text of the record.
//
// No state of its own; safe on any thread that may use the GPU context and
// the LUT cache.

#include "Core/ColorPipeline.h"
#include "Core/LUTCache.h"
#include "Core/ReferenceImages.h"

#include <Shared/CDLValue.h>
#include <Shared/CMParams.h>
#include <Shared/Rational.h>
#include <Shared/X01Doc.h>

#include <glm/vec2.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vxai {

struct RefCreateParams {
    CDLValue cdl;
    CMParams cmParams;
    std::optional<std::string> idt;
    std::optional<std::string> odt;
    // Kept for the desktop application; no part in any operation here nor in the hash.
    std::optional<std::string> sourceName;
    Rational rangeStart{0, 1};
    Rational rangeEnd{0, 1};
    float blend = 1.0f;

    std::uint64_t hash() const;
};

struct RefCreateParamsWithSrc : RefCreateParams {
    std::optional<std::string> uid;
    std::optional<std::filesystem::path> source;
    std::optional<Rational> time;
    // hash() of the reference document the parameters were read from; 0 when
    // unknown. Not part of this record's own hash().
    std::uint64_t srcHash = 0;

    std::uint64_t hash() const;
};

enum class RequestRefImg : int { kUnmodified = 0, kFullHD = 1, kThumbMed = 2, kThumbSmall = 3 };

inline constexpr glm::ivec2 kRefUnmodified{-1, -1};
inline constexpr glm::ivec2 kRefFullHDSize{1920, 1080};
inline constexpr glm::ivec2 kRefThumbMedSize{960, 540};
inline constexpr glm::ivec2 kRefThumbSmallSize{480, 270};

// The most decoded pixel memory a reference frame may take: a UHD frame of
// 16-bit RGBA. Frames are kept at full HD, so anything larger is refused from
// its header before it is decoded (a small PNG can claim gigabytes).
inline constexpr std::uint64_t kMaxReferenceImageBytes = std::uint64_t(3840) * 2160 * 4 * 2;

// A value outside the enumeration is logged and treated as kUnmodified.
glm::ivec2 RequestRefImgToSize(RequestRefImg request);

// Post-process flag bits: which parts of a document's grade apply to its frame.
inline constexpr std::uint32_t kRefPostIDT = 1;
inline constexpr std::uint32_t kRefPostCDL = 2;
inline constexpr std::uint32_t kRefPostChromaloom = 4;
inline constexpr std::uint32_t kRefPostODT = 8;
inline constexpr std::uint32_t kRefPostAll = 15;

std::optional<X01Doc> CreateReference(const gpu::Texture& texture, LUTCache& cache, gpu::Context& context,
                                      const RefCreateParams& params);
// An empty document carrying only these Chromaloom parameters (always set).
std::optional<X01Doc> CreateReference(const CMParams& cmParams);
ColorPipelineStateObject CreateColorPipeLine(const RefCreateParams& params);

std::optional<gpu::Texture> ApplyColorPipelineReturnTex(const gpu::Texture& texture, gpu::Context& context,
                                                        LUTCache& cache, const ColorPipelineStateObject& state);
std::unique_ptr<CPUImage> ApplyColorPipeline(const gpu::Texture& texture, gpu::Context& context, LUTCache& cache,
                                             const ColorPipelineStateObject& state);
std::unique_ptr<CPUImage> ApplyColorPipeline(const CPUImage& image, gpu::Context& context, LUTCache& cache,
                                             const ColorPipelineStateObject& state);

std::optional<gpu::Texture> ApplyPostProcessToRefImageReturnTex(const gpu::Texture& texture, LUTCache& cache,
                                                                gpu::Context& context, const X01Doc& doc,
                                                                std::uint32_t flags);
std::unique_ptr<CPUImage> ApplyPostProcessToRefImage(const gpu::Texture& texture, LUTCache& cache,
                                                     gpu::Context& context, const X01Doc& doc, std::uint32_t flags);

// The decoded reference frame, resampled to exactly `size` when either side is
// positive and it is not that size already. Empty when the record has no frame
// or its frame does not decode within kMaxReferenceImageBytes.
std::unique_ptr<CPUImage> GetReferenceImage(const X01Doc& doc, glm::ivec2 size);
std::unique_ptr<CPUImage> GetReferenceImage(const X01Doc& doc, RequestRefImg request);
std::unique_ptr<CPUImage> GetReferenceImageAndApplyPostPostProcess(LUTCache& cache, gpu::Context& context,
                                                                   const X01Doc& doc, glm::ivec2 size,
                                                                   std::uint32_t flags);
std::unique_ptr<CPUImage> GetReferenceImageAndApplyPostPostProcess(LUTCache& cache, gpu::Context& context,
                                                                   const X01Doc& doc, RequestRefImg request,
                                                                   std::uint32_t flags);
// The graded frame of an X02, the album cover (own size, ungraded) of an X01.
std::unique_ptr<CPUImage> LoadImageFromX01(LUTCache& cache, gpu::Context& context, const X01Doc& doc,
                                           glm::ivec2 size, std::uint32_t flags);
std::unique_ptr<CPUImage> LoadImageFromX01(LUTCache& cache, gpu::Context& context, const X01Doc& doc,
                                           RequestRefImg request, std::uint32_t flags);
std::unique_ptr<CPUImage> LoadImageFromX01(LUTCache& cache, gpu::Context& context, const std::string& uid,
                                           glm::ivec2 size, std::uint32_t flags);

// A copy of `doc` that also holds its parsed reference record. Documents read
// from files (and those of the LUT cache) carry the record as text only; a
// text that does not read leaves the copy without record (one warning).
X01Doc WithReferenceRecord(const X01Doc& doc);

// Set only for an X02 whose reference record reads.
std::optional<X01Doc> LoadX02FromFile(const std::filesystem::path& path);

// The record as JSON text (indent 2, keys sorted); empty when it cannot be written.
std::optional<std::string> X01RefToString(const X01Ref& ref);
// Every one of the six keys must be present; null allowed for the optional ones.
std::optional<X01Ref> X01RefFromString(const std::string& text);

}  // namespace vxai
