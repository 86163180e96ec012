#include "Util/Base64.h"

#include "Util/checked_int_cast.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace vxai {
namespace {

constexpr char base64EncodingTable[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::size_t kBytesPerLine = 57;  // 76 characters

constexpr std::array<std::int8_t, 256> MakeDecodingTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& v : table) v = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(base64EncodingTable[i])] = std::int8_t(i);
    return table;
}
constexpr auto kDecodingTable = MakeDecodingTable();

inline void EncodeGroup(const std::byte* in, char* out) {
    const auto a = std::uint32_t(in[0]), b = std::uint32_t(in[1]), c = std::uint32_t(in[2]);
    const std::uint32_t v = a << 16 | b << 8 | c;
    out[0] = base64EncodingTable[(v >> 18) & 63];
    out[1] = base64EncodingTable[(v >> 12) & 63];
    out[2] = base64EncodingTable[(v >> 6) & 63];
    out[3] = base64EncodingTable[v & 63];
}

// `lines` whole lines of `in` at `out`; the character after them.
char* EncodeLines(const std::byte* in, std::size_t lines, char* out) {
    for (std::size_t l = 0; l < lines; ++l, in += kBytesPerLine) {
        for (std::size_t g = 0; g < kBytesPerLine; g += 3, out += 4) EncodeGroup(in + g, out);
        *out++ = '\n';
    }
    return out;
}

}  // namespace

std::size_t base64EncodedSize(std::size_t n) {
    const std::size_t tail = n % 3;
    return 4 * (n / 3 + (tail ? 1 : 0)) + n / kBytesPerLine + (tail ? 0 : 1);
}

void base64encodeLinesTo(std::span<const std::byte> bytes, char* out) {
    EncodeLines(bytes.data(), bytes.size() / kBytesPerLine, out);
}

void base64encodeTo(std::span<const std::byte> bytes, char* out) {
    const std::size_t n = bytes.size();
    const std::size_t tail = n % 3;
    const std::byte* in = bytes.data();
    out = EncodeLines(in, n / kBytesPerLine, out);
    std::size_t done = n / kBytesPerLine * kBytesPerLine;
    for (; n - done >= 3; done += 3, out += 4) EncodeGroup(in + done, out);
    if (tail == 0) {
        *out = '\n';  // even after a full line: the last line is then empty
    } else {
        const std::byte rest[3] = {in[done], tail == 2 ? in[done + 1] : std::byte{0}, std::byte{0}};
        EncodeGroup(rest, out);
        if (tail == 1) out[2] = '=';
        out[3] = '=';
    }
}

std::string base64encode(std::span<const std::byte> bytes) {
    // The encoded length must fit a 32-bit int: 1,610,612,735 input bytes at most.
    checked_int_cast<std::int32_t>(std::uint64_t{bytes.size()} * 4 / 3);
    std::string text(base64EncodedSize(bytes.size()), '\0');
    base64encodeTo(bytes, text.data());
    return text;
}

bool Base64Decoder::feed(std::string_view text, std::vector<std::byte>& bytes) {
    if (_ended) return false;
    const char* p = text.data();
    const char* nul = static_cast<const char*>(std::memchr(p, '\0', text.size()));
    const char* const end = nul ? nul : p + text.size();
    const std::size_t start = bytes.size();
    bytes.resize(start + std::size_t(end - p) / 4 * 3 + 3);
    std::byte* out = bytes.data() + start;
    const auto put = [&out](std::uint32_t v) {
        out[0] = std::byte(v >> 16);
        out[1] = std::byte(v >> 8);
        out[2] = std::byte(v);
        out += 3;
    };
    std::uint32_t acc = _acc;
    int count = _count;
    while (p != end) {
        if (count == 0) {
            // Whole groups of four alphabet characters at once, up to the next
            // line end or anything else that is skipped.
            while (end - p >= 4) {
                const int a = kDecodingTable[static_cast<unsigned char>(p[0])];
                const int b = kDecodingTable[static_cast<unsigned char>(p[1])];
                const int c = kDecodingTable[static_cast<unsigned char>(p[2])];
                const int d = kDecodingTable[static_cast<unsigned char>(p[3])];
                if ((a | b | c | d) < 0) break;
                put(std::uint32_t(a) << 18 | std::uint32_t(b) << 12 | std::uint32_t(c) << 6 | std::uint32_t(d));
                p += 4;
            }
            if (p == end) break;
        }
        const int v = kDecodingTable[static_cast<unsigned char>(*p++)];
        if (v < 0) continue;  // line ends, spaces, padding, anything else
        acc = acc << 6 | std::uint32_t(v);
        if (++count == 4) {
            put(acc);
            acc = 0;
            count = 0;
        }
    }
    _acc = acc;
    _count = count;
    _ended = nul != nullptr;
    bytes.resize(std::size_t(out - bytes.data()));
    return !_ended;
}

void Base64Decoder::finish(std::vector<std::byte>& bytes) {
    // A short final group: its leftover low bits are dropped unchecked.
    if (_count == 3) {
        bytes.push_back(std::byte(_acc >> 10));
        bytes.push_back(std::byte(_acc >> 2));
    } else if (_count == 2) {
        bytes.push_back(std::byte(_acc >> 4));
    }
    _acc = 0;
    _count = 0;
}

std::vector<std::byte> base64decode(std::string_view text) {
    std::vector<std::byte> bytes;
    Base64Decoder decoder;
    (void)decoder.feed(text, bytes);
    decoder.finish(bytes);
    return bytes;
}

}  // namespace vxai
