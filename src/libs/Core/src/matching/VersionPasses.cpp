// The four version passes: pass 0's grade with one common offset for the
// lifts, the gammas and the gains (the "mono" adjustment) and a saturation
// offset, fitted so that statistics of the graded source match the target's.

#include "matching/ExtractionInternals.h"
#include "matching/SolverOptions.h"

#include "Util/Log.h"

#include <fmt/format.h>

#include <cstdio>
#include <exception>
#include <thread>

namespace vxai {

namespace {

using namespace optimize;
using Metric = ExtractionParams::SecondPassMetric;

// ImageStatisticsMeans of the graded pixels, graded in chunks so that no
// image-sized copy is made per evaluation.
StatisticsArray GradedMeans(std::span<const glm::vec3> pixels, const LGG3Sat& grade, bool clamp) {
    constexpr std::size_t kChunk = 4096;
    std::array<glm::vec3, kChunk> graded;
    std::array<double, 4> sum{};
    std::array<double, 4> count{};
    for (std::size_t start = 0; start < pixels.size(); start += kChunk) {
        const std::size_t n = std::min(kChunk, pixels.size() - start);
        for (std::size_t i = 0; i < n; ++i) graded[i] = grade.apply(pixels[start + i], clamp);
        // Weighted merge of the chunk's running means: the same value as one
        // running mean over every pixel up to rounding.
        const StatisticsArray m = ImageStatisticsMeans(std::span<const glm::vec3>(graded.data(), n));
        std::array<double, 4> c{};
        for (std::size_t i = 0; i < n; ++i) {
            const glm::vec3& v = graded[i];
            const double l = v.x * optimize::kRec709LumaCoeffs.x + v.y * optimize::kRec709LumaCoeffs.y + v.z * optimize::kRec709LumaCoeffs.z;
            c[l < kDarkBrightSplit ? 1 : 2] += 1.0;
        }
        c[0] = c[3] = double(n);
        for (int k = 0; k < 4; ++k) {
            sum[k] += double(m[std::size_t(k)]) * c[k];
            count[k] += c[k];
        }
    }
    StatisticsArray out{};
    for (int k = 0; k < 4; ++k) out[std::size_t(k)] = count[k] > 0 ? float(sum[k] / count[k]) : 0.0f;
    return out;
}

struct WCSMonoLGGsSatResidual {
    const std::vector<glm::vec3>* pixels = nullptr;
    StatisticsArray targetMeans{};
    bool clamp = true;
    LGG3Sat base;
    int numParams = 3;    // 3: (d_lift, d_gamma, d_gain); 1: d_sat
    unsigned mask = 0;    // bit k: match mean k (k = 0, 1, 2)

    bool operator()(const double* p, double* residual) const {
        LGG3Sat g = base;
        if (numParams == 3) {
            g.lift += glm::dvec3(p[0]);
            g.gamma += glm::dvec3(p[1]);
            g.gain += glm::dvec3(p[2]);
        } else {
            g.saturation += p[0];
        }
        const StatisticsArray m = GradedMeans(*pixels, g, clamp);
        if (numParams == 3) {
            for (int k = 0; k < 3; ++k)
                residual[k] = (mask & (1u << k)) ? double(m[std::size_t(k)]) - double(targetMeans[std::size_t(k)])
                                                 : 0.0;
        } else {
            residual[0] = double(m[3]) - double(targetMeans[3]);
        }
        return true;
    }
};

// The saturation fit changes only the last step of the grade: the graded
// colours before saturation (and their luma) are computed once, and each
// evaluation mixes them with the trial saturation. Same values as grading
// every pixel with LGG3Sat::apply and taking ImageStatisticsMeans.
struct SaturationChromaResidual {
    std::vector<glm::dvec3> beforeSaturation;
    std::vector<double> luma;
    double baseSaturation = 1.0;
    float targetChroma = 0.0f;
    bool clamp = true;

    SaturationChromaResidual(std::span<const glm::vec3> pixels, const LGG3Sat& grade, float target, bool clamp_)
        : baseSaturation(grade.saturation), targetChroma(target), clamp(clamp_) {
        beforeSaturation.reserve(pixels.size());
        luma.reserve(pixels.size());
        for (const glm::vec3& x : pixels) {
            glm::dvec3 v;
            for (int c = 0; c < 3; ++c) {
                const float t = x[c] + float(grade.lift[c]) * (1.0f - x[c]);
                v[c] = double(t) * grade.gain[c];
                const double power = 1.0 / grade.gamma[c];
                if (clamp) v[c] = std::pow(std::clamp(v[c], 0.0, 1.0), power);
                else if (v[c] > 0.0) v[c] = std::pow(v[c], power);
            }
            beforeSaturation.push_back(v);
            luma.push_back(v.x * optimize::kRec709LumaCoeffs.x + v.y * optimize::kRec709LumaCoeffs.y +
                           v.z * optimize::kRec709LumaCoeffs.z);
        }
    }

    bool operator()(const double* p, double* residual) const {
        const double s = baseSaturation + p[0];
        double mean = 0.0;
        for (std::size_t i = 0; i < beforeSaturation.size(); ++i) {
            glm::dvec3 out;
            for (int c = 0; c < 3; ++c) {
                double o = (1.0 - s) * luma[i] + s * beforeSaturation[i][c];
                if (clamp) o = std::clamp(o, 0.0, 1.0);
                out[c] = double(float(o));
            }
            const double l = out.x * optimize::kRec709LumaCoeffs.x + out.y * optimize::kRec709LumaCoeffs.y +
                             out.z * optimize::kRec709LumaCoeffs.z;
            const glm::dvec3 d = out - glm::dvec3(l);
            mean += (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) - mean) / double(i + 1);
        }
        residual[0] = double(float(mean)) - double(targetChroma);
        return true;
    }
};

void PrintGrades(const ceres::Solver::Summary& summary, const LGG3Sat& before, const LGG3Sat& after) {
    // One write per block keeps the four threads' reports from interleaving
    // line by line.
    std::string text = summary.BriefReport() + "\n" + "Initial LGG:\n";
    auto lines = [](const LGG3Sat& g) {
        return fmt::format("R LGG: {:+.2f}, {:.2f}, {:.2f}\nG LGG: {:+.2f}, {:.2f}, {:.2f}\n"
                           "B LGG: {:+.2f}, {:.2f}, {:.2f}\nSat: {:.2f}\n",
                           g.lift.x, g.gamma.x, g.gain.x, g.lift.y, g.gamma.y, g.gain.y, g.lift.z, g.gamma.z,
                           g.gain.z, g.saturation);
    };
    text += lines(before) + "Final LGG:\n" + lines(after);
    std::fwrite(text.data(), 1, text.size(), stdout);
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
    unsigned mask = 0;
    bool fitSaturation = false;
    for (Metric m : metrics) {
        if (m == Metric::eMeanChroma) fitSaturation = true;
        else mask |= 1u << unsigned(m);
    }

    if (mask != 0) {
        std::array<double, 3> d{0.0, 0.0, 0.0};
        ceres::Problem problem;
        auto* cost = new ceres::NumericDiffCostFunction<WCSMonoLGGsSatResidual, ceres::CENTRAL, 3, 3>(
            new WCSMonoLGGsSatResidual{&pixels, targetMeans, params.clamp, base, 3, mask});
        problem.AddResidualBlock(cost, nullptr, d.data());
        ceres::Solver::Summary summary;
        ceres::Solve(matching::SolverOptions(), &problem, &summary);
        LGG3Sat g = base;
        g.lift += glm::dvec3(d[0]);
        g.gamma += glm::dvec3(d[1]);
        g.gain += glm::dvec3(d[2]);
        PrintGrades(summary, base, g);
        if (!summary.IsSolutionUsable() || !Finite(g)) return std::nullopt;
        base = g;
    }

    if (fitSaturation) {
        std::array<double, 1> d{0.0};
        ceres::Problem problem;
        auto* cost = new ceres::NumericDiffCostFunction<SaturationChromaResidual, ceres::CENTRAL, 1, 1>(
            new SaturationChromaResidual(pixels, base, targetMeans[3], params.clamp));
        problem.AddResidualBlock(cost, nullptr, d.data());
        problem.SetParameterLowerBound(d.data(), 0, -base.saturation);
        ceres::Solver::Summary summary;
        ceres::Solve(matching::SolverOptions(), &problem, &summary);
        LGG3Sat g = base;
        g.saturation += d[0];
        PrintGrades(summary, base, g);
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
