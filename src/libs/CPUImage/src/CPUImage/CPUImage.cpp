// Factories of vxai::CPUImage (pixel arrays, caller memory, uninitialised
// memory) and the black-border detection that works on any implementation.

#include "CPUImage/CPUImage.h"

#include "CPUImage/CPUImageImpl.h"
#include "CPUImage/ImageBufInternal.h"
#include "CPUImage/ImageBufUtils.h"
#include "Util/Assert.h"
#include "Util/Log.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vxai {

namespace {

// Builds CPUImage objects from pixel memory and finds the black borders of finished images. The
// factories that copy hand their input to the buffer builders or fill a new float buffer, and
// leave the pixel format tag empty; the view and the uninitialised image carry a tag. Input that
// does not fit the stated size trips an assertion, while a refused size comes back as an empty
// pointer. Border detection reads only through imageBuf(), so it does not depend on how an image
// was made.
struct FormatLayout {
    PixelFormat format;
    int channels;
    OIIO::TypeDesc type;
    std::int64_t bytesPerPixel;
};

// The returned `format` is the one really used, not an echo of the argument: a value such as 7
// cast to PixelFormat yields the RGB24 tag with 3 bytes per pixel. Callers store this field, so
// tag and memory layout agree.
FormatLayout LayoutOf(PixelFormat format) {
    switch (format) {
    case PixelFormat::RGB48:
        return {PixelFormat::RGB48, 3, OIIO::TypeUInt16, 6};
    case PixelFormat::RGBA64:
        return {PixelFormat::RGBA64, 4, OIIO::TypeUInt16, 8};
    default:
        return {PixelFormat::RGB24, 3, OIIO::TypeUInt8, 3};
    }
}

// Passes a builder's failure on as a null pointer; otherwise the buffer is moved into the image,
// which then owns it.
std::unique_ptr<CPUImage> Wrap(std::optional<OIIO::ImageBuf>&& buf) {
    if (!buf)
        return nullptr;
    return std::make_unique<CPUImageImpl>(std::move(*buf), std::nullopt);
}

}  // namespace

std::unique_ptr<CPUImage> CPUImage::createFromRGBAPixels(std::span<const glm::vec4> input, glm::ivec2 size,
                                                         bool keepAlpha) {
    VXAI_ASSERT(prod(size) == input.size());
    // The source stride stays at four floats even when three channels are kept, so each step skips
    // the alpha value instead of reading it as the next pixel's red.
    return Wrap(CopyIntoNewBuf(size, keepAlpha ? 4 : 3, OIIO::TypeFloat, OIIO::TypeFloat, input.data(),
                               sizeof(glm::vec4)));
}

std::unique_ptr<CPUImage> CPUImage::createFromRGBPixels(std::span<const glm::vec3> pixels, glm::ivec2 size) {
    return Wrap(CreateImageBufFromRGBPixels(pixels, size));
}

std::unique_ptr<CPUImage> CPUImage::createFromRGBAU8Pixels(std::span<const uint8_t> values, glm::ivec2 size) {
    return Wrap(CreateImageBufFromRGBAU8Pixels(values, size));
}

std::unique_ptr<CPUImage> CPUImage::createFloatFromRGBU8Pixels(std::span<const uint8_t> values, glm::ivec2 size) {
    // Integer division tolerates up to two trailing values: a 2 x 1 image accepts 6, 7 or 8, and
    // the loop below reads just the first 6.
    VXAI_ASSERT(prod(size) == values.size() / 3);
    if (!IsAcceptableImageSize(size.x, size.y)) {
        Log()->error("Refusing to allocate an image of {} x {} pixels", size.x, size.y);
        return nullptr;
    }
    // Each code looked up, written straight into the new buffer.
    static const std::array<float, 256> kLevels = [] {
        std::array<float, 256> levels{};
        // Filled once, on the first call that gets this far; C++ makes that initialisation safe
        // across threads. Code 0 gives 0, 51 gives 0.2 and 255 gives 1.
        for (int i = 0; i < 256; ++i)
            levels[i] = static_cast<float>(i) / 255.0f;
        return levels;
    }();
    OIIO::ImageBuf buf(OIIO::ImageSpec(size.x, size.y, 3, OIIO::TypeFloat), OIIO::InitializePixels::No);
    // The loop below writes through one running index, so any padding between pixels or rows would
    // put values in the wrong place.
    VXAI_RECOVERABLE_ASSERT(buf.initialized() && HasPackedLocalPixels(buf), return nullptr);
    float* out = static_cast<float*>(buf.localpixels());
    const std::size_t count = prod(size) * 3;
    for (std::size_t i = 0; i < count; ++i)
        out[i] = kLevels[values[i]];
    return std::make_unique<CPUImageImpl>(std::move(buf), std::nullopt);
}

std::unique_ptr<CPUImage> CPUImage::createFromRGBAU16Pixels(std::span<const uint16_t> values, glm::ivec2 size) {
    return Wrap(CreateImageBufFromRGBAU16Pixels(values, size));
}

std::unique_ptr<CPUImage> CPUImage::createFromRGBU16Pixels(std::span<const uint16_t> values, glm::ivec2 size) {
    return Wrap(CreateImageBufFromRGBU16Pixels(values, size));
}

std::unique_ptr<CPUImage> CPUImage::createViewForPixels(int width, int height, PixelFormat format,
                                                        std::span<const std::byte> data, int ystride) {
    const FormatLayout layout = LayoutOf(format);
    const std::int64_t xstride = layout.bytesPerPixel;  // 64-bit: width * xstride must not wrap
    VXAI_ASSERT(ystride >= width * xstride);
    // The sign tests come first so that the unsigned casts see no negative number. The last row
    // counts with its padding too: 5 x 2 pixels of RGB24 at a stride of 16 need 32 bytes, not 31.
    VXAI_ASSERT(width >= 0 && height >= 0 && data.size() == std::uint64_t(height) * std::uint64_t(ystride));
    const OIIO::ImageSpec spec(width, height, layout.channels, layout.type);
    auto result = std::make_unique<CPUImageImpl>(OIIO::ImageBuf(), layout.format);
    // OpenImageIO wants a mutable pointer; the view never writes through it.
    // The wrapping constructor, not reset(ImageSpec, buffer, ...): in OpenImageIO
    // 2.4 the reset form leaves the buffer uninitialised.
    result->_imageBuf = OIIO::ImageBuf(spec, const_cast<std::byte*>(data.data()), xstride, ystride);
    VXAI_ASSERT(result->_imageBuf.initialized());
    return result;
}

std::unique_ptr<CPUImage> CPUImage::createUninitialized(int width, int height, PixelFormat format) {
    const FormatLayout layout = LayoutOf(format);
    const std::size_t xstride = std::size_t(layout.bytesPerPixel);
    const OIIO::ImageSpec spec(width, height, layout.channels, layout.type);
    VXAI_ASSERT(spec.pixel_bytes() == xstride);
    auto result = std::make_unique<CPUImageImpl>(OIIO::ImageBuf(), layout.format);
    // The size often comes from a peer's message: bound it before allocating.
    if (IsAcceptableImageSize(width, height))
        result->_imageBuf.reset(spec, OIIO::InitializePixels::No);
    else
        Log()->error("Refusing to allocate an image of {} x {} pixels", width, height);
    // A refused size leaves the buffer as it was constructed, uninitialised, so refusal and failed
    // allocation both return empty here.
    VXAI_RECOVERABLE_ASSERT(result->_imageBuf.initialized(), return nullptr);
    return result;
}

std::unique_ptr<CPUImage> CPUImage::createScaledImage(const std::unique_ptr<CPUImage>& image,
                                                      const glm::ivec2& size) {
    const auto& img = image;
    VXAI_ASSERT(img);
    return img->resized(size, nullptr);
}

std::optional<glm::vec4> CPUImage::detectCrop(float threshold, int margin) const {
    const OIIO::ImageBuf& buf = imageBuf();
    const OIIO::ImageSpec& spec = buf.spec();
    const int W = spec.width;
    const int H = spec.height;
    const int C = spec.nchannels;
    if (W <= 0 || H <= 0 || C <= 0)
        return std::nullopt;

    // One row or one column at a time, so that the scans stop early without
    // converting the whole image to float first.
    std::vector<float> line(std::size_t(std::max(W, H)) * std::size_t(C));
    // `count` is in pixels. Rows and columns share the one buffer, so only the first count x C
    // values belong to the current line; those behind them may be left from a longer one.
    const auto lit = [&](std::size_t count) {
        // `v > threshold` is false for NaN, so NaN never lights a pixel.
        return std::any_of(line.begin(), line.begin() + std::ptrdiff_t(count * C),
                           [threshold](float v) { return v > threshold; });
    };
    const auto rowLit = [&](int y) {
        // The pixel window may start away from (0, 0), so `y` counts from its first row. Only the
        // first depth plane is read.
        const OIIO::ROI roi(spec.x, spec.x + W, spec.y + y, spec.y + y + 1, spec.z, spec.z + 1, 0, C);
        // Integer channels arrive scaled to 0..1, so `threshold` is on that scale for them: with
        // 0.1, an 8-bit code must be at least 26 to light a pixel.
        VXAI_ASSERT(buf.get_pixels(roi, OIIO::TypeFloat, line.data()));
        return lit(std::size_t(W));
    };
    const auto columnLit = [&](int x) {
        const OIIO::ROI roi(spec.x + x, spec.x + x + 1, spec.y, spec.y + H, spec.z, spec.z + 1, 0, C);
        VXAI_ASSERT(buf.get_pixels(roi, OIIO::TypeFloat, line.data()));
        return lit(std::size_t(H));
    };

    int top = 0;
    while (top < H && !rowLit(top))
        ++top;
    // No row is lit, so the edge returns to the image border. The other three scans do likewise,
    // which makes an entirely black image yield the full frame less the margin: 4 x 4 black pixels
    // with margin 0 give (0, 0, 1, 1).
    if (top == H)
        top = 0;
    int bottom = H - 1;
    while (bottom >= 0 && !rowLit(bottom))
        --bottom;
    if (bottom < 0)
        bottom = H - 1;
    // Columns are tested over the full height, not just between `top` and `bottom`.
    int left = 0;
    while (left < W && !columnLit(left))
        ++left;
    if (left == W)
        left = 0;
    int right = W - 1;
    while (right >= 0 && !columnLit(right))
        --right;
    if (right < 0)
        right = W - 1;

    // 64-bit: a margin near INT_MAX must not wrap around.
    const std::int64_t t = std::int64_t(top) + margin;
    const std::int64_t b = std::int64_t(bottom) - margin;
    const std::int64_t l = std::int64_t(left) + margin;
    const std::int64_t r = std::int64_t(right) - margin;
    // Equal edges still hold one row or column, because both ends are inclusive here; the result
    // is empty only once they cross.
    if (t > b || l > r)
        return std::nullopt;
    // Adding 1 turns the inclusive last pixel into an exclusive end. In a 10 x 8 image lit in
    // columns 2 to 7 and rows 1 to 6, margin 1 leaves columns 3 to 6 and rows 2 to 5, hence (0.3,
    // 0.25, 0.7, 0.75).
    return glm::vec4(float(l) / float(W), float(t) / float(H), float(r + 1) / float(W), float(b + 1) / float(H));
}

}  // namespace vxai
