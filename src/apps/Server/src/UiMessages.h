#pragma once
// Payloads of the in-process messages between the application and its web page.

#include <nlohmann/json.hpp>

namespace vxai {

// Application to page (target Target_UI): written to every open page socket.
struct JsonMessageToUI {
    nlohmann::json value;
};

// Page to application (target Target_App): one command object.
struct JsonMessageFromUI {
    nlohmann::json value;
};

}  // namespace vxai
