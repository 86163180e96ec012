// CDL extraction, pass 0: sample, de-duplicate, fit.

#include "matching/ExtractionInternals.h"
#include "matching/GradeFormula.h"
#include "matching/SolverOptions.h"

#include "matching/ColorState.h"

#include "Core/ColorMatching.h"
#include "CPUImage/ImageBufUtils.h"
#include "Util/Assert.h"
#include "Util/Log.h"

#include <OpenImageIO/imagebufalgo.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <type_traits>

namespace vxai {

namespace {

using namespace optimize;

// The value part of a residual's scalar: the number itself, or a Jet's value.
double ScalarPart(double v) { return v; }
template <typename Jet>
double ScalarPart(const Jet& j) {
    return j.a;
}

// Working-space fit: ten numbers in LGG3Sat order against the target's
// colour in the grade's space, three residuals per pooled cell, each scaled by
// the square root of the cell's weight (so the cost sums over pixels).
struct WCSLGG3SatResidual {
    glm::vec3 source;
    glm::vec3 target;
    bool clamp = true;
    std::optional<double> fixedSaturation;
    double scale = 1.0;

    template <typename T>
    bool operator()(const T* p, T* residual) const {
        const T s = fixedSaturation ? T(*fixedSaturation) : p[9];
        const Rgb<T> out = GradeLgg<T>(source, {p[0], p[1], p[2]}, {p[3], p[4], p[5]}, {p[6], p[7], p[8]}, s, clamp);
        for (int c = 0; c < 3; ++c) residual[c] = (T(double(target[c])) - out[c]) * scale;
        return true;
    }
};

struct OptimizerPixel {
    glm::vec3 source;     // working space
    glm::vec3 targetLab;  // CIE Lab
};

// Perceptual fit: slope/offset/power per channel and saturation against the
// CIEDE2000 difference to the target; one residual per pixel. kParams is 10,
// or 9 with a fixed saturation.
//
// The grade is differentiated exactly; the way from the graded colour to its
// difference (OpenColorIO's conversion, in single precision, then Lab and
// CIEDE2000) by central differences over the three graded channels, with a
// step far above single-precision rounding. A step on the parameters
// themselves would be lost in that rounding for parameters that start at 0.
template <bool kClamp, int kParams>
struct PerceptualColordifferenceSOPsResidual {
    static constexpr double kStep = 1.0 / 4096.0;

    OptimizerPixel pixel;
    const OCIO::CPUProcessor* toXYZ = nullptr;  // shared by the problem's residuals, read only
    std::optional<double> fixedSaturation;

    double Difference(double r, double g, double b) const {
        float rgb[3] = {float(r), float(g), float(b)};
        toXYZ->applyRGB(rgb);
        return CIEDE2000(pixel.targetLab, XYZ_to_Lab({rgb[0], rgb[1], rgb[2]}));
    }

    template <typename T>
    bool operator()(const T* p, T* residual) const {
        T s(fixedSaturation.value_or(1.0));
        if constexpr (kParams == 10) s = p[9];
        const Rgb<T> out = GradeSop<T>(pixel.source, {p[0], p[3], p[6]}, {p[1], p[4], p[7]}, {p[2], p[5], p[8]}, s,
                                       kClamp);
        const std::array<double, 3> at{ScalarPart(out[0]), ScalarPart(out[1]), ScalarPart(out[2])};
        T r = T(Difference(at[0], at[1], at[2]));
        if constexpr (!std::is_same_v<T, double>) {
            for (int c = 0; c < 3; ++c) {
                std::array<double, 3> up = at, down = at;
                up[std::size_t(c)] += kStep;
                down[std::size_t(c)] -= kStep;
                const double slope =
                    (Difference(up[0], up[1], up[2]) - Difference(down[0], down[1], down[2])) / (2.0 * kStep);
                r += (out[std::size_t(c)] - T(at[std::size_t(c)])) * slope;
            }
        }
        residual[0] = r;
        return true;
    }
};

std::string JoinNumbers(const double* values, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i) out += ' ';
        out += fmt::format("{:.3f}", values[i]);
    }
    return out;
}

bool AllFinite(const double* values, int count) {
    return std::all_of(values, values + count, [](double v) { return std::isfinite(v); });
}

bool EnsureColorConfig() {
    // Programs that did not load a configuration at start-up get the one
    // among the resources, once. Every caller passes through call_once, whose
    // completion orders the writes of the loader before the reads below; an
    // unguarded "already loaded?" test ahead of it would race with them.
    static std::once_flag once;
    std::call_once(once, [] {
        if (IsColorConfigInitialized()) return;
        if (auto path = DefaultOCIOConfigPath()) InitializeOIIO(*path);
    });
    return IsColorConfigInitialized();
}

// Pixels of a 3-channel float copy of `image` converted from XYZ to the
// working space, and the XYZ pixels themselves.
struct WorkingPixels {
    std::vector<glm::vec3> xyz;
    std::vector<glm::vec3> wcs;
};

tl::expected<WorkingPixels, std::string> ToWorkingSpace(const CPUImage& image, const char* which, GradeSpace space) {
    WorkingPixels out;
    out.xyz = image.readToRGBPixels();
    out.wcs = out.xyz;
    if (space == GradeSpace::eAsGiven) return out;
    OCIO::ConstCPUProcessorRcPtr processor;
    try {
        processor = GetCPUProcessor(kCIEXYZD65SpaceName, kWorkingSpaceName);
    } catch (const std::exception& e) {
        return tl::unexpected(fmt::format("Failed to convert the {} image to {}: {}", which, kWorkingSpaceName,
                                          e.what()));
    }
    // The configuration's processor, applied to row-sized chunks on a few
    // threads (OpenColorIO's CPU processors may be shared between threads).
    const std::size_t n = out.wcs.size();
    const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    const std::size_t chunk = std::max<std::size_t>(4096, (n + threads - 1) / threads);
    std::vector<std::thread> workers;
    for (std::size_t start = 0; start < n; start += chunk) {
        const std::size_t count = std::min(chunk, n - start);
        workers.emplace_back([&, start, count] {
            OCIO::PackedImageDesc desc(out.wcs.data() + start, long(count), 1, 3);
            processor->apply(desc);
        });
    }
    for (auto& w : workers) w.join();
    return out;
}

// The grade values that ended on a bound of their range, logged so that a
// fit held back by a bound shows (ranges of ExtractCDL.h).
void LogBoundsHit(const ceres::Problem& problem, const std::array<double, 10>& block, int count) {
    static constexpr const char* kNames[10] = {"lift R",  "lift G", "lift B", "gamma R", "gamma G",
                                               "gamma B", "gain R", "gain G", "gain B",  "saturation"};
    std::string hit;
    for (int i = 0; i < count; ++i) {
        const double lo = problem.GetParameterLowerBound(block.data(), i);
        const double hi = problem.GetParameterUpperBound(block.data(), i);
        const double tol = 1e-6 * std::max(1.0, std::abs(block[std::size_t(i)]));
        if (block[std::size_t(i)] <= lo + tol || block[std::size_t(i)] >= hi - tol) {
            hit += fmt::format("{}{} {:.4f}", hit.empty() ? "" : ", ", kNames[i], block[std::size_t(i)]);
        }
    }
    if (!hit.empty()) Log()->info("CDL fit: grade values on a bound of their range: {}", hit);
}

tl::expected<SOP3Sat, std::string> FitWorkingSpace(std::span<const matching::PooledPair> cells,
                                                   const ExtractionParams& params) {
    std::array<double, 10> block = LGG3Sat{}.toArray();
    if (params.fixedSaturation) block[9] = *params.fixedSaturation;
    double total = 0.0;
    for (const auto& cell : cells) total += cell.weight;
    ceres::Problem problem;
    for (const auto& cell : cells) {
        auto* cost = new ceres::AutoDiffCostFunction<WCSLGG3SatResidual, 3, 10>(new WCSLGG3SatResidual{
            cell.source, cell.target, params.clamp, params.fixedSaturation, std::sqrt(cell.weight / total)});
        problem.AddResidualBlock(cost, nullptr, block.data());
    }
    if (!cells.empty()) {
        // The ranges of the grade values; gammas and gains stay off 0, where
        // their power and product are not defined.
        for (int c = 0; c < 3; ++c) {
            problem.SetParameterLowerBound(block.data(), c, -double(params.maxLift));
            problem.SetParameterUpperBound(block.data(), c, double(params.maxLift));
            problem.SetParameterLowerBound(block.data(), 3 + c, kGammaGainMin);
            problem.SetParameterUpperBound(block.data(), 3 + c, kGammaGainMax);
            problem.SetParameterLowerBound(block.data(), 6 + c, kGammaGainMin);
            problem.SetParameterUpperBound(block.data(), 6 + c, kGammaGainMax);
        }
        problem.SetParameterLowerBound(block.data(), 9, 0.0);
        problem.SetParameterUpperBound(block.data(), 9, std::max(kSaturationMax, block[9]));
    }
    ceres::Solver::Summary summary;
    ceres::Solve(matching::SolverOptions(), &problem, &summary);
    Log()->info("{}", summary.BriefReport());
    if (!summary.IsSolutionUsable() || !AllFinite(block.data(), 10)) {
        return tl::unexpected(std::string("The working-space fit did not converge to a usable grade"));
    }
    if (!cells.empty()) LogBoundsHit(problem, block, params.fixedSaturation ? 9 : 10);
    return LGG3Sat_to_SOP3Sat(LGG3Sat_fromArray(block));
}

template <bool kClamp>
tl::expected<SOP3Sat, std::string> FitPerceptual(std::span<const glm::vec3> S, std::span<const glm::vec3> L,
                                                 const ExtractionParams& params) {
    OCIO::ConstCPUProcessorRcPtr toXYZ;
    try {
        toXYZ = GetCPUProcessor(kWorkingSpaceName, kCIEXYZD65SpaceName);
    } catch (const std::exception& e) {
        return tl::unexpected(fmt::format("No processor from {} to {}: {}", kWorkingSpaceName,
                                          kCIEXYZD65SpaceName, e.what()));
    }
    std::array<double, 10> block{1, 0, 1, 1, 0, 1, 1, 0, 1, params.fixedSaturation.value_or(1.0)};
    const std::array<double, 10> initial = block;
    const int nParams = params.fixedSaturation ? 9 : 10;
    ceres::Problem problem;
    for (std::size_t i = 0; i < S.size(); ++i) {
        const OptimizerPixel px{S[i], L[i]};
        ceres::CostFunction* cost = nullptr;
        if (nParams == 9) {
            using R = PerceptualColordifferenceSOPsResidual<kClamp, 9>;
            cost = new ceres::AutoDiffCostFunction<R, 1, 9>(new R{px, toXYZ.get(), params.fixedSaturation});
        } else {
            using R = PerceptualColordifferenceSOPsResidual<kClamp, 10>;
            cost = new ceres::AutoDiffCostFunction<R, 1, 10>(new R{px, toXYZ.get(), {}});
        }
        problem.AddResidualBlock(cost, nullptr, block.data());
    }
    if (!S.empty()) {
        // Bounded so that the grade keeps a lift/gamma/gain form: slope and
        // offset cannot cancel to a zero gain and the power stays positive.
        for (int c = 0; c < 3; ++c) {
            // slope >= 0.2 and offset >= -0.15 keep the gain at 0.05 or more.
            problem.SetParameterLowerBound(block.data(), 3 * c, 0.2);
            problem.SetParameterUpperBound(block.data(), 3 * c, 10.0);
            problem.SetParameterLowerBound(block.data(), 3 * c + 1, -0.15);
            problem.SetParameterUpperBound(block.data(), 3 * c + 1, 1.0);
            problem.SetParameterLowerBound(block.data(), 3 * c + 2, 0.05);
            problem.SetParameterUpperBound(block.data(), 3 * c + 2, 20.0);
        }
        if (nParams == 10) problem.SetParameterLowerBound(block.data(), 9, 0.0);
    }
    ceres::Solver::Summary summary;
    ceres::Solve(matching::SolverOptions(), &problem, &summary);
    const std::string report = summary.BriefReport() + "\n" +
                               fmt::format("Initial SOP: {}\n", JoinNumbers(initial.data(), 10)) +
                               fmt::format("Final SOP: {}\n", JoinNumbers(block.data(), 10));
    std::fwrite(report.data(), 1, report.size(), stdout);
    if (!summary.IsSolutionUsable() || !AllFinite(block.data(), 10)) {
        return tl::unexpected(std::string("The perceptual fit did not converge to a usable grade"));
    }
    SOP3Sat grade;
    for (int c = 0; c < 3; ++c) grade.setSopForChannel(c, {block[3 * c], block[3 * c + 1], block[3 * c + 2]});
    grade.saturation = block[9];
    return grade;
}

}  // namespace

namespace matching {

ceres::Solver::Options SolverOptions() {
    ceres::Solver::Options options;
    options.minimizer_type = ceres::TRUST_REGION;
    options.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
    options.linear_solver_type = ceres::DENSE_QR;
    options.max_num_iterations = 125;
    options.num_threads = 1;
    options.minimizer_progress_to_stdout = true;
    return options;
}

std::optional<CDLValue> CDLValueForGrade(const SOP3Sat& grade, bool neutralSaturation) {
    glm::vec3 lift, gamma, gain;
    for (int c = 0; c < 3; ++c) {
        const glm::dvec3 sop = grade.sopForChannel(c);
        const double g = sop.x + sop.y;
        // lift = offset / gain: a gain near 0 has no usable lift (the
        // quotient grows without bound), a power of 0 no gamma.
        if (!(std::abs(g) > 1e-6) || !(std::abs(sop.z) > 1e-6)) return std::nullopt;
        lift[c] = float(sop.y / g);
        gamma[c] = float(1.0 / sop.z);
        gain[c] = float(g);
    }
    const float sat = neutralSaturation ? 1.0f : float(grade.saturation);
    for (int c = 0; c < 3; ++c) {
        if (!std::isfinite(lift[c]) || !std::isfinite(gamma[c]) || !std::isfinite(gain[c])) return std::nullopt;
    }
    if (!std::isfinite(sat)) return std::nullopt;
    CDLValue cdl = CDLValue::identity();
    cdl.liftValue.set(lift);
    cdl.gammaValue.set(gamma);
    cdl.gainValue.set(gain);
    cdl.saturation = sat;
    return cdl.lggOnlyCDL();
}

}  // namespace matching

std::string NameForPass(Passes pass) {
    switch (pass) {
        case Passes::eOriginal: return "Original";
        case Passes::eVersion1: return "Version 1";
        case Passes::eVersion2: return "Version 2";
        case Passes::eVersion3: return "Version 3";
        case Passes::eVersion4: return "Version 4";
    }
    VXAI_UNREACHABLE();
}

CDLValue ExtractionResult::getCDLValue(Passes pass) const {
    const int i = int(pass);
    if (i < 0 || i >= kPassCount || !results[std::size_t(i)]) return CDLValue::identity();
    return results[std::size_t(i)]->cdl;
}

tl::expected<ExtractionResult, std::string> ExtractCDLOrError(ImageAndCpso source, ImageAndCpso target,
                                                              const ExtractionParams& requested) {
    using tl::unexpected;
    // A balance keeps the shot's saturation: every pass fits with it held at 1.
    ExtractionParams params = requested;
    if (params.balance && !params.fixedSaturation) params.fixedSaturation = 1.0;
    if (!source.image || !target.image) return unexpected(std::string("Source or target image is missing"));
    const glm::ivec3 srcSize = source.image->size();
    const glm::ivec3 tgtSize = target.image->size();
    if (srcSize.x <= 0 || srcSize.y <= 0 || tgtSize.x <= 0 || tgtSize.y <= 0) {
        return unexpected(std::string("Source or target image is empty"));
    }
    if (srcSize.x != tgtSize.x || srcSize.y != tgtSize.y) {
        return unexpected(fmt::format("Source ({}x{}) and target ({}x{}) differ in size", srcSize.x, srcSize.y,
                                      tgtSize.x, tgtSize.y));
    }
    if (params.sampleEvery < 1) return unexpected(fmt::format("sampleEvery {} is below 1", params.sampleEvery));
    if (params.firstPassMetric < 0 || params.firstPassMetric > 2) {
        Log()->critical("Failed to obtain final SOPs.\n");
        return unexpected(fmt::format("Unknown first-pass metric {}", params.firstPassMetric));
    }
    if (params.fixedSaturation && !std::isfinite(*params.fixedSaturation)) {
        return unexpected(std::string("The fixed saturation is not a finite number"));
    }
    if (!EnsureColorConfig()) return unexpected(std::string("No colour configuration is loaded"));

    if (params.space == GradeSpace::eAsGiven && params.firstPassMetric == 2) {
        return unexpected(std::string("The perceptual fit needs the images in CIE XYZ (the working space)"));
    }

    auto src = ToWorkingSpace(*source.image, "source", params.space);
    if (!src) return unexpected(src.error());
    source.image.reset();
    auto tgt = ToWorkingSpace(*target.image, "target", params.space);
    if (!tgt) return unexpected(tgt.error());
    target.image.reset();

    // Target statistics over every pixel, for the version passes. Pixels that
    // are not finite would poison the running means: they are left out here
    // as they are in the sample.
    StatisticsArray targetMeans{};
    if (params.computeVersions) {
        std::vector<glm::vec3> finite;
        finite.reserve(tgt->wcs.size());
        for (const glm::vec3& c : tgt->wcs)
            if (std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z)) finite.push_back(c);
        targetMeans = ImageStatisticsMeans(finite);
    }

    const auto picked =
        matching::SamplePixels(src->wcs, tgt->wcs, tgt->xyz, params.sampleEvery, params.darkThreshold);
    std::vector<glm::vec3> S, T, X;
    S.reserve(picked.size());
    T.reserve(picked.size());
    X.reserve(picked.size());
    for (std::uint32_t i : picked) {
        S.push_back(src->wcs[i]);
        T.push_back(tgt->wcs[i]);
        X.push_back(tgt->xyz[i]);
    }
    src = WorkingPixels{};
    tgt = WorkingPixels{};
    // A flat or tiny frame still gets a grade: one colour pair fits (some
    // numbers stay where they started), and with no pair at all the fit has
    // nothing to move and pass 0 is the neutral grade.
    if (S.empty()) {
        Log()->warn("CDL extraction: no pixel was sampled (every pixel is NaN, infinite or below the dark "
                    "threshold, or the image is tiny); the grade stays neutral");
    }
    const std::vector<glm::vec3> sampledSource = S;  // for the version passes

    tl::expected<SOP3Sat, std::string> pass0 = unexpected(std::string());
    if (params.firstPassMetric == 2) {
        std::vector<glm::vec3> L;
        L.reserve(X.size());
        for (const glm::vec3& xyz : X) L.push_back(XYZ_to_Lab(xyz));
        if (params.minColorDifference > 0) {
            const auto kept = matching::DeduplicateByColorDifference(L, double(params.minColorDifference));
            std::vector<glm::vec3> S2, L2;
            S2.reserve(kept.size());
            L2.reserve(kept.size());
            for (std::uint32_t k : kept) {
                S2.push_back(S[k]);
                L2.push_back(L[k]);
            }
            S = std::move(S2);
            L = std::move(L2);
        }
        pass0 = params.clamp ? FitPerceptual<true>(S, L, params) : FitPerceptual<false>(S, L, params);
    } else {
        pass0 = FitWorkingSpace(matching::PoolByColor(S, T), params);
    }
    std::optional<CDLValue> cdl0;
    if (pass0) cdl0 = matching::CDLValueForGrade(*pass0, params.neutralSaturation);
    if (!pass0 || !cdl0) {
        Log()->critical("Failed to obtain final SOPs.\n");
        return unexpected(pass0 ? std::string("The fitted grade has no finite lift/gamma/gain form")
                                : pass0.error());
    }

    ExtractionResult result;
    result.results[0] = ExtractionResult::CDLAndResult{*cdl0};
    if (params.computeVersions) {
        matching::RunVersionPasses(params, *pass0, sampledSource, targetMeans, result.results);
        for (int i = 1; i < kPassCount; ++i) {
            if (!result.results[std::size_t(i)]) {
                return unexpected(fmt::format("{} could not be fitted", NameForPass(Passes(i))));
            }
        }
    }
    result.versionsComputed = params.computeVersions;
    result.reserved = 0;
    return result;
}

std::optional<ExtractionResult> ExtractCDL(ImageAndCpso source, ImageAndCpso target, const ExtractionParams& params) {
    auto result = ExtractCDLOrError(std::move(source), std::move(target), params);
    if (!result) {
        Log()->error("CDL extraction failed: {}", result.error());
        return std::nullopt;
    }
    return std::move(*result);
}

std::optional<ExtractionResult> ExtractCDL(const CPUImage& source, const CPUImage& target) {
    auto result = ExtractCDLForRender(source, target, true, ExtractionParams{});
    if (!result) {
        Log()->error("CDL extraction failed: {}", result.error());
        return std::nullopt;
    }
    return std::move(*result);
}

GradeSpace GradeSpaceForRender(bool hasOutputTransform) {
    return hasOutputTransform ? GradeSpace::eWorking : GradeSpace::eAsGiven;
}

tl::expected<ExtractionResult, std::string> ExtractCDLForRender(const CPUImage& before, const CPUImage& after,
                                                                bool hasOutputTransform, ExtractionParams params) {
    params.space = GradeSpaceForRender(hasOutputTransform);
    if (params.space == GradeSpace::eAsGiven) {
        return ExtractCDLOrError(ImageAndCpso{before.clone(), {}}, ImageAndCpso{after.clone(), {}}, params);
    }
    if (!EnsureColorConfig()) return tl::unexpected(std::string("No colour configuration is loaded"));
    auto src = ConverToCIEXYZD65(before, kRec709IDTName);
    auto tgt = ConverToCIEXYZD65(after, kRec709IDTName);
    if (!src || !tgt) {
        return tl::unexpected(fmt::format("The images could not be converted from {}", kRec709IDTName));
    }
    return ExtractCDLOrError(ImageAndCpso{std::move(src), {}}, ImageAndCpso{std::move(tgt), {}}, params);
}

}  // namespace vxai
