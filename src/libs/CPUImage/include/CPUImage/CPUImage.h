#pragma once
// vxai::CPUImage: the system's image in main memory, over one OpenImageIO
// image buffer.
//
// Every operation that produces an image returns a new one and leaves its
// source unchanged; factories return an empty pointer after one log line when
// they fail. Coordinates: x left to right, y top to bottom, (0, 0) at the
// top-left pixel. Normalised rectangles are (x0, y0, x1, y1) in fractions of
// the width and height, with exclusive ends.
//
// Threads: no locks. An image (and a view's memory) is used by one thread at
// a time; different images may be used on different threads at once.

#include "CPUImage/OutputImageFormat.h"
#include "GPU/Texture.h"

#include <OpenImageIO/imagebuf.h>
#include <glm/glm.hpp>
#include <tl/expected.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vxai {

// Memory layout of CPU images that callers fill. Factories that take a
// PixelFormat treat any value other than RGB48 and RGBA64 as RGB24.
enum class PixelFormat : int {
    RGB24 = 0,   // 3 x uint8, 3 bytes per pixel
    RGB48 = 1,   // 3 x uint16, 6 bytes per pixel
    RGBA64 = 2,  // 4 x uint16, 8 bytes per pixel
};

// Bounds for image sizes that arrive from outside (peers, file headers),
// checked before any pixel memory is allocated. 32768 covers every camera and
// scanner still in use; the pixel bound keeps one image below 4 GiB of float RGBA.
inline constexpr int kMaxImageDimension = 32768;
inline constexpr std::int64_t kMaxImagePixels = std::int64_t(1) << 28;

// True when 1 <= width, height <= kMaxImageDimension and width x height <= kMaxImagePixels.
bool IsAcceptableImageSize(std::int64_t width, std::int64_t height);

class CPUImage {
public:
    // Factories from pixel arrays: rows top to bottom; the element count must
    // match the size (a caller's bug otherwise, which ends the process).
    static std::unique_ptr<CPUImage> createFromTexture(gpu::Context& context, const gpu::Texture& texture,
                                                       bool keepAlpha);
    // 32-bit float, four channels with keepAlpha, else three.
    static std::unique_ptr<CPUImage> createFromRGBAPixels(std::span<const glm::vec4> pixels, glm::ivec2 size,
                                                          bool keepAlpha);
    static std::unique_ptr<CPUImage> createFromRGBPixels(std::span<const glm::vec3> pixels, glm::ivec2 size);
    static std::unique_ptr<CPUImage> createFromRGBAU8Pixels(std::span<const uint8_t> values, glm::ivec2 size);
    // 32-bit float RGB of packed 8-bit RGB, each value code / 255.
    static std::unique_ptr<CPUImage> createFloatFromRGBU8Pixels(std::span<const uint8_t> values, glm::ivec2 size);
    static std::unique_ptr<CPUImage> createFromRGBAU16Pixels(std::span<const uint16_t> values, glm::ivec2 size);
    static std::unique_ptr<CPUImage> createFromRGBU16Pixels(std::span<const uint16_t> values, glm::ivec2 size);
    // Reads an image file (any format OpenImageIO reads) into memory. The
    // header is checked before anything is decoded: sizes outside
    // IsAcceptableImageSize, volume images (depth above 1) and, when given,
    // more than `maxBytes` of decoded pixels (in the file's own channel type)
    // are refused.
    static std::unique_ptr<CPUImage> createFromFile(std::string_view path,
                                                    std::optional<std::uint64_t> maxBytes = std::nullopt);
    // Decodes an image file of the named format ("png", "jpg", ...) held in
    // memory; the same checks as createFromFile.
    static std::unique_ptr<CPUImage> createFromMemoryFile(std::string_view formatName,
                                                          std::span<const std::byte> data,
                                                          std::optional<std::uint64_t> maxBytes = std::nullopt);
    // Reads `data` in place, without copying: rows `ystride` bytes apart, data
    // exactly height x ystride bytes. The caller keeps the memory alive and
    // unchanged while the image exists.
    static std::unique_ptr<CPUImage> createViewForPixels(int width, int height, PixelFormat format,
                                                         std::span<const std::byte> data, int ystride);
    // Pixel memory allocated but not initialised; fill it with setPixelsRGBA24/48.
    // Sizes outside IsAcceptableImageSize are refused.
    static std::unique_ptr<CPUImage> createUninitialized(int width, int height, PixelFormat format);
    // `image` must not be empty; resized with the default filter.
    static std::unique_ptr<CPUImage> createScaledImage(const std::unique_ptr<CPUImage>& image,
                                                       const glm::ivec2& size);

    virtual std::unique_ptr<CPUImage> clone() const = 0;
    // Filtered resize (one thread); a null or empty filter name picks OpenImageIO's default.
    virtual std::unique_ptr<CPUImage> resized(glm::ivec2 size, const char* filterName) const = 0;
    // Bilinear resample.
    virtual std::unique_ptr<CPUImage> resampled(glm::ivec2 size) const = 0;
    // The largest size within maxSize that keeps the aspect ratio, then resampled.
    virtual std::unique_ptr<CPUImage> resampledKeepAspectRatio(const glm::ivec2& maxSize) const = 0;
    // The normalised rectangle inside black borders: a pixel is lit when any
    // channel is strictly greater than `threshold`; the found edges are moved
    // `margin` pixels inwards. Empty when nothing is left.
    virtual std::optional<glm::vec4> detectCrop(float threshold, int margin) const;
    // Part inside `rect` (clamped to [0, 1], rounded to nearest): always three
    // float channels and no pixel format tag. An empty rectangle is a caller's bug.
    virtual std::unique_ptr<CPUImage> fromNormalizedRect(const glm::vec4& rect) const = 0;
    // Part inside `rect` (truncated toward zero, clamped to the image): keeps
    // channels, channel type and tag. Empty when the pixel range is empty.
    virtual std::unique_ptr<CPUImage> crop(glm::vec4 rect) const = 0;

    virtual ~CPUImage() = default;

    // Read access for the image functions of ImageBufUtils.h; pixels change
    // only through this class's own setters.
    virtual const OIIO::ImageBuf& imageBuf() const = 0;
    // (width, height, depth)
    virtual glm::ivec3 size() const = 0;
    virtual int nChannels() const = 0;
    virtual std::optional<PixelFormat> pixelFormat() const = 0;
    // The pixel memory (width x height x depth x bytes per pixel); empty when
    // the pixels are not held in memory.
    virtual std::span<const std::byte> localPixels() const = 0;
    virtual std::int64_t pixelStride() const = 0;
    virtual std::int64_t scanlineStride() const = 0;
    // Copies every pixel, packed, in the image's own channel type; `out` must
    // hold exactly the whole image.
    virtual void read(std::span<std::byte> out) const = 0;
    // Alpha 1 where the image has none; a one-channel image reads as (v, 0, 0, 1).
    virtual std::vector<glm::vec4> readToRGBAPixels() const = 0;
    // Missing channels read 0.
    virtual std::vector<glm::vec3> readToRGBPixels() const = 0;
    // 0.299 R + 0.587 G + 0.114 B; a one- or two-channel image gives its first channel.
    virtual std::vector<float> readToGrayPixels() const = 0;
    // Writes through a temporary file beside `path`, renamed into place on
    // success. Without a format the writer follows the path's extension.
    [[nodiscard]] virtual tl::expected<void, std::string> writeToFile(
        std::string_view path, const std::optional<OutputFormat>& format) const = 0;
    virtual std::optional<std::vector<std::byte>> writeToMemoryFile(const OutputFormat& format) const = 0;
    // Overwrite every pixel from packed 8-bit (RGB24) or 16-bit (RGB48) RGB
    // rows `ystride` bytes apart. The image must be a three-channel image of
    // that size; false, with the image unchanged, when size or data length do
    // not match.
    virtual bool setPixelsRGBA24(const glm::ivec2& size, std::span<const std::byte> data, int ystride) = 0;
    virtual bool setPixelsRGBA48(const glm::ivec2& size, std::span<const std::byte> data, int ystride) = 0;
    // SHA-1 of the pixel values as OpenImageIO computes it (hex text).
    virtual std::string computePixelHashSHA1() const = 0;
};

// RGBA32F texture of a 2D image (alpha 1 where the image has none).
std::optional<gpu::Texture> ToTexture(gpu::Context& context, const CPUImage& image);
std::optional<gpu::Texture> ToTexture(gpu::Context& context, const std::unique_ptr<CPUImage>& image);
// R32F texture of the image's gray values.
std::optional<gpu::Texture> ToTextureSingleChannel(gpu::Context& context, const std::unique_ptr<CPUImage>& image);

}  // namespace vxai
