#pragma once
// The effect plug-ins' keyed forms of the grade values: one JSON object per
// value with short keys, read back with the plug-ins' rules for missing keys.
// (Their host-side archives stored these keys; here the object is JSON.)
//
//   VXColor             "r" "g" "b" "a"                      doubles
//   PrinterLightsValue  "l" "r" "g" "b" "c" "m" "y"          doubles
//   ColorWheelValue     "r" "g" "b" "m", mode "c"            doubles (mode truncated)
//   CDLValue            "la" label, "pl" lights, "li" "gm" "gn" wheels,
//                       "tm" "sa" "co" "pi" "er" doubles
//   VXOpticsSettings    kVXOpticsSettingsKeys                floats
//   CMParams            the CMPKey* keys (cmParams' field table), optics under "opt"
//
// Reading: a missing number or flag, or one of another JSON type, reads 0 or
// false (not the member's default: a form without "pem" gives preProcessMix 0);
// a missing text reads absent. A missing or non-object sub-value reads as a
// default value of its type (a default grade for "cdl", neutral lights for the
// offsets, default optics for "opt"; a present but non-object "opt" also logs
// "ERR: FromKeyedForm, optics params are nil, but shouldn't be!"). Reading a
// JSON value that is not an object gives the type's default (for a wheel: a
// lift wheel of zeros). Nothing throws.

#include "Shared/CMParams.h"
#include "Shared/VXColor.h"
#include "Shared/VXOpticsSettings.h"

#include <nlohmann/json.hpp>

namespace vxai {

[[nodiscard]] nlohmann::json ToKeyedForm(const VXColor& v);
[[nodiscard]] nlohmann::json ToKeyedForm(const PrinterLightsValue& v);
[[nodiscard]] nlohmann::json ToKeyedForm(const ColorWheelValue& v);
[[nodiscard]] nlohmann::json ToKeyedForm(const CDLValue& v);
[[nodiscard]] nlohmann::json ToKeyedForm(const VXOpticsSettings& v);
[[nodiscard]] nlohmann::json ToKeyedForm(const CMParams& params, const VXOpticsSettings& optics);

[[nodiscard]] VXColor VXColorFromKeyedForm(const nlohmann::json& j);
[[nodiscard]] PrinterLightsValue PrinterLightsFromKeyedForm(const nlohmann::json& j);
[[nodiscard]] ColorWheelValue ColorWheelFromKeyedForm(const nlohmann::json& j);
[[nodiscard]] CDLValue CDLFromKeyedForm(const nlohmann::json& j);
[[nodiscard]] VXOpticsSettings OpticsFromKeyedForm(const nlohmann::json& j);
// The parameters and the optics settings carried beside them.
void CMParamsFromKeyedForm(const nlohmann::json& j, CMParams& params, VXOpticsSettings& optics);

}  // namespace vxai
