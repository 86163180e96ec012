#pragma once
// The versions the system's programs report, in one place. One product, three
// numbers, each counted on its own: the product's (the desktop application and
// the tools), the match server's, which the server writes to its log at
// start-up, and the OpenFX plug-in's, which its panel's Version button shows
// and which the looks and host projects it saves carry ("Created with VXAi OFX
// 3.2.10"). None is derived from another; vxai-info prints all three.

namespace vxai {

inline constexpr const char* kProductName = "VexmereAi";
inline constexpr const char* kProductVersion = "3.0.0";
inline constexpr const char* kMatchServerVersion = "3.3.0";
// The plug-in's own copy is its factory's kPluginVersionText; a test holds the two together.
inline constexpr const char* kOfxPluginVersion = "3.2.10";

}  // namespace vxai
