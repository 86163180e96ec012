#pragma once
// Row-parallel work on plain threads: one worker per hardware thread (2 when
// the platform reports none), each on a contiguous range of rows, the last
// one taking the remainder; all joined before the call returns.

#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

// The platform's hardware thread count, or 2 when it reports 0.
inline unsigned WorkerCount() {
    const unsigned hw = std::thread::hardware_concurrency();
    return hw == 0 ? 2u : hw;
}

// The [first, end) rows of each of `workers` workers over `rows` rows:
// rows / workers each (rounded down), the last up to `rows`.
inline std::vector<std::pair<std::uint32_t, std::uint32_t>> SplitRows(std::uint32_t rows, unsigned workers) {
    if (workers == 0) workers = 1;
    const std::uint32_t per = rows / workers;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    ranges.reserve(workers);
    for (unsigned k = 0; k < workers; ++k)
        ranges.emplace_back(k * per, k + 1 == workers ? rows : (k + 1) * per);
    return ranges;
}

// fn(first, end) on one thread per range of SplitRows(rows, WorkerCount()).
template <class F>
void ForEachRowRange(std::uint32_t rows, F fn) {
    std::vector<std::thread> threads;
    for (const auto& [first, end] : SplitRows(rows, WorkerCount())) threads.emplace_back([=, &fn] { fn(first, end); });
    for (auto& t : threads) t.join();
}
