/*
 * Runs the client side of a match-server session and turns incoming messages into the answer a
 * waiting request collects. connectToServer opens the link, the server state is answered with the
 * hello, and the client state then makes the status Connected. update runs on the owner's loop
 * thread while a requesting thread waits on the flags in ResponseTargets. The link, the session
 * data and the pending answer each have their own mutex.
 */
#include "server/VXAiClient.h"

#include "PluginLog.h"
#include "Util/Log.h"
#include "Util/System.h"

#include <chrono>
#include <system_error>

namespace vxai::net {

namespace {

// Time between two link checks of the watchdog, slept as 1200 steps of 100 ms so that a stop is
// noticed early.
constexpr int kWatchdogSeconds = 120;
constexpr uint16_t kDefaultAdminPort = 8181;

void SetRecord(SrvConnStatus* record, uint32_t value) {
    if (record) record->status.store(value);
}

}  // namespace

std::string to_string(eConnectionStatus status) {
    switch (status) {
        case eConnectionStatus::Pending: return "Pending";
        case eConnectionStatus::Connecting: return "Connecting";
        case eConnectionStatus::Connected: return "Connected";
        case eConnectionStatus::Failure: return "Failure";
    }
    return "Unknown State";
}

// Must run before the request is sent: update refuses a result whose job id is not the pending
// one, so an answer arriving earlier would be lost. Clearing the flags drops whatever a previous
// request left behind.
void ResponseTargets::expect(const std::string& jobId, bool ping, std::atomic<double>* progressTarget) {
    std::lock_guard lock(mutex);
    pendingJobId = jobId;
    pingPending = ping;
    pingRoundTrip.reset();
    resultGrade.reset();
    progress = progressTarget;
    responseReady.store(false);
    progressSeen.store(false);
}

VXAiClient::VXAiClient(const std::string& address, uint16_t port, SrvConnStatus* record)
    : _address(address), _port(port), _record(record) {}

// The watchdog is joined before _linkMutex is taken, because its linkOpen call needs that lock and
// the join could otherwise wait forever. The owner must already have ended the loop thread that
// calls update.
VXAiClient::~VXAiClient() {
    SetRecord(_record, 0);
    _stop.store(true);
    if (_watchdog.joinable()) _watchdog.join();
    {
        std::lock_guard lock(_linkMutex);
        client_interface::disconnect();
    }
    _status.store(eConnectionStatus::Pending);
}

bool VXAiClient::connectToServer() {
    // An attempt starts only from Pending. A repeated call while Connecting returns true without
    // opening a second link; after Failure, or once Connected, it returns false.
    if (_status.load() != eConnectionStatus::Pending) return _status.load() == eConnectionStatus::Connecting;
    bool ok;
    {
        std::lock_guard lock(_linkMutex);
        ok = connect(_address, _port);
    }
    changeStatus(ok ? eConnectionStatus::Connecting : eConnectionStatus::Failure);
    return _status.load() == eConnectionStatus::Connecting;
}

void VXAiClient::disconnect() {
    SetRecord(_record, 0);
    {
        std::lock_guard lock(_linkMutex);
        // Qualified, because a plain call would enter this override again with the lock already
        // held.
        client_interface::disconnect();
    }
    changeStatus(eConnectionStatus::Pending);
}

bool VXAiClient::linkOpen() const {
    std::lock_guard lock(_linkMutex);
    return isConnected();
}

// Callers must not hold _linkMutex, which is not recursive.
void VXAiClient::sendMessage(const message& msg) {
    std::lock_guard lock(_linkMutex);
    send(msg);
}

void VXAiClient::sendHello() {
    ClientHello hello;
    hello.machineName = GetHostName();
    hello.ipAddress = GetMachineIP(hello.machineName);
    auto& log = glLog::GetLogger();
    log->info("[CLIENT] IP Address: {}", hello.ipAddress);
    log->info("[CLIENT] Hostname: {}", hello.machineName);
    sendMessage(message::Create(eNetMsg::net_send_client_hello, hello));
}

// Handles messages in arrival order until the queue is empty; a body that does not convert to its
// type leaves the targets unchanged. Branches that complete a request write the values under
// targets.mutex and then set responseReady with release order, which pairs with the acquire in
// waitForResponse.
void VXAiClient::update(ResponseTargets& targets) {
    auto& log = glLog::GetLogger();
    if (!linkOpen()) return;
    auto& queue = incoming();
    while (queue.count() > 0) {
        const owned_message owned = queue.pop_front();
        const message& msg = owned.msg;
        const eNetMsg id = msg.header.id;
        log->info("[CLIENT] Received from message server id: {}", to_string(id));
        switch (id) {
            case eNetMsg::net_send_server_state: {
                if (auto state = msg.toType<ServerState>()) {
                    setServerState(*state);
                    sendHello();
                }
                break;
            }
            case eNetMsg::net_send_client_state: {
                if (auto state = msg.toType<ClientState>()) {
                    {
                        std::lock_guard lock(_mutex);
                        _sessionId = state->sessionId;
                    }
                    // The status changes before the record, because _connectServer wakes on the
                    // record and then reads the status. In the opposite order it could see 1 while
                    // the status is still Connecting.
                    changeStatus(eConnectionStatus::Connected);
                    SetRecord(_record, 1);
                    // A repeated client state must not start a second thread: assigning over a
                    // joinable std::thread ends the process.
                    if (!_watchdog.joinable()) {
                        try {
                            _watchdog = std::thread([this] { serverCheckThread(); });
                        } catch (const std::system_error& e) {
                            // The session goes on unwatched; the client loop still sees a closed link.
                            log->error("[CLIENT] Unable to start the server watchdog: {}", e.what());
                        }
                    }
                }
                break;
            }
            case eNetMsg::net_ping: {
                auto ping = msg.toType<Ping>();
                if (!ping) break;
                const auto now = static_cast<int64_t>(GetTimeInMiliseconds());
                // Compares the server's clock with this machine's, so it can even be negative, and
                // it is only logged. The round trip uses the local clock at both ends: a
                // clientTime of 1000 returned unchanged at 1042 gives 42 ms.
                const int64_t serverToClient = now - static_cast<int64_t>(ping->serverTime);
                const int64_t roundTrip = now - static_cast<int64_t>(ping->clientTime);
                log->info("[CLIENT] Server -> Client: {}ms, RoundTrip: {}ms", serverToClient, roundTrip);
                std::lock_guard lock(targets.mutex);
                if (!targets.pingPending) break;
                targets.pingPending = false;
                targets.pingRoundTrip = static_cast<int>(roundTrip);
                targets.responseReady.store(true, std::memory_order_release);
                break;
            }
            case eNetMsg::sv_match_performed:
            case eNetMsg::sv_awb_performed: {
                auto result = msg.toType<MatchResult>();
                if (!result) break;
                const std::string jobText = result->jobId.value_or("no job id!");
                if (id == eNetMsg::sv_match_performed) log->info("[Client] Match Performed, job Id {}", jobText);
                else Log()->info("[Client] AWB Performed, job Id {}", jobText);
                // A result without a grade leaves the request pending until another answer, a
                // failure message or the timeout.
                if (!result->cdl) break;
                std::lock_guard lock(targets.mutex);
                // The pending id is empty during a ping and after a timeout. An absent jobId
                // compares unequal to any string, so a result that names no job is refused as
                // well.
                if (targets.pendingJobId.empty() || result->jobId != targets.pendingJobId) {
                    log->warn("[CLIENT] Ignoring the result of job {}, not the one waited for", jobText);
                    break;
                }
                PrintCDL(*result->cdl);
                targets.resultGrade = *result->cdl;
                if (targets.progress) targets.progress->store(1.0);
                // With the id cleared, a duplicate of this result is refused and cannot overwrite
                // the grade.
                targets.pendingJobId.clear();
                targets.responseReady.store(true, std::memory_order_release);
                break;
            }
            case eNetMsg::sv_send_job_status: {
                auto status = msg.toType<JobStatus>();
                if (!status) break;
                log->info("[CLIENT] JobId: {}, Progress is: {}", status->jobId.value_or("no job id"), status->progress);
                std::lock_guard lock(targets.mutex);
                if (targets.pendingJobId.empty() || status->jobId != targets.pendingJobId) break;
                if (targets.progress) targets.progress->store(static_cast<double>(status->progress));
                // Set even without a progress target, since it restarts the silence period in
                // waitForResponse.
                targets.progressSeen.store(true, std::memory_order_release);
                break;
            }
            case eNetMsg::net_job_failed: {
                // The failure of the job waited for, or of a request the server
                // could not read (it then names no job): anything else is stale.
                const auto failed = msg.toType<MatchFailed>();
                const std::optional<std::string> failedJob = failed ? failed->jobId : std::nullopt;
                std::lock_guard lock(targets.mutex);
                if (targets.pendingJobId.empty() || !failedJob ||
                    (*failedJob != targets.pendingJobId && *failedJob != kNoJobId)) {
                    log->warn("[CLIENT] Ignoring the failure of job {}, not the one waited for",
                              failedJob.value_or("no job id"));
                    break;
                }
                // The grade stays empty as expect left it, so sendJob returns nothing at once
                // instead of after the timeout.
                if (targets.progress) targets.progress->store(-1.0);
                targets.pendingJobId.clear();
                targets.responseReady.store(true, std::memory_order_release);
                break;
            }
            default:
                log->info("TODO Implement Id: {} in {}", to_string(id), "update");
                break;
        }
    }
}

void VXAiClient::serverCheckThread() {
    while (linkOpen()) {
        for (int step = 0; step < kWatchdogSeconds * 10; ++step) {
            if (_stop.load()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    // After a stop the record is left to the destructor. Without a record the status is not
    // changed either.
    if (_stop.load() || linkOpen() || !_record) return;
    SetRecord(_record, 0);
    changeStatus(eConnectionStatus::Pending);
}

void VXAiClient::setServerState(const ServerState& state) {
    std::size_t idts, odts;
    {
        std::lock_guard lock(_mutex);
        if (&state != &_serverState) {
            _serverState.idts = state.idts;
            _serverState.odts = state.odts;
            _serverState.models = state.models;
        }
        _serverState.httpPort = state.httpPort;
        // Counted under the lock so that the log call can run after it is released.
        idts = _serverState.idts.size();
        odts = _serverState.odts.size();
    }
    glLog::GetLogger()->info("ServerState retrieved, #IDTs: {}, #ODTs: {}", idts, odts);
}

std::string VXAiClient::getId() const {
    std::lock_guard lock(_mutex);
    return _sessionId;
}

uint16_t VXAiClient::adminPort() const {
    std::lock_guard lock(_mutex);
    // The default also returns when a later server state names no port, because setServerState
    // overwrites the field each time.
    return _serverState.httpPort.value_or(kDefaultAdminPort);
}

void VXAiClient::changeStatus(eConnectionStatus status) {
    if (_status.load() != status) _status.store(status);
}

void VXAiClient::sleepLoop(int seconds) {
    for (int step = 0; step < seconds * 10; ++step) {
        if (_stop.load()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void PrintCDL(const CDLValue& cdl) {
    auto& log = glLog::GetLogger();
    const auto wheel = [&](const char* format, const ColorWheelValue& w) {
        // The format is a parameter and not a compile-time constant, so fmt needs runtime() to
        // accept it; a format that does not fit the four values would fail only when logged.
        log->info(fmt::runtime(format), w.master(), w.red(), w.green(), w.blue());
    };
    log->info("======== CDL ========");
    wheel("lift:  {:.6}, {:.6}, {:.6}, {:.6}", cdl.liftValue);
    wheel("gamma: {:.6}, {:.6}, {:.6}, {:.6}", cdl.gammaValue);
    wheel("gain:  {:.6}, {:.6}, {:.6}, {:.6}", cdl.gainValue);
    log->info("sat:   {:.6}", cdl.saturation);
}

}  // namespace vxai::net
