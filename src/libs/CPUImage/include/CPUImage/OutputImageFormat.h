#pragma once
// Image file formats the system writes, and the test for still-image file
// extensions.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vxai {

namespace OutputImageFormat {
struct Bmp {
    bool operator==(const Bmp&) const = default;
};
struct Png {
    bool operator==(const Png&) const = default;
};
struct Jpeg {
    // Clamped to 1..100 when written; empty leaves the writer's default.
    std::optional<int> quality;
    bool operator==(const Jpeg&) const = default;
};
struct Tiff {
    bool operator==(const Tiff&) const = default;
};
}  // namespace OutputImageFormat

using OutputFormat = std::variant<OutputImageFormat::Bmp, OutputImageFormat::Png,
                                  OutputImageFormat::Jpeg, OutputImageFormat::Tiff>;

// The name that selects OpenImageIO's reader or writer: "bmp", "png", "jpeg", "tiff".
std::string_view FormatName(const OutputFormat& format);
// File extension without the dot: "bmp", "png", "jpg", "tiff".
std::string_view FormatExtension(const OutputFormat& format);

// True for ".png", ".jpg", ".jpeg", ".exr", ".tiff", ".tif", ".dpx" (dot
// included), compared case-insensitively.
bool IsImageHint(std::string extension);
// Keeps IsImageHint(".png") from being ambiguous between the two forms above and below.
inline bool IsImageHint(const char* extension) { return IsImageHint(std::string(extension)); }
// The same test on the path's extension; false without an extension.
bool IsImageHint(const std::filesystem::path& path);

}  // namespace vxai
