/*
 * Converts grades, wheels, printer lights and optics to and from JSON objects with short or
 * constant keys, the keyed form. Writing walks the field tables and nests one object per
 * sub-value, and reading walks the same tables. Reading does not throw over a missing or wrongly
 * typed member: the helpers Number, Flag, Text and Object treat both as absent and give zero,
 * false or nothing. Most composite readers return a default value when handed something other than
 * an object.
 */
#include "Shared/KeyedForm.h"

#include "Util/Log.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vxai {
namespace {

using nlohmann::json;

// The keyed-form key of each member of CMParams' field table (its JSON keys
// are the member names).
constexpr std::pair<std::string_view, const char*> kCMParamsKeys[] = {
    {"preProcessFlag", CMPKeyPreProcessFlag},     {"crunchFlag", CMPKeyCrunchFlag},
    {"exposureFlag", CMPKeyExposureFlag},         {"modifiersFlag", CMPKeyModifiersFlag},
    {"contrastFlag", CMPKeyContrastFlag},         {"pivotFlag", CMPKeyPivotFlag},
    {"tempFlag", CMPKeyTempFlag},                 {"pushPullFlag", CMPKeyPushPullFlag},
    {"subtractiveFlag", CMPKeySubtractiveFlag},   {"satFlag", CMPKeySatFlag},
    {"negativeFlag", CMPKeyNegativeFlag},         {"printContrastFlag", CMPKeyPrintContrastFlag},
    {"printGamutFlag", CMPKeyPrintGamutFlag},     {"postProcessFlag", CMPKeyPostProcessFlag},
    {"globalFlag", CMPKeyGlobalFlag},             {"cdl", CMPKeyCDL},
    {"preProcessUID", CMPKeyPreProcessUID},       {"preProcessMix", CMPKeyPreProcessMix},
    {"crunchAmount", CMPKeyCrunchAmount},         {"liftOffsets", CMPKeyLiftOffsets},
    {"liftMaster", CMPKeyLiftMaster},             {"gammaOffsets", CMPKeyGammaOffsets},
    {"gammaMaster", CMPKeyGammaMaster},           {"gainOffsets", CMPKeyGainOffsets},
    {"gainMaster", CMPKeyGainMaster},             {"temp", CMPKeyTemp},
    {"pushPull", CMPKeyPushPull},                 {"subtractiveC", CMPKeySubtractiveC},
    {"subtractiveM", CMPKeySubtractiveM},         {"subtractiveY", CMPKeySubtractiveY},
    {"sat", CMPKeySat},                           {"negativeGamutUID", CMPKeyNegativeGamutUID},
    {"negativeGamutMix", CMPKeyNegativeGamutMix}, {"printContrastUID", CMPKeyPrintContrastUID},
    {"printContrastMix", CMPKeyPrintContrastMix}, {"printGamutUID", CMPKeyPrintGamutUID},
    {"printGamutMix", CMPKeyPrintGamutMix},       {"postProcessUID", CMPKeyPostProcessUID},
    {"postProcessMix", CMPKeyPostProcessMix},     {"global", CMPKeyGlobal},
};
// Adding a field to CMParams without a key here stops the build. Just the counts are compared, so
// the names must be spelled exactly as in the field table.
static_assert(std::size(kCMParamsKeys) == std::tuple_size_v<decltype(FieldsOf<CMParams>())>);

// Gives null for an unlisted name, and callers use the result as a key without testing it, so
// every field needs its entry.
constexpr const char* KeyOf(std::string_view member) {
    for (const auto& [name, key] : kCMParamsKeys)
        if (name == member)
            return key;
    return nullptr;
}

// Type-checked reads: another JSON type counts as missing.
double Number(const json& j, const char* key) {
    // Integers count as numbers too, but the text "5" does not and reads as 0.
    const auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<double>() : 0.0;
}

bool Flag(const json& j, const char* key) {
    const auto it = j.find(key);
    // Just a JSON true gives true; the number 1 reads as false.
    return it != j.end() && it->is_boolean() && it->get<bool>();
}

// Keeps an absent text apart from an empty one, which matters for the optional UIDs.
std::optional<std::string> Text(const json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// The pointer refers into j and is valid only while j lives unchanged.
const json* Object(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_object() ? &*it : nullptr;
}

// The order must match the values array in the printer lights writer, which pairs the two by
// index.
constexpr const char* kLightKeys[] = {"l", "r", "g", "b", "c", "m", "y"};

}  // namespace

json ToKeyedForm(const VXColor& v) { return {{"r", v.r}, {"g", v.g}, {"b", v.b}, {"a", v.a}}; }

VXColor VXColorFromKeyedForm(const json& j) {
    if (!j.is_object())
        return {};
    // An object lacking a component gets 0 for it, alpha included, whereas a non-object gives the
    // default colour.
    return {Number(j, "r"), Number(j, "g"), Number(j, "b"), Number(j, "a")};
}

json ToKeyedForm(const PrinterLightsValue& v) {
    const double values[] = {v.luma, v.rgb.r, v.rgb.g, v.rgb.b, v.cmy[0], v.cmy[1], v.cmy[2]};
    json j = json::object();
    for (int i = 0; i < 7; ++i)
        j[kLightKeys[i]] = values[i];
    return j;
}

PrinterLightsValue PrinterLightsFromKeyedForm(const json& j) {
    PrinterLightsValue v;
    if (!j.is_object())
        return v;
    v.luma = Number(j, "l");
    v.rgb = glm::dvec3(Number(j, "r"), Number(j, "g"), Number(j, "b"));
    v.cmy = glm::dvec3(Number(j, "c"), Number(j, "m"), Number(j, "y"));
    return v;
}

json ToKeyedForm(const ColorWheelValue& v) {
    // The master is stored beside the components, since it may have been set apart from their
    // midpoint and could not then be worked out again.
    return {{"c", double(int(v.controlMode()))}, {"r", v.red()}, {"g", v.green()}, {"b", v.blue()},
            {"m", v.master()}};
}

ColorWheelValue ColorWheelFromKeyedForm(const json& j) {
    if (!j.is_object())
        return ColorWheelValue::fromRgb(glm::vec3(0.0f), 0.0f, ColorWheelValue::Lift);
    // The mode is stored as a double and read back truncated; numbers outside
    // the modes select the generic wheel.
    const double c = Number(j, "c");
    // Size and finiteness are tested before the cast, because converting a double that does not
    // fit an int is undefined. 2.7 gives mode 2, 7 falls back to -1, and a missing "c" reads as 0
    // and so gives mode 0.
    int mode = std::isfinite(c) && std::abs(c) < 1e9 ? int(c) : -1;
    if (mode < -1 || mode > 2)
        mode = -1;
    // The stored master is kept as it is, not recomputed from the components.
    return ColorWheelValue::fromRgb(glm::vec3(float(Number(j, "r")), float(Number(j, "g")), float(Number(j, "b"))),
                                    float(Number(j, "m")), ColorWheelValue::ControlMode(mode));
}

json ToKeyedForm(const CDLValue& v) {
    return {{"la", v.cdlLabel},
            {"pl", ToKeyedForm(v.plValue)},
            {"li", ToKeyedForm(v.liftValue)},
            {"gm", ToKeyedForm(v.gammaValue)},
            {"gn", ToKeyedForm(v.gainValue)},
            {"tm", v.temperature},
            {"sa", v.saturation},
            {"co", v.contrast},
            {"pi", v.pivot},
            {"er", v.errorValue}};
}

// Two kinds of fallback meet here: an absent sub-value keeps what CDLValue starts with, while an
// absent number becomes 0 and an absent label becomes empty.
CDLValue CDLFromKeyedForm(const json& j) {
    CDLValue v;
    if (!j.is_object())
        return v;
    v.cdlLabel = Text(j, "la").value_or("");
    // A missing sub-value keeps the default grade's part.
    if (const json* pl = Object(j, "pl"))
        v.plValue = PrinterLightsFromKeyedForm(*pl);
    if (const json* li = Object(j, "li"))
        v.liftValue = ColorWheelFromKeyedForm(*li);
    if (const json* gm = Object(j, "gm"))
        v.gammaValue = ColorWheelFromKeyedForm(*gm);
    if (const json* gn = Object(j, "gn"))
        v.gainValue = ColorWheelFromKeyedForm(*gn);
    // These are overwritten unconditionally, so an object without "sa" reads as saturation 0,
    // whatever the default grade holds.
    v.temperature = Number(j, "tm");
    v.saturation = Number(j, "sa");
    v.contrast = Number(j, "co");
    v.pivot = Number(j, "pi");
    v.errorValue = Number(j, "er");
    return v;
}

json ToKeyedForm(const VXOpticsSettings& v) {
    json j = json::object();
    // The table pairs each key with a pointer to member, and the reader walks the same table, so
    // one new entry extends both directions.
    for (const auto& [key, member] : kVXOpticsSettingsKeys)
        j[std::string(key)] = v.*member;
    return j;
}

VXOpticsSettings OpticsFromKeyedForm(const json& j) {
    VXOpticsSettings v;
    if (!j.is_object())
        return v;
    // Members listed in the table lose their defaults here: a missing key stores 0.
    for (const auto& [key, member] : kVXOpticsSettingsKeys)
        v.*member = float(Number(j, std::string(key).c_str()));
    return v;
}

json ToKeyedForm(const CMParams& params, const VXOpticsSettings& optics) {
    json j = json::object();
    // The branch is chosen at compile time from the member's type. A type that is not an optional
    // text, bool or double needs a ToKeyedForm overload of its own.
    ForEachField(params, [&](const auto& f, const auto& m) {
        using M = std::remove_cvref_t<decltype(m)>;
        const char* key = KeyOf(f.key);
        if constexpr (std::is_same_v<M, std::optional<std::string>>) {
            if (m)
                j[key] = *m;  // an absent UID is written as absent
        } else if constexpr (std::is_same_v<M, bool>) {
            j[key] = m;
        } else if constexpr (std::is_same_v<M, double>) {
            // The crunch amount was archived in single precision.
            j[key] = f.key == std::string_view("crunchAmount") ? double(float(m)) : m;
        } else {
            j[key] = ToKeyedForm(m);
        }
    });
    // Optics are not part of the CMParams field table, so they get their key by hand, and the
    // count check on the key table leaves them out.
    j[CMPKeyOptics] = ToKeyedForm(optics);
    return j;
}

void CMParamsFromKeyedForm(const json& j, CMParams& params, VXOpticsSettings& optics) {
    // Standing in for a non-object lets the loop below reset every field along the usual path. It
    // is a named variable because the reference bound next must not outlive it.
    const json empty = json::object();
    const json& in = j.is_object() ? j : empty;
    // Every member starts from zero, false or absent, not from the defaults.
    ForEachField(params, [&](const auto& f, auto& m) {
        using M = std::remove_cvref_t<decltype(m)>;
        const char* key = KeyOf(f.key);
        if constexpr (std::is_same_v<M, std::optional<std::string>>) {
            m = Text(in, key);
        } else if constexpr (std::is_same_v<M, bool>) {
            m = Flag(in, key);
        } else if constexpr (std::is_same_v<M, double>) {
            // Narrowing through float mirrors the writer, so 0.1 comes back as about 0.10000000149
            // whichever side rounded it.
            m = f.key == std::string_view("crunchAmount") ? double(float(Number(in, key))) : Number(in, key);
        } else if constexpr (std::is_same_v<M, PrinterLightsValue>) {
            const json* o = Object(in, key);
            m = o ? PrinterLightsFromKeyedForm(*o) : PrinterLightsValue{};
        } else {
            // A field of a new type fails to compile here instead of being read as a grade.
            static_assert(std::is_same_v<M, CDLValue>);
            const json* o = Object(in, key);
            // A missing grade becomes the default CDLValue, but a present, empty object gets zeros
            // for its numbers through CDLFromKeyedForm.
            m = o ? CDLFromKeyedForm(*o) : CDLValue{};
        }
    });
    const auto opt = in.find(CMPKeyOptics);
    // Absent optics pass silently; an entry that is present but not an object is logged. In both
    // cases optics ends up as the default settings, so nothing from the caller's earlier value
    // remains.
    if (opt != in.end() && !opt->is_object())
        Log()->error("ERR: {}, optics params are nil, but shouldn't be!", "FromKeyedForm");
    optics = opt != in.end() && opt->is_object() ? OpticsFromKeyedForm(*opt) : VXOpticsSettings{};
}

}  // namespace vxai
