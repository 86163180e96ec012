#pragma once
// The plug-in's end of a session with the match server: one object per
// connection attempt. It opens the TCP connection, answers the server's state
// with its hello, becomes Connected on the client state, and turns the
// messages it drains into the answer that a waiting request collects. A
// watchdog thread notices a connection that has gone away.

#include "Net/ClientInterface.h"
#include "Net/Payloads.h"
#include "Shared/CDLValue.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// The connection record shared by the effect, the server interface and the
// client: 0 disconnected, 1 connected, 2 unable to connect.
struct SrvConnStatus {
    std::atomic<uint32_t> status{0};
};

namespace vxai::net {

enum class eConnectionStatus : int32_t {
    Pending = 0,     // initial; again after disconnect or a lost connection
    Connecting = 1,  // the TCP connection was started
    Connected = 2,   // the server sent the client state: requests may be sent
    Failure = 3,     // starting the TCP connection failed
};

// "Pending", "Connecting", "Connected", "Failure"; "Unknown State" otherwise.
std::string to_string(eConnectionStatus status);

// Where the answer to the one request in flight lands. Owned by the server
// interface; the client fills it on the interface's client-loop thread, the
// requesting thread waits on the flags and then takes the values.
struct ResponseTargets {
    std::atomic<bool> responseReady{false};
    std::atomic<bool> progressSeen{false};

    std::mutex mutex;              // guards everything below
    std::string pendingJobId;      // results, progress and failures of other jobs are ignored
    bool pingPending = false;      // a ping answer is only taken while one was sent
    std::optional<int> pingRoundTrip;
    std::optional<CDLValue> resultGrade;
    std::atomic<double>* progress = nullptr;  // the running job's progress; may be null

    // Forgets any earlier answer and waits for `jobId` (empty: for a ping).
    void expect(const std::string& jobId, bool ping, std::atomic<double>* progressTarget);
};

class VXAiClient : public client_interface {
public:
    VXAiClient(const std::string& address, uint16_t port, SrvConnStatus* record);
    ~VXAiClient() override;

    // Starts the TCP connection once: true while the attempt is under way.
    bool connectToServer();
    // Record 0, closes the connection, status Pending; the watchdog keeps running.
    void disconnect() override;
    // Drains the received messages into `targets` (on the client-loop thread).
    void update(ResponseTargets& targets);
    // Sends when the connection is open (safe against the watchdog and disconnect).
    void sendMessage(const message& msg);
    bool linkOpen() const;

    void serverCheckThread();
    void setServerState(const ServerState& state);
    std::string getId() const;
    uint16_t adminPort() const;
    void changeStatus(eConnectionStatus status);
    eConnectionStatus status() const { return _status.load(); }
    // Sleeps `seconds` in steps of 100 ms, returning early once stopped.
    void sleepLoop(int seconds);

private:
    void sendHello();

    std::thread _watchdog;
    std::atomic<bool> _stop{false};
    std::atomic<eConnectionStatus> _status{eConnectionStatus::Pending};
    mutable std::mutex _mutex;  // session id and server state
    std::string _sessionId;
    ServerState _serverState;
    // The base's connection is replaced and freed by disconnect while the
    // watchdog and the requesting threads look at it: every use goes through this.
    mutable std::mutex _linkMutex;
    const std::string _address;
    const uint16_t _port;
    SrvConnStatus* const _record;
};

// Logs the wheels and the saturation of a grade through the plug-in logger.
void PrintCDL(const CDLValue& cdl);

}  // namespace vxai::net
