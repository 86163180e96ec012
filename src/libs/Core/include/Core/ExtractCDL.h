#pragma once
// CDL extraction: the lift/gamma/gain/saturation grade that turns a source
// image into a target image of the same size, fitted by non-linear least
// squares (Ceres) on a random sample of pixel pairs, in the space the grade
// is applied in: the working space "ARRI LogC3 (EI800)" between an input and
// an output transform, or the values as they are for a render without an
// output transform (see ExtractCDLForRender).
//
// Needs the colour configuration (Core/ColorMatching.h): when none is loaded,
// the first extraction loads the one among the resources.
//
// Threads: several extractions may run at once on different threads; each
// owns its sample and solver objects. With computeVersions an extraction runs
// four worker threads of its own. Diagnostics (solver progress and reports)
// go to standard output.

#include "Core/ColorPipeline.h"
#include "CPUImage/CPUImage.h"
#include "Shared/CDLValue.h"

#include <tl/expected.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vxai {

// Where the grade of an extraction acts. eWorking: the images arrive in CIE
// XYZ D65 and the fit runs on their working-space colours; eAsGiven: the
// images hold the very values the grade will be applied to, and the fit runs
// on those (no conversion; the perceptual fit needs eWorking).
enum class GradeSpace : std::int32_t {
    eWorking = 0,
    eAsGiven = 1,
};

// The ranges the fit searches the grade values in: those every carrier of a
// grade takes unchanged (the plug-ins' bridge, the grading controls' read-out):
// lifts -1..1, gammas 0.1..2, gains 0.01..2 (a gain of 0 has no lift), and
// saturation strictly inside 0..2.
inline constexpr double kLiftRange = 1.0;
inline constexpr double kGammaMin = 0.1;
inline constexpr double kGammaMax = 2.0;
inline constexpr double kGainMin = 0.01;
inline constexpr double kGainMax = 2.0;
inline constexpr double kSaturationMin = 0.02;
inline constexpr double kSaturationMax = 1.98;

// A balance takes a cast out and leaves contrast and the black level alone:
// its lifts stay within kBalanceLift and its gammas within
// kBalanceGammaMin..kBalanceGammaMax; its gains move freely within the range.
inline constexpr double kBalanceLift = 0.002;
inline constexpr double kBalanceGammaMin = 0.85;
inline constexpr double kBalanceGammaMax = 1.0 / 0.85;

struct ExtractionParams {
    enum class SecondPassMetric : std::int32_t {
        eMeanLuma = 0,
        eMeanDarkLuma = 1,
        eMeanBrightLuma = 2,
        eMeanChroma = 3,
    };

    std::int32_t sampleEvery = 16;        // keep a valid pixel with probability 1/sampleEvery (>= 1)
    // CIEDE2000 de-duplication threshold of the perceptual fit; <= 0 switches it off. The
    // working-space fit instead pools the sample into colour cells, each weighed by the
    // number of pixels it holds, so that every part of the picture counts by its area.
    std::int32_t minColorDifference = 5;
    std::int32_t firstPassMetric = 0;     // 0, 1: working-space fit; 2: perceptual fit; else failure
    float darkThreshold = 0.0f;           // leave out pixels whose source or target has all channels below
    bool clamp = true;                    // clamp grade results to [0, 1] inside the fits
    std::optional<double> fixedSaturation;
    bool computeVersions = false;         // also run the four version passes
    float maxLift = float(kLiftRange);    // lifts of the working-space fit lie in [-maxLift, maxLift]
    bool neutralSaturation = false;       // report saturation 1 in every pass
    // A balance: the grade evens out colour and exposure only, with the
    // saturation held at 1 in the fits (unless fixedSaturation names another)
    // and its lifts and gammas held near neutral (kBalanceLift, kBalanceGamma*).
    bool balance = false;
    GradeSpace space = GradeSpace::eWorking;
    // The share (0..1) of the reference's pixels the display shows clipped,
    // when the fit's target stands for a reference (a style model's picture,
    // which seldom keeps the reference's crushed blacks and burnt whites): the
    // fitted grade may clip as much of the picture as the reference does.
    std::optional<double> referenceClipped;
    // The reference's black level (DisplayedBlackLevel) when the fit's target
    // stands for a reference: the graded picture keeps it, within a few code
    // values. Without it, the target's own; a balance keeps the source's.
    std::optional<double> referenceBlack;
};

enum class Passes : std::int32_t {
    eOriginal = 0,
    eVersion1 = 1,
    eVersion2 = 2,
    eVersion3 = 3,
    eVersion4 = 4,
};
inline constexpr int kPassCount = 5;

// "Original", "Version 1" .. "Version 4". A value outside 0..4 ends the
// process (a caller's bug, never data).
std::string NameForPass(Passes pass);

struct ExtractionResult {
    struct CDLAndResult {
        CDLValue cdl;
    };

    std::array<std::optional<CDLAndResult>, kPassCount> results;
    bool versionsComputed = false;
    std::int32_t reserved = 0;  // always 0

    // The pass's CDL, or CDLValue::identity() when the pass has no result.
    CDLValue getCDLValue(Passes pass) const;
};

// An image with the pipeline state it was graded with; the solver reads only
// the image.
struct ImageAndCpso {
    std::unique_ptr<CPUImage> image;
    ColorPipelineStateObjectWithoutCMParams cpso;
};

// Full form: both images in CIE XYZ D65 and of one size. The failure reason
// names what was wrong: missing or empty images, different sizes, an invalid
// firstPassMetric, a fit that did not converge to a usable or finite grade, a
// failed version pass. Every CDL returned is finite. A flat (single-colour)
// or tiny image is fitted like any other; when no pixel is usable (all NaN,
// below the dark threshold, or none sampled) pass 0 is the neutral grade.
// The fits run in double precision with exact derivatives of the grade.
[[nodiscard]] tl::expected<ExtractionResult, std::string> ExtractCDLOrError(ImageAndCpso source, ImageAndCpso target,
                                                                            const ExtractionParams& params);

// The same; on failure logs the reason at error level and returns nothing.
std::optional<ExtractionResult> ExtractCDL(ImageAndCpso source, ImageAndCpso target, const ExtractionParams& params);

// Convenience form: both images Rec.709-encoded, converted through the input
// transform "REC709 IDT" (Core/ColorMatching.h), default parameters, pass 0 only.
std::optional<ExtractionResult> ExtractCDL(const CPUImage& source, const CPUImage& target);

// Name of the input transform the convenience form converts through.
inline constexpr char kRec709IDTName[] = "REC709 IDT";

// The one rule of where a grade is fitted and rendered. A render grades a
// picture between its input and output transforms; the caller holds that
// render's output without the grade (`before`) and the look it should have
// (`after`), both in display values. With an output transform the grade acts
// in the working space that transform starts from, which the display values
// reach back through the Rec.709 input transform (the inverse of the default
// Rec.709 output transform); without one, the grade acts on the values
// themselves (an input transform alone leaves the picture in the working
// space, and the grade follows it there).
GradeSpace GradeSpaceForRender(bool hasOutputTransform);

// The share (0..1) of an image's pixels that show clipped on an 8-bit display
// (black: every channel at code value 0; white: every one at 255), for
// ExtractionParams::referenceClipped.
double DisplayedClippedShare(const CPUImage& displayed);

// An image's black level as an 8-bit display shows it: the 1st percentile of
// the Rec.709 luma of its code values, in code values (0..255), for
// ExtractionParams::referenceBlack.
double DisplayedBlackLevel(const CPUImage& displayed);

// The grade that, rendered with (or without) an output transform as above,
// turns `before` into `after`. params.space is set by GradeSpaceForRender.
// With an output transform, `beforeWorking` (when given) is the picture the
// grade acts on, in the working space (the input transform's output, the
// size of `after`), and the fit reads it instead of reaching back from
// `before`: the display holds to 0..1 what it shows of a dark, saturated
// colour whose light has a channel below 0, and the fit would then judge
// the grade on other colours than the render grades.
tl::expected<ExtractionResult, std::string> ExtractCDLForRender(const CPUImage& before, const CPUImage& after,
                                                                bool hasOutputTransform, ExtractionParams params,
                                                                const CPUImage* beforeWorking = nullptr);

}  // namespace vxai
