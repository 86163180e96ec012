// Many clients at once on 127.0.0.1: every message is echoed, in order, and
// nothing is lost. Bounded in count and time; also run under ThreadSanitizer.

#include "NetTestSupport.h"

namespace vxai::net {
namespace {

using testing::RecordingServer;
using testing::WaitUntil;

// Each client thread sends all its messages before it reads an echo, so up to 50,000 messages can
// be queued at once. The update loop's thread does the echoing.
TEST(NetStressTest, FiftyClientsEchoAThousandMessagesEachInOrder) {
    constexpr int kClients = 50;
    constexpr int kMessages = 1000;
    RecordingServer server;
    server.echo = true;
    ASSERT_TRUE(server.start());
    // Declared after the server, so it is destroyed first and joins its thread while the server
    // still exists.
    testing::UpdateLoop loop(server);

    std::atomic<int> clientsDone{0};
    // One slot per thread, so writing needs no lock; the slots are read after the joins.
    std::vector<std::string> failures(kClients);
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c)
        threads.emplace_back([&, c] {
            client_interface client;
            if (!client.connect("127.0.0.1", server.port())) {
                failures[c] = "connect failed";
                return;
            }
            // The server greets a client once it is validated, so this first message shows that
            // the handshake is over. It is removed below so that the echoes start at index 0.
            if (!WaitUntil([&] { return !client.incoming().empty(); }, std::chrono::seconds(60))) {
                failures[c] = "no greeting";
                return;
            }
            client.incoming().pop_front();
            for (int i = 0; i < kMessages; ++i) {
                // Varying sizes, empty bodies included, so header-only and
                // header-plus-body writes interleave.
                std::string text = std::to_string(c) + ":" + std::to_string(i) + std::string(i % 7 * 13, 'x');
                // Index 8 carries 8 % 7 * 13 = 13 filler characters, while index 10 is emptied.
                // The receiving side repeats this rule and must change with it.
                if (i % 10 == 0) text.clear();
                message m;
                m.header.id = eNetMsg(i % 20);
                m.body.assign(text.begin(), text.end());
                m.header.size = m.body.size();
                client.send(m);
            }
            int next = 0;
            const bool all = WaitUntil(
                [&] {
                    while (!client.incoming().empty()) {
                        message m = client.incoming().pop_front().msg;
                        std::string expected = std::to_string(c) + ":" + std::to_string(next) +
                                               std::string(next % 7 * 13, 'x');
                        if (next % 10 == 0) expected.clear();
                        if (int32_t(m.header.id) != next % 20 || std::string(m.body.begin(), m.body.end()) != expected) {
                            failures[c] = "message " + std::to_string(next) + " out of order or changed";
                            // Returning true ends the wait at once; the recorded failure, not the
                            // result, marks the client as failed.
                            return true;
                        }
                        ++next;
                    }
                    return next == kMessages;
                },
                std::chrono::seconds(120));
            if (!all && failures[c].empty()) failures[c] = "got " + std::to_string(next) + " echoes";
            ++clientsDone;
        });
    for (auto& t : threads) t.join();
    for (int c = 0; c < kClients; ++c) EXPECT_EQ(failures[c], "") << "client " << c;
    // Threads that returned early were not counted, so this fails for them too.
    EXPECT_EQ(clientsDone, kClients);
    // Every client has gone: the sweep empties the list.
    EXPECT_TRUE(WaitUntil([&] { return server.connectionCount() == 0; }));
    EXPECT_TRUE(WaitUntil([&] { return server.disconnected().size() == std::size_t(kClients); }));
}

}  // namespace
}  // namespace vxai::net
