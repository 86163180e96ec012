#include "JsonText.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vxai::net::detail {

using nlohmann::json;

namespace {

// ---------------------------------------------------------------- both ways

// The end of the run of bytes from `p` that a string holds as they stand: not
// a control character, quote, backslash or byte above 0x7F. Eight bytes are
// tested at a time (each test is exact for a whole word), so that the
// megabytes of base64 text in a picture pass in long runs.
const char* PlainRunEnd(const char* p, const char* end) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    const auto hasZero = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        // below 0x20 (exact while no byte is 0x80 or above, which the first test takes)
        if ((w & kHighs) != 0 || ((w - kOnes * 0x20) & ~w & kHighs) != 0 || hasZero(w ^ (kOnes * '"')) ||
            hasZero(w ^ (kOnes * '\\')))
            break;
        p += 8;
    }
    while (p != end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
        ++p;
    }
    return p;
}

// ---------------------------------------------------------------- writing

void Put(std::vector<uint8_t>& out, std::string_view text) {
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(text.data()),
               reinterpret_cast<const uint8_t*>(text.data()) + text.size());
}

// An upper estimate of the text's length, so that the body grows once.
std::size_t EstimatedLength(const json& value) {
    switch (value.type()) {
    case json::value_t::object: {
        std::size_t n = 4;
        for (const auto& [key, item] : value.get_ref<const json::object_t&>())
            n += key.size() + 6 + EstimatedLength(item);
        return n;
    }
    case json::value_t::array: {
        std::size_t n = 4;
        for (const json& item : value.get_ref<const json::array_t&>()) n += 2 + EstimatedLength(item);
        return n;
    }
    case json::value_t::string: {
        const std::size_t n = value.get_ref<const std::string&>().size();
        return n + n / 64 + 2;  // base64 text has a line break every 76 characters
    }
    default: return 32;
    }
}

// The escaped form of a control character, quote or backslash; empty for a
// byte written as it stands.
std::string_view Escape(unsigned char c, char (&buffer)[6]) {
    switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default:
        if (c >= 0x20) return {};
        static constexpr char kHex[] = "0123456789abcdef";
        buffer[0] = '\\';
        buffer[1] = 'u';
        buffer[2] = '0';
        buffer[3] = '0';
        buffer[4] = kHex[c >> 4];
        buffer[5] = kHex[c & 15];
        return {buffer, 6};
    }
}

// A string in quotes, escaped as the library escapes it. The escaped length is
// counted first, so that the text is written in place in one pass; a string
// with any byte above 0x7F goes to the library, which checks its UTF-8 (and
// throws on a bad sequence) and writes it the same way.
void PutString(std::vector<uint8_t>& out, const std::string& text) {
    char buffer[6];
    std::size_t length = text.size() + 2;
    const char* s = text.data();
    const char* end = s + text.size();
    for (const char* q = PlainRunEnd(s, end); q != end; q = PlainRunEnd(q + 1, end)) {
        const auto c = static_cast<unsigned char>(*q);
        if (c >= 0x80) return Put(out, json(text).dump(0, ' ', false, json::error_handler_t::strict));
        length += Escape(c, buffer).size() - 1;
    }
    const std::size_t at = out.size();
    out.resize(at + length);
    uint8_t* p = out.data() + at;
    *p++ = '"';
    while (s != end) {
        const char* run = s;
        s = PlainRunEnd(s, end);
        std::memcpy(p, run, std::size_t(s - run));
        p += s - run;
        if (s == end) break;
        const std::string_view escaped = Escape(static_cast<unsigned char>(*s++), buffer);
        std::memcpy(p, escaped.data(), escaped.size());
        p += escaped.size();
    }
    *p = '"';
}

void PutValue(std::vector<uint8_t>& out, const json& value) {
    switch (value.type()) {
    case json::value_t::object: {
        const auto& object = value.get_ref<const json::object_t&>();
        if (object.empty()) return Put(out, "{}");
        Put(out, "{\n");
        bool first = true;
        for (const auto& [key, item] : object) {
            if (!first) Put(out, ",\n");
            first = false;
            PutString(out, key);
            Put(out, ": ");
            PutValue(out, item);
        }
        return Put(out, "\n}");
    }
    case json::value_t::array: {
        const auto& array = value.get_ref<const json::array_t&>();
        if (array.empty()) return Put(out, "[]");
        Put(out, "[\n");
        bool first = true;
        for (const json& item : array) {
            if (!first) Put(out, ",\n");
            first = false;
            PutValue(out, item);
        }
        return Put(out, "\n]");
    }
    case json::value_t::string: return PutString(out, value.get_ref<const std::string&>());
    default:  // numbers, booleans, null: few and short, in the library's own number form
        return Put(out, value.dump(0, ' ', false, json::error_handler_t::strict));
    }
}

// ---------------------------------------------------------------- reading

class TextReader {
public:
    TextReader(const char* begin, const char* end, int maxDepth)
        : _begin(begin), _p(begin), _end(end), _maxDepth(maxDepth) {}

    json document() {
        // A byte-order mark before the text is passed over, as the library does.
        if (_end - _p >= 3 && std::memcmp(_p, "\xEF\xBB\xBF", 3) == 0) _p += 3;
        skipSpace();
        json value = readValue(0);
        skipSpace();
        // The library takes a NUL byte for the end of the text, so a peer that
        // sends its text with the terminator is read as it was there.
        if (_p != _end && *_p != '\0') fail("unexpected text after the value");
        return value;
    }

private:
    [[noreturn]] void fail(const char* what) const {
        throw std::runtime_error("JSON syntax error at byte " + std::to_string(_p - _begin) + ": " + what);
    }

    void skipSpace() {
        while (_p != _end && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t')) ++_p;
    }

    void expect(char c, const char* what) {
        skipSpace();
        if (_p == _end || *_p != c) fail(what);
        ++_p;
    }

    json readValue(int depth) {
        if (_p == _end) fail("unexpected end of input; expected a value");
        switch (*_p) {
        case '{': return readObject(depth);
        case '[': return readArray(depth);
        case '"': {
            json value(json::value_t::string);
            readString(value.get_ref<std::string&>());
            return value;
        }
        case 't': readWord("true"); return true;
        case 'f': readWord("false"); return false;
        case 'n': readWord("null"); return nullptr;
        default: return readNumber();
        }
    }

    void enter(int depth) {
        if (depth > _maxDepth) throw std::length_error("JSON nested deeper than " + std::to_string(_maxDepth));
        ++_p;
        skipSpace();
    }

    json readObject(int depth) {
        enter(depth);
        json value(json::value_t::object);
        auto& object = value.get_ref<json::object_t&>();
        if (_p != _end && *_p == '}') {
            ++_p;
            return value;
        }
        for (;;) {
            if (_p == _end || *_p != '"') fail("expected a key in quotes");
            std::string key;
            readString(key);
            expect(':', "expected ':' after a key");
            skipSpace();
            object.insert_or_assign(std::move(key), readValue(depth + 1));
            skipSpace();
            if (_p == _end) fail("unexpected end of input; expected ',' or '}'");
            if (*_p == '}') {
                ++_p;
                return value;
            }
            if (*_p != ',') fail("expected ',' or '}'");
            ++_p;
            skipSpace();
        }
    }

    json readArray(int depth) {
        enter(depth);
        json value(json::value_t::array);
        auto& array = value.get_ref<json::array_t&>();
        if (_p != _end && *_p == ']') {
            ++_p;
            return value;
        }
        for (;;) {
            array.push_back(readValue(depth + 1));
            skipSpace();
            if (_p == _end) fail("unexpected end of input; expected ',' or ']'");
            if (*_p == ']') {
                ++_p;
                return value;
            }
            if (*_p != ',') fail("expected ',' or ']'");
            ++_p;
            skipSpace();
        }
    }

    void readWord(std::string_view word) {
        if (std::size_t(_end - _p) < word.size() || std::string_view(_p, word.size()) != word)
            fail("invalid literal");
        _p += word.size();
    }

    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    void skipDigits() {
        while (_p != _end && IsDigit(*_p)) ++_p;
    }

    // The number kinds of the library: an integer without sign that fits is
    // unsigned, a negative one that fits is signed, everything else a double;
    // a double beyond the range is refused.
    json readNumber() {
        const char* start = _p;
        if (*_p == '-') ++_p;
        if (_p == _end || !IsDigit(*_p)) fail("invalid number or literal");
        if (*_p == '0')
            ++_p;
        else
            skipDigits();
        bool integral = true;
        if (_p != _end && *_p == '.') {
            ++_p;
            if (_p == _end || !IsDigit(*_p)) fail("expected a digit after '.'");
            skipDigits();
            integral = false;
        }
        if (_p != _end && (*_p == 'e' || *_p == 'E')) {
            ++_p;
            if (_p != _end && (*_p == '+' || *_p == '-')) ++_p;
            if (_p == _end || !IsDigit(*_p)) fail("expected a digit in the exponent");
            skipDigits();
            integral = false;
        }
        if (integral) {
            if (*start == '-') {
                int64_t v = 0;
                if (std::from_chars(start, _p, v).ec == std::errc()) return v;
            } else {
                uint64_t v = 0;
                if (std::from_chars(start, _p, v).ec == std::errc()) return v;
            }
        }
        double v = 0;
        const auto [end, ec] = std::from_chars(start, _p, v);
        if (ec == std::errc() && end == _p) return v;
        // Out of range: the library reads the token itself, so that an
        // underflow comes out as it would there and an overflow is refused.
        return json::parse(start, _p, nullptr, true, false);
    }

    unsigned readHex4() {
        if (_end - _p < 4) fail("incomplete \\u escape");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i, ++_p) {
            const char c = *_p;
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= unsigned(c - 'A' + 10);
            else
                fail("invalid \\u escape");
        }
        return v;
    }

    static void PutUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }

    void readEscape(std::string& out) {
        ++_p;  // the backslash
        if (_p == _end) fail("unterminated string");
        const char c = *_p++;
        switch (c) {
        case '"': out.push_back('"'); return;
        case '\\': out.push_back('\\'); return;
        case '/': out.push_back('/'); return;
        case 'b': out.push_back('\b'); return;
        case 'f': out.push_back('\f'); return;
        case 'n': out.push_back('\n'); return;
        case 'r': out.push_back('\r'); return;
        case 't': out.push_back('\t'); return;
        case 'u': break;
        default: --_p; fail("invalid escape");
        }
        unsigned cp = readHex4();
        if (cp >= 0xDC00 && cp <= 0xDFFF) fail("a low surrogate without a high one");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (_end - _p < 2 || _p[0] != '\\' || _p[1] != 'u') fail("a high surrogate without a low one");
            _p += 2;
            const unsigned low = readHex4();
            if (low < 0xDC00 || low > 0xDFFF) fail("a high surrogate without a low one");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        PutUtf8(out, cp);
    }

    // One UTF-8 sequence of Unicode's well-formed forms, copied as it stands.
    void readUtf8(std::string& out) {
        const auto lead = static_cast<unsigned char>(*_p);
        int more = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // the range of the first continuation byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            if (lead == 0xE0) lo = 0xA0;
            if (lead == 0xED) hi = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            if (lead == 0xF0) lo = 0x90;
            if (lead == 0xF4) hi = 0x8F;
        } else {
            fail("invalid UTF-8 byte in a string");
        }
        if (_end - _p <= more) fail("invalid UTF-8 byte in a string");
        for (int i = 1; i <= more; ++i) {
            const auto c = static_cast<unsigned char>(_p[i]);
            if (c < (i == 1 ? lo : 0x80) || c > (i == 1 ? hi : 0xBF)) fail("invalid UTF-8 byte in a string");
        }
        out.append(_p, std::size_t(more + 1));
        _p += more + 1;
    }

    void readString(std::string& out) {
        ++_p;  // the opening quote
        // Room for the text up to the closing quote (its escapes only shorten
        // it), so that a string of megabytes is not moved as it grows.
        const char* close = _p;
        while (close < _end && *close != '"') close += *close == '\\' && _end - close > 1 ? 2 : 1;
        out.reserve(out.size() + std::size_t(close - _p));
        for (;;) {
            const char* run = _p;
            _p = PlainRunEnd(_p, _end);
            out.append(run, _p);
            if (_p == _end) fail("unterminated string");
            const auto c = static_cast<unsigned char>(*_p);
            if (c == '"') {
                ++_p;
                return;
            }
            if (c == '\\')
                readEscape(out);
            else if (c < 0x20)
                fail("control character in a string");
            else
                readUtf8(out);
        }
    }

    const char* _begin;
    const char* _p;
    const char* _end;
    int _maxDepth;
};

}  // namespace

void AppendJsonText(const json& value, std::vector<uint8_t>& out) {
    out.reserve(out.size() + EstimatedLength(value));
    PutValue(out, value);
}

json ReadJsonText(const char* begin, const char* end, int maxDepth) {
    return TextReader(begin, end, maxDepth).document();
}

}  // namespace vxai::net::detail
