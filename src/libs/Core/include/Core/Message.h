#pragma once
// The message that any thread hands to the application with SendToAppAsync
// (Core/ConcurrencyServices.h).

#include <any>
#include <cstdint>

namespace vxai {

// The receiving system of a message.
enum Target : std::int64_t {
    Target_App = 0,            // the application's general system (match server: the server itself)
    Target_Grading = 1,
    Target_AiRef = 2,
    Target_Player = 3,
    Target_FrameAnalysis = 4,
    Target_ImportExport = 5,
    Target_UI = 6,             // the user interface (match server: its web page)
    Target_Net = 7,            // handled by no system
};

// Receivers tell messages apart by the payload's type; payloads must be
// copyable (a requirement of std::any).
struct Message {
    Target target = Target_App;
    std::any payload;
};

}  // namespace vxai
