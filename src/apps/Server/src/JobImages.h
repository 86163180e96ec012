#pragma once
// The image steps of the server's handlers and jobs: wire image <-> CPU image,
// grading through the colour pipeline, the client's reference image, black-bar
// removal, the two models under the server-wide model lock, and the CDL fit.
// Failures are null images or empty optionals; bad image data never throws.
// Model calls may throw std::exception (script errors, missing models): the
// jobs turn that into a job failure.

#include "CPUImage/CPUImage.h"
#include "Core/LUTCache.h"
#include "Net/Network.h"
#include "GPU/Context.h"
#include "Shared/CDLValue.h"
#include "Shared/CMParams.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vxai::net {

// The models only read the target: the job's own frame, not a copy.
struct StyleMatcherDescriptor {
    std::unique_ptr<CPUImage> style;
    const CPUImage* target = nullptr;
    bool wantLut = false;
};

struct AWBDescriptor {
    const CPUImage* target = nullptr;
    bool wantLut = false;
};

struct MatchResultInternal {
    std::unique_ptr<CPUImage> image;  // null when the model gave none
    std::optional<std::string> lut;
};

inline constexpr float kBlackBarThreshold = 0.0125f;

// Both hold `modelLock` for the whole call, released on every path.
MatchResultInternal PerformMatch(const StyleMatcherDescriptor& descriptor, std::mutex& modelLock);
MatchResultInternal PerformAWB(const AWBDescriptor& descriptor, std::mutex& modelLock);

// The picture inside dark borders as a new image; without borders the given
// image itself (moved out of `image`). `alongside`, when given, is the same
// picture on another road (the frame before its transforms): it is cropped to
// the same rectangle, and neither is cropped unless both can be.
std::unique_ptr<CPUImage> RemoveBlackBars(std::unique_ptr<CPUImage>& image, float threshold,
                                          std::unique_ptr<CPUImage>* alongside = nullptr);

// How a job's CDL is rendered: the picture it grades and the transforms around
// the grade. The fit and the render of "imgCdl" both follow it, so that the
// grade is fitted in the space it is applied in.
struct CdlRender {
    const CPUImage* input = nullptr;
    std::optional<std::string> idt;
    std::optional<std::string> odt;
    std::optional<CMParams> cmParams;
    // The share of the reference's pixels shown clipped, when the fit's target stands for a reference.
    std::optional<double> referenceClipped;
    // The reference's black level (DisplayedBlackLevel), then too.
    std::optional<double> referenceBlack;
    // A balance (the white-balance job, or a match to a reference without
    // colour): contrast, black level and saturation stay the shot's.
    bool balance = false;
};

// Whether every pixel of a display picture is grey (its channels within two
// 8-bit codes of each other): a reference like that is a balance's, whose
// match takes the shot's cast out and leaves the rest alone. A match to it as
// to a look would drain the shot's colour (the style model gives a grey picture).
bool IsColourless(const CPUImage& displayed);

// Pass "Original" of the fit that turns `before` into `after` (both display
// images: the render's output without a grade, and the look it should get),
// in the space `render` applies the grade in; `beforeWorking`, when given, is
// the picture the grade acts on as the input transform gives it
// (ExtractCDLForRender).
std::optional<CDLValue> CalculateCDL(const std::unique_ptr<CPUImage>& before, const std::unique_ptr<CPUImage>& after,
                                     const CdlRender& render, const CPUImage* beforeWorking = nullptr);

MatchImage CpuImageToMatchImage(const CPUImage& image);
// Null unless width, height > 0, the size is acceptable and data holds exactly width x height x 3 bytes.
std::unique_ptr<CPUImage> MatchImageToCpuImage(const MatchImage& image);

std::unique_ptr<CPUImage> ApplyPostProcess(const CPUImage& image, LUTCache& cache, gpu::Context& context,
                                           const std::optional<std::string>& idt,
                                           const std::optional<std::string>& odt,
                                           const std::optional<CMParams>& cmParams,
                                           const std::optional<CDLValue>& cdl);

// Flag bits: 1 input transform, 2 CDL, 4 Chromaloom parameters and blend, 8 output transform.
std::optional<gpu::Texture> ApplyPostProcessToRefImageReturnTex(const gpu::Texture& texture, LUTCache& cache,
                                                                gpu::Context& context, const X01Ref& ref,
                                                                const CMParams& cmParams, float blend,
                                                                uint32_t flags);

// The client's reference frame at 1920 x 1080, graded with its own input
// transform, CDL and output transform. Null (after a warning) on failure.
// The last one graded is kept (one image for the process) and copied for a
// request that sends the same reference to the same tools. Any thread.
std::unique_ptr<CPUImage> LoadReference(gpu::Context& context, LUTCache& cache, const X02RefParam& ref,
                                        const std::string& clientId, const std::string& jobId);

}  // namespace vxai::net
