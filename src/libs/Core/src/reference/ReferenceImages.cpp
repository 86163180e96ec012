/*
 * Encodes images into the forms that documents store, saves thumbnails found in JSON files, and
 * computes target sizes. Reference frames become 16-bit PNG in base64, covers become
 * LZ4-compressed JPEG, and a failed encoding gives an empty string or nullopt. The functions share
 * no state.
 */
#include "Core/ReferenceImages.h"

#include <Shared/Json.h>
#include <Util/Base64.h>
#include <Util/Compression.h>
#include <Util/Filesystem.h>
#include <Util/Log.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace vxai {

std::string RawImageToU16AndThenBase64(const CPUImage& image) {
    auto size = image.size();
    auto pixels = image.readToRGBPixels();
    std::vector<uint16_t> samples;
    samples.reserve(pixels.size() * 3);
    // Clamps before converting, because casting a float outside the integer's range is undefined.
    // The fraction is cut off: 0.5 gives 32767.
    auto to16 = [](float v) -> uint16_t {
        if (!(v > 0.0f))  // negative and NaN
            return 0;
        return v >= 1.0f ? 65535 : static_cast<uint16_t>(v * 65535.0f);
    };
    for (const auto& p : pixels) {
        samples.push_back(to16(p.r));
        samples.push_back(to16(p.g));
        samples.push_back(to16(p.b));
    }
    // An image the 16-bit factory refuses (no pixels) has no reference frame.
    auto u16Img = CPUImage::createFromRGBU16Pixels(samples, glm::ivec2(size.x, size.y));
    if (!u16Img)
        return {};
    auto png = u16Img->writeToMemoryFile(OutputImageFormat::Png{});
    if (!png)
        return {};
    return base64encode(*png);
}

// Returns the base64 characters as bytes, with no terminating zero.
std::optional<std::vector<std::byte>> ImageToBase64(const CPUImage& image, const OutputFormat& format) {
    auto bytes = image.writeToMemoryFile(format);
    if (!bytes)
        return std::nullopt;
    std::string text = base64encode(*bytes);
    std::vector<std::byte> out(text.size());
    std::transform(text.begin(), text.end(), out.begin(), [](char c) { return static_cast<std::byte>(c); });
    return out;
}

// LoadImageFromX01 undoes these steps in reverse, LZ4 first and then JPEG, so both sides must
// change together.
std::optional<std::vector<std::byte>> GenerateCompressedAlbumCover(const CPUImage& image) {
    auto jpeg = image.writeToMemoryFile(OutputImageFormat::Jpeg{});
    if (!jpeg)
        return std::nullopt;
    return CompressLZ4Safe(*jpeg);
}

void CreateReferenceImgFromVx3(const std::filesystem::path& vx3Path, const std::filesystem::path& outFolder) {
    try {
        std::ifstream in(vx3Path, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot open " + vxai::to_string(vx3Path));
        // Parsing is set to throw, so malformed JSON ends in the handler below, which logs it; the
        // caller gets no result.
        auto root = nlohmann::json::parse(in, nullptr, true, false);
        // The name comes from the input's stem alone, so each match is written to the same path.
        auto out = outFolder / (vx3Path.stem().string() + ".png");
        FindObjectByKey(root, "originalThumbnail", [&](const nlohmann::json& value) {
            // A value that is not a string throws here and ends the whole search.
            auto bytes = base64decode(value.get<std::string>());
            if (auto img = CPUImage::createFromMemoryFile("jpg", bytes))
                (void)img->writeToFile(out.string(), OutputImageFormat::Png{});
        });
    } catch (const std::exception& e) {
        Log()->info("Error {}", e.what());
    }
}

// Fits src into bound and may enlarge it: 100x50 in 1920x1080 gives 1920x960. Portrait and square
// sources start from the height: 1080x1920 gives 607.5x1080, rounded to 608x1080. A very long
// source can round to a side of 0, which callers must handle.
glm::ivec2 GetSizeKeepRatio(glm::ivec2 src, glm::ivec2 bound) {
    if (src.x <= 0 || src.y <= 0)
        return {0, 0};
    float a = static_cast<float>(src.x) / static_cast<float>(src.y);
    float w, h;
    if (src.x > src.y) {
        w = static_cast<float>(bound.x);
        h = static_cast<float>(bound.x) / a;
        // Filling the width made the picture too tall, so both sides shrink by the same factor.
        if (h > static_cast<float>(bound.y)) {
            float f = h / static_cast<float>(bound.y);
            w /= f;
            h /= f;
        }
    } else {
        w = static_cast<float>(bound.y) * a;
        h = static_cast<float>(bound.y);
        if (w > static_cast<float>(bound.x)) {
            float f = w / static_cast<float>(bound.x);
            w /= f;
            h /= f;
        }
    }
    return {static_cast<int>(std::round(w)), static_cast<int>(std::round(h))};
}

glm::ivec2 GetAdjustedSize(glm::ivec2 size, float ar, bool swap) {
    // Written as a negation so that NaN is refused too; the size then comes back unswapped.
    if (!(ar > 0.0f) || !std::isfinite(ar)) {
        Log()->error("GetAdjustedSize: invalid aspect ratio {}", ar);
        return size;
    }
    int w = swap ? size.y : size.x;
    int h = swap ? size.x : size.y;
    // Nearest, not truncated: 1080 x 1.77778 is 1920.002 and 1920 / 1.77778
    // is 1079.998, which must both stay whole HD sides.
    float hw = std::round(static_cast<float>(h) * ar);
    float wh = std::round(static_cast<float>(w) / ar);
    // Neither side grows: 1920x1080 at ratio 2 gives 1920x960, at ratio 1 it gives 1080x1080. The
    // cap keeps the float within int range before the cast, as a tiny ratio makes the height huge.
    return {std::min(static_cast<int>(std::min(hw, 2.0e9f)), w), std::min(static_cast<int>(std::min(wh, 2.0e9f)), h)};
}

}  // namespace vxai
