/*
 * Converts a record of colour settings to and from JSON, and a UUID-keyed table of names and paths
 * to and from JSON and a compact binary form. Reading JSON works on top of what the target already
 * holds: a missing or unusable value leaves its field alone, so a caller who wants only the text's
 * content starts from a default record. Writing settings replaces non-finite floats first, then
 * builds one string that the buffer overloads copy out. On the binary side the writer keeps the
 * length in the buffer's header current, and the iterator walks the entries in place; the table
 * uses both, while the reader searches through the iterator alone.
 */
#include "VXEntry/VXx.h"

#include "Util/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace VXx {

const Wheel Wheel::kIdentityLift{0.0f, 0.0f, 0.0f, 0.0f};
const Wheel Wheel::kIdentityGamma{1.0f, 1.0f, 1.0f, 1.0f};
const Wheel Wheel::kIdentityGain{1.0f, 1.0f, 1.0f, 1.0f};

bool operator==(const Wheel& a, const Wheel& b) {
    return a.master == b.master && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

Dictionary to_dictionary(const Wheel& wheel) {
    return Dictionary{{"a", wheel.master}, {"r", wheel.red}, {"g", wheel.green}, {"b", wheel.blue}};
}

// A wheel may be given in part: {"r": 2} changes red and keeps the other three values as they
// were.
void from_dictionary(const Dictionary& dictionary, Wheel& wheel) {
    float_if(dictionary, "a", wheel.master);
    float_if(dictionary, "r", wheel.red);
    float_if(dictionary, "g", wheel.green);
    float_if(dictionary, "b", wheel.blue);
}

namespace {

// Compares up to the first NUL, so leftover bytes behind a shorter text make no difference. The
// size bound covers a field that has no NUL.
bool SameText(const UUIDField& a, const UUIDField& b) {
    return std::strncmp(a, b, sizeof(UUIDField)) == 0;
}

// The bounded length keeps a field filled to its last byte, without a NUL, from being read past
// its end.
std::string FieldText(const UUIDField& field) {
    return std::string(field, strnlen(field, sizeof(UUIDField)));
}

// The result points into the given dictionary and is valid only while that lives unchanged. A
// value that is not an object has no members, so callers need no type check of their own.
const Dictionary* Member(const Dictionary& d, const char* key) {
    if (!d.is_object()) return nullptr;
    const auto it = d.find(key);
    return it == d.end() ? nullptr : &*it;
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Accepts 36 bytes of the form 8-4-4-4-12: dashes at 8, 13, 18 and 23, hex digits of either case
// elsewhere. Since this admits plain ASCII alone, the byte count is also the character count.
bool IsUUIDForm(std::string_view text) {
    if (text.size() != kUUIDTextLength) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !IsHex(text[i])) return false;
    }
    return true;
}

std::string Dump(const Dictionary& j) {
    try {
        // Strict handling throws on text that is not valid UTF-8. The catch turns that into a log
        // entry and an empty string, so callers see a failed conversion as zero length and not as
        // an exception.
        return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const std::exception& e) {
        vxai::Log()->error("ERR: VXx JSON serialisation: {}", e.what());
        return {};
    }
}

// Copies all or nothing: the text and its NUL must both fit, or the buffer is left untouched and
// the result is 0. Two characters need a size of 3. The returned length leaves out the NUL.
std::size_t CopyOut(const std::string& text, char* buffer, std::size_t size) {
    if (!buffer || size < text.size() + 1) return 0;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return text.size();
}

std::optional<Dictionary> Parse(const char* text, std::size_t length) {
    if (!text) return std::nullopt;
    // With exceptions turned off, malformed text comes back as a discarded value, which is mapped
    // to an empty optional below.
    Dictionary j = Dictionary::parse(text, text + length, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

}  // namespace

// Floats are compared exactly, so a record holding a NaN differs even from its own copy;
// make_finite has to run before a comparison that should survive that. A field added to the record
// must be added here too, or is_identity would miss it and to_json would drop it as "{}".
bool operator==(const Parameters& a, const Parameters& b) {
    return a.gamutRed == b.gamutRed && a.gamutGreen == b.gamutGreen && a.gamutBlue == b.gamutBlue &&
           a.printerLuma == b.printerLuma && a.printerRed == b.printerRed && a.printerGreen == b.printerGreen &&
           a.printerBlue == b.printerBlue && a.printerCyan == b.printerCyan &&
           a.printerMagenta == b.printerMagenta && a.printerYellow == b.printerYellow && a.lift == b.lift &&
           a.gamma == b.gamma && a.gain == b.gain && a.saturation == b.saturation && a.contrast == b.contrast &&
           a.pivot == b.pivot && a.temperature == b.temperature && a.lookBlend == b.lookBlend &&
           a.gamutEnabled == b.gamutEnabled && SameText(a.idtUUID, b.idtUUID) && SameText(a.lookUUID, b.lookUUID) &&
           SameText(a.odtUUID, b.odtUUID);
}

bool Parameters::is_identity() const {
    return *this == Parameters{};
}

void float_if(const Dictionary& d, const char* key, float& field) {
    if (const Dictionary* v = Member(d, key); v && v->is_number()) {
        // A number beyond float's range would be undefined to convert (in
        // practice infinity, written back as null): it takes the nearest
        // float, the largest of its sign.
        const double x = v->get<double>();
        constexpr double kLargest = std::numeric_limits<float>::max();
        // A NaN has no nearest float, so the field keeps its value.
        if (!std::isnan(x)) field = static_cast<float>(std::clamp(x, -kLargest, kLargest));
    }
}

void int_if(const Dictionary& d, const char* key, std::int32_t& field) {
    if (const Dictionary* v = Member(d, key); v && v->is_number()) {
        const double x = v->get<double>();
        // Numbers beyond the 32-bit range (or NaN) would be undefined to convert.
        if (v->is_number_integer()) {
            // Integers are tested in 64 bits before narrowing: 3000000000 does not fit and leaves
            // the field alone instead of wrapping to a negative number.
            const auto i = v->get<std::int64_t>();
            if (i >= INT32_MIN && i <= INT32_MAX) field = static_cast<std::int32_t>(i);
        } else if (x >= INT32_MIN && x <= INT32_MAX) {
            // Fractions are cut toward zero, so 2.9 gives 2 and -2.9 gives -2.
            field = static_cast<std::int32_t>(x);
        }
    }
}

// Stores exactly 0 or 1, whatever the number: 0.5 and -3 both give 1. A JSON true or false is not
// a number here and leaves the field as it was.
void bool_if(const Dictionary& d, const char* key, std::uint8_t& field) {
    if (const Dictionary* v = Member(d, key); v && v->is_number()) field = v->get<double>() != 0.0 ? 1 : 0;
}

void uuid_if(const Dictionary& d, const char* key, UUIDField& field) {
    const Dictionary* v = Member(d, key);
    if (!v || !v->is_string()) return;
    const auto& text = v->get_ref<const std::string&>();
    if (!IsUUIDForm(text)) return;  // exactly 36 bytes, so it fits with its NUL
    std::memcpy(field, text.data(), kUUIDTextLength);
    field[kUUIDTextLength] = '\0';
}

// Returns a copy in which a NaN becomes the default of that same field and an infinity becomes the
// largest float of its sign. JSON has no form for either; they would be written as null, which
// float_if skips on the way back. The integer temperature, the flag and the UUID texts need no
// such care.
Parameters make_finite(const Parameters& parameters) {
    static const Parameters kDefault{};
    Parameters p = parameters;
    const auto finite = [](float& v, float fallback) {
        constexpr float kLargest = std::numeric_limits<float>::max();
        if (std::isnan(v))
            v = fallback;
        else
            v = std::clamp(v, -kLargest, kLargest);
    };
    // Member pointers let one loop address the same field in the copy and in the default record. A
    // new float field has to be listed here to be covered.
    for (float Parameters::*field : {&Parameters::gamutRed, &Parameters::gamutGreen, &Parameters::gamutBlue,
                                     &Parameters::printerLuma, &Parameters::printerRed, &Parameters::printerGreen,
                                     &Parameters::printerBlue, &Parameters::printerCyan, &Parameters::printerMagenta,
                                     &Parameters::printerYellow, &Parameters::saturation, &Parameters::contrast,
                                     &Parameters::pivot, &Parameters::lookBlend}) {
        finite(p.*field, kDefault.*field);
    }
    for (Wheel Parameters::*wheel : {&Parameters::lift, &Parameters::gamma, &Parameters::gain}) {
        for (float Wheel::*part : {&Wheel::master, &Wheel::red, &Wheel::green, &Wheel::blue}) {
            finite(p.*wheel.*part, kDefault.*wheel.*part);
        }
    }
    return p;
}

std::string to_json(const Parameters& parameters) {
    const Parameters p = make_finite(parameters);
    // This test must follow make_finite: a NaN is unequal to the default, so a record whose sole
    // oddity is a NaN would otherwise miss the short form. The short form carries no values, so it
    // restores the defaults only when read into a default record.
    if (p.is_identity()) return "{}";
    Dictionary j = {
        {"gr", p.gamutRed},       {"gg", p.gamutGreen},        {"gb", p.gamutBlue},
        {"pl", p.printerLuma},    {"pr", p.printerRed},        {"pg", p.printerGreen},
        {"pb", p.printerBlue},    {"pc", p.printerCyan},       {"pm", p.printerMagenta},
        {"py", p.printerYellow},  {"li", to_dictionary(p.lift)}, {"gm", to_dictionary(p.gamma)},
        {"gn", to_dictionary(p.gain)}, {"cs", p.saturation},   {"cc", p.contrast},
        {"cp", p.pivot},          {"ct", p.temperature},       {"lb", p.lookBlend},
        {"gt", static_cast<unsigned>(p.gamutEnabled ? 1 : 0)},
        {"ui", FieldText(p.idtUUID)}, {"ul", FieldText(p.lookUUID)}, {"uo", FieldText(p.odtUUID)},
    };
    return Dump(j);
}

// The length leaves out the NUL, so a buffer for the overload below needs one byte more. The whole
// text is built just to be measured.
std::size_t as_json(const Parameters& p) {
    return to_json(p).size();
}

std::size_t to_json(const Parameters& p, char* buffer, std::size_t size) {
    return CopyOut(to_json(p), buffer, size);
}

// Returns false, with the record untouched, when the text is not JSON or not an object. Past that
// point it returns true even if single values were skipped for their type or range.
bool from_json(const char* text, std::size_t length, Parameters& p) {
    const auto j = Parse(text, length);
    if (!j || !j->is_object()) return false;
    float_if(*j, "gr", p.gamutRed);
    float_if(*j, "gg", p.gamutGreen);
    float_if(*j, "gb", p.gamutBlue);
    float_if(*j, "pl", p.printerLuma);
    float_if(*j, "pr", p.printerRed);
    float_if(*j, "pg", p.printerGreen);
    float_if(*j, "pb", p.printerBlue);
    float_if(*j, "pc", p.printerCyan);
    float_if(*j, "pm", p.printerMagenta);
    float_if(*j, "py", p.printerYellow);
    // A wheel key whose value is not an object is passed over and the wheel keeps its values.
    for (auto [key, wheel] : {std::pair{"li", &p.lift}, std::pair{"gm", &p.gamma}, std::pair{"gn", &p.gain}}) {
        if (const Dictionary* w = Member(*j, key); w && w->is_object()) from_dictionary(*w, *wheel);
    }
    float_if(*j, "cs", p.saturation);
    float_if(*j, "cc", p.contrast);
    float_if(*j, "cp", p.pivot);
    int_if(*j, "ct", p.temperature);
    float_if(*j, "lb", p.lookBlend);
    bool_if(*j, "gt", p.gamutEnabled);
    uuid_if(*j, "ui", p.idtUUID);
    uuid_if(*j, "ul", p.lookUUID);
    uuid_if(*j, "uo", p.odtUUID);
    return true;
}

bool from_json(const std::string& text, Parameters& p) {
    return from_json(text.data(), text.size(), p);
}

std::optional<UUID16> ParseUUID16(std::string_view text) {
    if (!IsUUIDForm(text)) return std::nullopt;
    auto nibble = [](char c) {
        // Setting bit 0x20 folds upper case to lower, so 'B' and 'b' both give 11. The check above
        // has ruled out anything but hex digits and dashes, which this arithmetic relies on.
        return static_cast<std::uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    };
    UUID16 out{};
    std::size_t n = 0;
    std::uint8_t high = 0;
    bool odd = false;
    for (char c : text) {
        if (c == '-') continue;
        // Digits pair up across the dashes: '5' then 'B' gives 5 << 4 | 11 = 0x5B. The form
        // guarantees 32 digits, so exactly 16 bytes are written.
        if (odd) out[n++] = static_cast<std::uint8_t>(high << 4 | nibble(c));
        else high = nibble(c);
        odd = !odd;
    }
    return out;
}

// ---- ResourceDirectory --------------------------------------------------------------

bool ResourceDirectory::add(const std::string& uuid, const std::string& name, const std::string& path) {
    // Only the length is checked, not the digits. A UUID already present has its name and path
    // replaced, so the last one added wins.
    if (uuid.size() != kUUIDTextLength) return false;
    _entries[uuid] = Entry{name, path};
    return true;
}

const ResourceDirectory::Entry& ResourceDirectory::entry(const std::string& uuid) const {
    const auto it = _entries.find(uuid);
    if (it == _entries.end()) throw std::out_of_range("unordered_map::at: key not found");
    return it->second;
}

// The ordered set gives callers a sorted sequence that does not depend on how the entries are
// stored, which keeps the JSON form stable.
std::set<std::string> ResourceDirectory::uuids() const {
    std::set<std::string> out;
    for (const auto& [uuid, entry] : _entries) out.insert(uuid);
    return out;
}

std::size_t ResourceDirectory::bytes() const {
    // The header takes 5 bytes, and each entry adds its three texts plus a NUL for each. This must
    // match what the writer puts out, since a buffer of this size has to be just enough for write.
    std::size_t n = 5;
    for (const auto& [uuid, entry] : _entries) n += uuid.size() + entry.name.size() + entry.path.size() + 3;
    return n;
}

bool ResourceDirectory::write(void* buffer, std::size_t size) const {
    if (!buffer || size < 5) return false;
    ResourceDirectoryWriter writer(buffer, size);
    for (const auto& [uuid, entry] : _entries) {
        // On failure the buffer keeps the bytes that did fit, so its content should not be used as
        // a full directory.
        if (!writer.append(uuid, entry.name, entry.path)) return false;
    }
    return true;
}

// Adds to the entries already there. False means a cut-off entry was met; those before it stay. An
// unknown first byte or a bad length yields no entries and still returns true.
bool ResourceDirectory::read(const void* data, std::size_t size) {
    ResourceDirectoryIterator it(data, size);
    while (!it.done()) {
        if (!it.complete()) return false;
        // The result of add is ignored: an entry whose UUID has the wrong length is dropped and
        // reading goes on.
        add(it.uuid(), it.name(), it.path());
        it.next();
    }
    return true;
}

// A single name or path that is not valid UTF-8 makes the whole result empty, because Dump fails
// as a whole.
std::string to_json(const ResourceDirectory& dir) {
    Dictionary j = Dictionary::array();
    for (const std::string& uuid : dir.uuids()) {
        j.push_back(Dictionary{{"u", uuid}, {"n", dir.name(uuid)}, {"p", dir.path(uuid)}});
    }
    return Dump(j);
}

std::size_t as_json(const ResourceDirectory& dir) {
    return to_json(dir).size();
}

std::size_t to_json(const ResourceDirectory& dir, char* buffer, std::size_t size) {
    return CopyOut(to_json(dir), buffer, size);
}

bool from_json(const char* text, std::size_t length, ResourceDirectory& dir) {
    const auto j = Parse(text, length);
    if (!j || !j->is_array()) return false;
    for (const Dictionary& e : *j) {
        // An element that is not an object ends the reading with false, while an object with a
        // missing or non-text member is merely skipped. Entries added before the failure stay.
        if (!e.is_object()) return false;
        const Dictionary *u = Member(e, "u"), *n = Member(e, "n"), *p = Member(e, "p");
        if (!u || !n || !p || !u->is_string() || !n->is_string() || !p->is_string()) continue;
        dir.add(u->get<std::string>(), n->get<std::string>(), p->get<std::string>());
    }
    return true;
}

bool from_json(const std::string& text, ResourceDirectory& dir) {
    return from_json(text.data(), text.size(), dir);
}

// ---- Writer, iterator, reader -----------------------------------------------------

ResourceDirectoryWriter::ResourceDirectoryWriter(void* buffer, std::size_t capacity)
    : _buffer(static_cast<std::uint8_t*>(buffer)), _capacity(buffer ? capacity : 0) {
    // Without room for the header the capacity drops to 0, which makes put refuse bytes and size
    // return 0.
    if (_capacity < 5) {
        _capacity = 0;
        return;
    }
    _buffer[0] = '2';
    // The header is the character '2' and a big-endian 32-bit length that counts the header
    // itself, so an empty directory declares 5.
    _buffer[1] = _buffer[2] = _buffer[3] = 0;
    _buffer[4] = 5;
    _used = 5;
}

std::uint32_t ResourceDirectoryWriter::size() const {
    if (_capacity == 0) return 0;
    return std::uint32_t{_buffer[1]} << 24 | std::uint32_t{_buffer[2]} << 16 | std::uint32_t{_buffer[3]} << 8 |
           _buffer[4];
}

bool ResourceDirectoryWriter::put(std::uint8_t byte) {
    if (_used >= _capacity) return false;
    _buffer[_used++] = byte;
    // The length is rewritten after each byte, so the header matches the content even if writing
    // stops midway. A length of 261 is stored as 0, 0, 1, 5.
    const std::uint32_t length = size() + 1;
    _buffer[1] = static_cast<std::uint8_t>(length >> 24);
    _buffer[2] = static_cast<std::uint8_t>(length >> 16);
    _buffer[3] = static_cast<std::uint8_t>(length >> 8);
    _buffer[4] = static_cast<std::uint8_t>(length);
    return true;
}

// Writes the three texts in order, each closed by a NUL. If space runs out, the part already
// written remains and counts in the header's length, and an iterator will report that entry as
// incomplete.
bool ResourceDirectoryWriter::append(const std::string& uuid, const std::string& name, const std::string& path) {
    for (const std::string* text : {&uuid, &name, &path}) {
        for (char c : *text) {
            if (!put(static_cast<std::uint8_t>(c))) return false;
        }
        if (!put(0)) return false;
    }
    return true;
}

// The iterator keeps pointers into the given data, which must outlive it. The early returns leave
// it with nothing to visit.
ResourceDirectoryIterator::ResourceDirectoryIterator(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    if (!bytes || size == 0) return;
    if (bytes[0] == '2') {
        if (size < 5) return;
        const auto* u = reinterpret_cast<const std::uint8_t*>(bytes);
        const std::uint64_t declared =
            std::uint64_t{u[1]} << 24 | std::uint64_t{u[2]} << 16 | std::uint64_t{u[3]} << 8 | u[4];
        // A length beyond the buffer rejects the data outright. A shorter one is accepted, and the
        // bytes after it are ignored.
        if (declared > size || declared < 5) return;
        _cursor = bytes + 5;
        _end = bytes + declared;
    } else if (bytes[0] == '1') {
        // The older-style '1' form has no length, so its entries run to the end of the buffer.
        _cursor = bytes + 1;
        _end = bytes + size;
    } else {
        return;
    }
    parse();
}

void ResourceDirectoryIterator::parse() {
    _complete = false;
    if (done()) return;
    const auto remaining = static_cast<std::size_t>(_end - _cursor);
    // Fewer than 37 bytes cannot hold even the UUID and its NUL.
    if (remaining < kUUIDTextLength + 1) return;
    const char* p = _cursor;
    const char* texts[3];
    for (const char*& t : texts) {
        // The search is bounded by the end of the data, so a text whose NUL is missing leaves the
        // entry incomplete.
        const auto* nul = static_cast<const char*>(std::memchr(p, 0, static_cast<std::size_t>(_end - p)));
        if (!nul) return;
        t = p;
        p = nul + 1;
        if (p > _end) return;
    }
    // The results are set only once all three texts have been found, so a partly read entry does
    // not replace them.
    _uuid = texts[0];
    _name = texts[1];
    _path = texts[2];
    _after = p;
    _complete = true;
}

bool ResourceDirectoryIterator::next() {
    if (!_complete) {
        // A broken entry gives no start for the next one, so the walk jumps to the end. This also
        // keeps loops that test done from spinning on the spot.
        _cursor = _end;
        return false;
    }
    _cursor = _after;
    parse();
    return !done() && _complete;
}

// Searches from the front and compares bytes, not text, so the case of the digits does not matter
// and the first match wins. It gives up at the first entry whose UUID cannot be parsed, which
// hides the entries behind it. The returned iterator stands on the match.
std::optional<ResourceDirectoryIterator> ResourceDirectoryReader::find(const UUID16& uuid) const {
    ResourceDirectoryIterator it(_data, _size);
    for (; !it.done() && it.complete(); it.next()) {
        const auto key = ParseUUID16(it.uuid());
        if (!key) return std::nullopt;
        if (*key == uuid) return it;
    }
    return std::nullopt;
}

// The pointer leads into the reader's data and is null if the UUID is not found.
const char* ResourceDirectoryReader::name(const UUID16& uuid) const {
    const auto it = find(uuid);
    return it ? it->name() : nullptr;
}

const char* ResourceDirectoryReader::path(const UUID16& uuid) const {
    const auto it = find(uuid);
    return it ? it->path() : nullptr;
}

}  // namespace VXx
