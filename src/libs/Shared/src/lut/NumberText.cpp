/*
 * Reads the number at the start of a text through one shared "C" locale object, whatever locale
 * the process has set.
 */
#include "lut/NumberText.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace vxai::detail {

namespace {

locale_t CLocale() {
    // Never freed: lives for the process, shared read-only by every thread.
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

}  // namespace

std::optional<double> ParseLeadingDouble(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double v = ::strtod_l(begin, &end, CLocale());
    // An unmoved end pointer means nothing was converted, which tells "x" (empty result) from "0x"
    // or "0", where the value is really 0.
    if (end == begin)
        return std::nullopt;
    return v;
}

std::optional<float> ParseLeadingFloat(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const float v = ::strtof_l(begin, &end, CLocale());
    if (end == begin)
        return std::nullopt;
    return v;
}

}  // namespace vxai::detail
