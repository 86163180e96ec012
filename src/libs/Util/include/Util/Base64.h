#pragma once
// Base64 (RFC 4648 section 4 alphabet, "=" padding) for bytes that travel
// inside XML and JSON. Other programs read this text, so its shape is fixed:
//  - every complete run of 57 input bytes is a 76-character line plus "\n";
//  - the last line holds the remaining 0..56 bytes; it ends in "\n" when the
//    input length is a multiple of 3, else in "=" or "==" with no "\n".
// So an empty input encodes to "\n" and 57 bytes to 76 characters, "\n", "\n".

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vxai {

// Inputs above 1,610,612,735 bytes are a fatal assertion.
[[nodiscard]] std::string base64encode(std::span<const std::byte> bytes);

// The length of base64encode's text of `size` bytes.
[[nodiscard]] std::size_t base64EncodedSize(std::size_t size);
// base64encode's text of `bytes`, written at `out` (base64EncodedSize characters).
void base64encodeTo(std::span<const std::byte> bytes, char* out);
// The lines of `bytes`, a whole number of 57-byte lines, written at `out`
// without the empty last line base64encode ends them with (77 characters a
// line): the start of a longer text cut at a line end, which can be written
// at once beside the rest.
void base64encodeLinesTo(std::span<const std::byte> bytes, char* out);

// Never fails: every character outside the alphabet (line ends, spaces, "=",
// "-", "_", non-ASCII) is skipped, and reading stops at the first NUL. A
// final group of 3 or 2 characters gives 2 or 1 bytes, a lone character none.
// Padding does not end a group, so two concatenated padded texts do not
// decode to the concatenation of their bytes.
[[nodiscard]] std::vector<std::byte> base64decode(std::string_view text);

// base64decode over a text handed on in parts: the parts' bytes appended to
// `bytes` as they come, then finish() for the final short group. The parts
// together decode as base64decode of their concatenation (a NUL ends the text:
// feed answers false from then on and takes nothing more).
class Base64Decoder {
public:
    bool feed(std::string_view text, std::vector<std::byte>& bytes);
    void finish(std::vector<std::byte>& bytes);

private:
    std::uint32_t _acc = 0;
    int _count = 0;
    bool _ended = false;
};

}  // namespace vxai
