/*
 * Turns PNG files and raw samples into 16-bit RGBA pictures and keeps them in a shared store by
 * name. Pixels lie row by row in m_data at 8 bytes each; PNG's big-endian samples are swapped on
 * the way in and written high byte first on the way out. A constructor that rejects its input
 * leaves the picture empty, so users have to test the size. ImageContainer guards its map with a
 * mutex and hands out shared pointers, which keep a picture alive after its entry is replaced.
 */
#include "Image.h"

#include "FileArchive.h"
#include "LUTCache.h"
#include "PluginLog.h"

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <lodepng.h>

#include <algorithm>
#include <cstring>

namespace {

// lodepng delivers 16-bit samples high byte first: the bytes 12 34 become 34 12, which a
// little-endian host reads as 0x1234.
void SwapSampleBytes(std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
}

}  // namespace

Image::Image(const std::string& archiveName, bool flip) {
    getX02Path(SharedX01s);  // the shared look folder exists from here on
    FileArchive& archive = FileArchive::getInstance();
    const std::string path = g_pluginPath + kArchiveInBundle;
    if (!archive.isOpened() && !archive.openArchive(path)) {
        glLog::GetLogger()->error("Unable to load archive at: {}", path);
        return;
    }
    std::vector<char> bytes;
    if (!archive.readFile("test_images/" + archiveName, bytes)) return;
    bytes.pop_back();  // the archive's trailing zero
    decode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), flip);
}

Image::Image(const std::vector<std::uint8_t>& png, bool flip) { decode(png, flip); }

// Copies the samples, which must number width x height x 4. The size is computed in 64 bits, since
// 65536 x 65536 would already come out as 0 in 32.
Image::Image(std::uint32_t width, std::uint32_t height, const std::uint16_t* samples) {
    const std::uint64_t bytes = std::uint64_t(width) * height * 8;
    if (!samples || bytes == 0 || bytes > kMaxImageBytes) return;
    m_data.resize(bytes);
    std::memcpy(m_data.data(), samples, bytes);
    m_width = width;
    m_height = height;
}

// Takes over the buffer, but only when its size fits exactly: 2 x 3 pixels need 48 bytes. Any
// other size leaves the picture empty.
Image::Image(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() != std::uint64_t(width) * height * 8) return;
    m_data = std::move(bytes);
    m_width = width;
    m_height = height;
}

void Image::decode(const std::vector<std::uint8_t>& png, bool flip) {
    unsigned w = 0, h = 0;
    lodepng::State inspect;
    // Reads only the header, so the size limit below is applied before a pixel buffer is
    // allocated.
    if (png.empty() || lodepng_inspect(&w, &h, &inspect, png.data(), png.size()) != 0) {
        glLog::GetLogger()->error("The picture is no PNG");
        return;
    }
    if (std::uint64_t(w) * h * 8 > kMaxImageBytes || w == 0 || h == 0) {
        glLog::GetLogger()->error("A PNG of {} x {} pixels is larger than the plug-in takes", w, h);
        return;
    }
    std::vector<std::uint8_t> pixels;
    // Converts whatever colour type the file has to four 16-bit channels, so the rest of the class
    // deals with one layout.
    if (const unsigned code = lodepng::decode(pixels, w, h, png, LCT_RGBA, 16)) {
        glLog::GetLogger()->error("The PNG does not decode: {}", lodepng_error_text(code));
        return;
    }
    SwapSampleBytes(pixels);
    m_width = w;
    m_height = h;
    m_data = std::move(pixels);
    if (flip) flipImage();
}

bool Image::replaceImage(const std::vector<std::uint16_t>& samples) {
    // Counts samples, not bytes: 2 x 3 pixels need 24. The dimensions stay as they are, so the new
    // samples fill m_data exactly.
    if (samples.size() != std::size_t(m_width) * m_height * 4) return false;
    std::memcpy(m_data.data(), samples.data(), m_data.size());
    return true;
}

void Image::flipImage() {
    const std::size_t row = std::size_t(m_width) * 8;
    // Swaps rows from both ends towards the middle: with 5 rows, 0 with 4 and 1 with 3, while row
    // 2 stays. Without the test for a height of zero, the unsigned subtraction would wrap.
    for (std::uint32_t top = 0, bottom = m_height ? m_height - 1 : 0; top < bottom; ++top, --bottom)
        std::swap_ranges(m_data.begin() + top * row, m_data.begin() + (top + 1) * row, m_data.begin() + bottom * row);
}

std::vector<std::uint8_t> Image::encodePNG() const {
    if (m_data.empty()) return {};
    // The alpha channel is left out of the file.
    return EncodePNG16(samples(), m_width, m_height, false);
}

std::vector<std::uint8_t> EncodePNG16(const std::uint16_t* samples, std::uint32_t width, std::uint32_t height,
                                      bool keepAlpha) {
    std::vector<std::uint8_t> bytes(std::size_t(width) * height * 8);
    for (std::size_t i = 0; i < bytes.size() / 2; ++i) {  // PNG samples are big-endian
        // Shifting takes the high byte by value, so the result does not depend on the host's byte
        // order.
        bytes[2 * i] = static_cast<std::uint8_t>(samples[i] >> 8);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(samples[i] & 0xff);
    }
    lodepng::State state;
    // info_raw describes the buffer handed in, which is RGBA in either case; info_png describes
    // the file. With keepAlpha false the encoder drops alpha while converting between the two.
    state.info_raw.colortype = LCT_RGBA;
    state.info_raw.bitdepth = 16;
    state.info_png.color.colortype = keepAlpha ? LCT_RGBA : LCT_RGB;
    state.info_png.color.bitdepth = 16;
    state.encoder.auto_convert = 0;  // the colour type as asked, greys included
    std::vector<std::uint8_t> png;
    if (const unsigned code = lodepng::encode(png, bytes, width, height, state)) {
        glLog::GetLogger()->error("Cannot encode a PNG: {}", lodepng_error_text(code));
        return {};
    }
    return png;
}

std::vector<std::uint16_t> ResizeRGBA16(const std::uint16_t* samples, std::uint32_t width, std::uint32_t height,
                                        std::uint32_t newWidth, std::uint32_t newHeight) {
    if (!samples || !width || !height || !newWidth || !newHeight ||
        std::uint64_t(newWidth) * newHeight * 8 > Image::kMaxImageBytes)
        return {};
    namespace OIIO = OIIO_NAMESPACE;
    const OIIO::ImageSpec spec(int(width), int(height), 4, OIIO::TypeDesc::UINT16);
    // Wraps the caller's samples without copying them, so they must outlive the resize. The cast
    // only satisfies the constructor's parameter type.
    const OIIO::ImageBuf source(spec, const_cast<std::uint16_t*>(samples));
    OIIO::ImageSpec targetSpec(int(newWidth), int(newHeight), 4, OIIO::TypeDesc::UINT16);
    OIIO::ImageBuf target(targetSpec);
    if (!OIIO::ImageBufAlgo::resize(target, source, "lanczos3")) {
        glLog::GetLogger()->error("Resizing a picture failed: {}", target.geterror());
        return {};
    }
    std::vector<std::uint16_t> out(std::size_t(newWidth) * newHeight * 4);
    target.get_pixels(OIIO::ROI::All(), OIIO::TypeDesc::UINT16, out.data());
    return out;
}

ImageContainer& ImageContainer::getInstance() {
    static ImageContainer container;
    return container;
}

ImageContainer::ImagePtr ImageContainer::getImage(const std::string& archiveName, int width, int height, bool flip) {
    std::lock_guard lock(m_mutex);
    // A negative width or height asks for the native size under the plain name; otherwise the size
    // joins the key, as in "a.png_64x32", so several sizes of one picture can be cached side by
    // side. The lock is held through loading and resizing, so a second request for the same key
    // waits and then finds the finished picture.
    const std::string key = width < 0 || height < 0
                                ? archiveName
                                : archiveName + "_" + std::to_string(width) + "x" + std::to_string(height);
    if (auto it = m_images.find(key); it != m_images.end()) return it->second;
    auto image = std::make_shared<Image>(archiveName, flip);
    if (width >= 0 && height >= 0 && image->getImageSize() > 0 &&
        (image->getWidth() != std::uint32_t(width) || image->getHeight() != std::uint32_t(height))) {
        std::vector<std::uint16_t> pixels = ResizeRGBA16(image->samples(), image->getWidth(), image->getHeight(),
                                                         std::uint32_t(width), std::uint32_t(height));
        // A failed resize gives an empty picture, not the one at native size.
        image = pixels.empty() ? std::make_shared<Image>()
                               : std::make_shared<Image>(std::uint32_t(width), std::uint32_t(height), pixels.data());
    }
    if (image->getImageSize() == 0) return image;  // not cached: tried again next time
    m_images[key] = image;
    return image;
}

ImageContainer::ImagePtr ImageContainer::getImage(const std::string& name) {
    std::lock_guard lock(m_mutex);
    // Looks up what is stored and loads nothing. An unknown name gets this shared empty picture,
    // so the result can be dereferenced without a null test.
    static const ImagePtr kEmpty = std::make_shared<const Image>();
    const auto it = m_images.find(name);
    return it == m_images.end() ? kEmpty : it->second;
}

ImageContainer::ImagePtr ImageContainer::addImage(const std::string& name, const std::vector<std::uint8_t>& png,
                                                  bool flip) {
    auto image = std::make_shared<const Image>(png, flip);  // decoded outside the lock
    std::lock_guard lock(m_mutex);
    // Replaces an earlier picture of that name. A PNG that does not decode is stored as well, as
    // an empty picture.
    m_images[name] = image;
    return image;
}

ImageContainer::ImagePtr ImageContainer::addImage(std::uint32_t width, std::uint32_t height,
                                                  std::vector<std::uint8_t> bytes, const std::string& name,
                                                  bool flip) {
    auto image = std::make_shared<Image>(width, height, std::move(bytes));
    // Flipped before it is stored, because once in the map it may be in use by other threads.
    if (flip) image->flipImage();
    std::lock_guard lock(m_mutex);
    m_images[name] = image;
    return image;
}
