/*
 * Runs the client end of one connection with an I/O thread of its own. connect resolves the host
 * on the caller's thread, queues the asynchronous connect and then starts the thread that runs the
 * context; received messages collect in the queue that incoming returns. disconnect joins that
 * thread before it frees the connection, because the connection's handlers reach it through a
 * plain pointer.
 */
#include "Net/ClientInterface.h"

#include "ConnectionImpl.h"
#include "Util/Log.h"

#include <asio/io_context.hpp>

#include <thread>

namespace vxai::net {

using asio::ip::tcp;

struct client_interface::Impl {
    // Replaced by a fresh one when connect is called again: the old one may hold
    // completions of the freed connection, which must be destroyed, never run.
    std::unique_ptr<asio::io_context> ioContext = std::make_unique<asio::io_context>();
    std::thread ioThread;
    std::unique_ptr<ConnectionImpl> connection;
    tsqueue<owned_message> incomingQueue;
};

client_interface::client_interface() : _impl(std::make_unique<Impl>()) {}

tsqueue<owned_message>& client_interface::incoming() { return _impl->incomingQueue; }

client_interface::~client_interface() { client_interface::disconnect(); }

bool client_interface::connect(const std::string& host, uint16_t port) {
    if (_impl->connection || _impl->ioThread.joinable()) {
        // A new attempt replaces the previous connection and its context.
        disconnect();
        // disconnect has stopped the old context, and run on a stopped context returns at once.
        _impl->ioContext = std::make_unique<asio::io_context>();
    }
    try {
        tcp::resolver resolver(*_impl->ioContext);
        tcp::resolver::results_type endpoints = resolver.resolve(host, std::to_string(port));
        _impl->connection = std::make_unique<ConnectionImpl>(connection::owner::client, *_impl->ioContext, tcp::socket(*_impl->ioContext),
                                                   _impl->incomingQueue);
        _impl->connection->connectToServer(endpoints);
        // Started after connectToServer has queued work, since run returns when a context has
        // none. The result true therefore means the attempt began, not that the server answered.
        _impl->ioThread = std::thread([this] {
            try {
                _impl->ioContext->run();
            } catch (const std::exception& e) {
                Log()->error("Client network thread failed: {}", e.what());
            }
        });
    } catch (const std::exception& e) {
        Log()->error("Client failed to connect, reason: {}", e.what());
        return false;
    }
    return true;
}

void client_interface::disconnect() {
    if (_impl->connection && _impl->connection->isConnected()) _impl->connection->disconnect();
    _impl->ioContext->stop();
    if (_impl->ioThread.joinable()) _impl->ioThread.join();
    // The destructor closes the socket, even if stop came before the posted close could run.
    _impl->connection.reset();
}

bool client_interface::isConnected() const { return _impl->connection && _impl->connection->isConnected(); }

void client_interface::send(const message& msg) {
    if (isConnected()) _impl->connection->send(msg);
}

}  // namespace vxai::net
