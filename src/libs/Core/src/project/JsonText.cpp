#include "Core/project/JsonText.h"

#include <Shared/Json.h>

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <string_view>

namespace vxai {
namespace {

// Python's repr of a float: the shortest digits that read back to the same
// double, in fixed notation when the decimal exponent lies in -4 < e <= 16,
// else as d.ddde+XX with at least two exponent digits.
void AppendDouble(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string_view sci(buf, size_t(res.ptr - buf));
    std::string sign;
    if (!sci.empty() && sci.front() == '-') {
        sign = "-";
        sci.remove_prefix(1);
    }
    const size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    // Trailing zeros are not part of the shortest form (to_chars gives none,
    // except for zero itself).
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int decpt = exponent + 1;
    const int n = int(digits.size());
    out += sign;
    if (decpt > -4 && decpt <= 16) {
        if (decpt <= 0) {
            out += "0.";
            out.append(size_t(-decpt), '0');
            out += digits;
        } else if (decpt >= n) {
            out += digits;
            out.append(size_t(decpt - n), '0');
            out += ".0";
        } else {
            out += digits.substr(0, size_t(decpt));
            out += '.';
            out += digits.substr(size_t(decpt));
        }
        return;
    }
    out += digits[0];
    if (n > 1) {
        out += '.';
        out += digits.substr(1);
    }
    const int x = decpt - 1;
    out += x < 0 ? "e-" : "e+";
    const int ax = x < 0 ? -x : x;
    if (ax < 10) out += '0';
    out += std::to_string(ax);
}

void AppendString(std::string& out, const std::string& s) {
    // The library's strict escaping is Python's with ensure_ascii=False.
    out += nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

// Arrays and objects from this depth on are written on one line, as Python's
// json.dumps(value, sort_keys=True, ensure_ascii=False) writes them: indented,
// the text of a deeply nested value would grow with the square of its depth.
constexpr int kIndentedLevels = 16;

void Append(std::string& out, const nlohmann::json& v, int depth);

void AppendOnOneLine(std::string& out, const nlohmann::json& v, int depth) {
    out += v.is_object() ? '{' : '[';
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ", ";
        first = false;
        if (v.is_object()) {
            AppendString(out, it.key());
            out += ": ";
        }
        Append(out, it.value(), depth + 1);
    }
    out += v.is_object() ? '}' : ']';
}

void Append(std::string& out, const nlohmann::json& v, int depth) {
    using T = nlohmann::json::value_t;
    // Never deeper than the readers take: what is written can be read back.
    if (depth >= kMaxJsonNesting && (v.is_object() || v.is_array()))
        throw nlohmann::json::other_error::create(501, "the value is nested too deeply to be saved", &v);
    if (depth >= kIndentedLevels && (v.is_object() || v.is_array())) {
        AppendOnOneLine(out, v, depth);
        return;
    }
    switch (v.type()) {
    case T::object: {
        if (v.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        bool first = true;
        for (const auto& [key, value] : v.items()) {
            if (!first) out += ",\n";
            first = false;
            out.append(size_t(2 * (depth + 1)), ' ');
            AppendString(out, key);
            out += ": ";
            Append(out, value, depth + 1);
        }
        out += '\n';
        out.append(size_t(2 * depth), ' ');
        out += '}';
        return;
    }
    case T::array: {
        if (v.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        bool first = true;
        for (const auto& value : v) {
            if (!first) out += ",\n";
            first = false;
            out.append(size_t(2 * (depth + 1)), ' ');
            Append(out, value, depth + 1);
        }
        out += '\n';
        out.append(size_t(2 * depth), ' ');
        out += ']';
        return;
    }
    case T::string:
        AppendString(out, v.get_ref<const std::string&>());
        return;
    case T::number_float:
        AppendDouble(out, v.get<double>());
        return;
    default:  // null, booleans, integers, binary
        out += v.dump();
        return;
    }
}

}  // namespace

std::string ToProjectJsonText(const nlohmann::json& value) {
    std::string out;
    Append(out, value, 0);
    return out;
}

void ReadWrappingUint64(const nlohmann::json& j, uint64_t& v) {
    if (j.is_number_unsigned()) {
        v = j.get<uint64_t>();
    } else if (j.is_number_integer()) {
        v = static_cast<uint64_t>(j.get<int64_t>());  // negative values wrap, as in the writer's form
    } else if (j.is_number_float()) {
        const double d = std::trunc(j.get<double>());
        // Checked in double first: an out-of-range conversion is undefined.
        if (d >= 0.0 && d < 18446744073709551616.0)
            v = static_cast<uint64_t>(d);
        else if (d < 0.0 && d >= -9223372036854775808.0)
            v = static_cast<uint64_t>(static_cast<int64_t>(d));
        else
            throw nlohmann::json::out_of_range::create(406, "number out of range", &j);
    } else {
        throw nlohmann::json::type_error::create(302, "type must be number, but is " + std::string(j.type_name()),
                                                 &j);
    }
}

}  // namespace vxai
