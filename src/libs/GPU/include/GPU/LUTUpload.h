#pragma once
// The effect plug-ins' GPU forms of a colour lookup table: an RGBA 32-bit
// float texture (a size^3 3D texture for a 3D table, a size x 1 2D texture
// for a 1D table; the whole table in mip level 0, rows of size x 16 bytes)
// labelled "LUT '<title>'", or a buffer of the table's RGBA entries (16
// bytes each, in entry order).
//
// The context is the device and its queue in one; a missing one is the
// plug-ins' "prereq not met" failure. Every failure gives nothing after one
// log line beginning "ERR: " that names the operation. The new texture or
// buffer belongs to the caller. Host and device share memory here, so the
// buffer needs no synchronisation pass after the copy.

#include "GPU/Buffer.h"
#include "GPU/Texture.h"

#include <optional>

namespace vxai {
struct LUTTextureUpload;
class X01LUT;
class VVCubeLUT;
}  // namespace vxai

namespace vxai::gpu {

class Context;

// The texture an upload describes (Shared's X01LUT::textureUpload and
// VVCubeLUT::textureUpload), labelled with the upload's label.
[[nodiscard]] std::optional<Texture> NewLUTTexture(Context* device, const LUTTextureUpload& upload);

// Which text a table's texture label carries: the desktop effect's title, or
// the look document's UID (the third-host plug-in's form).
enum class LUTTextureLabel { eTitle, eUID };
[[nodiscard]] std::optional<Texture> NewLUTTexture(Context* device, const X01LUT& lut,
                                                   LUTTextureLabel label = LUTTextureLabel::eTitle);
[[nodiscard]] std::optional<Texture> NewLUTTexture(Context* device, const VVCubeLUT& lut);

// The table's RGBA entries; nothing when the entries do not fill the table.
[[nodiscard]] std::optional<Buffer> NewLUTBuffer(Context* device, const X01LUT& lut);

}  // namespace vxai::gpu
