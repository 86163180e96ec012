// The four version passes: pass 0's grade with one common offset for the
// lifts, the gammas and the gains (the "mono" adjustment) and a saturation
// offset, fitted so that statistics of the graded source match the target's.

#include "matching/ExtractionInternals.h"
#include "matching/GradeFormula.h"
#include "matching/SolverOptions.h"

#include "Util/Log.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>

namespace vxai {

namespace {

using namespace optimize;
using Metric = ExtractionParams::SecondPassMetric;

// ImageStatisticsMeans of the pixels graded with the lift/gamma/gain grade,
// in the scalar type of the fit (running means, as ImageStatisticsMeans).
template <typename T>
std::array<T, 4> GradedMeans(std::span<const glm::vec3> pixels, const Rgb<T>& lift, const Rgb<T>& gamma,
                             const Rgb<T>& gain, const T& saturation, bool clamp) {
    std::array<T, 4> mean{T(0.0), T(0.0), T(0.0), T(0.0)};
    std::array<double, 4> count{};
    auto fold = [&](int k, const T& value) {
        count[std::size_t(k)] += 1.0;
        mean[std::size_t(k)] += (value - mean[std::size_t(k)]) / count[std::size_t(k)];
    };
    for (const glm::vec3& x : pixels) {
        const Rgb<T> v = GradeLgg<T>(x, lift, gamma, gain, saturation, clamp);
        const T l = Luma(v);
        fold(0, l);
        fold(l < kDarkBrightSplit ? 1 : 2, l);
        fold(3, ChromaDistance(v, l));
    }
    return mean;
}

// Both fits of a variant in one functor. With three parameters (d_lift,
// d_gamma, d_gain, added to all three channels) the residuals are the luma
// means of the mask less the target's, 0 for metrics outside it; with one
// parameter (d_sat) the residual is the mean chroma distance less the
// target's. Differentiated exactly (Ceres Jets): the parameters start at 0,
// where a numeric step would drown in the rounding of the means.
struct WCSMonoLGGsSatResidual {
    const std::vector<glm::vec3>* pixels = nullptr;
    StatisticsArray targetMeans{};
    bool clamp = true;
    LGG3Sat base;
    int numParams = 3;  // 3: (d_lift, d_gamma, d_gain); 1: d_sat
    unsigned mask = 0;  // bit k: match mean k (k = 0, 1, 2)

    template <typename T>
    bool operator()(const T* p, T* residual) const {
        const T zero(0.0);
        const T dLift = numParams == 3 ? p[0] : zero;
        const T dGamma = numParams == 3 ? p[1] : zero;
        const T dGain = numParams == 3 ? p[2] : zero;
        const T saturation = T(base.saturation) + (numParams == 1 ? p[0] : zero);
        Rgb<T> lift, gamma, gain;
        for (int c = 0; c < 3; ++c) {
            lift[std::size_t(c)] = T(base.lift[c]) + dLift;
            gamma[std::size_t(c)] = T(base.gamma[c]) + dGamma;
            gain[std::size_t(c)] = T(base.gain[c]) + dGain;
        }
        const std::array<T, 4> m = GradedMeans<T>(*pixels, lift, gamma, gain, saturation, clamp);
        if (numParams == 3) {
            for (std::size_t k = 0; k < 3; ++k)
                residual[k] = (mask & (1u << k)) ? m[k] - double(targetMeans[k]) : zero;
        } else {
            residual[0] = m[3] - double(targetMeans[3]);
        }
        return true;
    }
};

void LogGrades(const ceres::Solver::Summary& summary, const LGG3Sat& before, const LGG3Sat& after) {
    auto line = [](const LGG3Sat& g) {
        return fmt::format("lift {:+.3f} {:+.3f} {:+.3f}, gamma {:.3f} {:.3f} {:.3f}, gain {:.3f} {:.3f} {:.3f}, "
                           "saturation {:.3f}",
                           g.lift.x, g.lift.y, g.lift.z, g.gamma.x, g.gamma.y, g.gamma.z, g.gain.x, g.gain.y,
                           g.gain.z, g.saturation);
    };
    Log()->debug("CDL version fit: {}; from {} to {}", summary.BriefReport(), line(before), line(after));
}

// Bounds of an offset d added to all three of the values first..first+2 of
// the grade (`values`, LGG3Sat order) so that each stays inside its range.
void BoundCommonOffset(ceres::Problem& problem, double* d, int index, const std::array<double, 10>& values,
                       const matching::GradeRanges& ranges, std::size_t first) {
    double lower = -HUGE_VAL, upper = HUGE_VAL;
    for (std::size_t c = first; c < first + 3; ++c) {
        lower = std::max(lower, ranges.lower[c] - values[c]);
        upper = std::min(upper, ranges.upper[c] - values[c]);
    }
    // A value already outside (a range that leaves no room) stays where it is.
    problem.SetParameterLowerBound(d, index, std::min(lower, -1e-12));
    problem.SetParameterUpperBound(d, index, std::max(upper, 1e-12));
}

bool Finite(const LGG3Sat& g) {
    for (double v : g.toArray())
        if (!std::isfinite(v)) return false;
    return true;
}

std::optional<ExtractionResult::CDLAndResult> RunVariant(const ExtractionParams& params, const SOP3Sat& pass0,
                                                         const std::vector<glm::vec3>& pixels,
                                                         const StatisticsArray& targetMeans,
                                                         const std::vector<Metric>& metrics) {
    LGG3Sat base = SOP3Sat_to_LGG3Sat(pass0);
    if (!Finite(base)) return std::nullopt;
    // Inside the range the grade's carriers take (a tighter maxLift bounds
    // pass 0's own search only).
    ExtractionParams carried = params;
    carried.maxLift = float(kLiftRange);
    const matching::GradeRanges ranges = matching::RangesFor(carried);
    unsigned mask = 0;
    bool fitSaturation = false;
    for (Metric m : metrics) {
        if (m == Metric::eMeanChroma) fitSaturation = true;
        else mask |= 1u << unsigned(m);
    }

    if (mask != 0) {
        std::array<double, 3> d{0.0, 0.0, 0.0};
        ceres::Problem problem;
        auto* cost = new ceres::AutoDiffCostFunction<WCSMonoLGGsSatResidual, 3, 3>(
            new WCSMonoLGGsSatResidual{&pixels, targetMeans, params.clamp, base, 3, mask});
        problem.AddResidualBlock(cost, nullptr, d.data());
        // Every channel stays inside the ranges pass 0 was fitted in.
        const std::array<double, 10> values = base.toArray();
        for (int k = 0; k < 3; ++k) BoundCommonOffset(problem, d.data(), k, values, ranges, std::size_t(3 * k));
        ceres::Solver::Summary summary;
        ceres::Solve(matching::SolverOptions(), &problem, &summary);
        LGG3Sat g = base;
        g.lift += glm::dvec3(d[0]);
        g.gamma += glm::dvec3(d[1]);
        g.gain += glm::dvec3(d[2]);
        LogGrades(summary, base, g);
        if (!summary.IsSolutionUsable() || !Finite(g)) return std::nullopt;
        base = g;
    }

    if (fitSaturation) {
        std::array<double, 1> d{0.0};
        ceres::Problem problem;
        auto* cost = new ceres::AutoDiffCostFunction<WCSMonoLGGsSatResidual, 1, 1>(
            new WCSMonoLGGsSatResidual{&pixels, targetMeans, params.clamp, base, 1, 0});
        problem.AddResidualBlock(cost, nullptr, d.data());
        problem.SetParameterLowerBound(d.data(), 0, std::min(0.0, kSaturationMin - base.saturation));
        problem.SetParameterUpperBound(d.data(), 0, std::max(0.0, kSaturationMax - base.saturation));
        ceres::Solver::Summary summary;
        ceres::Solve(matching::SolverOptions(), &problem, &summary);
        LGG3Sat g = base;
        g.saturation += d[0];
        LogGrades(summary, base, g);
        if (!summary.IsSolutionUsable() || !Finite(g)) return std::nullopt;
        base = g;
    }

    auto cdl = matching::CDLValueForGrade(LGG3Sat_to_SOP3Sat(base), params.neutralSaturation);
    if (!cdl) return std::nullopt;
    return ExtractionResult::CDLAndResult{*cdl};
}

}  // namespace

namespace matching {

void RunVersionPasses(const ExtractionParams& params, const SOP3Sat& pass0, std::span<const glm::vec3> sampledSource,
                      const StatisticsArray& targetMeans,
                      std::array<std::optional<ExtractionResult::CDLAndResult>, kPassCount>& results) {
    const std::vector<glm::vec3> pixels(sampledSource.begin(), sampledSource.end());
    const std::array<std::vector<Metric>, 4> metricSets{{
        {Metric::eMeanChroma},
        {Metric::eMeanDarkLuma, Metric::eMeanChroma},
        {Metric::eMeanBrightLuma, Metric::eMeanChroma},
        {Metric::eMeanLuma, Metric::eMeanDarkLuma, Metric::eMeanBrightLuma, Metric::eMeanChroma},
    }};
    std::array<std::thread, 4> threads;
    for (std::size_t v = 0; v < 4; ++v) {
        threads[v] = std::thread([&, v] {
            try {
                results[v + 1] = RunVariant(params, pass0, pixels, targetMeans, metricSets[v]);
            } catch (const std::exception& e) {
                Log()->error("{} failed: {}", NameForPass(Passes(v + 1)), e.what());
            } catch (...) {
                Log()->error("{} failed", NameForPass(Passes(v + 1)));
            }
        });
    }
    for (auto& t : threads) t.join();
}

}  // namespace matching
}  // namespace vxai
