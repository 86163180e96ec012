#pragma once
// The ten-number grades the CDL extraction fits, their conversions and
// application to one colour, and the luma statistics the version passes match.
// Plain values and pure functions; any thread.
//
// Channel index 0 is red, 1 green, 2 blue; any other index selects red.

#include <glm/vec3.hpp>

#include <array>
#include <span>
#include <string>

namespace vxai {

inline constexpr glm::dvec3 kRec709LumaCoeffs{0.2126, 0.7152, 0.0722};

namespace optimize {

inline constexpr glm::dvec3 kRec709LumaCoeffs{0.2126, 0.7152, 0.0722};
// A pixel whose luma is below this is dark; every other pixel is bright.
inline constexpr double kDarkBrightSplit = 400.0 / 1023.0;
// Chroma distance of pure magenta (1, 0, 1), the largest any colour in 0..1 reaches.
inline constexpr double kMaxChromaDistance = 1.050777388412979;

// Per channel (slope, offset, power), then the saturation: the parameter block
// of the perceptual fit.
struct SOPsAndSat {
    std::array<glm::dvec3, 3> sops{glm::dvec3{1, 0, 1}, glm::dvec3{1, 0, 1}, glm::dvec3{1, 0, 1}};
    double saturation = 1.0;

    SOPsAndSat() = default;
    SOPsAndSat(const glm::dvec3& r, const glm::dvec3& g, const glm::dvec3& b, double sat)
        : sops{r, g, b}, saturation(sat) {}
    static SOPsAndSat makeIdentity() { return {}; }
};

// Slope, offset and power grouped by coefficient (R, G, B each), then saturation.
struct SOP3Sat {
    glm::dvec3 slope{1.0};
    glm::dvec3 offset{0.0};
    glm::dvec3 power{1.0};
    double saturation = 1.0;

    glm::dvec3 sopForChannel(int channel) const;
    void setSopForChannel(int channel, const glm::dvec3& sop);
    // Slopes R G B, offsets R G B, powers R G B.
    std::array<double, 9> sopCoeffsGroupedBySop() const;
    // v = slope x + offset; with clamp v is clamped to [0, 1] and raised to the
    // power; without, raised only when > 0. Then saturation about Rec.709 luma,
    // clamped to [0, 1] with clamp.
    glm::vec3 apply(const glm::vec3& rgb, bool clamp) const;
};

// Lift, gamma and gain (R, G, B each), then saturation.
struct LGG3Sat {
    glm::dvec3 lift{0.0};
    glm::dvec3 gamma{1.0};
    glm::dvec3 gain{1.0};
    double saturation = 1.0;

    glm::dvec3 lggForChannel(int channel) const;
    void setLggForChannel(int channel, const glm::dvec3& lgg);
    // Lifts, gammas, gains, saturation.
    std::array<double, 10> toArray() const;
    // t = x + lift (1 - x) in single precision, v = t gain, then as SOP3Sat::apply
    // with the power 1/gamma. Equals the SOP3Sat grade of LGG_to_SOP.
    glm::vec3 apply(const glm::vec3& rgb, bool clamp) const;
};

LGG3Sat LGG3Sat_fromArray(const std::array<double, 10>& values);

// slope = (1 - lift) gain, offset = lift gain, power = 1 / gamma.
glm::dvec3 LGG_to_SOP(const glm::dvec3& lgg);
// lift = offset / (slope + offset), gamma = 1 / power, gain = slope + offset.
// Not finite when slope + offset or power is 0: callers check.
glm::dvec3 SOP_to_LGG(const glm::dvec3& sop);
SOP3Sat LGG3Sat_to_SOP3Sat(const LGG3Sat& lgg);
LGG3Sat SOP3Sat_to_LGG3Sat(const SOP3Sat& sop);

// Index 0: luma of all pixels, 1: luma of dark pixels, 2: luma of bright
// pixels, 3: chroma distance of all pixels.
using StatisticsArray = std::array<float, 4>;

struct ImageStatistics {
    StatisticsArray means{};
    StatisticsArray medians{};    // element n/2 of the sorted group; NaN for an empty group
    StatisticsArray fractions{};  // group size / pixel count; NaN for an empty group
};

// Running means in double; an empty set or group gives 0.
StatisticsArray ImageStatisticsMeans(std::span<const glm::vec3> pixels);
ImageStatistics GetImageStatisticsWithMedians(std::span<const glm::vec3> pixels);

// Console diagnostics (standard output).
void Print(const SOP3Sat& grade);
void Print(const LGG3Sat& grade);
void PrintMeans(const std::string& label, const StatisticsArray& means);

}  // namespace optimize
}  // namespace vxai
