/*
 * Analyses single frames on the CPU and GPU: representative colours by clustering, a choice
 * between two input transforms from how many pixels are dark, and the picture area inside black
 * bars. The transform choice runs as a chain, from grey conversion through optional bar removal
 * and a size test to a histogram count, and each step works on the grey texture left by the one
 * before. Failures come back as an empty optional. The functions share no state, so they can be
 * called in any order.
 */
#include "Core/FrameAnalysis.h"

#include "Core/LUTCache.h"
#include "GPU/Compute.h"
#include "GPU/Context.h"
#include "GPU/Texture.h"
#include "Util/Log.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>

namespace vxai {

glm::vec3 CvVec3fToRGB(const cv::Vec<float, 3>& v) { return {v[0], v[1], v[2]}; }

// Returns exactly `count` cluster centres in the image's own scale, darkest first, or nothing when
// `count` is not positive, too few finite pixels remain or k-means throws.
std::optional<std::vector<glm::vec3>> ExtractDominantColors(const CPUImage& image, int count) {
    if (count <= 0) return std::nullopt;
    const std::vector<glm::vec3> pixels = image.readToRGBPixels();
    std::vector<float> rows;
    rows.reserve(pixels.size() * 3);
    for (const glm::vec3& p : pixels) {
        // One NaN or infinity would spread into a cluster mean and spoil that centre, so such
        // pixels are dropped before they are counted.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
        // OpenCV clusters the 0..255 scale the image matrix uses.
        rows.insert(rows.end(), {p.x * 255.0f, p.y * 255.0f, p.z * 255.0f});
    }
    const int n = int(rows.size() / 3);
    // k-means needs at least one sample per cluster.
    if (n < count) {
        Log()->error("Cannot find {} dominant colours among {} pixels", count, n);
        return std::nullopt;
    }
    // The matrix wraps the memory of `rows` without copying, so `rows` must stay alive and
    // unresized until clustering is done.
    cv::Mat data(n, 3, CV_32F, rows.data());
    cv::Mat labels, centres;
    try {
        // Keeps the best of 10 random starts; each stops after 100 iterations or once the centres
        // move less than 0.2 on the 0..255 scale.
        cv::kmeans(data, count, labels, cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 100, 0.2),
                   10, cv::KMEANS_RANDOM_CENTERS, centres);
    } catch (const cv::Exception& e) {
        Log()->error("Dominant colours: k-means failed: {}", e.what());
        return std::nullopt;
    }
    std::vector<glm::vec3> colours;
    for (int i = 0; i < centres.rows; ++i) {
        colours.push_back(CvVec3fToRGB(centres.at<cv::Vec3f>(i)) / 255.0f);
    }
    // k-means numbers its clusters arbitrarily, so sorting by Rec.601 luma gives callers a
    // meaningful order.
    std::stable_sort(colours.begin(), colours.end(), [](const glm::vec3& a, const glm::vec3& b) {
        return 0.299f * a.x + 0.587f * a.y + 0.114f * a.z < 0.299f * b.x + 0.587f * b.y + 0.114f * b.z;
    });
    return colours;
}

std::optional<std::string> AutoDetectIDT(gpu::Context& context, const gpu::Texture& frame,
                                         std::uint64_t pixelThreshold, std::uint16_t firstBin,
                                         std::uint16_t endBin, bool removeBlackBars) {
    auto grey = gpu::ComputeGrayScaleImage(context, frame);
    if (!grey) return std::nullopt;
    if (removeBlackBars) {
        if (auto image = CPUImage::createFromTexture(context, *grey, false)) {
            // When no crop is detected the whole grey frame is used, but a crop that is found and
            // then fails ends the detection.
            if (auto rect = image->detectCrop(kAutoIDTCropThreshold, 1)) {
                auto cropped = image->crop(*rect);
                if (!cropped) return std::nullopt;
                auto tex = ToTextureSingleChannel(context, cropped);
                if (!tex) return std::nullopt;
                grey = std::move(*tex);
            }
        }
    }
    const glm::ivec3 size = grey->size();
    // Tested after cropping, because the bars must not count towards the size. Without it, a small
    // picture could never exceed the threshold and would always be taken as log.
    if (IsTooSmallForAutoIDT(std::uint64_t(std::max(size.x, 0)) * std::uint64_t(std::max(size.y, 0)),
                             pixelThreshold))
        return std::string(kAutomaticIDTRec709);
    auto histogram = gpu::ComputeHistogram(context, *grey, kAutoIDTHistogramBins);
    if (!histogram) return std::nullopt;
    if (histogram->size() != std::size_t(kAutoIDTHistogramBins)) {
        Log()->error("Grey histogram has {} bins instead of {}", histogram->size(), kAutoIDTHistogramBins);
        return std::nullopt;
    }
    std::uint64_t count = 0;
    // `endBin` is exclusive and clamped to the histogram; an empty range counts 0 and so selects
    // log.
    const std::size_t end = std::min<std::size_t>(endBin, histogram->size());
    for (std::size_t bin = firstBin; bin < end; ++bin) count += (*histogram)[bin];
    Log()->info("Pixels below 80: {}, threshold is: {}", count, pixelThreshold);
    return std::string(count > pixelThreshold ? kAutomaticIDTRec709 : kAutomaticIDTRecLOG);
}

// Equality counts as too small: 1000 pixels hold at most 1000 dark ones, which is not above a
// threshold of 1000.
bool IsTooSmallForAutoIDT(std::uint64_t pixels, std::uint64_t pixelThreshold) {
    if (pixels > pixelThreshold) return false;
    Log()->info("Automatic input transform: a picture of {} pixels cannot hold more than {} dark ones; "
                "taken as display-referred (Rec.709)",
                pixels, pixelThreshold);
    return true;
}

// Returns the top-left and bottom-right corners of the picture as fractions of its size. With 1080
// rows and bars of 135 at top and bottom, y runs from 0.125 to 0.875.
std::pair<glm::vec2, glm::vec2> CalculateCropValueForImg(const CPUImage& image) {
    const glm::ivec3 size = image.size();
    const int W = size.x, H = size.y;
    if (W <= 0 || H <= 0) return {{0.0f, 0.0f}, {1.0f, 1.0f}};
    const std::vector<glm::vec3> px = image.readToRGBPixels();
    std::vector<double> rowSum(std::size_t(H), 0.0), colSum(std::size_t(W), 0.0);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const glm::vec3& p = px[std::size_t(y) * std::size_t(W) + std::size_t(x)];
            const double s = double(p.x) + double(p.y) + double(p.z);
            rowSum[std::size_t(y)] += s;
            colSum[std::size_t(x)] += s;
        }
    }
    const double level = double(kBlackBarLevel);
    // Compares the mean channel value of the whole line, so a few bright specks in a bar need not
    // end it.
    auto rowHas = [&](int y) { return rowSum[std::size_t(y)] / (3.0 * W) > level; };
    auto colHas = [&](int x) { return colSum[std::size_t(x)] / (3.0 * H) > level; };
    int top = 0;
    while (top < H && !rowHas(top)) ++top;
    int bottom = 0;
    while (bottom < H && !rowHas(H - 1 - bottom)) ++bottom;
    int left = 0;
    while (left < W && !colHas(left)) ++left;
    int right = 0;
    while (right < W && !colHas(W - 1 - right)) ++right;
    return {{float(left) / float(W), float(top) / float(H)},
            {1.0f - float(right) / float(W), 1.0f - float(bottom) / float(H)}};
}

}  // namespace vxai
