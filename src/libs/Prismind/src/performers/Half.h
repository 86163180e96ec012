#pragma once
// Half-precision steps and the parallel split over pixels shared by the
// performers and the lattice.

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace vxai::prismind {

// One operation's result in the graph's 16-bit float (round to nearest even).
// In half's normal range the rounding is that of the float's mantissa to its
// top 10 bits (a carry moves into the exponent as it should); subnormals,
// overflow, infinities and NaN take Eigen's conversion.
inline float H(float x) noexcept {
    std::uint32_t bits;
    std::memcpy(&bits, &x, 4);
    const std::uint32_t magnitude = bits & 0x7fffffffu;
    if (magnitude >= 0x38800000u && magnitude < 0x477fe000u) {  // 2^-14 <= |x| < 65520
        bits += 0x0fffu + ((bits >> 13) & 1u);
        bits &= 0xffffe000u;
        float r;
        std::memcpy(&r, &bits, 4);
        return r;
    }
    return static_cast<float>(Eigen::half(x));
}

// tanh over a row of N values, each rounded to half: Eigen's vectorised
// tanh (a few float ulps from the exact value, far below half's step).
template <int N>
inline void HTanhRow(float* v) noexcept {
    Eigen::Map<Eigen::Array<float, N, 1>> a(v);
    a = a.tanh();
    for (int j = 0; j < N; ++j) v[j] = H(v[j]);
}

inline float HSigmoid(float x) noexcept { return H(1.0f / (1.0f + std::exp(-x))); }

// A half value as a byte: nearest integer (ties to even), limited to 0..255.
inline std::uint8_t HToByte(float x) noexcept {
    if (!(x > 0.0f)) return 0;
    return static_cast<std::uint8_t>(std::nearbyint(std::min(x, 255.0f)));
}

// out[j] = H(sum over k of v[k] * m[k * n + j]): a matrix product of a row
// with a [k, n] matrix, summed in float and rounded once.
template <int K, int N>
inline void HRowTimes(const float* v, const float* m, float* out) noexcept {
    float acc[N] = {};
    for (int k = 0; k < K; ++k)
        for (int j = 0; j < N; ++j) acc[j] += v[k] * m[k * N + j];
    for (int j = 0; j < N; ++j) out[j] = H(acc[j]);
}

// The values rounded to half, as the graph's casts of its inputs do.
inline std::vector<float> HalfRounded(std::vector<float> values) {
    for (float& v : values) v = H(v);
    return values;
}

// Runs body(begin, end) over [0, count) in blocks on up to eight threads;
// small counts run on the caller's thread.
inline void ParallelBlocks(std::int64_t count, const std::function<void(std::int64_t, std::int64_t)>& body) {
    constexpr std::int64_t kMinBlock = 8192;
    const std::int64_t threads =
        std::clamp<std::int64_t>(std::min<std::int64_t>(std::thread::hardware_concurrency(), 8), 1,
                                 std::max<std::int64_t>(count / kMinBlock, 1));
    if (threads <= 1) {
        body(0, count);
        return;
    }
    std::vector<std::thread> workers;
    const std::int64_t step = (count + threads - 1) / threads;
    for (std::int64_t t = 1; t < threads; ++t)
        workers.emplace_back(body, std::min(count, t * step), std::min(count, (t + 1) * step));
    body(0, std::min(count, step));
    for (auto& w : workers) w.join();
}

}  // namespace vxai::prismind
