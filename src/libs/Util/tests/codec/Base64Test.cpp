#include "Util/Base64.h"

#include "CodecTestUtil.h"

#include <gtest/gtest.h>

namespace vxai {
namespace {

using namespace codectest;

// RFC 4648 section 10 vectors, with our line rule: a final line feed only when
// the length is a multiple of 3.
struct Vector {
    const char* plain;
    const char* encoded;
};
constexpr Vector kRfc4648[] = {
    {"", "\n"},        {"f", "Zg=="},         {"fo", "Zm8="},          {"foo", "Zm9v\n"},
    {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy\n"},
};

TEST(Base64Test, Rfc4648Vectors) {
    for (const auto& v : kRfc4648) {
        EXPECT_EQ(base64encode(FromString(v.plain)), v.encoded) << v.plain;
        EXPECT_EQ(ToString(base64decode(v.encoded)), v.plain) << v.plain;
    }
}

struct LineCase {
    std::size_t length;
    std::size_t encodedSize;
    std::vector<std::size_t> lineLengths;  // split at '\n'; the last entry follows the last '\n'
};

TEST(Base64Test, LinesOf76Characters) {
    const LineCase cases[] = {
        {3, 5, {4, 0}},       {2, 4, {4}},          {1, 4, {4}},
        {55, 76, {76}},       {56, 76, {76}},       {57, 78, {76, 0, 0}},
        {58, 81, {76, 4}},    {114, 155, {76, 76, 0, 0}},
        {171, 232, {76, 76, 76, 0, 0}}, {172, 235, {76, 76, 76, 4}},
    };
    for (const auto& c : cases) {
        const Bytes data = RandomBytes(c.length, std::uint32_t(c.length));
        const std::string text = base64encode(data);
        EXPECT_EQ(text.size(), c.encodedSize) << c.length;
        std::vector<std::size_t> lines;
        std::size_t start = 0;
        for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(nl - start);
        lines.push_back(text.size() - start);
        EXPECT_EQ(lines, c.lineLengths) << c.length;
        EXPECT_EQ(text.find('\r'), std::string::npos);
        EXPECT_EQ(base64decode(text), data) << c.length;
    }
    EXPECT_EQ(base64encode(RandomBytes(56, 1)).back(), '=');
    EXPECT_EQ(base64encode(RandomBytes(55, 1)).substr(74), "==");
}

TEST(Base64Test, DecodeSkipsEverythingOutsideTheAlphabet) {
    const std::string plain = "any carnal pleasure, and more";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"plain", "YW55IGNhcm5hbCBwbGVhc3VyZSwgYW5kIG1vcmU="},
        {"wrapped at 8", "YW55IGNh\ncm5hbCBw\nbGVhc3Vy\nZSwgYW5k\nIG1vcmU=\n"},
        {"windows line ends", "YW55IGNhcm5hbCBw\r\nbGVhc3VyZSwgYW5kIG1vcmU=\r\n"},
        {"spaces and tabs", " YW55 IGNh\tcm5hbCBwbGVhc3VyZSwgYW5kIG1vcmU = "},
        {"padding inside", "YW55=IGNhcm5hbCBwbGVhc3VyZSwgYW5kIG1vcmU"},
        {"url-safe and high bytes are noise", "YW55-_IGNhcm5hbCBwbGVhc3VyZSwgYW5kIG1vcmU\xC3\xA9"},
    };
    for (const auto& c : cases) EXPECT_EQ(ToString(base64decode(c.text)), plain) << c.name;

    EXPECT_TRUE(base64decode("").empty());
    EXPECT_TRUE(base64decode("\n").empty());
    EXPECT_TRUE(base64decode("==== \n -_").empty());
    EXPECT_TRUE(base64decode("Z").empty()) << "a lone character gives nothing";
}

TEST(Base64Test, NoiseAtEveryOffsetOfAGroupIsSkipped) {
    // A character outside the alphabet at each place of the first groups,
    // and runs of them, wherever a group of four is split.
    const std::string plain = "any carnal pleasure, and more";
    const std::string text = "YW55IGNhcm5hbCBwbGVhc3VyZSwgYW5kIG1vcmU=";
    for (const char* noise : {"\n", "=", "\r\n", " \t ", "\xC3\xA9", "-_"}) {
        for (std::size_t at = 0; at <= 13; ++at) {
            std::string noisy = text;
            noisy.insert(at, noise);
            EXPECT_EQ(ToString(base64decode(noisy)), plain) << at << " " << noise;
        }
    }
}

TEST(Base64Test, DecodeStopsAtNul) {
    std::string text = "Zm9v";
    text.push_back('\0');
    text += "YmFy";
    EXPECT_EQ(ToString(base64decode(text)), "foo");
}

TEST(Base64Test, PaddingDoesNotEndAGroup) {
    // "Zg==" + "Zg==" reads as the group "ZgZg": 3 bytes, not "ff".
    EXPECT_EQ(base64decode("Zg==Zg=="), (Bytes{std::byte{0x66}, std::byte{0x06}, std::byte{0x60}}));
}

TEST(Base64Test, RoundTripsAllByteValues) {
    Bytes all(256 * 3 + 1);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = std::byte(i * 37 + i / 256);
    for (std::size_t n = 0; n < all.size(); n += 7) {
        const Bytes part(all.begin(), all.begin() + std::ptrdiff_t(n));
        EXPECT_EQ(base64decode(base64encode(part)), part) << n;
    }
}

}  // namespace
}  // namespace vxai
