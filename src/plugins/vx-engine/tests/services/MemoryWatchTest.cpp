/*
 * Checks the decision that memory is short, taken from the kernel's pressure and meminfo texts,
 * and the poll that frees volatile buffers of an idle device. The first test passes plain strings,
 * so the state of the machine has no influence. The second hands PollMemoryWatch made-up times
 * instead of sleeping. The settings it installs would outlast it, so its last step puts the
 * defaults back.
 */
#include "VXEngine/MemoryWatch.h"

#include "VXEngine/MetalDevice.h"

#include <gtest/gtest.h>

namespace vxai::vxengine {
namespace {

// The kernel's texts as Linux writes them (Documentation/accounting/psi.rst
// and proc(5)), written by hand.
TEST(MemoryWatch, ReadsTheKernelsAccountOfMemory) {
    constexpr char kCalm[] = "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n"
                             "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n";
    constexpr char kStalled[] = "some avg10=12.50 avg60=3.10 avg300=0.80 total=81234567\n"
                                "full avg10=4.00 avg60=1.00 avg300=0.20 total=1234567\n";
    // The "some" line is low and the "full" line high, and the expected answer is no: reading
    // avg10 from the wrong line fails here.
    constexpr char kFullOnly[] = "some avg10=2.00 avg60=0.00 avg300=0.00 total=10\n"
                                 "full avg10=50.00 avg60=0.00 avg300=0.00 total=10\n";
    // MemFree is about 4 % of the total and MemAvailable about 70 %, so the rows that expect no
    // shortage hold only if MemAvailable decides.
    constexpr char kPlenty[] = "MemTotal:       24678068 kB\nMemFree:         1000000 kB\n"
                               "MemAvailable:   17299584 kB\nBuffers:          123 kB\n";
    constexpr char kScarce[] = "MemTotal:       24678068 kB\nMemFree:          100000 kB\n"
                               "MemAvailable:    2000000 kB\n";
    struct Row {
        const char* name;
        const char* pressure;
        const char* meminfo;
        bool isShort;
    };
    const Row rows[] = {
        {"calm, plenty", kCalm, kPlenty, false},
        {"stalled 12.5 % of ten seconds", kStalled, kPlenty, true},
        {"only the full line is high", kFullOnly, kPlenty, false},
        {"8 % available", kCalm, kScarce, true},
        {"no pressure file (older kernels), plenty", "", kPlenty, false},
        {"no pressure file, scarce", "", kScarce, true},
        {"nothing readable", "", "", false},
        {"no MemAvailable line", kCalm, "MemTotal: 100 kB\nMemFree: 1 kB\n", false},
        {"exactly at the stall share", "some avg10=10.00 avg60=0 avg300=0 total=1\n", kPlenty, true},
    };
    for (const Row& r : rows) EXPECT_EQ(MemoryIsShort(r.pressure, r.meminfo), r.isShort) << r.name;
}

// A device that has never rendered is not idle, however long it has lived;
// one that has waits for the whole delay.
TEST(MemoryWatch, OnlyARenderStartsTheIdleDelay) {
    constexpr auto kDelay = std::chrono::hours(2);
    // The callback gives a fixed answer, so what happens below depends on the times passed in.
    SetMemoryWatchSettings({std::chrono::milliseconds(1000), kDelay, [] { return false; }});
    auto device = MetalDevice::create();
    auto buffer = device->newBuffer(1 << 20, kResourceStorageModeShared);
    ASSERT_TRUE(buffer);
    buffer->setPurgeableState(PurgeableState::eVolatile);
    const auto now = std::chrono::steady_clock::now();
    EXPECT_FALSE(device->lastRender());
    // (The answers count every device of the process: this one's memory tells.)
    PollMemoryWatch(now + 10 * kDelay);
    EXPECT_EQ(device->volatileBytes(), std::size_t{1} << 20);
    device->noteRender();
    const auto last = device->lastRender();
    ASSERT_TRUE(last);
    PollMemoryWatch(*last + kDelay / 2);
    EXPECT_EQ(device->volatileBytes(), std::size_t{1} << 20);
    // The bound is inclusive: a poll exactly two hours after the render frees the buffer, one hour
    // after it did not. Other devices may add to the returned count, hence at least 1 MiB.
    EXPECT_GE(PollMemoryWatch(*last + kDelay), std::size_t{1} << 20);
    EXPECT_EQ(device->volatileBytes(), 0u);
    // The call returns the previous state, and eEmpty tells the owner that the contents are lost.
    EXPECT_EQ(buffer->setPurgeableState(PurgeableState::eNonVolatile), PurgeableState::eEmpty);
    EXPECT_EQ(device->allocatedBytes(), 0u);
    SetMemoryWatchSettings({});
}

}  // namespace
}  // namespace vxai::vxengine
