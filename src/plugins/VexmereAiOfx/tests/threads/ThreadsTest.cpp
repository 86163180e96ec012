// The plug-in's own threads, loaded as a host loads it (the built bundle in
// this process, through the test host's session) so that ThreadSanitizer
// sees them: the background connect to a server on loopback and the
// session's threads (I/O, client loop, watchdog) and a server that goes
// away and is found again, the
// built-in LUTs' preload, the reference library's background load with its
// workers over two reference documents, renders on the host's render and
// multithread-suite threads, and the unload that ends all of them, twice.

#include "../ReferenceDocuments.h"

#include "Session.h"
#include "files/FileActions.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A loopback match server that greets as the protocol has it (challenge,
// server state, a session for the client's hello) and then only reads: the
// plug-in holds a session, with its watchdog, I/O thread and client loop.
class GreetingServer {
public:
    GreetingServer() {
        _socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (_socket < 0 || ::bind(_socket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(_socket, 8) != 0 || ::getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        _port = ntohs(address.sin_port);
        _thread = std::thread([this] { acceptLoop(); });
    }
    ~GreetingServer() {
        _stop.store(true);
        if (_thread.joinable()) _thread.join();
        for (auto& t : _peers) t.join();
        if (_socket >= 0) ::close(_socket);
    }
    int port() const { return _port; }
    int sessions() const { return _sessions.load(); }
    // Ends every open session, as a server that goes away does; later ones are served.
    void dropSessions() { ++_generation; }

private:
    void acceptLoop() {
        while (!_stop.load()) {
            pollfd wait{_socket, POLLIN, 0};
            if (::poll(&wait, 1, 20) <= 0) continue;
            const int peer = ::accept(_socket, nullptr, nullptr);
            if (peer >= 0) _peers.emplace_back([this, peer] { serve(peer); });
        }
    }
    // False when the peer closed or the server stops.
    bool readExact(int peer, void* into, std::size_t n, int generation) {
        auto* p = static_cast<char*>(into);
        while (n > 0) {
            if (_stop.load() || _generation.load() != generation) return false;
            pollfd wait{peer, POLLIN, 0};
            if (::poll(&wait, 1, 20) <= 0) continue;
            const ssize_t got = ::read(peer, p, n);
            if (got <= 0) return false;
            p += got;
            n -= std::size_t(got);
        }
        return true;
    }
    static bool send(int peer, std::int32_t id, const json& payload) {
        const std::string body = payload.dump();
        char header[16] = {};
        const std::uint64_t size = body.size();
        std::memcpy(header, &id, 4);
        std::memcpy(header + 8, &size, 8);
        return ::send(peer, header, sizeof header, MSG_NOSIGNAL) == 16 &&
               ::send(peer, body.data(), body.size(), MSG_NOSIGNAL) == ssize_t(body.size());
    }
    void serve(int peer) {
        const int generation = _generation.load();
        const std::uint64_t challenge = 0x0123456789ABCDEFull;
        std::uint64_t answer = 0;
        if (::send(peer, &challenge, 8, MSG_NOSIGNAL) == 8 && readExact(peer, &answer, 8, generation) &&
            send(peer, 1, {{"idts", json::object()}, {"odts", json::object()}, {"models", json::object()}, {"httpPort", nullptr}})) {
            char header[16];
            while (readExact(peer, header, sizeof header, generation)) {
                std::int32_t id = 0;
                std::uint64_t size = 0;
                std::memcpy(&id, header, 4);
                std::memcpy(&size, header + 8, 8);
                std::string body(std::min<std::uint64_t>(size, 1 << 20), '\0');
                if (size > body.size() || !readExact(peer, body.data(), body.size(), generation)) break;
                if (id == 3 && send(peer, 2, {{"sessionId", "threads-test-" + std::to_string(_sessions + 1)}}))
                    ++_sessions;
            }
        }
        ::close(peer);
    }

    int _socket = -1;
    int _port = 0;
    std::atomic<bool> _stop{false};
    std::atomic<int> _sessions{0};
    std::atomic<int> _generation{0};
    std::thread _thread;
    std::vector<std::thread> _peers;  // touched by the accepting thread only, then joined
};

json Picture(int width, int height, int seed) {
    json pixels = json::array();
    unsigned state = unsigned(seed) * 2654435761u + 1;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return 0.05 + 0.9 * double(state >> 8) / double(1u << 24);
    };
    for (int i = 0; i < width * height; ++i) pixels.push_back({next(), next(), next(), 1.0});
    return {{"width", width}, {"height", height}, {"pixels", pixels}};
}

json Render(const std::string& instance, const json& picture, int cpus) {
    return {{"op", "render"}, {"instance", instance}, {"input", picture}, {"cpus", cpus}};
}

TEST(PluginThreads, ConnectPreloadLibraryRendersAndUnloadTwice) {
    GreetingServer server;
    ASSERT_GT(server.port(), 0);
    const fs::path configs = getX02Path(Configs);
    fs::create_directories(configs);
    std::ofstream(configs / "VXAi_Server.cfg")
        << json::array({{{"address", "127.0.0.1"}, {"name", "MatchServer"}, {"port", server.port()}}}).dump();
    for (int i = 0; i < 2; ++i) {
        MakeReferenceX02(320, 180, uint16_t(9000 + 20000 * i), "user" + std::to_string(i), getX02Path(UserReferences));
        MakeReferenceX02(320, 180, uint16_t(15000 + 20000 * i), "vxai" + std::to_string(i), getX02Path(VxaiReferences));
    }

    vxai::ofxhost::Session session(VXAI_OFX_BUNDLE, vxai::ofxhost::HostSettings{});
    json out = json::object();
    ASSERT_TRUE(session.begin(0, out)) << out.dump();
    const std::vector<json> pictures{Picture(160, 48, 1), Picture(160, 48, 2), Picture(160, 48, 3)};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<json> alone;
        for (const char* name : {"a", "b", "c"}) {
            // The first instance of each load connects in the background and starts the preloads.
            const json created = session.step({{"op", "create"}, {"instance", name}});
            ASSERT_EQ(created.value("status", -1), 0) << created.dump();
            session.step({{"op", "set"}, {"instance", name}, {"param", "gain"}, {"value", 1.3}});
            session.step({{"op", "set"}, {"instance", name}, {"param", "saturation"}, {"value", 0.6}});
        }
        // Each instance once, its rows on eight of the multithread suite's threads.
        for (int i = 0; i < 3; ++i) {
            const json r = session.step(Render(std::string(1, char('a' + i)), pictures[std::size_t(i)], 8));
            ASSERT_EQ(r.value("status", -1), 0) << r.dump().substr(0, 2000);
            alone.push_back(r["pixels"]);
        }
        // Then all three from the host's render threads at once.
        json renders = json::array();
        for (int i = 0; i < 3; ++i) renders.push_back(Render(std::string(1, char('a' + i)), pictures[std::size_t(i)], 4));
        const json together = session.step({{"op", "renders"}, {"renders", renders}});
        for (int i = 0; i < 3; ++i) {
            const json& r = together["results"][std::size_t(i)];
            ASSERT_EQ(r.value("status", -1), 0) << r.dump().substr(0, 2000);
            EXPECT_EQ(r["pixels"], alone[std::size_t(i)]) << i;
        }
        // The server goes away: the controls say so at the next action that
        // takes writes, and the plug-in finds it again in the background.
        const int before = server.sessions();
        server.dropSessions();
        const json sync = {{"op", "action"}, {"instance", "a"}, {"action", "OfxActionSyncPrivateData"}};
        for (int i = 0; i < 40 && server.sessions() == before; ++i) {
            session.step({{"op", "wait"}, {"seconds", 0.25}});
            session.step(sync);
        }
        EXPECT_GT(server.sessions(), before);
        // The controls show the new connection at an action after the greeting,
        // which a loaded machine may take a while to answer.
        json shown;
        for (int i = 0; i < 40; ++i) {
            session.step({{"op", "wait"}, {"seconds", 0.25}});
            session.step(sync);
            shown = session.step({{"op", "get"}, {"instance", "a"}, {"param", "connectStatus"}});
            if (shown["values"]["connectStatus"] == "Connected to: 127.0.0.1") break;
        }
        EXPECT_EQ(shown["values"]["connectStatus"], "Connected to: 127.0.0.1") << shown.dump();
        // The first load's background work has time to run; the second is
        // unloaded while the connection attempt and the library's load may still run.
        if (round == 0) session.step({{"op", "wait"}, {"seconds", 2.0}});
        const json reloaded = session.step({{"op", "reload"}});
        EXPECT_EQ(reloaded.value("unload", -1), 0) << reloaded.dump();
        EXPECT_EQ(reloaded.value("dlclose", -1), 0) << reloaded.dump();
        EXPECT_EQ(reloaded.value("load", -1), 0) << reloaded.dump();
    }
    session.end(out);
    EXPECT_EQ(out.value("unload", -1), 0) << out.dump().substr(0, 2000);
    // What ran: a session per load, and the library's workers over the documents.
    std::ifstream logFile(fs::path(getX02Path(Logs)) / "VexmereAi-OFX.log");
    const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    EXPECT_GE(server.sessions(), 2) << log.substr(0, 6000);
    EXPECT_NE(log.find("Processing 2 User x02s and 2 VXAi x02s"), std::string::npos) << log.substr(0, 4000);
}

}  // namespace
