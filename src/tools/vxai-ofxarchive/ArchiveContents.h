#pragma once
// The contents of the OFX plug-in's resource archive, written as files below
// a folder under their entry names: the twelve display LUTs (65 points) from
// the two working-space roads, the three gamut-limit LUTs and the zones LUT
// (33 points), and the four test pictures (16-bit RGBA PNG).

#include <filesystem>
#include <string>
#include <vector>

namespace vxai::ofxarchive {

inline constexpr unsigned kDisplayLUTSize = 65;
inline constexpr unsigned kStageLUTSize = 33;

// The entry names written, ascending; false (with the reason) on a failed write.
bool GenerateArchiveContents(const std::filesystem::path& folder, std::vector<std::string>& entries,
                             std::string& error);

}  // namespace vxai::ofxarchive
