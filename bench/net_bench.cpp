// Protocol throughput on 127.0.0.1: round trips of small messages with 1 and
// 50 clients, and 30 MB bodies. The server echoes every message from its
// update loop, as the match server handles messages on its main thread.

#include "Net/Network.h"
#include "Util/Log.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace vxai::net;

// Echoes from its own thread: the loop sleeps inside update until a message or a wake-up arrives,
// and onMessage sends the same message back to its sender.
class EchoServer : public server_interface {
public:
    // The thread starts only after start() has succeeded, so the throw leaves no running thread
    // behind. Clients ask port() where to connect.
    EchoServer() : server_interface(0) {
        if (!start()) throw std::runtime_error("server did not start");
        _loop = std::thread([this] {
            while (!_stop) update(std::numeric_limits<std::size_t>::max(), /*waitForMessage=*/true);
        });
    }
    // The order matters: the flag is set before the wake-up, so that the loop, which may be
    // waiting for a message, sees it and ends. Without the wake-up, join could block for good. The
    // network is stopped only once the loop no longer uses it.
    ~EchoServer() override {
        _stop = true;
        wakeUpdate();
        _loop.join();
        stop();
    }

protected:
    bool onClientConnect(std::shared_ptr<connection>) override { return true; }
    void onClientDisconnect(std::shared_ptr<connection>) override {}
    void onMessage(std::shared_ptr<connection> client, message& msg) override {
        if (client) messageClient(client, msg);
    }
    void updateInternal() override {}

public:
    // Connect waits for this first message; without it, each client would hang there.
    void onClientValidated(std::shared_ptr<connection> client) override {
        messageClient(client, message::Create(eNetMsg::net_send_server_state, ServerState{}));
    }

private:
    // Written by the destroying thread and read by the loop thread, hence atomic.
    std::atomic<bool> _stop{false};
    std::thread _loop;
};

std::unique_ptr<client_interface> Connect(uint16_t port) {
    auto client = std::make_unique<client_interface>();
    if (!client->connect("127.0.0.1", port)) throw std::runtime_error("connect failed");
    client->incoming().wait();  // the server state: validation is done
    // Removes the greeting, so that the next message a benchmark pops is an echo and not the
    // server state.
    client->incoming().pop_front();
    return client;
}

message Small() {
    return message::Create(eNetMsg::net_ping, Ping{uint64_t(GetTimeInMiliseconds()), 0});
}

void BM_RoundTripSmall(benchmark::State& state) {
    spdlog::set_level(spdlog::level::warn);
    const int clientCount = int(state.range(0));
    // Declared before the clients, so it is destroyed after them.
    EchoServer server;
    std::vector<std::unique_ptr<client_interface>> clients;
    for (int i = 0; i < clientCount; ++i) clients.push_back(Connect(server.port()));
    const message msg = Small();
    for (auto _ : state) {
        // All clients send before any reply is collected, so with 50 clients up to 50 messages are
        // under way at once. Each client then takes exactly one reply, which leaves its queue
        // empty for the next pass.
        for (auto& c : clients) c->send(msg);
        for (auto& c : clients) {
            c->incoming().wait();
            c->incoming().pop_front();
        }
    }
    // One pass is one round trip per client: 10 passes with 50 clients count as 500 items.
    state.SetItemsProcessed(state.iterations() * clientCount);
    state.SetLabel("items = round trips");
}
BENCHMARK(BM_RoundTripSmall)->Arg(1)->Arg(50)->UseRealTime();

void BM_LargeBody(benchmark::State& state) {
    spdlog::set_level(spdlog::level::warn);
    EchoServer server;
    auto client = Connect(server.port());
    message msg;
    msg.header.id = eNetMsg::sv_target_changed;
    msg.body.assign(std::size_t(state.range(0)), uint8_t('A'));
    // The message is filled by hand here, not through message::Create, so the header's size has to
    // be set to match the body.
    msg.header.size = msg.body.size();
    for (auto _ : state) {
        client->send(msg);
        client->incoming().wait();
        benchmark::DoNotOptimize(client->incoming().pop_front());
    }
    // Doubled because the body travels out and back: 30 MB sent makes 60 MB per pass.
    state.SetBytesProcessed(state.iterations() * int64_t(msg.body.size()) * 2);
    state.SetLabel("bytes both ways (echo)");
}
BENCHMARK(BM_LargeBody)->Arg(30 * 1000 * 1000)->UseRealTime()->Unit(benchmark::kMillisecond);

// The body text of a 1920x1080 image request, built and parsed as each end does.
void BM_ImagePayload(benchmark::State& state) {
    MatchImage img;
    img.width = 1920;
    img.height = 1080;
    // Three bytes per pixel, 6,220,800 in all.
    img.data.assign(std::size_t(1920) * 1080 * 3, std::byte(77));
    for (auto _ : state) {
        message m = message::Create(eNetMsg::sv_target_changed, img);
        auto back = m.toType<MatchImage>();
        benchmark::DoNotOptimize(back);
    }
    // Pixel bytes count once per pass, although each pass both writes and reads them.
    state.SetBytesProcessed(state.iterations() * int64_t(img.data.size()));
    state.SetLabel("pixel bytes, write + read");
}
BENCHMARK(BM_ImagePayload)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
