#pragma once
// The contents of the OFX plug-in's resource archive, written as files below
// a folder under their entry names: the twelve display LUTs, the three
// gamut-limit LUTs and the zones LUT (33 points), and the four test pictures
// (16-bit RGBA PNG). The display LUTs of Rec.709, Rec.2020, P3-D65 and sRGB
// are the desktop's built-in transforms, read from the generated look
// folder: each document's table, and its shaper as a 1D table of its own
// (ShaperEntryOf); the two PQ spaces are baked here (65 points) from the
// working-space roads.

#include <filesystem>
#include <string>
#include <vector>

namespace vxai::ofxarchive {

inline constexpr unsigned kDisplayLUTSize = 65;
inline constexpr unsigned kStageLUTSize = 33;

// The entry names written, ascending; false (with the reason) on a failed
// read or write. looks: the built-in look folder (vxai-looklib generate).
bool GenerateArchiveContents(const std::filesystem::path& folder, const std::filesystem::path& looks,
                             std::vector<std::string>& entries, std::string& error);

}  // namespace vxai::ofxarchive
