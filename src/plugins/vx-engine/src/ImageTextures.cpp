/*
 * Reads image files into memory and turns such bytes into RGBA8 textures. The two steps are
 * separate, so a caller can keep the bytes and decode them again without the file. Failures come
 * back as an empty result.
 */
#include "ImageTextures.h"

#include "Util/FileUtils.h"
#include "Util/Log.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <system_error>

namespace vxai::vxengine {

std::optional<std::vector<std::byte>> ReadFileBytes(const std::filesystem::path& file, std::uintmax_t maxBytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        return std::nullopt;
    }
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    // The size is tested before reading, so an oversized file is never loaded.
    if (ec || size > maxBytes) {
        return std::nullopt;
    }
    return ReadFileIntoByteVector(file.string());
}

std::shared_ptr<MetalTexture> DecodeImageTexture(MetalDevice& device, const std::vector<std::byte>& bytes,
                                                 const std::filesystem::path& nameForFormat) {
    OIIO::Filesystem::IOMemReader reader(const_cast<std::byte*>(bytes.data()), bytes.size());
    // Straight alpha, as the file stores it: the overlay pass composites by it.
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    // The bytes in memory, never the file again (it may be gone by now).
    void* proxy = &reader;
    // The attribute takes the address of a pointer to the reader, hence `proxy`. The reader is
    // declared before `input` and so outlives it.
    config.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &proxy);
    auto input = OIIO::ImageInput::open(nameForFormat.string(), &config, &reader);
    if (!input) {
        Log()->error("ERR: load texture: {} does not decode: {}", nameForFormat.string(), OIIO::geterror());
        return nullptr;
    }
    const OIIO::ImageSpec& spec = input->spec();
    // Negative sizes become 0 and the product is taken in 64 bits, so it cannot wrap: 65536 x 4096
    // is just allowed, 40000 x 10000 is refused.
    const std::uint64_t pixels = std::uint64_t(std::max(spec.width, 0)) * std::uint64_t(std::max(spec.height, 0));
    if (pixels == 0 || pixels > kMaxImagePixels || spec.nchannels < 1 || spec.depth != 1) {
        Log()->error("ERR: load texture: {} has an unsupported size or layout", nameForFormat.string());
        return nullptr;
    }
    // Channels past the fourth are dropped; the fourth is then taken as alpha.
    const int channels = std::min(spec.nchannels, 4);
    std::vector<std::uint8_t> decoded(static_cast<std::size_t>(pixels) * channels);
    if (!input->read_image(0, 0, 0, channels, OIIO::TypeDesc::UINT8, decoded.data())) {
        Log()->error("ERR: load texture: {} does not decode: {}", nameForFormat.string(), input->geterror());
        return nullptr;
    }
    TextureDescriptor d;
    d.width = static_cast<std::uint32_t>(spec.width);
    d.height = static_cast<std::uint32_t>(spec.height);
    d.pixelFormat = PixelFormat::eRGBA8Unorm;
    d.usage = kTextureUsageShaderRead;
    d.resourceOptions = kResourceStorageModeShared;
    auto texture = device.newTexture(d);
    if (!texture) {
        return nullptr;
    }
    auto* out = reinterpret_cast<std::uint8_t*>(texture->contents());
    // Two channels mean grey with alpha: the pixel (90, 128) becomes (90, 90, 90, 128). Three
    // channels are copied and get alpha 255.
    const bool hasAlpha = channels == 2 || channels == 4;
    const int colours = hasAlpha ? channels - 1 : channels;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = &decoded[i * channels];
        for (int c = 0; c < 3; ++c) {
            out[i * 4 + c] = p[colours == 1 ? 0 : c];
        }
        out[i * 4 + 3] = hasAlpha ? p[channels - 1] : 255;
    }
    return texture;
}

}  // namespace vxai::vxengine
