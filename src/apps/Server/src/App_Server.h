#pragma once
// The match server's TCP service: the table of registered clients, the
// dispatch of their messages, the match and white-balance jobs on the thread
// pool, and the statistics shown by the web page.
//
// Memory: every match and white-balance job first takes its estimated share
// of ServerJobMemory(); jobs that do not fit wait for running ones to end.
//
// Lifetime: App_Server is always held by a std::shared_ptr. Every job queued on
// the pool keeps its own shared_ptr to the server, so replacing the server
// ("restart_server") never leaves a running job with a dangling server. The
// GPU context and LUT cache named by the descriptor belong to the application,
// which lives until the process ends. The model lock is one per process, so a
// restart does not let two model calls overlap.

#include "JobImages.h"
#include "JobMemory.h"

#include "Core/LUTCache.h"
#include "Net/Network.h"
#include "GPU/Context.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

namespace vxai {

// Announces a registration to the web page side.
struct ClientConnected {
    std::string sessionId;
    std::string ipAddress;
    std::string machineName;
};

namespace net {

struct ServerDescriptor {
    ServerState state;
    gpu::Context* gpuContext = nullptr;
    LUTCache* lutCache = nullptr;
    std::string onnxDir;
    // Why the model jobs cannot run (runtime or model files missing at
    // start-up); every match and white-balance job then fails with it.
    std::optional<std::string> modelError;
};

struct ClientStateEx {
    std::string sessionId;
    std::optional<std::string> ipAddress;
    std::optional<std::string> machineName;
    int64_t sessionStart = 0;
};

struct UniqueConnection {
    std::string machineName;
    std::string ipAddress;
    uint64_t numConn = 0;

    bool operator<(const UniqueConnection& other) const {
        if (machineName != other.machineName) {
            return machineName < other.machineName;
        }
        return ipAddress < other.ipAddress;
    }
};

// The one model lock of the process.
std::mutex& ServerModelMutex();
// The one memory budget of the process's model jobs.
MemoryBudget& ServerJobMemory();

// Once no job has run for kIdleBeforeMemoryRelease, hands the allocator's free
// pages back to the system (once per idle spell). Jobs in a row keep them: a
// match's full-HD buffers would otherwise be fresh pages, each a page fault,
// at every job. Called by the main loop.
inline constexpr std::chrono::seconds kIdleBeforeMemoryRelease{10};

// A job that has sent its client no word for this long sends its progress
// again: a client gives up on a job after some seconds of silence, and a job
// may wait that long for the model or for memory, or spend it in one step on a
// slow machine.
inline constexpr std::chrono::seconds kJobPulse{2};
void ReleaseJobMemoryWhenIdle();

class App_Server : public server_interface, public std::enable_shared_from_this<App_Server> {
public:
    explicit App_Server(uint16_t port);
    ~App_Server() override;

    bool startServer(const ServerDescriptor& descriptor);
    void stopServer();
    bool isRunning() const { return _running.load(); }

    void initializeClientState(const std::shared_ptr<connection>& client, const ClientHello& hello);
    void updateClientState(const std::shared_ptr<connection>& client, const ClientState& state);
    std::optional<ClientStateEx> getClientState(const std::shared_ptr<connection>& client) const;
    void disconnectClient(const std::string& ipAddress);
    std::size_t numTotalConnections() const;
    std::size_t numUniqueConnections() const;
    std::set<UniqueConnection> getUniqueConnections() const;
    uint64_t getServerTime() const;
    nlohmann::json getServerStats() const;

    // Parse on the calling thread, work on the pool.
    void performMatch(const std::shared_ptr<connection>& client, const message& msg);
    void performAWB(const std::shared_ptr<connection>& client, const message& msg);
    // Messages 5 and 7: worked and answered on the calling thread.
    void performStyleChange(const std::shared_ptr<connection>& client, const message& msg);
    void performTargetChange(const std::shared_ptr<connection>& client, const message& msg);

    void onClientValidated(std::shared_ptr<connection> client) override;

protected:
    bool onClientConnect(std::shared_ptr<connection> client) override;
    void onClientDisconnect(std::shared_ptr<connection> client) override;
    void onMessage(std::shared_ptr<connection> client, message& msg) override;
    void updateInternal() override {}

private:
    struct JobTools;
    struct JobContext;
    std::optional<JobContext> beginJob(const std::shared_ptr<connection>& client, const std::string& jobId,
                                       MatchImage& target, bool withReference);
    void sendFailure(const std::shared_ptr<connection>& client, const std::string& jobId, const std::string& text);
    void sendProgress(const std::shared_ptr<connection>& client, const std::string& jobId, float progress);
    // The end of a job's word to its client: no more pulses for it.
    void forgetJob(const std::shared_ptr<connection>& client, const std::string& jobId);
    // Says again how far each job in flight has come, to each client whose
    // job has been silent for kJobPulse.
    void pulseJobs();
    std::optional<JobTools> jobTools() const;
    void queueJob(const std::shared_ptr<connection>& client, const std::string& jobId, const std::string& what,
                  std::function<void()> work);
    void runMatchJob(const std::shared_ptr<connection>& client, MatchRequestJob& job);
    void runAWBJob(const std::shared_ptr<connection>& client, AutoWhiteBalanceJob& job);
    void finishJob(const std::shared_ptr<connection>& client, const std::string& jobId, uint32_t flags,
                   eNetMsg answer, const std::unique_ptr<CPUImage>& prepared, const MatchResultInternal& modelled,
                   const JobTools& tools, const CdlRender& render);

    mutable std::mutex _descriptorMutex;
    std::optional<ServerDescriptor> _descriptor;
    mutable std::mutex _clientsMutex;
    std::atomic<int64_t> _startTime{0};
    std::unordered_map<std::shared_ptr<connection>, ClientStateEx> _clients;
    std::mutex& _mlMutex;
    MemoryBudget& _jobMemory;
    // Every job queued and not yet answered, by its client and id: its
    // progress as last sent and when.
    struct JobInFlight {
        std::weak_ptr<connection> client;
        float progress = 0.0f;
        std::chrono::steady_clock::time_point sent;
    };
    std::mutex _jobsMutex;
    std::map<std::pair<const connection*, std::string>, JobInFlight> _jobsInFlight;
    // The pulses go from a thread of their own: the main thread may spend
    // seconds reading other clients' requests.
    std::condition_variable _pulseWake;
    bool _pulseStop = false;  // under _jobsMutex
    std::thread _pulse;
    std::atomic<bool> _running{false};
};

}  // namespace net
}  // namespace vxai
