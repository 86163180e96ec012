/*
 * Fits, converts, pads, resamples and writes interleaved pixel buffers. The conversions first pass
 * their size through SampleCount, then share the rows among workers through ForEachRowRange; each
 * worker writes only the pixels of its own rows, so no locking is needed. The writers check the
 * size the same way and leave the rest to WriteImage, which prints failures and returns nothing to
 * the caller.
 */
#include "match/MatchImagePrep.h"

#include "Image.h"
#include "RowWorkers.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

uint32_t RoundToSize(float v) { return static_cast<uint32_t>(std::lround(v)); }

// width x height x channels as a count, or 0 when it is beyond kMaxBufferSamples.
std::size_t SampleCount(uint32_t width, uint32_t height, uint32_t channels) {
    // Widened before multiplying, as 65536 x 65536 would already wrap to 0 in 32 bits. 8192 x 8192
    // x 4 is exactly the limit and passes. An empty size also gives 0, so callers treat empty and
    // refused alike.
    const std::uint64_t n = std::uint64_t(width) * height * channels;
    return n > kMaxBufferSamples ? 0 : static_cast<std::size_t>(n);
}

// Cuts instead of rounding: 32768 gives 127.5 and becomes 127, and 65534 becomes 254; only 65535
// reaches 255.
uint8_t To8(uint16_t v) { return static_cast<uint8_t>(static_cast<unsigned>(static_cast<float>(v) / 65535.0f * 255.0f)); }

void WriteImage(const std::string& path, uint32_t width, uint32_t height, uint32_t channels, OIIO::TypeDesc type,
                const void* data, bool complete) {
    auto out = OIIO::ImageOutput::create(path);
    if (!out) {
        std::printf("Error: Unable to create destination file %s\n", path.c_str());
        return;
    }
    const OIIO::ImageSpec spec(int(width), int(height), int(channels), type);
    // `complete` is the caller's verdict on its buffer. It is tested before open(), so a refused
    // image does not create or overwrite the file.
    if (!complete || !data || !out->open(path, spec)) {
        std::printf("Error: Unable to open destination file %s\n", path.c_str());
        return;
    }
    if (!out->write_image(type, data)) {
        std::printf("Error: Failed to write image data to %s\n", path.c_str());
        return;
    }
    out->close();
}

}  // namespace

// Fits the longer side first and refits by the other side if that one still overflows. 1600 x 1200
// into 280 x 158 first gives 280 x 210; 210 is too tall, so the height becomes 158 and the width
// 158 / 1200 x 1600 = 210.7, rounded to 211. The shorter side of a very thin picture can round to
// 0.
void calcRefSize(uint32_t srcW, uint32_t srcH, uint32_t& outW, uint32_t& outH, uint32_t maxW, uint32_t maxH) {
    if (srcW == 0 || srcH == 0) {
        outW = outH = 0;
        return;
    }
    const float w = static_cast<float>(srcW), h = static_cast<float>(srcH);
    if (srcH < srcW) {
        outW = std::min(srcW, maxW);
        outH = RoundToSize(static_cast<float>(outW) / w * h);
        if (outH > maxH) {
            outH = std::min(srcH, maxH);
            outW = RoundToSize(static_cast<float>(outH) / h * w);
        }
    } else {
        outH = std::min(srcH, maxH);
        outW = RoundToSize(static_cast<float>(outH) / h * w);
        if (outW > maxW) {
            outW = std::min(srcW, maxW);
            outH = RoundToSize(static_cast<float>(outW) / w * h);
        }
    }
}

void processImageForMatch(const uint16_t* source, std::vector<std::byte>& bytes, uint32_t width, uint32_t height,
                          uint32_t channels) {
    // The output has three samples per pixel even for one or two channels, so the limit is applied
    // to the larger of input and output. Dividing by the same factor gives back the pixel count.
    const std::size_t pixels = SampleCount(width, height, std::max(channels, 3u)) / std::max(channels, 3u);
    bytes.assign(pixels * 3, std::byte{0});
    // `bytes` is already sized and zeroed here, so a null source or zero channels yields a black
    // picture, not an empty one.
    if (pixels == 0 || channels == 0 || !source) return;
    ForEachRowRange(height, [&](uint32_t first, uint32_t end) {
        for (std::size_t p = std::size_t(first) * width; p < std::size_t(end) * width; ++p)
            for (uint32_t c = 0; c < 3 && c < channels; ++c) bytes[p * 3 + c] = std::byte{To8(source[p * channels + c])};
    });
}

void imgConvert16To8bit(const uint16_t* source, std::vector<uint8_t>& bytes, uint32_t width, uint32_t height,
                        uint32_t channels) {
    const std::size_t n = SampleCount(width, height, channels);
    bytes.assign(n, 0);
    // A null source leaves n zero bytes, unlike imgConvert8To16bit, which then returns a null
    // array.
    if (n == 0 || !source) return;
    ForEachRowRange(height, [&](uint32_t first, uint32_t end) {
        const std::size_t row = std::size_t(width) * channels;
        for (std::size_t i = first * row; i < end * row; ++i) bytes[i] = To8(source[i]);
    });
}

void imgConvert8To16bit(const uint8_t* source, uint16_t*& out, uint32_t width, uint32_t height, uint32_t channels) {
    const std::size_t n = SampleCount(width, height, channels);
    // The old pointer is overwritten without being freed, so it must not be the only owner of an
    // array.
    out = nullptr;
    if (n == 0 || !source) return;
    out = new uint16_t[n]();
    uint16_t* target = out;
    ForEachRowRange(height, [&](uint32_t first, uint32_t end) {
        const std::size_t row = std::size_t(width) * channels;
        for (std::size_t i = first * row; i < end * row; ++i)
            target[i] = static_cast<uint16_t>(static_cast<unsigned>(static_cast<float>(source[i]) / 255.0f * 65535.0f));
    });
}

// After a four-channel call `out` is the source itself: writing through it changes the source, and
// deleting both would free the same memory twice. Callers that allocated a buffer must keep their
// own pointer to it.
void padToRGBA(uint32_t width, uint32_t height, uint32_t channels, const uint16_t* source, uint16_t*& out) {
    if (channels == 4) {
        out = const_cast<uint16_t*>(source);
        return;
    }
    if (!out || SampleCount(width, height, std::max(channels, 4u)) == 0) return;
    uint16_t* target = out;
    ForEachRowRange(height, [&](uint32_t first, uint32_t end) {
        for (std::size_t p = std::size_t(first) * width; p < std::size_t(end) * width; ++p) {
            uint16_t* px = target + p * 4;
            // Defaults go in first and the channels present then replace them. One channel v
            // becomes (v, 0, 0, 65535), so it ends up in red and is not spread to grey.
            px[0] = px[1] = px[2] = 0;
            px[3] = 65535;
            for (uint32_t c = 0; c < channels && c < 4; ++c) px[c] = source[p * channels + c];
        }
    });
}

std::vector<uint16_t> imgResize16RGBA(const std::vector<uint16_t>& source, uint32_t srcW, uint32_t srcH, uint32_t newW,
                                      uint32_t newH) {
    if (newW == 0 || newH == 0 || srcW == 0 || srcH == 0) return {};
    // ResizeRGBA16 gets a bare pointer without a length, so the size has to be checked here.
    if (source.size() < static_cast<std::size_t>(srcW) * srcH * 4) return {};
    return ResizeRGBA16(source.data(), srcW, srcH, newW, newH);
}

void change_endianness(std::vector<uint8_t>& bytes) {
    // Written as i + 1 < size because size() - 1 would wrap for an empty vector. Of five bytes, 0
    // and 1 swap, 2 and 3 swap, and byte 4 stays.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
}

void writeRGB24Image(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& bytes) {
    const std::size_t n = SampleCount(width, height, 3);
    // The n != 0 test matters: a refused size gives n = 0, which a vector of any length would
    // satisfy.
    WriteImage(path, width, height, 3, OIIO::TypeDesc::UINT8, bytes.data(), n != 0 && bytes.size() >= n);
}

void writeRGBA32Image(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& bytes) {
    const std::size_t n = SampleCount(width, height, 4);
    WriteImage(path, width, height, 4, OIIO::TypeDesc::UINT8, bytes.data(), n != 0 && bytes.size() >= n);
}

// The bytes are read as 16-bit samples in the machine's own order, two per sample. A bare pointer
// has no length to check, so the caller must supply width x height x channels x 2 bytes.
void writeRGBA64Image(const std::string& path, uint32_t width, uint32_t height, uint32_t channels,
                      const uint8_t* bytes) {
    WriteImage(path, width, height, channels, OIIO::TypeDesc::UINT16, bytes, SampleCount(width, height, channels) != 0);
}

// As with writeRGBA64Image, only the dimensions can be checked; `pixels` must hold width x height
// x channels floats.
void writeFloatImage(const std::string& path, uint32_t width, uint32_t height, uint32_t channels,
                     const float* pixels) {
    WriteImage(path, width, height, channels, OIIO::TypeDesc::FLOAT, pixels, SampleCount(width, height, channels) != 0);
}
