// Which channels the UI must have bound, and the channels of dialogs that
// may be closed when the core calls them.

#include "AppHarness.h"

#include "app-context/context/Startup.h"
#include "ui/shell/HeadlessShell.h"

#include "VxaiTesting/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <thread>

using namespace vxai::testing;
using vxai::AppToUI;

namespace {

TEST(ChannelBindingTest, PopupAndDialogChannelsAreTheOnlyOnesLeftUnboundByACompleteUI) {
    AppHarness h;
    AppToUI& ui = h.facade();
    // Nothing bound yet: every late-bound channel except the popups' and
    // dialogs' is missing; announcements need no listener.
    const auto missing = ui.unboundChannels();
    EXPECT_EQ(missing.front(), "updateShowLookIntensityFn");
    EXPECT_EQ(missing.back(), "statusBarFieldFn");
    for (const char* notListed : {"activeShotChanged", "syncFinishedFn", "colorTuneNextGroupFn", "lookActivated"})
        EXPECT_EQ(std::count(missing.begin(), missing.end(), notListed), 0) << notListed;
    EXPECT_TRUE(AppToUI::IsBoundWhileOpen("lastSyncTimesFn"));
    EXPECT_FALSE(AppToUI::IsBoundWhileOpen("showTabFn"));

    std::vector<std::unique_ptr<vxai::Subscription>> bindings;
    bindings.push_back(ui.statusBarFieldFn.bind([](vxai::StatusbarField, const std::string&) {}));
    const auto fewer = ui.unboundChannels();
    EXPECT_EQ(fewer.size(), missing.size() - 1);
    EXPECT_EQ(std::count(fewer.begin(), fewer.end(), "statusBarFieldFn"), 0);
}

TEST(ChannelBindingTest, SyncFinishedFromAPoolThreadReachesTheDialogOnlyWhileItIsOpen) {
    AppHarness h;
    AppToUI& ui = h.facade();
    // Dialog closed: the report is dropped on the main thread, nothing ends.
    std::thread([] { vxai::PostSyncFinished(true); }).join();
    EXPECT_EQ(h.drainBus(), 1u);

    std::vector<std::pair<bool, bool>> calls;  // (success, on the main thread)
    auto binding = ui.syncFinishedFn.bind([&](bool ok) { calls.emplace_back(ok, AppToUI::IsMainThread()); });
    std::thread([] { vxai::PostSyncFinished(false); }).join();
    EXPECT_TRUE(calls.empty());  // not called on the pool thread
    EXPECT_EQ(h.drainBus(), 1u);
    EXPECT_EQ(calls, (std::vector<std::pair<bool, bool>>{{false, true}}));

    binding.reset();  // dialog closed between the report and its delivery
    vxai::PostSyncFinished(true);
    EXPECT_EQ(h.drainBus(), 1u);
    EXPECT_EQ(calls.size(), 1u);

    vxai::CallIfBound(ui.lastSyncTimesFn, std::int64_t{1}, std::int64_t{2});  // closed: nothing
}

TEST(ChannelBindingTest, PreferencesReadOffTheMainThreadAreReported) {
    AppHarness h;
    LogCapture log;
    (void)h.facade().getPreferences();
    EXPECT_FALSE(log.has("Preferences read off the main thread"));
    std::thread([&] { (void)h.facade().getPreferences(); }).join();
    EXPECT_TRUE(log.has("error: Preferences read off the main thread"));
}

// The real start-up sequence installs the process-wide message receiver
// (once per process): run it in a fresh child. No message is handled before
// the event loop runs, so what is bound after set-up is what the first
// message finds; the loop then runs and handles it.
// Start-up as the program runs it; exits 0 when nothing the core calls was
// left unbound and the loop ran to a normal end.
[[noreturn]] void StartHeadlessAndCheckBindings() {
    ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
    ScopedEnv quit("VXAI_HEADLESS_QUIT_AFTER_MS", "0");
    std::optional<vxai::AppContext> storage;
    char name[] = "VexmereV3";
    char* argv[] = {name, nullptr};
    int argc = 1;
    vxai::SetupAppContext(storage, argc, argv, nullptr, nullptr, vxai::HeadlessStartupParts());
    const auto unbound = storage->getAppToUI()->unboundChannels();
    for (const auto& channel : unbound) std::fprintf(stderr, "unbound at start: %s\n", channel.c_str());
    const int code = vxai::RunMainLoop(*storage);
    storage.reset();
    std::_Exit(unbound.empty() && code == 0 ? 0 : 1);
}

using StartupBindingDeathTest = ::testing::Test;

TEST(StartupOrderTest, TheProgramRegistersItsSevenSystemsInStartUpOrder) {
    vxai::AppContext context;
    LogCapture log(spdlog::level::info);
    for (const auto& registration : vxai::HeadlessStartupParts().registrations) EXPECT_TRUE(registration(&context));
    std::vector<std::string> registered;
    for (const auto& line : log.lines())
        if (line.rfind("info: Registered system ", 0) == 0) registered.push_back(line.substr(24));
    EXPECT_EQ(registered, (std::vector<std::string>{"Target_Player", "Target_Grading", "Target_App",
                                                     "Target_FrameAnalysis", "Target_UI", "Target_ImportExport",
                                                     "Target_AiRef"}));
}

TEST_F(StartupBindingDeathTest, EveryChannelTheCoreCallsIsBoundBeforeTheFirstMessage) {
    EXPECT_EXIT(StartHeadlessAndCheckBindings(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
