// Geometry, pixel access and hashing of the OpenImageIO-backed CPU image.

#include "CPUImage/CPUImageImpl.h"

#include "CPUImage/ImageBufUtils.h"
#include "Util/Assert.h"
#include "Util/Log.h"

#include <OpenImageIO/imagebufalgo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace vxai {

namespace {

// The full region of a buffer at `size`, all channels of `channels`.
OIIO::ROI TargetRegion(const glm::ivec2& size, int channels) {
    return OIIO::ROI(0, size.x, 0, size.y, 0, 1, 0, channels);
}

bool RefuseTargetSize(const char* operation, const glm::ivec2& size) {
    if (IsAcceptableImageSize(size.x, size.y))
        return false;
    Log()->error("{}: target size {} x {} is out of range", operation, size.x, size.y);
    return true;
}

}  // namespace

std::unique_ptr<CPUImage> CPUImageImpl::clone() const {
    // ImageBuf's copy constructor would share a view's caller memory; a clone
    // owns its pixels so that it may outlive that memory.
    OIIO::ImageBuf copy;
    if (!copy.copy(_imageBuf)) {
        Log()->error("Failed to copy ImageBuf, reason: {}", copy.geterror());
        return nullptr;
    }
    return std::make_unique<CPUImageImpl>(std::move(copy), _pixelFormat);
}

std::unique_ptr<CPUImage> CPUImageImpl::resized(glm::ivec2 size, const char* filterName) const {
    if (RefuseTargetSize("resized", size))
        return nullptr;
    OIIO::ImageBuf dst;
    const OIIO::string_view filter = filterName ? OIIO::string_view(filterName) : OIIO::string_view();
    if (!OIIO::ImageBufAlgo::resize(dst, _imageBuf, filter, 0.0f, TargetRegion(size, _imageBuf.nchannels()), 1)) {
        Log()->error("Failed to resize image to {} x {}, reason: {}", size.x, size.y, dst.geterror());
        return nullptr;
    }
    return std::make_unique<CPUImageImpl>(std::move(dst), _pixelFormat);
}

std::unique_ptr<CPUImage> CPUImageImpl::resampled(glm::ivec2 size) const {
    if (RefuseTargetSize("resampled", size))
        return nullptr;
    OIIO::ImageBuf dst;
    if (!OIIO::ImageBufAlgo::resample(dst, _imageBuf, true, TargetRegion(size, _imageBuf.nchannels()))) {
        Log()->error("Failed to resample image to {} x {}, reason: {}", size.x, size.y, dst.geterror());
        return nullptr;
    }
    return std::make_unique<CPUImageImpl>(std::move(dst), _pixelFormat);
}

std::unique_ptr<CPUImage> CPUImageImpl::resampledKeepAspectRatio(const glm::ivec2& maxSize) const {
    const glm::ivec3 sz = size();
    const float W = float(sz.x);
    const float H = float(sz.y);
    const float a = W / H;
    float x = 0.0f;
    float y = 0.0f;
    float r = 0.0f;
    if (W > H) {
        x = float(maxSize.x);
        y = x / a;
        r = y / float(maxSize.y);
    } else {
        y = float(maxSize.y);
        x = a * y;
        r = x / float(maxSize.x);
    }
    if (r > 1.0f) {
        x = x / r;
        y = y / r;
    }
    // std::round: halves away from zero. Non-finite values (an empty source
    // or target) are refused by resampled's size check.
    const float rx = std::round(x);
    const float ry = std::round(y);
    if (!std::isfinite(rx) || !std::isfinite(ry) || std::fabs(rx) > float(kMaxImageDimension) ||
        std::fabs(ry) > float(kMaxImageDimension)) {
        Log()->error("resampledKeepAspectRatio: no valid size for {} x {} within {} x {}", sz.x, sz.y, maxSize.x,
                     maxSize.y);
        return nullptr;
    }
    return resampled(glm::ivec2(int(rx), int(ry)));
}

std::unique_ptr<CPUImage> CPUImageImpl::fromNormalizedRect(const glm::vec4& rect) const {
    const glm::vec4 r = glm::clamp(rect, glm::vec4(0.0f), glm::vec4(1.0f));
    const float W = float(_imageBuf.spec().width);
    const float H = float(_imageBuf.spec().height);
    const int xbegin = int(std::round(W * r.x));
    const int xend = int(std::round(W * r.z));
    const int ybegin = int(std::round(H * r.y));
    const int yend = int(std::round(H * r.w));
    VXAI_ASSERT(xbegin < xend && ybegin < yend);
    const OIIO::ImageSpec& spec = _imageBuf.spec();
    // The part is converted straight into the new float buffer, in one pass:
    // the first three channels, and zeros for those the image lacks.
    const int width = xend - xbegin;
    const int channels = std::min(spec.nchannels, 3);
    OIIO::ImageBuf part(OIIO::ImageSpec(width, yend - ybegin, 3, OIIO::TypeFloat),
                        channels < 3 ? OIIO::InitializePixels::Yes : OIIO::InitializePixels::No);
    const OIIO::ROI roi(spec.x + xbegin, spec.x + xend, spec.y + ybegin, spec.y + yend, spec.z, spec.z + 1, 0,
                        channels);
    const OIIO::stride_t pixel = 3 * sizeof(float);
    if (!part.initialized() || !_imageBuf.get_pixels(roi, OIIO::TypeFloat, part.localpixels(), pixel, pixel * width)) {
        Log()->error("Failed to crop image, reason: {}", _imageBuf.geterror());
        return nullptr;
    }
    return std::make_unique<CPUImageImpl>(std::move(part), std::nullopt);
}

std::unique_ptr<CPUImage> CPUImageImpl::crop(glm::vec4 rect) const {
    const OIIO::ImageSpec& spec = _imageBuf.spec();
    const int W = spec.width;
    const int H = spec.height;
    // Exclusive ends clamped to W and H: a rectangle reaching 1 keeps the
    // last column and row. Products go through double so that a rectangle
    // far outside [0, 1] cannot overflow the int conversion.
    const auto begin = [](float f, int n) { return int(std::clamp(std::trunc(double(f) * n), 0.0, double(n))); };
    const int xbegin = begin(rect.x, W);
    const int xend = begin(rect.z, W);
    const int ybegin = begin(rect.y, H);
    const int yend = begin(rect.w, H);
    if (!(xbegin < xend && ybegin < yend)) {
        Log()->error("crop: rectangle ({}, {}, {}, {}) holds no pixel of a {} x {} image", rect.x, rect.y, rect.z,
                     rect.w, W, H);
        return nullptr;
    }
    const OIIO::ROI roi(spec.x + xbegin, spec.x + xend, spec.y + ybegin, spec.y + yend, spec.z, spec.z + 1, 0,
                        spec.nchannels);
    OIIO::ImageBuf dst = OIIO::ImageBufAlgo::cut(_imageBuf, roi);
    if (dst.has_error() || !dst.initialized()) {
        Log()->error("Failed to cut image, reason: {}", dst.geterror());
        return nullptr;
    }
    return std::make_unique<CPUImageImpl>(std::move(dst), _pixelFormat);
}

glm::ivec3 CPUImageImpl::size() const {
    const OIIO::ImageSpec& spec = _imageBuf.spec();
    return {spec.width, spec.height, spec.depth};
}

std::span<const std::byte> CPUImageImpl::localPixels() const {
    const void* pixels = _imageBuf.localpixels();
    if (!pixels)
        return {};
    return {static_cast<const std::byte*>(pixels), std::size_t(_imageBuf.spec().image_bytes())};
}

void CPUImageImpl::read(std::span<std::byte> buf) const {
    VXAI_ASSERT(buf.size() == _imageBuf.spec().image_bytes());
    const void* localpixels = _imageBuf.localpixels();
    VXAI_ASSERT(localpixels);
    const OIIO::ImageSpec& spec = _imageBuf.spec();
    if (HasPackedLocalPixels(_imageBuf)) {
        std::memcpy(buf.data(), localpixels, buf.size());
        return;
    }
    // A view with padded rows: one block would carry the padding and lose
    // the tail of the image, so the rows are packed on the way out.
    const bool ok = _imageBuf.get_pixels(_imageBuf.roi(), spec.format, buf.data());
    VXAI_ASSERT(ok);
}

namespace {

// The float of each 8-bit code, as OpenImageIO converts it.
const std::array<float, 256>& UnitFloatOfByte() {
    static const std::array<float, 256> table = [] {
        std::array<uint8_t, 256> codes;
        std::array<float, 256> values;
        for (int i = 0; i < 256; ++i)
            codes[std::size_t(i)] = uint8_t(i);
        VXAI_ASSERT(OIIO::convert_pixel_values(OIIO::TypeUInt8, codes.data(), OIIO::TypeFloat, values.data(), 256));
        return values;
    }();
    return table;
}

// Packed 8-bit or float pixels of three or four channels into RGBA floats
// (alpha 1 where there is none), the values OpenImageIO's conversion gives;
// false for any other layout. The match and the colour pipeline take every
// frame through here, where OpenImageIO's general strided conversion cost
// several times a copy.
template <class Channel, class Convert>
void PackedToRGBA(const void* pixels, int channels, std::span<glm::vec4> out, Convert convert) {
    const auto* in = static_cast<const Channel*>(pixels);
    for (std::size_t i = 0; i < out.size(); ++i, in += channels)
        out[i] = glm::vec4(convert(in[0]), convert(in[1]), convert(in[2]), channels == 4 ? convert(in[3]) : 1.0f);
}

bool ReadPackedToRGBA(const OIIO::ImageBuf& ib, std::span<glm::vec4> out) {
    const int channels = ib.nchannels();
    if ((channels != 3 && channels != 4) || !HasPackedLocalPixels(ib))
        return false;
    if (ib.spec().format == OIIO::TypeFloat) {
        PackedToRGBA<float>(ib.localpixels(), channels, out, [](float v) { return v; });
        return true;
    }
    if (ib.spec().format == OIIO::TypeUInt8) {
        const std::array<float, 256>& unit = UnitFloatOfByte();
        PackedToRGBA<uint8_t>(ib.localpixels(), channels, out, [&](uint8_t v) { return unit[v]; });
        return true;
    }
    return false;
}

}  // namespace

std::vector<glm::vec4> CPUImageImpl::readToRGBAPixels() const {
    const OIIO::ImageSpec& spec = _imageBuf.spec();
    const std::size_t count = std::size_t(spec.width) * std::size_t(spec.height) * std::size_t(spec.depth);
    std::vector<glm::vec4> pixels(count, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    if (ReadPackedToRGBA(_imageBuf, pixels))
        return pixels;
    OIIO::ROI roi = _imageBuf.roi();
    roi.chend = std::min(spec.nchannels, 4);
    const bool ok = _imageBuf.get_pixels(roi, OIIO::TypeFloat, pixels.data(), sizeof(glm::vec4));
    VXAI_ASSERT(ok);
    return pixels;
}

std::vector<glm::vec3> CPUImageImpl::readToRGBPixels() const {
    return ReadImageBufToRGBPixels(_imageBuf);
}

std::vector<float> CPUImageImpl::readToGrayPixels() const {
    const OIIO::ImageSpec& spec = _imageBuf.spec();
    const std::size_t count = std::size_t(spec.width) * std::size_t(spec.height) * std::size_t(spec.depth);
    const std::size_t C = std::size_t(spec.nchannels);
    std::vector<float> values(count * C);
    const bool ok = _imageBuf.get_pixels(_imageBuf.roi(), OIIO::TypeFloat, values.data());
    VXAI_ASSERT(ok);
    if (C < 3) {
        // A two-channel image is gray and alpha: its first channel is the gray.
        if (C == 1)
            return values;
        std::vector<float> gray(count);
        for (std::size_t i = 0; i < count; ++i)
            gray[i] = values[i * C];
        return gray;
    }
    std::vector<float> gray(count);
    for (std::size_t i = 0; i < count; ++i) {
        const float* p = &values[i * C];
        gray[i] = (0.299f * p[0] + 0.587f * p[1]) + 0.114f * p[2];
    }
    return gray;
}

bool CPUImageImpl::setPixelsRGB(const glm::ivec2& size, std::span<const std::byte> data, int ystride_,
                               OIIO::TypeDesc channelType) {
    const std::int64_t bytesPerPixel = 3 * std::int64_t(channelType.size());
    // 64-bit so that a peer's size and stride cannot wrap the products.
    const glm::i64vec2 inSize(size);
    const std::int64_t ystride = ystride_;
    const std::int64_t dataSize = std::int64_t(data.size());
    VXAI_RECOVERABLE_ASSERT(_imageBuf.nchannels() == 3 && _imageBuf.localpixels(), return false);
    VXAI_RECOVERABLE_ASSERT(inSize.x == _imageBuf.spec().width && inSize.y == _imageBuf.spec().height &&
                                inSize.y * ystride == dataSize && inSize.x * bytesPerPixel <= ystride,
                            return false);
    // Same channel type and packed pixels: whole rows at a time. The general
    // setter walks the image pixel by pixel, which costs more than decoding a
    // 1080p frame.
    if (_imageBuf.spec().format == channelType && _imageBuf.pixel_stride() == bytesPerPixel &&
        _imageBuf.spec().depth == 1) {
        auto* dst = static_cast<std::byte*>(_imageBuf.localpixels());
        const std::int64_t dstStride = _imageBuf.scanline_stride();
        const std::size_t rowBytes = std::size_t(inSize.x * bytesPerPixel);
        for (std::int64_t y = 0; y < inSize.y; ++y)
            std::memcpy(dst + y * dstStride, data.data() + y * ystride, rowBytes);
        return true;
    }
    VXAI_ASSERT_MSG(_imageBuf.set_pixels(_imageBuf.spec().roi(), channelType, data.data(), bytesPerPixel, ystride),
                    "ImageBuf::set_pixels failed for {} x {} image, ystride = {}", inSize.x, inSize.y, ystride);
    return true;
}

bool CPUImageImpl::setPixelsRGBA24(const glm::ivec2& size, std::span<const std::byte> data, int ystride) {
    return setPixelsRGB(size, data, ystride, OIIO::TypeUInt8);
}

bool CPUImageImpl::setPixelsRGBA48(const glm::ivec2& size, std::span<const std::byte> data, int ystride) {
    return setPixelsRGB(size, data, ystride, OIIO::TypeUInt16);
}

std::string CPUImageImpl::computePixelHashSHA1() const {
    return OIIO::ImageBufAlgo::computePixelHashSHA1(_imageBuf);
}

}  // namespace vxai
