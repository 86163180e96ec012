/*
 * Reads and writes the library's values as JSON, with strict checks on type and range that throw
 * the JSON library's own exceptions. Primitive readers sit at the bottom, ReadInto chooses one by
 * the destination's type, and the from_json overloads build vectors, wheels and rationals on top
 * of them. Text goes through ParseJson, which checks nesting before it parses. The rest searches a
 * parsed tree by key and makes short excerpts of one.
 */
#include "Shared/Json.h"

#include "Shared/JsonFields.h"
#include "Shared/X01Doc.h"
#include "Util/Base64.h"
#include "Util/Filesystem.h"

#include <cmath>
#include <limits>
#include <utility>

using nlohmann::json;

namespace vxai::json_detail {
namespace {

// Being noreturn lets value-returning readers end with this call and no return statement.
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
    // Unsigned has to be tested before integer, because the library's is_number_integer is true
    // for unsigned values as well; 18446744073709551615 would otherwise be read through the signed
    // member.
    if (j.is_number_unsigned()) return double(j.get_ref<const json::number_unsigned_t&>());
    if (j.is_number_integer()) return double(j.get_ref<const json::number_integer_t&>());
    TypeError(j, "number");
}

double NumberOrBool(const json& j) {
    if (j.is_boolean()) return j.get<bool>() ? 1.0 : 0.0;
    if (!j.is_number()) TypeError(j, "number");
    return NumberAsDouble(j);
}

}  // namespace

template <class I>
I ReadInteger(const json& j, bool allowBool) {
    if (j.is_boolean()) {
        if (!allowBool) TypeError(j, "number");
        return j.get<bool>() ? 1 : 0;
    }
    if (j.is_number_unsigned()) {
        const uint64_t v = j.get_ref<const json::number_unsigned_t&>();
        if (!std::in_range<I>(v)) RangeError(j, "integer out of range");
        return I(v);
    }
    if (j.is_number_integer()) {
        const int64_t v = j.get_ref<const json::number_integer_t&>();
        if (!std::in_range<I>(v)) RangeError(j, "integer out of range");
        return I(v);
    }
    if (j.is_number_float()) {
        const double d = std::trunc(j.get_ref<const json::number_float_t&>());
        // The bounds are checked in double before converting: an out-of-range
        // double-to-integer conversion is undefined. max + 1 is a power of two,
        // exact in double.
        constexpr double lo = double(std::numeric_limits<I>::min());
        // Halving first keeps the arithmetic inside the type, as max + 1 would overflow it. For a
        // 32-bit int this is (1073741823 + 1) * 2 = 2147483648. The bound is exclusive because
        // double(max) rounds up for 64-bit types. The negated test below also refuses NaN.
        constexpr double hiExclusive = double(std::numeric_limits<I>::max() / 2 + 1) * 2.0;
        if (!(d >= lo && d < hiExclusive)) RangeError(j, "number out of range");
        return I(d);
    }
    TypeError(j, "number");
}

// The template body lives in this source file, so another translation unit can link only against
// the types instantiated here; a new integer type needs its own line.
template int ReadInteger<int>(const json&, bool);
template unsigned short ReadInteger<unsigned short>(const json&, bool);
template int64_t ReadInteger<int64_t>(const json&, bool);
template uint32_t ReadInteger<uint32_t>(const json&, bool);
template uint64_t ReadInteger<uint64_t>(const json&, bool);

namespace {
}  // namespace

// Unlike ReadFloat, this refuses booleans.
double ReadDouble(const json& j) {
    if (!j.is_number()) TypeError(j, "number");
    const double d = NumberAsDouble(j);
    if (!std::isfinite(d)) RangeError(j, "number is not finite");
    return d;
}

float ReadFloat(const json& j) {
    const double d = NumberOrBool(j);
    // The limit is checked in double, before narrowing, since converting a double beyond the float
    // range is undefined. 1e39 throws, and NaN fails the comparison and throws too.
    if (!(std::fabs(d) <= double(std::numeric_limits<float>::max())))
        RangeError(j, "number is not a finite float");
    return float(d);
}

// Booleans are refused here but accepted by the next two readers, where true reads as 1.
int64_t ReadInt64(const json& j) { return ReadInteger<int64_t>(j, false); }
int ReadInt(const json& j) { return ReadInteger<int>(j, true); }
unsigned short ReadUShort(const json& j) { return ReadInteger<unsigned short>(j, true); }

bool ReadBool(const json& j) {
    if (!j.is_boolean()) TypeError(j, "boolean");
    return j.get<bool>();
}

std::string ReadString(const json& j) {
    if (!j.is_string()) TypeError(j, "string");
    return j.get<std::string>();
}

// In these overloads the reader runs before the assignment, so a throwing read leaves v as it was.
// The destination's type also decides strictness: true is accepted for int, float and unsigned
// short, but throws for double, int64_t, uint32_t and uint64_t.
void ReadInto(const json& j, std::string& v) { v = ReadString(j); }
void ReadInto(const json& j, double& v) { v = ReadDouble(j); }
void ReadInto(const json& j, bool& v) { v = ReadBool(j); }
void ReadInto(const json& j, int64_t& v) { v = ReadInt64(j); }
void ReadInto(const json& j, uint32_t& v) { v = ReadInteger<uint32_t>(j, false); }
void ReadInto(const json& j, uint64_t& v) { v = ReadInteger<uint64_t>(j, false); }
void ReadInto(const json& j, std::filesystem::path& v) { v = std::filesystem::path(ReadString(j)); }
void ReadInto(const json& j, float& v) { v = ReadFloat(j); }
void ReadInto(const json& j, int& v) { v = ReadInt(j); }
void ReadInto(const json& j, unsigned short& v) { v = ReadUShort(j); }

void ReadInto(const json& j, std::vector<float>& v) {
    if (!j.is_array()) TypeError(j, "array");
    // Elements are gathered aside, so one bad element leaves v untouched.
    std::vector<float> out;
    out.reserve(j.size());
    for (const json& e : j) out.push_back(ReadFloat(e));
    v = std::move(out);
}

void ReadInto(const json& j, std::vector<glm::vec3>& v) { vxai::from_json(j, v); }

void ReadInto(const json& j, std::vector<std::byte>& v) {
    if (!j.is_string()) TypeError(j, "string");
    v = base64decode(j.get_ref<const std::string&>());  // megabytes of text: read in place, not copied
}

// Text is made valid UTF-8 when stored, because the library's dump throws on invalid bytes by
// default.
void Write(json& j, const std::string& v) { j = ToValidUtf8(v); }
void Write(json& j, const std::filesystem::path& v) { j = ToValidUtf8(vxai::to_string(v)); }
void Write(json& j, const std::vector<std::byte>& v) { j = base64encode(v); }

}  // namespace vxai::json_detail

namespace {

using namespace vxai::json_detail;

// Components as their type reads them (a double triple takes what a float one
// takes, at full precision).
template <class T>
T ReadComponent(const json& j) {
    if constexpr (std::is_same_v<T, float>) {
        return ReadFloat(j);
    } else {
        // No float limit applies here: 1e39 is accepted for a double triple and refused for a
        // float one.
        const double d = NumberOrBool(j);
        if (!std::isfinite(d)) RangeError(j, "number is not finite");
        return d;
    }
}

// Surplus components are ignored, so [1, 2, 3, 4] read as three gives (1, 2, 3), while [1, 2]
// throws.
template <int N, class Vec>
Vec ReadVec(const json& j) {
    if (!j.is_array()) TypeError(j, "array");
    if (j.size() < size_t(N))
        throw json::out_of_range::create(401, "array has fewer than " + std::to_string(N) +
                                                  " components", &j);
    Vec v;
    for (int i = 0; i < N; ++i) v[i] = ReadComponent<typename Vec::value_type>(j[size_t(i)]);
    return v;
}

// at() gives out_of_range 403 for a missing member and type_error 304 when j is
// not an object.
const json& Member(const json& j, const char* key) { return j.at(key); }

}  // namespace

namespace glm {

// These overloads sit in namespace glm so that the JSON library finds them by argument-dependent
// lookup. Widening to double is exact, so ReadFloat narrows each component back to the same float.
void to_json(json& j, const glm::vec3& v) { j = json::array({double(v.x), double(v.y), double(v.z)}); }
void from_json(const json& j, glm::vec3& v) { v = ReadVec<3, glm::vec3>(j); }
void to_json(json& j, const glm::dvec3& v) { j = json::array({v.x, v.y, v.z}); }
void from_json(const json& j, glm::dvec3& v) { v = ReadVec<3, glm::dvec3>(j); }
void to_json(json& j, const glm::vec4& v) {
    j = json::array({double(v.x), double(v.y), double(v.z), double(v.w)});
}
void from_json(const json& j, glm::vec4& v) { v = ReadVec<4, glm::vec4>(j); }

}  // namespace glm

// Neither std::vector nor std::byte brings namespace vxai into argument-dependent lookup, so the
// library's serialiser is specialised to store bytes as one base64 string instead of an array of
// numbers.
void nlohmann::adl_serializer<std::vector<std::byte>>::to_json(json& j, const std::vector<std::byte>& v) {
    j = vxai::base64encode(v);
}

void nlohmann::adl_serializer<std::vector<std::byte>>::from_json(const json& j,
                                                                  std::vector<std::byte>& v) {
    ReadInto(j, v);
}

namespace vxai {

void to_json(json& j, const Rational& v) { j = json{{"num", v.num}, {"den", v.den}}; }

void from_json(const json& j, Rational& v) {
    const int64_t num = ReadInt64(Member(j, "num"));
    const int64_t den = ReadInt64(Member(j, "den"));
    v = Rational(num, den);
}

VXAI_JSON_FROM_FIELDS(TimeRange)
VXAI_JSON_FROM_FIELDS(PrinterLightsValue)

void to_json(json& j, const ColorWheelValue& v) {
    // The mode is not written, so whoever reads this back must supply a wheel that already has the
    // right one.
    j = json{{"rgb", v.displayRGB()}, {"master", double(v.master())}};
}

void from_json(const json& j, ColorWheelValue& v) {
    const glm::vec3 rgb = ReadVec<3, glm::vec3>(Member(j, "rgb"));
    const float master = ReadFloat(Member(j, "master"));
    // The order matters: set replaces the master with the midpoint, 0.55 for (0.2, 0.4, 0.9), and
    // would overwrite the stored one if it came second. Both members are read before v changes.
    v.set(rgb);
    v.setMaster(master);
}

VXAI_JSON_FROM_FIELDS(CDLValue)
VXAI_JSON_FROM_FIELDS(CMParams)
VXAI_JSON_FROM_FIELDS(X01Ref)

void to_json(json& j, const std::vector<glm::vec3>& v) {
    // Starting from an explicit array makes an empty vector come out as [] and not null.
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

// The callback runs for every match, whatever its JSON type, and the search then goes on inside
// that match. Array elements are named by index, so the key "0" matches first elements. A root
// object or array is not offered itself. The stack holds pointers into root, which must stay
// unchanged until the search ends.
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
        // The item is moved out before the pop because pushChildren grows the stack, which may
        // reallocate it.
        Item item = std::move(stack.back());
        stack.pop_back();
        if (item.name == key) callback(*item.value);
        pushChildren(*item.value);
    }
}

}  // namespace vxai

namespace vxai {

// Scans without recursion and counts brackets outside strings; it does not check that they pair
// up, which is left to the parser. Depth kMaxJsonNesting passes and one more throws.
void CheckJsonNesting(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skipping the escaped character keeps \" from ending the string. A backslash at the
            // very end just moves i past the text and stops the loop.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonNesting)
                throw json::parse_error::create(101, i + 1, "syntax error: the document is nested too deeply",
                                                nullptr);
        } else if (c == ']' || c == '}') {
            if (--depth <= 0) return;  // the first value ends here
        }
    }
}

// The check runs first, so text nested too deeply is refused before any value is built. It stops
// after the first value, but the parser reads on and throws on anything except whitespace behind
// it.
json ParseJson(std::string_view text) {
    CheckJsonNesting(text);
    return json::parse(text.begin(), text.end(), nullptr, true, false);
}

namespace {

// Writes at most about `limit` bytes: every level writes at least one byte,
// so the budget bounds the recursion too.
void AppendExcerpt(std::string& out, const json& v, size_t limit, int depth) {
    if (out.size() >= limit) return;
    const auto indent = [&](int d) {
        out += '\n';
        out.append(size_t(2 * d), ' ');
    };
    const auto text = [&](const std::string& s) {
        // One byte more than the remaining room is kept, so a cut string pushes the output over
        // the limit and JsonExcerpt sees that it was shortened: limit 10 with 4 written keeps 7.
        // The min stops the unsigned subtraction from wrapping once the limit is passed.
        const size_t room = limit - std::min(limit, out.size()) + 1;
        // The cut can split a multi-byte character, so the replace handler is needed; the default
        // one would throw.
        out += json(s.substr(0, room)).dump(-1, ' ', false, json::error_handler_t::replace);
    };
    switch (v.type()) {
    case json::value_t::object:
    case json::value_t::array: {
        const bool object = v.is_object();
        out += object ? '{' : '[';
        bool first = true;
        for (auto it = v.begin(); it != v.end() && out.size() < limit; ++it) {
            if (!first) out += ',';
            first = false;
            indent(depth + 1);
            if (object) {
                text(it.key());
                out += ": ";
            }
            AppendExcerpt(out, it.value(), limit, depth + 1);
        }
        // Closing brackets are written even when the budget is spent, so the output can pass the
        // limit; JsonExcerpt trims it.
        if (!v.empty()) indent(depth);
        out += object ? '}' : ']';
        return;
    }
    case json::value_t::string:
        text(v.get_ref<const std::string&>());
        return;
    default:
        out += v.dump();
        return;
    }
}

}  // namespace

std::string JsonExcerpt(const json& j, std::size_t maxBytes) {
    std::string out;
    AppendExcerpt(out, j, maxBytes, 0);
    if (out.size() > maxBytes) {
        out.resize(maxBytes);
        out += "...";
    }
    // The repair comes last because the resize may have cut a character in half.
    return ToValidUtf8(out);
}

}  // namespace vxai
