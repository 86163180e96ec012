#pragma once
// The look-model framework's images and the conversions between them.
//
// `Image8` is the framework's picture: 8 bits per component, four components
// per pixel in one of four layouts, rows top first and packed (width x 4 bytes
// per row), with a flag for premultiplied colour. Colours are device RGB.
// `PixelBufferARGB` is the 32-bit ARGB buffer the image encoder reads: four
// bytes per pixel in the order A, R, G, B, rows possibly padded.
//
// Every function here is stateless and thread-safe. Failures come back as an
// absent result (and one log line where the reason is not obvious).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vxai {
class CPUImage;
}

namespace vxai::prismind {

// Where the alpha byte sits and whether it holds alpha at all.
enum class PixelLayout : int {
    eARGB = 0,  // alpha first
    eRGBA = 1,  // alpha last
    eXRGB = 2,  // first byte skipped (no alpha)
    eRGBX = 3,  // last byte skipped (no alpha)
};

struct Image8 {
    int width = 0;
    int height = 0;
    PixelLayout layout = PixelLayout::eARGB;
    bool premultiplied = false;
    // False stands for an image without a colour space, which the resampling
    // conversions refuse.
    bool hasColorSpace = true;
    std::vector<std::uint8_t> pixels;  // height rows of width x 4 bytes

    // A blank (all zero) image; nullopt for sizes outside 1..32768 or above
    // 2^28 pixels.
    static std::optional<Image8> Create(int width, int height, PixelLayout layout, bool premultiplied);
    std::size_t bytesPerRow() const { return std::size_t(width) * 4; }
    bool operator==(const Image8&) const = default;
};

struct PixelBufferARGB {
    int width = 0;
    int height = 0;
    std::size_t bytesPerRow = 0;  // at least width x 4
    std::vector<std::uint8_t> data;

    static std::optional<PixelBufferARGB> Create(int width, int height, std::size_t bytesPerRow);
};

// Pixel format code of 32-bit ARGB buffers, the only format made here.
inline constexpr std::uint32_t kPixelFormat32ARGB = 32;

// Alpha treatment of a drawing target, with the platform's codes.
enum class AlphaInfo : int {
    eNone = 0,
    ePremultipliedLast = 1,
    ePremultipliedFirst = 2,
    eLast = 3,
    eFirst = 4,
    eNoneSkipLast = 5,
    eNoneSkipFirst = 6,
};

// Stand-ins of the Core Image types; Linux has no Core Image, so no value of
// these is ever made.
struct CIImage;
struct CIContext;

// The image a pixel buffer holds (alpha first, not premultiplied); nullopt
// for an inconsistent buffer.
std::optional<Image8> createFromCVPixelBuffer(const PixelBufferARGB& pixelBuffer);
// Core Image rendering is not available: both answer nothing and log "not available".
std::optional<Image8> createFromCIImage(const CIImage* ciImage, const CIContext* ciContext);
std::optional<Image8> createFromCIImage(const CIImage* ciImage, const CIContext* ciContext, int format,
                                        const void* colorSpace);

// The image drawn into a new 32-bit ARGB buffer of its own size or of the
// given size (scaled to fill it), first byte skipped.
std::optional<PixelBufferARGB> getCVPixelBufferARGB(const Image8& image);
std::optional<PixelBufferARGB> getCVPixelBufferARGB(const Image8& image, int width, int height);
// The general form: only pixel format 32 with a device RGB colour space is
// made; other formats answer nothing.
std::optional<PixelBufferARGB> _getCVPixelBuffer(const Image8& image, int width, int height,
                                                 std::uint32_t pixelFormatType, AlphaInfo alphaInfo);

// The image resampled (high-quality) to the size, fractions truncated;
// layout and premultiplication are kept. Nothing for an image without a
// colour space or a size outside Image8's bounds.
std::optional<Image8> resized(const Image8& image, double width, double height);

// width x height x 4 bytes in the image's own layout.
std::vector<std::uint8_t> pixelBytes(const Image8& image);

// The image redrawn in another layout: premultiplication applied or undone,
// skipped bytes read as opaque and written as 255.
Image8 convertedImage(const Image8& image, PixelLayout layout, bool premultiplied);

// An image of any depth as 8-bit ARGB, premultiplied (16- and 32-bit images
// are rounded to 8 bits, grey and RGB images made opaque); nullopt for
// images without pixels.
std::optional<Image8> Image8FromCPUImage(const CPUImage& image);
// The image as an 8-bit RGBA CPU image (premultiplication undone).
std::unique_ptr<CPUImage> CPUImageFromImage8(const Image8& image);

// The error record for a missing value: without a message it reads
// "Failed to unwrap on <file>:<function>:<line>".
struct UnwrappedNilError {
    const char* file;
    const char* function;
    unsigned line;
    std::string debugDescription;

    UnwrappedNilError(std::optional<std::string> message, const char* file, const char* function, unsigned line);
};

}  // namespace vxai::prismind
