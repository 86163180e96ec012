/*
 * Supplies the main() for test programs, along with the folder and command helpers that tests
 * call. main() settles on one temporary root, points HOME, the XDG folders and the VXAI variables
 * below it or at the build's folders, and only then starts logging and GoogleTest. The helpers
 * read g_root or the environment at call time, so calls made during static initialization would
 * come before that setup.
 */
#include "VxaiTesting/TestEnvironment.h"

#include "Util/Log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace vxai::testing {

namespace {
std::filesystem::path g_root;

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as unset.
    return v && *v ? v : fallback;
}
}  // namespace

const std::filesystem::path& TestRoot() { return g_root; }

std::filesystem::path MakeTempDir(const std::string& prefix) {
    std::string pattern = (g_root / (prefix + "_XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so afterwards pattern holds the real folder name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    return pattern;
}

std::filesystem::path OutputDir(const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(EnvOr("VXAI_TEST_OUTPUT_DIR", VXAI_TEST_OUTPUT_ROOT)) / name;
    std::filesystem::create_directories(dir);
    return dir;
}

std::filesystem::path BinDir() { return EnvOr("VXAI_BIN_DIR", "."); }
std::filesystem::path SourceDir() { return EnvOr("VXAI_SOURCE_DIR", "."); }

CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    int status = pclose(pipe);
    // A command ending with "exit 3" gives 3; one killed by a signal gives -1, the same value as
    // when popen fails.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace vxai::testing

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    // Death tests re-run this program in a child: the child reuses its parent's
    // root (handed down through VXAI_TEST_ROOT) and leaves removing it to the parent.
    bool ownsRoot = false;
    if (const char* inherited = std::getenv("VXAI_TEST_ROOT"); inherited && fs::is_directory(inherited)) {
        vxai::testing::g_root = inherited;
    } else {
        std::string pattern = (fs::temp_directory_path() / "vxai_test_XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            return 2;
        }
        vxai::testing::g_root = pattern;
        ownsRoot = true;
        setenv("VXAI_TEST_ROOT", pattern.c_str(), 1);
    }
    const fs::path& root = vxai::testing::g_root;
    for (const char* sub : {"home", "data", "cache", "config", "shared"})
        fs::create_directories(root / sub);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("VXAI_SHARED_DIR", (root / "shared").c_str(), 1);
    // The build's folders, known when this library was compiled; the environment wins.
    setenv("VXAI_BIN_DIR", VXAI_TEST_BIN_DIR, 0);
    setenv("VXAI_SOURCE_DIR", VXAI_TEST_SOURCE_DIR, 0);
    setenv("VXAI_BUILD_RESOURCE_DIR", VXAI_TEST_RESOURCE_DIR, 0);
    // Must follow the line above, which guarantees a value here: an override of the build's
    // resource folder thus becomes this default too.
    setenv("VXAI_RESOURCE_DIR", std::getenv("VXAI_BUILD_RESOURCE_DIR"), 0);

    vxai::LogSettings log;
    log.consoleToStderr = true;  // death tests read what a dying check logged
    vxai::InitializeLogging(log);
    testing::InitGoogleMock(&argc, argv);
    // Set after the command line is parsed, so it overrides a death test style given there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int rc = RUN_ALL_TESTS();
    if (ownsRoot) {
        // With an error_code, remove_all reports a failed removal without throwing, so the tests'
        // result is still returned.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    return rc;
}
