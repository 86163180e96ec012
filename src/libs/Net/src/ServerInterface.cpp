/*
 * Runs a TCP server on two sides: a network thread accepts clients and runs the Asio callbacks,
 * while the caller of update() takes messages off the incoming queue and passes them to onMessage.
 * The list of connections is shared between the two and guarded by connectionsMutex. Closed
 * connections are not removed when they drop but by the next update() or send that comes across
 * them, which then reports them through onClientDisconnect.
 */
#include "Net/ServerInterface.h"

#include "ConnectionImpl.h"
#include "ServerInterfaceImpl.h"

#include "Util/Log.h"
#include "Util/UUID.h"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <algorithm>
#include <chrono>

#include <vector>

namespace vxai::net {

using asio::ip::tcp;

// The port is bound and listening once this returns, though no client is accepted before start().
// A failing step throws. The address option has to be set between open and bind to affect the
// bind. With port 0 the system picks a free one, which port() reports.
server_interface::server_interface(uint16_t port) : _impl(std::make_unique<Impl>()) {
    tcp::acceptor& acceptor = _impl->acceptor;
    const tcp::endpoint endpoint(tcp::v4(), port);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
}

// The network thread's callbacks use this object and _impl, so the thread has to be joined before
// the members go.
server_interface::~server_interface() {
    stop();
    Log()->info("[Server] - Stopped!");
}

uint16_t server_interface::port() const {
    asio::error_code ec;
    const tcp::endpoint endpoint = _impl->acceptor.local_endpoint(ec);
    // 0 stands for no local endpoint, as after releasePort().
    return ec ? 0 : endpoint.port();
}

bool server_interface::start() {
    if (_impl->ioThread.joinable()) {
        Log()->error("[Server] - Exception: {}", "the server is already running");
        return false;
    }
    try {
        // The accept is queued before the thread starts, because run() returns at once when the
        // context has no work.
        waitForClientConnection();
        _impl->ioThread = std::thread([this] { runIoContext(); });
    } catch (const std::exception& e) {
        Log()->error("[Server] - Exception: {}", e.what());
        return false;
    }
    Log()->info("[Server] - Starting on port: {}", port());
    return true;
}

void server_interface::runIoContext() {
    // A callback that throws must not end the process or the server: log it and
    // keep serving the other connections.
    for (;;) {
        try {
            // A normal return means the context was stopped or ran out of work, so the thread
            // ends. After an exception, Asio allows run() to be called again without a restart.
            _impl->ioContext.run();
            return;
        } catch (const std::exception& e) {
            Log()->error("[Server] - Exception on the network thread: {}", e.what());
        }
    }
}

// The join waits for a callback in progress to finish, so this must not be called from the network
// thread itself. A repeated call finds nothing to join.
void server_interface::stop() {
    _impl->ioContext.stop();
    if (_impl->ioThread.joinable()) _impl->ioThread.join();
}

void server_interface::waitForMessage(std::chrono::milliseconds atMost) { _impl->incomingQueue.wait_for(atMost); }

// The entry has no remote, which is how update() tells it from a real message and skips it.
void server_interface::wakeUpdate() { _impl->incomingQueue.push_back(owned_message{}); }

// Closing the acceptor aborts the pending accept, whose callback then does not re-arm. Accepted
// clients have their own sockets and stay connected.
void server_interface::releasePort() {
    asio::error_code ignored;
    _impl->acceptor.close(ignored);
}

// Connections that have dropped are still counted until a sweep removes them.
std::size_t server_interface::connectionCount() const {
    std::scoped_lock lock(_impl->connectionsMutex);
    return _impl->connections.size();
}

void server_interface::waitForClientConnection() {
    _impl->acceptor.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
        if (ec) {
            Log()->error("[Server] - New Connection Error: {}", ec.message());
            // The acceptor closed or the context is going away: nothing to re-arm.
            if (ec == asio::error::operation_aborted || !_impl->acceptor.is_open()) return;
            // Out of descriptors and the like: re-arming at once would spin on the
            // same error, so give the process a moment to release some.
            auto pause = std::make_shared<asio::steady_timer>(_impl->ioContext, std::chrono::milliseconds(50));
            // The callback holds the timer's shared_ptr; without that the timer would be destroyed
            // on return, which cancels the wait and ends the pause at once.
            pause->async_wait([this, pause](const asio::error_code&) { waitForClientConnection(); });
            return;
        } else {
            auto client = std::make_shared<ConnectionImpl>(connection::owner::server, _impl->ioContext, std::move(socket),
                                                       _impl->incomingQueue);
            // Stays false if onClientConnect throws, so a failing callback denies the client. That
            // callback runs on the network thread, before the client is in the list.
            bool approved = false;
            try {
                approved = onClientConnect(client);
            } catch (const std::exception& e) {
                Log()->error("[Server] - onClientConnect failed: {}", e.what());
            }
            if (approved) {
                {
                    std::scoped_lock lock(_impl->connectionsMutex);
                    _impl->connections.push_back(client);
                }
                // A failed id generation leaves this empty, and the client is still served.
                std::string id;
                try {
                    id = GenerateUUID();
                } catch (const std::exception& e) {
                    Log()->error("[Server] - No client id: {}", e.what());
                }
                client->connectToClient(this, id);
                Log()->info("[Server] - Connection Approved, Client Id: {}", client->GetID());
            } else {
                Log()->error("[-----] Connection Denied");
            }
        }
        // Each accept takes one client, so the next is armed here, whether this one was approved
        // or denied.
        waitForClientConnection();
    });
}

// A message to a closed client is dropped, and the client is removed instead. Only the call that
// erases it from the list reports the disconnect, so a second send to it does not report it again.
void server_interface::messageClient(const std::shared_ptr<connection>& client, const message& msg) {
    if (client && client->isConnected()) {
        client->send(msg);
        return;
    }
    bool removed = false;
    if (client) {
        std::scoped_lock lock(_impl->connectionsMutex);
        auto it = std::find(_impl->connections.begin(), _impl->connections.end(), client);
        if (it != _impl->connections.end()) {
            _impl->connections.erase(it);
            removed = true;
        }
    }
    // Called after the lock is released, so that the callback can use methods that take
    // connectionsMutex.
    if (removed) onClientDisconnect(client);
}

void server_interface::messageAllClients(const message& msg, const std::shared_ptr<connection>& ignoreClient) {
    std::vector<std::shared_ptr<connection>> closed;
    {
        std::scoped_lock lock(_impl->connectionsMutex);
        for (auto it = _impl->connections.begin(); it != _impl->connections.end();) {
            if ((*it)->isConnected()) {
                // The ignored client misses only the message; if closed, it is swept like the
                // others.
                if (*it != ignoreClient) (*it)->send(msg);
                ++it;
            } else {
                closed.push_back(std::move(*it));
                it = _impl->connections.erase(it);
            }
        }
    }
    for (auto& client : closed) onClientDisconnect(client);
}

void server_interface::update(std::size_t maxMessages, bool waitForMessage) {
    if (waitForMessage) _impl->incomingQueue.wait();
    // A wake-up counts towards maxMessages: with a limit of 2 and a wake-up, A and B queued, A is
    // handled and B waits for the next call. The empty() test and pop_front() are separate steps,
    // so this relies on being the queue's only consumer.
    for (std::size_t handled = 0; handled < maxMessages && !_impl->incomingQueue.empty(); ++handled) {
        owned_message incoming = _impl->incomingQueue.pop_front();
        if (!incoming.remote) continue;  // a wake-up, not a message
        onMessage(incoming.remote, incoming.msg);
    }
    // Sweeping after the messages lets a client's last ones reach onMessage before this reports
    // its disconnect, unless the limit left them queued.
    std::vector<std::shared_ptr<connection>> closed;
    {
        std::scoped_lock lock(_impl->connectionsMutex);
        for (auto it = _impl->connections.begin(); it != _impl->connections.end();) {
            if ((*it)->isConnected()) {
                ++it;
            } else {
                closed.push_back(std::move(*it));
                it = _impl->connections.erase(it);
            }
        }
    }
    for (auto& client : closed) onClientDisconnect(client);
    updateInternal();
}

}  // namespace vxai::net
