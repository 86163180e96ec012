#pragma once
// The two JSON forms in which a shot's grade travels to and from the host
// panels: the grade snapshot (every control of a CDLValue, compact keys) and
// the CDL dictionary (ASC slope / offset / power / saturation as texts), plus
// the readers of a fetched clip's gamut limit and RGBA colour texts.
//
// Snapshot keys: "plo" {"l","r","g","b","c","m","y"}, "lift" / "gamma" /
// "gain" {"r","g","b","m"}, "temp", "sat", "con", "piv"; readers also take
// "pl" when "plo" is absent. Absent members keep their neutral values; a
// present member of the wrong JSON type raises nlohmann's type_error, and a
// malformed number text std::invalid_argument. Pure functions.

#include "Shared/CDLValue.h"
#include "Shared/ColorWheelValue.h"
#include "Shared/GamutLimitValue.h"
#include "Shared/PrinterLightsValue.h"

#include <glm/vec4.hpp>
#include <nlohmann/json.hpp>

namespace vxai {

nlohmann::json CreateSnapShot(const PrinterLightsValue& value);
nlohmann::json CreateSnapShot(const ColorWheelValue& value);
nlohmann::json CreateSnapShot(const CDLValue& value);

PrinterLightsValue LoadPLVSnapShot(const nlohmann::json& json);
ColorWheelValue LoadCWVSnapShot(const nlohmann::json& json, ColorWheelValue::ControlMode mode);
CDLValue LoadSnapShot(const nlohmann::json& json);

// {"Slope","Offset","Power": "%.5f %.5f %.5f", "Saturation": "%.5f"} of the
// grade's SOP form (saturation from the grade itself).
nlohmann::json CreateCDLValsDict(const CDLValue& cdl);

// {"e": enabled, "c": "r g b [a]"}: "e" enables when it is the text "true" in
// any case or a number whose integer part is not 0. Without "c" the colour is
// (1, 1, 1, 1).
GamutLimitValue InitGamutLimitValueFromJson(const nlohmann::json& json);
// "r g b [a]" (single spaces; alpha 1 when absent; tokens after the fourth
// ignored). (1, 1, 1, 1) for anything but a text of at least three tokens.
glm::vec4 InitRGBAFromJson(const nlohmann::json& json);

// A decimal number from text, independent of the C locale: leading blanks
// skipped, the longest numeric prefix read, the rest ignored (like strtod in
// the "C" locale). Throws std::invalid_argument when no number starts there,
// std::out_of_range for a number out of range or not finite ("nan", "inf").
double ParseLeadingDouble(const std::string& text);

}  // namespace vxai
