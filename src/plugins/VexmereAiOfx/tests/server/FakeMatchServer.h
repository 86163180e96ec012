#pragma once
// An in-process stand-in for the match server on 127.0.0.1: it greets with a
// server state, answers the hello with a session id, answers pings, records
// every message and hands job requests to the test's handler.

#include "Net/Network.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vxai::testing {

class FakeMatchServer : public net::server_interface {
public:
    using JobHandler = std::function<void(FakeMatchServer&, const std::shared_ptr<net::connection>&, const nlohmann::json&)>;

    explicit FakeMatchServer(JobHandler handler = {}) : server_interface(0), _handler(std::move(handler)) {
        start();
        _updater = std::thread([this] {
            while (!_stopping.load()) update(std::numeric_limits<std::size_t>::max(), true);
        });
    }
    ~FakeMatchServer() override {
        _stopping.store(true);
        wakeUpdate();
        _updater.join();
        std::vector<Joined> jobs;
        {
            std::lock_guard lock(_mutex);
            jobs.swap(_jobs);
        }
        jobs.clear();
        stop();
    }

    // Handlers that wait end early once the server goes.
    bool stopping() const { return _stopping.load(); }
    // Sleeps up to `ms`, returning false when the server is stopping.
    bool pause(int ms) {
        for (int i = 0; i < ms / 10; ++i) {
            if (stopping()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return !stopping();
    }

    // Sends a record to a client.
    template <class T>
    void reply(const std::shared_ptr<net::connection>& client, net::eNetMsg id, const T& record) {
        messageClient(client, net::message::Create(id, record));
    }
    void replyJson(const std::shared_ptr<net::connection>& client, net::eNetMsg id, const nlohmann::json& body) {
        messageClient(client, net::message::Create(id, body));
    }

    // (id, body) of every message received so far.
    std::vector<std::pair<int, nlohmann::json>> received() {
        std::lock_guard lock(_mutex);
        return _received;
    }
    int count(net::eNetMsg id) {
        int n = 0;
        for (const auto& [i, body] : received()) n += i == static_cast<int>(id);
        return n;
    }

    // Sent right after the client state, before any request.
    std::function<void(FakeMatchServer&, const std::shared_ptr<net::connection>&)> afterSession;
    const std::string sessionId = "fake-session-1";

protected:
    bool onClientConnect(std::shared_ptr<net::connection>) override { return true; }
    void onClientDisconnect(std::shared_ptr<net::connection>) override {}
    void updateInternal() override {}
    void onClientValidated(std::shared_ptr<net::connection> client) override {
        net::ServerState state;
        state.idts = {{"5D486E43-BCE8-40E5-9471-D3EE4AD44245", "REC709 IDT"}};
        state.odts = {{"88181F53-F403-41D6-BC80-D199E01D0C62", "REC709"}};
        state.httpPort = 9123;
        reply(client, net::eNetMsg::net_send_server_state, state);
    }
    void onMessage(std::shared_ptr<net::connection> client, net::message& msg) override {
        const nlohmann::json body = msg.toJson().value_or(nlohmann::json());
        {
            std::lock_guard lock(_mutex);
            _received.emplace_back(static_cast<int>(msg.header.id), body);
        }
        switch (msg.header.id) {
            case net::eNetMsg::net_send_client_hello:
                reply(client, net::eNetMsg::net_send_client_state, net::ClientState{sessionId});
                if (afterSession) afterSession(*this, client);
                break;
            case net::eNetMsg::net_ping: {
                net::Ping ping = *msg.toType<net::Ping>();
                ping.serverTime = static_cast<uint64_t>(net::GetTimeInMiliseconds());
                reply(client, net::eNetMsg::net_ping, ping);
                break;
            }
            case net::eNetMsg::vx_perform_match:
            case net::eNetMsg::vx_perform_awb:
                // Off the update thread, so that a slow handler does not hold up the rest.
                if (_handler) {
                    std::lock_guard lock(_mutex);
                    _jobs.emplace_back([this, client, body] { _handler(*this, client, body); });
                }
                break;
            default: break;
        }
    }

private:
    JobHandler _handler;
    std::atomic<bool> _stopping{false};
    std::thread _updater;
    std::mutex _mutex;
    std::vector<std::pair<int, nlohmann::json>> _received;
    struct Joined {
        std::thread t;
        template <class F>
        explicit Joined(F&& f) : t(std::forward<F>(f)) {}
        Joined(Joined&&) = default;
        Joined& operator=(Joined&&) = default;
        ~Joined() {
            if (t.joinable()) t.join();
        }
    };
    std::vector<Joined> _jobs;
};

}  // namespace vxai::testing
