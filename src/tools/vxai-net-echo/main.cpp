// vxai-net-echo: a small server of the match-server protocol for tests.
//
//   vxai-net-echo [--port N] [--forever]
//
// Listens on 127.0.0.1-reachable port N (0, the default, takes a free one) and
// prints "port <N>" on standard output. Every validated client first receives
// a fixed server state (message 1). A message whose id carries a payload
// record is read as that record and written back under the same id, so the
// answer shows exactly how this system reads and writes it; a body that is
// not that record is answered with net_error_generic and {"error", "id"}.
// Messages of other ids are echoed byte for byte. Id 1100 with {"record": name}
// answers with the JSON of a default-made "CDLValue", "CMParams" or "X01Ref".
// Runs until standard input ends (or, with --forever, until SIGINT/SIGTERM).

#include "Net/Network.h"
#include "Util/CommandLine.h"
#include "Util/Log.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace vxai::net;

std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop = true; }

constexpr int32_t kSampleRequest = 1100;

vxai::net::ServerState FixedServerState() {
    ServerState state;
    state.idts = {{"IDT-0", "Camera Log"}, {"IDT-1", "Rec.709 \xC3\xA9"}};
    state.odts = {{"ODT-0", "sRGB Display"}};
    state.models = {{"style", std::filesystem::path("/models/style.onnx")}, {"none", std::nullopt}};
    state.httpPort = 8181;
    return state;
}

class EchoServer : public server_interface {
public:
    explicit EchoServer(uint16_t port) : server_interface(port) {}
    ~EchoServer() override { stop(); }

protected:
    bool onClientConnect(std::shared_ptr<connection>) override { return true; }
    void onClientDisconnect(std::shared_ptr<connection> client) override {
        vxai::Log()->info("[Echo] - client {} left", client->GetID());
    }
    void updateInternal() override {}

    void onMessage(std::shared_ptr<connection> client, message& msg) override {
        switch (msg.header.id) {
        case eNetMsg::net_send_server_state: return retype<ServerState>(client, msg);
        case eNetMsg::net_send_client_state: return retype<ClientState>(client, msg);
        case eNetMsg::net_send_client_hello: return retype<ClientHello>(client, msg);
        case eNetMsg::net_ping: return retype<Ping>(client, msg);
        case eNetMsg::vx_style_change_req: return retype<ApplyStyleFromRefJob>(client, msg);
        case eNetMsg::sv_style_changed:
        case eNetMsg::sv_target_changed: return retype<MatchImage>(client, msg);
        case eNetMsg::vx_target_change_req: return retype<GradeImageJob>(client, msg);
        case eNetMsg::vx_perform_match: return retype<MatchRequestJob>(client, msg);
        case eNetMsg::sv_match_performed:
        case eNetMsg::sv_awb_performed: return retype<MatchResult>(client, msg);
        case eNetMsg::sv_send_job_status: return retype<JobStatus>(client, msg);
        case eNetMsg::vx_perform_awb: return retype<AutoWhiteBalanceJob>(client, msg);
        case eNetMsg::net_job_failed: return retype<MatchFailed>(client, msg);
        default: break;
        }
        if (int32_t(msg.header.id) == kSampleRequest) return sample(client, msg);
        messageClient(client, msg);
    }

public:
    void onClientValidated(std::shared_ptr<connection> client) override {
        messageClient(client, message::Create(eNetMsg::net_send_server_state, FixedServerState()));
    }

private:
    template <class T>
    void retype(const std::shared_ptr<connection>& client, const message& msg) {
        std::optional<T> record = msg.toType<T>();
        if (!record) return refuse(client, msg, "unreadable payload");
        try {
            messageClient(client, message::Create(msg.header.id, *record));
        } catch (const std::exception& e) {
            refuse(client, msg, e.what());
        }
    }

    void sample(const std::shared_ptr<connection>& client, const message& msg) {
        auto j = msg.toJson();
        const std::string name = j && j->is_object() && j->contains("record") && (*j)["record"].is_string()
                                     ? (*j)["record"].get<std::string>()
                                     : std::string();
        nlohmann::json out;
        if (name == "CDLValue")
            out = vxai::CDLValue();
        else if (name == "CMParams")
            out = vxai::CMParams();
        else if (name == "X01Ref")
            out = vxai::X01Ref();
        else
            return refuse(client, msg, "unknown record");
        messageClient(client, message::Create(msg.header.id, out));
    }

    void refuse(const std::shared_ptr<connection>& client, const message& msg, const std::string& why) {
        messageClient(client, message::Create(eNetMsg::net_error_generic,
                                              nlohmann::json{{"error", why}, {"id", int32_t(msg.header.id)}}));
    }
};

constexpr vxai::cli::Usage kUsage{
    "vxai-net-echo",
    "A small server of the match server's protocol for tests: prints \"port N\" and answers every\n"
    "message as the system reads and writes it. It runs until standard input ends (a caller keeps it\n"
    "open), or with --forever until SIGINT or SIGTERM. N 0 (the default) takes a free port.",
    "vxai-net-echo [--port N] [--forever]", vxai::cli::Audience::eTesting};

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = vxai::cli::CheckArguments(argc, argv, kUsage, {"--port=", "--forever"})) return *done;
    vxai::LogSettings log;
    log.consoleToStderr = true;  // standard output carries the port
    vxai::InitializeLogging(log);

    long port = 0;
    bool forever = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--forever") == 0) {
            forever = true;
        } else {
            return vxai::cli::UsageError(kUsage);
        }
    }
    if (port < 0 || port > 65535) {
        std::fprintf(stderr, "port out of range\n");
        return 2;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        EchoServer server(static_cast<uint16_t>(port));
        if (!server.start()) return 1;
        std::printf("port %u\n", unsigned(server.port()));
        std::fflush(stdout);

        if (!forever) {
            std::thread stdinWatch([] {
                char buffer[256];
                while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
                }
                g_stop = true;
            });
            stdinWatch.detach();  // blocked in read(); ends with the process
        }

        while (!g_stop) {
            server.update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } catch (const std::exception& e) {
        vxai::Log()->error("vxai-net-echo: {}", e.what());
        return 1;
    }
    return 0;
}
