/*
 * Carries out the effect's connections and requests with one VXAiClient at a time. _connectServer
 * discards the former client, starts a new one with a loop thread that drains its messages, and
 * waits for the greeting. A request fills in _targets, sends its message and sleeps in
 * waitForResponse until the loop thread has stored the answer or the server stays silent too long.
 * The loop thread uses _client without a lock, so it must be joined before the client is replaced
 * or freed. _targets holds a single answer, so requests must not overlap.
 */
#include "server/VXAiInterface.h"

#include "PluginLog.h"
#include "server/ServerConfig.h"

#include "Shared/Json.h"
#include "Util/UUID.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <system_error>

namespace vxai {

namespace {

constexpr const char* kRec709Idt = "5D486E43-BCE8-40E5-9471-D3EE4AD44245";
constexpr const char* kRec709Odt = "88181F53-F403-41D6-BC80-D199E01D0C62";
constexpr uint32_t kGradeOnly = net::kFlagComputeCDL;
// Used while there is no client. The client has the same number for a server that names no port;
// changing only one would make getAdminPort depend on whether a client exists.
constexpr uint16_t kDefaultAdminPort = 8181;

using Clock = std::chrono::steady_clock;

// The request's target image: exactly width x height x bytesPerPixel bytes.
std::optional<net::MatchImage> TargetImage(const std::vector<std::byte>& image, int width, int height,
                                           int bytesPerPixel) {
    // Checked before the casts below, which would turn a negative number into a huge size.
    if (width < 0 || height < 0 || bytesPerPixel < 0) return std::nullopt;
    const std::size_t bytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(bytesPerPixel);
    // Spare bytes at the end are cut off: 1920 x 1080 x 4 needs 8294400 bytes, so a buffer of
    // 8294500 is shortened and one of 8294399 is refused. A zero dimension gives an empty image,
    // not a failure.
    if (bytes > image.size()) return std::nullopt;
    net::MatchImage target;
    target.data.assign(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(bytes));
    target.width = width;
    target.height = height;
    target.grading.idt = kRec709Idt;
    target.grading.odt = kRec709Odt;
    return target;
}

}  // namespace

VXAiInterface::VXAiInterface(SrvConnStatus* record) : _record(record) {}

VXAiInterface::~VXAiInterface() {
    stopLoop();
    _client.reset();
}

// The address and port keep their values, so a later initiate() without a usable file goes on with
// them.
void VXAiInterface::shutdown() {
    stopLoop();
    _client.reset();
    _initiated.store(false);
}

// Address and port are taken from the file together or not at all. The object counts as initiated
// even when the present values had to stay.
void VXAiInterface::initiate() {
    auto& log = glLog::GetLogger();
    const std::optional<VXAiServerConfig> config = InitServerConfig();
    if (config && validateIPAddress(config->address) && validatePort(config->port)) {
        {
            std::lock_guard lock(_addressMutex);
            _address = config->address;
        }
        _port.store(config->port);
        log->info("Reading server config for defaults");
        log->info("Name: {}, Address: {}, Port: {}", config->name, config->address, config->port);
    } else if (config) {
        log->warn("Server config names {}:{}, which is not a usable address; keeping {}:{}", config->address,
                  config->port, address(), port());
    }
    _cancelConnect.store(false);
    _initiated.store(true);
}

// Both values are checked before either is stored. An open session is kept by _connectServer, so a
// caller that wants another server has to disconnect first.
bool VXAiInterface::connect(std::string address, uint16_t port) {
    if (!validateIPAddress(address) || !validatePort(port)) return false;
    {
        std::lock_guard lock(_addressMutex);
        _address = std::move(address);
    }
    _port.store(port);
    return _connectServer();
}

bool VXAiInterface::connect() { return _connectServer(); }

std::string VXAiInterface::address() const {
    std::lock_guard lock(_addressMutex);
    return _address;
}

// Leaves _stop true, so _connectServer has to clear it before it starts another loop. The join can
// last through the loop's sleep of up to 150 ms.
void VXAiInterface::stopLoop() {
    _stop.store(true);
    if (_loop.joinable()) _loop.join();
}

bool VXAiInterface::_connectServer() {
    // A session whose server closed the link is no session.
    if (_client && _client->status() == net::eConnectionStatus::Connected && _client->linkOpen()) return true;
    // Needed even when the old client never connected: _loop must not be joinable when it is
    // assigned below, and the old client's destructor sets the record to 0.
    disconnect();
    // Read after the disconnect: a record left at 2 by a failed attempt has gone to 0 with its
    // client, and the greeting's 1 then ends the wait. Without a record, the link, a cancel or the
    // time limit ends it.
    const uint32_t before = _record ? _record->status.load() : 5;
    _client = std::make_unique<net::VXAiClient>(address(), port(), _record);
    const bool ok = _client->connectToServer();
    // Set before the thread starts, because a loop that found _stop still true would end at once.
    _stop.store(!ok);
    if (ok) {
        try {
            _loop = std::thread([this] { clientLoop(); });
        } catch (const std::system_error& e) {
            // No thread for the session: the link is closed again and the attempt fails.
            glLog::GetLogger()->error("Unable to start the server connection: {}", e.what());
            _stop.store(true);
            _client->disconnect();
            return false;
        }
    }
    const auto start = Clock::now();
    while (true) {
        if (_record && _record->status.load() != before) break;
        // Refused (or dropped during the greeting): no session will come.
        if (!_client->linkOpen()) break;
        if (_cancelConnect.load()) break;
        if (std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count() >= _connectWait) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The address is saved only after the greeting, so a failed attempt does not replace the
    // stored one. A failed write is logged and the session stays.
    if (_client->status() == net::eConnectionStatus::Connected) {
        _lost.store(false);
        VXAiServerConfig config;
        config.address = address();
        config.port = port();
        if (!WriteServerConfig(config)) glLog::GetLogger()->error("Unable to write the server configuration defaults");
    } else if (_record && _record->status.load() != 1) {
        // No session within the wait: the panel says so.
        _record->status.store(2);
    }
    return ok;
}

void VXAiInterface::clientLoop() {
    while (!_stop.load()) {
        // A server that ends closes the link: the record says so at once (the
        // watchdog would notice only at its next round).
        if (_record && _record->status.load() == 1 && !_client->linkOpen()) {
            glLog::GetLogger()->warn("[CLIENT] The server closed the connection");
            // Leaving 1 makes this branch run once per loss. The client's own status still reads
            // Connected, which is why _connectServer asks linkOpen as well.
            _record->status.store(0);
            _lost.store(true);
        }
        _client->update(_targets);
        const bool connected = _client->status() == net::eConnectionStatus::Connected;
        // Polls fast while the greeting is awaited and slower in a session. An answer can lie in
        // the queue for about 150 ms, and a measured ping includes that time.
        std::this_thread::sleep_for(std::chrono::milliseconds(connected ? 150 : 10));
    }
}

bool VXAiInterface::disconnect() {
    if (_client && _client->status() == net::eConnectionStatus::Connected) {
        glLog::GetLogger()->info("[CLIENT] Disconnecting client: {}", _client->getId());
        // Joined before the link is closed, so that the loop cannot take this close for a loss and
        // set _lost.
        stopLoop();
        _client->disconnect();
        _client.reset();
        return true;
    }
    stopLoop();
    _client.reset();
    glLog::GetLogger()->warn("[CLIENT] Cannot disconnect. No client or not connected");
    return false;
}

int VXAiInterface::connectionStatus() const { return _record ? static_cast<int>(_record->status.load()) : 5; }

std::string VXAiInterface::strConnStatus() const {
    switch (connectionStatus()) {
        case 0: return "Disconnected";
        case 1: return "Connected";
        case 2: return "Unable to connect";
        default: return "Unknown";
    }
}

uint16_t VXAiInterface::getAdminPort() const { return _client ? _client->adminPort() : kDefaultAdminPort; }

// Callers tell an answer from a timeout by exchanging responseReady afterwards. The limit applies
// to silence, not to the whole job: a job of 60 seconds that reports every 8 seconds stays within
// the 10.
void VXAiInterface::waitForResponse() {
    auto start = Clock::now();
    while (true) {
        if (_targets.responseReady.load(std::memory_order_acquire)) return;
        if (_targets.progressSeen.exchange(false, std::memory_order_acquire)) start = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count() >= _responseTimeout) break;
    }
    glLog::GetLogger()->warn("Failed to match");
    // An answer stored between the last test and this lock has set responseReady, and the caller
    // still takes it.
    std::lock_guard lock(_targets.mutex);
    // A late answer must not land on the next request.
    _targets.pendingJobId.clear();
    _targets.pingPending = false;
    if (_progress) _progress->store(-1.0);
}

std::optional<net::MatchImage> VXAiInterface::requestTarget(const char* what, const std::vector<std::byte>& image,
                                                            int width, int height, int bytesPerPixel,
                                                            std::atomic<double>* progress) {
    // waitForResponse writes -1 through this pointer on a timeout; the client loop uses the copy
    // in _targets.
    _progress = progress;
    auto& log = glLog::GetLogger();
    if (!_client || _client->status() != net::eConnectionStatus::Connected) {
        log->warn("[CLIENT] Cannot match. No client or not connected");
        return std::nullopt;
    }
    std::optional<net::MatchImage> target = TargetImage(image, width, height, bytesPerPixel);
    if (!target)
        log->error("[CLIENT] Cannot {}: the image holds fewer bytes than {} x {} x {}", what, width, height,
                   bytesPerPixel);
    return target;
}

std::optional<CDLValue> VXAiInterface::sendJob(const net::message& msg, const std::string& jobId,
                                               std::atomic<double>* progress) {
    _targets.expect(jobId, false, progress);
    _client->sendMessage(msg);
    waitForResponse();
    // False means a timeout. A failed job sets the flag but leaves no grade, so both cases return
    // empty.
    if (!_targets.responseReady.exchange(false, std::memory_order_acquire)) return std::nullopt;
    std::lock_guard lock(_targets.mutex);
    std::optional<CDLValue> result = std::move(_targets.resultGrade);
    // A moved-from optional still counts as holding a value, so the reset is what empties it.
    _targets.resultGrade.reset();
    return result;
}

std::optional<CDLValue> VXAiInterface::sendMatch(const std::vector<std::byte>& image, int width, int height,
                                                 int bytesPerPixel, const X01Doc& reference,
                                                 std::atomic<double>* progress) {
    std::optional<net::MatchImage> target = requestTarget("match", image, width, height, bytesPerPixel, progress);
    if (!target) return std::nullopt;
    net::MatchRequestJob job;
    try {
        const std::optional<std::string>& refText = reference.refDataAsString();
        // Thrown so that missing reference data ends in the same handler as a JSON error: it is
        // logged and nothing is sent.
        if (!refText) throw std::runtime_error("the document holds no reference data");
        nlohmann::json::parse(*refText).get_to(job.reference.style);
    } catch (const std::exception& e) {
        glLog::GetLogger()->error("[CLIENT] Cannot match: the reference does not read ({})", e.what());
        return std::nullopt;
    }
    job.reference.cmparams = reference.cmParams();
    job.reference.cmblend = reference.cmBlend.value_or(1.0f);
    job.clientId = _client->getId();
    // A fresh id for each request lets update tell its answer from a late one to an earlier job.
    job.jobId = GenerateUUID();
    job.target = std::move(*target);
    job.flags = kGradeOnly;
    return sendJob(net::message::Create(net::eNetMsg::vx_perform_match, job), job.jobId, progress);
}

std::optional<CDLValue> VXAiInterface::sendWB(const std::vector<std::byte>& image, int width, int height,
                                              int bytesPerPixel, std::atomic<double>* progress) {
    std::optional<net::MatchImage> target =
        requestTarget("white balance", image, width, height, bytesPerPixel, progress);
    if (!target) return std::nullopt;
    net::AutoWhiteBalanceJob job;
    job.clientId = _client->getId();
    job.jobId = GenerateUUID();
    job.target = std::move(*target);
    job.flags = kGradeOnly;
    return sendJob(net::message::Create(net::eNetMsg::vx_perform_awb, job), job.jobId, progress);
}

int VXAiInterface::ping() {
    if (!_client || _client->status() != net::eConnectionStatus::Connected) {
        glLog::GetLogger()->info("[CLIENT] No Client or not connected!");
        return -1;
    }
    // With an empty job id update refuses job results, and the ping flag alone lets the answer
    // through.
    _targets.expect({}, true, _progress);
    net::Ping ping;
    ping.clientTime = static_cast<uint64_t>(net::GetTimeInMiliseconds());
    ping.serverTime = 0;
    _client->sendMessage(net::message::Create(net::eNetMsg::net_ping, ping));
    waitForResponse();
    if (!_targets.responseReady.exchange(false, std::memory_order_acquire)) return -1;
    std::lock_guard lock(_targets.mutex);
    const int value = _targets.pingRoundTrip.value_or(-1);
    _targets.pingRoundTrip.reset();
    return value;
}

// Signs, spaces and the empty string are refused, so stoi in validateIPAddress finds digits in
// each part.
bool is_number(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// Host names do not pass: "localhost" gives a single part. In "10..0.1" the second part is empty
// and is_number refuses it.
bool validateIPAddress(const std::string& s) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < s.size()) {
        const std::size_t dot = s.find('.', start);
        if (dot == std::string::npos) {
            parts.push_back(s.substr(start));
            break;
        }
        parts.push_back(s.substr(start, dot - start));
        start = dot + 1;
    }
    if (parts.size() != 4) return false;
    for (const std::string& part : parts) {
        if (!is_number(part) || part.size() > 3) return false;
        // Refuses forms such as 010, which some address parsers read as octal 8; a lone 0 passes.
        if (part.size() > 1 && part[0] == '0') return false;
        if (std::stoi(part) > 255) return false;
    }
    return true;
}

bool validatePort(uint16_t p) { return p >= 1 && p <= 65534; }

bool validateStringPort(const std::string& s) {
    // strtol sets errno on overflow but does not clear it on success, so an older ERANGE would
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(s.c_str(), &end, 10);
    if (end == s.c_str() || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
    // Compared as a long, before any narrowing: 65537 cast to uint16_t would become 1 and pass.
    return value >= 1 && value <= 65534;
}

}  // namespace vxai
