/*
 * Tests the life of a temporary folder that is tied to an object: a private folder with a unique
 * name is made under TMPDIR, hands out numbered paths, and is deleted with its content when the
 * object goes. The fixture points TMPDIR at a folder of its own, so a test can check what was
 * created there and that nothing remains. Names must differ between objects and between threads.
 * If no folder can be made, the process ends with a message.
 */
#include "VxaiTesting/TestHelpers.h"

#include "Util/ScopedDirInTemp.h"
#include "VxaiTesting/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using vxai::testing::ScopedEnv;

namespace {

class ScopedDirInTempTest : public ::testing::Test {
protected:
    // temp must be declared before tmpdir, which reads it during initialisation.
    fs::path temp = vxai::testing::MakeTempDir("tmpdir");
    ScopedEnv tmpdir{"TMPDIR", temp.string()};
};

TEST_F(ScopedDirInTempTest, MakesPrivateDistinctFoldersUnderTmpdir) {
    const std::string prefix = "vxai_tmp_" + std::to_string(getpid()) + "_";
    vxai::ScopedDirInTemp a;
    vxai::ScopedDirInTemp b;
    EXPECT_NE(a.path(), b.path());
    // The list holds pointers because a braced list of the objects themselves would copy them.
    for (const auto* dir : {&a, &b}) {
        EXPECT_TRUE(dir->path().is_absolute());
        EXPECT_EQ(dir->path().parent_path(), temp);
        EXPECT_EQ(dir->path().filename().string().rfind(prefix, 0), 0u) << dir->path();
        struct stat info{};
        ASSERT_EQ(stat(dir->path().c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // The mask strips the file type from st_mode and leaves the permission bits, which must be
        // exactly those of the owner.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << "others may not enter or pre-create it";
    }
    // Names: <pid>_<seconds>_<counter>_<random>; the counters of two folders differ.
    auto counter = [](const fs::path& p) {
        std::string name = p.filename().string();
        // The counter stands between the last two underscores: in "vxai_tmp_12_34_5_678" end is
        // the one before 678 and start is just behind the one before 5, which gives 5.
        std::size_t end = name.rfind('_');
        std::size_t start = name.rfind('_', end - 1) + 1;
        return std::stoi(name.substr(start, end - start));
    };
    // The counter is shared by the objects of the process, and nothing else makes a folder between
    // a and b, so the difference is exactly 1.
    EXPECT_EQ(counter(b.path()), counter(a.path()) + 1);
}

TEST_F(ScopedDirInTempTest, NewPathsAreNumberedPerFolderAndCreateNothing) {
    vxai::ScopedDirInTemp a;
    vxai::ScopedDirInTemp b;
    // Each object numbers its own paths from 1 and advances with every call, whether or not a file
    // is made. The extension may come with or without its dot, and an empty one adds no dot.
    EXPECT_EQ(a.newPathInDir("png"), (a.path() / "1.png").string());
    EXPECT_EQ(b.newPathInDir("png"), (b.path() / "1.png").string());
    EXPECT_EQ(a.newPathInDir(".jpg"), (a.path() / "2.jpg").string());
    EXPECT_EQ(a.newPathInDir(""), (a.path() / "3").string());
    EXPECT_TRUE(fs::is_empty(a.path()));
    EXPECT_TRUE(fs::is_empty(b.path()));
}

TEST_F(ScopedDirInTempTest, DestructionRemovesTheFolderWithItsContent) {
    // The path is kept outside the block, since the object is gone by the time it is checked.
    fs::path kept;
    {
        vxai::ScopedDirInTemp dir;
        kept = dir.path();
        std::ofstream(dir.newPathInDir("txt")) << "data";
        fs::create_directories(dir.path() / "nested" / "deeper");
        std::ofstream(dir.path() / "nested" / "deeper" / "f") << "x";
        // Without write permission on this folder an ordinary user cannot delete "f", so the
        // clean-up has to cope with that.
        fs::permissions(dir.path() / "nested" / "deeper", fs::perms::owner_read | fs::perms::owner_exec);
        // The link points to the folder that contains the whole tree; following it would delete
        // temp itself, which is checked after the block.
        fs::create_symlink(temp, dir.path() / "link-out");  // removed, not followed
    }
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_TRUE(fs::is_directory(temp));

    // Capturing starts only now, so the check below covers the second folder alone.
    vxai::testing::LogCapture log(spdlog::level::warn);
    {
        vxai::ScopedDirInTemp dir;
        fs::remove_all(dir.path());  // someone else was first: no error
    }
    EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
}

TEST_F(ScopedDirInTempTest, ManyThreadsGetDistinctFolders) {
    constexpr int kThreads = 8, kEach = 25;
    std::vector<std::vector<fs::path>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread keeps its 25 folders until it ends, so a name cannot come back merely
            // because its folder was already removed.
            std::vector<std::unique_ptr<vxai::ScopedDirInTemp>> dirs;
            for (int i = 0; i < kEach; ++i) {
                dirs.push_back(std::make_unique<vxai::ScopedDirInTemp>());
                seen[t].push_back(dirs.back()->path());
            }
        });
    }
    for (auto& t : threads) t.join();
    std::set<fs::path> all;
    for (const auto& list : seen) all.insert(list.begin(), list.end());
    // The set merges equal paths, so one duplicate would bring the count below 200.
    EXPECT_EQ(all.size(), std::size_t(kThreads * kEach));
    EXPECT_TRUE(fs::is_empty(temp)) << "every folder went with its object";
}

using ScopedDirInTempDeathTest = ScopedDirInTempTest;

// The environment is changed inside the dying statement: the death-test child
// re-runs the program from the start and needs a usable TMPDIR itself.
TEST_F(ScopedDirInTempDeathTest, AnUnusableTemporaryFolderEndsTheProcess) {
    // GoogleTest runs suites whose names end in DeathTest first, and the alias gives this one such
    // a name; its child processes are thus started before the test with many threads. A plain file
    // as TMPDIR makes the lookup of the temporary folder fail, whereas /proc passes it and fails
    // only when the folder is made.
    const fs::path file = temp / "not-a-folder";
    std::ofstream(file) << "x";
    EXPECT_DEATH(
        {
            setenv("TMPDIR", file.c_str(), 1);
            vxai::ScopedDirInTemp();
        },
        "Assertion failed: fs::temp_directory_path failed, condition: !ec in .*ScopedDirInTemp");
    // /proc refuses new folders even to root.
    EXPECT_DEATH(
        {
            setenv("TMPDIR", "/proc", 1);
            vxai::ScopedDirInTemp();
        },
        "Can't create unique temporary directory in /proc");
}

}  // namespace
