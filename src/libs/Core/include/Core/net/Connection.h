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

#include "Core/net/Message.h"
#include "Core/net/TsQueue.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace vxai::net {

class connection;
class server_interface;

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

class connection : public std::enable_shared_from_this<connection> {
public:
    enum class owner { server = 0, client = 1 };

    // A server-side connection draws its challenge here (wall-clock microseconds
    // since the Unix epoch); a client-side one leaves the handshake values zero.
    connection(owner parent, asio::io_context& ioContext, asio::ip::tcp::socket socket,
               tsqueue<owned_message>& incomingQueue);
    virtual ~connection();

    connection(const connection&) = delete;
    connection& operator=(const connection&) = delete;

    // The keyless transform that turns a challenge into its answer; the same in
    // every build of the server and its clients.
    static uint64_t scramble(uint64_t input);

    // Server side only, socket open, on the I/O thread: sets the client id and
    // starts the handshake (challenge written while the answer is awaited).
    void connectToClient(server_interface* server, const std::string& clientId);

    // Client side only: connects to the first endpoint that accepts, then answers
    // the server's challenge and starts reading.
    void connectToServer(const asio::ip::tcp::resolver::results_type& endpoints);

    // Posts the close of the socket; queued messages are then never written.
    void disconnect();

    // True while the socket is open (already while connecting and validating).
    bool isConnected() const { return _open.load(std::memory_order_acquire); }

    // Posts a copy of the message to the writer; messages leave in send order,
    // and not before the handshake has completed.
    void send(const message& msg);

    // The client id the server gave this connection; empty on the client side.
    std::string GetID() const { return _id; }

    owner getOwner() const { return _owner; }

private:
    struct ReceiveBudget {
        std::atomic<std::size_t> messages{0};
        std::atomic<uint64_t> bytes{0};
    };

    std::shared_ptr<connection> keepAlive();
    void closeSocket();
    void enqueueOutgoing(message msg);
    void writeValidation();
    void readValidation(server_interface* server);
    void onValidated();
    void writeHeader();
    void writeBody();
    void readHeader();
    void readBody();
    void addToIncomingMessageQueue();
    void readNextWhenBudgetAllows();

    const owner _owner;
    asio::io_context& _ioContext;
    asio::ip::tcp::socket _socket;
    tsqueue<message> _outgoingQueue;
    tsqueue<owned_message>& _incomingQueue;
    message _messageIn;
    uint64_t _validationOut = 0;
    uint64_t _validationIn = 0;
    uint64_t _validationExpected = 0;
    std::string _id;

    std::atomic<bool> _open{false};
    bool _validated = false;  // I/O thread only
    uint64_t _outgoingBytes = 0;  // I/O thread only
    server_interface* _server = nullptr;
    std::array<uint8_t, kHeaderSize> _headerIn{};
    std::array<uint8_t, kHeaderSize> _headerOut{};
    std::array<uint8_t, 8> _validationInBytes{};
    std::array<uint8_t, 8> _validationOutBytes{};
    std::shared_ptr<ReceiveBudget> _budget = std::make_shared<ReceiveBudget>();
    asio::steady_timer _parkTimer;
};

}  // namespace vxai::net
