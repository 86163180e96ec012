#pragma once
// The server's local web page over civetweb: the home folder's files, the
// settings at "/config", the log at "/log" and the web socket "/ws" (statistics
// out, five commands in).
//
// Safety: listens on 127.0.0.1 only; answers only requests whose Host is this
// page (127.0.0.1 or localhost with our port), so another site cannot reach it
// by DNS rebinding; accepts a web-socket upgrade only without an Origin or
// with the page's own origin, so another site's script cannot send commands;
// lists no directories.

#include "ServerConfig.h"

#include "Core/Message.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <list>
#include <mutex>
#include <string>

struct mg_connection;
struct mg_context;

namespace vxai::net {

class App_Ui {
public:
    explicit App_Ui(const ServerConfig& config);
    ~App_Ui();

    App_Ui(const App_Ui&) = delete;
    App_Ui& operator=(const App_Ui&) = delete;

    // Starts civetweb; false (after an error line with the reason) when it cannot.
    [[nodiscard]] bool start();
    void stop();
    bool isRunning() const { return uiRunning.load(); }

    void updateConfig(const ServerConfig& config);
    nlohmann::json getUiConfig() const;
    void doProcessMessage(Message&& message);
    void writeMessage(const std::string& text);

    bool addConnection(mg_connection* conn);
    bool removeConnection(const mg_connection* conn);
    std::mutex& getReadMutex() { return readMutex; }

    // Whether a request's Host / a socket's Origin belongs to this page.
    bool isOwnHost(const char* host) const;
    bool isOwnOrigin(const char* origin) const;

private:
    ServerConfig uiConfig;
    mutable std::mutex uiConfigMutex;
    mg_context* uiContext = nullptr;
    std::atomic<bool> uiRunning{false};
    std::mutex uiConnectionsMutex;
    std::mutex readMutex;
    std::list<mg_connection*> uiConnections;
    uint16_t _httpPort = 0;  // the port civetweb was started on
};

}  // namespace vxai::net
