/*
 * Drives one connection as chains of asio handlers on the thread that runs its io_context. The
 * server writes an 8-byte challenge and the client answers with its scramble; after that one chain
 * reads header, body, next header, while another writes the queued messages. send and disconnect
 * merely post to that thread, so the socket and the handshake state stay with it. A failed read or
 * write closes the socket and ends its chain.
 */
#include "ConnectionImpl.h"

#include "Net/ServerInterface.h"
#include "Util/Log.h"

#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <bit>
#include <chrono>

namespace vxai::net {

namespace {

using asio::ip::tcp;

// Bodies are read in growing pieces so that memory follows the bytes that have
// actually arrived, not the length a peer announces.
constexpr std::size_t kFirstBodyChunk = 1024 * 1024;

// Handshake values travel as little-endian unsigned 64-bit integers.
std::array<uint8_t, 8> EncodeValidation(uint64_t v) {
    std::array<uint8_t, 8> out{};
    // The lowest byte goes first: 0x0102 becomes 02 01 followed by six zero bytes.
    for (int i = 0; i < 8; ++i) out[i] = uint8_t(v >> (8 * i));
    return out;
}

uint64_t DecodeValidation(const std::array<uint8_t, 8>& in) {
    uint64_t v = 0;
    // Widened before the shift, because a uint8_t promotes to int, which cannot be shifted by 32
    // bits or more.
    for (int i = 0; i < 8; ++i) v |= uint64_t(in[i]) << (8 * i);
    return v;
}

void SetNoDelay(tcp::socket& socket) {
    // Header and body are separate writes; without this, Nagle's algorithm holds
    // the body of a small message until the peer's delayed ACK of the header.
    asio::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
}

}  // namespace

ConnectionImpl::ConnectionImpl(owner parent, asio::io_context& ioContext, tcp::socket socket,
                       tsqueue<owned_message>& incomingQueue)
    : _owner(parent),
      _ioContext(ioContext),
      _socket(std::move(socket)),
      _incomingQueue(incomingQueue),
      _parkTimer(ioContext) {
    if (_owner == owner::server) {
        using namespace std::chrono;
        _validationOut = uint64_t(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
        _validationExpected = scramble(_validationOut);
        _open.store(_socket.is_open(), std::memory_order_release);
        if (_socket.is_open()) SetNoDelay(_socket);
    }
}

ConnectionImpl::~ConnectionImpl() {
    asio::error_code ignored;
    _socket.close(ignored);
}

// Both ends must compute the same result, as the server compares the client's answer with its own.
// Each step (xor, rotation, odd multiplication, folding the high half into the low one) can be
// undone, so two different challenges never share an answer.
uint64_t connection::scramble(uint64_t input) {
    // Changing either constant breaks every deployed client.
    constexpr uint64_t kSalt = 0x5A17C0DE9BADF00Dull;
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;  // odd, so the product is invertible
    uint64_t x = input ^ kSalt;
    x = std::rotl(x, 29) * kMultiplier;
    return x ^ (x >> 32);
}

// Handlers capture the result as self, so a server-side connection lives at least until its last
// pending handler is gone.
std::shared_ptr<ConnectionImpl> ConnectionImpl::keepAlive() {
    // Null on the client side, whose single owner outlives the I/O thread.
    return weak_from_this().lock();
}

// May run more than once: closing makes the pending operations complete with an error, and their
// handlers call this again. Queued messages stay in the outgoing queue, but enqueueOutgoing adds
// nothing further once the socket is closed.
void ConnectionImpl::closeSocket() {
    _open.store(false, std::memory_order_release);
    asio::error_code ignored;
    if (_socket.is_open()) {
        _socket.shutdown(tcp::socket::shutdown_both, ignored);
        _socket.close(ignored);
    }
    _parkTimer.cancel();
}

void ConnectionImpl::connectToClient(server_interface* server, const std::string& clientId) {
    if (_owner != owner::server || !_socket.is_open()) return;
    _id = clientId;
    _server = server;
    writeValidation();
    readValidation(server);
    const std::chrono::milliseconds timeout = server ? server->validationTimeout() : std::chrono::milliseconds(0);
    if (timeout.count() > 0) {
        _parkTimer.expires_after(timeout);
        _parkTimer.async_wait([this, self = keepAlive()](const asio::error_code& ec) {
            // cancel cannot recall a wait that has already expired and queued its handler; ec is
            // then clear, and the _validated test keeps such a late handler from closing a good
            // connection.
            if (ec || _validated || !_socket.is_open()) return;
            Log()->info("Client Disconnected (Validation timeout), connection id: {}", _id);
            closeSocket();
        });
    }
}

void ConnectionImpl::connectToServer(const tcp::resolver::results_type& endpoints) {
    if (_owner != owner::client) return;
    // Set before the attempt, so that isConnected holds while connecting and messages sent in that
    // time are accepted.
    _open.store(true, std::memory_order_release);
    asio::async_connect(_socket, endpoints,
                        [this, self = keepAlive()](const asio::error_code& ec, const tcp::endpoint&) {
                            if (ec) {
                                Log()->warn("Failed to connect to server, reason: {}", ec.message());
                                closeSocket();
                                return;
                            }
                            SetNoDelay(_socket);
                            readValidation(nullptr);
                        });
}

void ConnectionImpl::disconnect() {
    if (!isConnected()) return;
    // The socket may not be used from two threads at once, so the close runs on the I/O thread;
    // until it does, isConnected can still return true.
    asio::post(_ioContext, [this, self = keepAlive()] { closeSocket(); });
}

void ConnectionImpl::send(const message& msg) {
    asio::post(_ioContext, [this, self = keepAlive(), msg]() mutable { enqueueOutgoing(std::move(msg)); });
}

void ConnectionImpl::enqueueOutgoing(message msg) {
    if (!_socket.is_open()) return;  // a closed connection writes nothing more
    // The writer announces the body it really sends, so a message whose size
    // field disagrees with its body cannot desynchronise the stream.
    msg.header.size = msg.body.size();
    // A message stays at the front until it is fully written, so after validation an empty queue
    // means that no write is in progress.
    const bool idle = _outgoingQueue.empty();
    // The limits apply only behind another message: a single one larger than kMaxOutgoingBytes is
    // still taken when the queue is empty.
    if (!idle && (_outgoingQueue.count() >= kMaxOutgoingMessages ||
                  _outgoingBytes + msg.size() > kMaxOutgoingBytes)) {
        Log()->warn("Peer is not reading, {} messages ({} bytes) pending, connection id: {}",
                    _outgoingQueue.count(), _outgoingBytes, _id);
        closeSocket();
        return;
    }
    _outgoingBytes += msg.size();
    _outgoingQueue.push_back(std::move(msg));
    // Otherwise the running write chain, or onValidated, picks the message up. A second
    // writeHeader here would mix the bytes of two messages.
    if (idle && _validated) writeHeader();
}

void ConnectionImpl::writeValidation() {
    _validationOutBytes = EncodeValidation(_validationOut);
    // The bytes live in a member because asio reads the buffer until the write completes, long
    // after this function has returned.
    asio::async_write(_socket, asio::buffer(_validationOutBytes),
                      [this, self = keepAlive()](const asio::error_code& ec, std::size_t) {
                          if (ec) {
                              closeSocket();
                              return;
                          }
                          if (_owner == owner::client) onValidated();  // our answer is out
                      });
}

void ConnectionImpl::readValidation(server_interface* server) {
    // Completes only with all 8 bytes or an error, so a partial value is never decoded.
    asio::async_read(_socket, asio::buffer(_validationInBytes),
                     [this, self = keepAlive(), server](const asio::error_code& ec, std::size_t) {
                         if (ec) {
                             Log()->info("Client Disconnected (ReadValidation)");
                             closeSocket();
                             return;
                         }
                         _validationIn = DecodeValidation(_validationInBytes);
                         if (_owner == owner::client) {
                             _validationOut = scramble(_validationIn);
                             writeValidation();
                             return;
                         }
                         if (_validationIn != _validationExpected) {
                             Log()->info("Client Disconnected (Fail Validation)");
                             closeSocket();
                             return;
                         }
                         _parkTimer.cancel();  // the validation deadline
                         if (server) {
                             try {
                                 // Runs before the first header is read, so the owner learns of
                                 // the client before any of its messages. What the callback sends
                                 // is posted, and so reaches the queue after onValidated has set
                                 // _validated.
                                 server->onClientValidated(self);
                             } catch (const std::exception& e) {
                                 Log()->error("[Server] - onClientValidated failed: {}", e.what());
                             }
                         }
                         onValidated();
                     });
}

void ConnectionImpl::onValidated() {
    _validated = true;
    readHeader();
    // Messages sent while the handshake ran were held back so that nothing but
    // the handshake values travels before validation.
    if (!_outgoingQueue.empty()) writeHeader();
}

void ConnectionImpl::writeHeader() {
    // Needs a non-empty queue and no write in progress. The encoded header is kept in a member for
    // the duration of the write.
    _headerOut = _outgoingQueue.front().header.encode();
    asio::async_write(_socket, asio::buffer(_headerOut),
                      [this, self = keepAlive()](const asio::error_code& ec, std::size_t) {
                          if (ec) {
                              Log()->info("Write Header Fail, connection id: {}", _id);
                              closeSocket();
                              return;
                          }
                          if (!_outgoingQueue.front().body.empty()) {
                              writeBody();
                              return;
                          }
                          // Takes off what enqueueOutgoing added for this message, before
                          // pop_front removes it, so _outgoingBytes remains the total of the
                          // queued messages.
                          _outgoingBytes -= _outgoingQueue.front().size();
                          _outgoingQueue.pop_front();
                          if (!_outgoingQueue.empty()) writeHeader();
                      });
}

void ConnectionImpl::writeBody() {
    // The body is sent straight from the queue element. Messages appended meanwhile do not move
    // it, since push_back on a deque leaves references to its elements valid.
    asio::async_write(_socket, asio::buffer(_outgoingQueue.front().body),
                      [this, self = keepAlive()](const asio::error_code& ec, std::size_t) {
                          if (ec) {
                              Log()->info("Write Body Fail, connection id: {}", _id);
                              closeSocket();
                              return;
                          }
                          _outgoingBytes -= _outgoingQueue.front().size();
                          _outgoingQueue.pop_front();
                          if (!_outgoingQueue.empty()) writeHeader();
                      });
}

void ConnectionImpl::readHeader() {
    asio::async_read(_socket, asio::buffer(_headerIn),
                     [this, self = keepAlive()](const asio::error_code& ec, std::size_t) {
                         if (ec) {
                             Log()->info("Read header fail, connection id: {}", _id);
                             closeSocket();
                             return;
                         }
                         _messageIn.header = message_header::decode(_headerIn);
                         _messageIn.body.clear();  // keeps its capacity
                         // Checked before readBody allocates anything; a body of exactly
                         // kMaxBodySize passes.
                         if (_messageIn.header.size > kMaxBodySize) {
                             Log()->warn("Announced body of {} bytes exceeds the limit of {}", _messageIn.header.size,
                                         kMaxBodySize);
                             Log()->info("Read header fail, connection id: {}", _id);
                             closeSocket();
                             return;
                         }
                         if (_messageIn.header.size > 0)
                             readBody();
                         else
                             addToIncomingMessageQueue();
                     });
}

void ConnectionImpl::readBody() {
    const std::size_t have = _messageIn.body.size();
    const std::size_t total = std::size_t(_messageIn.header.size);
    // The first piece is at most 1 MiB, and each later one at most doubles what has arrived: a 5
    // MiB body is read as 1, 1, 2 and 1 MiB. The header's size is above zero here, so no piece is
    // empty.
    const std::size_t chunk = std::min(total - have, std::max(kFirstBodyChunk, have));
    _messageIn.body.resize(have + chunk);
    // The address is taken after resize, which may move the body to new memory.
    asio::async_read(_socket, asio::buffer(_messageIn.body.data() + have, chunk),
                     [this, self = keepAlive()](const asio::error_code& ec, std::size_t) {
                         if (ec) {
                             Log()->info("Read body fail, connection id: {}", _id);
                             _messageIn.body.clear();
                             closeSocket();
                             return;
                         }
                         if (_messageIn.body.size() < _messageIn.header.size)
                             readBody();
                         else
                             addToIncomingMessageQueue();
                     });
}

void ConnectionImpl::addToIncomingMessageQueue() {
    owned_message delivered;
    delivered.remote = _owner == owner::server ? keepAlive() : nullptr;
    // A copy, so that _messageIn keeps its buffer for the next body.
    delivered.msg = _messageIn;
    const uint64_t bytes = _messageIn.size();
    // Counted before the push: the consumer may drop the message at once, and its subtraction must
    // not come first and wrap the unsigned counters.
    _budget->messages.fetch_add(1, std::memory_order_relaxed);
    _budget->bytes.fetch_add(bytes, std::memory_order_relaxed);
    // A shared_ptr runs its deleter even for a null pointer, so the share is given back when the
    // last copy of the receipt goes. The deleter holds the budget itself, which lets a message
    // outlive its connection.
    delivered.receipt = std::shared_ptr<void>(nullptr, [budget = _budget, bytes](void*) {
        budget->messages.fetch_sub(1, std::memory_order_relaxed);
        budget->bytes.fetch_sub(bytes, std::memory_order_relaxed);
    });
    _incomingQueue.push_back(std::move(delivered));
    readNextWhenBudgetAllows();
}

void ConnectionImpl::readNextWhenBudgetAllows() {
    if (!_socket.is_open()) return;
    // The limits are tested before a message is read, not against its size, so the byte total can
    // pass kMaxUndeliveredBytes by the last message admitted. Relaxed loads suffice: a stale count
    // merely costs an extra read or another short wait.
    if (_budget->messages.load(std::memory_order_relaxed) < kMaxUndeliveredMessages &&
        _budget->bytes.load(std::memory_order_relaxed) < kMaxUndeliveredBytes) {
        readHeader();
        return;
    }
    // The consumer lags: leave the bytes in the socket (TCP then slows the peer)
    // and look again shortly.
    _parkTimer.expires_after(std::chrono::milliseconds(1));
    // The timer is free for this use, as the validation deadline was cancelled before reading
    // began. closeSocket cancels the wait, and the is_open test above stops a handler that was
    // already queued by then.
    _parkTimer.async_wait([this, self = keepAlive()](const asio::error_code& ec) {
        if (!ec) readNextWhenBudgetAllows();
    });
}

}  // namespace vxai::net
