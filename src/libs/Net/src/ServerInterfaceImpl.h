#pragma once
// What a server_interface holds: private to the network code and its tests.

#include "Net/ServerInterface.h"
#include "Net/TsQueue.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace vxai::net {

struct server_interface::Impl {
    // Declared first so that the io_context is destroyed last: it frees the
    // pending operations and the connections they still hold.
    asio::io_context ioContext;
    std::thread ioThread;
    asio::ip::tcp::acceptor acceptor{ioContext};
    mutable std::mutex connectionsMutex;
    std::deque<std::shared_ptr<connection>> connections;
    tsqueue<owned_message> incomingQueue;
};

}  // namespace vxai::net
