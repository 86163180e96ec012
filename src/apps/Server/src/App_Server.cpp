#include "App_Server.h"

#include "Core/ConcurrencyServices.h"
#include "Core/ExtractCDL.h"
#include "Core/Message.h"
#include "Core/Reference.h"
#include "Util/Log.h"
#include "Util/System.h"
#include "Util/TimeUtils.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <utility>
#include <thread>
#include <vector>

namespace vxai::net {

std::mutex& ServerModelMutex() {
    static std::mutex mutex;
    return mutex;
}

struct App_Server::JobTools {
    gpu::Context* gpu = nullptr;
    LUTCache* luts = nullptr;
    std::optional<std::string> modelError;
};

// What a running model job holds: the server's tools and its share of the
// jobs' memory budget.
struct App_Server::JobContext {
    JobTools tools;
    MemoryBudget::Lease memory;
    std::unique_ptr<CPUImage> target;  // the request's frame
};

MemoryBudget& ServerJobMemory() {
    // A quarter of the machine's memory, within 1 to 8 GiB.
    static MemoryBudget budget([] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        const uint64_t physical = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
        return std::clamp<uint64_t>(physical / 4, uint64_t(1) << 30, uint64_t(8) << 30);
    }());
    return budget;
}

namespace {

// What a job failure says when a step throws or an image cannot be used.
constexpr const char* kBadTargetText = "Failed to convert target image: data length is not width x height x 3";
constexpr const char* kServerStoppedText = "Server is not running";
constexpr std::chrono::milliseconds kDisconnectGrace{100};

// A job's peak memory per pixel of its frame: the frame as bytes, as float
// RGBA textures before and after grading, read back as float RGB and copied
// for the model, plus the model's own float copies. Generous by design.
constexpr uint64_t kJobBytesPerFramePixel = 160;
// The reference of a match job: its decoded file (at most
// kMaxReferenceImageBytes) and its full-HD working copies.
constexpr uint64_t kReferenceJobBytes =
    kMaxReferenceImageBytes + kJobBytesPerFramePixel * uint64_t(kRefFullHDSize.x) * uint64_t(kRefFullHDSize.y);

uint64_t JobMemoryEstimate(const MatchImage& target, bool withReference) {
    const uint64_t pixels = target.width > 0 && target.height > 0
                                ? uint64_t(target.width) * uint64_t(target.height)
                                : 0;
    return pixels * kJobBytesPerFramePixel + (withReference ? kReferenceJobBytes : 0);
}

// Sends `msg` and swallows the (already logged) failure of one closed peer.
void Post(server_interface& server, const std::shared_ptr<connection>& client, const message& msg) {
    server.messageClient(client, msg);
}

}  // namespace

App_Server::App_Server(uint16_t port)
    : server_interface(port), _mlMutex(ServerModelMutex()), _jobMemory(ServerJobMemory()) {
    _pulse = std::thread([this] {
        std::unique_lock<std::mutex> lock(_jobsMutex);
        while (!_pulseWake.wait_for(lock, kJobPulse / 8, [this] { return _pulseStop; })) {
            lock.unlock();
            pulseJobs();
            lock.lock();
        }
    });
}

App_Server::~App_Server() {
    {
        std::lock_guard<std::mutex> lock(_jobsMutex);
        _pulseStop = true;
    }
    _pulseWake.notify_all();
    _pulse.join();
    stopServer();
    // The base's I/O thread calls our overrides until it has been joined.
    stop();
}

bool App_Server::startServer(const ServerDescriptor& descriptor) {
    {
        std::lock_guard<std::mutex> lock(_descriptorMutex);
        _descriptor = descriptor;
    }
    _startTime = TimeSinceEpoch();
    bool started = start();
    _running = started;
    return started;
}

void App_Server::stopServer() {
    if (_running.exchange(false)) {
        std::lock_guard<std::mutex> lock(_descriptorMutex);
        _descriptor.reset();
    }
    {
        std::lock_guard<std::mutex> lock(_clientsMutex);
        for (auto& [conn, state] : _clients) {
            conn->disconnect();
        }
        _clients.clear();
    }
    // Lets the closes reach the peers before the I/O thread stops.
    std::this_thread::sleep_for(kDisconnectGrace);
    stop();
    // Release the port now: jobs still running may keep this object alive for
    // a while, and a restart binds the same port at once.
    releasePort();
}

std::optional<App_Server::JobTools> App_Server::jobTools() const {
    std::lock_guard<std::mutex> lock(_descriptorMutex);
    if (!_descriptor || !_descriptor->gpuContext || !_descriptor->lutCache) {
        return std::nullopt;
    }
    return JobTools{_descriptor->gpuContext, _descriptor->lutCache, _descriptor->modelError};
}

bool App_Server::onClientConnect(std::shared_ptr<connection> client) {
    Log()->info("[Server] - New connection attempt");
    std::lock_guard<std::mutex> lock(_descriptorMutex);
    return _descriptor.has_value();
}

void App_Server::onClientValidated(std::shared_ptr<connection> client) {
    std::optional<ServerState> state;
    {
        std::lock_guard<std::mutex> lock(_descriptorMutex);
        if (_descriptor) {
            state = _descriptor->state;
        }
    }
    if (state) {
        messageClient(client, message::Create(eNetMsg::net_send_server_state, *state));
    }
}

void App_Server::onClientDisconnect(std::shared_ptr<connection> client) {
    std::lock_guard<std::mutex> lock(_clientsMutex);
    if (_clients.erase(client) > 0) {
        Log()->info("[Server] - Client: {} disconnected, total clients is: {}", client->GetID(), _clients.size());
    }
}

void App_Server::onMessage(std::shared_ptr<connection> client, message& msg) {
    Log()->info("[Server] - Client: {}, got message: {}", client->GetID(), to_string(msg.header.id));
    switch (msg.header.id) {
        case eNetMsg::net_send_client_state:
            if (std::optional<ClientState> state = msg.toType<ClientState>()) {
                updateClientState(client, *state);
            }
            break;
        case eNetMsg::net_send_client_hello:
            if (std::optional<ClientHello> hello = msg.toType<ClientHello>()) {
                initializeClientState(client, *hello);
            }
            break;
        case eNetMsg::net_ping: {
            Ping ping = msg.toType<Ping>().value_or(Ping{});
            ping.serverTime = static_cast<uint64_t>(GetTimeInMiliseconds());
            Log()->info("[Server] - Client: {}, Elapsed Time Client->Server: {}ms", client->GetID(),
                        static_cast<uint64_t>(ping.serverTime - ping.clientTime));
            messageClient(client, message::Create(eNetMsg::net_ping, ping));
            break;
        }
        case eNetMsg::vx_style_change_req:
            performStyleChange(client, msg);
            break;
        case eNetMsg::vx_target_change_req:
            performTargetChange(client, msg);
            break;
        case eNetMsg::vx_perform_match:
            performMatch(client, msg);
            break;
        case eNetMsg::vx_perform_awb:
            performAWB(client, msg);
            break;
        default:
            Log()->warn("[Server]: Client: {}, send an unregistered header-id: {}", client->GetID(),
                        to_string(msg.header.id));
            break;
    }
}

void App_Server::initializeClientState(const std::shared_ptr<connection>& client, const ClientHello& hello) {
    ClientStateEx record;
    {
        std::lock_guard<std::mutex> lock(_clientsMutex);
        record.sessionId = client->GetID();
        record.ipAddress = hello.ipAddress;
        record.machineName = hello.machineName;
        record.sessionStart = TimeSinceEpoch();
        // A second hello on the same connection replaces its identity: one record per connection.
        _clients.insert_or_assign(client, record);
    }
    messageClient(client, message::Create(eNetMsg::net_send_client_state, ClientState{record.sessionId}));
    SendToAppAsync(Message{Target_UI, ClientConnected{record.sessionId, hello.ipAddress, hello.machineName}}, 0);
    Log()->info("[Server] - Client initialized size: {}, unique: {}", numTotalConnections(), numUniqueConnections());
}

void App_Server::updateClientState(const std::shared_ptr<connection>& client, const ClientState& state) {
    std::lock_guard<std::mutex> lock(_clientsMutex);
    auto it = _clients.find(client);
    if (it != _clients.end()) {
        it->second.sessionId = state.sessionId;
    }
}

std::optional<ClientStateEx> App_Server::getClientState(const std::shared_ptr<connection>& client) const {
    std::lock_guard<std::mutex> lock(_clientsMutex);
    auto it = _clients.find(client);
    if (it == _clients.end()) {
        return std::nullopt;
    }
    return it->second;
}

void App_Server::disconnectClient(const std::string& ipAddress) {
    Log()->info("{} {}", "disconnectClient", GetThreadId());
    std::lock_guard<std::mutex> lock(_clientsMutex);
    for (auto& [conn, state] : _clients) {
        if (state.ipAddress && *state.ipAddress == ipAddress) {
            conn->disconnect();
        }
    }
}

std::size_t App_Server::numTotalConnections() const {
    std::lock_guard<std::mutex> lock(_clientsMutex);
    return _clients.size();
}

std::size_t App_Server::numUniqueConnections() const { return getUniqueConnections().size(); }

std::set<UniqueConnection> App_Server::getUniqueConnections() const {
    std::set<UniqueConnection> rows;
    std::lock_guard<std::mutex> lock(_clientsMutex);
    for (const auto& [conn, state] : _clients) {
        UniqueConnection row{state.machineName.value_or(""), state.ipAddress.value_or(""), 1};
        auto it = rows.find(row);
        if (it != rows.end()) {
            row.numConn = it->numConn + 1;
            rows.erase(it);
        }
        rows.insert(row);
    }
    return rows;
}

uint64_t App_Server::getServerTime() const { return static_cast<uint64_t>(TimeSinceEpoch() - _startTime.load()); }

nlohmann::json App_Server::getServerStats() const {
    nlohmann::json connections = nlohmann::json::array();
    for (const UniqueConnection& row : getUniqueConnections()) {
        connections.push_back({{"ipAddress", row.ipAddress}, {"machineName", row.machineName}, {"numConn", row.numConn}});
    }
    return {{"server", {{"serverTime", getServerTime()}, {"isStarted", _running.load()}}},
            {"connections", std::move(connections)}};
}

void App_Server::sendFailure(const std::shared_ptr<connection>& client, const std::string& jobId,
                             const std::string& text) {
    Log()->error("{}, jobId: {}", text, jobId);
    forgetJob(client, jobId);
    Post(*this, client, message::Create(eNetMsg::net_job_failed, MatchFailed{jobId, text}));
}

void App_Server::sendProgress(const std::shared_ptr<connection>& client, const std::string& jobId, float progress) {
    if (progress >= 1.0f) {
        forgetJob(client, jobId);  // the answer follows
    } else {
        std::lock_guard<std::mutex> lock(_jobsMutex);
        if (auto it = _jobsInFlight.find({client.get(), jobId}); it != _jobsInFlight.end()) {
            it->second.progress = progress;
            it->second.sent = std::chrono::steady_clock::now();
        }
    }
    Post(*this, client, message::Create(eNetMsg::sv_send_job_status, JobStatus{jobId, progress}));
}

void App_Server::forgetJob(const std::shared_ptr<connection>& client, const std::string& jobId) {
    std::lock_guard<std::mutex> lock(_jobsMutex);
    _jobsInFlight.erase({client.get(), jobId});
}

void App_Server::pulseJobs() {
    std::vector<std::pair<std::shared_ptr<connection>, JobStatus>> due;
    {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> lock(_jobsMutex);
        for (auto& [key, job] : _jobsInFlight) {
            if (now - job.sent < kJobPulse) {
                continue;
            }
            job.sent = now;
            if (std::shared_ptr<connection> client = job.client.lock(); client && client->isConnected()) {
                due.emplace_back(std::move(client), JobStatus{key.second, job.progress});
            }
        }
    }
    for (const auto& [client, status] : due) {
        Post(*this, client, message::Create(eNetMsg::sv_send_job_status, status));
    }
}

namespace {

std::atomic<int> g_jobsInFlight{0};
// When the last running job ended (TimeSinceEpoch, steady milliseconds);
// zero while jobs run and once the idle spell's memory has gone back.
std::atomic<int64_t> g_idleSince{0};

// Queues `work` on the pool (its captures keep the server alive); any exception
// becomes a job failure. The end of the last running job starts an idle spell
// (see ReleaseJobMemoryWhenIdle).
template <class Work, class Fail>
bool EnqueueJob(Work work, Fail fail) {
    ThreadPool* pool = GetThreadPool();
    if (!pool) {
        return false;
    }
    ++g_jobsInFlight;
    g_idleSince = 0;
    pool->enqueue([work = std::optional<Work>(std::move(work)),
                   fail = std::optional<Fail>(std::move(fail))](TaskController) mutable {
        try {
            (*work)();
        } catch (const std::exception& e) {
            (*fail)(e.what());
        } catch (...) {
            (*fail)("unknown error");
        }
        // The request and its images go now, before the trim below.
        work.reset();
        fail.reset();
        if (--g_jobsInFlight == 0) {
            g_idleSince = std::max<int64_t>(TimeSinceEpoch(), 1);
        }
    });
    return true;
}

}  // namespace

void ReleaseJobMemoryWhenIdle() {
    int64_t since = g_idleSince.load();
    if (since == 0 || g_jobsInFlight.load() != 0 ||
        TimeSinceEpoch() - since < std::chrono::milliseconds(kIdleBeforeMemoryRelease).count()) {
        return;
    }
    if (g_idleSince.compare_exchange_strong(since, 0)) {
        malloc_trim(0);
    }
}

// Queues one client's job on the pool. A failure inside it, or a missing pool,
// is answered to that client under the job's id as "<what> failed: <reason>".
void App_Server::queueJob(const std::shared_ptr<connection>& client, const std::string& jobId,
                          const std::string& what, std::function<void()> work) {
    auto self = shared_from_this();
    auto fail = [self, client, jobId, what](const std::string& why) {
        self->sendFailure(client, jobId, what + " failed: " + why);
    };
    {
        std::lock_guard<std::mutex> lock(_jobsMutex);
        _jobsInFlight.insert_or_assign({client.get(), jobId}, JobInFlight{client, 0.0f, std::chrono::steady_clock::now()});
    }
    // Whatever way the job ends, its pulse ends with it.
    auto run = [self, client, jobId, work = std::move(work)] {
        struct Forget {
            App_Server& server;
            const std::shared_ptr<connection>& client;
            const std::string& jobId;
            ~Forget() { server.forgetJob(client, jobId); }
        } forget{*self, client, jobId};
        work();
    };
    if (!EnqueueJob(std::move(run), std::move(fail))) {
        sendFailure(client, jobId, what + " failed: no thread pool");
    }
}

void App_Server::performMatch(const std::shared_ptr<connection>& client, const message& msg) {
    std::optional<MatchRequestJob> parsed = msg.toType<MatchRequestJob>();
    if (!parsed) {
        sendFailure(client, kNoJobId, "Failed to obtain match request job!");
        return;
    }
    auto job = std::make_shared<MatchRequestJob>(std::move(*parsed));
    auto self = shared_from_this();
    queueJob(client, job->jobId, "Match job", [self, client, job] { self->runMatchJob(client, *job); });
}

void App_Server::performAWB(const std::shared_ptr<connection>& client, const message& msg) {
    std::optional<AutoWhiteBalanceJob> parsed = msg.toType<AutoWhiteBalanceJob>();
    if (!parsed) {
        sendFailure(client, kNoJobId, "Failed to obtain auto white balance job!");
        return;
    }
    auto job = std::make_shared<AutoWhiteBalanceJob>(std::move(*parsed));
    auto self = shared_from_this();
    queueJob(client, job->jobId, "Auto white balance job", [self, client, job] { self->runAWBJob(client, *job); });
}

// The common start of the model jobs: the client's record, the server's tools,
// the job's share of the memory budget (waited for in turn) and the frame as a
// CPU image (the wire pixels are freed). Empty after the failure has been sent.
std::optional<App_Server::JobContext> App_Server::beginJob(const std::shared_ptr<connection>& client,
                                                           const std::string& jobId, MatchImage& target,
                                                           bool withReference) {
    if (!getClientState(client)) {
        sendFailure(client, jobId, "Client State not found, assumed disconnected!");
        return std::nullopt;
    }
    std::optional<JobTools> tools = jobTools();
    if (!tools) {
        sendFailure(client, jobId, kServerStoppedText);
        return std::nullopt;
    }
    if (tools->modelError) {
        sendFailure(client, jobId, *tools->modelError);
        return std::nullopt;
    }
    JobContext context{*tools, _jobMemory.acquire(JobMemoryEstimate(target, withReference)), nullptr};
    context.target = MatchImageToCpuImage(target);
    if (!context.target) {
        sendFailure(client, jobId, kBadTargetText);
        return std::nullopt;
    }
    std::vector<std::byte>().swap(target.data);
    return context;
}

void App_Server::runMatchJob(const std::shared_ptr<connection>& client, MatchRequestJob& job) {
    const std::string& jobId = job.jobId;
    std::optional<JobContext> context = beginJob(client, jobId, job.target, true);
    if (!context) {
        return;
    }
    const JobTools* tools = &context->tools;
    const bool crop = job.flags & kFlagCropBlackBars;
    std::unique_ptr<CPUImage>& target = context->target;
    if (crop) {
        target = RemoveBlackBars(target, kBlackBarThreshold);
    }
    sendProgress(client, jobId, 0.1f);

    std::unique_ptr<CPUImage> reference = LoadReference(*tools->gpu, *tools->luts, job.reference, job.clientId, jobId);
    if (!reference) {
        return sendFailure(client, jobId, "Failed to load reference image");
    }
    if (crop) {
        reference = RemoveBlackBars(reference, kBlackBarThreshold);
    }
    sendProgress(client, jobId, 0.2f);

    const GradeParams& grading = job.target.grading;
    std::unique_ptr<CPUImage> prepared =
        ApplyPostProcess(*target, *tools->luts, *tools->gpu, grading.idt, grading.odt, std::nullopt, std::nullopt);
    if (!prepared) {
        return sendFailure(client, jobId, "Failed to grade target image");
    }
    sendProgress(client, jobId, 0.35f);

    StyleMatcherDescriptor descriptor{std::move(reference), prepared.get(), (job.flags & kFlagLUT) != 0};
    // The style model's picture seldom keeps the reference's crushed blacks
    // and burnt whites: the fit may clip as much as the reference shows. That
    // share is counted while the model runs (both only read the reference);
    // the future, declared after the descriptor, is waited for before the
    // reference goes on every path.
    std::future<std::pair<double, double>> levels = std::async(std::launch::async, [style = descriptor.style.get()] {
        return std::pair{DisplayedClippedShare(*style), DisplayedBlackLevel(*style)};
    });
    // A reference without colour asks for a balance (the plug-in's Balance
    // sends one): the shot's cast is measured on its neutral surfaces by the
    // white-balance model, as the desktop's Balance does, and fitted as a
    // balance. The style model would only drain the shot's colour towards it.
    const bool balance = IsColourless(*descriptor.style);
    if (balance) {
        Log()->info("[Server] - Job {}: the reference has no colour, so the shot is balanced (its cast measured by "
                    "the white-balance model, its contrast, black level and saturation kept)",
                    jobId);
    }
    MatchResultInternal transferred = balance ? PerformAWB(AWBDescriptor{prepared.get(), descriptor.wantLut}, _mlMutex)
                                              : PerformMatch(descriptor, _mlMutex);
    const auto [referenceClipped, referenceBlack] = levels.get();
    descriptor = {};
    if (!transferred.image) {
        return sendFailure(client, jobId, "Failed to Transfer style");
    }
    sendProgress(client, jobId, 0.5f);

    finishJob(client, jobId, job.flags, eNetMsg::sv_match_performed, prepared, transferred, *tools,
              CdlRender{target.get(), grading.idt, grading.odt, job.reference.cmparams,
                        balance ? std::nullopt : std::optional(referenceClipped),
                        balance ? std::nullopt : std::optional(referenceBlack), balance});
}

void App_Server::runAWBJob(const std::shared_ptr<connection>& client, AutoWhiteBalanceJob& job) {
    const std::string& jobId = job.jobId;
    std::optional<JobContext> context = beginJob(client, jobId, job.target, false);
    if (!context) {
        return;
    }
    const JobTools* tools = &context->tools;
    std::unique_ptr<CPUImage>& target = context->target;
    const GradeParams& grading = job.target.grading;
    std::unique_ptr<CPUImage> prepared =
        ApplyPostProcess(*target, *tools->luts, *tools->gpu, grading.idt, grading.odt, std::nullopt, std::nullopt);
    if (!prepared) {
        return sendFailure(client, jobId, "Failed to grade target image");
    }
    // The bars are found on the frame as it is shown; the frame the grade acts
    // on loses the same rows and columns.
    if (job.flags & kFlagCropBlackBars) {
        prepared = RemoveBlackBars(prepared, kBlackBarThreshold, &target);
    }
    sendProgress(client, jobId, 0.25f);

    AWBDescriptor descriptor{prepared.get(), (job.flags & kFlagLUT) != 0};
    MatchResultInternal balanced = PerformAWB(descriptor, _mlMutex);
    descriptor = {};
    if (!balanced.image) {
        return sendFailure(client, jobId, "Failed to perform auto white balance");
    }
    sendProgress(client, jobId, 0.5f);

    // The grade is fitted, and "imgCdl" rendered, on the road the client
    // applies it on: the frame through the request's input transform, the
    // grade, then its output transform. Fitted on the shown frame without
    // them, a grade meant for display values would act on the working space's.
    finishJob(client, jobId, job.flags, eNetMsg::sv_awb_performed, prepared, balanced, *tools,
              CdlRender{target.get(), grading.idt, grading.odt, std::nullopt, std::nullopt, std::nullopt, true});
}

// The common end of the match and white-balance jobs: the result record as the
// flags ask for it (model image, LUT, CDL and the image graded with that CDL).
void App_Server::finishJob(const std::shared_ptr<connection>& client, const std::string& jobId, uint32_t flags,
                           eNetMsg answer, const std::unique_ptr<CPUImage>& prepared,
                           const MatchResultInternal& modelled, const JobTools& tools,
                           const CdlRender& render) {
    MatchResult result;
    result.jobId = jobId;
    if (flags & kFlagImageStyle) {
        result.imgPM = CpuImageToMatchImage(*modelled.image);
    }
    if (flags & kFlagLUT) {
        result.lut = modelled.lut;
    }
    if (flags & (kFlagComputeCDL | kFlagImageCDL)) {
        // Where an output transform follows the grade, the fit reads the
        // picture the grade acts on as the input transform gives it: what the
        // display shows of it is held to 0..1.
        std::unique_ptr<CPUImage> working;
        if (render.odt) {
            working = ApplyPostProcess(*render.input, *tools.luts, *tools.gpu, render.idt, std::nullopt,
                                       std::nullopt, std::nullopt);
            if (!working) {
                return sendFailure(client, jobId, "Failed to calculate cdl");
            }
        }
        std::optional<CDLValue> cdl = CalculateCDL(prepared, modelled.image, render, working.get());
        if (!cdl) {
            return sendFailure(client, jobId, "Failed to calculate cdl");
        }
        result.cdl = cdl;
        sendProgress(client, jobId, 0.75f);
        if (flags & kFlagImageCDL) {
            std::unique_ptr<CPUImage> graded = ApplyPostProcess(*render.input, *tools.luts, *tools.gpu, render.idt,
                                                                render.odt, render.cmParams, *cdl);
            if (!graded) {
                return sendFailure(client, jobId, "Failed to calculate apply cdl to target image");
            }
            result.imgCdl = CpuImageToMatchImage(*graded);
        }
    }
    sendProgress(client, jobId, 1.0f);
    Post(*this, client, message::Create(answer, result));
}

// Messages 5 and 7 are answered on the dispatching thread, one after another,
// so each client gets its images back in the order it asked for them. A
// request that gives no image is logged and not answered: the only failure
// message of the protocol (-498) means "the job you wait for failed" to a
// client, which would end its running match or white balance.
void App_Server::performStyleChange(const std::shared_ptr<connection>& client, const message& msg) {
    std::optional<ApplyStyleFromRefJob> job = msg.toType<ApplyStyleFromRefJob>();
    if (!job) {
        Log()->error("Invalid 'ApplyStyleFromRefJob' parameters");
        return;
    }
    Log()->info("[Server] - Client: {}, Request to load X02, with job id: {}", job->clientId, job->jobId);
    std::optional<JobTools> tools = jobTools();
    std::unique_ptr<CPUImage> image =
        tools ? LoadReference(*tools->gpu, *tools->luts, job->refparam, job->clientId, job->jobId) : nullptr;
    if (!image) {
        Log()->info("[Server] - Client: {},  with job id failed to convert to graded imgage,: {}", job->clientId,
                    job->jobId);
        return;
    }
    messageClient(client, message::Create(eNetMsg::sv_style_changed, CpuImageToMatchImage(*image)));
}

void App_Server::performTargetChange(const std::shared_ptr<connection>& client, const message& msg) {
    std::optional<GradeImageJob> job = msg.toType<GradeImageJob>();
    if (!job) {
        return;
    }
    std::optional<JobTools> tools = jobTools();
    if (!tools) {
        return;
    }
    std::unique_ptr<CPUImage> image = MatchImageToCpuImage(job->image);
    if (!image) {
        Log()->warn("[Server] - Client: {}, target image of job {} has the wrong data length", client->GetID(),
                    job->jobId);
        return;
    }
    const GradeParams& g = job->image.grading;
    std::unique_ptr<CPUImage> graded = ApplyPostProcess(*image, *tools->luts, *tools->gpu, g.idt, g.odt, g.cmparam, g.cdl);
    if (!graded) {
        Log()->warn("[Server] - Could not apply post process!");
        return;
    }
    messageClient(client, message::Create(eNetMsg::sv_target_changed, CpuImageToMatchImage(*graded)));
}

}  // namespace vxai::net
