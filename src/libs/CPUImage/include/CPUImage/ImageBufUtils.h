#pragma once
// Free functions over OpenImageIO image buffers: buffers from pixel arrays,
// pixel arrays from buffers, the float RGB layout the analysis code views in
// place, the colour-space attribute, and image files.

#include "CPUImage/OutputImageFormat.h"

#include <OpenImageIO/imagebuf.h>
#include <glm/glm.hpp>
#include <tl/expected.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vxai {

// Pixel records: rows top to bottom, pixels left to right, no padding.
using RGB = glm::vec3;
using RGBA = glm::vec4;
using RGB24 = glm::u8vec3;
using RGB48 = glm::u16vec3;
static_assert(sizeof(RGB24) == 3 && sizeof(RGB48) == 6);

// Buffers from pixel arrays. The element count must match the size (a
// caller's bug otherwise, which ends the process); for the per-channel arrays
// up to (channels - 1) trailing elements are ignored. Empty, after a log
// line, when the buffer cannot be made (invalid or unacceptable size).
std::optional<OIIO::ImageBuf> CreateImageBufFromRGBPixels(std::span<const glm::vec3> input, const glm::ivec2& size);
std::optional<OIIO::ImageBuf> CreateImageBufFromRGBAPixels(std::span<const glm::vec4> input, const glm::ivec2& size);
std::optional<OIIO::ImageBuf> CreateImageBufFromRGBU16Pixels(std::span<const uint16_t> input, const glm::ivec2& size);
std::optional<OIIO::ImageBuf> CreateImageBufFromRGBAU8Pixels(std::span<const uint8_t> input, const glm::ivec2& size);
std::optional<OIIO::ImageBuf> CreateImageBufFromRGBAU16Pixels(std::span<const uint16_t> input,
                                                              const glm::ivec2& size);

// Pixel arrays from buffers (the pixel window, depth plane 0). Channels the
// buffer lacks read 0 (so RGBA of a three-channel buffer has alpha 0); values
// convert as OpenImageIO converts (float to integer: scaled, rounded, clamped).
std::vector<RGB> ReadImageBufToRGBPixels(const OIIO::ImageBuf& imageBuf);
std::vector<RGBA> ReadImageBufToRGBAPixels(const OIIO::ImageBuf& imageBuf);
// The match server's wire pixels: three bytes per pixel.
std::vector<RGB24> ReadImageBufToRGB24Pixels(const OIIO::ImageBuf& imageBuf);
std::vector<RGB48> ReadImageBufToRGB48Pixels(const OIIO::ImageBuf& imageBuf);

// In memory, with no padding between pixels, rows or planes.
bool HasPackedLocalPixels(const OIIO::ImageBuf& ib);
// In memory, 32-bit float, exactly 3 channels, no padding between pixels or rows.
bool DoesImageBufHaveContiguousRgbFloatLocalpixels(const OIIO::ImageBuf& ib);
// The buffer itself when it has that layout, else a converted copy (origin 0, 0).
OIIO::ImageBuf AsImageBufWithContiguousRgbFloatLocalpixels(OIIO::ImageBuf&& imageBuf);
// The pixels seen as float RGB without a copy; the buffer must have the layout.
std::span<glm::vec3> ViewImageBufContiguousRgbFloatLocalpixels(OIIO::ImageBuf& ib);
std::span<const glm::vec3> ViewImageBufContiguousRgbFloatLocalpixels(const OIIO::ImageBuf& ib);

glm::ivec2 GetImageBufSize2(const OIIO::ImageBuf& imageBuf);
// "oiio:ColorSpace" (any case, any type) as text; empty when absent.
std::optional<std::string> GetImageBufColorSpaceAttr(const OIIO::ImageBuf& imageBuf);
void SetImageBufColorSpaceAttr(OIIO::ImageBuf& imageBuf, std::string_view name);

// Reads the first subimage of an image file into memory. Files whose header
// states a size beyond the bounds in CPUImage.h, more than `maxBytes` of
// decoded pixels, or a volume (depth above 1) are refused before allocation.
std::optional<OIIO::ImageBuf> ReadImageBufFromFile(std::string_view path,
                                                   std::optional<std::uint64_t> maxBytes = std::nullopt);
// Writes through a temporary file beside `path`, renamed into place on success
// (a failed write never leaves a half-written file under `path`). Without a
// format the writer is chosen by the path's extension.
[[nodiscard]] tl::expected<void, std::string> WriteImageBufToFile(const OIIO::ImageBuf& imageBuf,
                                                                  std::string_view path,
                                                                  const std::optional<OutputFormat>& format);

}  // namespace vxai
