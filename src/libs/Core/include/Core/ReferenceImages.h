#pragma once
// Image encodings of references and looks, and size helpers.
//
// - the reference frame: a 16-bit RGB PNG as base64 text;
// - any image as base64 text of an image file;
// - the album cover of a look: a JPEG compressed as one LZ4 block
//   (vxai::CompressLZ4Safe: 32-bit raw size, then the block).
// Encoders give an empty result on failure and log nothing.

#include "CPUImage/CPUImage.h"
#include "CPUImage/OutputImageFormat.h"

#include <glm/vec2.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vxai {

// Each channel becomes trunc(clamp(v, 0, 1) * 65535); empty when the PNG cannot be written.
std::string RawImageToU16AndThenBase64(const CPUImage& image);
// The characters of the base64 text of the image file (no terminating zero).
std::optional<std::vector<std::byte>> ImageToBase64(const CPUImage& image, const OutputFormat& format);
std::optional<std::vector<std::byte>> GenerateCompressedAlbumCover(const CPUImage& image);

// Writes the thumbnails ("originalThumbnail", base64 JPEG, at any depth) of a
// Vx3 JSON file as <outFolder>/<stem of vx3Path>.png; the last one found stays.
void CreateReferenceImgFromVx3(const std::filesystem::path& vx3Path, const std::filesystem::path& outFolder);

// The largest size with src's aspect ratio inside bound (halves round away from zero).
// A source with a non-positive side gives (0, 0).
glm::ivec2 GetSizeKeepRatio(glm::ivec2 src, glm::ivec2 bound);
// (min(round(h * ar), w), min(round(w / ar), h)) of the (optionally swapped)
// size. An aspect ratio that is zero, negative or not finite gives the size unchanged.
glm::ivec2 GetAdjustedSize(glm::ivec2 size, float ar, bool swap);

}  // namespace vxai
