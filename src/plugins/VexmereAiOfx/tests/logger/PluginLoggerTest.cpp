/*
 * Checks the plug-in's single logger: eight threads ask for it at once and must get the same
 * object, then its file is read back for format, level and rotation. The steps share one log file
 * and build on each other, so the check for a single line has to come before the bulk writing.
 */
#include "PluginLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The logger is made once per process (this program's first use), in the
// test run's shared folder.
TEST(PluginLoggerTest, OneRotatingLoggerForEveryThread) {
    std::vector<std::shared_ptr<spdlog::logger>> seen(8);
    {
        std::vector<std::thread> threads;
        // Each thread writes its own element and all are joined before the reading, so the vector
        // needs no lock.
        for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = glLog::GetLogger(); });
        for (auto& t : threads) t.join();
    }
    const auto& logger = glLog::GetLogger();
    ASSERT_TRUE(logger);
    for (const auto& l : seen) EXPECT_EQ(l, logger);
    EXPECT_EQ(&glLog::GetLogger(), &glLog::s_logger);
    EXPECT_EQ(logger->name(), "VXAi OFX");
    EXPECT_EQ(spdlog::get("VXAi OFX"), logger);
    EXPECT_EQ(logger->level(), spdlog::level::info);

    const fs::path logs = fs::path(std::getenv("VXAI_SHARED_DIR")) / "Logs";
    logger->info("first line {}", 1);
    logger->debug("not written");
    // Read without a flush, so an info line must reach the file as it is logged.
    std::ifstream in(logs / "VexmereAi-OFX.log");
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_TRUE(std::regex_search(line, std::regex(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[VXAi OFX\] \[info\] first line 1$)")))
        << line;
    EXPECT_FALSE(std::getline(in, line));

    // Past 5,242,880 bytes the file rotates, keeping four older files.
    const std::string text(1000, 'x');
    // A line takes about 1045 bytes, so 30000 make some 31 MB, more than five files hold, and the
    // oldest must be dropped.
    for (int i = 0; i < 30000; ++i) logger->info("{}", text);
    for (int i = 1; i <= 4; ++i) {
        const fs::path rotated = logs / ("VexmereAi-OFX." + std::to_string(i) + ".log");
        ASSERT_TRUE(fs::exists(rotated)) << rotated;
        EXPECT_LE(fs::file_size(rotated), 5242880u);
        // A file rotates when the next line would not fit, so it ends less than one line short of
        // the limit.
        EXPECT_GT(fs::file_size(rotated), 5242880u - 2000);
    }
    EXPECT_FALSE(fs::exists(logs / "VexmereAi-OFX.5.log"));
    EXPECT_LE(fs::file_size(logs / "VexmereAi-OFX.log"), 5242880u);
}

}  // namespace
