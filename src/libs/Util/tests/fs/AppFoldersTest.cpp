/*
 * Pins down where the platform and application folders lie, and which lookups create them. Each
 * test builds a Machine with a temporary root and its own HOME, then overrides the XDG variables
 * or VXAI_SHARED_DIR through ScopedEnv before calling the path functions. The environment belongs
 * to the whole process, so variables are set before any thread starts and stay in force while the
 * ScopedEnv objects live. Platform lookups only compute a path, while the shared, log and utility
 * lookups also make the folder or throw.
 */
#include "VxaiTesting/TestHelpers.h"

#include "Util/Filesystem.h"
#include "VxaiTesting/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using vxai::testing::ScopedEnv;

namespace {

// One machine: HOME and the XDG variables as a session would have them.
struct Machine {
    // Members are initialised in the order of declaration: home needs root, and homeEnv needs
    // home. The home folder is only named here and not created.
    fs::path root = vxai::testing::MakeTempDir("machine");
    fs::path home = root / "home";
    ScopedEnv homeEnv{"HOME", home.string()};
};

TEST(AppFoldersTest, PlatformFoldersFollowXdgVariablesAndDefaults) {
    struct Case {
        const char* name;
        // nullopt unsets the variable, which is a different case from setting it to an empty
        // string; both must lead to the default.
        std::optional<std::string> value;  // "$HOME" stands for the home folder
        fs::path (*folder)();
        std::string expectedBelowHome;  // empty: expected is the value itself
    };
    const Case cases[] = {
        {"XDG_DATA_HOME", std::nullopt, vxai::os_app_support_path, ".local/share"},
        {"XDG_DATA_HOME", std::nullopt, vxai::os_app_shared_path, ".local/share"},
        {"XDG_CACHE_HOME", std::nullopt, vxai::os_app_local_path, ".cache"},
        {"XDG_CONFIG_HOME", std::nullopt, vxai::os_app_config_path, ".config"},
        {"XDG_DATA_HOME", "", vxai::os_app_support_path, ".local/share"},
        {"XDG_CACHE_HOME", "relative/cache", vxai::os_app_local_path, ".cache"},  // relative: ignored
        {"XDG_DATA_HOME", "/somewhere/data", vxai::os_app_support_path, ""},
        {"XDG_CACHE_HOME", "/somewhere/cache", vxai::os_app_local_path, ""},
        {"XDG_CONFIG_HOME", "/somewhere/config", vxai::os_app_config_path, ""},
        {"XDG_CONFIG_HOME", "~/cfg", vxai::os_app_config_path, "cfg"},
    };
    Machine machine;
    for (const Case& c : cases) {
        // The override lives for one pass of the loop, so one row's value does not carry over into
        // the next.
        ScopedEnv env(c.name, c.value);
        // A row with an empty expectedBelowHome must have a value, because it is dereferenced
        // here.
        fs::path expected = c.expectedBelowHome.empty() ? fs::path(*c.value) : machine.home / c.expectedBelowHome;
        EXPECT_EQ(c.folder(), expected) << c.name << "=" << c.value.value_or("(unset)");
        EXPECT_FALSE(fs::exists(expected)) << "platform folders are never created";
    }
}

TEST(AppFoldersTest, ApplicationFoldersAreMadeWithTheirParents) {
    Machine machine;
    ScopedEnv data("XDG_DATA_HOME", (machine.root / "data").string());
    // Without this, a VXAI_SHARED_DIR in the caller's session would move the folders away from the
    // data folder expected below.
    ScopedEnv sharedUnset("VXAI_SHARED_DIR", std::nullopt);

    // Nothing exists yet: the utility folder brings the shared folder with it.
    const fs::path shared = machine.root / "data" / "VexmereAi";
    EXPECT_EQ(vxai::vxai_app_util_path(), shared / "vxai-shared");
    EXPECT_TRUE(fs::is_directory(shared / "vxai-shared"));
    EXPECT_EQ(vxai::vxai_app_shared_path(), shared);
    EXPECT_EQ(vxai::vxai_app_log_path(), shared / "Logs");
    EXPECT_TRUE(fs::is_directory(shared / "Logs"));
    // By default the per-user and the shared folder are the same path, both below XDG_DATA_HOME;
    // they part once VXAI_SHARED_DIR is set.
    EXPECT_EQ(vxai::vxai_app_per_user_path(), machine.root / "data" / "VexmereAi");

    // VXAI_SHARED_DIR moves the shared folder (with "~" expanded), not the per-user one.
    ScopedEnv sharedSet("VXAI_SHARED_DIR", "~/team/shared");
    const fs::path moved = machine.home / "team" / "shared";
    EXPECT_EQ(vxai::vxai_app_log_path(), moved / "Logs");
    EXPECT_TRUE(fs::is_directory(moved / "Logs"));
    EXPECT_EQ(vxai::vxai_app_util_path(), moved / "vxai-shared");
    EXPECT_EQ(vxai::vxai_app_per_user_path(), machine.root / "data" / "VexmereAi");
}

TEST(AppFoldersTest, ARefusedFolderRaisesTheFilesystemError) {
    Machine machine;
    const fs::path file = machine.root / "plain-file";
    // The unnamed stream is closed at the end of the statement, so the file is complete before the
    // lookups run.
    std::ofstream(file) << "x";
    // No folder can be made below a plain file, not even by root, so the failure does not depend
    // on permissions.
    ScopedEnv shared("VXAI_SHARED_DIR", (file / "shared").string());
    EXPECT_THROW(vxai::vxai_app_shared_path(), fs::filesystem_error);
    EXPECT_THROW(vxai::vxai_app_log_path(), fs::filesystem_error);
    EXPECT_THROW(vxai::vxai_app_util_path(), fs::filesystem_error);
    EXPECT_TRUE(fs::is_regular_file(file));
}

TEST(AppFoldersTest, ConcurrentCreationOfOneFolderSucceedsEverywhere) {
    Machine machine;
    // Three levels are missing, so the threads race for the parents as well as for the last
    // folder.
    ScopedEnv shared("VXAI_SHARED_DIR", (machine.root / "a" / "b" / "c").string());
    constexpr int kThreads = 8;
    // Both vectors have their full size before the threads start and each thread writes only its
    // own index, so no lock is needed.
    std::vector<fs::path> results(kThreads);
    std::vector<std::string> errors(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            // An exception that leaves a thread's function ends the whole program, so it is kept
            // as text and checked after the join.
            try {
                // Odd threads ask for the utility folder and even ones for the log folder: four
                // callers for each, all below the same new parent.
                results[i] = i % 2 ? vxai::vxai_app_util_path() : vxai::vxai_app_log_path();
            } catch (const std::exception& e) {
                errors[i] = e.what();
            }
        });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(errors[i], "");
        EXPECT_EQ(results[i], machine.root / "a" / "b" / "c" / (i % 2 ? "vxai-shared" : "Logs"));
    }
}

TEST(AppFoldersTest, TildeExpansion) {
    Machine machine;
    const std::string home = machine.home.string();
    struct Case {
        std::string in, out;
    };
    // Only a leading "~" that stands alone or is followed by "/" is replaced. "~/" keeps its
    // slash, and "~user" is left as it is.
    const Case cases[] = {
        {"~", home},           {"~/", home + "/"},       {"~/a/b", home + "/a/b"},
        {"~user/a", "~user/a"}, {"/abs/~/x", "/abs/~/x"}, {"", ""},
        {"rel/~", "rel/~"},
    };
    for (const Case& c : cases) EXPECT_EQ(vxai::expand_tilde(c.in), c.out) << c.in;
    // With no HOME there is nothing to put in, so the text must come back unchanged.
    ScopedEnv noHome("HOME", std::nullopt);
    EXPECT_EQ(vxai::expand_tilde("~/a"), "~/a");
}

}  // namespace
