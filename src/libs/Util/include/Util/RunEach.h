#pragma once
// Short work cut into a few independent pieces (a large text read in
// stretches, a large payload compressed in stretches), run at once.

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace vxai {

// Runs work(0) .. work(count - 1), the first on the calling thread and each
// other on a thread of its own (or on the calling thread when no thread can
// be started); returns when all are done. `work` must not throw.
template <class Work>
void RunEach(std::size_t count, const Work& work) {
    std::vector<std::thread> threads;
    threads.reserve(count);
    for (std::size_t i = 1; i < count; ++i) {
        try {
            threads.emplace_back(work, i);
        } catch (const std::system_error&) {
            work(i);
        }
    }
    if (count > 0)
        work(std::size_t{0});
    for (std::thread& t : threads)
        t.join();
}

// The number of pieces for `size` units of work in pieces of at least
// `minPiece` units: 1 below `parallelFrom`, else as many as the machine has
// cores, at most `maxPieces`.
inline std::size_t PieceCount(std::size_t size, std::size_t parallelFrom, std::size_t minPiece,
                              std::size_t maxPieces) {
    if (size < parallelFrom || minPiece == 0)
        return 1;
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::max<std::size_t>(1, std::min({cores, size / minPiece, maxPieces}));
}

// Runs work(i, from, to) for the `count` stretches from..to that cut 0..size
// into nearly equal parts, as RunEach runs its pieces.
template <class Work>
void RunOverStretches(std::size_t size, std::size_t count, const Work& work) {
    const std::size_t step = size / std::max<std::size_t>(count, 1);
    RunEach(count, [&](std::size_t i) { work(i, i * step, i + 1 == count ? size : (i + 1) * step); });
}

}  // namespace vxai
