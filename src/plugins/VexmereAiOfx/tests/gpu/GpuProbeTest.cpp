/*
 * Logs the machine's OpenCL devices into a ring buffer in memory and checks the text, first at
 * info level, where nothing may appear, then at debug level. A machine without a device skips the
 * second half.
 */
#include "GpuProbe.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <regex>

namespace {

TEST(GpuProbeTest, DevicesAtDebugLevelOnly) {
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1000);
    spdlog::logger log("probe", sink);
    // Only the bare message is kept, since the patterns below are anchored at the line's start.
    log.set_pattern("%v");
    log.set_level(spdlog::level::info);
    VexmereBeta2::LogOpenCLDevices(log);
    EXPECT_TRUE(sink->last_formatted().empty());

    log.set_level(spdlog::level::debug);
    VexmereBeta2::LogOpenCLDevices(log);
    const auto lines = sink->last_formatted();
    if (lines.empty()) GTEST_SKIP() << "no OpenCL device on this machine";
    ASSERT_EQ(lines.size() % 5, 0u);
    const std::regex patterns[] = {std::regex(R"(^\d+\. Device: .*\n?$)"),
                                   std::regex(R"(^ \d+\.1 Hardware version: .*\n?$)"),
                                   std::regex(R"(^ \d+\.2 Software version: .*\n?$)"),
                                   std::regex(R"(^ \d+\.3 OpenCL C version: .*\n?$)"),
                                   std::regex(R"(^ \d+\.4 Parallel compute units: \d+\n?$)")};
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(std::regex_match(lines[i], patterns[i % 5])) << lines[i];
}

}  // namespace
