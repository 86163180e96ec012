/*
 * Turns lookup tables into float textures and buffers on a device. The overloads that take a table
 * ask it for an upload description and pass that on to the general overload, which checks the
 * described shape, creates an RGBA32F texture, then labels and fills it. The buffer path skips the
 * description and copies the table's raw bytes. Failures come back as an empty optional, so
 * callers must test the result before use.
 */
#include "GPU/LUTUpload.h"

#include "GPU/Context.h"
#include "Shared/VVCubeLUT.h"
#include "Shared/X01LUT.h"
#include "Util/Log.h"

#include <fmt/format.h>

namespace vxai::gpu {

std::optional<Texture> NewLUTTexture(Context* device, const LUTTextureUpload& upload) {
    if (device == nullptr) {
        Log()->error("ERR: prereq not met, {}", "NewLUTTexture");
        return std::nullopt;
    }
    // The upload's own shape must account for its bytes before any copy.
    const bool threeD = upload.textureDimensions == 3;
    // Texels per image and images must multiply out to the span's size. A 33-point cube at 16
    // bytes a texel has 528 bytes per row, 528 * 33 = 17424 per image and 17424 * 33 = 574992 in
    // all. The depth is ignored for a 2D table, which counts as one image.
    if ((!threeD && upload.textureDimensions != 2) || upload.width < 1 ||
        upload.texels.size() != upload.bytesPerImage * static_cast<std::size_t>(threeD ? upload.depth : 1) ||
        upload.bytesPerRow * static_cast<std::size_t>(upload.height) != upload.bytesPerImage) {
        Log()->error("ERR: unsupported lut texture ({}D, {} bytes), returning nil, {}", upload.textureDimensions,
                     upload.texels.size(), "NewLUTTexture");
        return std::nullopt;
    }
    std::optional<Texture> texture =
        threeD ? Texture::create3D(*device, TexelFormat::RGBA32F, 1, {upload.width, upload.height, upload.depth})
               : Texture::create2D(*device, TexelFormat::RGBA32F, 1, {upload.width, upload.height});
    if (!texture) {
        Log()->error("ERR: no texture of {} x {} x {} for {}, {}", upload.width, upload.height, upload.depth,
                     upload.label, "NewLUTTexture");
        return std::nullopt;
    }
    texture->setLabel(upload.label);
    texture->write(upload.texels);
    return texture;
}

std::optional<Texture> NewLUTTexture(Context* device, const X01LUT& lut, LUTTextureLabel label) {
    if (device == nullptr) {
        Log()->error("ERR: prereq not met, {}", "NewLUTTexture");
        return std::nullopt;
    }
    std::optional<LUTTextureUpload> upload = lut.textureUpload();
    if (!upload) {
        return std::nullopt;
    }
    // The label is replaced in the description, since the general overload copies it from there to
    // the texture. With another label value the one from textureUpload() stays.
    if (label == LUTTextureLabel::eUID) {
        upload->label = fmt::format("LUT '{}'", lut.uid);
    }
    return NewLUTTexture(device, *upload);
}

std::optional<Texture> NewLUTTexture(Context* device, const VVCubeLUT& lut) {
    if (device == nullptr) {
        Log()->error("ERR: prereq not met, {}", "NewLUTTexture");
        return std::nullopt;
    }
    const std::optional<LUTTextureUpload> upload = lut.textureUpload();
    return upload ? NewLUTTexture(device, *upload) : std::nullopt;
}

std::optional<Buffer> NewLUTBuffer(Context* device, const X01LUT& lut) {
    if (device == nullptr) {
        Log()->error("ERR: prereq not met, {}", "NewLUTBuffer");
        return std::nullopt;
    }
    const std::optional<std::span<const std::byte>> bytes = lut.bufferBytes();
    if (!bytes) {
        return std::nullopt;
    }
    std::optional<Buffer> buffer = Buffer::createFromBytes(*device, *bytes);
    // A failure is logged here, and the return below then hands back the empty optional.
    if (!buffer) {
        Log()->error("ERR: no buffer of {} bytes, {}", bytes->size(), "NewLUTBuffer");
    }
    return buffer;
}

}  // namespace vxai::gpu
