#pragma once
// Image files as textures: the bytes of a file, read with a size cap, and
// their decoding through OpenImageIO into an RGBA8 texture.

#include "VXEngine/MetalDevice.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace vxai::vxengine {

inline constexpr std::uintmax_t kMaxImageFileBytes = std::uintmax_t{256} << 20;
// Decoded images larger than this many pixels are refused.
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{16384} * 16384;

// None for a missing or unreadable file, a folder, or one above `maxBytes`.
[[nodiscard]] std::optional<std::vector<std::byte>> ReadFileBytes(const std::filesystem::path& file,
                                                                  std::uintmax_t maxBytes);
// An RGBA8 texture (R, G, B, A) of the image; grey images spread to R, G, B;
// alpha 1 without an alpha channel. None (one log line) when it does not decode.
[[nodiscard]] std::shared_ptr<MetalTexture> DecodeImageTexture(MetalDevice& device, const std::vector<std::byte>& bytes,
                                                               const std::filesystem::path& nameForFormat);

}  // namespace vxai::vxengine
