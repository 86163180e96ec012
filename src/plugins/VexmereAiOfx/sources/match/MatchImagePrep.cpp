#include "match/MatchImagePrep.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

uint32_t RoundToSize(float v) { return static_cast<uint32_t>(std::lround(v)); }

// Runs fn(firstRow, endRow) on one thread per hardware thread (2 when
// unknown), the last one taking the remainder.
template <class F>
void ForRows(uint32_t height, F fn) {
    const unsigned hw = std::thread::hardware_concurrency();
    const uint32_t n = hw == 0 ? 2u : hw;
    const uint32_t per = height / n;
    std::vector<std::thread> threads;
    threads.reserve(n);
    for (uint32_t t = 0; t < n; ++t) {
        const uint32_t first = t * per;
        const uint32_t end = t + 1 == n ? height : (t + 1) * per;
        threads.emplace_back([=] { fn(first, end); });
    }
    for (auto& t : threads) t.join();
}

double Lanczos3(double x) {
    x = std::abs(x);
    if (x < 1e-9) return 1.0;
    if (x >= 3.0) return 0.0;
    const double px = M_PI * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// The taps of one output sample along an axis of `src` samples scaled to `dst`.
struct Taps {
    std::vector<int> first;
    std::vector<std::vector<float>> weights;
};

Taps MakeTaps(uint32_t src, uint32_t dst) {
    Taps taps;
    const double scale = static_cast<double>(src) / dst;
    const double stretch = std::max(scale, 1.0);
    const double support = 3.0 * stretch;
    for (uint32_t o = 0; o < dst; ++o) {
        const double centre = (o + 0.5) * scale - 0.5;
        const int lo = static_cast<int>(std::floor(centre - support)) + 1;
        const int hi = static_cast<int>(std::floor(centre + support));
        std::vector<float> w;
        double sum = 0.0;
        std::vector<double> raw;
        for (int i = lo; i <= hi; ++i) {
            const double v = Lanczos3((i - centre) / stretch);
            raw.push_back(v);
            sum += v;
        }
        for (double v : raw) w.push_back(static_cast<float>(sum != 0.0 ? v / sum : 0.0));
        taps.first.push_back(lo);
        taps.weights.push_back(std::move(w));
    }
    return taps;
}

}  // namespace

void calcRefSize(uint32_t srcW, uint32_t srcH, uint32_t& outW, uint32_t& outH, uint32_t maxW, uint32_t maxH) {
    if (srcW == 0 || srcH == 0) {
        outW = outH = 0;
        return;
    }
    const float w = static_cast<float>(srcW), h = static_cast<float>(srcH);
    if (srcH < srcW) {
        outW = std::min(srcW, maxW);
        outH = RoundToSize(static_cast<float>(outW) / w * h);
        if (outH > maxH) {
            outH = std::min(srcH, maxH);
            outW = RoundToSize(static_cast<float>(outH) / h * w);
        }
    } else {
        outH = std::min(srcH, maxH);
        outW = RoundToSize(static_cast<float>(outH) / h * w);
        if (outW > maxW) {
            outW = std::min(srcW, maxW);
            outH = RoundToSize(static_cast<float>(outW) / w * h);
        }
    }
}

void processImageForMatch(const uint16_t* source, std::vector<std::byte>& bytes, uint32_t width, uint32_t height,
                          uint32_t channels) {
    bytes.assign(static_cast<std::size_t>(width) * height * 3, std::byte{0});
    if (width == 0 || height == 0 || channels == 0) return;
    ForRows(height, [&](uint32_t first, uint32_t end) {
        for (uint32_t y = first; y < end; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const std::size_t p = static_cast<std::size_t>(y) * width + x;
                for (uint32_t c = 0; c < 3 && c < channels; ++c) {
                    const float v = static_cast<float>(source[p * channels + c]) / 65535.0f * 255.0f;
                    bytes[p * 3 + c] = static_cast<std::byte>(static_cast<unsigned>(v));
                }
            }
        }
    });
}

std::vector<uint16_t> imgResize16RGBA(const std::vector<uint16_t>& source, uint32_t srcW, uint32_t srcH, uint32_t newW,
                                      uint32_t newH) {
    if (newW == 0 || newH == 0 || srcW == 0 || srcH == 0) return {};
    if (source.size() < static_cast<std::size_t>(srcW) * srcH * 4) return {};
    const Taps horizontal = MakeTaps(srcW, newW);
    const Taps vertical = MakeTaps(srcH, newH);
    // Rows first: srcH x newW in float.
    std::vector<float> rows(static_cast<std::size_t>(srcH) * newW * 4, 0.0f);
    ForRows(srcH, [&](uint32_t first, uint32_t end) {
        for (uint32_t y = first; y < end; ++y) {
            for (uint32_t x = 0; x < newW; ++x) {
                float acc[4] = {0, 0, 0, 0};
                const auto& w = horizontal.weights[x];
                for (std::size_t k = 0; k < w.size(); ++k) {
                    const int sx = std::clamp(horizontal.first[x] + static_cast<int>(k), 0, static_cast<int>(srcW) - 1);
                    const uint16_t* px = &source[(static_cast<std::size_t>(y) * srcW + static_cast<std::size_t>(sx)) * 4];
                    for (int c = 0; c < 4; ++c) acc[c] += w[k] * px[c];
                }
                std::copy(acc, acc + 4, &rows[(static_cast<std::size_t>(y) * newW + x) * 4]);
            }
        }
    });
    std::vector<uint16_t> out(static_cast<std::size_t>(newW) * newH * 4, 0);
    ForRows(newH, [&](uint32_t first, uint32_t end) {
        for (uint32_t y = first; y < end; ++y) {
            const auto& w = vertical.weights[y];
            for (uint32_t x = 0; x < newW; ++x) {
                float acc[4] = {0, 0, 0, 0};
                for (std::size_t k = 0; k < w.size(); ++k) {
                    const int sy = std::clamp(vertical.first[y] + static_cast<int>(k), 0, static_cast<int>(srcH) - 1);
                    const float* px = &rows[(static_cast<std::size_t>(sy) * newW + x) * 4];
                    for (int c = 0; c < 4; ++c) acc[c] += w[k] * px[c];
                }
                for (int c = 0; c < 4; ++c)
                    out[(static_cast<std::size_t>(y) * newW + x) * 4 + static_cast<std::size_t>(c)] =
                        static_cast<uint16_t>(std::clamp(std::lround(acc[c]), 0L, 65535L));
            }
        }
    });
    return out;
}
