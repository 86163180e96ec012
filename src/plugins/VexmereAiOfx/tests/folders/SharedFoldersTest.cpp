/*
 * Checks which folder getX02Path returns for a kind of X02PATH, and whether that folder exists
 * afterwards. The tests each build a temporary directory and point VXAI_SHARED_DIR into it with a
 * ScopedEnv, which has to happen before the first call. They then compare the returned string and
 * the state of the disk, for roots that can be made, for files in the place of folders and for a
 * root that cannot be made.
 */
#include "PluginLog.h"

#include "VxaiTesting/TestEnvironment.h"
#include "VxaiTesting/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Reads the variable at each call, so the result follows the ScopedEnv in force.
std::string Root() {
    std::string root = std::getenv("VXAI_SHARED_DIR");
    return root + "/";
}

TEST(GetX02PathTest, EveryKindUnderTheSharedRoot) {
    const fs::path shared = vxai::testing::MakeTempDir("x02") / "VexmereAi";
    vxai::testing::ScopedEnv env("VXAI_SHARED_DIR", shared.string());
    // The empty folder means the root itself with its trailing slash; 9 and -1 expect the same
    // answer as 0.
    const struct {
        int kind;
        const char* folder;
    } cases[] = {{0, ""},
                 {1, "User-references"},
                 {2, "User-showlooks"},
                 {3, "vxai-references"},
                 {4, "vxai-showlooks"},
                 {5, "vxai-shared"},
                 {6, "vxai-shared/Vexmere_X01s"},
                 {7, "Logs"},
                 {8, "Configs"},
                 {9, ""},
                 {-1, ""}};
    for (const auto& c : cases) {
        const std::string path = getX02Path(static_cast<X02PATH>(c.kind));
        EXPECT_EQ(path, Root() + c.folder) << c.kind;
        EXPECT_TRUE(fs::is_directory(path)) << c.kind;
    }
}

TEST(GetX02PathTest, AFileWhereAFolderShouldBeIsReturnedAsItIs) {
    const fs::path shared = vxai::testing::MakeTempDir("x02file");
    vxai::testing::ScopedEnv env("VXAI_SHARED_DIR", shared.string());
    std::ofstream(shared / "Configs") << "not a folder";
    EXPECT_EQ(getX02Path(Configs), shared.string() + "/Configs");
    EXPECT_TRUE(fs::is_regular_file(shared / "Configs"));
    // Below that file nothing can be made: the empty path.
    std::ofstream(shared / "vxai-shared") << "not a folder";
    EXPECT_EQ(getX02Path(SharedX01s), "");
}

TEST(GetX02PathTest, ARootThatCannotBeMadeGivesEmptyPaths) {
    const fs::path base = vxai::testing::MakeTempDir("x02root");
    std::ofstream(base / "blocker") << "a file";
    vxai::testing::ScopedEnv env("VXAI_SHARED_DIR", (base / "blocker" / "VexmereAi").string());
    // The blocker is a regular file, so neither the root nor a folder below it can be created.
    for (int kind : {0, 1, 6, 7, 9}) EXPECT_EQ(getX02Path(static_cast<X02PATH>(kind)), "") << kind;
}

TEST(GetX02PathTest, AMissingRootIsMade) {
    const fs::path shared = vxai::testing::MakeTempDir("x02missing") / "not" / "yet" / "there";
    vxai::testing::ScopedEnv env("VXAI_SHARED_DIR", shared.string());
    // One call has to create the three missing levels of the root and both levels of the X01
    // folder.
    EXPECT_EQ(getX02Path(SharedX01s), shared.string() + "/vxai-shared/Vexmere_X01s");
    EXPECT_TRUE(fs::is_directory(shared / "vxai-shared" / "Vexmere_X01s"));
}

}  // namespace
