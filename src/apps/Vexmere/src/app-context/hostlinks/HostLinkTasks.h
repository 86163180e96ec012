#pragma once
// The exchanges with the hosts as they run on a thread-pool worker: fetching
// the host timeline exchange file from DaVinci Resolve (link program) or
// Premiere Pro (panel), applying a written push file, and running the
// deferred file exports of a push. Progress shows in the long-running process
// popup; every outcome reaches the user as a message box posted to the
// general system. Nothing here touches the project: what a task needs is
// taken on the main thread (HostLinkSetup) and results travel back as
// messages or through the caller's sink.

#include "app-context/context/MessageBox.h"
#include "app-context/hostlinks/PremiereRequests.h"
#include "project-state/ProjectSettings.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vxai {

struct HostLinkSetup {
    std::filesystem::path linkProgram;           // the Resolve link program
    std::filesystem::path tmpFolder;             // tmpDirectory()
    std::string panelUrl;                        // PremierePanelUrl()
    std::function<bool()> isPremiereRunning;     // may be empty
    std::function<void()> openProjectSettings;   // box D's "OK", on the main thread; may be empty
};

// Posts the box to the general system.
void PostMessageBox(MessageBoxPars box);

// Gets the exchange JSON of a fetch, on the worker, after the popup closed.
using ExchangeSink = std::function<void(nlohmann::json&&)>;

// Runs the link program in fetch mode (10-minute limit, killed on Cancel),
// reads its reply and the exchange file; hands the JSON to `sink`, or shows
// the box of the failure ("timed out" after the limit). A Cancel ends it
// without a box.
void FetchExchangeFromResolve(const HostLinkSetup& setup, const ExchangeSink& sink);

// Asks the panel to write a new "<uuid>.vxx" into the temporary folder and
// reads it. Unless `skipInstallCheck`, a missing or outdated installation
// shows the missing-install box ("Fetch" runs `fetchAnyway`) and stops. A
// failed request shows the error box, whose "Try Again" runs `tryAgain`.
void FetchExchangeFromPremiere(const HostLinkSetup& setup, bool skipInstallCheck, const ExchangeSink& sink,
                               std::function<void()> fetchAnyway, std::function<void()> tryAgain);

// Runs the link program in push mode on a written push file and shows box S
// or F (or the timed-out box after the 10-minute limit). Cancel in the popup
// stops the waiting only: the program is not interrupted, and its reply is
// still shown. An empty path does nothing. True when the host applied it.
bool FinishPushingResolveJSONFile(const HostLinkSetup& setup, bool currentDocIsResolveSync,
                                  const ProjectSettings::DavinciResolve& resolveSettings,
                                  const std::filesystem::path& pushFile);

// Asks the panel to apply a written push file; the success box, or the error
// box whose "Try Again" runs `tryAgain`. An empty path does nothing. True
// when the panel applied it.
bool FinishPushingPremiereJsonFile(const HostLinkSetup& setup, const std::filesystem::path& pushFile,
                                   std::function<void()> tryAgain);

// Runs the deferred exports of a push in order under a popup titled `title`,
// reporting k/n after the k-th. Stopped: Cancel before an operation (the rest
// do not run). Failed: an operation raised; a warning box names the error and
// the rest do not run.
enum class DeferredRun { Done, Stopped, Failed };
DeferredRun RunDeferredOperations(std::vector<std::function<void()>>& operations, const std::string& title);

// Wraps `task` so that calling the result (a button, on the main thread)
// queues it on the process-wide thread pool.
std::function<void()> OnThreadPool(std::function<void()> task);

}  // namespace vxai
