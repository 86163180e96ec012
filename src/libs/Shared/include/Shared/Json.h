#pragma once
// JSON forms of the shared value types (nlohmann::json; objects are written
// with their members sorted by name).
//
// Assigning a value to a json writes its form; json::get<T>() / get_to read it.
// Every member of an object form is written and every member is required when
// read. Readers report malformed input with the library's exceptions: a missing
// member is out_of_range 403, a value of the wrong kind a type_error (302 for a
// member, 304 where an object was needed), a number that is not finite or does
// not fit its member out_of_range 406. They never fill in a default. A failed
// read leaves the destination unchanged. Callers reading untrusted text catch
// nlohmann::json::exception, or use FromJson() below.
//
// Number rules: a double or int64 member accepts any JSON number and nothing
// else (a fraction is cut toward zero for an integer); a float, int or
// unsigned short member also accepts true and false (as 1 and 0); a flag must be
// a JSON boolean, a text a JSON string. Floats are written widened to double
// (0.1f appears as 0.10000000149011612). Vectors are arrays: a reader needs at
// least as many elements as the vector has components and ignores the rest.
//
// Texts are written as valid UTF-8 (Util's ToValidUtf8: a stray byte becomes
// U+FFFD), so that a name or path read from a file never makes dump() throw.
//
// Optionals (std::optional of std::string, std::filesystem::path, float, int,
// unsigned short, std::vector<float>, std::vector<glm::vec3>, byte vectors,
// Rational, CDLValue, CMParams) are null when empty and must be present (as
// null) when read. Byte vectors are one Base64 string (Util/Base64.h).
// This header supplies nlohmann's serializers for std::optional<T> and for
// std::vector<std::byte>: do not define others.

#include "Shared/CDLValue.h"
#include "Shared/CMParams.h"
#include "Shared/ColorWheelValue.h"
#include "Shared/PrinterLightsValue.h"
#include "Shared/Rational.h"
#include "Util/StringUtils.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glm {
void to_json(nlohmann::json& j, const glm::vec3& v);
void from_json(const nlohmann::json& j, glm::vec3& v);
void to_json(nlohmann::json& j, const glm::dvec3& v);
void from_json(const nlohmann::json& j, glm::dvec3& v);
void to_json(nlohmann::json& j, const glm::vec4& v);
void from_json(const nlohmann::json& j, glm::vec4& v);
}  // namespace glm

namespace vxai {

struct X01Ref;

void to_json(nlohmann::json& j, const Rational& v);        // {"den", "num"}
void from_json(const nlohmann::json& j, Rational& v);      // normalised
void to_json(nlohmann::json& j, const TimeRange& v);       // {"begin", "end"}
void from_json(const nlohmann::json& j, TimeRange& v);
void to_json(nlohmann::json& j, const PrinterLightsValue& v);  // {"cmy", "luma", "rgb"}
void from_json(const nlohmann::json& j, PrinterLightsValue& v);
// {"master", "rgb"}; the mode is not part of the form. Reading applies set(rgb)
// then setMaster(master) to the destination, which keeps its mode.
void to_json(nlohmann::json& j, const ColorWheelValue& v);
void from_json(const nlohmann::json& j, ColorWheelValue& v);
// {"contrast", "gainValue", "gammaValue", "liftValue", "pivot", "plValue",
//  "saturation", "temperature"}; cdlLabel and errorValue are not part of it.
void to_json(nlohmann::json& j, const CDLValue& v);
void from_json(const nlohmann::json& j, CDLValue& v);
void to_json(nlohmann::json& j, const CMParams& v);  // the 40 member names
void from_json(const nlohmann::json& j, CMParams& v);
// {"cdl", "dominantColors", "fullHDImageData", "idt", "odt", "originalMedia"}
void to_json(nlohmann::json& j, const X01Ref& v);
void from_json(const nlohmann::json& j, X01Ref& v);
// A list of colour triples: an array of [x, y, z] arrays.
void to_json(nlohmann::json& j, const std::vector<glm::vec3>& v);
void from_json(const nlohmann::json& j, std::vector<glm::vec3>& v);

// Calls callback with the value of every object member (and array element, whose
// name is its index in decimal) named key anywhere in root, depth first, an outer
// match before matches inside its value. Exceptions of the callback pass through.
void FindObjectByKey(const nlohmann::json& root, const std::string& key,
                     std::function<void(const nlohmann::json&)> callback);

namespace json_detail {
// The member readers behind the forms, usable for other types' forms.
double ReadDouble(const nlohmann::json& j);
float ReadFloat(const nlohmann::json& j);
int64_t ReadInt64(const nlohmann::json& j);
// Any integer type I (int, unsigned short, int64_t, uint32_t, uint64_t): a
// number whose value cut toward zero fits I, or (allowBool) a flag as 0 / 1;
// anything else a type_error 302, a value outside I an out_of_range 406.
template <class I>
I ReadInteger(const nlohmann::json& j, bool allowBool);
int ReadInt(const nlohmann::json& j);
unsigned short ReadUShort(const nlohmann::json& j);
bool ReadBool(const nlohmann::json& j);
std::string ReadString(const nlohmann::json& j);

void ReadInto(const nlohmann::json& j, std::string& v);
void ReadInto(const nlohmann::json& j, double& v);
void ReadInto(const nlohmann::json& j, bool& v);
void ReadInto(const nlohmann::json& j, int64_t& v);
void ReadInto(const nlohmann::json& j, uint32_t& v);
void ReadInto(const nlohmann::json& j, uint64_t& v);
void ReadInto(const nlohmann::json& j, std::filesystem::path& v);
void ReadInto(const nlohmann::json& j, float& v);
void ReadInto(const nlohmann::json& j, int& v);
void ReadInto(const nlohmann::json& j, unsigned short& v);
void ReadInto(const nlohmann::json& j, std::vector<float>& v);
void ReadInto(const nlohmann::json& j, std::vector<glm::vec3>& v);
void ReadInto(const nlohmann::json& j, std::vector<std::byte>& v);
template <class T>
void ReadInto(const nlohmann::json& j, T& v) {
    j.get_to(v);
}

void Write(nlohmann::json& j, const std::string& v);
void Write(nlohmann::json& j, const std::filesystem::path& v);
void Write(nlohmann::json& j, const std::vector<std::byte>& v);
template <class T>
void Write(nlohmann::json& j, const T& v) {
    j = v;
}
// An object; keys and values made valid like every text.
template <class V>
void Write(nlohmann::json& j, const std::map<std::string, V>& v) {
    j = nlohmann::json::object();
    for (const auto& [key, value] : v) Write(j[ToValidUtf8(key)], value);
}
}  // namespace json_detail

// Outside JSON (project files, host documents, preferences, replies) is
// parsed through these. A document nested deeper than kMaxJsonNesting arrays
// and objects is refused before it is parsed, with a parse_error whose text
// ends in "nested too deeply", so no reader, writer or copy of a value can
// recurse deeper than that. The check looks at the first value only, so it
// also suits readers that ignore what follows it.
inline constexpr int kMaxJsonNesting = 512;
void CheckJsonNesting(std::string_view text);
// CheckJsonNesting, then strict JSON (no comments, nothing after the value):
// the library's parse_error for anything else.
nlohmann::json ParseJson(std::string_view text);

// The start of a value's indented text (invalid bytes replaced), at most
// about maxBytes long with "..." where it was cut: for the log line of a
// document that failed to load, whatever the document's size.
std::string JsonExcerpt(const nlohmann::json& j, std::size_t maxBytes = 400);

// Reads a T from j, turning the library's exceptions into an error text.
template <class T>
[[nodiscard]] tl::expected<T, std::string> FromJson(const nlohmann::json& j) {
    try {
        T value{};
        j.get_to(value);
        return value;
    } catch (const nlohmann::json::exception& e) {
        return tl::make_unexpected(std::string(e.what()));
    }
}

}  // namespace vxai

namespace nlohmann {

template <class T>
struct adl_serializer<std::optional<T>> {
    static void to_json(json& j, const std::optional<T>& v) {
        if (v)
            vxai::json_detail::Write(j, *v);
        else
            j = nullptr;
    }
    // Null empties the optional; anything else is read into a fresh,
    // default-constructed T (so a wheel's mode takes its default).
    static void from_json(const json& j, std::optional<T>& v) {
        if (j.is_null()) {
            v.reset();
            return;
        }
        T value{};
        vxai::json_detail::ReadInto(j, value);
        v = std::move(value);
    }
};

template <>
struct adl_serializer<std::vector<std::byte>> {
    static void to_json(json& j, const std::vector<std::byte>& v);
    static void from_json(const json& j, std::vector<std::byte>& v);
};

}  // namespace nlohmann
