#pragma once
// Short texts drawn as textures: light-grey (0.89) DejaVu Sans characters,
// lines centred, on a translucent grey plate (0.6, 0.6, 0.6, 0.6), as
// premultiplied BGRA8 with rows padded to the linear texture alignment.

#include "VXEngine/MetalDevice.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vxai::vxengine {

inline constexpr const char* kStringTextureFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The text at `fontSize` points (one point a pixel) wrapped at word breaks
// into a box of boxWidth x boxHeight pixels, laid out only as far as the box
// allows; the texture is as wide as the widest line and as high as the lines.
// `lines` gets the number of lines laid out. None (lines 0) for a text that
// lays out to nothing, a missing font or a bad size.
[[nodiscard]] std::shared_ptr<MetalTexture> RenderStringTexture(MetalDevice& device, const std::string& text,
                                                                double fontSize, double boxWidth, double boxHeight,
                                                                std::uint32_t& lines);

}  // namespace vxai::vxengine
