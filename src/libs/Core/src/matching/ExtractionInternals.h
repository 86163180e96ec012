#pragma once
// Pieces of the CDL extraction shared by its sources and white-box tests.

#include "Core/ExtractCDL.h"
#include "Core/SolverGrades.h"

#include <glm/vec3.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

namespace vxai::matching {

// Indices of the pixels the fit uses, ascending: a pixel with a non-finite
// value in any of the three lists, or whose source or target has all three
// channels below darkThreshold, is skipped without a draw; every other pixel
// draws from std::uniform_int_distribution(1, sampleEvery) over a
// std::minstd_rand seeded 1 per call, and is kept on a 1. The three lists have
// one length.
std::vector<std::uint32_t> SamplePixels(std::span<const glm::vec3> source, std::span<const glm::vec3> target,
                                        std::span<const glm::vec3> targetXYZ, int sampleEvery, float darkThreshold);

// Visits the Lab colours from the last to the first and keeps one unless its
// CIEDE2000 difference to a colour kept earlier in the visit is below
// `threshold`. Returns the kept positions in visiting order (descending).
// Candidates are found through lightness buckets and a cheap lower bound of
// the difference, so the cost grows with (colours x nearby kept colours), not
// (colours x kept colours); the result is the same as comparing with all.
std::vector<std::uint32_t> DeduplicateByColorDifference(std::span<const glm::vec3> lab, double threshold);

// A cell of the pooled sample: the mean source and target colour of the
// sampled pixels whose source colour falls into one cube of kPoolCellsPerUnit
// steps per unit on each channel, and how many pixels it holds.
struct PooledPair {
    glm::vec3 source{0.0f};
    glm::vec3 target{0.0f};
    double weight = 0.0;
};
inline constexpr double kPoolCellsPerUnit = 64.0;

// Pools the pairs (source[i], target[i]) into cells, in the order the cells
// are first met. The lists have one length.
std::vector<PooledPair> PoolByColor(std::span<const glm::vec3> source, std::span<const glm::vec3> target);

// Lower bound of CIEDE2000(p, q) squared, from lightness and the a/b distance
// (exposed for the tests that check it never exceeds the true difference).
double CIEDE2000LowerBoundSquared(const glm::vec3& p, float chromaP, const glm::vec3& q, float chromaQ);

// The ranges of the ten grade values in LGG3Sat order (ExtractCDL.h): lifts
// within maxLift and the carriers' range, gammas and gains within theirs,
// saturation strictly inside 0..2 or the fixed value; a balance's lifts and
// gammas near neutral. `why` says, for the log, what each bound stands for.
struct GradeRanges {
    std::array<double, 10> lower{}, upper{};
    int count = 10;  // 9 with a fixed saturation
    std::array<const char*, 10> why{};
};

GradeRanges RangesFor(const ExtractionParams& params);

// The CDL of a pass; empty when any number is not finite or the grade has no
// lift/gamma/gain form (slope + offset or power at 0).
std::optional<CDLValue> CDLValueForGrade(const optimize::SOP3Sat& grade, bool neutralSaturation);

// Runs the four version passes on their own threads and fills results[1..4]
// (an entry stays empty when its pass failed).
void RunVersionPasses(const ExtractionParams& params, const optimize::SOP3Sat& pass0,
                      std::span<const glm::vec3> sampledSource, const optimize::StatisticsArray& targetMeans,
                      std::array<std::optional<ExtractionResult::CDLAndResult>, kPassCount>& results);

}  // namespace vxai::matching
