#pragma once
// The effect's single door to the match server: default address and port
// from the settings file, one fresh client per connection attempt with a
// client-loop thread draining it, match and white-balance requests that block
// until their answer or until the server has been silent for the response
// timeout, pings, and the connection status as a number and as text.

#include "server/VXAiClient.h"

#include "Shared/CDLValue.h"
#include "Shared/X01Doc.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vxai {

class VXAiInterface {
public:
    explicit VXAiInterface(SrvConnStatus* record);
    ~VXAiInterface();
    VXAiInterface(const VXAiInterface&) = delete;
    VXAiInterface& operator=(const VXAiInterface&) = delete;

    // Reads the settings file for the default address and port, once.
    void initiate();
    bool initiated() const { return _initiated.load(); }
    // Refuses an invalid address or port (false, nothing changes); else stores
    // them and connects.
    bool connect(std::string address, uint16_t port);
    bool connect();
    // True when the connection attempt started; the session is established
    // when connectionStatus() reads 1 (waited for up to the connect wait).
    bool _connectServer();
    bool disconnect();
    // Ends every thread of the interface and forgets the settings read, so
    // that the next initiate() starts over (the plug-in's unload).
    void shutdown();
    // Ends a connection attempt's wait for the server's greeting at once (the
    // plug-in's unload does not wait out a silent server); initiate() allows waiting again.
    void cancelConnect() { _cancelConnect.store(true); }

    int connectionStatus() const;    // the shared record, 5 without one
    // True from the moment the client loop finds that the server closed an
    // established session until a session is established again or forgetLoss().
    bool connectionLost() const { return _lost.load(); }
    void forgetLoss() { _lost.store(false); }
    std::string strConnStatus() const;
    uint16_t getAdminPort() const;
    std::string address() const;
    uint16_t port() const { return _port.load(); }

    // The round trip in milliseconds, or -1.
    int ping();
    // The grade matching `image` (width x height pixels of bytesPerPixel bytes)
    // to `reference`; empty when not connected, on a failure or a timeout.
    // One request at a time.
    std::optional<CDLValue> sendMatch(const std::vector<std::byte>& image, int width, int height, int bytesPerPixel,
                                      const X01Doc& reference, std::atomic<double>* progress);
    std::optional<CDLValue> sendWB(const std::vector<std::byte>& image, int width, int height, int bytesPerPixel,
                                   std::atomic<double>* progress);

    // Seconds of silence that end a request, and the connect wait (tests shorten neither).
    int responseTimeout() const { return _responseTimeout; }

private:
    void waitForResponse();
    void clientLoop();
    void stopLoop();
    // Checks the connection and cuts the image; records the progress target.
    std::optional<net::MatchImage> requestTarget(const char* what, const std::vector<std::byte>& image, int width,
                                                 int height, int bytesPerPixel, std::atomic<double>* progress);
    // Sends a job and waits; the grade of its answer.
    std::optional<CDLValue> sendJob(const net::message& msg, const std::string& jobId, std::atomic<double>* progress);

    std::atomic<double>* _progress = nullptr;
    std::atomic<bool> _initiated{false};
    std::unique_ptr<net::VXAiClient> _client;
    std::thread _loop;
    std::atomic<bool> _stop{false};
    std::atomic<bool> _cancelConnect{false};
    std::atomic<bool> _lost{false};
    const int _responseTimeout = 10;
    const int _connectWait = 3;
    mutable std::mutex _addressMutex;
    std::string _address = "127.0.0.1";
    std::atomic<uint16_t> _port{1234};
    net::ResponseTargets _targets;
    SrvConnStatus* const _record;
};

bool is_number(const std::string& s);
bool validateIPAddress(const std::string& s);
bool validatePort(uint16_t p);
bool validateStringPort(const std::string& s);

}  // namespace vxai
