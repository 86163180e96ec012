// CDL extraction, pass 0: sample, de-duplicate, fit.

#include "matching/DisplayedFit.h"
#include "matching/ExtractionInternals.h"
#include "matching/GradeFormula.h"
#include "matching/SolverOptions.h"

#include "matching/ColorState.h"

#include "Core/ColorMatching.h"
#include "CPUImage/ImageBufUtils.h"
#include "PixelMath/look/ColorRoads.h"
#include "Util/Assert.h"
#include "Util/Log.h"

#include <OpenImageIO/imagebufalgo.h>
#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <tuple>
#include <type_traits>

namespace vxai {

namespace {

using namespace optimize;
using matching::GradeRanges;
using matching::RangesFor;

// The polish of the working-space fit: pixels of the sample it judges by,
// threads that share an evaluation, evaluations per simplex search, and the
// spread of a simplex's values at which a search ends sooner. The cost has
// long shallow valleys: a simplex whose values lie within a thousandth still
// moves on along one by as much as a tenth of mean CIEDE2000, so that a
// search ends on its budget far more often than on that spread.
constexpr std::size_t kPolishPixels = 2000;
constexpr unsigned kPolishThreads = 8;
constexpr int kPolishEvaluations = 900;
constexpr double kPolishTolerance = 1e-6;
// Halvings of the way from a grade within the clipping margin back to one
// beyond it, and fresh simplexes from the end of the search with the
// clipping held.
constexpr int kMarginBisections = 12;
constexpr int kHeldRestarts = 2;
// A share of the picture counted clipped this near the free one is held by
// it (SearchPastTheReferencesClipping).
constexpr double kHoldingShare = 0.001;

// The value part of a residual's scalar: the number itself, or a Jet's value.
double ScalarPart(double v) { return v; }
template <typename Jet>
double ScalarPart(const Jet& j) {
    return j.a;
}

// Working-space fit: ten numbers in LGG3Sat order against the target's
// colour in the grade's space. Four residuals per pooled cell: the difference
// of the grade's values times the cell's metric (CellMetric), which carries
// the square root of the cell's weight, so that the cost sums over pixels.
struct WCSLGG3SatResidual {
    glm::vec3 source;
    glm::vec3 target;
    std::array<double, 12> metric{};  // row-major 4x3: the display slope, the split and the weight
    bool clamp = true;
    std::optional<double> fixedSaturation;

    template <typename T>
    bool operator()(const T* p, T* residual) const {
        const T s = fixedSaturation ? T(*fixedSaturation) : p[9];
        const Rgb<T> out = GradeLgg<T>(source, {p[0], p[1], p[2]}, {p[3], p[4], p[5]}, {p[6], p[7], p[8]}, s, clamp);
        const Rgb<T> e{T(double(target[0])) - out[0], T(double(target[1])) - out[1], T(double(target[2])) - out[2]};
        for (std::size_t r = 0; r < 4; ++r) {
            residual[r] = metric[3 * r] * e[0] + metric[3 * r + 1] * e[1] + metric[3 * r + 2] * e[2];
        }
        return true;
    }
};

// The way from the grade's values to the display: the default Rec.709 output
// transform after the working space, nothing for values shown as they are.
glm::dvec3 ToDisplay(const glm::dvec3& v, GradeSpace space) {
    if (space == GradeSpace::eAsGiven) return v;
    const color::rgba d = color::WorkingToSpace(color::rgba{float(v.x), float(v.y), float(v.z), 1.0f},
                                                color::acescg_to_rec709);
    return {double(d.r), double(d.g), double(d.b)};
}

// How a fit measures a cell's difference: in the grade's own values, or as
// the display shows it.
enum class Measure { eGradeValues, eDisplayed };

// The metric of a cell (see WCSLGG3SatResidual): the plain difference of the
// grade's values (the fourth residual 0), or the displayed one: the
// difference taken through the slope of the way to the display at the target
// (the identity when the grade's values are shown as they are), then split
// into its Rec.709 luma and the three channels' offsets from that luma. The
// display slope is a central difference over a step of 1/64, wide enough that
// the steep start of the display curve near black does not make dark cells
// outweigh the rest.
std::array<double, 12> CellMetric(const glm::vec3& target, GradeSpace space, Measure measure, double scale) {
    std::array<double, 12> m{};
    if (measure == Measure::eGradeValues) {
        for (int c = 0; c < 3; ++c) m[std::size_t(4 * c)] = scale;
        return m;
    }
    glm::dmat3 slope(1.0);  // columns: d display / d channel
    if (space != GradeSpace::eAsGiven) {
        constexpr double kStep = 1.0 / 64.0;
        for (int c = 0; c < 3; ++c) {
            glm::dvec3 up(target), down(target);
            up[c] += kStep;
            down[c] -= kStep;
            slope[c] = (ToDisplay(up, space) - ToDisplay(down, space)) / (2.0 * kStep);
        }
    }
    for (int c = 0; c < 3; ++c) {
        const glm::dvec3 column = slope[c];
        const double luma = glm::dot(column, optimize::kRec709LumaCoeffs);
        m[std::size_t(c)] = luma * scale;
        for (int r = 0; r < 3; ++r) m[std::size_t(3 * (r + 1) + c)] = (column[r] - luma) * scale;
    }
    return m;
}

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

// Pixels of a 3-channel float copy of an image in the grade's space, and
// (when asked for) in CIE XYZ D65.
struct WorkingPixels {
    std::vector<glm::vec3> xyz;
    std::vector<glm::vec3> wcs;
};

// How the images of an extraction become its pixels; `withXYZ` asks for the
// XYZ pixels too (only the target's are read).
using PixelSource = std::function<tl::expected<WorkingPixels, std::string>(const CPUImage&, const char* which,
                                                                            bool withXYZ)>;

// The pixels converted in place between two colour spaces of the
// configuration; the failure names the image.
tl::expected<void, std::string> ConvertPixels(std::vector<glm::vec3>& pixels, const char* from, const char* to,
                                              const char* which) {
    try {
        ApplyProcessor(*GetCPUProcessor(from, to), pixels);
    } catch (const std::exception& e) {
        return tl::unexpected(fmt::format("Failed to convert the {} image to {}: {}", which, to, e.what()));
    }
    return {};
}

// From an image in CIE XYZ D65 (the values as they are for eAsGiven).
tl::expected<WorkingPixels, std::string> ToWorkingSpace(const CPUImage& image, const char* which, GradeSpace space,
                                                        bool withXYZ) {
    WorkingPixels out;
    out.wcs = image.readToRGBPixels();
    if (withXYZ) out.xyz = out.wcs;
    if (space == GradeSpace::eAsGiven) return out;
    if (auto done = ConvertPixels(out.wcs, kCIEXYZD65SpaceName, kWorkingSpaceName, which); !done) {
        return tl::unexpected(done.error());
    }
    return out;
}

// From display values straight into the working space (XYZ only where asked
// for), through the exact inverse of the Rec.709 output transform the fit
// judges its grade through (BT.1886 decoding, Rec.709 to ALEXA Wide Gamut 3,
// LogC3 encoding). The look folder's Rec.709 input transform, a 3D table,
// is off by a fifth of the CIE Z of a dark red (display 0.25, 0.04, 0.05):
// read through it, a grade the fit saw keep such reds clear of code 0 showed
// their green clipped, on six times the share of the picture the fit had
// counted.
tl::expected<WorkingPixels, std::string> FromDisplay(const CPUImage& image, const char* which, bool withXYZ) {
    WorkingPixels out;
    out.wcs = image.readToRGBPixels();
    // Each pixel on its own, in as many pieces as there are threads (up to
    // kPolishThreads): on one thread a 1080p picture took about 300 ms.
    const std::size_t n = out.wcs.size();
    const std::size_t pieces =
        std::min<std::size_t>(std::clamp(std::thread::hardware_concurrency(), 1u, kPolishThreads), n / 65536 + 1);
    const auto convert = [&out, n, pieces](std::size_t piece) {
        for (std::size_t i = n * piece / pieces; i < n * (piece + 1) / pieces; ++i) {
            glm::vec3& v = out.wcs[i];
            const color::rgba w = color::acescg_to_logc3(color::rec709_to_acescg(color::rgba{v.x, v.y, v.z, 0.0f}));
            v = glm::vec3(w.r, w.g, w.b);
        }
    };
    std::vector<std::future<void>> others;
    for (std::size_t piece = 1; piece < pieces; ++piece)
        others.push_back(std::async(std::launch::async, convert, piece));
    convert(0);
    for (auto& other : others) other.get();
    if (!withXYZ) return out;
    out.xyz = out.wcs;
    if (auto done = ConvertPixels(out.xyz, kWorkingSpaceName, kCIEXYZD65SpaceName, which); !done) {
        return tl::unexpected(done.error());
    }
    return out;
}

// The per-channel straight line target = a source + b that fits the cells
// best (weighted least squares), as a lift/gain start with gamma and
// saturation at 1, held inside the grade values' ranges; nothing when a
// channel's source is flat or the line has no lift/gain form.
std::optional<std::array<double, 10>> LinearStart(std::span<const matching::PooledPair> cells,
                                                  const GradeRanges& ranges, const ExtractionParams& params) {
    std::array<double, 10> block = LGG3Sat{}.toArray();
    if (params.fixedSaturation) block[9] = *params.fixedSaturation;
    for (int c = 0; c < 3; ++c) {
        double w = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
        for (const auto& cell : cells) {
            const double x = cell.source[c], y = cell.target[c];
            w += cell.weight;
            sx += cell.weight * x;
            sy += cell.weight * y;
            sxx += cell.weight * x * x;
            sxy += cell.weight * x * y;
        }
        const double var = w * sxx - sx * sx;
        if (!(w > 0.0) || !(var > 1e-12 * w * w)) return std::nullopt;
        const double a = (w * sxy - sx * sy) / var;
        const double b = (sy - a * sx) / w;
        const double gain = a + b;
        if (!(gain > ranges.lower[std::size_t(6 + c)]) || !(gain < ranges.upper[std::size_t(6 + c)])) {
            return std::nullopt;
        }
        block[std::size_t(c)] = std::clamp(b / gain, ranges.lower[std::size_t(c)], ranges.upper[std::size_t(c)]);
        block[std::size_t(6 + c)] = gain;
    }
    return block;
}

// The first simplex of the displayed fit's search, in LGG3Sat order.
constexpr std::array<double, 10> kStep{0.01, 0.01, 0.01, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05};

// kStep times `scale`.
std::array<double, 10> StepScaled(double scale) {
    std::array<double, 10> step{};
    for (std::size_t i = 0; i < 10; ++i) step[i] = kStep[i] * scale;
    return step;
}

// The grade values that ended on a bound of their range, with what the
// bound stands for and whether the look asks for more, for the log, so that
// a fit held back by a bound shows; empty when none did. Whether it asks is
// found by a short search from the end with those bounds let out to where a
// grade still has a form (lifts to 3, gammas to 0.02..10, gains to 10): the
// values it reaches, and how much closer it comes, are logged beside them.
constexpr int kPastBoundEvaluations = 300;
constexpr double kPastBoundGain = 0.01;  // of mean CIEDE2000, below which the bound costs nothing

std::string BoundsHit(const GradeRanges& ranges, const std::array<double, 10>& block,
                      const std::function<double(const std::array<double, 10>&)>& f) {
    static constexpr const char* kNames[10] = {"lift R",  "lift G", "lift B", "gamma R", "gamma G",
                                               "gamma B", "gain R", "gain G", "gain B",  "saturation"};
    static constexpr std::array<double, 10> kWideLower{-3.0, -3.0, -3.0, 0.02, 0.02, 0.02, 0.001, 0.001, 0.001, 0.0};
    static constexpr std::array<double, 10> kWideUpper{3.0, 3.0, 3.0, 10.0, 10.0, 10.0, 10.0, 10.0, 10.0, 4.0};
    std::vector<std::size_t> on;
    std::array<double, 10> lower = ranges.lower, upper = ranges.upper;
    for (std::size_t i = 0; i < std::size_t(ranges.count); ++i) {
        const double tol = 1e-4 * std::max(1.0, std::abs(block[i]));
        const bool low = block[i] <= ranges.lower[i] + tol;
        if (!low && block[i] < ranges.upper[i] - tol) continue;
        on.push_back(i);
        (low ? lower[i] : upper[i]) = low ? kWideLower[i] : kWideUpper[i];
    }
    if (on.empty()) return {};
    const double here = f(block);
    const auto [past, there] = matching::NelderMead(f, block, StepScaled(0.25), lower, upper, ranges.count,
                                                    kPastBoundEvaluations, kPolishTolerance);
    const bool asks = there < here - kPastBoundGain;
    std::string hit;
    for (const std::size_t i : on) {
        const bool low = block[i] <= ranges.lower[i] + 1e-4 * std::max(1.0, std::abs(block[i]));
        hit += fmt::format("{}{} {:.4f} (its {} of {:g}: {}", hit.empty() ? "" : "; ", kNames[i], block[i],
                           low ? "lowest" : "highest", low ? ranges.lower[i] : ranges.upper[i], ranges.why[i]);
        hit += asks ? fmt::format("; the look asks for more: {:.4f} past the range)", past[i]) : std::string(")");
    }
    hit += asks ? fmt::format(": there the fit comes {:.3f} closer", here - there)
                : std::string(": the fit comes no closer past the range");
    return hit;
}

// The least move of a grade that brings what it clips within the margin
// (DisplayedCost::beyondMargin): its floor raised (every lift up by t), its
// ceiling lowered (every gain down by the share t) or both, each by the
// least t of kMarginBisections halvings of 0..kOffTheEndsReach; of those
// that reach the margin, the one that costs least with the clipping held;
// nothing when none does. A crowd of pixels shown black lies flat in the
// cost (the clamp holds them at 0), so that a simplex from the end finds no
// way to lift them: a fit of motorcycle back from a display power of 0.7 on
// the desktop's road ended at 3.7 mean CIEDE2000, its best start at 2.3.
constexpr double kOffTheEndsReach = 0.5;

std::optional<std::array<double, 10>> OffTheEnds(const matching::DisplayedCost& displayed,
                                                 const std::array<double, 10>& end, const GradeRanges& ranges) {
    std::optional<std::array<double, 10>> found;
    double foundCost = 0.0;
    for (const auto& [raise, lower] : {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
        const auto moved = [&, raise = raise, lower = lower](double t) {
            std::array<double, 10> x = end;
            for (std::size_t c = 0; c < 3; ++c) {
                if (raise) x[c] = std::min(x[c] + t, ranges.upper[c]);
                if (lower) x[6 + c] = std::max(x[6 + c] * (1.0 - t), ranges.lower[6 + c]);
            }
            return x;
        };
        if (displayed.beyondMargin(displayed.parts(moved(kOffTheEndsReach)))) continue;
        double within = kOffTheEndsReach, past = 0.0;
        for (int k = 0; k < kMarginBisections; ++k) {
            const double t = 0.5 * (within + past);
            (displayed.beyondMargin(displayed.parts(moved(t))) ? past : within) = t;
        }
        const std::array<double, 10> x = moved(within);
        if (const double v = displayed(x); !found || v < foundCost) {
            found = x;
            foundCost = v;
        }
    }
    return found;
}

// Against a reference, a fit that ends clipping well beyond it (the end
// given) is searched once more with that clipping held, from its end moved
// off the ends of the range (OffTheEnds; the end itself where no such move
// exists) and from the best candidate that keeps within the margin: where the
// clipped pixels lie well past the end of the range, no grade near the end
// clips fewer of them, and only a search from a grade that does not clip them
// finds the way between. The better end is searched again from fresh
// simplexes. A search held from afar seldom ends on the margin itself: the
// grades between its end and the fit's own lead back towards the closer
// look, as far as the margin allows.
std::array<double, 10> PolishWithClippingHeld(matching::DisplayedCost& displayed,
                                              const std::function<double(const std::array<double, 10>&)>& f,
                                              const std::array<double, 10>& end,
                                              std::span<const std::array<double, 10>> candidates,
                                              const GradeRanges& ranges) {
    displayed.holdClipping();
    std::optional<std::array<double, 10>> inside;
    double insideCost = 0.0;
    for (const auto& c : candidates) {
        const auto p = displayed.parts(c);
        if (displayed.beyondMargin(p)) continue;
        if (const double v = displayed.cost(p); !inside || v < insideCost) {
            inside = c;
            insideCost = v;
        }
    }
    std::array<double, 10> best = end;
    double bestCost = displayed(end);
    const auto searchFrom = [&](const std::array<double, 10> start) {
        const auto [x, v] = matching::NelderMead(f, start, kStep, ranges.lower, ranges.upper, ranges.count,
                                                 kPolishEvaluations, kPolishTolerance);
        if (v < bestCost) {
            best = x;
            bestCost = v;
        }
    };
    // From the end moved off the ends where there is one (the end itself
    // lies where the simplex finds no way out), else from the end.
    const auto off = OffTheEnds(displayed, end, ranges);
    searchFrom(off.value_or(end));
    if (inside) searchFrom(*inside);
    // A simplex that has shrunk along one direction no longer searches along
    // it: the end is searched again from a fresh one.
    for (int restart = 0; restart < kHeldRestarts; ++restart) searchFrom(best);
    if (displayed.beyondMargin(displayed.parts(best))) return best;
    const std::array<double, 10> held = best;
    const auto between = [&](double t) {
        std::array<double, 10> x{};
        for (std::size_t i = 0; i < 10; ++i) x[i] = held[i] + t * (end[i] - held[i]);
        return x;
    };
    double within = 0.0, past = 1.0;
    for (int k = 0; k < kMarginBisections; ++k) {
        const double t = 0.5 * (within + past);
        (displayed.beyondMargin(displayed.parts(between(t))) ? past : within) = t;
    }
    const std::array<double, 10> nearer = between(within);
    return displayed(nearer) < bestCost ? nearer : best;
}

// Against a reference, a fit whose clipping ends on the share the reference
// has clipped (the end given, counted within kHoldingShare of it) may lie
// where the clipping holds it rather than where the look leads: the closer
// grades past that share clip a few tenths of a per cent more, or lie beyond
// a ridge of grades that clip far more. The look is then searched for with
// the clipping not counted, and from there back with it counted and a margin
// of kClipMargin beyond the reference's share let go without cost. The end
// it comes back to is taken where, by that rule, it costs less than the end
// given; the rule then stands for the rest of the fit, and stays strict
// otherwise. (Chelsea to the look of the astronaut, whose black background
// clips a tenth of the picture, ended 0.5 farther from the style image than
// an independent search within the clipping goal.)
std::array<double, 10> SearchPastTheReferencesClipping(matching::DisplayedCost& displayed,
                                                        const std::function<double(const std::array<double, 10>&)>& f,
                                                        const std::array<double, 10>& end, const GradeRanges& ranges) {
    displayed.countClipping(false);
    std::array<double, 10> x = matching::NelderMead(f, end, kStep, ranges.lower, ranges.upper, ranges.count,
                                                    kPolishEvaluations, kPolishTolerance)
                                   .first;
    displayed.countClipping(true);
    displayed.allowMargin(true);
    for (const double scale : {1.0, 0.25}) {
        x = matching::NelderMead(f, x, StepScaled(scale), ranges.lower, ranges.upper, ranges.count,
                                 kPolishEvaluations, kPolishTolerance)
                .first;
    }
    if (displayed(x) < displayed(end)) return x;
    displayed.allowMargin(false);
    return end;
}

// A fit whose polished end still pays more than this (of mean CIEDE2000) for
// its black level is searched again from a start on the other side of it
// (SearchFromTheBlackLevel), with a simplex this many times kStep and then
// kStep itself.
constexpr double kBlackRestartCost = 0.05;
constexpr double kBlackRestartScale = 3.0;

// Which side of the black level a grade's picture lies on: milky (fewer
// than 1 % of it below the upper end), crushed (paying for more than 1 %
// below the lower end), or neither (0).
int BlackSide(const matching::DisplayedCost& displayed, const matching::DisplayedCost::Parts& p) {
    if (p.belowCeiling[0] < matching::DisplayedCost::kBlackShare) return 1;
    return displayed.blackCost(p) > 0.0 ? -1 : 0;
}

// The end given (`endParts` its parts) searched again from the cheapest of
// the candidates whose picture does not lie on the end's side of the black
// level, where one does; the closer of the two ends is returned. Every start and Ceres end
// may lift the blacks milky where the look's colours ask for a raised floor
// in one channel: the polish from the best of them then finds no way down,
// as every grade near it that lowers the black level costs more in colour
// first (coffee to the look of chelsea ended with its 1st-percentile luma 31
// codes above the reference's; from the neutral grade, whose picture lies
// below the black level, a search ends 3.6 cheaper). The wider first
// simplex steps over the small bumps near a start far from the look (from
// kStep itself, that search ended 0.45 dearer).
std::array<double, 10> SearchFromTheBlackLevel(const matching::DisplayedCost& displayed,
                                               const std::function<double(const std::array<double, 10>&)>& f,
                                               const std::array<double, 10>& end,
                                               const matching::DisplayedCost::Parts& endParts,
                                               std::span<const std::array<double, 10>> candidates,
                                               const GradeRanges& ranges) {
    const double endCost = displayed.cost(endParts);
    const int side = BlackSide(displayed, endParts);
    const std::array<double, 10>* start = nullptr;
    double startCost = 0.0;
    for (const auto& c : candidates) {
        const auto p = displayed.parts(c);
        if (BlackSide(displayed, p) == side) continue;
        if (const double v = displayed.cost(p); !start || v < startCost) {
            start = &c;
            startCost = v;
        }
    }
    if (!start) return end;
    std::array<double, 10> x = *start;
    double v = startCost;
    for (const double scale : {kBlackRestartScale, 1.0}) {
        std::tie(x, v) = matching::NelderMead(f, x, StepScaled(scale), ranges.lower, ranges.upper, ranges.count,
                                              kPolishEvaluations, kPolishTolerance);
    }
    Log()->info("CDL fit: searched again from a start on the other side of the black level: {:.3f} against {:.3f}",
                 v, endCost);
    return v < endCost ? x : end;
}

// A fit whose polished end still lies more than kCurveSearchDifference (of
// mean CIEDE2000) from the look (the style image of another scene: the
// same-scene fits of the match benchmark end within 3.1 on both roads, most within
// 1.5) is searched again along each channel's curve alone
// (SearchChannelCurves: 756 grid points and at most seven searches of
// kPolishEvaluations, about twice a fit's other polishing). A look from
// another scene often lies in a basin where one channel's curve is bent hard
// against the bounds of the range (rocket to the look of motorcycle: red
// gamma 0.16, gain 2, lift 0.37; scene 2 to the look of scene 3: blue gamma
// 0.1, gain 2), which no simplex from the neutral grade or the Ceres ends
// reaches: the grades between cost more in colour and black level first. The
// search comes last, under the rule the fit's clipping ends with (held, where
// it was searched again with it held): judged before, a grade it found that
// clipped beyond the margin came back from the search with the clipping held
// 0.7 farther than the end it had replaced.
constexpr double kCurveSearchDifference = 3.5;
// The grid over one channel's lift, gamma and gain, the other values held at
// the end; the gammas and gains about evenly spaced in their logarithm.
constexpr std::array<double, 9> kCurveGammas{0.1, 0.14, 0.2, 0.3, 0.45, 0.67, 1.0, 1.45, 2.0};
constexpr std::array<double, 7> kCurveGains{0.3, 0.45, 0.65, 0.9, 1.2, 1.6, 2.0};
constexpr std::array<double, 4> kCurveLifts{-0.2, 0.0, 0.2, 0.4};
// A curve of a gamma at most this is bent hard (SearchChannelCurves).
constexpr double kCurveBent = 0.2;
// How much closer (of mean CIEDE2000, under the fit's own cost, its pull
// towards the identity included) the grade found is to come than the end to
// be taken: a curve bent to a bound is a grade a colourist reads less
// easily, worth it only where the look asks for it.
constexpr double kCurveGain = 0.1;

// From each channel's best grid point and its best bent hard, a search with
// the full simplex; the closest end is polished with a smaller one. The
// grid's order is no guide to where the basins end: with the other channels
// still at the end, the grid points of the channel that leads to the closest
// grade often cost more than the end itself, and of its bent basin more than
// its mildest curves (rocket to the look of motorcycle came closest from a
// red gamma of 0.45, scene 2 to the look of scene 3 from a blue gamma of
// 0.2); shorter searches, or searches from the bent points alone, missed
// the first.
//
// The channels' grids, and then the searches from their points, run side by
// side, each on a thread of its own and evaluating alone (an evaluation of a
// fit's 2,000 pixels gains little from more threads): the same ends as one
// after another, in about a third of the time.
std::array<double, 10> SearchChannelCurves(const matching::DisplayedCost& displayed,
                                           const std::function<double(const std::array<double, 10>&)>& f,
                                           int& evaluations, const std::array<double, 10>& end,
                                           double endDifference, double endCost, const GradeRanges& ranges) {
    static constexpr const char* kChannel[3] = {"R", "G", "B"};
    struct Start {
        std::array<double, 10> x;
        double cost;
        std::size_t channel;
    };
    using Cost = std::function<double(const std::array<double, 10>&)>;
    // Each task on its own thread, with its own count of evaluations.
    const auto sideBySide = [&](std::size_t tasks, const std::function<void(std::size_t, const Cost&)>& work) {
        std::vector<int> counts(tasks, 0);
        std::vector<std::future<void>> running;
        for (std::size_t t = 0; t < tasks; ++t) {
            running.push_back(std::async(std::launch::async, [&, t] {
                const Cost alone = [&](const std::array<double, 10>& x) {
                    ++counts[t];
                    return displayed.cost(displayed.partsAlone(x));
                };
                work(t, alone);
            }));
        }
        for (auto& r : running) r.get();
        for (const int n : counts) evaluations += n;
    };
    std::array<std::optional<Start>, 3> any, bent;
    sideBySide(3, [&](std::size_t c, const Cost& g) {
        for (const double lift : kCurveLifts) {
            for (const double gamma : kCurveGammas) {
                for (const double gain : kCurveGains) {
                    std::array<double, 10> x = end;
                    x[c] = std::clamp(lift, ranges.lower[c], ranges.upper[c]);
                    x[3 + c] = std::clamp(gamma, ranges.lower[3 + c], ranges.upper[3 + c]);
                    x[6 + c] = std::clamp(gain, ranges.lower[6 + c], ranges.upper[6 + c]);
                    const double v = g(x);
                    if (!any[c] || v < any[c]->cost) any[c] = Start{x, v, c};
                    if (gamma <= kCurveBent && (!bent[c] || v < bent[c]->cost)) bent[c] = Start{x, v, c};
                }
            }
        }
    });
    std::vector<Start> starts;
    for (std::size_t c = 0; c < 3; ++c) {
        starts.push_back(*any[c]);
        if (bent[c]->x != any[c]->x) starts.push_back(*bent[c]);
    }
    sideBySide(starts.size(), [&](std::size_t i, const Cost& g) {
        Start& s = starts[i];
        std::tie(s.x, s.cost) = matching::NelderMead(g, s.x, kStep, ranges.lower, ranges.upper, ranges.count,
                                                     kPolishEvaluations, kPolishTolerance);
    });
    const Start& lead = *std::min_element(starts.begin(), starts.end(),
                                          [](const Start& a, const Start& b) { return a.cost < b.cost; });
    const auto [x, v] = matching::NelderMead(f, lead.x, StepScaled(0.25), ranges.lower, ranges.upper, ranges.count,
                                             kPolishEvaluations, kPolishTolerance);
    const std::size_t c = lead.channel;
    const bool taken = v < endCost - kCurveGain;
    Log()->info("CDL fit: the polished end lay {:.2f} from the look (more than {:.1f}): searched along each "
                "channel's curve; the closest, from {}'s, ends at lift {:.3f}, gamma {:.3f}, gain {:.3f} and costs "
                "{:.3f} against the end's {:.3f}: {}",
                endDifference, kCurveSearchDifference, kChannel[c], x[c], x[3 + c], x[6 + c], v, endCost,
                taken ? std::string("taken") : fmt::format("the end kept (it is not {:.2f} closer)", kCurveGain));
    return taken ? x : end;
}

// The working-space fit of the sampled pairs (S[i], T[i]): Ceres on the
// pooled cells from two starts and with two measures, then the ends judged
// and polished by the displayed difference of the pixels themselves.
tl::expected<SOP3Sat, std::string> FitWorkingSpace(std::span<const glm::vec3> S, std::span<const glm::vec3> T,
                                                   const ExtractionParams& params) {
    const std::vector<matching::PooledPair> cells = matching::PoolByColor(S, T);
    const GradeRanges ranges = RangesFor(params);
    double total = 0.0;
    for (const auto& cell : cells) total += cell.weight;
    // One solve from a start.
    struct Solved {
        std::array<double, 10> block{};
        ceres::Solver::Summary summary;
    };
    auto solve = [&](const std::array<double, 10>& start, Measure measure) {
        Solved out;
        out.block = start;
        ceres::Problem problem;
        double* block = out.block.data();
        for (const auto& cell : cells) {
            const auto metric = CellMetric(cell.target, params.space, measure, std::sqrt(cell.weight / total));
            auto* cost = new ceres::AutoDiffCostFunction<WCSLGG3SatResidual, 4, 10>(
                new WCSLGG3SatResidual{cell.source, cell.target, metric, params.clamp, params.fixedSaturation});
            problem.AddResidualBlock(cost, nullptr, block);
        }
        if (!cells.empty()) {
            for (int i = 0; i < ranges.count; ++i) {
                problem.SetParameterLowerBound(block, i, ranges.lower[std::size_t(i)]);
                problem.SetParameterUpperBound(block, i, ranges.upper[std::size_t(i)]);
            }
        }
        ceres::Solve(matching::SolverOptions(), &problem, &out.summary);
        Log()->debug("CDL fit from a start: {}", out.summary.BriefReport());
        return out;
    };
    auto usable = [](const Solved& s) { return s.summary.IsSolutionUsable() && AllFinite(s.block.data(), 10); };

    // The cost has local minima where the clamp flattens it (a channel driven
    // out of 0..1 stops pulling back), and a grade rarely reproduces a look
    // exactly, so that how the difference is measured decides where the fit
    // ends. The fit starts from the neutral grade and from the best straight
    // line per channel, measuring in the grade's values and as displayed.
    // Squared differences over pooled cells are not what the colourist
    // judges: the starts and ends are then weighed by the mean CIEDE2000 of
    // the displayed pictures over a share-keeping sample of the pixels, and
    // the best is polished against that measure.
    std::array<double, 10> identity = LGG3Sat{}.toArray();
    if (params.fixedSaturation) identity[9] = *params.fixedSaturation;
    std::vector<std::array<double, 10>> starts{identity};
    if (!cells.empty()) {
        if (const auto line = LinearStart(cells, ranges, params)) starts.push_back(*line);
    }
    // The solves are independent, each with its own problem: they run side
    // by side, and the ends are weighed in a fixed order, so that the choice
    // does not depend on which finished first.
    struct Run {
        Measure measure;
        std::array<double, 10> start;
    };
    std::vector<Run> runs;
    for (const Measure measure : {Measure::eGradeValues, Measure::eDisplayed}) {
        for (const auto& start : starts) runs.push_back({measure, start});
        if (cells.empty()) break;
    }
    std::vector<std::future<std::optional<Solved>>> ends;
    ends.reserve(runs.size());
    for (const Run& run : runs) {
        ends.push_back(std::async(std::launch::async, [&, run]() -> std::optional<Solved> {
            Solved end = solve(run.start, run.measure);
            if (!usable(end)) return std::nullopt;
            return end;
        }));
    }
    const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, kPolishThreads));
    matching::DisplayedCost displayed(S, T, params, kPolishPixels, threads);
    std::vector<std::array<double, 10>> candidates = starts;
    for (auto& pending : ends) {
        if (auto end = pending.get()) candidates.push_back(end->block);
    }
    if (candidates.size() == starts.size()) {
        return tl::unexpected(std::string("The working-space fit did not converge to a usable grade"));
    }
    // With no pixel to judge by, the first end (the neutral grade when
    // nothing was sampled).
    if (displayed.size() == 0) return LGG3Sat_to_SOP3Sat(LGG3Sat_fromArray(candidates[starts.size()]));
    std::array<double, 10> best = candidates.front();
    double bestCost = displayed(best);
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        const double c = displayed(candidates[i]);
        if (c < bestCost) {
            best = candidates[i];
            bestCost = c;
        }
    }
    const double startCost = bestCost;
    // A simplex search inside the ranges, then once more from its end with a
    // smaller simplex (a simplex that has shrunk along one direction no
    // longer searches along it) and, against a reference, the clipping
    // counted as the display shows it; then once more from a full-size
    // simplex, which on a rugged landscape steps out of the small one's
    // minimum (on the Rec.709 road, astronaut to the look of coffee ended
    // 0.15 closer to the style image).
    int evaluations = 0;
    const auto f = [&](const std::array<double, 10>& x) {
        ++evaluations;
        return displayed(x);
    };
    const auto polishStart = std::chrono::steady_clock::now();
    const std::clock_t polishCpu = std::clock();
    // Against a look itself each pixel's count is held to its target's, over
    // the same ramp: the wide ramp then counts alike on both sides.
    const double finalRamp =
        params.referenceClipped ? matching::DisplayedCost::kFinalRamp : matching::DisplayedCost::kSearchRamp;
    for (const auto& [scale, ramp] : {std::pair{1.0, matching::DisplayedCost::kSearchRamp},
                                      std::pair{0.25, finalRamp}, std::pair{1.0, finalRamp}}) {
        displayed.setClipRamp(ramp);
        bestCost = displayed(best);
        const auto [x, v] = matching::NelderMead(f, best, StepScaled(scale), ranges.lower, ranges.upper, ranges.count,
                                                 kPolishEvaluations, kPolishTolerance);
        if (v < bestCost) {
            best = x;
            bestCost = v;
        }
    }
    auto shown = displayed.parts(best);
    if (displayed.blackCost(shown) > kBlackRestartCost) {
        best = SearchFromTheBlackLevel(displayed, f, best, shown, candidates, ranges);
        shown = displayed.parts(best);
    }
    if (params.referenceClipped && shown.nearlyClipped > displayed.freeClipped() - kHoldingShare) {
        best = SearchPastTheReferencesClipping(displayed, f, best, ranges);
        shown = displayed.parts(best);
    }
    if (params.referenceClipped && displayed.beyondMargin(shown)) {
        Log()->info("CDL fit: the search ended with {:.2f} % of the picture counted clipped beyond the "
                    "reference's {:.2f} %; searched again with that clipping held",
                    100.0 * (shown.nearlyClipped - displayed.freeClipped()), 100.0 * displayed.freeClipped());
        best = PolishWithClippingHeld(displayed, f, best, candidates, ranges);
        shown = displayed.parts(best);
    }
    if (params.referenceClipped && shown.difference > kCurveSearchDifference) {
        best = SearchChannelCurves(displayed, f, evaluations, best, shown.difference, displayed.cost(shown), ranges);
        shown = displayed.parts(best);
    }
    const double polishMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - polishStart).count();
    const double polishCpuMs = 1000.0 * double(std::clock() - polishCpu) / CLOCKS_PER_SEC;
    Log()->info("CDL fit: displayed difference {:.3f} (best start {:.3f}) over {} pixels, shown black or white "
                "{:.2f} % (allowed {:.2f} %, counted {:.2f} %, free {:.2f} %), {:.2f} % below the black level "
                "{:.1f} and {:.2f} % within {:.0f} codes above it (1 % each is kept); polished in {} evaluations, "
                "{:.0f} ms ({:.0f} ms of processor time)",
                shown.difference, startCost, displayed.size(), 100.0 * shown.clipped,
                100.0 * displayed.allowedClipped(), 100.0 * shown.nearlyClipped, 100.0 * displayed.freeClipped(),
                100.0 * shown.belowFloor, displayed.blackLevel(), 100.0 * shown.belowCeiling[0],
                params.balance ? matching::DisplayedCost::kBalanceBlackTolerance
                               : matching::DisplayedCost::kBlackTolerance,
                evaluations, polishMs, polishCpuMs);
    if (const std::string hit = BoundsHit(ranges, best, f); !hit.empty()) {
        Log()->info("CDL fit: grade values on a bound of their range: {}", hit);
    }
    return LGG3Sat_to_SOP3Sat(LGG3Sat_fromArray(best));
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
    Log()->debug("CDL perceptual fit: {}", report);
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

GradeRanges RangesFor(const ExtractionParams& params) {
    GradeRanges r;
    const double lift = std::min(double(params.maxLift), kLiftRange);
    const char* carried = "the range the grade's carriers take unchanged";
    for (std::size_t c = 0; c < 3; ++c) {
        r.lower[c] = params.balance ? -kBalanceLift : -lift;
        r.upper[c] = params.balance ? kBalanceLift : lift;
        r.lower[3 + c] = params.balance ? kBalanceGammaMin : kGammaMin;
        r.upper[3 + c] = params.balance ? kBalanceGammaMax : kGammaMax;
        r.lower[6 + c] = kGainMin;
        r.upper[6 + c] = kGainMax;
        r.why[c] = params.balance ? "a balance leaves the black level alone"
                   : lift < kLiftRange ? "the largest lift asked for"
                                       : carried;
        r.why[3 + c] = params.balance ? "a balance leaves the contrast alone" : carried;
        r.why[6 + c] = carried;
    }
    r.lower[9] = kSaturationMin;
    r.upper[9] = kSaturationMax;
    r.why[9] = carried;
    if (params.fixedSaturation) {
        r.lower[9] = r.upper[9] = *params.fixedSaturation;
        r.count = 9;
    }
    return r;
}

ceres::Solver::Options SolverOptions() {
    ceres::Solver::Options options;
    options.minimizer_type = ceres::TRUST_REGION;
    options.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
    options.linear_solver_type = ceres::DENSE_QR;
    options.max_num_iterations = 125;
    options.num_threads = 1;
    options.minimizer_progress_to_stdout = false;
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

namespace {

// The source's pixels come through toSource, the target's through toTarget.
tl::expected<ExtractionResult, std::string> Extract(ImageAndCpso source, ImageAndCpso target,
                                                    const ExtractionParams& requested, const PixelSource& toSource,
                                                    const PixelSource& toTarget) {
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

    auto src = toSource(*source.image, "source", false);
    if (!src) return unexpected(src.error());
    source.image.reset();
    auto tgt = toTarget(*target.image, "target", true);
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
        pass0 = FitWorkingSpace(S, T, params);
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

}  // namespace

tl::expected<ExtractionResult, std::string> ExtractCDLOrError(ImageAndCpso source, ImageAndCpso target,
                                                              const ExtractionParams& params) {
    const PixelSource toWorking = [space = params.space](const CPUImage& image, const char* which, bool withXYZ) {
        return ToWorkingSpace(image, which, space, withXYZ);
    };
    return Extract(std::move(source), std::move(target), params, toWorking, toWorking);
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

double DisplayedClippedShare(const CPUImage& displayed) {
    const std::vector<glm::vec3> pixels = displayed.readToRGBPixels();
    if (pixels.empty()) return 0.0;
    // Black where every channel shows code 0, white where every one shows
    // 255: the blue of a saturated green at 0 is no clipped pixel.
    const auto clipped = std::count_if(pixels.begin(), pixels.end(), [](const glm::vec3& v) {
        bool black = true, white = true;
        for (int c = 0; c < 3; ++c) {
            const float code = std::round(v[c] * 255.0f);
            black = black && !(code > 0.0f);
            white = white && !(code < 255.0f);
        }
        return black || white;
    });
    return double(clipped) / double(pixels.size());
}

double DisplayedBlackLevel(const CPUImage& displayed) {
    const std::vector<glm::vec3> pixels = displayed.readToRGBPixels();
    if (pixels.empty()) return 0.0;
    std::vector<float> lumas;
    lumas.reserve(pixels.size());
    for (const glm::vec3& v : pixels) {
        const auto code = [&](int c) { return std::round(std::clamp(v[c], 0.0f, 1.0f) * 255.0f); };
        lumas.push_back(float(optimize::kRec709LumaCoeffs.x * code(0) + optimize::kRec709LumaCoeffs.y * code(1) +
                              optimize::kRec709LumaCoeffs.z * code(2)));
    }
    const auto k = std::size_t(0.01 * double(lumas.size()));
    std::nth_element(lumas.begin(), lumas.begin() + std::ptrdiff_t(k), lumas.end());
    return double(lumas[k]);
}

GradeSpace GradeSpaceForRender(bool hasOutputTransform) {
    return hasOutputTransform ? GradeSpace::eWorking : GradeSpace::eAsGiven;
}

tl::expected<ExtractionResult, std::string> ExtractCDLForRender(const CPUImage& before, const CPUImage& after,
                                                                bool hasOutputTransform, ExtractionParams params,
                                                                const CPUImage* beforeWorking) {
    params.space = GradeSpaceForRender(hasOutputTransform);
    if (params.space == GradeSpace::eAsGiven) {
        return ExtractCDLOrError(ImageAndCpso{before.clone(), {}}, ImageAndCpso{after.clone(), {}}, params);
    }
    // The input transform gives working-space values: they go to the fit as
    // they are, without the way through XYZ and back.
    if (!beforeWorking) {
        return Extract(ImageAndCpso{before.clone(), {}}, ImageAndCpso{after.clone(), {}}, params, FromDisplay,
                       FromDisplay);
    }
    const PixelSource asTheyAre = [](const CPUImage& image, const char* which, bool withXYZ) {
        return ToWorkingSpace(image, which, GradeSpace::eAsGiven, withXYZ);
    };
    return Extract(ImageAndCpso{beforeWorking->clone(), {}}, ImageAndCpso{after.clone(), {}}, params, asTheyAre,
                   FromDisplay);
}

}  // namespace vxai
