#pragma once
// The fixture of the general controller's project tests: the harness with the
// real general system and controller, every UI channel recorded, the
// preferences file and all media inside the test's own temporary folder.

#include "AppHarness.h"

#include "app-context/general/AppGeneralControl.h"
#include "app-context/commands/CommandHistory.h"
#include "app-context/prefs/Preferences.h"
#include "project-state/ProjectState.h"

#include <VxaiTesting/TestEnvironment.h>
#include <VxaiTesting/TestHelpers.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vxai::testing {

namespace fs = std::filesystem;

class GenProjectTest : public ::testing::Test {
protected:
    GenProjectTest() : h(Options()) {}
    explicit GenProjectTest(AppHarness::Options options) : h(std::move(options)) {}

    static AppHarness::Options Options() {
        AppHarness::Options options;
        options.realGeneral = true;
        return options;
    }

    void SetUp() override {
        tmp = MakeTempDir("genproject");
        Preferences::s_prefPath = tmp / "config" / kPreferencesFileName;
        h.recorder().recordAll(h.facade(), dialogsOpen);
    }
    void TearDown() override { Preferences::s_prefPath.reset(); }

    // Delivers `payload` to the general system and everything that follows.
    template <typename T>
    void send(T payload) {
        SendToAppAsync(Message{Target_App, std::move(payload)}, 0);
        h.drainBus();
    }

    // A short clip made by ffmpeg (the same one for the same name).
    fs::path clip(const std::string& name) {
        const fs::path out = tmp / "media" / name;
        if (fs::exists(out)) return out;
        fs::create_directories(out.parent_path());
        const auto r = RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x36:rate=25 -t 0.4 "
                                  "-pix_fmt yuv420p '" +
                                  out.string() + "' 2>&1");
        EXPECT_EQ(r.status, 0) << r.out;
        return out;
    }

    void importMedia(std::vector<fs::path> paths) { send(uievent::MenuFileImportMedia{std::move(paths)}); }
    void save(const fs::path& path) { send(uievent::MenuFileSaveProject{path, {}}); }
    void open(const fs::path& path) { send(uievent::MenuFileOpen{path}); }

    // False: the channels of popups and dialogs are left unbound, as when all are closed.
    bool dialogsOpen = true;

    ProjectState& project() { return h.context().getProjectState(); }
    std::vector<const Shot*> shots() {
        std::vector<const Shot*> all;
        ForEachShotApplyFunConst(project().timeline, [&](const Shot& s) { all.push_back(&s); });
        return all;
    }
    const std::vector<MessageBoxPars>& boxes() { return h.ui().shownBoxes(); }
    std::vector<std::string> boxTitles() {
        std::vector<std::string> titles;
        for (const auto& b : boxes()) titles.push_back(b.title);
        return titles;
    }
    int channelCalls(const std::string& name) {
        int n = 0;
        for (const auto& c : h.recorder().calls()) n += c.channel == name;
        return n;
    }

    // Runs a Python check (the script's text) with /usr/bin/python3 and the
    // given arguments; its output, which a passing check ends with "ok".
    std::string python(const std::string& script, const std::vector<std::string>& args) {
        const fs::path file = tmp / "check.py";
        std::ofstream(file) << script;
        std::string command = "/usr/bin/python3 '" + file.string() + "'";
        for (const auto& a : args) command += " '" + a + "'";
        return RunCommand(command + " 2>&1").out;
    }

    AppHarness h;
    fs::path tmp;
};

}  // namespace vxai::testing
