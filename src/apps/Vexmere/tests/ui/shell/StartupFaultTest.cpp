// A folder that cannot be made at start-up is named in a box and ends the
// start-up with exit code 1. Each case runs the real start-up sequence with the
// Qt UI in a fresh child process (one QApplication per process).

#include "UiHarness.h"

#include "app-context/context/AppContext.h"
#include "app-context/context/Startup.h"
#include "ui/widgets/ApplicationPaths.h"
#include "ui/shell/QtUI.h"

#include "Util/Filesystem.h"
#include "VxaiTesting/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

using namespace vxai::testing;
namespace fs = std::filesystem;

namespace {

bool OneBoxNaming(const ScriptedPrompter& prompter, const std::string& part) {
    return prompter.boxes().size() == 1 && prompter.boxes()[0].text.find(part) != std::string::npos;
}

// Exit codes: 1 when the start-up failed as it should, with the box; others name what went wrong.
[[noreturn]] void StartWith(bool lutFolderIsAFile, bool tempFolderIsAFile) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The child shares the test program's folders: its faults go into folders of its own.
    const fs::path shared = MakeTempDir("shared");
    setenv("VXAI_SHARED_DIR", shared.c_str(), 1);
    const fs::path tmp = MakeTempDir("tmp");
    setenv("TMPDIR", tmp.c_str(), 1);
    fs::create_directories(vxai::SharedLookFolder());
    if (lutFolderIsAFile) std::ofstream(vxai::vxai_app_shared_path() / "User-lut") << "x";
    ScriptedPrompter prompter;
    vxai::ScopedPrompter use(prompter);
    std::optional<vxai::AppContext> storage;
    char name[] = "VexmereV3";
    char* argv[] = {name, nullptr};
    int argc = 1;
    try {
        vxai::SetupAppContext(storage, argc, argv, nullptr, nullptr, vxai::QtStartupParts());
    } catch (const vxai::FolderUnavailable&) {
        std::_Exit(OneBoxNaming(prompter, "User-lut") ? 1 : 3);
    }
    if (lutFolderIsAFile) std::_Exit(4);
    if (tempFolderIsAFile) std::ofstream(tmp / ("Vexmere-" + std::to_string(geteuid()))) << "x";
    const int code = storage->getUI()->exec();
    const bool named = OneBoxNaming(prompter, "Vexmere-");
    storage.reset();
    std::_Exit(code == 1 && named ? 1 : 5);
}

using StartupFaultDeathTest = ::testing::Test;

TEST_F(StartupFaultDeathTest, AFileInPlaceOfTheLutFolderEndsStartUpWithABox) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartWith(true, false), ::testing::ExitedWithCode(1), "");
}

TEST_F(StartupFaultDeathTest, AnUnusableTemporaryFolderEndsTheUiWithABox) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartWith(false, true), ::testing::ExitedWithCode(1), "");
}

}  // namespace
