#pragma once
// The text form of project files: indent of two spaces, one member per line,
// keys in ascending byte order, non-ASCII characters as raw UTF-8, no
// trailing newline. The text equals Python's
//   json.dumps(value, indent=2, sort_keys=True, ensure_ascii=False)
// byte for byte, numbers included (floating-point numbers in Python's repr:
// shortest round-trip digits, exponent form below 1e-4 and from 1e16 up),
// except that arrays and objects nested 16 levels deep or more are written on
// one line (as json.dumps writes them without indent), so that the text of a
// deeply nested value grows with its size only.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vxai {

// Throws nlohmann::json::type_error (316) for a text that is not valid UTF-8.
// A non-finite number is written as null, as the JSON library does.
// A value nested deeper than kMaxJsonNesting (Shared/Json.h) throws
// other_error 501, so that every text written reads back. A node made by
// CompactJsonNode is written as the value its text holds.
std::string ToProjectJsonText(const nlohmann::json& value);
// The same text made while it is written, never held whole: handed in parts
// of about 1 MB to `write`, which answers false once writing has failed (the
// writing stops there, and the answer is false). The same exceptions.
bool WriteProjectJsonText(const nlohmann::json& value, const std::function<bool(std::string_view)>& write);

// A value kept as its compact JSON text (as the JSON library dumps it: no
// blanks, keys in byte order, valid UTF-8), put into a tree that only goes to
// ToProjectJsonText: the text is written as its value is, without building
// the value. Elsewhere the node is a binary value.
nlohmann::json CompactJsonNode(std::string_view compactText);
bool IsCompactJsonNode(const nlohmann::json& node);
// How many arrays and objects are nested in the node's value, itself included.
int CompactJsonNesting(const nlohmann::json& node);

// Reads an unsigned 64-bit integer of a project file: any JSON number whose
// value cut toward zero is in range, a negative integer wrapping as the writer
// of hashes has it; type_error 302 for any other value, out_of_range 406 for a
// number outside both ranges.
void ReadWrappingUint64(const nlohmann::json& j, uint64_t& v);

}  // namespace vxai
