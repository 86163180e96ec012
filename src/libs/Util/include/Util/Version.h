#pragma once
// The versions the system's programs report, in one place: the product's (the
// desktop application, the tools, vxai-info) and the match server's, which the
// server writes to its log at start-up.

namespace vxai {

inline constexpr const char* kProductName = "VexmereAi";
inline constexpr const char* kProductVersion = "3.0.0";
inline constexpr const char* kMatchServerVersion = "3.3.0";

}  // namespace vxai
