#pragma once
// Helpers for the loopback tests: a recording server, a raw blocking socket
// that speaks the wire format by hand, a log capture and a bounded wait.

#include "Net/Network.h"
#include "ConnectionImpl.h"
#include "ServerInterfaceImpl.h"
#include "VxaiTesting/TestHelpers.h"
#include "Util/Log.h"

#include <asio/connect.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vxai::net::testing {

// Polls pred until it holds or the timeout passes; true when it held.
inline bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
}

// Records every callback; optionally echoes every message to its sender and
// greets every validated client (the server speaks first).
class RecordingServer : public server_interface {
public:
    RecordingServer() : server_interface(0) {}
    ~RecordingServer() override { stop(); }

    std::atomic<bool> approve{true};
    std::atomic<bool> echo{false};
    std::atomic<bool> greet{true};
    std::atomic<int> connects{0};
    std::atomic<int> validated{0};
    std::atomic<int> updates{0};

    // Filled on the thread that calls update.
    std::vector<owned_message> received;

    std::vector<std::shared_ptr<connection>> disconnected() {
        std::scoped_lock lock(_mutex);
        return _disconnected;
    }
    std::vector<std::shared_ptr<connection>> connections() {
        std::scoped_lock lock(impl().connectionsMutex);
        return {impl().connections.begin(), impl().connections.end()};
    }
    std::size_t queued() const { return impl().incomingQueue.count(); }

protected:
    bool onClientConnect(std::shared_ptr<connection>) override {
        ++connects;
        return approve.load();
    }
    void onClientDisconnect(std::shared_ptr<connection> client) override {
        std::scoped_lock lock(_mutex);
        _disconnected.push_back(client);
    }
    void onMessage(std::shared_ptr<connection> client, message& msg) override {
        if (echo)
            messageClient(client, msg);
        else
            received.push_back({client, msg, nullptr});
    }
    void updateInternal() override { ++updates; }

public:
    void onClientValidated(std::shared_ptr<connection> client) override {
        ++validated;
        if (greet) messageClient(client, message::Create(eNetMsg::net_send_server_state, {{"hello", 1}}));
    }

private:
    std::mutex _mutex;
    std::vector<std::shared_ptr<connection>> _disconnected;
};

// A blocking socket that speaks the wire format by hand, with a receive
// timeout so that a test never hangs on a silent server.
class RawClient {
public:
    explicit RawClient(uint16_t port) : _socket(_io) {
        _socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        timeval tv{5, 0};
        setsockopt(_socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }

    uint64_t readU64() {
        std::array<uint8_t, 8> b{};
        asio::read(_socket, asio::buffer(b));
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= uint64_t(b[i]) << (8 * i);
        return v;
    }
    void writeU64(uint64_t v) {
        std::array<uint8_t, 8> b{};
        for (int i = 0; i < 8; ++i) b[i] = uint8_t(v >> (8 * i));
        asio::write(_socket, asio::buffer(b));
    }
    // Reads the challenge and answers it (correctly unless told otherwise).
    void handshake(bool correct = true) {
        const uint64_t challenge = readU64();
        writeU64(correct ? connection::scramble(challenge) : connection::scramble(challenge) + 1);
    }
    void writeBytes(const std::vector<uint8_t>& bytes) { asio::write(_socket, asio::buffer(bytes)); }
    void writeMessage(int32_t id, const std::string& body, uint32_t filler = 0) {
        std::vector<uint8_t> bytes(16 + body.size());
        for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(uint32_t(id) >> (8 * i));
        for (int i = 0; i < 4; ++i) bytes[4 + i] = uint8_t(filler >> (8 * i));
        for (int i = 0; i < 8; ++i) bytes[8 + i] = uint8_t(uint64_t(body.size()) >> (8 * i));
        std::copy(body.begin(), body.end(), bytes.begin() + 16);
        writeBytes(bytes);
    }
    // One message: id and body; throws on timeout or end of stream.
    std::pair<int32_t, std::string> readMessage() {
        std::array<uint8_t, 16> h{};
        asio::read(_socket, asio::buffer(h));
        uint32_t id = 0;
        uint64_t size = 0;
        for (int i = 0; i < 4; ++i) id |= uint32_t(h[i]) << (8 * i);
        for (int i = 0; i < 8; ++i) size |= uint64_t(h[8 + i]) << (8 * i);
        std::string body(size, '\0');
        asio::read(_socket, asio::buffer(body));
        return {int32_t(id), body};
    }
    // True when the server has closed the stream (reads end of file).
    bool closedByPeer() {
        std::array<uint8_t, 1> b{};
        asio::error_code ec;
        _socket.read_some(asio::buffer(b), ec);
        return ec == asio::error::eof || ec == asio::error::connection_reset;
    }
    void close() {
        asio::error_code ignored;
        _socket.close(ignored);
    }

private:
    asio::io_context _io;
    asio::ip::tcp::socket _socket;
};

// Runs server.update() on its own thread until destroyed.
class UpdateLoop {
public:
    explicit UpdateLoop(server_interface& server) : _thread([this, &server] {
        while (!_stop) {
            server.update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }) {}
    ~UpdateLoop() {
        _stop = true;
        _thread.join();
    }

private:
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

}  // namespace vxai::net::testing
