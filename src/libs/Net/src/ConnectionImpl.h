#pragma once
// The connection's socket work over asio (see Net/Connection.h for what
// it promises). Private to the network code and its tests.

#include "Net/Connection.h"
#include "Net/TsQueue.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace vxai::net {

class server_interface;

class ConnectionImpl final : public connection, public std::enable_shared_from_this<ConnectionImpl> {
public:
    // A server-side connection draws its challenge here (wall-clock microseconds
    // since the Unix epoch); a client-side one leaves the handshake values zero.
    ConnectionImpl(owner parent, asio::io_context& ioContext, asio::ip::tcp::socket socket,
               tsqueue<owned_message>& incomingQueue);
    ~ConnectionImpl() override;

    // Server side only, socket open, on the I/O thread: sets the client id and
    // starts the handshake (challenge written while the answer is awaited).
    void connectToClient(server_interface* server, const std::string& clientId);

    // Client side only: connects to the first endpoint that accepts, then answers
    // the server's challenge and starts reading.
    void connectToServer(const asio::ip::tcp::resolver::results_type& endpoints);

    // Posts the close of the socket; queued messages are then never written.
    void disconnect() override;

    // True while the socket is open (already while connecting and validating).
    bool isConnected() const override { return _open.load(std::memory_order_acquire); }

    // Posts a copy of the message to the writer; messages leave in send order,
    // and not before the handshake has completed.
    void send(const message& msg) override;

    // The client id the server gave this connection; empty on the client side.
    std::string GetID() const override { return _id; }

    owner getOwner() const override { return _owner; }

private:
    struct ReceiveBudget {
        std::atomic<std::size_t> messages{0};
        std::atomic<uint64_t> bytes{0};
    };

    std::shared_ptr<ConnectionImpl> keepAlive();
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
