#pragma once
// Row-parallel work on plain threads: one range of rows per hardware thread
// (2 when the platform reports none), the last taking the remainder, on at
// most that many extra threads in the whole process; all done before the
// call returns.

#include <atomic>
#include <cstdint>
#include <system_error>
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

// The extra threads all row work in the process has running now: a call made
// from inside another's workers (the library grades each thumbnail on its own
// worker) then finds the budget spent and works on its own thread.
inline std::atomic<unsigned>& RowThreadsInUse() {
    static std::atomic<unsigned> inUse{0};
    return inUse;
}

// Takes one extra thread from the budget of WorkerCount(); false when none is left.
inline bool TakeRowThread() {
    std::atomic<unsigned>& inUse = RowThreadsInUse();
    unsigned now = inUse.load();
    while (now < WorkerCount())
        if (inUse.compare_exchange_weak(now, now + 1)) return true;
    return false;
}

// fn(first, end) for each range of SplitRows(rows, WorkerCount()): on extra
// threads while the process's budget lasts and the system gives them, the
// rest (and any range whose thread could not be made) on the calling thread.
template <class F>
void ForEachRowRange(std::uint32_t rows, F fn) {
    const auto ranges = SplitRows(rows, WorkerCount());
    std::vector<std::thread> threads;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> here;
    for (std::size_t k = 0; k < ranges.size(); ++k) {
        const auto [first, end] = ranges[k];
        // The calling thread keeps the last range itself.
        if (k + 1 < ranges.size() && TakeRowThread()) {
            try {
                threads.emplace_back([first, end, &fn] {
                    fn(first, end);
                    RowThreadsInUse().fetch_sub(1);
                });
                continue;
            } catch (const std::system_error&) {
                RowThreadsInUse().fetch_sub(1);
            }
        }
        here.emplace_back(first, end);
    }
    for (const auto& [first, end] : here) fn(first, end);
    for (auto& t : threads) t.join();
}
