#pragma once
// The server end of the protocol: listens on a TCP port (IPv4, all local
// addresses), accepts and vets connections, runs the validation handshake,
// keeps the list of connected clients, sends to one client or to all, and hands
// received messages to virtual callbacks when its owner calls update.
//
// Threads: one I/O thread (started by start) runs the accept, every
// connection's socket work, onClientConnect and onClientValidated. update runs
// on the owner's thread, which then also runs onMessage, updateInternal and the
// sweep's onClientDisconnect. messageClient and messageAllClients may be called
// from any thread, also from inside a callback: no callback runs while the
// connection list's lock is held.
//
// A derived class must call stop() in its own destructor: the I/O thread calls
// its virtual operations until stop has joined that thread.

#include "Net/Connection.h"
#include "Net/Message.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

namespace vxai::net {

// A peer that has not answered the challenge by then is disconnected, so that
// silent sockets cannot pile up.
inline constexpr std::chrono::milliseconds kValidationTimeout{30000};

class server_interface {
public:
    // Opens, binds (address reuse on) and listens; port 0 takes a free port (see
    // port()). Throws asio::system_error when the socket layer refuses a step.
    explicit server_interface(uint16_t port);
    virtual ~server_interface();

    server_interface(const server_interface&) = delete;
    server_interface& operator=(const server_interface&) = delete;

    // Arms the first accept and starts the I/O thread. False (after an error log
    // line) when that fails. A server object is started once.
    bool start();

    // Stops the io_context (pending work abandoned) and joins the I/O thread.
    void stop();

    // The port the acceptor is bound to.
    uint16_t port() const;

    // Closes the listening socket, so that the port is free at once even while
    // this object lives on (stop() alone keeps it bound).
    void releasePort();

    void messageClient(const std::shared_ptr<connection>& client, const message& msg);
    void messageAllClients(const message& msg, const std::shared_ptr<connection>& ignoreClient = nullptr);

    // Optionally waits for a message, hands up to maxMessages queued messages to
    // onMessage in arrival order, sweeps closed connections (onClientDisconnect
    // once each), then calls updateInternal.
    void update(std::size_t maxMessages = std::numeric_limits<std::size_t>::max(),
                bool waitForMessage = false);

    // Returns when a message is queued (or wakeUpdate was called), at the
    // latest after `atMost`; the messages stay queued for the next update().
    void waitForMessage(std::chrono::milliseconds atMost);

    // Makes an update() that waits for a message return (after the messages
    // already queued); callable from any thread.
    void wakeUpdate();

    // Connected clients currently in the list (closed ones not yet swept count).
    std::size_t connectionCount() const;

    // How long an accepted client may take to answer the challenge before its
    // socket is closed (default kValidationTimeout; zero waits for ever). Applies
    // to connections accepted after the call.
    void setValidationTimeout(std::chrono::milliseconds timeout) { _validationTimeoutMs = timeout.count(); }
    std::chrono::milliseconds validationTimeout() const { return std::chrono::milliseconds(_validationTimeoutMs.load()); }

protected:
    // I/O thread: a socket was accepted; false refuses it.
    virtual bool onClientConnect(std::shared_ptr<connection> client) = 0;
    // Thread that removed a closed connection from the list: once per connection.
    virtual void onClientDisconnect(std::shared_ptr<connection> client) = 0;
    // Thread of update: once per received message, in arrival order.
    virtual void onMessage(std::shared_ptr<connection> client, message& msg) = 0;
    // Thread of update: at the end of every update.
    virtual void updateInternal() = 0;

public:
    // I/O thread: the connection's client passed the validation handshake.
    virtual void onClientValidated(std::shared_ptr<connection> client) = 0;

    // The sockets, the I/O thread, the connection list and its lock, the
    // queue of received messages.
    struct Impl;

protected:
    Impl& impl() const { return *_impl; }

private:
    std::unique_ptr<Impl> _impl;
    std::atomic<std::chrono::milliseconds::rep> _validationTimeoutMs{kValidationTimeout.count()};

    void waitForClientConnection();
    void runIoContext();
};

}  // namespace vxai::net
