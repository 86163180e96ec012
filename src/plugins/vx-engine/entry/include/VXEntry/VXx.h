#pragma once
// The effect's value model in plain, fixed-size form, independent of the
// host: one colour wheel, the whole grade of an effect instance as one packed
// 220-byte record (stored byte for byte in saved projects), and a table from
// look UUID to name and file path with a compact binary form and a JSON form
// (the text of the effect's "Directory" parameter).

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace VXx {

using Dictionary = nlohmann::json;

struct Wheel {
    float master;
    float red;
    float green;
    float blue;

    static const Wheel kIdentityLift;
    static const Wheel kIdentityGamma;
    static const Wheel kIdentityGain;
};
static_assert(sizeof(Wheel) == 16);

bool operator==(const Wheel& a, const Wheel& b);
Dictionary to_dictionary(const Wheel& wheel);
void from_dictionary(const Dictionary& dictionary, Wheel& wheel);

inline constexpr std::size_t kUUIDTextLength = 36;
using UUIDField = char[kUUIDTextLength + 1];

// Natural alignment gives the stored layout: no padding anywhere.
struct Parameters {
    float gamutRed = 1.0f;
    float gamutGreen = 1.0f;
    float gamutBlue = 1.0f;
    float printerLuma = 0.0f;
    float printerRed = 0.0f;
    float printerGreen = 0.0f;
    float printerBlue = 0.0f;
    float printerCyan = 0.0f;
    float printerMagenta = 0.0f;
    float printerYellow = 0.0f;
    Wheel lift = Wheel::kIdentityLift;
    Wheel gamma = Wheel::kIdentityGamma;
    Wheel gain = Wheel::kIdentityGain;
    float saturation = 1.0f;
    float contrast = 1.0f;
    float pivot = 0.4f;
    std::int32_t temperature = 0;
    float lookBlend = 1.0f;
    std::uint8_t gamutEnabled = 0;
    UUIDField idtUUID = "BFE35400-B3CB-491B-AADC-EE5D980C1A5D";
    UUIDField lookUUID = "";
    UUIDField odtUUID = "88181F53-F403-41D6-BC80-D199E01D0C62";

    bool is_identity() const;
};
static_assert(sizeof(Parameters) == 220);
static_assert(offsetof(Parameters, gamutRed) == 0);
static_assert(offsetof(Parameters, gamutGreen) == 4);
static_assert(offsetof(Parameters, gamutBlue) == 8);
static_assert(offsetof(Parameters, printerLuma) == 12);
static_assert(offsetof(Parameters, printerRed) == 16);
static_assert(offsetof(Parameters, printerGreen) == 20);
static_assert(offsetof(Parameters, printerBlue) == 24);
static_assert(offsetof(Parameters, printerCyan) == 28);
static_assert(offsetof(Parameters, printerMagenta) == 32);
static_assert(offsetof(Parameters, printerYellow) == 36);
static_assert(offsetof(Parameters, lift) == 40);
static_assert(offsetof(Parameters, gamma) == 56);
static_assert(offsetof(Parameters, gain) == 72);
static_assert(offsetof(Parameters, saturation) == 88);
static_assert(offsetof(Parameters, contrast) == 92);
static_assert(offsetof(Parameters, pivot) == 96);
static_assert(offsetof(Parameters, temperature) == 100);
static_assert(offsetof(Parameters, lookBlend) == 104);
static_assert(offsetof(Parameters, gamutEnabled) == 108);
static_assert(offsetof(Parameters, idtUUID) == 109);
static_assert(offsetof(Parameters, lookUUID) == 146);
static_assert(offsetof(Parameters, odtUUID) == 183);

// Every float, temperature, gamutEnabled equal; the UUIDs as NUL-terminated texts.
bool operator==(const Parameters& a, const Parameters& b);

// Set the field from the key when it holds a number; otherwise leave it.
void float_if(const Dictionary& d, const char* key, float& field);
void int_if(const Dictionary& d, const char* key, std::int32_t& field);
void bool_if(const Dictionary& d, const char* key, std::uint8_t& field);
// Set the field when the key holds a text of exactly 36 bytes in UUID form
// (hexadecimal digits in groups of 8-4-4-4-12); anything else, also a text
// of 36 characters whose UTF-8 form is longer, leaves it.
void uuid_if(const Dictionary& d, const char* key, UUIDField& field);

// The finite-value rule of the record: an infinity becomes the largest float
// of its sign, NaN the field's default. Records read from a saved project
// pass through it, and the JSON form is written from its result, so a value
// never turns into null (which would read back as nothing).
Parameters make_finite(const Parameters& parameters);

// "{}" for the default record; empty when serialisation fails.
std::string to_json(const Parameters& parameters);
std::size_t as_json(const Parameters& parameters);
// The text and a NUL; the text length, or 0 when size < length + 1.
std::size_t to_json(const Parameters& parameters, char* buffer, std::size_t size);
// False (record untouched) unless the text is a JSON object.
bool from_json(const char* text, std::size_t length, Parameters& parameters);
bool from_json(const std::string& text, Parameters& parameters);

// 16 bytes of a UUID text in 8-4-4-4-12 hexadecimal form (either case).
using UUID16 = std::array<std::uint8_t, 16>;
std::optional<UUID16> ParseUUID16(std::string_view text);

class ResourceDirectory {
public:
    struct Entry {
        std::string name;
        std::string path;
    };

    // False (nothing stored) unless the UUID text has 36 characters; an
    // existing entry's name and path are replaced.
    bool add(const std::string& uuid, const std::string& name, const std::string& path);
    void clear() { _entries.clear(); }
    std::set<std::string> uuids() const;
    // Throw std::out_of_range ("unordered_map::at: key not found") for an unknown UUID.
    const std::string& name(const std::string& uuid) const { return entry(uuid).name; }
    const std::string& path(const std::string& uuid) const { return entry(uuid).path; }
    std::size_t size() const { return _entries.size(); }

    // The binary form (version '2').
    std::size_t bytes() const;
    bool write(void* buffer, std::size_t size) const;
    // Adds the complete entries of a binary form ('2' or '1'); false at the
    // first incomplete one (entries before it stay).
    bool read(const void* data, std::size_t size);

private:
    const Entry& entry(const std::string& uuid) const;
    std::unordered_map<std::string, Entry> _entries;
};

std::string to_json(const ResourceDirectory& directory);
std::size_t as_json(const ResourceDirectory& directory);
std::size_t to_json(const ResourceDirectory& directory, char* buffer, std::size_t size);
bool from_json(const char* text, std::size_t length, ResourceDirectory& directory);
bool from_json(const std::string& text, ResourceDirectory& directory);

// Writes a version '2' binary form into a fixed buffer.
class ResourceDirectoryWriter {
public:
    ResourceDirectoryWriter(void* buffer, std::size_t capacity);
    // False as soon as the capacity is exhausted (the bytes written so far stay).
    bool append(const std::string& uuid, const std::string& name, const std::string& path);
    // The current length in the header (0 when the header did not fit).
    std::uint32_t size() const;

private:
    bool put(std::uint8_t byte);
    std::uint8_t* _buffer;
    std::size_t _capacity;
    std::size_t _used = 0;
};

// Walks a binary form without copying. Texts are pointers into the data.
class ResourceDirectoryIterator {
public:
    ResourceDirectoryIterator(const void* data, std::size_t size);
    // No entry left, complete or not.
    bool done() const { return _cursor >= _end; }
    // Null when the current entry is incomplete (no NUL within the form).
    const char* uuid() const { return _complete ? _uuid : nullptr; }
    const char* name() const { return _complete ? _name : nullptr; }
    const char* path() const { return _complete ? _path : nullptr; }
    bool complete() const { return _complete; }
    // Advances; false at the end or at an incomplete entry.
    bool next();

private:
    void parse();
    const char* _cursor = nullptr;
    const char* _end = nullptr;
    const char* _uuid = nullptr;
    const char* _name = nullptr;
    const char* _path = nullptr;
    const char* _after = nullptr;
    bool _complete = false;
};

class ResourceDirectoryReader {
public:
    ResourceDirectoryReader(const void* data, std::size_t size) : _data(data), _size(size) {}
    // The entry whose UUID text parses to the key; none past an unparsable UUID.
    std::optional<ResourceDirectoryIterator> find(const UUID16& uuid) const;
    bool has(const UUID16& uuid) const { return find(uuid).has_value(); }
    const char* name(const UUID16& uuid) const;
    const char* path(const UUID16& uuid) const;

private:
    const void* _data;
    std::size_t _size;
};

}  // namespace VXx
