// CIEDE2000 after CIE 142-2001 in the notation of G. Sharma, W. Wu and E. N.
// Dalal, "The CIEDE2000 Color-Difference Formula: Implementation Notes,
// Supplementary Test Data, and Mathematical Observations", Color Research and
// Application 30(1), 21-30, 2005. The traps that paper lists (mean hue when
// the hues straddle 0, the zero-chroma case, the sign of RT) are the decisions
// commented below.

#include "Core/ColorMatching.h"

#include <cmath>
#include <numbers>

namespace vxai {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double k25Pow7 = 6103515625.0;  // 25^7

// Cosines and sines of the hue offsets of T (30, 6 and 63 degrees).
const double kCos30 = std::cos(kPi / 6.0), kSin30 = std::sin(kPi / 6.0);
const double kCos6 = std::cos(6.0 * kPi / 180.0), kSin6 = std::sin(6.0 * kPi / 180.0);
const double kCos63 = std::cos(63.0 * kPi / 180.0), kSin63 = std::sin(63.0 * kPi / 180.0);

double Square(double x) { return x * x; }

double Pow7(double x) {
    const double x2 = x * x;
    const double x3 = x2 * x;
    return x3 * x3 * x;
}

// The two forms of the formula differ only in the unit their angles are held
// in and in how they treat (near-)zero chroma; the rest of the formula is
// shared and takes those decisions from the unit.
struct Radians {
    static constexpr double kHalfTurn = kPi;
    // Angle constants of the hue terms, given in degrees.
    static constexpr double Angle(double degrees) { return degrees * kPi / 180.0; }
    // The argument of a trigonometric function.
    static constexpr double Trig(double a) { return a; }
    static double Hue(double b, double ap) {
        if (b == 0.0 && ap == 0.0) return 0.0;
        const double h = std::atan2(b, ap);
        return h < 0.0 ? h + 2.0 * kPi : h;
    }
    static bool ZeroChroma(double cpProd) { return cpProd == 0.0; }
};

struct Degrees {
    // Hues exactly opposite (a' and b both negated, as in the published pair
    // 10) differ by 180 only up to the rounding of atan2 and the unit
    // conversion, which may land either side. The published values count
    // such a pair as "not more than 180 apart", so the comparisons allow for
    // that rounding.
    static constexpr double kHalfTurn = 180.0 + 1e-9;
    static constexpr double Angle(double degrees) { return degrees; }
    static constexpr double Trig(double a) { return a * kPi / 180.0; }
    static double Hue(double b, double ap) {
        if (std::abs(ap) < 1e-10 && std::abs(b) < 1e-10) return 0.0;
        const double h = std::atan2(b, ap) * 180.0 / kPi;
        return h < 0.0 ? h + 360.0 : h;
    }
    static bool ZeroChroma(double cpProd) { return cpProd < 1e-10; }
};

// The formula from the chroma correction G on.
template <class Unit>
double CIEDE2000From(double L1, double a1, double b1, double L2, double a2, double b2, double G) {
    constexpr double kFullTurn = Unit::Angle(360.0);
    const double a1p = (1.0 + G) * a1;
    const double a2p = (1.0 + G) * a2;
    const double C1p = std::sqrt(a1p * a1p + b1 * b1);
    const double C2p = std::sqrt(a2p * a2p + b2 * b2);
    const double h1p = Unit::Hue(b1, a1p);
    const double h2p = Unit::Hue(b2, a2p);

    const double dLp = L2 - L1;
    const double dCp = C2p - C1p;
    const double CpProd = C1p * C2p;

    double dhp = 0.0;
    double hMean = 0.0;
    if (Unit::ZeroChroma(CpProd)) {
        // One colour is neutral: the hue difference vanishes and the mean hue is
        // the other colour's hue (the neutral one contributes 0), not halved.
        hMean = h1p + h2p;
    } else {
        dhp = h2p - h1p;
        if (dhp > Unit::kHalfTurn) dhp -= kFullTurn;
        else if (dhp < -Unit::kHalfTurn) dhp += kFullTurn;

        hMean = h1p + h2p;
        if (std::abs(h1p - h2p) > Unit::kHalfTurn) hMean += (hMean < kFullTurn) ? kFullTurn : -kFullTurn;
        hMean /= 2.0;
    }
    const double dHp = 2.0 * std::sqrt(CpProd) * std::sin(Unit::Trig(dhp / 2.0));

    const double LMean = (L1 + L2) / 2.0;
    const double CpMean = (C1p + C2p) / 2.0;

    // The four cosines of T from the cosine and sine of the mean hue and its
    // multiples (the fits evaluate this for every sampled pixel).
    const double c1 = std::cos(Unit::Trig(hMean)), s1 = std::sin(Unit::Trig(hMean));
    const double c2 = 2.0 * c1 * c1 - 1.0, s2 = 2.0 * s1 * c1;
    const double c3 = c2 * c1 - s2 * s1, s3 = s2 * c1 + c2 * s1;
    const double c4 = c2 * c2 - s2 * s2, s4 = 2.0 * s2 * c2;
    const double T = 1.0 - 0.17 * (c1 * kCos30 + s1 * kSin30) + 0.24 * c2 + 0.32 * (c3 * kCos6 - s3 * kSin6) -
                     0.20 * (c4 * kCos63 + s4 * kSin63);
    const double dTheta =
        Unit::Angle(30.0) * std::exp(-Square((hMean - Unit::Angle(275.0)) / Unit::Angle(25.0)));
    const double CpMean7 = Pow7(CpMean);
    const double RC = 2.0 * std::sqrt(CpMean7 / (CpMean7 + k25Pow7));
    const double LMean50sq = (LMean - 50.0) * (LMean - 50.0);
    const double SL = 1.0 + 0.015 * LMean50sq / std::sqrt(20.0 + LMean50sq);
    const double SC = 1.0 + 0.045 * CpMean;
    const double SH = 1.0 + 0.015 * CpMean * T;
    // Negative sign: the rotation term tilts the blue region's ellipses.
    const double RT = -std::sin(Unit::Trig(2.0 * dTheta)) * RC;

    const double tL = dLp / SL;
    const double tC = dCp / SC;
    const double tH = dHp / SH;
    return std::sqrt(tL * tL + tC * tC + tH * tH + RT * tC * tH);
}

double ChromaCorrection(double Cmean) {
    const double Cmean7 = Pow7(Cmean);
    return 0.5 * (1.0 - std::sqrt(Cmean7 / (Cmean7 + k25Pow7)));
}

}  // namespace

double CIEDE2000(const glm::vec3& lab1, const glm::vec3& lab2) {
    // Chroma of the inputs in single precision, the rest in double.
    const float C1f = std::sqrt(lab1.y * lab1.y + lab1.z * lab1.z);
    const float C2f = std::sqrt(lab2.y * lab2.y + lab2.z * lab2.z);
    const double G = ChromaCorrection((double(C1f) + double(C2f)) / 2.0);
    return CIEDE2000From<Radians>(lab1.x, lab1.y, lab1.z, lab2.x, lab2.y, lab2.z, G);
}

double CIEDE2000Degrees(const glm::vec3& lab1, const glm::vec3& lab2) {
    const double L1 = lab1.x, a1 = lab1.y, b1 = lab1.z;
    const double L2 = lab2.x, a2 = lab2.y, b2 = lab2.z;
    const double C1 = std::sqrt(a1 * a1 + b1 * b1);
    const double C2 = std::sqrt(a2 * a2 + b2 * b2);
    return CIEDE2000From<Degrees>(L1, a1, b1, L2, a2, b2, ChromaCorrection((C1 + C2) / 2.0));
}

glm::vec3 XYZ_to_Lab(glm::vec3 xyz) {
    constexpr double kEpsilon = 216.0 / 24389.0;           // (6/29)^3
    constexpr double kLinearScale = 1.0 / (3.0 * (36.0 / 841.0));  // 1 / (3 (6/29)^2)
    auto f = [](double t) { return t > kEpsilon ? std::cbrt(t) : t * kLinearScale + 4.0 / 29.0; };
    const double fx = f(double(xyz.x) * (1.0 / 0.95047));
    const double fy = f(double(xyz.y));
    const double fz = f(double(xyz.z) * (1.0 / 1.08883));
    return {float(116.0 * fy - 16.0), float(500.0 * (fx - fy)), float(200.0 * (fy - fz))};
}

}  // namespace vxai
