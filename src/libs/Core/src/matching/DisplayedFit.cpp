// The working-space fit's last step: the grade polished against the difference
// the colourist sees, the mean CIEDE2000 of the displayed pictures.

#include "matching/DisplayedFit.h"
#include "matching/DisplayedLanes.h"
#include "matching/GradeFormula.h"

#include "Core/ColorMatching.h"
#include "PixelMath/cdl/AscCdl.h"
#include "PixelMath/look/ColorRoads.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numeric>
#include <thread>

namespace vxai::matching {

namespace {

using optimize::GradeSop;
using optimize::Rgb;

// Rec.709 primaries, D65 white, linear to CIE XYZ (ITU-R BT.709).
constexpr double kToXYZ[3][3] = {
    {0.4123908, 0.3575843, 0.1804808}, {0.2126390, 0.7151687, 0.0721923}, {0.0193308, 0.1191948, 0.9505322}};

// Chunks of one evaluation shared among the threads.
constexpr std::size_t kChunks = 16;

// Display code values of 8 bits that show as clipped: 0 and 255, that is
// code values below half a step or above 254.5 steps, as linear light.
const double kClipLow = std::pow(0.5 / 255.0, 2.4);
const double kClipHigh = std::pow(254.5 / 255.0, 2.4);

// The cost counts a pixel as clipped by how near its channel nearest an end
// comes to showing clipped: fully from half a code step off the end, and less
// and less over the next few code steps (DisplayedCost::setClipRamp).

// The light where a ramp of `steps` code steps starts, below and above.
double RampLow(double steps) { return std::pow((0.5 + steps) / 255.0, 2.4); }
double RampHigh(double steps) { return std::pow((254.5 - steps) / 255.0, 2.4); }

// A curve over 0..1 read from a table with linear interpolation, and
// computed outside that range.
class TabledCurve {
public:
    static constexpr int kSteps = 4096;
    explicit TabledCurve(double (*curve)(double)) : _curve(curve) {
        for (int i = 0; i <= kSteps; ++i) _table[std::size_t(i)] = curve(double(i) / kSteps);
    }
    double operator()(double x) const {
        if (!(x >= 0.0) || x >= 1.0) return _curve(x);
        const double t = x * kSteps;
        const auto i = std::size_t(t);
        return _table[i] + (t - double(i)) * (_table[i + 1] - _table[i]);
    }

private:
    double (*_curve)(double);
    std::array<double, kSteps + 1> _table{};
};

double DecodeBT1886(double d) { return d > 0.0 ? std::pow(d, 2.4) : 0.0; }

// Shown black (every channel at code 0) or white (every channel at 255); a
// saturated colour with one channel at an end shows neither.
bool Clipped(const glm::dvec3& light) {
    const double hi = std::max({light.x, light.y, light.z}), lo = std::min({light.x, light.y, light.z});
    return hi <= kClipLow || lo >= kClipHigh;
}

// How much a pixel counts as clipped in the cost (0..1, 1 where Clipped),
// with a ramp of `steps` code steps that starts at the light `low` and `high`
// (RampLow, RampHigh): by its channel farthest from black where every channel
// is near black, by the one farthest from white where every channel is near
// white.
double NearlyClipped(const glm::dvec3& light, double steps, double low, double high) {
    const double hi = std::max({light.x, light.y, light.z}), lo = std::min({light.x, light.y, light.z});
    const auto part = [steps](double l) {
        const double code = 255.0 * std::pow(std::clamp(l, 0.0, 1.0), 1.0 / 2.4);
        const double off = std::min(code, 255.0 - code);
        return std::clamp((0.5 + steps - off) / steps, 0.0, 1.0);
    };
    return std::max(hi <= low ? part(hi) : 0.0, lo >= high ? part(lo) : 0.0);
}

// The Rec.709 luma of the 8-bit code values a display shows for linear light
// (unrounded), in code values.
double LumaCode(const glm::dvec3& light) {
    double luma = 0.0;
    for (int c = 0; c < 3; ++c)
        luma += optimize::kRec709LumaCoeffs[c] * 255.0 * std::pow(std::clamp(light[c], 0.0, 1.0), 1.0 / 2.4);
    return luma;
}

// The value below which `share` of the values lie (0 of none).
double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0.0;
    const auto k = std::min(values.size() - 1, std::size_t(share * double(values.size())));
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(k), values.end());
    return values[k];
}

glm::vec3 LabOf(const glm::dvec3& light) {
    const glm::dvec3 lin = glm::clamp(light, 0.0, 1.0);
    glm::vec3 xyz;
    for (int r = 0; r < 3; ++r) xyz[r] = float(kToXYZ[r][0] * lin.x + kToXYZ[r][1] * lin.y + kToXYZ[r][2] * lin.z);
    return XYZ_to_Lab(xyz);
}

Rgb<double> AsRgb(const glm::vec3& v) { return {double(v.x), double(v.y), double(v.z)}; }

// The pixels whose clipping is counted apart: those whose value in some
// channel of the source is among the lowest or the highest kRangeEndShare
// of the list, where a grade clips first. Every pixel a grade clips in the
// pictures of the match benchmark lies among them (a few per cent of the
// picture). Of more than kRangeEndPixels of them every k-th is counted,
// standing for k, so that an evaluation takes at most about a tenth longer.
constexpr double kRangeEndShare = 0.005;
constexpr std::size_t kRangeEndPixels = 500;

// The others are counted through at most this many of them: where a grade
// clips much of the picture, the differenced pairs alone would leave its
// share uncertain by about a per cent, which a search then learns to hide.
constexpr std::size_t kClippedPixels = 6000;

// Whether each colour is among the kRangeEndShare lowest or highest of the
// list in some channel (of equal values, those first in the list; NaN
// counts as lowest).
std::vector<bool> AtRangeEnds(std::span<const glm::vec3> colours) {
    const std::size_t n = colours.size();
    std::vector<bool> out(n, false);
    const auto count = std::size_t(kRangeEndShare * double(n));
    if (count == 0) return out;
    std::vector<float> key(n);
    std::vector<std::uint32_t> order(n);
    for (int c = 0; c < 3; ++c) {
        for (std::size_t i = 0; i < n; ++i) key[i] = std::isnan(colours[i][c]) ? -HUGE_VALF : colours[i][c];
        const auto lower = [&](std::uint32_t a, std::uint32_t b) {
            return key[a] < key[b] || (key[a] == key[b] && a < b);
        };
        const auto higher = [&](std::uint32_t a, std::uint32_t b) {
            return key[a] > key[b] || (key[a] == key[b] && a < b);
        };
        std::iota(order.begin(), order.end(), std::uint32_t{0});
        std::nth_element(order.begin(), order.begin() + std::ptrdiff_t(count), order.end(), lower);
        for (std::size_t i = 0; i < count; ++i) out[order[i]] = true;
        std::nth_element(order.begin(), order.begin() + std::ptrdiff_t(count), order.end(), higher);
        for (std::size_t i = 0; i < count; ++i) out[order[i]] = true;
    }
    return out;
}

// How grey a target colour of L*a*b* is, 0..1 (DisplayedCost::kNeutralChroma).
double Greyness(const glm::vec3& lab) {
    if (!(lab.x > DisplayedCost::kNeutralLightness[0] && lab.x < DisplayedCost::kNeutralLightness[1])) return 0.0;
    const double c = std::hypot(double(lab.y), double(lab.z)) / DisplayedCost::kNeutralChroma;
    return std::exp(-c * c);
}

}  // namespace

// The linear light the display shows for a colour of the grade's space
// (before the display's own limit to 0..1): BT.1886 decoding of the values
// themselves, or the default Rec.709 output transform after the working space
// (LogC3 decoding, ALEXA Wide Gamut 3 through ACEScg to Rec.709, the display
// scale), whose encoding the decoding undoes.
class DisplayedCost::Light {
public:
    explicit Light(GradeSpace space)
        : _space(space), _curve(space == GradeSpace::eAsGiven ? DecodeBT1886 : color::LogC3Decode) {
        for (int j = 0; j < 3; ++j) {
            float unit[3] = {0.0f, 0.0f, 0.0f};
            unit[j] = 1.0f;
            const color::rgba aces = color::Mul(color::primaries::kAWG3, unit[0], unit[1], unit[2]);
            const color::rgba lin =
                color::Mul(color::detail::kInverse<color::primaries::kRec709>, aces.r, aces.g, aces.b);
            _toLight[0][j] = double(lin.r) / double(color::display::kScale);
            _toLight[1][j] = double(lin.g) / double(color::display::kScale);
            _toLight[2][j] = double(lin.b) / double(color::display::kScale);
        }
    }
    bool logC() const { return _space != GradeSpace::eAsGiven; }
    // From the decoded values to linear light (the LogC3 road).
    const double (&toLight() const)[3][3] { return _toLight; }
    glm::dvec3 operator()(const Rgb<double>& v) const {
        const glm::dvec3 d(_curve(v[0]), _curve(v[1]), _curve(v[2]));
        if (_space == GradeSpace::eAsGiven) return d;
        glm::dvec3 out;
        for (int r = 0; r < 3; ++r) out[r] = _toLight[r][0] * d.x + _toLight[r][1] * d.y + _toLight[r][2] * d.z;
        return out;
    }

private:
    GradeSpace _space;
    TabledCurve _curve;
    double _toLight[3][3]{};
};

namespace {

// SumOverLanes in the widest copy this processor runs: AVX2 with FMA (and
// AVX-512 processors) or the baseline.
void SumOverLanes(const LanePlanes& p, const lanes::LaneGrade& g, bool clamp, bool logC, std::size_t begin,
                  std::size_t end, double* out) {
#if defined(__x86_64__)
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("x86-64-v3") != 0;
    }();
    if (avx2) return lanes::SumOverLanesAvx2(p, g, clamp, logC, begin, end, out);
#endif
    lanes::SumOverLanesBaseline(p, g, clamp, logC, begin, end, out);
}

}  // namespace

// Threads that share the evaluations of one cost. An evaluation is split into
// chunks that the helpers and the calling thread claim one by one, so that a
// helper the system has not scheduled holds nothing up: the caller then runs
// the chunks itself. A claim carries the evaluation's number, so that a helper
// late from one evaluation cannot take a chunk of the next.
class DisplayedCost::Team {
public:
    explicit Team(int helpers) {
        for (int i = 0; i < helpers; ++i) _helpers.emplace_back([this] { loop(); });
    }
    ~Team() {
        {
            std::lock_guard lock(_mutex);
            _stop = true;
        }
        _wake.notify_all();
        for (auto& t : _helpers) t.join();
    }
    Team(const Team&) = delete;
    Team& operator=(const Team&) = delete;

    // Runs job(0) .. job(chunks - 1) and returns when all have ended.
    void run(int chunks, const std::function<void(int)>& job) {
        std::uint32_t number = 0;
        {
            std::lock_guard lock(_mutex);
            number = ++_number;
            _job = &job;
            _chunks = chunks;
            _done.store(0);
            _claim.store(std::uint64_t(number) << 32);
        }
        _wake.notify_all();
        work(number, job, chunks);
        std::unique_lock lock(_mutex);
        _finished.wait(lock, [&] { return _done.load() == chunks; });
    }

private:
    void work(std::uint32_t number, const std::function<void(int)>& job, int chunks) {
        for (;;) {
            std::uint64_t claim = _claim.load();
            do {
                if (std::uint32_t(claim >> 32) != number || int(claim & 0xffffffffu) >= chunks) return;
            } while (!_claim.compare_exchange_weak(claim, claim + 1));
            job(int(claim & 0xffffffffu));
            if (_done.fetch_add(1) + 1 == chunks) {
                std::lock_guard lock(_mutex);
                _finished.notify_all();
            }
        }
    }
    void loop() {
        std::uint32_t seen = 0;
        std::unique_lock lock(_mutex);
        for (;;) {
            _wake.wait(lock, [&] { return _stop || _number != seen; });
            if (_stop) return;
            seen = _number;
            const std::function<void(int)>* job = _job;
            const int chunks = _chunks;
            lock.unlock();
            work(seen, *job, chunks);
            lock.lock();
        }
    }

    std::mutex _mutex;
    std::condition_variable _wake, _finished;
    std::uint32_t _number = 0;                  // of the evaluation, with _mutex
    const std::function<void(int)>* _job = nullptr;  // with _mutex
    int _chunks = 0;                            // with _mutex
    std::atomic<std::uint64_t> _claim{0};      // the evaluation's number, then the next chunk
    std::atomic<int> _done{0};
    bool _stop = false;  // with _mutex
    std::vector<std::thread> _helpers;
};

DisplayedCost::DisplayedCost(std::span<const glm::vec3> source, std::span<const glm::vec3> target,
                             const ExtractionParams& params, std::size_t maxPixels, int threads)
    : _light(std::make_unique<Light>(params.space)),
      _clamp(params.clamp),
      _fixedSaturation(params.fixedSaturation),
      _forReference(params.referenceClipped.has_value()) {
    // Every k-th pair of a sample in image order keeps the picture's shares.
    const std::size_t n = std::min(source.size(), target.size());
    const std::size_t step = maxPixels > 0 && n > maxPixels ? (n + maxPixels - 1) / maxPixels : 1;
    double targetClipped = 0.0;
    for (std::size_t i = 0; i < n; i += step) {
        const glm::dvec3 shown = (*_light)(AsRgb(target[i]));
        _source.push_back(source[i]);
        _targetShown.push_back(shown);
        _targetLab.push_back(LabOf(shown));
        if (Clipped(shown)) targetClipped += 1.0;
    }
    if (!_source.empty()) targetClipped /= double(_source.size());
    // A target that is the look itself: each pixel may show as near an end
    // as the target shows it. A target that stands for a reference: as much
    // of the picture may show clipped as the reference shows, anywhere (not
    // as much as the target: a style model's picture that burns out what the
    // reference keeps is no licence to clip).
    _allowedClipped = params.referenceClipped.value_or(targetClipped);
    _freeClipped = params.referenceClipped.value_or(0.0);
    // The black level: the reference's, else the 1st percentile of the
    // target's (a balance's: the source's) every k-th pixel.
    if (params.balance || !params.referenceBlack) {
        std::vector<double> lumas;
        for (std::size_t i = 0; i < n; i += step)
            lumas.push_back(LumaCode(params.balance ? (*_light)(AsRgb(source[i])) : _targetShown[lumas.size()]));
        _blackLevel = Percentile(lumas, kBlackShare);
    } else {
        _blackLevel = *params.referenceBlack;
    }
    // A balance's greys: their mean colour in the target, and the weight of
    // its difference, less in a picture of few greys.
    std::vector<float> greyness(_targetLab.size(), 0.0f);
    if (params.balance && !_targetLab.empty()) {
        double sum = 0.0;
        glm::dvec3 lab(0.0);
        for (std::size_t i = 0; i < _targetLab.size(); ++i) {
            const double n = Greyness(_targetLab[i]);
            greyness[i] = float(n);
            sum += n;
            lab += n * glm::dvec3(_targetLab[i]);
        }
        if (sum > 0.0) {
            _targetGreys = glm::vec3(lab / sum);
            _greysWeight = kNeutralWeight * std::min(1.0, sum / double(_targetLab.size()) / kNeutralShareFloor);
            for (float& n : greyness) n = float(double(n) / sum);
        }
    }
    addRangeEnds(source.first(n), target.first(n), step);
    const double tolerance = params.balance ? kBalanceBlackTolerance : kBlackTolerance;
    const std::size_t want = std::min<std::size_t>(std::size_t(std::max(threads, 1)), _source.size() / 256 + 1);
    if (want > 1) _team = std::make_unique<Team>(int(want) - 1);
    packPlanes();
    for (std::size_t i = 0; i < greyness.size(); ++i) _planes->grey[planeIndex(i)] = greyness[i];
    setClipRamp(kSearchRamp);
    static_assert(lanes::kBlackLevels == 1 + kBlackSteps.size());
    const double ceiling = _blackLevel + tolerance;
    _planes->blackBelow[0] = float(_blackLevel - tolerance);
    _planes->blackRamp[0] = float(kBlackSteps[1]);
    for (std::size_t j = 0; j < kBlackSteps.size(); ++j) {
        const double next = j + 1 < kBlackSteps.size() ? kBlackSteps[j + 1] : 2.0 * kBlackSteps[j];
        _planes->blackBelow[1 + j] = float(ceiling + kBlackSteps[j]);
        _planes->blackRamp[1 + j] = float(next - kBlackSteps[j]);
    }
    // A balance's upper end over a ramp no wider than its tolerance: a crowd
    // of equal pixels (a black background) half a ramp above the end still
    // counted in part, and 10 % of the picture at 4.3 codes above the
    // source's black level (astronaut under a magenta cast, on the Rec.709
    // road) counted as the 1 % within it.
    if (params.balance) _planes->blackRamp[1] = float(std::min(double(_planes->blackRamp[1]), tolerance));
    // A luma below the highest level (and half its ramp) has a channel below it.
    const double top = ceiling + kBlackSteps.back() + 0.5 * double(_planes->blackRamp[kBlackSteps.size()]);
    _planes->blackLight = float(std::pow(std::clamp(top / 255.0, 0.0, 1.0), 2.4));
    _blackFloor = _blackLevel - tolerance > 0.5 * kBlackSteps[1];
}

void DisplayedCost::setClipRamp(double steps) {
    const double low = RampLow(steps), high = RampHigh(steps);
    // Against a reference the whole picture's count is held to the
    // reference's share: no pixel has a target count of its own.
    for (std::size_t i = 0; i < _source.size(); ++i) {
        _planes->targetNear[planeIndex(i)] =
            _forReference ? 0.0f : float(NearlyClipped(_targetShown[i], steps, low, high));
    }
    _planes->rampLow = float(low);
    _planes->rampHigh = float(high);
    _planes->clipRamp = float(steps);
}

std::size_t DisplayedCost::planeIndex(std::size_t i) const {
    return i < _differenced ? i : _planes->differenced + (i - _differenced);
}

void DisplayedCost::packPlanes() {
    _planes = std::make_unique<LanePlanes>();
    LanePlanes& planes = *_planes;
    const auto padded = [](std::size_t n) { return (n + lanes::kLanes - 1) / lanes::kLanes * lanes::kLanes; };
    planes.differenced = padded(_differenced);
    const std::size_t total = planes.differenced + padded(_source.size() - _differenced);
    for (auto* v : {&planes.r, &planes.g, &planes.b, &planes.L, &planes.A, &planes.B, &planes.counted,
                    &planes.grey, &planes.targetNear, &planes.weight})
        v->assign(total, 0.0f);
    for (std::size_t i = 0; i < _source.size(); ++i) {
        const std::size_t j = planeIndex(i);
        planes.r[j] = _source[i].x;
        planes.g[j] = _source[i].y;
        planes.b[j] = _source[i].z;
        planes.weight[j] = float(_clipWeight[i]);
        if (i < _differenced) {
            planes.L[j] = _targetLab[i].x;
            planes.A[j] = _targetLab[i].y;
            planes.B[j] = _targetLab[i].z;
            planes.counted[j] = 1.0f;
        }
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) planes.toLight[r][c] = float(_light->toLight()[r][c]);
    planes.clipLow = float(kClipLow);
    planes.clipHigh = float(kClipHigh);
}

DisplayedCost::~DisplayedCost() = default;

// The clipping is counted in two parts: the pixels at the ends of the
// source's range by themselves (or every k-th of them), the others through
// the every k-th pair among them or a denser sample of their own, each
// counted pixel standing for its share of its part.
void DisplayedCost::addRangeEnds(std::span<const glm::vec3> source, std::span<const glm::vec3> target,
                                 std::size_t step) {
    const std::size_t n = source.size();
    _differenced = _source.size();
    std::vector<bool> ends = AtRangeEnds(source);
    const auto sampledOthers = [&] {
        std::size_t count = 0;
        for (std::size_t i = 0; i < n; i += step) count += ends[i] ? 0 : 1;
        return count;
    };
    // Every pixel at an end: nothing is left to count in two parts.
    if (sampledOthers() == 0) std::fill(ends.begin(), ends.end(), false);
    const auto endCount = std::size_t(std::count(ends.begin(), ends.end(), true));
    const std::size_t otherCount = n - endCount;
    // The others through the differenced pairs, or through a denser sample
    // of them where one of at most kClippedPixels is denser.
    const std::size_t otherStep = std::max<std::size_t>(1, (otherCount + kClippedPixels - 1) / kClippedPixels);
    const bool apart = otherStep < step;
    const double others = apart ? 0.0 : double(otherCount) / double(std::max<std::size_t>(sampledOthers(), 1));
    _clipWeight.clear();
    for (std::size_t i = 0; i < n; i += step) _clipWeight.push_back(ends[i] ? 0.0 : others / double(n));
    // Every `every`-th pixel at an end (or not), standing for its share.
    const auto addCounted = [&](bool atEnd, std::size_t every, std::size_t total) {
        const std::size_t counted = (total + every - 1) / every;
        for (std::size_t i = 0, k = 0; i < n; ++i) {
            if (ends[i] != atEnd || k++ % every != 0) continue;
            _source.push_back(source[i]);
            _targetShown.push_back((*_light)(AsRgb(target[i])));
            _clipWeight.push_back(double(total) / double(counted) / double(n));
        }
    };
    if (apart) addCounted(false, otherStep, otherCount);
    if (endCount > 0) addCounted(true, (endCount + kRangeEndPixels - 1) / kRangeEndPixels, endCount);
}

DisplayedCost::Parts DisplayedCost::partsOver(const Block& block, std::size_t begin, std::size_t end) const {
    const double s = _fixedSaturation ? *_fixedSaturation : block[9];
    // slope = (1 - lift) gain, offset = lift gain, power = 1 / gamma (GradeLgg), once per evaluation.
    lanes::LaneGrade grade;
    for (std::size_t c = 0; c < 3; ++c) {
        grade.slope[c] = float((1.0 - block[c]) * block[6 + c]);
        grade.offset[c] = float(block[c] * block[6 + c]);
        grade.power[c] = float(1.0 / block[3 + c]);
    }
    grade.saturation = float(s);
    double sums[lanes::kSums] = {};
    SumOverLanes(*_planes, grade, _clamp, _light->logC(), begin, end, sums);
    Parts out;
    out.difference = sums[0];
    out.clipped = sums[1];
    out.nearlyClipped = sums[2];
    out.belowFloor = sums[3];
    for (std::size_t j = 0; j < out.belowCeiling.size(); ++j) out.belowCeiling[j] = sums[4 + j];
    out.greyLab = {sums[lanes::kGreySums], sums[lanes::kGreySums + 1], sums[lanes::kGreySums + 2]};
    return out;
}

DisplayedCost::Parts DisplayedCost::parts(const Block& block) const { return partsWith(block, false); }

DisplayedCost::Parts DisplayedCost::partsAlone(const Block& block) const { return partsWith(block, true); }

DisplayedCost::Parts DisplayedCost::partsWith(const Block& block, bool alone) const {
    const std::size_t blocks = _planes->r.size() / lanes::kLanes;
    if (_differenced == 0 && blocks == 0) return {};
    Parts sum;
    if (!_team) {
        sum = partsOver(block, 0, blocks);
    } else {
        // The same chunks, added in the same order, whoever works them.
        const std::size_t chunks = std::min<std::size_t>(kChunks, blocks);
        std::vector<Parts> each(chunks);
        const std::function<void(int)> job = [&](int chunk) {
            const std::size_t k = std::size_t(chunk);
            each[k] = partsOver(block, blocks * k / chunks, blocks * (k + 1) / chunks);
        };
        if (alone) {
            for (std::size_t k = 0; k < chunks; ++k) job(int(k));
        } else {
            _team->run(int(chunks), job);
        }
        for (const Parts& p : each) {
            sum.difference += p.difference;
            sum.clipped += p.clipped;
            sum.nearlyClipped += p.nearlyClipped;
            sum.belowFloor += p.belowFloor;
            for (std::size_t j = 0; j < sum.belowCeiling.size(); ++j) sum.belowCeiling[j] += p.belowCeiling[j];
            sum.greyLab += p.greyLab;
        }
    }
    if (_differenced > 0) sum.difference /= double(_differenced);
    if (_greysWeight > 0.0) sum.greys = _greysWeight * CIEDE2000(glm::vec3(sum.greyLab), _targetGreys);
    sum.pull = kPull * DistanceFromIdentity(block, !_fixedSaturation);
    return sum;
}

double DisplayedCost::operator()(const Block& block) const { return cost(parts(block)); }

double DistanceFromIdentity(const Block& block, bool withSaturation) {
    const auto log = [](double v) { return std::log(std::max(v, 1e-9)); };
    double sum = 0.0;
    for (std::size_t c = 0; c < 3; ++c) {
        const double lift = 3.0 * block[c], gamma = log(block[3 + c]), gain = log(block[6 + c]);
        sum += lift * lift + gamma * gamma + gain * gain;
    }
    if (withSaturation) sum += log(block[9]) * log(block[9]);
    return sum;
}

double DisplayedCost::blackCost(const Parts& p) const {
    double short_ = 0.0;
    for (const double below : p.belowCeiling) short_ += std::max(0.0, kBlackShare - below);
    return kBlackPenalty * (short_ + (_blackFloor ? std::max(0.0, p.belowFloor - kBlackShare) : 0.0));
}

double DisplayedCost::cost(const Parts& p) const {
    const double black = blackCost(p);
    if (!_counting) return p.difference + p.greys + p.pull + black;
    const double beyond = p.nearlyClipped - _freeClipped;
    return p.difference + p.greys + p.pull + black +
           kClipPenalty * std::max(0.0, beyond - (_margin ? kClipMargin : 0.0)) +
           (_held ? kHeldPenalty * std::max(0.0, beyond - kClipMargin) : 0.0);
}

std::pair<Block, double> NelderMead(const std::function<double(const Block&)>& f, const Block& start,
                                    const Block& step, const Block& lower, const Block& upper, int count,
                                    int maxEvaluations, double tolerance) {
    auto inside = [&](Block x) {
        for (int i = 0; i < count; ++i) x[std::size_t(i)] = std::clamp(x[std::size_t(i)], lower[std::size_t(i)],
                                                                       upper[std::size_t(i)]);
        return x;
    };
    int evaluations = 0;
    auto eval = [&](const Block& x) {
        ++evaluations;
        const double v = f(x);
        return std::isfinite(v) ? v : HUGE_VAL;
    };
    std::vector<Block> pts{inside(start)};
    for (int i = 0; i < count; ++i) {
        Block p = pts[0];
        const std::size_t k = std::size_t(i);
        // Away from a bound the start sits on.
        p[k] = p[k] + step[k] <= upper[k] ? p[k] + step[k] : p[k] - step[k];
        pts.push_back(inside(p));
    }
    std::vector<double> vals;
    for (const Block& p : pts) vals.push_back(eval(p));
    std::vector<std::size_t> order(pts.size());
    auto combine = [&](const Block& centre, const Block& worst, double t) {
        Block x = centre;
        for (int i = 0; i < count; ++i) {
            const std::size_t k = std::size_t(i);
            x[k] = centre[k] + t * (worst[k] - centre[k]);
        }
        return inside(x);
    };
    while (evaluations < maxEvaluations) {
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return vals[a] < vals[b]; });
        std::vector<Block> p2;
        std::vector<double> v2;
        for (std::size_t i : order) {
            p2.push_back(pts[i]);
            v2.push_back(vals[i]);
        }
        pts = std::move(p2);
        vals = std::move(v2);
        if (vals.back() - vals.front() < tolerance) break;
        Block centre = pts[0];  // the values past `count` stay as they are
        for (int i = 0; i < count; ++i) {
            double sum = 0.0;
            for (std::size_t j = 0; j + 1 < pts.size(); ++j) sum += pts[j][std::size_t(i)];
            centre[std::size_t(i)] = sum / double(count);
        }
        const Block reflected = combine(centre, pts.back(), -1.0);
        const double fr = eval(reflected);
        if (fr < vals.front()) {
            const Block expanded = combine(centre, pts.back(), -2.0);
            const double fe = eval(expanded);
            if (fe < fr) pts.back() = expanded, vals.back() = fe;
            else pts.back() = reflected, vals.back() = fr;
        } else if (fr < vals[vals.size() - 2]) {
            pts.back() = reflected, vals.back() = fr;
        } else {
            const bool outside = fr < vals.back();
            const Block contracted = combine(centre, pts.back(), outside ? -0.5 : 0.5);
            const double fc = eval(contracted);
            if (fc < std::min(fr, vals.back())) {
                pts.back() = contracted, vals.back() = fc;
            } else {
                for (std::size_t j = 1; j < pts.size(); ++j) {
                    pts[j] = combine(pts[0], pts[j], 0.5);
                    vals[j] = eval(pts[j]);
                }
            }
        }
    }
    const auto best = std::size_t(std::min_element(vals.begin(), vals.end()) - vals.begin());
    return {pts[best], vals[best]};
}

}  // namespace vxai::matching
