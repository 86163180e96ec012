#include "match/MatchPanel.h"

#include "PluginLog.h"
#include "VexmereAi.h"
#include "files/FileButtons.h"
#include "match/MatchJobs.h"
#include "windows/PluginWindows.h"

#include "Util/Log.h"

#include <chrono>
#include <mutex>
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
// that name, one writing into the plug-in's sinks takes the name.
void RouteLibraryLogsToPluginLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (spdlog::get(vxai::kLoggerName)) return;
        const auto& plugin = glLog::GetLogger();
        auto library = std::make_shared<spdlog::logger>(vxai::kLoggerName, plugin->sinks().begin(), plugin->sinks().end());
        library->set_level(spdlog::level::info);
        library->flush_on(spdlog::level::info);
        try {
            spdlog::register_logger(library);
        } catch (const std::exception&) {
            // Registered meanwhile by someone else: theirs is used.
        }
    });
}

std::string Label(OFX::Param& param) { return param.getPropertySet().propGetString(kOfxPropLabel, 0, false); }

void ShowConnected(OFX::ImageEffect& effect) {
    vxai::VXAiInterface& server = ServerInterface();
    const bool connected = server.connectionStatus() == 1;
    vxaiSetUI(effect, connected);
    if (connected) {
        effect.fetchStringParam("connectStatus")->setValue("Connected to: " + server.address());
        for (const char* name : {"export33LUTButton", "export65LUTButton", "importX02"})
            if (OFX::Param* p = effect.fetchPushButtonParam(name)) p->setEnabled(true);
    } else {
        effect.fetchStringParam("connectStatus")->setValue(server.strConnStatus());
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
    std::thread job([&] {
        grade = RunMatchJob(kind, UnprocessedRefCapture(), ServerInterface(), loaded ? &*loaded : nullptr, progress);
        // A job that ends without a grade and without saying so has failed.
        if (!grade && progress.load() > -0.5) progress.store(-1.0);
    });
    if (!s_windowOpen.exchange(true)) {
        showProgressBar(&progress);
        s_windowOpen.store(false);
    }
    job.join();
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

void ConnectAtInstanceCreation(OFX::ImageEffect& effect) {
    RouteLibraryLogsToPluginLog();
    vxai::VXAiInterface& server = ServerInterface();
    if (!server.initiated()) {
        server.initiate();
        const std::string address = effect.fetchStringParam("addressField")->getValue();
        if (address == kLocalAddress) server.connect();
        // The address field carries no port: the one of the settings file (else 1234) is used.
        else if (vxai::validateIPAddress(address)) server.connect(address, server.port());
    }
    ShowConnected(effect);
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
    if (name == "frameButton") {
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
