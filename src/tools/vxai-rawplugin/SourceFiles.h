#pragma once
// Which files a RAW clip is made of: a single file, or the numbered sequence a
// file belongs to ("shot.0007.exr" -> every "shot.NNNN.exr" of the contiguous
// run around 7, in number order).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vxai::rawplugin {

struct FrameSequence {
    std::vector<std::string> files;  // never empty
};

// Empty when `path` is not a regular file. Only formats that store one frame
// per file (EXR, DPX, DNG, ARRIRAW) form sequences; a name without digits, or a
// run of more than 9 digits, is a clip of one file.
std::optional<FrameSequence> FindSequence(const std::filesystem::path& path);

}  // namespace vxai::rawplugin
