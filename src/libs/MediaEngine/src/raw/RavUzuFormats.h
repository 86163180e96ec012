#pragma once
// Pixel formats the RAW engine accepts from the plug-in, with what their
// conversion to an RGBA32F texture needs.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vxai::MediaEngine {

enum class RavUzuConversion { eRGB16, eRGBA16, eYUV };

struct RavUzuFormat {
    uint32_t code;
    std::string_view name;
    uint8_t rowBytesPerPixel;
    uint8_t planeCount;
    RavUzuConversion conversion;
    std::array<int32_t, 4> storageBits;
    std::array<int32_t, 4> significantBits;
    std::array<float, 4> maxima;
};

// The entry of an accepted format; empty for any other code.
std::optional<RavUzuFormat> FindAcceptedFormat(uint32_t code);
// The plug-in's name of a format code for log lines, "Unknown Data Type" when
// the code is not known here.
std::string_view FormatName(uint32_t code);

}  // namespace vxai::MediaEngine
