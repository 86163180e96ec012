#pragma once
// One TCP connection of the protocol, on either end. It runs the validation
// handshake (server: 8-byte challenge out, 8-byte answer in; client: the
// reverse), writes queued messages one after another and reads messages into
// its owner's incoming queue.
//
// Threads: every socket operation and completion step runs on the owner's I/O
// thread (the thread running the io_context given at construction). send,
// disconnect, isConnected and GetID may be called from any thread; send and
// disconnect only post work to the I/O thread.
//
// Ownership: a server-side connection is shared (the server's list, queued
// owned_messages, jobs) and every pending step holds a shared pointer to it. A
// client-side connection has one owner, the client interface, which frees it
// only after stopping its io_context and joining its I/O thread.
//
// Bounds: an announced body above kMaxBodySize closes the connection. The
// reader stops taking new messages while kMaxUndeliveredMessages or
// kMaxUndeliveredBytes of its messages wait unconsumed, and resumes when the
// consumer catches up. A peer that leaves more than kMaxOutgoingBytes or
// kMaxOutgoingMessages unread is disconnected. A server-side connection whose
// client has not answered the challenge within the server's validation timeout
// is closed.

#include "Net/Message.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vxai::net {

class connection;

// A received message with the connection it came from (null on the client side).
struct owned_message {
    std::shared_ptr<connection> remote;
    message msg;
    // Keeps the message counted against its connection's receive budget until
    // the last copy is gone; empty for messages not made by a connection.
    std::shared_ptr<void> receipt;
};

inline constexpr std::size_t kMaxUndeliveredMessages = 1024;
inline constexpr uint64_t kMaxUndeliveredBytes = 256ull * 1024 * 1024;
inline constexpr std::size_t kMaxOutgoingMessages = 65536;
inline constexpr uint64_t kMaxOutgoingBytes = 512ull * 1024 * 1024;

class connection {
public:
    enum class owner { server = 0, client = 1 };

    virtual ~connection() = default;
    connection(const connection&) = delete;
    connection& operator=(const connection&) = delete;

    // The keyless transform that turns a challenge into its answer; the same in
    // every build of the server and its clients.
    static uint64_t scramble(uint64_t input);

    // Posts the close of the socket; queued messages are then never written.
    virtual void disconnect() = 0;

    // True while the socket is open (already while connecting and validating).
    virtual bool isConnected() const = 0;

    // Posts a copy of the message to the writer; messages leave in send order,
    // and not before the handshake has completed.
    virtual void send(const message& msg) = 0;

    // The client id the server gave this connection; empty on the client side.
    virtual std::string GetID() const = 0;

    virtual owner getOwner() const = 0;

protected:
    // Made by the client and server interfaces only.
    connection() = default;
};

}  // namespace vxai::net
