// The jobs' memory budget: requests that do not fit wait for earlier leases,
// in arrival order, and one request above the whole budget still runs alone.

#include "JobMemory.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace vxai::net {
namespace {

// Waits (bounded) until `budget` has `n` callers queued.
bool WaitForQueued(const MemoryBudget& budget, std::uint64_t n) {
    for (int i = 0; i < 2000 && budget.waiting() != n; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return budget.waiting() == n;
}

TEST(MemoryBudget, QueuesWhatDoesNotFitAndServesInArrivalOrder) {
    MemoryBudget budget(100);
    std::optional<MemoryBudget::Lease> first(budget.acquire(60));
    EXPECT_EQ(budget.inUse(), 60u);

    std::vector<int> order;
    std::mutex orderMutex;
    auto take = [&](int id, std::uint64_t bytes) {
        MemoryBudget::Lease lease = budget.acquire(bytes);
        std::lock_guard<std::mutex> lock(orderMutex);
        order.push_back(id);
    };
    // 50 does not fit beside 60; 10 would, but must not overtake it.
    std::thread big(take, 1, 50);
    ASSERT_TRUE(WaitForQueued(budget, 1));
    std::thread small(take, 2, 10);
    ASSERT_TRUE(WaitForQueued(budget, 2));
    {
        std::lock_guard<std::mutex> lock(orderMutex);
        EXPECT_TRUE(order.empty());
    }
    first.reset();
    big.join();
    small.join();
    // Once the first lease is gone both fit and are granted together, so the
    // order their threads record in is up to the scheduler; that the small one
    // did not overtake was shown above, while it would have fitted.
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(budget.inUse(), 0u);
}

TEST(MemoryBudget, OversizedRequestRunsAloneInsteadOfFailing) {
    MemoryBudget budget(100);
    std::optional<MemoryBudget::Lease> small(budget.acquire(1));
    std::atomic<bool> served{false};
    std::thread huge([&] {
        MemoryBudget::Lease lease = budget.acquire(UINT64_MAX);
        served = true;
        EXPECT_EQ(budget.inUse(), UINT64_MAX);
    });
    ASSERT_TRUE(WaitForQueued(budget, 1));
    EXPECT_FALSE(served.load());
    small.reset();
    huge.join();
    EXPECT_TRUE(served.load());
    EXPECT_EQ(budget.inUse(), 0u);
}

}  // namespace
}  // namespace vxai::net
