#pragma once
// Sizing and converting the captured frame into a match request's image:
// fitting into a box, resampling 16-bit RGBA, and 16-bit RGBA to 8-bit RGB.

#include <cstddef>
#include <cstdint>
#include <vector>

// Fits srcW x srcH into maxW x maxH, never enlarging, keeping the aspect
// ratio (single precision, rounding halves away from zero).
void calcRefSize(uint32_t srcW, uint32_t srcH, uint32_t& outW, uint32_t& outH, uint32_t maxW, uint32_t maxH);

// width x height x 3 bytes: R, G, B of every pixel as the integer part of
// v / 65535 x 255 (missing channels 0). `source` holds width x height x channels samples.
void processImageForMatch(const uint16_t* source, std::vector<std::byte>& bytes, uint32_t width, uint32_t height,
                          uint32_t channels);

// A Lanczos (three lobes) resample of 16-bit RGBA pixels to newW x newH;
// empty for a zero size or a source smaller than srcW x srcH pixels.
std::vector<uint16_t> imgResize16RGBA(const std::vector<uint16_t>& source, uint32_t srcW, uint32_t srcH, uint32_t newW,
                                      uint32_t newH);
