/*
 * Keeps the fixed table of accepted plug-in pixel formats and looks entries up by code, both for
 * conversion and for log names.
 */
#include "RavUzuFormats.h"

#include <MediaEngine/raw/nx-import-plugin.h>

namespace vxai::MediaEngine {

namespace {

using C = RavUzuConversion;

// Order is free because lookup goes by code, but the array size must follow the rows: an unfilled
// element would be zeroed and match code 0. In the YUV rows the first three maxima are
// 2^significant bits - 1, so 12 significant bits in 16 stored give 4095.
constexpr std::array<RavUzuFormat, 10> kAccepted = {{
    {0x20424752, "16bitRGBLE", 6, 1, C::eRGB16, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {0x41424752, "16bitRGBALE", 8, 1, C::eRGBA16, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {0x3231766E, "NV12", 2, 2, C::eYUV, {8, 8, 8, 0}, {8, 8, 8, 0}, {255, 255, 255, 0}},
    {0x32356379, "16bitYUV444PLE_12L", 6, 3, C::eYUV, {16, 16, 16, 0}, {12, 12, 12, 0}, {4095, 4095, 4095, 0}},
    {0x38313459, "Y408", 4, 1, C::eYUV, {8, 8, 8, 8}, {8, 8, 8, 8}, {255, 255, 255, 255}},
    {0x38503276, "YUV422P", 2, 3, C::eYUV, {8, 8, 8, 0}, {8, 8, 8, 0}, {255, 255, 255, 0}},
    {0x39323479, "Y416", 8, 1, C::eYUV, {16, 16, 16, 16}, {16, 16, 16, 16}, {65535, 65535, 65535, 65535}},
    {0x39767975, "UYVY", 2, 1, C::eYUV, {8, 8, 8, 0}, {8, 8, 8, 0}, {255, 255, 255, 255}},
    {0x50307579, "YUV420P", 2, 3, C::eYUV, {8, 8, 8, 0}, {8, 8, 8, 0}, {255, 255, 255, 0}},
    {0x6C503276, "V216PL10", 4, 3, C::eYUV, {16, 16, 16, 0}, {10, 10, 10, 0}, {1023, 1023, 1023, 0}},
}};

}  // namespace

std::optional<RavUzuFormat> FindAcceptedFormat(uint32_t code) {
    for (const RavUzuFormat& f : kAccepted)
        if (f.code == code) return f;
    return std::nullopt;
}

// The returned view outlives the local copy because it refers to a string literal.
std::string_view FormatName(uint32_t code) {
    if (auto f = FindAcceptedFormat(code)) return f->name;
    // Named for logging although the table has no such row, so FindAcceptedFormat does not offer
    // it.
    if (code == kNxFormat16bitBGRLE) return "16bitBGRLE";
    return "Unknown Data Type";
}

}  // namespace vxai::MediaEngine
