#include "matching/ExtractionInternals.h"

#include "Core/ColorMatching.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace vxai::matching {

namespace {

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool AllBelow(const glm::vec3& v, float threshold) { return threshold > v.x && threshold > v.y && threshold > v.z; }

double SL(double meanL) {
    const double d2 = (meanL - 50.0) * (meanL - 50.0);
    return 1.0 + 0.015 * d2 / std::sqrt(20.0 + d2);
}

}  // namespace

std::vector<std::uint32_t> SamplePixels(std::span<const glm::vec3> source, std::span<const glm::vec3> target,
                                        std::span<const glm::vec3> targetXYZ, int sampleEvery, float darkThreshold) {
    std::vector<std::uint32_t> kept;
    const std::size_t n = std::min({source.size(), target.size(), targetXYZ.size()});
    kept.reserve(n / std::size_t(std::max(sampleEvery, 1)) + 16);
    std::minstd_rand generator;  // default seed 1: the same sample on every call
    std::uniform_int_distribution<int> draw(1, std::max(sampleEvery, 1));
    for (std::size_t i = 0; i < n; ++i) {
        // NaN and infinities never reach the fit, and do not advance the generator.
        if (!Finite(source[i]) || !Finite(target[i]) || !Finite(targetXYZ[i])) continue;
        if (AllBelow(source[i], darkThreshold) || AllBelow(target[i], darkThreshold)) continue;
        if (draw(generator) == 1) kept.push_back(std::uint32_t(i));
    }
    return kept;
}

double CIEDE2000LowerBoundSquared(const glm::vec3& p, float chromaP, const glm::vec3& q, float chromaQ) {
    // dE^2 = (dL/SL)^2 + Q with Q = x^2 + y^2 + RT x y, x = dC'/SC, y = dH'/SH.
    // |RT| <= sin(60 deg) RC < 2, so Q >= (1 - |RT|/2)(x^2 + y^2) >= 0, and
    // dC'^2 + dH'^2 is the squared distance in the (a', b) plane, at least the
    // (a, b) distance since a' = (1 + G) a with G >= 0. SC and SH are at most
    // 1 + 0.045 C'mean (T <= 1.93, 0.015 * 1.93 < 0.045) and C' <= 1.5 C.
    const double dL = double(q.x) - double(p.x);
    const double sl = SL((double(p.x) + double(q.x)) / 2.0);
    const double da = double(q.y) - double(p.y);
    const double db = double(q.z) - double(p.z);
    const double cMeanUp = 0.75 * (double(chromaP) + double(chromaQ));
    const double sUp = 1.0 + 0.045 * cMeanUp;
    const double c7 = std::pow(cMeanUp, 7.0);
    const double rcUp = 2.0 * std::sqrt(c7 / (c7 + 6103515625.0));
    const double lambda = 1.0 - 0.4330127018922193 * rcUp;  // 1 - sin(60 deg) RC / 2
    return (dL / sl) * (dL / sl) + lambda * (da * da + db * db) / (sUp * sUp);
}

std::vector<std::uint32_t> DeduplicateByColorDifference(std::span<const glm::vec3> lab, double threshold) {
    std::vector<std::uint32_t> kept;
    if (lab.empty()) return kept;

    // dE >= |dL| / SL(mean L), and SL grows with the distance of the mean
    // lightness from 50: over the data's lightness range its largest value
    // bounds every pair, which bounds the lightness window to search.
    float lMin = lab[0].x, lMax = lab[0].x;
    for (const glm::vec3& c : lab) {
        lMin = std::min(lMin, c.x);
        lMax = std::max(lMax, c.x);
    }
    const double slMax = std::max(SL(lMin), SL(lMax));
    // A little slack so that rounding at the window's edge never hides a pair.
    const double window = threshold * slMax * 1.001 + 1e-3;

    // One lightness unit per bucket; wider for data far outside 0..100 (HDR
    // values), so that the bucket count stays bounded.
    const double kBucketWidth = std::max(1.0, (double(lMax) - double(lMin)) / 4096.0);
    const double base = std::floor(double(lMin));
    const std::size_t bucketCount = std::size_t((double(lMax) - base) / kBucketWidth) + 1;
    std::vector<std::vector<std::uint32_t>> buckets(bucketCount);
    std::vector<float> chroma(lab.size());
    for (std::size_t i = 0; i < lab.size(); ++i) chroma[i] = std::hypot(lab[i].y, lab[i].z);

    const double thresholdSq = threshold * threshold;
    const long span = long(std::ceil(window / kBucketWidth));
    for (std::size_t visit = lab.size(); visit-- > 0;) {
        const glm::vec3& p = lab[visit];
        const long home = long((double(p.x) - base) / kBucketWidth);
        bool duplicate = false;
        // Nearest lightness first: a duplicate is usually found at once.
        for (long off = 0; off <= span && !duplicate; ++off) {
            for (long b : {home - off, home + off}) {
                if (b < 0 || b >= long(bucketCount) || (off == 0 && b != home - off)) continue;
                for (std::uint32_t k : buckets[std::size_t(b)]) {
                    const glm::vec3& q = lab[k];
                    if (std::abs(double(q.x) - double(p.x)) > window) continue;
                    if (CIEDE2000LowerBoundSquared(p, chroma[visit], q, chroma[k]) >= thresholdSq * 1.000001)
                        continue;
                    if (CIEDE2000(p, q) < threshold) {
                        duplicate = true;
                        break;
                    }
                }
                if (duplicate) break;
            }
        }
        if (!duplicate) {
            kept.push_back(std::uint32_t(visit));
            buckets[std::size_t(home)].push_back(std::uint32_t(visit));
        }
    }
    return kept;
}

}  // namespace vxai::matching
