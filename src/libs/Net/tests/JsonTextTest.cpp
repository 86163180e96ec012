// The message bodies' own JSON writer and reader against the JSON library's
// serializer and parser, which they stand in for: the same text for every
// value, the same value (number kinds included) or the same refusal for every
// text, over hand-picked cases and over random documents and their mutations.

#include "JsonText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>

namespace vxai::net::detail {
namespace {

using nlohmann::json;

// Compares two implementations by result. Written and Read wrap the code under test, LibraryText
// and LibraryRead wrap nlohmann's dump and parse, and both readers turn an exception into an empty
// optional so that a refusal can be compared like a value. RandomDocuments supplies values and
// damaged texts from fixed seeds, which the tests run through both sides next to the hand-picked
// cases.
std::string Written(const json& v) {
    std::vector<uint8_t> out;
    AppendJsonText(v, out);
    return {out.begin(), out.end()};
}

// An indent of 0 still puts a line break after each element, unlike the compact form of -1.
// Non-ASCII text stays raw UTF-8, and strict makes invalid UTF-8 throw instead of being replaced.
std::string LibraryText(const json& v) { return v.dump(0, ' ', false, json::error_handler_t::strict); }

std::optional<json> Read(const std::string& text) {
    try {
        // The end comes from size(), so a NUL inside the text does not cut it short. The depth of
        // 256 is far beyond what the texts here need, so it does not cause refusals.
        return ReadJsonText(text.data(), text.data() + text.size(), 256);
    } catch (const std::exception&) {
        // Whatever the exception, it counts as a refusal: only the fact is compared with the
        // library, not the kind or the wording.
        return std::nullopt;
    }
}

std::optional<json> LibraryRead(const std::string& text) {
    try {
        // The last two arguments make the parser throw on bad input and refuse comments.
        return json::parse(text, nullptr, true, false);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Equal values of equal kinds all the way down: the library's == calls 1,
// 1u and 1.0 equal, and a reader must not turn one into another.
bool SameKinds(const json& a, const json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        // Both objects keep their keys sorted, so equal ones are walked in the same order. The
        // size check before keeps j from running past its end.
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
            if (i.key() != j.key() || !SameKinds(*i, *j)) return false;
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!SameKinds(a[i], b[i])) return false;
        return true;
    }
    if (a.is_number_float()) {
        const double x = a.get<double>(), y = b.get<double>();
        // Compares the bits, because == calls 0.0 and -0.0 equal and a lost sign would go
        // unnoticed.
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    return a == b;
}

void ExpectReadsAsTheLibrary(const std::string& text, const std::string& label) {
    const std::optional<json> ours = Read(text);
    const std::optional<json> theirs = LibraryRead(text);
    // Leaves the helper when one side reads and the other refuses, so both optionals are filled
    // below. The text is printed as ASCII with bad bytes replaced, since printing invalid UTF-8
    // strictly would itself throw.
    ASSERT_EQ(ours.has_value(), theirs.has_value())
        << label << ": " << (theirs ? "the library reads" : "the library refuses") << " " << json(text).dump(-1, ' ', true, json::error_handler_t::replace);
    if (ours) {
        EXPECT_TRUE(SameKinds(*ours, *theirs)) << label << ": " << ours->dump() << " vs " << theirs->dump();
    }
}

// Makes random values and edits from one generator. A fixed seed repeats the same sequence, so the
// index in a failure message leads back to the document.
class RandomDocuments {
public:
    explicit RandomDocuments(uint32_t seed) : _rng(seed) {}

    json value(int depth) {
        // From depth 4 on only the cases 0 to 6 can be picked, which are scalars and strings. That
        // ends the recursion, with containers at most four deep.
        switch (pick(depth < 4 ? 9 : 7)) {
        case 0: return nullptr;
        case 1: return pick(2) == 0;
        // Ranges from about -12.9 billion to 4.3 billion, so both signs occur and many values need
        // more than 32 bits.
        case 2: return int64_t(_rng()) - int64_t(_rng()) * 3;
        // Shifts a 32-bit value by 0 to 39 places, which gives numbers of many lengths up to the
        // full 64 bits. High bits that no longer fit drop off, which is well defined for unsigned
        // types.
        case 3: return uint64_t(_rng()) << pick(40);
        case 4: {
            double d;
            uint64_t bits = (uint64_t(_rng()) << 32) | _rng();
            std::memcpy(&d, &bits, sizeof d);
            // Random bits reach very small, very large and subnormal numbers alike. NaN and the
            // infinities have no form in JSON, so 0.5 takes their place.
            return std::isfinite(d) ? d : 0.5;
        }
        case 5:
        case 6: return text();
        case 7: {
            json a = json::array();
            for (int i = pick(5); i > 0; --i) a.push_back(value(depth + 1));
            return a;
        }
        default: {
            json o = json::object();
            // A key that comes up twice overwrites the earlier member, so the object may end up
            // with fewer than i members.
            for (int i = pick(5); i > 0; --i) o[text()] = value(depth + 1);
            return o;
        }
        }
    }

    std::string text() {
        static const char* const kPieces[] = {"a", "Z", "0", " ", "\"", "\\", "/", "\n", "\t", "\r", "\b", "\f",
                                              "\x01", "\x1f", "\x7f", "\xC3\xA9", "\xE4\xB8\xAD",
                                              "\xF0\x9F\x98\x80", "base64+/="};
        std::string s;
        for (int i = pick(12); i > 0; --i) {
            // One more than the table holds: the extra number stands for a NUL, which could not be
            // added from a C string because it would end it.
            const int k = pick(std::size(kPieces) + 1);
            if (k == int(std::size(kPieces)))
                s.push_back('\0');
            else
                s += kPieces[k];
        }
        return s;
    }

    // One edit of a text: a byte replaced, removed or added, from bytes that
    // matter to the grammar and to UTF-8.
    std::string mutated(std::string s) {
        static const char kBytes[] = {'"', '\\', '{', '}', '[', ']', ',', ':', ' ', '0', '1', '-', '+', 'e',
                                      '.', 'u', 'n', 'D', '8', char(0x80), char(0xBF), char(0xC0), char(0xC3),
                                      char(0xE0), char(0xED), char(0xF0), char(0xF4), char(0xF5), char(0xFF),
                                      '\x01', '\n'};
        const char b = kBytes[pick(std::size(kBytes))];
        // pick(0) would divide by zero, so an empty string gets position 0. Replacing and removing
        // then do nothing, and adding still works.
        const std::size_t at = s.empty() ? 0 : std::size_t(pick(int(s.size())));
        switch (pick(3)) {
        case 0:
            if (!s.empty()) s[at] = b;
            break;
        case 1:
            if (!s.empty()) s.erase(at, 1);
            break;
        default: s.insert(s.begin() + at, b);
        }
        return s;
    }

    // Gives 0 to n - 1; n must be positive.
    int pick(int n) { return int(_rng() % uint32_t(n)); }

private:
    std::mt19937 _rng;
};

TEST(JsonTextTest, WritesTheLibrarysIndentZeroText) {
    // The first case lists its keys out of order to show the sorting. The string with a NUL needs
    // its length of 10, or it would end at "nul". The numbers include negative zero, the smallest
    // subnormal and the limits of the 64-bit types.
    const json cases[] = {
        json::parse(R"({"e": -3, "d": 0.1, "c": {"z": null, "y": []}, "b": [1, 2, {}], "a": "\u00e9\u00fc"})"),
        json("line\nbreaks\tand \"quotes\" \\ / \x01\x1f\x7f"),
        json(std::string("nul\0inside", 10)),
        json::array({1e300, -0.0, 5e-324, 1.0, 100.0, std::numeric_limits<uint64_t>::max(),
                     std::numeric_limits<int64_t>::min(), true, false, nullptr}),
        json{{"\xF0\x9F\x98\x80 key", {{"inner", json::array({json::object(), json::array()})}}}},
        json(""),
    };
    for (const json& v : cases) EXPECT_EQ(Written(v), LibraryText(v)) << v.dump();

    RandomDocuments random(7);
    for (int i = 0; i < 500; ++i) {
        const json v = random.value(0);
        ASSERT_EQ(Written(v), LibraryText(v)) << "random document " << i;
    }
}

TEST(JsonTextTest, LongStringsWithAnEscapeAnywhereAsTheLibrary) {
    // Base64-like runs with one byte that needs care at every offset of the
    // first words, and the plain bytes next to those the writer escapes.
    const std::string run = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldY";
    for (const std::string& special : {std::string("\n"), std::string("\""), std::string("\\"),
                                      std::string(1, '\0'), std::string("\x1f"), std::string(" "),
                                      std::string("!"), std::string("\x7f"), std::string("\xC3\xA9")}) {
        // Moves the special byte through the first 16 positions and two more, so it falls on each
        // place within a block of eight and on the borders between blocks.
        for (std::size_t at = 0; at <= 17; ++at) {
            std::string text = run;
            text.insert(at, special);
            const json value = {{"data", text}};
            const std::string written = Written(value);
            ASSERT_EQ(written, LibraryText(value)) << at;
            // Plain equality is enough here, as the documents hold no numbers whose kinds could
            // differ.
            ASSERT_EQ(Read(written), LibraryRead(written)) << at;
        }
    }
}

TEST(JsonTextTest, RefusesToWriteInvalidUtf8AsTheLibraryDoes) {
    // In turn: a byte that never occurs in UTF-8, a sequence cut short, an encoded surrogate, an
    // overlong form of the slash, and a value above U+10FFFF.
    for (const char* bad : {"\xFF", "a\xC3", "\xED\xA0\x80", "\xC0\xAF", "ok \xF5\x80\x80\x80"}) {
        EXPECT_THROW(Written(json{{"k", bad}}), json::type_error) << bad;
        // Keys go through the same check as values, so bad bytes must be refused in both places.
        EXPECT_THROW(Written(json{{bad, 1}}), json::type_error) << bad;
    }
}

TEST(JsonTextTest, ReadsEveryTextAsTheLibraryDoes) {
    // Several cases sit on a border: 18446744073709551615 still fits an unsigned 64-bit integer
    // and one more becomes a floating-point number, as does one below the smallest signed value.
    // 1e400 is out of range and refused. Of a repeated key the last value stays.
    const char* const cases[] = {
        // values and spacing
        "0", "-0", "1", "-1", "18446744073709551615", "18446744073709551616", "-9223372036854775808",
        "-9223372036854775809", "0.5", "-0.0", "1e5", "1E+5", "1e-5", "2.5e-3", "1e400", "-1e400", "1e-400",
        "4.9e-324", "123456789012345678901234567890", " \t\r\n[ 1 , 2 ]\n ", "true", "false", "null", "{}", "[]",
        R"({"a":1,"a":2})", R"({"b":{"a":[1,{"c":null}]}})", R"("\u00e9\ud83d\ude00\u0000\/\b\f\n\r\t\"\\")",
        "\"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\xEF\xBF\xBF\"",
        // refused
        "", " ", "01", "-", "+1", "1.", ".5", "1e", "1e+", "0x10", "NaN", "Infinity", "tru", "nul", "truex",
        "[1,]", "[,1]", "{\"a\"}", "{\"a\":}", "{\"a\":1,}", "{a:1}", "{'a':1}", "[1 2]", "{} {}", "[", "]",
        "\"open", "\"\\x\"", "\"\\u12\"", "\"\\u12G4\"", "\"\\ud83d\"", "\"\\ude00\"", "\"\\ud83d\\u0041\"",
        "\"tab\there\"", "\"\x01\"", "\"\x80\"", "\"\xC0\xAF\"", "\"\xC1\xBF\"", "\"\xE0\x80\xAF\"",
        "\"\xED\xA0\x80\"", "\"\xF0\x80\x80\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xF5\x80\x80\x80\"", "\"\xC3\"",
        "\"\xE4\xB8\"", "\"ends in a backslash\\", "[\"a\\\\\"", "[1] /* comment */", "// comment\n1", "\xEF\xBB\xBF[1]",
    };
    for (const char* text : cases) ExpectReadsAsTheLibrary(text, "case");
    // The explicit lengths carry the NUL into the text: 7 covers all of ["a\0b"], and the 4 below
    // is [1] plus its NUL.
    ExpectReadsAsTheLibrary(std::string("[\"a\0b\"]", 7), "nul in a string");
    ExpectReadsAsTheLibrary(std::string("[1]\0", 4), "nul after the value");
    ExpectReadsAsTheLibrary(std::string("[1] \0 junk", 10), "junk after a nul");

    RandomDocuments random(11);
    for (int i = 0; i < 400; ++i) {
        // The text comes from the library, not from the writer under test, so an error in the
        // writer cannot hide one in the reader.
        const std::string text = LibraryText(random.value(0));
        ExpectReadsAsTheLibrary(text, "random document " + std::to_string(i));
        // Each of the ten edits starts from the undamaged text, so they do not add up. Some
        // results are still valid JSON, so both agreement on a value and agreement on a refusal
        // get tested.
        for (int m = 0; m < 10; ++m) ExpectReadsAsTheLibrary(random.mutated(text), "mutation of " + std::to_string(i));
    }
}

TEST(JsonTextTest, RefusesNestingBeyondTheDepthItIsGiven) {
    const auto nested = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
    const auto read = [](const std::string& t, int maxDepth) { return ReadJsonText(t.data(), t.data() + t.size(), maxDepth); };
    // Four brackets stand at depths 0 to 3, so the innermost just meets the limit. A fifth would
    // be at depth 4.
    EXPECT_NO_THROW(read(nested(4), 3));  // the outermost container is depth 0
    EXPECT_THROW(read(nested(5), 3), std::length_error);
    // Objects count like arrays: the outermost is depth 0 and the empty one under "d" is depth 4.
    EXPECT_THROW(read("{\"a\":{\"b\":{\"c\":{\"d\":{}}}}}", 3), std::length_error);
}

}  // namespace
}  // namespace vxai::net::detail
