#include "Core/project/JsonText.h"

#include <Shared/Json.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <functional>
#include <string_view>

namespace vxai {
namespace {

// Takes what the writers below write and counts it.
struct TextSize {
    size_t chars = 0;
    TextSize& operator+=(char) {
        ++chars;
        return *this;
    }
    TextSize& operator+=(std::string_view text) {
        chars += text.size();
        return *this;
    }
    void append(size_t count, char) { chars += count; }
    void append(std::string_view text) { chars += text.size(); }
};

// Python's repr of a float: the shortest digits that read back to the same
// double, in fixed notation when the decimal exponent lies in -4 < e <= 16,
// else as d.ddde+XX with at least two exponent digits.
template <class Out>
void AppendDouble(Out& out, double d) {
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

template <class Out>
void AppendString(Out& out, const std::string& s) {
    // The library's strict escaping is Python's with ensure_ascii=False.
    out += nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

// Arrays and objects from this depth on are written on one line, as Python's
// json.dumps(value, sort_keys=True, ensure_ascii=False) writes them: indented,
// the text of a deeply nested value would grow with the square of its depth.
constexpr int kIndentedLevels = 16;

// The brackets, separators and indentation of an object or array, as the
// writers below lay one out: members on lines of their own, indented by two
// spaces a level, or on one line from kIndentedLevels deep on. member() comes
// before each member (its key included), close() after the last.
template <class Out>
class ContainerLayout {
public:
    ContainerLayout(Out& out, bool object, int depth)
        : _out(out), _close(object ? '}' : ']'), _depth(depth), _oneLine(depth >= kIndentedLevels) {
        _out += object ? '{' : '[';
    }
    void member() {
        if (_members++ > 0) _out += _oneLine ? ", " : ",\n";
        else if (!_oneLine) _out += '\n';
        if (!_oneLine) _out.append(size_t(2 * (_depth + 1)), ' ');
    }
    void close() {
        if (_members > 0 && !_oneLine) {
            _out += '\n';
            _out.append(size_t(2 * _depth), ' ');
        }
        _out += _close;
    }

private:
    Out& _out;
    char _close;
    int _depth;
    bool _oneLine;
    size_t _members = 0;
};

// The subtype that marks a binary value as compact JSON text.
constexpr std::uint64_t kCompactJsonSubtype = 0x4a53;

std::string_view CompactText(const nlohmann::json& node) {
    const auto& bytes = node.get_binary();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Writes a compact text, from `at` on, as Append writes the value it holds:
// the strings and integers as they stand (the library writes them as it
// writes them here), floating-point numbers read and written again.
template <class Out>
class CompactWriter {
public:
    CompactWriter(Out& out, std::string_view text) : _out(out), _text(text) {}

    void value(int depth) {
        switch (peek()) {
        case '{': container(depth, '}'); return;
        case '[': container(depth, ']'); return;
        case '"': _out.append(string()); return;
        default: scalar(); return;
        }
    }
    bool atEnd() const { return _at == _text.size(); }

private:
    char peek() const {
        if (_at >= _text.size()) fail();
        return _text[_at];
    }
    [[noreturn]] static void fail() {
        throw nlohmann::json::other_error::create(502, "a kept JSON text is damaged", nullptr);
    }

    std::string_view string() {
        const size_t begin = _at++;
        while (peek() != '"') _at += peek() == '\\' ? 2 : 1;
        ++_at;
        return _text.substr(begin, _at - begin);
    }

    void scalar() {
        const size_t begin = _at;
        while (_at < _text.size() && _text[_at] != ',' && _text[_at] != '}' && _text[_at] != ']' && _text[_at] != ':')
            ++_at;
        const std::string_view token = _text.substr(begin, _at - begin);
        if (token.empty()) fail();
        if (token == "null" || token == "true" || token == "false") {
            _out.append(token);
            return;
        }
        const bool integer = token.find_first_of(".eE") == std::string_view::npos;
        if (integer) {
            std::int64_t i = 0;
            std::uint64_t u = 0;
            const char* end = token.data() + token.size();
            if (auto r = std::from_chars(token.data(), end, i); r.ec == std::errc() && r.ptr == end) {
                _out += std::to_string(i);
                return;
            }
            if (auto r = std::from_chars(token.data(), end, u); r.ec == std::errc() && r.ptr == end) {
                _out += std::to_string(u);
                return;
            }
        }
        // A fraction, an exponent or an integer too large: read as the library reads a number.
        const nlohmann::json number = nlohmann::json::parse(token);
        if (!number.is_number_float()) fail();
        AppendDouble(_out, number.get<double>());
    }

    void container(int depth, char close) {
        if (depth >= kMaxJsonNesting)
            throw nlohmann::json::other_error::create(501, "the value is nested too deeply to be saved", nullptr);
        const bool object = close == '}';
        ++_at;
        ContainerLayout<Out> layout(_out, object, depth);
        for (bool first = true; peek() != close; first = false) {
            if (!first) {
                if (peek() != ',') fail();
                ++_at;
            }
            layout.member();
            if (object) {
                if (peek() != '"') fail();
                _out.append(string());
                if (peek() != ':') fail();
                ++_at;
                _out += ": ";
            }
            value(depth + 1);
        }
        ++_at;
        layout.close();
    }

    Out& _out;
    std::string_view _text;
    size_t _at = 0;
};

template <class Out>
void AppendCompact(Out& out, std::string_view text, int depth) {
    CompactWriter<Out> writer(out, text);
    writer.value(depth);
    if (!writer.atEnd())
        throw nlohmann::json::other_error::create(502, "a kept JSON text is damaged", nullptr);
}

template <class Out>
void Append(Out& out, const nlohmann::json& v, int depth) {
    using T = nlohmann::json::value_t;
    if (IsCompactJsonNode(v)) {
        AppendCompact(out, CompactText(v), depth);
        return;
    }
    // Never deeper than the readers take: what is written can be read back.
    if (depth >= kMaxJsonNesting && (v.is_object() || v.is_array()))
        throw nlohmann::json::other_error::create(501, "the value is nested too deeply to be saved", &v);
    if (v.is_object() || v.is_array()) {
        ContainerLayout<Out> layout(out, v.is_object(), depth);
        for (auto it = v.begin(); it != v.end(); ++it) {
            layout.member();
            if (v.is_object()) {
                AppendString(out, it.key());
                out += ": ";
            }
            Append(out, it.value(), depth + 1);
        }
        layout.close();
        return;
    }
    switch (v.type()) {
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

nlohmann::json CompactJsonNode(std::string_view compactText) {
    return nlohmann::json::binary(std::vector<std::uint8_t>(compactText.begin(), compactText.end()),
                                  kCompactJsonSubtype);
}

bool IsCompactJsonNode(const nlohmann::json& node) {
    return node.is_binary() && node.get_binary().has_subtype() && node.get_binary().subtype() == kCompactJsonSubtype;
}

int CompactJsonNesting(const nlohmann::json& node) {
    int depth = 0, deepest = 0;
    bool inString = false;
    const std::string_view text = CompactText(node);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}

namespace {

// Hands what the writers write on in parts of about kPart bytes; a part the
// receiver refuses stops the writing.
class PartWriter {
public:
    struct Refused {};

    explicit PartWriter(const std::function<bool(std::string_view)>& write) : _write(write) {
        _part.reserve(kPart + 4096);
    }
    PartWriter& operator+=(char c) {
        _part += c;
        return spill();
    }
    PartWriter& operator+=(std::string_view text) {
        _part += text;
        return spill();
    }
    void append(size_t count, char c) {
        _part.append(count, c);
        spill();
    }
    void append(std::string_view text) {
        _part += text;
        spill();
    }
    void finish() {
        if (!_part.empty() && !_write(_part)) throw Refused{};
        _part.clear();
    }

private:
    static constexpr size_t kPart = size_t(1) << 20;

    PartWriter& spill() {
        if (_part.size() >= kPart) finish();
        return *this;
    }

    const std::function<bool(std::string_view)>& _write;
    std::string _part;
};

}  // namespace

bool WriteProjectJsonText(const nlohmann::json& value, const std::function<bool(std::string_view)>& write) {
    PartWriter out(write);
    try {
        Append(out, value, 0);
        out.finish();
    } catch (const PartWriter::Refused&) {
        return false;
    }
    return true;
}

std::string ToProjectJsonText(const nlohmann::json& value) {
    // Counted first: a large project's text is then made in one allocation
    // of its size, never in a buffer grown to twice that beside its old one.
    TextSize size;
    Append(size, value, 0);
    std::string out;
    out.reserve(size.chars);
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
