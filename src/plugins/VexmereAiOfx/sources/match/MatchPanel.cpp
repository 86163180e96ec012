#include "match/MatchPanel.h"

#include "PluginLog.h"
#include "VexmereAi.h"
#include "files/FileButtons.h"
#include "match/MatchJobs.h"
#include "windows/PluginWindows.h"

#include "Util/Log.h"

#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

namespace VexmereBeta2 {

namespace {

constexpr const char* kLocalAddress = "127.0.0.1";

// Controls shown only while connected.
constexpr const char* kServerControls[] = {"balanceBtn",      "whiteBalanceBtn",  "matchBtn",      "applyBtn",
                                           "bypassMatch",     "resetMatch",       "matchReference", "showReference",
                                           "referencePosition", "selectReference", "saveReference"};

// The effect's own flag for its progress and error windows.
std::atomic<bool> s_windowOpen{false};

// The protocol library logs through the process's named logger, else spdlog's
// default one, which writes to the host's standard output. Inside a host
// those lines belong in the plug-in's log: unless the host has a logger of
// that name, one writing into the plug-in's sinks takes the name. It leaves
// the registry again at unload.
std::mutex s_routeMutex;
std::shared_ptr<spdlog::logger> s_libraryRoute;

void RouteLibraryLogsToPluginLog() {
    std::lock_guard lock(s_routeMutex);
    if (s_libraryRoute || spdlog::get(vxai::kLoggerName)) return;
    const auto& plugin = glLog::GetLogger();
    auto library = std::make_shared<spdlog::logger>(vxai::kLoggerName, plugin->sinks().begin(), plugin->sinks().end());
    library->set_level(spdlog::level::info);
    library->flush_on(spdlog::level::info);
    try {
        spdlog::register_logger(library);
        s_libraryRoute = std::move(library);
    } catch (const std::exception&) {
        // Registered meanwhile by someone else: theirs is used.
    }
}

std::string Label(OFX::Param& param) { return param.getPropertySet().propGetStringOr(kOfxPropLabel, param.getName()); }

void ShowConnected(OFX::ImageEffect& effect) {
    vxai::VXAiInterface& server = ServerInterface();
    const bool connected = server.connectionStatus() == 1;
    vxaiSetUI(effect, connected);
    // Written only when it differs: the host reports each write back as a change.
    OFX::StringParam* status = effect.fetchStringParam("connectStatus");
    const std::string text = connected ? "Connected to: " + server.address() : server.strConnStatus();
    if (status->getValue() != text) status->setValue(text);
    if (connected) {
        for (const char* name : {"export33LUTButton", "export65LUTButton", "importX02"})
            if (OFX::Param* p = effect.fetchPushButtonParam(name)) p->setEnabled(true);
    }
}

void Write(OFX::ImageEffect& effect, const MatchWrites& writes) {
    for (const auto& [name, value] : writes.doubles) effect.fetchDoubleParam(name)->setValue(value);
    for (const auto& [name, value] : writes.booleans) effect.fetchBooleanParam(name)->setValue(value);
}

void RunJob(OFX::ImageEffect& effect, MatchJobKind kind) {
    std::atomic<double>& progress = MatchProgress();
    progress.store(0.0);
    const std::optional<vxai::X01Doc>& loaded = LoadedReference();
    std::optional<vxai::CDLValue> grade;
    const auto work = [&] {
        grade = RunMatchJob(kind, UnprocessedRefCapture(), ServerInterface(), loaded ? &*loaded : nullptr, progress);
        // A job that ends without a grade and without saying so has failed.
        if (!grade && progress.load() > -0.5) progress.store(-1.0);
    };
    std::thread job;
    try {
        job = std::thread(work);
    } catch (const std::system_error&) {
        work();  // no thread to be had: the job runs here, without the progress window
    }
    if (job.joinable() && !s_windowOpen.exchange(true)) {
        showProgressBar(&progress);
        s_windowOpen.store(false);
    }
    if (job.joinable()) job.join();
    if (progress.load() < -0.5) {
        glLog::GetLogger()->warn("{}", MatchJobFailureText(kind));
        if (!s_windowOpen.exchange(true)) {
            showMatchError();
            s_windowOpen.store(false);
        }
    }
    // The host's parameters are written here, on the host's thread.
    if (!grade) return;
    Write(effect, MatchGradeWrites(*grade, kind != MatchJobKind::eMatch));
    // Match also takes the reference's look, without its wheels and saturation.
    if (kind == MatchJobKind::eMatch && VexmereAi::loadedX02Params.referenceLoaded)
        WriteLookToParams(effect, VexmereAi::loadedX02Params, false);
}

}  // namespace

SrvConnStatus& ConnectionRecord() {
    static SrvConnStatus record;
    return record;
}

vxai::VXAiInterface& ServerInterface() {
    static vxai::VXAiInterface server(&ConnectionRecord());
    return server;
}

std::atomic<double>& MatchProgress() {
    static std::atomic<double> progress{0.0};
    return progress;
}

std::optional<vxai::X01Doc>& LoadedReference() {
    static std::optional<vxai::X01Doc> reference;
    return reference;
}

namespace {

// The first instance's connection attempt runs here, off the host's thread;
// everything else that connects, disconnects or sends waits for it first.
std::mutex s_connectMutex;
std::atomic<bool> s_connecting{false};

// Made after the server interface (its first use follows ServerInterface()),
// so it ends, joining the attempt, before the interface does: also when the
// host exits without unloading.
std::thread& Connector() {
    struct Joined {
        std::thread thread;
        ~Joined() {
            if (thread.joinable()) thread.join();
        }
    };
    static Joined connector;
    return connector.thread;
}
// How long instance creation waits for the attempt before it shows the state
// it has (a loopback server answers well within it; a later change shows the
// outcome of a slower one).
constexpr auto kCreationWait = std::chrono::milliseconds(80);

void JoinBackgroundConnect() {
    std::lock_guard lock(s_connectMutex);
    if (Connector().joinable()) Connector().join();
}

void ConnectInBackground(std::string address) {
    JoinBackgroundConnect();
    std::lock_guard lock(s_connectMutex);
    s_connecting.store(true);
    try {
        Connector() = std::thread([address = std::move(address)] {
            vxai::VXAiInterface& server = ServerInterface();
            if (address == kLocalAddress) server.connect();
            // The address field carries no port: the one of the settings file (else 1234) is used.
            else server.connect(address, server.port());
            s_connecting.store(false);
        });
    } catch (const std::system_error& e) {
        // No thread to be had: the panel shows no connection; Connect tries again.
        s_connecting.store(false);
        glLog::GetLogger()->error("Unable to start connecting to the server: {}", e.what());
    }
}

void WaitBriefly() {
    const auto end = std::chrono::steady_clock::now() + kCreationWait;
    while (s_connecting.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace

void ShutdownMatchClient() {
    // A pending attempt stops waiting for its greeting: the host's thread returns at once.
    ServerInterface().cancelConnect();
    JoinBackgroundConnect();
    ServerInterface().shutdown();
    std::lock_guard lock(s_routeMutex);
    if (s_libraryRoute && spdlog::get(vxai::kLoggerName) == s_libraryRoute) spdlog::drop(vxai::kLoggerName);
    s_libraryRoute.reset();
}

void ConnectAtInstanceCreation(OFX::ImageEffect& effect) {
    RouteLibraryLogsToPluginLog();
    vxai::VXAiInterface& server = ServerInterface();
    if (!server.initiated()) {
        server.initiate();
        const std::string address = effect.fetchStringParam("addressField")->getValue();
        if (address == kLocalAddress || vxai::validateIPAddress(address)) {
            ConnectInBackground(address);
            WaitBriefly();
        }
    }
    ShowConnected(effect);
}

namespace {
// When a lost server was last sought.
std::atomic<std::chrono::steady_clock::rep> s_lastRetry{0};
constexpr auto kRetryInterval = std::chrono::seconds(2);
}  // namespace

void RefreshConnectionControls(OFX::ImageEffect& effect) {
    vxai::VXAiInterface& server = ServerInterface();
    // A server that went away (not a user's Disconnect) is sought again in
    // the background, at most every 2 s; a loopback answer is shown at once,
    // a slower one at a later refresh.
    if (!s_connecting.load() && server.connectionLost() && server.connectionStatus() != 1) {
        using Clock = std::chrono::steady_clock;
        const Clock::rep now = Clock::now().time_since_epoch().count(), last = s_lastRetry.load();
        const bool due = last == 0 || now - last >= std::chrono::duration_cast<Clock::duration>(kRetryInterval).count();
        const std::string address = effect.fetchStringParam("addressField")->getValue();
        if (due && (address == kLocalAddress || vxai::validateIPAddress(address))) {
            s_lastRetry.store(now);
            ConnectInBackground(address);
            WaitBriefly();
        }
    }
    // While an attempt runs its outcome is awaited, unless the connection
    // was lost: that is shown at once.
    if (s_connecting.load() && !server.connectionLost()) return;
    const bool connected = server.connectionStatus() == 1;
    const bool shown = Label(*effect.fetchPushButtonParam("frameButton")) == "Disconnect";
    const std::string statusText = effect.fetchStringParam("connectStatus")->getValue();
    if (connected != shown || connected != statusText.starts_with("Connected to: ")) ShowConnected(effect);
}

void vxaiSetUI(OFX::ImageEffect& effect, bool connected) {
    effect.fetchStringParam("addressField")->setIsSecret(connected);
    for (const char* name : kServerControls) {
        OFX::Param* p = nullptr;
        if (std::string(name) == "bypassMatch") p = effect.fetchBooleanParam(name);
        else if (std::string(name) == "matchReference") p = effect.fetchStringParam(name);
        else if (std::string(name) == "referencePosition") p = effect.fetchChoiceParam(name);
        else p = effect.fetchPushButtonParam(name);
        if (p) p->setIsSecret(!connected);
    }
    effect.fetchPushButtonParam("frameButton")->setLabel(connected ? "Disconnect" : "Connect");
}

bool HandleMatchParamChange(OFX::ImageEffect& effect, const OFX::InstanceChangedArgs& args, const std::string& name) {
    auto& log = glLog::GetLogger();
    vxai::VXAiInterface& server = ServerInterface();
    // Every change nudges the hidden dummyVariable, so that hosts that cache
    // frames by parameter values render again.
    if (name != "dummyVariable") {
        OFX::DoubleParam* dummy = effect.fetchDoubleParam("dummyVariable");
        dummy->setValue(dummy->getValue() + 0.000001);
    }
    // A user's change also shows the connection as it is now (the server may
    // have gone away, or the background attempt ended, since the panel last said).
    if (args.reason != OFX::eChangePluginEdit && name != "frameButton") RefreshConnectionControls(effect);
    // What talks to the server waits for an attempt (also one the refresh started).
    if (name == "frameButton" || name == "matchBtn" || name == "balanceBtn" || name == "whiteBalanceBtn")
        JoinBackgroundConnect();
    if (name == "frameButton") {
        // The user decides from here on: a lost server is no longer sought.
        server.forgetLoss();
        OFX::PushButtonParam* button = effect.fetchPushButtonParam("frameButton");
        if (server.connectionStatus() == 1) {
            if (Label(*button) == "Connect") log->error("Server Connection Discrepancy: UIConn");
            server.disconnect();
            vxaiSetUI(effect, server.connectionStatus() == 1);
            button->setLabel("Connect");
            effect.fetchStringParam("connectStatus")->setValue("Disconnected");
        } else {
            if (Label(*button) == "Disconnect") log->error("Server Connection Discrepancy: UIDisconn");
            const std::string address = effect.fetchStringParam("addressField")->getValue();
            if (!vxai::validateIPAddress(address)) {
                log->info("Invalid IP Address entered for connection: {}", address);
                effect.fetchStringParam("connectStatus")->setValue("Invalid server address");
            } else {
                server.connect(address, server.port());
                ShowConnected(effect);
            }
        }
        return true;
    }
    if (name == "addressField") {
        effect.fetchBooleanParam("addrChangeBool")
            ->setValue(effect.fetchStringParam("addressField")->getValue() != kLocalAddress);
        return true;
    }
    if (args.reason == OFX::eChangePluginEdit) return false;
    if (name == "matchBtn" || name == "balanceBtn" || name == "whiteBalanceBtn") {
        if (server.connectionStatus() != 1) {
            vxaiSetUI(effect, false);
            return true;
        }
        RunJob(effect, name == "matchBtn"     ? MatchJobKind::eMatch
                       : name == "balanceBtn" ? MatchJobKind::eBalance
                                              : MatchJobKind::eWhiteBalance);
        vxaiSetUI(effect, server.connectionStatus() == 1);
        return true;
    }
    if (name == "applyBtn") {
        applyLoadedX02(effect);
        return true;
    }
    if (name == "resetMatch") {
        Write(effect, ResetMatchWrites());
        return true;
    }
    if (name == "showReference") {
        OFX::BooleanParam* shown = effect.fetchBooleanParam("showRefBool");
        const bool wasShown = shown->getValue();
        effect.fetchPushButtonParam("showReference")->setLabel(wasShown ? "Show Reference" : "Hide Reference");
        shown->setValue(!wasShown);
        return true;
    }
    return false;
}

}  // namespace VexmereBeta2
