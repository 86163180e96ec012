#include "matching/ExtractionInternals.h"

#include "Core/ColorMatching.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <unordered_map>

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

std::vector<PooledPair> PoolByColor(std::span<const glm::vec3> source, std::span<const glm::vec3> target) {
    const std::size_t n = std::min(source.size(), target.size());
    std::vector<PooledPair> cells;
    std::vector<glm::dvec3> sumS, sumT;
    std::unordered_map<std::uint64_t, std::uint32_t> index;
    index.reserve(n / 8 + 16);
    auto cellOf = [](float v) {
        // 21 bits per channel: values far outside 0..1 share the outermost cells.
        const double c = std::floor(double(v) * kPoolCellsPerUnit) + double(1 << 20);
        return std::uint64_t(std::clamp(c, 0.0, double((1 << 21) - 1)));
    };
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec3& s = source[i];
        const std::uint64_t key = (cellOf(s.x) << 42) | (cellOf(s.y) << 21) | cellOf(s.z);
        auto [it, added] = index.try_emplace(key, std::uint32_t(cells.size()));
        if (added) {
            cells.push_back({});
            sumS.emplace_back(0.0);
            sumT.emplace_back(0.0);
        }
        const std::uint32_t k = it->second;
        sumS[k] += glm::dvec3(s);
        sumT[k] += glm::dvec3(target[i]);
        cells[k].weight += 1.0;
    }
    for (std::size_t k = 0; k < cells.size(); ++k) {
        cells[k].source = glm::vec3(sumS[k] / cells[k].weight);
        cells[k].target = glm::vec3(sumT[k] / cells[k].weight);
    }
    return cells;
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
    const double c2 = cMeanUp * cMeanUp;
    const double c7 = c2 * c2 * c2 * cMeanUp;
    const double rcUp = 2.0 * std::sqrt(c7 / (c7 + 6103515625.0));
    const double lambda = 1.0 - 0.4330127018922193 * rcUp;  // 1 - sin(60 deg) RC / 2
    return (dL / sl) * (dL / sl) + lambda * (da * da + db * db) / (sUp * sUp);
}

namespace {

// Lower bound of CIEDE2000 squared between `p` and any colour of a grid cell:
// the pair bound with the smallest lightness and a/b distances to the cell and
// the cell's largest chroma (both bounds only grow the right way).
double CellLowerBoundSquared(const glm::vec3& p, float chromaP, double dLMin, double slMax, double dABMin,
                             double chromaCellMax) {
    const double cMeanUp = 0.75 * (double(chromaP) + chromaCellMax);
    const double sUp = 1.0 + 0.045 * cMeanUp;
    const double c2 = cMeanUp * cMeanUp;
    const double c7 = c2 * c2 * c2 * cMeanUp;
    const double rcUp = 2.0 * std::sqrt(c7 / (c7 + 6103515625.0));
    const double lambda = 1.0 - 0.4330127018922193 * rcUp;
    return (dLMin / slMax) * (dLMin / slMax) + lambda * dABMin * dABMin / (sUp * sUp);
}

}  // namespace

std::vector<std::uint32_t> DeduplicateByColorDifference(std::span<const glm::vec3> lab, double threshold) {
    std::vector<std::uint32_t> kept;
    if (lab.empty()) return kept;

    // dE >= |dL| / SL(mean L), and SL grows with the distance of the mean
    // lightness from 50: its largest value over the data's lightness range
    // bounds every pair.
    float lMin = lab[0].x, lMax = lab[0].x;
    for (const glm::vec3& c : lab) {
        lMin = std::min(lMin, c.x);
        lMax = std::max(lMax, c.x);
    }
    const double slMax = std::max(SL(lMin), SL(lMax));
    // A little slack so that rounding at the window's edge never hides a pair.
    const double window = threshold * slMax * 1.001 + 1e-3;
    const double thresholdSq = threshold * threshold * 1.000001;

    // Kept colours live in a dense grid of cells one threshold wide in L, a
    // and b (wider for data far outside the usual ranges, so that the grid
    // stays small). A new colour first looks in the nearby cells, where a
    // duplicate nearly always is; only when none is there does it search every
    // occupied cell that the bounds cannot rule out.
    float aMin = lab[0].y, aMax = lab[0].y, bMin = lab[0].z, bMax = lab[0].z;
    for (const glm::vec3& c : lab) {
        aMin = std::min(aMin, c.y);
        aMax = std::max(aMax, c.y);
        bMin = std::min(bMin, c.z);
        bMax = std::max(bMax, c.z);
    }
    static constexpr int kMaxCellsPerAxis = 128;
    auto cellWidth = [&](double lo, double hi) {
        return std::max(threshold, (hi - lo) / double(kMaxCellsPerAxis - 1));
    };
    const double wL = cellWidth(lMin, lMax), wA = cellWidth(aMin, aMax), wB = cellWidth(bMin, bMax);
    auto axisCells = [](double lo, double hi, double w) {
        return std::min(kMaxCellsPerAxis, int((hi - lo) / w) + 1);
    };
    const glm::ivec3 dims{axisCells(lMin, lMax, wL), axisCells(aMin, aMax, wA), axisCells(bMin, bMax, wB)};
    auto cellOf = [&](const glm::vec3& c) {
        return glm::clamp(glm::ivec3(int((double(c.x) - lMin) / wL), int((double(c.y) - aMin) / wA),
                                     int((double(c.z) - bMin) / wB)),
                          glm::ivec3(0), dims - 1);
    };
    auto flat = [&](const glm::ivec3& c) { return (std::size_t(c.x) * dims.y + std::size_t(c.y)) * dims.z + c.z; };
    // Members of a cell as a linked list: head per cell, next per kept colour.
    std::vector<std::int32_t> head(std::size_t(dims.x) * dims.y * dims.z, -1);
    std::vector<std::int32_t> next(lab.size(), -1);
    std::vector<std::vector<glm::ivec3>> cellsBySlab(static_cast<std::size_t>(dims.x));

    std::vector<float> chroma(lab.size());
    for (std::size_t i = 0; i < lab.size(); ++i) chroma[i] = std::hypot(lab[i].y, lab[i].z);

    auto matchesIn = [&](const glm::ivec3& cell, std::size_t visit) {
        const glm::vec3& p = lab[visit];
        for (std::int32_t k = head[flat(cell)]; k >= 0; k = next[std::size_t(k)]) {
            const glm::vec3& q = lab[std::size_t(k)];
            if (std::abs(double(q.x) - double(p.x)) > window) continue;
            if (CIEDE2000LowerBoundSquared(p, chroma[visit], q, chroma[std::size_t(k)]) >= thresholdSq) continue;
            if (CIEDE2000(p, q) < threshold) return true;
        }
        return false;
    };

    // The nearby cells, nearest first: a duplicate is usually in the own cell
    // or a face neighbour.
    constexpr int kNearL = 1, kNearAB = 2;
    std::vector<glm::ivec3> nearOffsets;
    for (int l = -kNearL; l <= kNearL; ++l)
        for (int a = -kNearAB; a <= kNearAB; ++a)
            for (int b = -kNearAB; b <= kNearAB; ++b) nearOffsets.push_back({l, a, b});
    std::stable_sort(nearOffsets.begin(), nearOffsets.end(), [](const glm::ivec3& x, const glm::ivec3& y) {
        return x.x * x.x + x.y * x.y + x.z * x.z < y.x * y.x + y.y * y.y + y.z * y.z;
    });
    const int slabSpan = int(std::ceil(window / wL));
    for (std::size_t visit = lab.size(); visit-- > 0;) {
        const glm::vec3& p = lab[visit];
        const glm::ivec3 home = cellOf(p);
        const glm::ivec3 lo = glm::max(home - glm::ivec3(kNearL, kNearAB, kNearAB), glm::ivec3(0));
        const glm::ivec3 hi = glm::min(home + glm::ivec3(kNearL, kNearAB, kNearAB), dims - 1);
        bool duplicate = false;
        for (const glm::ivec3& off : nearOffsets) {
            const glm::ivec3 c = home + off;
            if (glm::any(glm::lessThan(c, glm::ivec3(0))) || glm::any(glm::greaterThanEqual(c, dims))) continue;
            if (head[flat(c)] >= 0 && matchesIn(c, visit)) {
                duplicate = true;
                break;
            }
        }
        if (!duplicate) {
            // Nearest slabs first.
            for (int step = 0; step <= 2 * slabSpan && !duplicate; ++step) {
                const int s = home.x + ((step % 2) ? (step + 1) / 2 : -(step / 2));
                if (s < 0 || s >= dims.x) continue;
                const double slabLo = lMin + s * wL;
                const double dL = std::max({0.0, slabLo - double(p.x), double(p.x) - (slabLo + wL)});
                for (const glm::ivec3& cell : cellsBySlab[std::size_t(s)]) {
                    if (glm::all(glm::greaterThanEqual(cell, lo)) && glm::all(glm::lessThanEqual(cell, hi))) {
                        continue;  // searched above
                    }
                    const double a0 = aMin + cell.y * wA, b0 = bMin + cell.z * wB;
                    const double da = std::max({0.0, a0 - double(p.y), double(p.y) - (a0 + wA)});
                    const double db = std::max({0.0, b0 - double(p.z), double(p.z) - (b0 + wB)});
                    const double ca = std::max(std::abs(a0), std::abs(a0 + wA));
                    const double cb = std::max(std::abs(b0), std::abs(b0 + wB));
                    if (CellLowerBoundSquared(p, chroma[visit], dL, slMax, std::sqrt(da * da + db * db),
                                              std::sqrt(ca * ca + cb * cb)) >= thresholdSq)
                        continue;
                    if (matchesIn(cell, visit)) {
                        duplicate = true;
                        break;
                    }
                }
            }
        }
        if (!duplicate) {
            kept.push_back(std::uint32_t(visit));
            std::int32_t& h = head[flat(home)];
            if (h < 0) cellsBySlab[std::size_t(home.x)].push_back(home);
            next[visit] = h;
            h = std::int32_t(visit);
        }
    }
    return kept;
}

}  // namespace vxai::matching
