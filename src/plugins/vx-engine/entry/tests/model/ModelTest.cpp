// The effect's value model and text codecs on their own: the 220-byte record
// and its JSON form, the resource directory's binary and JSON forms, the
// UTF-16 text codec and the configuration failure message.

#include "VXEntry/ArbCodecs.h"
#include "VXEntry/Effect.h"
#include "VXEntry/VXx.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <limits>

namespace vxai::vxengine {
namespace {

// The two texts differ only in their last digit, so a comparison that stopped short would confuse
// them.
constexpr char kA[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0001";
constexpr char kB[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0002";

TEST(Parameters, DefaultRecordIsTheEmptyObject) {
    const VXx::Parameters p;
    EXPECT_TRUE(p.is_identity());
    EXPECT_EQ(VXx::to_json(p), "{}");
    EXPECT_EQ(VXx::as_json(p), 2u);
    char buffer[3];
    EXPECT_EQ(VXx::to_json(p, buffer, 3), 2u);
    EXPECT_STREQ(buffer, "{}");
    EXPECT_EQ(VXx::to_json(p, buffer, 2), 0u);  // no room for the NUL
    VXx::Parameters back;
    // A value other than the default shows whether parsing "{}" resets the record or leaves it
    // alone.
    back.lookBlend = 0.25f;
    ASSERT_TRUE(VXx::from_json("{}", back));
    EXPECT_EQ(back.lookBlend, 0.25f);  // absent keys leave fields
    // The unused UUID bytes are zero.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&p);
    // These offsets pin the record's layout: bytes 146 to 182 are one 37-byte text field, and 109
    // + 36 = 145 is the closing NUL of the field before it.
    for (std::size_t i = 146; i < 183; ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(bytes[109 + 36], 0);
}

TEST(Parameters, AnyDifferenceWritesAllKeysAndParsesBack) {
    VXx::Parameters p;
    // One changed field is enough to leave the short form; the other 21 keys are then written with
    // their defaults.
    p.gamutEnabled = 1;
    const auto j = nlohmann::json::parse(VXx::to_json(p));
    EXPECT_EQ(j.size(), 22u);
    EXPECT_EQ(j["gt"], 1);
    EXPECT_EQ(j["li"].size(), 4u);
    EXPECT_EQ(j["ui"], "BFE35400-B3CB-491B-AADC-EE5D980C1A5D");
    p.temperature = -300;
    p.gain.red = 1.25f;
    // The 37 bytes are the 36 characters and the NUL of the array.
    std::memcpy(p.lookUUID, kA, 37);
    VXx::Parameters back;
    ASSERT_TRUE(VXx::from_json(VXx::to_json(p), back));
    EXPECT_TRUE(back == p);
    // The first text is valid JSON but not an object, the second is not JSON at all; both are
    // refused.
    EXPECT_FALSE(VXx::from_json("[]", back));
    EXPECT_FALSE(VXx::from_json("{", back));
}

TEST(Parameters, UUIDFieldsTakeOnlyUUIDTexts) {
    // The texts are one byte too short, one too long, 34 valid characters plus a two-byte letter
    // (36 bytes, but not hex), 36 characters that take 68 bytes, and 36 bytes with dashes where
    // digits belong. Each must leave the default in place, as must the number given for "ul".
    for (const std::string& text : {std::string(35, 'A'), std::string(kA) + "0", std::string("5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B00") + "\xC3\xA9",
                                    std::string("éééééééé-éééé-éééé-éééé-éééééééééééé"), std::string(36, '-')}) {
        VXx::Parameters p;
        ASSERT_TRUE(VXx::from_json(nlohmann::json{{"ui", text}, {"ul", 5}}.dump(), p));
        EXPECT_STREQ(p.idtUUID, "BFE35400-B3CB-491B-AADC-EE5D980C1A5D") << text;
        EXPECT_STREQ(p.lookUUID, "");
    }
    VXx::Parameters p;
    // Good and bad values share one object to show that a bad one costs only its own key.
    ASSERT_TRUE(VXx::from_json(nlohmann::json{{"ui", kB}, {"ct", 1e300}, {"cs", "x"}, {"lb", 0.5}}.dump(), p));
    EXPECT_STREQ(p.idtUUID, kB);
    EXPECT_EQ(p.temperature, 0);  // beyond the integer's range: left
    EXPECT_EQ(p.saturation, 1.0f);
    EXPECT_EQ(p.lookBlend, 0.5f);
}

// Numbers past float's range once became infinity in the record and null in
// its JSON form, which read back as 0: they take the largest float instead.
TEST(Parameters, NumbersPastFloatRangeStayFinite) {
    VXx::Parameters p;
    // The largest float is about 3.4e38, so 1e39 is just past it and 1e300 far past it; both must
    // land on the same limit.
    ASSERT_TRUE(VXx::from_json(R"({"pm": 1e39, "py": -1e39, "li": {"r": 1e300}, "lb": 0.5})", p));
    constexpr float kLargest = std::numeric_limits<float>::max();
    float magenta = 0;  // the record's bytes as saved projects hold them
    // Eight floats of four bytes come first, which puts this one at offset 32. Reading the raw
    // bytes checks the stored layout as well as the value.
    std::memcpy(&magenta, reinterpret_cast<const unsigned char*>(&p) + 32, 4);
    EXPECT_EQ(magenta, kLargest);
    EXPECT_EQ(p.printerYellow, -kLargest);
    EXPECT_EQ(p.lift.red, kLargest);
    EXPECT_EQ(p.lookBlend, 0.5f);
    const auto j = nlohmann::json::parse(VXx::to_json(p));
    for (const auto* value : {&j["pm"], &j["py"], &j["li"]["r"]}) {
        ASSERT_TRUE(value->is_number()) << j.dump();
        EXPECT_EQ(std::abs(value->get<double>()), double(kLargest));
    }
    VXx::Parameters back;
    // The limit is exact as a double, so writing and reading it again must give an equal record
    // with no rounding.
    ASSERT_TRUE(VXx::from_json(VXx::to_json(p), back));
    EXPECT_TRUE(back == p);
}

TEST(Parameters, BytesAfterAUUIDsEndDoNotCount) {
    VXx::Parameters a, b;
    // The field is empty, so its NUL is at index 0 and index 5 lies behind the end. Changing index
    // 0 below alters the text itself.
    b.lookUUID[5] = 'x';  // behind the NUL of the empty text
    EXPECT_TRUE(a == b);
    b.lookUUID[0] = 'x';
    EXPECT_FALSE(a == b);
}

TEST(ResourceDirectory, BinaryFormsRoundTrip) {
    VXx::ResourceDirectory dir;
    // Thirty-two characters are a UUID without its dashes, which add refuses by length.
    EXPECT_FALSE(dir.add(std::string(32, 'A'), "n", "p"));
    EXPECT_TRUE(dir.add(kA, "Look A", "/a/A.x01"));
    EXPECT_TRUE(dir.add(kB, "B", "/b.x01"));
    // Adding the same UUID again replaces the entry, so the size stays 2 and the byte count below
    // uses "B2" and "/b2.x01": 5 + 53 + 48 = 106.
    EXPECT_TRUE(dir.add(kB, "B2", "/b2.x01"));
    EXPECT_EQ(dir.size(), 2u);
    EXPECT_EQ(dir.bytes(), 5u + (36 + 6 + 8 + 3) + (36 + 2 + 7 + 3));
    std::vector<char> buf(dir.bytes());
    ASSERT_TRUE(dir.write(buf.data(), buf.size()));
    EXPECT_EQ(buf[0], '2');
    VXx::ResourceDirectory back;
    ASSERT_TRUE(back.read(buf.data(), buf.size()));
    EXPECT_EQ(back.uuids(), dir.uuids());
    EXPECT_EQ(back.path(kB), "/b2.x01");
    EXPECT_THROW((void)back.name("nope"), std::out_of_range);
    EXPECT_FALSE(dir.write(buf.data(), buf.size() - 1));  // the last entry does not fit
    EXPECT_FALSE(dir.write(buf.data(), 4));

    VXx::ResourceDirectory empty;
    char header[5];
    ASSERT_TRUE(empty.write(header, 5));
    // The explicit length of 5 is needed because the literal contains NULs, at which a plain
    // conversion would stop.
    EXPECT_EQ(std::string(header, 5), std::string("2\0\0\0\5", 5));
}

TEST(ResourceDirectory, TruncatedFormsStopAtTheirLastWholeEntry) {
    std::string one = "1";
    // The NULs are appended as single characters; a string literal holding just a NUL would append
    // nothing.
    one += std::string(kA) + '\0' + "A" + '\0' + "/a.x01" + '\0';
    one += std::string(kB) + '\0' + "B" + '\0' + "/b";  // the last path lacks its NUL
    VXx::ResourceDirectory dir;
    EXPECT_FALSE(dir.read(one.data(), one.size()));
    EXPECT_EQ(dir.uuids(), (std::set<std::string>{kA}));
    // A declared length beyond the buffer: no entries.
    std::string two = std::string("2\0\0\1\0", 5) + kA + '\0' + "A" + '\0' + "/a" + '\0';
    VXx::ResourceDirectory none;
    EXPECT_TRUE(none.read(two.data(), two.size()));
    EXPECT_EQ(none.size(), 0u);
    // Another first byte, or an empty buffer: nothing.
    EXPECT_TRUE(none.read("3abc", 4));
    EXPECT_TRUE(none.read(nullptr, 0));
    EXPECT_EQ(none.size(), 0u);
}

TEST(ResourceDirectory, WriterStopsAtItsCapacity) {
    // Room for the header and 40 bytes more, which ends inside the entry's second text.
    char buf[5 + 40];
    VXx::ResourceDirectoryWriter w(buf, sizeof buf);
    EXPECT_EQ(w.size(), 5u);
    EXPECT_FALSE(w.append(kA, "name", "path"));  // 36 + 1 + 3 bytes fit, then no more
    // The header counts the cut entry too, so it declares the full 45 bytes.
    EXPECT_EQ(w.size(), sizeof buf);
    VXx::ResourceDirectoryIterator it(buf, sizeof buf);
    // Bytes remain, so the walk is not done, and 40 is enough for a UUID with its NUL. The search
    // for the name's NUL is what fails, which leaves the entry incomplete.
    EXPECT_FALSE(it.done());
    EXPECT_FALSE(it.complete());
    EXPECT_EQ(it.uuid(), nullptr);
}

TEST(ResourceDirectory, ReaderFindsByTheUUIDsBytes) {
    std::string form = "1";
    // Stored in lower case while the search uses the upper-case kA, so a match proves that bytes
    // are compared.
    form += std::string("5b7e0c1a-0d6a-4f0b-9c11-2e4d6a8b0001") + '\0' + "A" + '\0' + "/a" + '\0';
    // This text has the right 36 characters but is not hex, so the entry is read as complete and
    // only its UUID fails to parse.
    form += std::string("not-a-uuid-at-all-not-a-uuid-at-all!") + '\0' + "X" + '\0' + "/x" + '\0';
    form += std::string(kB) + '\0' + "B" + '\0' + "/b" + '\0';
    VXx::ResourceDirectoryReader reader(form.data(), form.size());
    EXPECT_STREQ(reader.name(*VXx::ParseUUID16(kA)), "A");  // case does not matter
    EXPECT_STREQ(reader.path(*VXx::ParseUUID16(kA)), "/a");
    EXPECT_FALSE(reader.has(*VXx::ParseUUID16(kB)));  // behind an unparsable entry
    EXPECT_EQ(reader.name(*VXx::ParseUUID16(kB)), nullptr);
}

TEST(ResourceDirectory, JSONForm) {
    VXx::ResourceDirectory dir;
    // The second element has a number for "u"; it is skipped and the call still succeeds.
    ASSERT_TRUE(VXx::from_json(std::string(R"([{"u":")") + kA + R"(","n":"A","p":"/x/a.x01"},{"u":5,"n":"x","p":"y"}])", dir));
    EXPECT_EQ(dir.size(), 1u);
    // Keys come out in alphabetical order, n before p before u, and not in the order they were
    // given.
    EXPECT_EQ(VXx::to_json(dir), std::string(R"([{"n":"A","p":"/x/a.x01","u":")") + kA + R"("}])");  // "/" unescaped
    EXPECT_FALSE(VXx::from_json(std::string(R"([{"u":")") + kB + R"(","n":"B","p":"b"},7])", dir));
    EXPECT_EQ(dir.size(), 2u);  // entries before the bad element stay
    EXPECT_FALSE(VXx::from_json("{}", dir));
}

TEST(TextCodec, UTF16Texts) {
    const std::string text = "Größe 🎞";
    const auto u16 = Utf8ToUtf16(text.data(), text.size());
    ASSERT_TRUE(u16);
    // Six characters take one unit each and the last takes two, which makes 8 units or 16 bytes.
    // The same text is 12 bytes in UTF-8.
    EXPECT_EQ(u16->size(), 8u);  // the film frame is a surrogate pair
    std::vector<char> bytes(u16->size() * 2);
    // The lengths passed in count the closing NUL, but the UTF-16 form has none: 13 bytes in, 16
    // out. Going back, sizeString adds the NUL again.
    EXPECT_EQ(VXAEString::sizeFromString(text.c_str(), text.size() + 1), bytes.size());
    ASSERT_TRUE(VXAEString::fromString(text.c_str(), text.size() + 1, bytes.data(), bytes.size()));
    EXPECT_FALSE(VXAEString::fromString(text.c_str(), text.size() + 1, bytes.data(), bytes.size() - 1));
    EXPECT_EQ(GetArbNSStringFromFlat(bytes.data(), bytes.size()), text);
    EXPECT_EQ(VXAEString::sizeString(bytes.data(), bytes.size()), text.size() + 1);
    std::vector<char> out(text.size() + 1);
    EXPECT_TRUE(VXAEString::outString(bytes.data(), bytes.size(), out.data(), out.size()));
    EXPECT_STREQ(out.data(), text.c_str());
    EXPECT_FALSE(VXAEString::outString(bytes.data(), bytes.size(), out.data(), out.size() - 1));
    EXPECT_FALSE(Utf8ToUtf16("\xC3", 1));      // cut short
    EXPECT_FALSE(Utf8ToUtf16("\xC0\xAF", 2));  // overlong
    // One byte is half a UTF-16 unit, so there is no text to give.
    EXPECT_EQ(GetArbNSStringFromFlat("a", 1), "");
    // In little-endian order these bytes are 0xD800, a high surrogate without its partner, which
    // is replaced by U+FFFD.
    const char lone[] = {'\x00', '\xD8'};
    EXPECT_EQ(Utf16LEToUtf8(lone, 2), "\xEF\xBF\xBD");
    // The default is a 36-character UUID text at two bytes each, 72 in all, so 71 must be refused.
    char def[72];
    EXPECT_FALSE(VXAEString::outDefault(50, def, 71));
    ASSERT_TRUE(VXAEString::outDefault(50, def, 72));
    EXPECT_EQ(GetArbNSStringFromFlat(def, 72), "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(VXAEString::sizeDefault(54), 0u);
    EXPECT_EQ(VXAEString::sizeDefault(49), 72u);
}

TEST(RenderStageMessage, LongStageNamesAreLeftOut) {
    VXAiFxError error;
    error.failedRenderStage = "Show Look";
    EXPECT_EQ(RenderStageMessage(error), "VX Engine could not open a required X01 file (Show Look).");
    error.failedRenderStage = std::string(206, 's');  // 44 + 2 + 206 + 1 = 253 characters
    EXPECT_EQ(RenderStageMessage(error).size(), 254u);
    // One letter more drops the name whole, with its parentheses, instead of cutting it short.
    error.failedRenderStage = std::string(207, 's');
    EXPECT_EQ(RenderStageMessage(error), "VX Engine could not open a required X01 file.");
    // With no error given, the message is the same as for a name that was left out.
    EXPECT_EQ(RenderStageMessage(std::nullopt), "VX Engine could not open a required X01 file.");
}

}  // namespace
}  // namespace vxai::vxengine
