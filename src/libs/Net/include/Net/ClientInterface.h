#pragma once
// The client end of the protocol: resolves a host, makes one client-side
// connection (which runs the client's half of the validation handshake), runs
// the I/O thread and offers the received messages as a queue.
//
// Threads: the application thread calls connect, send, isConnected, incoming
// and disconnect and is the only consumer of incoming(); the I/O thread runs
// the connection. A client object is meant for one connection (after
// disconnect, use a new object); a second connect replaces the first one.

#include "Net/Connection.h"
#include "Net/Message.h"
#include "Net/TsQueue.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vxai::net {

class client_interface {
public:
    client_interface();
    virtual ~client_interface();

    client_interface(const client_interface&) = delete;
    client_interface& operator=(const client_interface&) = delete;

    // Resolves host (blocking), starts the connect and the I/O thread. True means
    // the attempt has started; its outcome shows in isConnected and in the
    // messages that arrive. False, after "Client failed to connect, reason: {}",
    // when resolving or starting fails.
    virtual bool connect(const std::string& host, uint16_t port);

    // Posts the close, stops the io_context, joins the I/O thread and frees the
    // connection. Never call it on the I/O thread.
    virtual void disconnect();

    // A connection exists and its socket is open (also while being validated).
    bool isConnected() const;

    // Hands the message to the connection's writer when connected; else drops it.
    void send(const message& msg);

    tsqueue<owned_message>& incoming();

private:
    // The I/O context and thread, the connection, the received messages.
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace vxai::net
