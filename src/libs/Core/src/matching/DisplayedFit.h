#pragma once
// The measure the working-space fit ends on: the mean CIEDE2000 difference of
// the graded source to the target as the display shows them (BT.1886
// decoding, Rec.709 primaries), and the search that minimises it without
// derivatives (private to the sources and their white-box tests).

#include "Core/ExtractCDL.h"

#include <glm/vec3.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace vxai::matching {

// Ten grade values in LGG3Sat order (lift R, G, B, gamma R, G, B, gain R, G,
// B, saturation).
using Block = std::array<double, 10>;

struct LanePlanes;

class DisplayedCost {
public:
    // Pixels the grade shows nearer an end of the display's range than the
    // target shows them cost kClipPenalty per share of the picture, so that
    // 1 % of the picture clipped (shown black or white: every channel at
    // 8-bit code 0, or every one at 255) where the target is
    // not weighs like 0.5 of mean CIEDE2000: a pixel counts fully where it
    // shows clipped and in part within a few code values of an end, so that
    // the cost moves with the grade instead of in steps. When the target
    // stands for a reference (ExtractionParams::referenceClipped), the share
    // counted is that of the whole picture, and as much as the reference
    // shows clipped goes without cost.
    static constexpr double kClipPenalty = 50.0;

    // The ramp over which a pixel comes to count as clipped, in code steps
    // from the half step where the display shows it clipped: the cost then
    // moves with the grade instead of stepping as pixels cross the end (a
    // step the simplex cannot read a direction from). A wide ramp keeps the
    // cost smooth where a crowd of equal pixels (a black background) crosses
    // the end at once; but it also counts pixels the display does not show
    // clipped, and holds the fit far inside the reference's share where a
    // grade spreads many pixels just inside an end. A ramp narrower than a
    // code step counts a picture's whole code values (the reference's) as the
    // display shows them. The search runs with the wide one, its refinement
    // against a reference with the narrow one.
    static constexpr double kSearchRamp = 4.0;
    static constexpr double kFinalRamp = 0.5;

    // The penalty above lets a fit clip a little more than the reference
    // where that buys a closer look; more than a fifth of a per cent of the
    // picture beyond it shows as blocked shadows or burnt highlights the
    // colourist did not ask for. Held (holdClipping), each share counted
    // beyond the free one by more than kClipMargin costs kHeldPenalty more.
    static constexpr double kClipMargin = 0.0015;
    static constexpr double kHeldPenalty = 500.0;

    // Among grades of nearly the same displayed difference the fit prefers
    // the one nearest the identity, so that a cast comes back as a cast and a
    // contrast change as a contrast change rather than as channels bent
    // against each other: a grade costs kPull of mean CIEDE2000 per unit of
    // its squared distance from the identity (DistanceFromIdentity). A
    // contrast grade of gamma 0.7 costs about 0.004, a channel bent to
    // gamma 0.1 and lifted by 0.8 about 0.11.
    static constexpr double kPull = 0.01;

    // The black level: the graded picture's 1st percentile of luma (of the
    // 8-bit codes) is held within kBlackTolerance code values of the
    // reference's (ExtractionParams::referenceBlack, else the target's; a
    // balance's within kBalanceBlackTolerance of the source's own), so that a
    // match neither lifts its blacks milky nor crushes them: each share of
    // the picture by which more than 1 % lie below the lower end costs
    // kBlackPenalty, and so does each by which fewer than 1 % lie below the
    // upper end, and below each of kBlackSteps code values above it, so that
    // the cost of milky blacks falls step by step as they come down; each
    // pixel counts over a ramp as wide as the step to the next level.
    static constexpr double kBlackShare = 0.01;
    static constexpr double kBlackTolerance = 6.0;
    static constexpr double kBalanceBlackTolerance = 2.5;
    static constexpr std::array<double, 8> kBlackSteps{0.0, 4.0, 8.0, 12.0, 16.0, 24.0, 32.0, 48.0};
    static constexpr double kBlackPenalty = 100.0;

    // A balance is judged first by its greys: where the target (the
    // white-balance model's picture) shows a surface grey, the grade is to
    // show it grey, even at some cost to the other colours, which a grade on
    // the LogC3 road can seldom all bring where the model puts them (its
    // channels mix the display's: a cast taken out of the display's
    // channels is no cast of its own). The greys' mean colour in the graded
    // picture costs kNeutralWeight times its CIEDE2000 from their mean in
    // the target, each differenced pixel counting as grey by
    // n = exp(-(C* / kNeutralChroma)^2) for a target of CIELab lightness
    // within kNeutralLightness (0 elsewhere: deep shadows are the black
    // level's, and a white clipped in one channel is grey whatever the
    // grade); in a picture of few greys (a mean n below kNeutralShareFloor)
    // by their share. On the Rec.709 road the greys of a warm cast on
    // chelsea came 2.8 CIEDE2000 from neutral, the model's own picture's 1.3.
    static constexpr double kNeutralChroma = 6.0;
    static constexpr std::array<double, 2> kNeutralLightness{15.0, 95.0};
    static constexpr double kNeutralWeight = 1.0;
    static constexpr double kNeutralShareFloor = 0.02;

    // The difference is the mean over every k-th pair of the two lists
    // (colours in params.space), at most maxPixels of them (0: all). The
    // share shown clipped is that of the whole lists: a grade clips first the
    // pixels at the ends of the source's range, of which every k-th pair
    // would see one in k (and a search could clip the ones between), so those
    // are counted apart, far more densely, and the others through every k-th
    // pair. Evaluations are shared among up to `threads` threads, and grade
    // and measure eight pixels at a time in single precision (the render's),
    // with the processor's widest vectors (DisplayedLanes.h).
    DisplayedCost(std::span<const glm::vec3> source, std::span<const glm::vec3> target,
                  const ExtractionParams& params, std::size_t maxPixels, int threads);
    ~DisplayedCost();
    DisplayedCost(const DisplayedCost&) = delete;
    DisplayedCost& operator=(const DisplayedCost&) = delete;

    struct Parts {
        double difference = 0.0;     // mean CIEDE2000
        double greys = 0.0;          // a balance's: kNeutralWeight times its greys' CIEDE2000 (0 otherwise)
        double clipped = 0.0;        // share of the lists' pixels shown clipped
        double nearlyClipped = 0.0;  // the share the cost counts: pixels shown nearer an end than the target's
        double pull = 0.0;           // kPull times the grade's squared distance from the identity
        double belowFloor = 0.0;     // share of the picture with luma below the black level's lower end
        std::array<double, 8> belowCeiling{};  // the same below its upper end and each step above it
        glm::dvec3 greyLab{0.0};     // a balance's: the mean L*a*b* its greys show
    };
    // Counts clipping over a ramp of `steps` code steps from now on (at first
    // kSearchRamp).
    void setClipRamp(double steps);
    // Counts the clipping beyond kClipMargin at kHeldPenalty from now on.
    void holdClipping() { _held = true; }
    // Whether the cost counts the clipping at all (at first it does).
    void countClipping(bool on) { _counting = on; }
    // Lets the share counted go without cost up to kClipMargin beyond the
    // free one (true) or only up to the free one (false, at first).
    void allowMargin(bool on) { _margin = on; }
    // Whether the share counted lies beyond the free one by more than kClipMargin.
    bool beyondMargin(const Parts& p) const { return p.nearlyClipped - _freeClipped > kClipMargin; }
    // Not to be called from two threads at once.
    Parts parts(const Block& block) const;
    // The same parts, to the bit, worked out on the calling thread alone: for
    // searches run side by side, each on a thread of its own.
    Parts partsAlone(const Block& block) const;
    // The mean difference plus the clipping penalty.
    double operator()(const Block& block) const;
    // The same of parts already evaluated.
    double cost(const Parts& p) const;
    // The part of that cost paid for the black level.
    double blackCost(const Parts& p) const;
    // The pixels the difference is the mean over.
    std::size_t size() const { return _differenced; }
    // The share of the picture that may show clipped without cost.
    double allowedClipped() const { return _allowedClipped; }
    // The share counted nearly clipped that goes without cost.
    double freeClipped() const { return _freeClipped; }
    // The black level the graded picture is held to, in 8-bit code values.
    double blackLevel() const { return _blackLevel; }

private:
    class Team;
    class Light;
    // The sums over the lanes of pixels begin..end (not yet the mean).
    Parts partsOver(const Block& block, std::size_t begin, std::size_t end) const;
    // parts or partsAlone: the team shares the chunks, or this thread works them in turn.
    Parts partsWith(const Block& block, bool alone) const;
    void addRangeEnds(std::span<const glm::vec3> source, std::span<const glm::vec3> target, std::size_t step);
    void packPlanes();
    // Where the i-th pixel of the lists lies in the planes (after their padding).
    std::size_t planeIndex(std::size_t i) const;

    std::unique_ptr<const Light> _light;
    bool _clamp;
    std::optional<double> _fixedSaturation;
    // Every k-th pair (the first _differenced), then the pixels at the ends of the source's range.
    std::vector<glm::vec3> _source;
    std::size_t _differenced = 0;
    std::vector<glm::vec3> _targetLab;        // of every k-th pair
    glm::vec3 _targetGreys{};                 // the target's greys' mean L*a*b* (kNeutralWeight)
    double _greysWeight = 0.0;                // what their CIEDE2000 costs (0: no balance, no greys)
    std::vector<glm::dvec3> _targetShown;     // the light the display shows for each target colour
    bool _forReference;                       // ExtractionParams::referenceClipped given
    std::vector<double> _clipWeight;          // each pixel's share of the lists in the clipping counted
    std::unique_ptr<LanePlanes> _planes;  // the lists above as the evaluations read them
    double _freeClipped = 0.0;                // the share counted that costs nothing
    double _allowedClipped = 0.0;             // the share that may show clipped
    bool _held = false;                       // holdClipping
    bool _counting = true;                    // countClipping
    bool _margin = false;                     // allowMargin
    double _blackLevel = 0.0;                 // the luma code the 1st percentile is held near
    bool _blackFloor = false;                 // whether the lower end lies above 0
    std::unique_ptr<Team> _team;
};

// The squared distance of a grade from the identity: per channel, the lift
// (weighed three times: a lift moves the blacks as far as a gamma three times
// its size moves the mid-tones) and the logarithms of the gamma and the gain,
// and the saturation's logarithm unless it is held (`withSaturation`).
double DistanceFromIdentity(const Block& block, bool withSaturation);

// Nelder and Mead's simplex search for the minimum of f over the first
// `count` values, each held inside [lower, upper] (a point outside is moved
// onto the box); the first simplex is the start and the start moved by
// step along each axis. Ends after maxEvaluations evaluations or when the
// simplex's values lie within `tolerance`; the result is the best point
// evaluated, never worse than the start.
std::pair<Block, double> NelderMead(const std::function<double(const Block&)>& f, const Block& start,
                                    const Block& step, const Block& lower, const Block& upper, int count,
                                    int maxEvaluations, double tolerance);

}  // namespace vxai::matching
