/*
 * Runs whole host-link operations against doubles of the Resolve program and the Premiere panel,
 * and judges them by the messages they post: boxes, popups and progress values. Reading drains the
 * bus on the calling thread and copies what has been kept, so a test with several stages clears
 * the application system wherever it counts afresh. Cancel and quit are tested with the operation
 * on a worker thread, where the appearance of argv.jsonl shows that the link program is running.
 */
#include "AppHarness.h"
#include "HostLinkTestSupport.h"

#include "app-context/context/LongRunningProcess.h"
#include "app-context/hostlinks/HostLinkSettings.h"
#include "app-context/hostlinks/HostLinkTasks.h"
#include "app-context/hostlinks/PremiereLink.h"

#include <VxaiTesting/TestHelpers.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace vxai {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class HostLinkTasks : public testing::QuaylineDoubleTest {
protected:
    std::vector<MessageBoxPars> Boxes() { return Posted<MessageBoxPars>(); }
    std::vector<msg::SpawnLongRunningProcess> Popups() { return Posted<msg::SpawnLongRunningProcess>(); }
    // Presses Cancel in the first popup once the link program has started.
    void CancelOnceStarted() {
        // A failed ASSERT leaves this helper but not the test that called it, so the caller still
        // reaches its worker.join().
        ASSERT_TRUE(testing::WaitForFile(tmp / "argv.jsonl"));
        std::vector<msg::SpawnLongRunningProcess> popups;
        // The popup is posted from the worker thread, so a single read could come too early. Every
        // call to Popups() drains the bus again, and the limit of 200 tries keeps a lost popup
        // from hanging the test.
        for (int i = 0; i < 200 && popups.empty(); ++i) popups = Popups();
        ASSERT_FALSE(popups.empty());
        LongRunningProcess::RequestStop(popups[0].processId);
    }
    std::vector<int> Progress() {
        std::vector<int> out;
        // Other kinds of update share this message type, so they are filtered out to leave the
        // plain series of values.
        for (const auto& p : Posted<msg::UpdateLongRunningProcess>())
            if (p.kind == msg::UpdateLongRunningProcess::eProgress) out.push_back(p.value);
        return out;
    }
};

TEST_F(HostLinkTasks, ResolveFetchHandsTheTimelineOver) {
    testing::WriteText(tmp / "source.json", R"({"Project Name": "Reel 5"})");
    testing::ScopedEnv mode("VXAI_QUAYLINE_MODE", "ok");
    testing::ScopedEnv vxx("VXAI_QUAYLINE_VXX", (tmp / "source.json").string());
    // An optional tells a callback that never ran from one that was handed a null JSON value.
    std::optional<json> got;
    // The result is read right after this returns, so the fetch must call back before it returns.
    FetchExchangeFromResolve(setup, [&](json&& j) { got = std::move(j); });
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)["Project Name"], "Reel 5");
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Popups().at(0).title, "Fetching from Resolve…");
    // The whole series is compared: a repeated, missing or extra step fails as well as a wrong
    // number.
    EXPECT_EQ(Progress(), (std::vector<int>{50, 100}));
}

TEST_F(HostLinkTasks, ResolveFetchFailuresShowTheirBox) {
    for (const char* m : {"silent", "badfile"}) {
        // Without this the box from the previous mode would still be counted, and the second round
        // would find two.
        harness.system(Target_App).clear();
        testing::ScopedEnv mode("VXAI_QUAYLINE_MODE", m);
        bool called = false;
        FetchExchangeFromResolve(setup, [&](json&&) { called = true; });
        EXPECT_FALSE(called) << m;
        const auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u) << m;
        EXPECT_EQ(boxes[0].title, "There was a problem communicating with Resolve!");
        if (std::string(m) == "badfile") {
            EXPECT_EQ(boxes[0].text, "The metadata file (" + (tmp / "bad.json").string() +
                                         ") could not be parsed! Please send it to tintwise.");
        }
    }
    // No temporary folder: a box, not the end of the process.
    setup.tmpFolder.clear();
    // Drops the "badfile" box, so the single box counted below belongs to the call without a
    // folder.
    harness.system(Target_App).clear();
    FetchExchangeFromResolve(setup, [](json&&) {});
    EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(HostLinkTasks, CancelEndsTheLinkProgram) {
    testing::ScopedEnv mode("VXAI_QUAYLINE_MODE", "sleep");
    testing::ScopedEnv vxx("VXAI_QUAYLINE_VXX", "/nonexistent");
    // Written on the worker thread and read after join(), which orders the two accesses without a
    // lock.
    bool called = false;
    std::thread worker([&] { FetchExchangeFromResolve(setup, [&](json&&) { called = true; }); });
    CancelOnceStarted();
    worker.join();
    EXPECT_FALSE(called);
    // A fetch that the user cancels ends quietly, with neither a callback nor a box.
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(HostLinkTasks, PremiereFetchThroughThePanel) {
    testing::WriteText(tmp / "source.vxx", R"({"Project Name": "Seq 1"} trailing)");
    const auto adobe = testing::MakeTempDir("adobe");
    auto settings = HostLinkSettings::Get();
    // Both paths point into a new, empty folder, so neither the extension nor the plug-in is found
    // there.
    settings.premiereExtensionDir = adobe / "ext";
    settings.premierePluginBundle = adobe / "VX Engine.plugin";
    HostLinkSettings::Set(settings);

    // Not installed: the missing-install box and no request.
    FetchExchangeFromPremiere(setup, false, [](json&&) {}, [] {}, [] {});
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Premiere Pro Extension / Plug-In missing or needs update!");
    EXPECT_TRUE(Popups().empty());

    // The double serves one request by default and then ends, which is what lets panel.wait()
    // below return. Its constructor waits for the port file, so url() is ready to use on the next
    // line.
    testing::PanelDouble panel("vxx:" + (tmp / "source.vxx").string());
    setup.panelUrl = panel.url();
    std::optional<json> got;
    // The installation is still missing, but true as the second argument lets the fetch go ahead
    // regardless.
    FetchExchangeFromPremiere(setup, true, [&](json&& j) { got = std::move(j); }, [] {}, [] {});
    ASSERT_TRUE(got);
    // The source file has text after its JSON value, so this also shows that a Premiere fetch
    // accepts such files.
    EXPECT_EQ((*got)["Project Name"], "Seq 1");
    // Waiting for the program's end first means that the log is complete when it is read. It is
    // then parsed as one JSON value, which works because a single request was logged.
    panel.wait();
    const json request = json::parse(testing::ReadText(panel.log()));
    // Each form field is logged as a list of values, hence the index.
    const std::string path = request["fields"]["Path"][0];
    EXPECT_EQ(fs::path(path).parent_path(), tmp);
    EXPECT_EQ(fs::path(path).extension(), ".vxx");
    // Rebuilding the body from the decoded path must give the raw body again, which proves that
    // the path survived encoding and decoding.
    EXPECT_EQ(request["body"], PremiereFetchBody(path));
}

TEST_F(HostLinkTasks, PremierePushFailureOffersTryAgain) {
    setup.panelUrl = "http://127.0.0.1:1/";  // nothing listens on port 1
    testing::WriteText(tmp / "push.json", "{}");
    FinishPushingPremiereJsonFile(setup, tmp / "push.json", [] {});
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // A refused connection is reported as Premiere not running, not as an extension that failed to
    // answer.
    EXPECT_EQ(boxes[0].title, "Premiere Not Running");
    ASSERT_TRUE(boxes[0].buttons);
    EXPECT_EQ(boxes[0].buttons->at(0).label, "Try Again");

    // Removes the failure box, so that the one box counted next is the outcome of the second push.
    harness.system(Target_App).clear();
    testing::PanelDouble panel("apply");
    setup.panelUrl = panel.url();
    FinishPushingPremiereJsonFile(setup, tmp / "push.json", [] {});
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].title, "Finished");
}

TEST_F(HostLinkTasks, ResolvePushReportsTheReply) {
    testing::WriteText(tmp / "push.json", "{}");
    testing::ScopedEnv mode("VXAI_QUAYLINE_MODE", "ok");
    FinishPushingResolveJSONFile(setup, true, {}, tmp / "push.json");
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Finished");
    EXPECT_EQ(Popups().at(0).title, "Syncing with Resolve…");
}

// A push once started is never interrupted: Cancel closes the popup, and the
// reply is still reported when it comes.
TEST_F(HostLinkTasks, ResolvePushCancelledAfterStartStillShowsItsReply) {
    testing::WriteText(tmp / "push.json", "{}");
    testing::ScopedEnv mode("VXAI_QUAYLINE_MODE", "sleep");
    // Leaves time for Cancel to arrive while the program is still running, yet lets it finish by
    // itself soon after.
    testing::ScopedEnv sleep("VXAI_QUAYLINE_SLEEP", "1.5");
    std::thread worker([&] { FinishPushingResolveJSONFile(setup, true, {}, tmp / "push.json"); });
    CancelOnceStarted();
    worker.join();
    const auto boxes = Boxes();
    // The double runs in the same mode as in CancelEndsTheLinkProgram, but here the callerless
    // reply must still produce its box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Finished");
    EXPECT_EQ(boxes[0].text, "Vexmere Ai has finished syncing with Resolve!");
}

// The processes whose command line holds `word`.
std::vector<int> ProcessesNaming(const std::string& word) {
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Process folders are named by digits alone: "1234" passes, while "self" is skipped. This
        // also makes the later stoi valid.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process may end between the listing and this open. The stream then yields nothing, the
        // line stays empty and the entry does not match.
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        // The kernel separates the arguments with zero bytes. A std::string built from iterators
        // keeps them, so the search covers the whole command line and not just the program name.
        const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (line.find(word) != std::string::npos) found.push_back(std::stoi(name));
    }
    return found;
}

// Quitting while the link program applies a push ends it and what it
// started, unlike Cancel (above): the push reports nothing, and no program
// is left running without a window. The program would sleep for a minute.
TEST_F(HostLinkTasks, QuittingEndsARunningPushAndItsLinkProgram) {
    testing::WriteText(tmp / "push.json", "{}");
    testing::ScopedEnv mode("VXAI_QUAYLINE_MODE", "sleep");
    testing::ScopedEnv sleep("VXAI_QUAYLINE_SLEEP", "60");
    std::thread worker([&] { FinishPushingResolveJSONFile(setup, true, {}, tmp / "push.json"); });
    // The result is kept and asserted after join(). Leaving the test here with the worker still
    // joinable would destroy a running std::thread, which ends the whole test process.
    const bool started = testing::WaitForFile(tmp / "argv.jsonl").has_value();
    // The push passes the folder after -t, so its unique name finds the link program. Checking now
    // that it is found gives the empty result at the end its meaning.
    EXPECT_FALSE(ProcessesNaming(tmp.string()).empty());
    LongRunningProcess::StopAll(true);
    worker.join();
    // Comes after join(), so the request to stop is still in force for as long as the push runs.
    LongRunningProcess::StopAll(false);
    ASSERT_TRUE(started);
    // Any other box is tolerated, and so is none; what must not appear is a report of success.
    for (const auto& box : Boxes()) EXPECT_NE(box.title, "Finished") << box.text;
    // Comparing with an empty list, rather than testing empty(), prints the ids of leftover
    // processes on failure.
    EXPECT_EQ(ProcessesNaming(tmp.string()), std::vector<int>{});
}

TEST_F(HostLinkTasks, DeferredOperations) {
    int ran = 0;
    // The four entries are copies of one function, but the capture by reference makes them share
    // `ran`.
    std::vector<std::function<void()>> ops(4, [&] { ++ran; });
    EXPECT_EQ(RunDeferredOperations(ops, "Preparing LUTs for Resolve sync…"), DeferredRun::Done);
    EXPECT_EQ(ran, 4);
    // Progress is the share of finished operations in percent: with four of them, each adds 25.
    EXPECT_EQ(Progress(), (std::vector<int>{25, 50, 75, 100}));

    harness.system(Target_App).clear();
    std::vector<std::function<void()>> failing = {[&] { ++ran; }, [] { throw std::runtime_error("disk full"); },
                                                  [&] { ++ran; }};
    EXPECT_EQ(RunDeferredOperations(failing, "Preparing Show Looks for Premiere sync…"), DeferredRun::Failed);
    // The count goes from 4 to 5, so the first operation ran, the second threw and the third was
    // skipped.
    EXPECT_EQ(ran, 5);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("disk full"), std::string::npos);

    std::vector<std::function<void()>> none;
    harness.system(Target_App).clear();
    // An empty list counts as done and opens no popup, and the clear() above keeps earlier popups
    // out of that check.
    EXPECT_EQ(RunDeferredOperations(none, "x"), DeferredRun::Done);
    EXPECT_TRUE(Popups().empty());
}

}  // namespace
}  // namespace vxai
