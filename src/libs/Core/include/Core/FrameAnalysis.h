#pragma once
// Small analyses of one frame: dominant colours (k-means), the automatic
// input-transform decision from the grey-level histogram, and black bars.
// All run on the caller's thread; AutoDetectIDT uses the caller's GPU context.

#include "CPUImage/CPUImage.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cv {
template <typename Tp, int cn>
class Vec;
}

namespace vxai {

namespace gpu {
class Context;
class Texture;
}  // namespace gpu

// A row or column whose mean channel value exceeds this holds picture.
inline constexpr float kBlackBarLevel = 4.0f / 255.0f;
// Threshold handed to CPUImage::detectCrop by AutoDetectIDT.
inline constexpr float kAutoIDTCropThreshold = 0.0125f;
inline constexpr int kAutoIDTHistogramBins = 1024;

// The `count` dominant colours (RGB 0..1) of every pixel by k-means (OpenCV,
// random initial centres from the calling thread's OpenCV generator), darkest
// first by 0.299 R + 0.587 G + 0.114 B. Empty for count <= 0, an image with
// fewer finite pixels than `count`, or when clustering fails (one log line).
// Pixels with a NaN or infinite channel take no part.
std::optional<std::vector<glm::vec3>> ExtractDominantColors(const CPUImage& image, int count);

glm::vec3 CvVec3fToRGB(const cv::Vec<float, 3>& v);

// kAutomaticIDTRec709 when more than `pixelThreshold` pixels of the frame's
// grey image fall into the histogram bins [firstBin, endBin) of 1024 bins over
// 0..1, else kAutomaticIDTRecLOG (Core/LUTCache.h). With removeBlackBars the
// grey image is first cropped to the picture inside dark borders. A grey image
// of no more than `pixelThreshold` pixels could never pass the count: it is
// not judged log but taken as Rec.709 (IsTooSmallForAutoIDT). Empty when a
// GPU step fails.
// True (with an info line) when a picture of `pixels` pixels is too small for
// the automatic input-transform rule: it cannot hold more than
// `pixelThreshold` dark pixels.
bool IsTooSmallForAutoIDT(std::uint64_t pixels, std::uint64_t pixelThreshold);

std::optional<std::string> AutoDetectIDT(gpu::Context& context, const gpu::Texture& frame,
                                         std::uint64_t pixelThreshold, std::uint16_t firstBin,
                                         std::uint16_t endBin, bool removeBlackBars);

// The picture rectangle inside black bars at the four edges, as fractions:
// (left, top) and (right, bottom). The whole image, (0, 0) and (1, 1), for an
// image of zero width or height; (1, 1) and (0, 0) for an all-black image.
std::pair<glm::vec2, glm::vec2> CalculateCropValueForImg(const CPUImage& image);

}  // namespace vxai
