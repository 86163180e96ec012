#pragma once
// Payloads of the start-up sequence.

namespace vxai::msg {

// Sent to Target_App just before the event loop runs; its handler records the
// milestone "FirstMessage received".
struct FirstMessage {};

}  // namespace vxai::msg
