#pragma once
// The JSON text of message bodies, written and read without the library's
// character-at-a-time serializer and lexer: a match request or result carries
// two or three full-HD pictures as base64 strings of several megabytes, and
// those dominated the cost of a message. Both sides keep the library's forms
// byte for byte and value for value:
//  - AppendJsonText writes what value.dump(0, ' ', false, strict) writes
//    (newline after every element, no indent, keys in the object's order, raw
//    UTF-8, control characters escaped) and throws the library's type_error on
//    a string that is not valid UTF-8;
//  - ReadJsonText reads what nlohmann::json::parse accepts with comments off
//    and refuses the rest: the same value kinds for numbers, the last of
//    duplicate keys, UTF-8 checked in strings, a leading byte-order mark
//    passed over, a NUL byte after the value taken for the end. It also
//    refuses nesting deeper than maxDepth + 1 containers (the top-level
//    container is depth 0).
// Errors are thrown as std::exception; their text says what and where.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

namespace vxai::net::detail {

void AppendJsonText(const nlohmann::json& value, std::vector<uint8_t>& out);

nlohmann::json ReadJsonText(const char* begin, const char* end, int maxDepth);

}  // namespace vxai::net::detail
