/*
 * Converts 8-bit images between channel orders and alpha conventions, resamples them, and moves
 * them to and from padded ARGB pixel buffers and CPUImage. Format changes go pixel by pixel
 * through one straight-colour form, so a layout needs only a reader and a writer instead of a
 * converter for every pair. Drawing into a pixel buffer chains three steps: convert to
 * premultiplied ARGB, resample, then copy row by row into the padded destination. Sizes are
 * checked when an image or buffer is created, and failures come back as nullopt.
 */
#include <Prismind/ImageConversions.h>

#include <CPUImage/CPUImage.h>
#include <Util/Log.h>

#include <fmt/format.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace vxai::prismind {

namespace {

bool HasAlphaFirst(PixelLayout l) { return l == PixelLayout::eARGB || l == PixelLayout::eXRGB; }
bool HoldsAlpha(PixelLayout l) { return l == PixelLayout::eARGB || l == PixelLayout::eRGBA; }

// One pixel as (a, r, g, b) with straight (not premultiplied) colour.
struct Argb {
    std::uint8_t a, r, g, b;
};

// Rounds to the nearest byte: c = 200 with a = 128 gives (25600 + 127) / 255 = 100. The step loses
// precision, as Unpremultiply turns that 100 back into 199.
std::uint8_t Premultiply(std::uint8_t c, std::uint8_t a) { return std::uint8_t((c * a + 127) / 255); }
std::uint8_t Unpremultiply(std::uint8_t c, std::uint8_t a) {
    // Avoids a division by zero; the colour of a fully transparent pixel is lost and reads as
    // black.
    if (a == 0) return 0;
    // Premultiplied colour should not exceed its alpha, but input may break that: c = 200 with a =
    // 100 would give 510, so the result is capped before it is narrowed to a byte.
    return std::uint8_t(std::min(255, (c * 255 + a / 2) / a));
}

Argb ReadPixel(const std::uint8_t* p, PixelLayout layout, bool premultiplied) {
    Argb v = HasAlphaFirst(layout) ? Argb{p[0], p[1], p[2], p[3]} : Argb{p[3], p[0], p[1], p[2]};
    // The fourth byte of a layout without alpha is ignored and the pixel counts as opaque, so the
    // premultiplied flag has no effect on it.
    if (!HoldsAlpha(layout)) v.a = 255;
    else if (premultiplied) v = {v.a, Unpremultiply(v.r, v.a), Unpremultiply(v.g, v.a), Unpremultiply(v.b, v.a)};
    return v;
}

void WritePixel(std::uint8_t* p, Argb v, PixelLayout layout, bool premultiplied) {
    // Alpha is replaced before the premultiply branch, so a layout without alpha stores the
    // straight colour unscaled and drops the pixel's transparency.
    if (!HoldsAlpha(layout)) v.a = 255;
    else if (premultiplied) v = {v.a, Premultiply(v.r, v.a), Premultiply(v.g, v.a), Premultiply(v.b, v.a)};
    if (HasAlphaFirst(layout)) {
        p[0] = v.a, p[1] = v.r, p[2] = v.g, p[3] = v.b;
    } else {
        p[0] = v.r, p[1] = v.g, p[2] = v.b, p[3] = v.a;
    }
}

bool AcceptableSize(std::int64_t w, std::int64_t h) {
    // The sides are bounded before the 64-bit product is formed, so the multiplication sees only
    // small positive values.
    return w >= 1 && h >= 1 && w <= kMaxImageDimension && h <= kMaxImageDimension && w * h <= kMaxImagePixels;
}

// The four byte planes resampled as they lie (high quality: area averaging
// when shrinking, bicubic when enlarging, limited to 0..255).
std::vector<std::uint8_t> Resample(const std::uint8_t* src, int sw, int sh, std::size_t srcRow, int dw, int dh) {
    std::vector<std::uint8_t> out(std::size_t(dw) * dh * 4);
    // The matrix wraps the caller's memory without copying; the cast only satisfies the
    // constructor, as resize just reads its source.
    cv::Mat in(sh, sw, CV_8UC4, const_cast<std::uint8_t*>(src), srcRow);
    // Size and type must match what resize would produce: then it writes straight into out. On a
    // mismatch it would allocate its own storage and out would stay zero.
    cv::Mat dst(dh, dw, CV_8UC4, out.data());
    // Area averaging needs both sides to shrink or stay equal; 100x100 to 200x50 enlarges one side
    // and so takes the bicubic path.
    const int method = (dw <= sw && dh <= sh) ? cv::INTER_AREA : cv::INTER_CUBIC;
    cv::resize(in, dst, cv::Size(dw, dh), 0, 0, method);
    return out;
}

}  // namespace

std::optional<Image8> Image8::Create(int width, int height, PixelLayout layout, bool premultiplied) {
    if (!AcceptableSize(width, height)) return std::nullopt;
    Image8 image;
    image.width = width;
    image.height = height;
    image.layout = layout;
    image.premultiplied = premultiplied;
    image.pixels.assign(std::size_t(width) * height * 4, 0);
    return image;
}

std::optional<PixelBufferARGB> PixelBufferARGB::Create(int width, int height, std::size_t bytesPerRow) {
    // Rows may carry up to 4096 bytes of padding: a width of 10 accepts strides from 40 to 4136.
    if (!AcceptableSize(width, height) || bytesPerRow < std::size_t(width) * 4 ||
        bytesPerRow > std::size_t(width) * 4 + 4096)
        return std::nullopt;
    PixelBufferARGB buffer;
    buffer.width = width;
    buffer.height = height;
    buffer.bytesPerRow = bytesPerRow;
    buffer.data.assign(bytesPerRow * height, 0);
    return buffer;
}

Image8 convertedImage(const Image8& image, PixelLayout layout, bool premultiplied) {
    if (image.layout == layout && image.premultiplied == premultiplied) return image;
    Image8 out = image;
    out.layout = layout;
    out.premultiplied = premultiplied;
    // The bound stops at the last whole pixel, so stray trailing bytes stay as copied from the
    // input.
    for (std::size_t i = 0; i + 4 <= image.pixels.size(); i += 4)
        WritePixel(&out.pixels[i], ReadPixel(&image.pixels[i], image.layout, image.premultiplied), layout,
                   premultiplied);
    return out;
}

std::optional<Image8> createFromCVPixelBuffer(const PixelBufferARGB& pixelBuffer) {
    auto image = Image8::Create(pixelBuffer.width, pixelBuffer.height, PixelLayout::eARGB, false);
    // The fields of a buffer can be changed after creation, so its stride and data size are
    // checked again before the copy reads by them.
    if (!image || pixelBuffer.bytesPerRow < std::size_t(pixelBuffer.width) * 4 ||
        pixelBuffer.data.size() < pixelBuffer.bytesPerRow * std::size_t(pixelBuffer.height))
        return std::nullopt;
    for (int y = 0; y < pixelBuffer.height; ++y)
        std::copy_n(pixelBuffer.data.data() + std::size_t(y) * pixelBuffer.bytesPerRow, image->bytesPerRow(),
                    image->pixels.data() + std::size_t(y) * image->bytesPerRow());
    return image;
}

// Yields nullopt on both paths; the pointer only decides whether a warning or an informational
// line is logged.
std::optional<Image8> createFromCIImage(const CIImage* ciImage, const CIContext*) {
    if (ciImage) Log()->warn("createFromCIImage: Core Image rendering is not available");
    else Log()->info("createFromCIImage: no image; Core Image rendering is not available");
    return std::nullopt;
}

std::optional<Image8> createFromCIImage(const CIImage* ciImage, const CIContext* ciContext, int, const void*) {
    return createFromCIImage(ciImage, ciContext);
}

std::optional<PixelBufferARGB> _getCVPixelBuffer(const Image8& image, int width, int height,
                                                 std::uint32_t pixelFormatType, AlphaInfo alphaInfo) {
    if (pixelFormatType != kPixelFormat32ARGB) return std::nullopt;
    if (image.pixels.size() != std::size_t(image.width) * image.height * 4 || image.pixels.empty()) return std::nullopt;
    // Rows padded to 64 bytes, as pixel buffers are.
    auto buffer = PixelBufferARGB::Create(width, height, (std::size_t(width) * 4 + 63) / 64 * 64);
    if (!buffer) return std::nullopt;
    // Drawing composites onto the buffer: premultiplied colour, then the
    // buffer's own alpha treatment.
    const Image8 source = convertedImage(image, PixelLayout::eARGB, true);
    // Resampling premultiplied colour keeps the hidden colour of transparent pixels from bleeding
    // into their neighbours.
    std::vector<std::uint8_t> scaled = Resample(source.pixels.data(), source.width, source.height,
                                                source.bytesPerRow(), width, height);
    const bool skip = alphaInfo == AlphaInfo::eNoneSkipFirst || alphaInfo == AlphaInfo::eNone;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = buffer->data.data() + std::size_t(y) * buffer->bytesPerRow;
        std::copy_n(scaled.data() + std::size_t(y) * width * 4, std::size_t(width) * 4, row);
        // Forcing alpha to 255 while the colour stays premultiplied equals drawing over black:
        // white at alpha 128 becomes an opaque grey of 128. The other alpha modes keep the
        // resampled alpha.
        if (skip)
            for (int x = 0; x < width; ++x) row[x * 4] = 255;
    }
    return buffer;
}

std::optional<PixelBufferARGB> getCVPixelBufferARGB(const Image8& image) {
    return _getCVPixelBuffer(image, image.width, image.height, kPixelFormat32ARGB, AlphaInfo::eNoneSkipFirst);
}

std::optional<PixelBufferARGB> getCVPixelBufferARGB(const Image8& image, int width, int height) {
    return _getCVPixelBuffer(image, width, height, kPixelFormat32ARGB, AlphaInfo::eNoneSkipFirst);
}

std::optional<Image8> resized(const Image8& image, double width, double height) {
    // NaN would pass every comparison here, hence the finite test. The range must hold before the
    // casts to int below, which cut fractions: 299.9 becomes 299.
    if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1 || width > kMaxImageDimension ||
        height > kMaxImageDimension)
        return std::nullopt;
    if (!image.hasColorSpace || image.pixels.empty() ||
        image.pixels.size() != std::size_t(image.width) * image.height * 4)
        return std::nullopt;
    // The layout and alpha convention carry over unchanged, since Resample treats the four bytes
    // of a pixel alike whatever their order.
    auto out = Image8::Create(int(width), int(height), image.layout, image.premultiplied);
    if (!out) return std::nullopt;
    out->pixels = Resample(image.pixels.data(), image.width, image.height, image.bytesPerRow(), out->width,
                           out->height);
    return out;
}

std::vector<std::uint8_t> pixelBytes(const Image8& image) {
    // The result always has width * height * 4 bytes: missing pixels read as zero, surplus ones
    // are cut, and a negative side counts as zero.
    std::vector<std::uint8_t> bytes(std::size_t(std::max(image.width, 0)) * std::max(image.height, 0) * 4, 0);
    std::copy_n(image.pixels.begin(), std::min(bytes.size(), image.pixels.size()), bytes.begin());
    return bytes;
}

std::optional<Image8> Image8FromCPUImage(const CPUImage& image) {
    const glm::ivec3 size = image.size();
    auto out = Image8::Create(size.x, size.y, PixelLayout::eARGB, true);
    if (!out) return std::nullopt;
    // Every depth and channel count reads as float RGBA; grey and RGB images
    // come back opaque.
    const std::vector<glm::vec4> rgba = image.readToRGBAPixels();
    if (rgba.size() != std::size_t(size.x) * size.y) return std::nullopt;
    // NaN is replaced first because clamp would let it through and lround has no defined result
    // for it. A value of 0.5 gives 127.5, which rounds to 128.
    auto byte = [](float v) { return std::uint8_t(std::lround(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f) * 255.0f)); };
    for (std::size_t i = 0; i < rgba.size(); ++i)
        WritePixel(&out->pixels[i * 4], Argb{byte(rgba[i].a), byte(rgba[i].r), byte(rgba[i].g), byte(rgba[i].b)},
                   PixelLayout::eARGB, true);
    return out;
}

std::unique_ptr<CPUImage> CPUImageFromImage8(const Image8& image) {
    // The pixels are handed over with straight colour, so premultiplied input is divided by its
    // alpha here, with the rounding loss that brings.
    const Image8 rgba = convertedImage(image, PixelLayout::eRGBA, false);
    return CPUImage::createFromRGBAU8Pixels(rgba.pixels, glm::ivec2(rgba.width, rgba.height));
}

UnwrappedNilError::UnwrappedNilError(std::optional<std::string> message, const char* file_, const char* function_,
                                     unsigned line_)
    : file(file_), function(function_), line(line_),
      debugDescription(message ? std::move(*message)
                               : fmt::format("Failed to unwrap on {}:{}:{}", file_, function_, line_)) {}

}  // namespace vxai::prismind
