#pragma once
// Conversions between exact times and the integer timestamps of a stream.

#include <Shared/Rational.h>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/rational.h>
}

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace vxai::MediaEngine {

inline Rational FromAV(AVRational r) {
    return Rational(r.num, r.den);
}

inline bool IsFiniteNonZero(const Rational& r) {
    return r.den != 0 && r.num != 0;
}

// Integer division first, so that large values keep their precision.
inline double SecondsOf(const Rational& r) {
    if (r.den == 0) return r.num == 0 ? 0.0 : (r.num > 0 ? HUGE_VAL : -HUGE_VAL);
    const int64_t q = r.num / r.den;
    const int64_t rem = r.num % r.den;
    return static_cast<double>(q) + static_cast<double>(rem) / static_cast<double>(r.den);
}

inline Rational TimeOfTimestamp(int64_t ts, const Rational& tb) {
    return Rational(ts, 1) * tb;
}

// n/d rounded to the nearest integer, halves away from zero (d > 0).
inline int64_t RoundHalfAway(int64_t n, int64_t d) {
    return n >= 0 ? (n + d / 2) / d : (n - d / 2) / d;
}

// An exact time as a timestamp of a stream of time base `tb`; empty for invalid input.
inline std::optional<int64_t> TimestampOfTime(const Rational& time, const Rational& tb) {
    if (tb.num == 0 || tb.den == 0 || time.den == 0) return std::nullopt;
    const Rational q = time / tb;
    if (q.den <= 0) return std::nullopt;
    return RoundHalfAway(q.num, q.den);
}

// Double-precision timestamp arithmetic, halves away from zero; AV_NOPTS_VALUE when
// the result does not fit a signed 64-bit value (or is not a number).
inline int64_t RoundToTimestamp(double value) {
    if (!std::isfinite(value)) return AV_NOPTS_VALUE;
    const double r = std::round(value);
    if (r >= 9.2233720368547758e18 || r < -9.2233720368547758e18) return AV_NOPTS_VALUE;
    return static_cast<int64_t>(r);
}

}  // namespace vxai::MediaEngine
