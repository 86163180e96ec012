#include "Shared/Json.h"

#include "Shared/X01Doc.h"
#include "Util/Base64.h"
#include "Util/Filesystem.h"

#include <cmath>
#include <limits>

using nlohmann::json;

namespace vxai::json_detail {
namespace {

[[noreturn]] void TypeError(const json& j, const char* wanted) {
    throw json::type_error::create(302, std::string("type must be ") + wanted + ", but is " +
                                            j.type_name(), &j);
}

[[noreturn]] void RangeError(const json& j, const char* what) {
    throw json::out_of_range::create(406, what, &j);
}

// Any JSON number, as a double (the value an integer converts to).
double NumberAsDouble(const json& j) {
    if (j.is_number_float()) return j.get_ref<const json::number_float_t&>();
    if (j.is_number_unsigned()) return double(j.get_ref<const json::number_unsigned_t&>());
    if (j.is_number_integer()) return double(j.get_ref<const json::number_integer_t&>());
    TypeError(j, "number");
}

double NumberOrBool(const json& j) {
    if (j.is_boolean()) return j.get<bool>() ? 1.0 : 0.0;
    if (!j.is_number()) TypeError(j, "number");
    return NumberAsDouble(j);
}

// An integer member from a number or (where allowed) a flag; fractions are cut
// toward zero; values outside [lo, hi] are refused.
int64_t ReadInteger(const json& j, bool allowBool, int64_t lo, int64_t hi) {
    if (j.is_boolean()) {
        if (!allowBool) TypeError(j, "number");
        return j.get<bool>() ? 1 : 0;
    }
    if (j.is_number_integer() && !j.is_number_unsigned()) {
        const int64_t v = j.get_ref<const json::number_integer_t&>();
        if (v < lo || v > hi) RangeError(j, "integer out of range");
        return v;
    }
    if (j.is_number_unsigned()) {
        const uint64_t v = j.get_ref<const json::number_unsigned_t&>();
        if (v > uint64_t(hi)) RangeError(j, "integer out of range");
        return int64_t(v);
    }
    if (j.is_number_float()) {
        const double d = std::trunc(j.get_ref<const json::number_float_t&>());
        // The bounds are checked in double before converting: an out-of-range
        // double-to-integer conversion is undefined.
        if (!(d >= double(lo) && d < double(hi) + 1.0)) RangeError(j, "number out of range");
        return int64_t(d);
    }
    TypeError(j, "number");
}

}  // namespace

double ReadDouble(const json& j) {
    if (!j.is_number()) TypeError(j, "number");
    const double d = NumberAsDouble(j);
    if (!std::isfinite(d)) RangeError(j, "number is not finite");
    return d;
}

float ReadFloat(const json& j) {
    const double d = NumberOrBool(j);
    if (!(std::fabs(d) <= double(std::numeric_limits<float>::max())))
        RangeError(j, "number is not a finite float");
    return float(d);
}

int64_t ReadInt64(const json& j) {
    return ReadInteger(j, false, std::numeric_limits<int64_t>::min(),
                       std::numeric_limits<int64_t>::max());
}

int ReadInt(const json& j) {
    return int(ReadInteger(j, true, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

unsigned short ReadUShort(const json& j) {
    return static_cast<unsigned short>(
        ReadInteger(j, true, 0, std::numeric_limits<unsigned short>::max()));
}

bool ReadBool(const json& j) {
    if (!j.is_boolean()) TypeError(j, "boolean");
    return j.get<bool>();
}

std::string ReadString(const json& j) {
    if (!j.is_string()) TypeError(j, "string");
    return j.get<std::string>();
}

void ReadInto(const json& j, std::string& v) { v = ReadString(j); }
void ReadInto(const json& j, std::filesystem::path& v) { v = std::filesystem::path(ReadString(j)); }
void ReadInto(const json& j, float& v) { v = ReadFloat(j); }
void ReadInto(const json& j, int& v) { v = ReadInt(j); }
void ReadInto(const json& j, unsigned short& v) { v = ReadUShort(j); }

void ReadInto(const json& j, std::vector<float>& v) {
    if (!j.is_array()) TypeError(j, "array");
    std::vector<float> out;
    out.reserve(j.size());
    for (const json& e : j) out.push_back(ReadFloat(e));
    v = std::move(out);
}

void ReadInto(const json& j, std::vector<glm::vec3>& v) { vxai::from_json(j, v); }

void ReadInto(const json& j, std::vector<std::byte>& v) { v = base64decode(ReadString(j)); }

void Write(json& j, const std::filesystem::path& v) { j = vxai::to_string(v); }
void Write(json& j, const std::vector<std::byte>& v) { j = base64encode(v); }

}  // namespace vxai::json_detail

namespace {

using namespace vxai::json_detail;

template <int N, class Vec>
Vec ReadVec(const json& j) {
    if (!j.is_array()) TypeError(j, "array");
    if (j.size() < size_t(N))
        throw json::out_of_range::create(401, "array has fewer than " + std::to_string(N) +
                                                  " components", &j);
    Vec v;
    for (int i = 0; i < N; ++i) v[i] = ReadFloat(j[size_t(i)]);
    return v;
}

// at() gives out_of_range 403 for a missing member and type_error 304 when j is
// not an object.
const json& Member(const json& j, const char* key) { return j.at(key); }

template <class T>
T ReadOptional(const json& j) {
    T v;
    j.get_to(v);
    return v;
}

}  // namespace

namespace glm {

void to_json(json& j, const glm::vec3& v) { j = json::array({double(v.x), double(v.y), double(v.z)}); }
void from_json(const json& j, glm::vec3& v) { v = ReadVec<3, glm::vec3>(j); }
void to_json(json& j, const glm::vec4& v) {
    j = json::array({double(v.x), double(v.y), double(v.z), double(v.w)});
}
void from_json(const json& j, glm::vec4& v) { v = ReadVec<4, glm::vec4>(j); }

}  // namespace glm

void nlohmann::adl_serializer<std::vector<std::byte>>::to_json(json& j, const std::vector<std::byte>& v) {
    j = vxai::base64encode(v);
}

void nlohmann::adl_serializer<std::vector<std::byte>>::from_json(const json& j,
                                                                  std::vector<std::byte>& v) {
    v = vxai::base64decode(ReadString(j));
}

namespace vxai {

void to_json(json& j, const Rational& v) { j = json{{"num", v.num}, {"den", v.den}}; }

void from_json(const json& j, Rational& v) {
    const int64_t num = ReadInt64(Member(j, "num"));
    const int64_t den = ReadInt64(Member(j, "den"));
    v = Rational(num, den);
}

void to_json(json& j, const TimeRange& v) { j = json{{"begin", v.begin}, {"end", v.end}}; }

void from_json(const json& j, TimeRange& v) {
    Rational begin, end;
    from_json(Member(j, "begin"), begin);
    from_json(Member(j, "end"), end);
    v.begin = begin;
    v.end = end;
}

void to_json(json& j, const PrinterLightsValue& v) {
    j = json{{"luma", v.luma}, {"cmy", v.cmy}, {"rgb", v.rgb}};
}

void from_json(const json& j, PrinterLightsValue& v) {
    const double luma = ReadDouble(Member(j, "luma"));
    const glm::vec3 cmy = ReadVec<3, glm::vec3>(Member(j, "cmy"));
    const glm::vec3 rgb = ReadVec<3, glm::vec3>(Member(j, "rgb"));
    v.luma = luma;
    v.cmy = cmy;
    v.rgb = rgb;
}

void to_json(json& j, const ColorWheelValue& v) {
    j = json{{"rgb", v.displayRGB()}, {"master", double(v.master())}};
}

void from_json(const json& j, ColorWheelValue& v) {
    const glm::vec3 rgb = ReadVec<3, glm::vec3>(Member(j, "rgb"));
    const float master = ReadFloat(Member(j, "master"));
    v.set(rgb);
    v.setMaster(master);
}

void to_json(json& j, const CDLValue& v) {
    j = json{{"plValue", v.plValue},       {"liftValue", v.liftValue},
             {"gammaValue", v.gammaValue}, {"gainValue", v.gainValue},
             {"temperature", v.temperature}, {"saturation", v.saturation},
             {"contrast", v.contrast},     {"pivot", v.pivot}};
}

void from_json(const json& j, CDLValue& v) {
    CDLValue r = v;  // the wheels keep the destination's modes
    from_json(Member(j, "plValue"), r.plValue);
    from_json(Member(j, "liftValue"), r.liftValue);
    from_json(Member(j, "gammaValue"), r.gammaValue);
    from_json(Member(j, "gainValue"), r.gainValue);
    r.temperature = ReadDouble(Member(j, "temperature"));
    r.saturation = ReadDouble(Member(j, "saturation"));
    r.contrast = ReadDouble(Member(j, "contrast"));
    r.pivot = ReadDouble(Member(j, "pivot"));
    v = std::move(r);
}

void to_json(json& j, const CMParams& v) {
    j = json::object();
    j["preProcessFlag"] = v.preProcessFlag;
    j["preProcessMix"] = v.preProcessMix;
    j["preProcessUID"] = v.preProcessUID;
    j["crunchFlag"] = v.crunchFlag;
    j["crunchAmount"] = v.crunchAmount;
    j["exposureFlag"] = v.exposureFlag;
    j["modifiersFlag"] = v.modifiersFlag;
    j["contrastFlag"] = v.contrastFlag;
    j["pivotFlag"] = v.pivotFlag;
    j["liftOffsets"] = v.liftOffsets;
    j["liftMaster"] = v.liftMaster;
    j["gammaOffsets"] = v.gammaOffsets;
    j["gammaMaster"] = v.gammaMaster;
    j["gainOffsets"] = v.gainOffsets;
    j["gainMaster"] = v.gainMaster;
    j["cdl"] = v.cdl;
    j["tempFlag"] = v.tempFlag;
    j["temp"] = v.temp;
    j["pushPullFlag"] = v.pushPullFlag;
    j["pushPull"] = v.pushPull;
    j["subtractiveFlag"] = v.subtractiveFlag;
    j["subtractiveC"] = v.subtractiveC;
    j["subtractiveM"] = v.subtractiveM;
    j["subtractiveY"] = v.subtractiveY;
    j["satFlag"] = v.satFlag;
    j["sat"] = v.sat;
    j["negativeFlag"] = v.negativeFlag;
    j["negativeGamutUID"] = v.negativeGamutUID;
    j["negativeGamutMix"] = v.negativeGamutMix;
    j["printContrastFlag"] = v.printContrastFlag;
    j["printContrastUID"] = v.printContrastUID;
    j["printContrastMix"] = v.printContrastMix;
    j["printGamutFlag"] = v.printGamutFlag;
    j["printGamutUID"] = v.printGamutUID;
    j["printGamutMix"] = v.printGamutMix;
    j["postProcessFlag"] = v.postProcessFlag;
    j["postProcessUID"] = v.postProcessUID;
    j["postProcessMix"] = v.postProcessMix;
    j["globalFlag"] = v.globalFlag;
    j["global"] = v.global;
}

void from_json(const json& j, CMParams& v) {
    CMParams r = v;
    r.preProcessFlag = ReadBool(Member(j, "preProcessFlag"));
    r.preProcessMix = ReadDouble(Member(j, "preProcessMix"));
    r.preProcessUID = ReadOptional<std::optional<std::string>>(Member(j, "preProcessUID"));
    r.crunchFlag = ReadBool(Member(j, "crunchFlag"));
    r.crunchAmount = ReadDouble(Member(j, "crunchAmount"));
    r.exposureFlag = ReadBool(Member(j, "exposureFlag"));
    r.modifiersFlag = ReadBool(Member(j, "modifiersFlag"));
    r.contrastFlag = ReadBool(Member(j, "contrastFlag"));
    r.pivotFlag = ReadBool(Member(j, "pivotFlag"));
    from_json(Member(j, "liftOffsets"), r.liftOffsets);
    r.liftMaster = ReadDouble(Member(j, "liftMaster"));
    from_json(Member(j, "gammaOffsets"), r.gammaOffsets);
    r.gammaMaster = ReadDouble(Member(j, "gammaMaster"));
    from_json(Member(j, "gainOffsets"), r.gainOffsets);
    r.gainMaster = ReadDouble(Member(j, "gainMaster"));
    from_json(Member(j, "cdl"), r.cdl);
    r.tempFlag = ReadBool(Member(j, "tempFlag"));
    r.temp = ReadDouble(Member(j, "temp"));
    r.pushPullFlag = ReadBool(Member(j, "pushPullFlag"));
    r.pushPull = ReadDouble(Member(j, "pushPull"));
    r.subtractiveFlag = ReadBool(Member(j, "subtractiveFlag"));
    r.subtractiveC = ReadDouble(Member(j, "subtractiveC"));
    r.subtractiveM = ReadDouble(Member(j, "subtractiveM"));
    r.subtractiveY = ReadDouble(Member(j, "subtractiveY"));
    r.satFlag = ReadBool(Member(j, "satFlag"));
    r.sat = ReadDouble(Member(j, "sat"));
    r.negativeFlag = ReadBool(Member(j, "negativeFlag"));
    r.negativeGamutUID = ReadOptional<std::optional<std::string>>(Member(j, "negativeGamutUID"));
    r.negativeGamutMix = ReadDouble(Member(j, "negativeGamutMix"));
    r.printContrastFlag = ReadBool(Member(j, "printContrastFlag"));
    r.printContrastUID = ReadOptional<std::optional<std::string>>(Member(j, "printContrastUID"));
    r.printContrastMix = ReadDouble(Member(j, "printContrastMix"));
    r.printGamutFlag = ReadBool(Member(j, "printGamutFlag"));
    r.printGamutUID = ReadOptional<std::optional<std::string>>(Member(j, "printGamutUID"));
    r.printGamutMix = ReadDouble(Member(j, "printGamutMix"));
    r.postProcessFlag = ReadBool(Member(j, "postProcessFlag"));
    r.postProcessUID = ReadOptional<std::optional<std::string>>(Member(j, "postProcessUID"));
    r.postProcessMix = ReadDouble(Member(j, "postProcessMix"));
    r.globalFlag = ReadBool(Member(j, "globalFlag"));
    r.global = ReadDouble(Member(j, "global"));
    v = std::move(r);
}

void to_json(json& j, const X01Ref& v) {
    j = json::object();
    j["cdl"] = v.cdl;
    j["idt"] = v.idt;
    j["odt"] = v.odt;
    j["originalMedia"] = v.originalMedia;
    j["dominantColors"] = v.dominantColors;
    j["fullHDImageData"] = v.fullHDImageData;
}

void from_json(const json& j, X01Ref& v) {
    X01Ref r = v;
    from_json(Member(j, "cdl"), r.cdl);
    r.idt = ReadOptional<std::optional<std::string>>(Member(j, "idt"));
    r.odt = ReadOptional<std::optional<std::string>>(Member(j, "odt"));
    r.originalMedia = ReadOptional<std::optional<std::string>>(Member(j, "originalMedia"));
    r.dominantColors = ReadOptional<std::optional<std::vector<glm::vec3>>>(Member(j, "dominantColors"));
    r.fullHDImageData = ReadString(Member(j, "fullHDImageData"));
    v = std::move(r);
}

void to_json(json& j, const std::vector<glm::vec3>& v) {
    j = json::array();
    for (const glm::vec3& c : v) {
        json e;
        glm::to_json(e, c);
        j.push_back(std::move(e));
    }
}

void from_json(const json& j, std::vector<glm::vec3>& v) {
    if (!j.is_array()) TypeError(j, "array");
    std::vector<glm::vec3> out;
    out.reserve(j.size());
    for (const json& e : j) out.push_back(ReadVec<3, glm::vec3>(e));
    v = std::move(out);
}

void FindObjectByKey(const json& root, const std::string& key,
                     std::function<void(const json&)> callback) {
    // Depth first with an explicit stack: reference files come from outside, and
    // a deeply nested one must not exhaust the call stack. Children are pushed in
    // reverse so that they come off in their own order, each item's value being
    // searched before its next sibling.
    struct Item {
        std::string name;
        const json* value;
    };
    std::vector<Item> stack;
    auto pushChildren = [&stack](const json& node) {
        if (node.is_object()) {
            std::vector<Item> children;
            for (auto it = node.begin(); it != node.end(); ++it)
                children.push_back({it.key(), &it.value()});
            stack.insert(stack.end(), std::make_move_iterator(children.rbegin()),
                         std::make_move_iterator(children.rend()));
        } else if (node.is_array()) {
            for (size_t i = node.size(); i-- > 0;) stack.push_back({std::to_string(i), &node[i]});
        }
    };
    if (root.is_object() || root.is_array())
        pushChildren(root);
    else if (!root.is_null())
        stack.push_back({std::string(), &root});
    while (!stack.empty()) {
        Item item = std::move(stack.back());
        stack.pop_back();
        if (item.name == key) callback(*item.value);
        pushChildren(*item.value);
    }
}

}  // namespace vxai
