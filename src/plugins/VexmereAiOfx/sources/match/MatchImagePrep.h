#pragma once
// Sizing and converting the plug-in's pixel buffers: fitting into a box,
// resampling 16-bit RGBA, 16-bit to 8-bit and back, padding to RGBA, byte
// swapping, and writing buffers to image files for inspection.
//
// Buffers are interleaved, rows packed; the conversions run row-parallel on
// every hardware thread. Sizes whose sample count does not fit in memory
// (width x height x channels beyond kMaxBufferSamples) are refused: nothing is
// written and the output is left empty.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Above this many samples a buffer is refused (8K x 8K RGBA).
inline constexpr std::uint64_t kMaxBufferSamples = std::uint64_t(8192) * 8192 * 4;

// Fits srcW x srcH into maxW x maxH, never enlarging, keeping the aspect
// ratio (single precision, rounding halves away from zero). A zero source gives 0 x 0.
void calcRefSize(uint32_t srcW, uint32_t srcH, uint32_t& outW, uint32_t& outH, uint32_t maxW, uint32_t maxH);

// width x height x 3 bytes: R, G, B of every pixel as the integer part of
// v / 65535 x 255 (missing channels 0). `source` holds width x height x channels samples.
void processImageForMatch(const uint16_t* source, std::vector<std::byte>& bytes, uint32_t width, uint32_t height,
                          uint32_t channels);

// width x height x channels bytes, each the integer part of v / 65535 x 255.
void imgConvert16To8bit(const uint16_t* source, std::vector<uint8_t>& bytes, uint32_t width, uint32_t height,
                        uint32_t channels);

// A new array (the caller deletes it with delete[]) of width x height x
// channels samples, each the integer part of v / 255 x 65535; null when refused.
void imgConvert8To16bit(const uint8_t* source, uint16_t*& out, uint32_t width, uint32_t height, uint32_t channels);

// With 4 channels `out` is set to `source` (nothing copied, the caller's
// buffer unused); otherwise the caller's width x height x 4 buffer is filled:
// alpha 65535, missing colours 0, a fifth channel and beyond dropped.
void padToRGBA(uint32_t width, uint32_t height, uint32_t channels, const uint16_t* source, uint16_t*& out);

// A Lanczos-3 resample of 16-bit RGBA pixels to newW x newH; empty for a zero
// size or a source smaller than srcW x srcH pixels.
std::vector<uint16_t> imgResize16RGBA(const std::vector<uint16_t>& source, uint32_t srcW, uint32_t srcH, uint32_t newW,
                                      uint32_t newH);

// Swaps the two bytes of every whole 16-bit sample; an odd last byte stays.
void change_endianness(std::vector<uint8_t>& bytes);

// Image files through OpenImageIO (format from the extension); failures are
// printed to standard output. The vectors must hold the whole image: a short
// one is refused with the open error.
void writeRGB24Image(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& bytes);
void writeRGBA32Image(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& bytes);
void writeRGBA64Image(const std::string& path, uint32_t width, uint32_t height, uint32_t channels,
                      const uint8_t* bytes);
void writeFloatImage(const std::string& path, uint32_t width, uint32_t height, uint32_t channels,
                     const float* pixels);
