#pragma once
// Number text that means the same in every process locale. Programs that
// call setlocale (Qt does) would otherwise read "0.5" as 0 under a locale with
// a decimal comma, and write "0,5".

#include <optional>
#include <string>

namespace vxai::detail {

// The leading number of `text`, like C strtod/strtof in the "C" locale:
// leading white space skipped, sign, decimal or "0x" hexadecimal, "inf",
// "nan"; the rest of the text is ignored. Empty when no number starts the text.
// Out-of-range values come back as infinity or zero, as strtod gives them.
[[nodiscard]] std::optional<double> ParseLeadingDouble(const std::string& text);
[[nodiscard]] std::optional<float> ParseLeadingFloat(const std::string& text);

}  // namespace vxai::detail
