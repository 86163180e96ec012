/*
 * Stores values of mixed type under string keys, in insertion order, and converts them to and from
 * plain C++ types and the grading structs. A DValue may own a nested Dictionary or DArray, so
 * values form a tree, and makeCopy and MakeCopy call each other to duplicate it to full depth.
 * Writing goes through ToDValue and ToDictionary; reading goes through ReadKey, which joins find
 * with FromDValue, which in turn calls FromDictionary for nested structs. A failed read comes back
 * as an empty optional. The keys a ToDictionary writes must stay in step with those its
 * FromDictionary reads.
 */
#include "Shared/Dictionary.h"

#include "Util/Log.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vxai {
namespace {

// The numbers must follow the order of the alternatives in DValue, because they are compared with
// index() and also passed to std::get as the position to fetch.
enum Alt : size_t { kInt = 0, kDouble = 1, kBool = 2, kString = 3, kDict = 4, kArray = 5 };

// 2^63 as a double: the first double that no int64 can hold.
constexpr double kTwo63 = 9223372036854775808.0;

// The lower bound is inclusive since -2^63 is itself an int64, while the upper one is exclusive.
// NaN fails both comparisons and so does not fit.
bool FitsInt64(double d) { return d >= -kTwo63 && d < kTwo63; }

// The number of alternative of a Dictionary-holding DValue, or null.
const Dictionary* AsDict(const DValue& v) {
    // Null can mean two things here: the value is of another type, or it is a dictionary whose
    // owner was emptied by a move.
    if (v.index() != kDict) return nullptr;
    return std::get<kDict>(v).get();
}
const DArray* AsArray(const DValue& v) {
    if (v.index() != kArray) return nullptr;
    return std::get<kArray>(v).get();
}

// A missing key and a value of the wrong type both give nullopt, so a caller cannot tell them
// apart. The lookup only borrows the stored value; FromDValue makes whatever copy is returned.
template <class T>
std::optional<T> ReadKey(const Dictionary& d, std::string_view key) {
    const auto v = d.find(key);
    if (!v) return std::nullopt;
    return FromDValue<T>(v->get());
}

}  // namespace

// ---------------------------------------------------------------- Dictionary

Dictionary::Dictionary() = default;
// The owned children make the class move-only in practice; a duplicate is made by calling
// makeCopy.
Dictionary::~Dictionary() = default;
Dictionary::Dictionary(Dictionary&&) noexcept = default;
Dictionary& Dictionary::operator=(Dictionary&&) noexcept = default;

// Replaces the value where the key already stands, keeping its position, and appends otherwise.
// This is what keeps keys unique, which the comparisons below depend on. Each call searches the
// items from the front, so filling a dictionary costs quadratic time in the number of keys.
void Dictionary::set(std::string_view key, DValue&& v) {
    const auto it = findItem(key);
    if (it != end())
        it->second = std::move(v);
    else
        _items.emplace_back(std::string(key), std::move(v));
}

void Dictionary::set(std::string_view key, bool v) { set(key, DValue(v)); }
// Widened to int64_t, the one integer alternative, so that int and int64_t callers store the same
// type.
void Dictionary::set(std::string_view key, int v) { set(key, DValue(int64_t(v))); }
void Dictionary::set(std::string_view key, int64_t v) { set(key, DValue(v)); }
void Dictionary::set(std::string_view key, double v) { set(key, DValue(v)); }
// Without this overload a string literal would go to the bool one, since pointer to bool is a
// built-in conversion and beats the one to std::string. The pointer must not be null.
void Dictionary::set(std::string_view key, const char* v) { set(key, DValue(std::string(v))); }
void Dictionary::set(std::string_view key, std::string v) { set(key, DValue(std::move(v))); }
// Moves the contents into a new heap object owned by the value, which leaves the caller's
// dictionary moved-from.
void Dictionary::set(std::string_view key, Dictionary&& v) {
    set(key, DValue(std::make_unique<Dictionary>(std::move(v))));
}
void Dictionary::set(std::string_view key, DArray&& v) {
    set(key, DValue(std::make_unique<DArray>(std::move(v))));
}

// Keys match exactly, including case. Returns end() when no item has the key.
Dictionary::const_iterator Dictionary::findItem(std::string_view key) const {
    return std::find_if(_items.begin(), _items.end(),
                        [key](const Item& item) { return item.first == key; });
}

Dictionary::iterator Dictionary::findItem(std::string_view key) {
    return std::find_if(_items.begin(), _items.end(),
                        [key](const Item& item) { return item.first == key; });
}

// The reference points into the item list, so it holds only until the item is erased or a later
// set of a new key makes the list move its items.
std::optional<std::reference_wrapper<const DValue>> Dictionary::find(std::string_view key) const {
    const auto it = findItem(key);
    if (it == end()) return std::nullopt;
    return std::cref(it->second);
}

std::optional<std::reference_wrapper<DValue>> Dictionary::find(std::string_view key) {
    const auto it = findItem(key);
    if (it == end()) return std::nullopt;
    return std::ref(it->second);
}

// Gives nullopt for an absent key, for a value of another type and for a null owner, without
// copying the nested dictionary.
template <>
std::optional<std::reference_wrapper<const Dictionary>> Dictionary::findIf<Dictionary>(
    std::string_view key) const {
    const auto v = find(key);
    if (!v) return std::nullopt;
    const Dictionary* d = AsDict(v->get());
    if (!d) return std::nullopt;
    return std::cref(*d);
}

// Mutable form: changes made through the reference land in the stored child itself.
template <>
std::optional<std::reference_wrapper<Dictionary>> Dictionary::findIf<Dictionary>(
    std::string_view key) {
    const auto v = find(key);
    if (!v || v->get().index() != kDict) return std::nullopt;
    return std::ref(*std::get<kDict>(v->get()));
}

template <>
std::optional<std::reference_wrapper<const DArray>> Dictionary::findIf<DArray>(
    std::string_view key) const {
    const auto v = find(key);
    if (!v) return std::nullopt;
    const DArray* a = AsArray(v->get());
    if (!a) return std::nullopt;
    return std::cref(*a);
}

template <>
std::optional<std::reference_wrapper<DArray>> Dictionary::findIf<DArray>(std::string_view key) {
    const auto v = find(key);
    if (!v || v->get().index() != kArray) return std::nullopt;
    return std::ref(*std::get<kArray>(v->get()));
}

// Later items move down one place and keep their order, so iterators and references to them no
// longer hold after a successful erase. An absent key changes nothing and returns false.
bool Dictionary::erase(std::string_view key) {
    const auto it = findItem(key);
    if (it == end()) return false;
    _items.erase(it);
    return true;
}

// Items are appended directly instead of through set: the source keys are already unique, so a
// search for each would be wasted. The order carries over.
Dictionary Dictionary::makeCopy() const {
    Dictionary copy;
    copy._items.reserve(_items.size());
    for (const Item& item : _items) copy._items.emplace_back(item.first, MakeCopy(item.second));
    return copy;
}

// ---------------------------------------------------------------- DArray

DArray::DArray() = default;
DArray::~DArray() = default;
DArray::DArray(DArray&&) noexcept = default;
DArray& DArray::operator=(DArray&&) noexcept = default;

DArray DArray::makeCopy() const {
    DArray copy;
    copy.reserve(size());
    for (const DValue& v : *this) copy.push_back(MakeCopy(v));
    return copy;
}

// A null owner (only possible after a move-from) copies as an empty container.
DValue MakeCopy(const DValue& v) {
    // Scalars and strings copy by value. The two container cases recurse through makeCopy, so the
    // result shares no child with the source.
    switch (v.index()) {
    case kInt: return std::get<kInt>(v);
    case kDouble: return std::get<kDouble>(v);
    case kBool: return std::get<kBool>(v);
    case kString: return std::get<kString>(v);
    case kDict: {
        const auto& d = std::get<kDict>(v);
        return std::make_unique<Dictionary>(d ? d->makeCopy() : Dictionary());
    }
    case kArray: {
        const auto& a = std::get<kArray>(v);
        return std::make_unique<DArray>(a ? a->makeCopy() : DArray());
    }
    }
    return int64_t(0);  // valueless_by_exception: nothing to copy
}

// ---------------------------------------------------------------- ToDValue

DValue ToDValue(const char* v) { return std::string(v); }
DValue ToDValue(std::string v) { return v; }
DValue ToDValue(bool v) { return v; }
DValue ToDValue(int64_t v) { return v; }
DValue ToDValue(int v) { return int64_t(v); }
DValue ToDValue(double v) { return v; }
// Widening float to double is exact, so FromDValue<float> later returns the same float: 0.1f is
// kept as about 0.10000000149 and rounds back to 0.1f.
DValue ToDValue(float v) { return double(v); }
DValue ToDValue(Dictionary&& v) { return std::make_unique<Dictionary>(std::move(v)); }
DValue ToDValue(DArray&& v) { return std::make_unique<DArray>(std::move(v)); }

// Stored as an array of three doubles in x, y, z order; ReadVec relies on both the order and the
// exact length.
DValue ToDValue(const glm::vec3& v) {
    DArray a;
    // The in-place tag names the double alternative outright, so the float does not go through the
    // variant's own choice of a converting alternative.
    for (int i = 0; i < 3; ++i) a.emplace_back(std::in_place_type<double>, v[i]);
    return ToDValue(std::move(a));
}

DValue ToDValue(const glm::vec4& v) {
    DArray a;
    for (int i = 0; i < 4; ++i) a.emplace_back(std::in_place_type<double>, v[i]);
    return ToDValue(std::move(a));
}

// The structs are stored as nested dictionaries, which is the shape the matching FromDValue
// specialisations expect.
DValue ToDValue(const CDLValue& v) { return ToDValue(ToDictionary(v)); }
DValue ToDValue(const ColorWheelValue& v) { return ToDValue(ToDictionary(v)); }
DValue ToDValue(const PrinterLightsValue& v) { return ToDValue(ToDictionary(v)); }
DValue ToDValue(const GamutLimitValue& v) { return ToDValue(ToDictionary(v)); }

// ---------------------------------------------------------------- FromDValue

template <>
std::optional<bool> FromDValue<bool>(const DValue& v) {
    // No number stands in for a bool: an integer 1 gives nullopt.
    if (v.index() == kBool) return std::get<kBool>(v);
    return std::nullopt;
}

template <>
std::optional<std::string> FromDValue<std::string>(const DValue& v) {
    if (v.index() == kString) return std::get<kString>(v);
    return std::nullopt;
}

// A double is accepted only when it is whole: 3.0 gives 3, but 3.5 truncates to 3, which no longer
// equals 3.5, and gives nullopt.
template <>
std::optional<int64_t> FromDValue<int64_t>(const DValue& v) {
    if (v.index() == kInt) return std::get<kInt>(v);
    if (v.index() == kDouble) {
        const double d = std::get<kDouble>(v);
        // The range test has to come before the cast, because converting an out-of-range double to
        // an integer is undefined behaviour.
        if (!FitsInt64(d)) return std::nullopt;  // also NaN
        const int64_t i = int64_t(d);
        if (double(i) == d) return i;
    }
    return std::nullopt;
}

template <>
std::optional<int> FromDValue<int>(const DValue& v) {
    if (v.index() == kDouble) {
        const double d = std::get<kDouble>(v);
        // The open bounds admit every double whose truncation fits an int. For example
        // -2147483648.5 passes here, casts to -2147483648 and is then turned down by the
        // comparison below for its fraction.
        if (!(d > -2147483649.0 && d < 2147483648.0)) return std::nullopt;
        const int i = int(d);
        if (double(i) == d) return i;
        return std::nullopt;
    }
    if (v.index() == kInt) {
        const int64_t i = std::get<kInt>(v);
        // An integer outside the range, such as 2147483648, gives nullopt instead of wrapping to a
        // negative int.
        if (i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max())
            return int(i);
    }
    return std::nullopt;
}

template <>
std::optional<double> FromDValue<double>(const DValue& v) {
    if (v.index() == kDouble) return std::get<kDouble>(v);
    if (v.index() == kInt) {
        const int64_t i = std::get<kInt>(v);
        const double d = double(i);
        // Only integers a double holds exactly are accepted: 9007199254740993 (2^53 + 1) rounds to
        // 9007199254740992 and is refused. FitsInt64 must be tested first, since the largest int64
        // rounds up to 2^63, which cannot be cast back.
        if (FitsInt64(d) && int64_t(d) == i) return d;
    }
    return std::nullopt;
}

// Integers must survive exactly, so 16777217 is refused because it rounds to 16777216. Doubles may
// lose precision, so 0.1 is accepted and rounded.
template <>
std::optional<float> FromDValue<float>(const DValue& v) {
    if (v.index() == kInt) {
        const int64_t i = std::get<kInt>(v);
        const float f = float(i);
        if (FitsInt64(double(f)) && int64_t(f) == i) return f;
        return std::nullopt;
    }
    if (v.index() == kDouble) {
        const double d = std::get<kDouble>(v);
        // NaN and the infinities pass through, since float has them too. A finite double must not
        // exceed the largest finite float, so 1e39 gives nullopt.
        if (std::isnan(d) || std::isinf(d) || std::fabs(d) <= 3.4028234663852886e38)
            return float(d);
    }
    return std::nullopt;
}

template <>
std::optional<Dictionary> FromDValue<Dictionary>(const DValue& v) {
    // Returns an independent deep copy; findIf reaches the nested dictionary without that cost.
    if (const Dictionary* d = AsDict(v)) return d->makeCopy();
    return std::nullopt;
}

template <>
std::optional<DArray> FromDValue<DArray>(const DValue& v) {
    if (const DArray* a = AsArray(v)) return a->makeCopy();
    return std::nullopt;
}

namespace {
// Reads an array of exactly N numbers, and a single unreadable element fails the whole vector.
// Integers may be mixed in where a float holds them exactly, so 1, 0.5, 0 reads as a vec3.
template <int N, class Vec>
std::optional<Vec> ReadVec(const DValue& v) {
    const DArray* a = AsArray(v);
    if (!a || a->size() != size_t(N)) return std::nullopt;
    Vec out;
    for (int i = 0; i < N; ++i) {
        const auto f = FromDValue<float>((*a)[size_t(i)]);
        if (!f) return std::nullopt;
        out[i] = *f;
    }
    return out;
}
}  // namespace

template <>
std::optional<glm::vec3> FromDValue<glm::vec3>(const DValue& v) {
    return ReadVec<3, glm::vec3>(v);
}

template <>
std::optional<glm::vec4> FromDValue<glm::vec4>(const DValue& v) {
    return ReadVec<4, glm::vec4>(v);
}

// This is the link that lets ReadKey fetch a struct from a nested dictionary, as
// FromDictionary<CDLValue> does for its wheels and printer lights.
template <>
std::optional<CDLValue> FromDValue<CDLValue>(const DValue& v) {
    if (const Dictionary* d = AsDict(v)) return FromDictionary<CDLValue>(*d);
    return std::nullopt;
}

template <>
std::optional<ColorWheelValue> FromDValue<ColorWheelValue>(const DValue& v) {
    if (const Dictionary* d = AsDict(v)) return FromDictionary<ColorWheelValue>(*d);
    return std::nullopt;
}

template <>
std::optional<PrinterLightsValue> FromDValue<PrinterLightsValue>(const DValue& v) {
    if (const Dictionary* d = AsDict(v)) return FromDictionary<PrinterLightsValue>(*d);
    return std::nullopt;
}

template <>
std::optional<GamutLimitValue> FromDValue<GamutLimitValue>(const DValue& v) {
    if (const Dictionary* d = AsDict(v)) return FromDictionary<GamutLimitValue>(*d);
    return std::nullopt;
}

// ---------------------------------------------------------------- keyed forms

Dictionary ToDictionary(const PrinterLightsValue& v) {
    // The reader requires all seven keys, so dropping or renaming one here makes the result
    // unreadable.
    Dictionary d;
    d.set("r", v.rgb.x);
    d.set("g", v.rgb.y);
    d.set("b", v.rgb.z);
    d.set("l", v.luma);
    d.set("c", v.cmy.x);
    d.set("m", v.cmy.y);
    d.set("y", v.cmy.z);
    return d;
}

// The wheel's control mode is not stored. The reader creates an Additive wheel, and
// FromDictionary<CDLValue> assigns the real mode from the key the wheel was found under.
Dictionary ToDictionary(const ColorWheelValue& v) {
    Dictionary d;
    d.set("r", double(v.red()));
    d.set("g", double(v.green()));
    d.set("b", double(v.blue()));
    d.set("m", double(v.master()));
    return d;
}

// Four nested dictionaries and four plain numbers. cdlLabel and errorValue are not written, so
// they come back with their defaults after a round trip.
Dictionary ToDictionary(const CDLValue& v) {
    Dictionary d;
    d.set("plo", ToDictionary(v.plValue));
    d.set("lift", ToDictionary(v.liftValue));
    d.set("gamma", ToDictionary(v.gammaValue));
    d.set("gain", ToDictionary(v.gainValue));
    d.set("temp", v.temperature);
    d.set("sat", v.saturation);
    d.set("con", v.contrast);
    d.set("piv", v.pivot);
    return d;
}

Dictionary ToDictionary(const GamutLimitValue& v) {
    Dictionary d;
    d.set("e", v.enabled);
    // Stored as an array, which the reader takes as a vec4 and therefore needs exactly four
    // elements.
    d.set("c", ToDValue(v.amounts));
    return d;
}

template <>
std::optional<PrinterLightsValue> FromDictionary<PrinterLightsValue>(const Dictionary& d) {
    const auto r = ReadKey<double>(d, "r"), g = ReadKey<double>(d, "g"), b = ReadKey<double>(d, "b");
    const auto c = ReadKey<double>(d, "c"), m = ReadKey<double>(d, "m"), y = ReadKey<double>(d, "y");
    const auto l = ReadKey<double>(d, "l");
    // All keys are read before this one test, so a failure logs a single message however many are
    // missing or of the wrong type.
    if (!r || !g || !b || !c || !m || !y || !l) {
        Log()->debug("Failed to load PrinterLightsValue");
        return std::nullopt;
    }
    PrinterLightsValue v;
    v.luma = *l;
    v.rgb = {*r, *g, *b};
    v.cmy = {*c, *m, *y};
    return v;
}

template <>
std::optional<ColorWheelValue> FromDictionary<ColorWheelValue>(const Dictionary& d) {
    const auto r = ReadKey<float>(d, "r"), g = ReadKey<float>(d, "g"), b = ReadKey<float>(d, "b");
    if (!r || !g || !b) {
        Log()->debug("Failed to load ColorWheelValue");
        return std::nullopt;
    }
    const glm::vec3 rgb(*r, *g, *b);
    // The master is optional. When "m" is absent or unreadable as a float, the wheel is built from
    // the colour alone and the read still succeeds.
    if (const auto m = ReadKey<float>(d, "m"))
        return ColorWheelValue::fromRgb(rgb, *m, ColorWheelValue::Additive);
    return ColorWheelValue::fromRgb(rgb, ColorWheelValue::Additive);
}

// Every key is required and the first failure ends the read. Nothing partial escapes, because the
// result is a local value returned only at the end.
template <>
std::optional<CDLValue> FromDictionary<CDLValue>(const Dictionary& d) {
    const auto pl = ReadKey<PrinterLightsValue>(d, "plo");
    if (!pl) return std::nullopt;
    // The three wheels arrive here in Additive mode and serve only to carry colour and master
    // until they are rebuilt below.
    const auto lift = ReadKey<ColorWheelValue>(d, "lift");
    if (!lift) return std::nullopt;
    const auto gamma = ReadKey<ColorWheelValue>(d, "gamma");
    if (!gamma) return std::nullopt;
    const auto gain = ReadKey<ColorWheelValue>(d, "gain");
    if (!gain) return std::nullopt;
    const auto temp = ReadKey<double>(d, "temp");
    if (!temp) return std::nullopt;
    const auto sat = ReadKey<double>(d, "sat");
    if (!sat) return std::nullopt;
    CDLValue v;
    if (!TryFromDictionaryField(v.contrast, d, "con")) return std::nullopt;
    if (!TryFromDictionaryField(v.pivot, d, "piv")) return std::nullopt;
    v.plValue = *pl;
    // The wheels' modes follow from their keys.
    v.liftValue = ColorWheelValue::fromRgb(lift->displayRGB(), lift->master(), ColorWheelValue::Lift);
    v.gammaValue =
        ColorWheelValue::fromRgb(gamma->displayRGB(), gamma->master(), ColorWheelValue::Gamma);
    v.gainValue = ColorWheelValue::fromRgb(gain->displayRGB(), gain->master(), ColorWheelValue::Gain);
    v.temperature = *temp;
    v.saturation = *sat;
    return v;
}

template <>
std::optional<GamutLimitValue> FromDictionary<GamutLimitValue>(const Dictionary& d) {
    const auto e = ReadKey<bool>(d, "e");
    const auto c = ReadKey<glm::vec4>(d, "c");
    if (!e || !c) return std::nullopt;
    return GamutLimitValue(*c, *e);
}

// The target is written only on success, so a caller's existing value survives a missing or
// mistyped key.
template <>
bool TryFromDictionaryField<double>(double& target, const Dictionary& d, std::string_view key) {
    const auto v = ReadKey<double>(d, key);
    if (!v) return false;
    target = *v;
    return true;
}

// ---------------------------------------------------------------- comparison

bool operator==(const DValue& a, const DValue& b) {
    // Types must match, so integer 1 and double 1.0 are unequal here, although EpsilonEqual
    // accepts that pair.
    if (a.index() != b.index()) return false;
    switch (a.index()) {
    case kInt: return std::get<kInt>(a) == std::get<kInt>(b);
    // By the usual floating-point rule NaN differs from itself, so a container holding one is
    // unequal even to its own copy.
    case kDouble: return std::get<kDouble>(a) == std::get<kDouble>(b);
    case kBool: return std::get<kBool>(a) == std::get<kBool>(b);
    case kString: return std::get<kString>(a) == std::get<kString>(b);
    case kDict: {
        const Dictionary *x = AsDict(a), *y = AsDict(b);
        // Two null owners are equal; a null owner and an empty dictionary are not.
        if (!x || !y) return x == y;
        return *x == *y;
    }
    case kArray: {
        const DArray *x = AsArray(a), *y = AsArray(b);
        if (!x || !y) return x == y;
        return *x == *y;
    }
    }
    return false;
}

// Order does not matter: {a:1, b:2} equals {b:2, a:1}. Looking up a's keys in b is enough, because
// the sizes are equal and set keeps keys unique.
bool operator==(const Dictionary& a, const Dictionary& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
        const auto other = b.find(key);
        if (!other || !(value == other->get())) return false;
    }
    return true;
}

bool operator==(const DArray& a, const DArray& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

// Unlike operator==, this compares integers with doubles. Epsilon is an absolute tolerance handed
// down unchanged, so it applies to each number in a nested tree separately.
bool EpsilonEqual(const DValue& a, const DValue& b, double epsilon) {
    switch (a.index()) {
    case kInt: {
        const int64_t x = std::get<kInt>(a);
        if (b.index() == kInt) {
            const int64_t y = std::get<kInt>(b);
            // Tolerance truncated toward zero; the difference is taken without overflow.
            const double tol = std::trunc(epsilon);
            // Turns away NaN and tolerances of -1 or less. With epsilon 1.9 the tolerance is 1, so
            // 5 matches 6 but not 7.
            if (!(tol >= 0.0)) return false;
            // Unsigned subtraction of the smaller from the larger holds even the widest gap, 2^64
            // - 1 between the smallest and largest int64.
            const uint64_t diff = x > y ? uint64_t(x) - uint64_t(y) : uint64_t(y) - uint64_t(x);
            // A tolerance of 2^64 or more cannot be cast to uint64_t, and since it exceeds any
            // possible difference the answer is already true.
            return tol >= 18446744073709551616.0 || diff <= uint64_t(tol);
        }
        if (b.index() == kDouble) {
            const double y = std::get<kDouble>(b), xd = double(x);
            // The band is centred on the double, as in the mirrored case below, so swapping a and
            // b gives the same answer.
            return y - epsilon <= xd && xd <= y + epsilon;
        }
        return false;
    }
    case kDouble: {
        const double x = std::get<kDouble>(a);
        if (b.index() == kDouble) return std::fabs(x - std::get<kDouble>(b)) <= epsilon;
        if (b.index() == kInt) {
            const double y = double(std::get<kInt>(b));
            return x - epsilon <= y && y <= x + epsilon;
        }
        return false;
    }
    case kBool:
    // Epsilon has no meaning for these types, so they must be identical.
    case kString: return a == b;
    case kDict: {
        const Dictionary *x = AsDict(a), *y = AsDict(b);
        // A null owner matches nothing here, not even another null owner, which differs from
        // operator==.
        return x && y && EpsilonEqual(*x, *y, epsilon);
    }
    case kArray: {
        const DArray *x = AsArray(a), *y = AsArray(b);
        return x && y && EpsilonEqual(*x, *y, epsilon);
    }
    }
    return false;
}

bool EpsilonEqual(const Dictionary& a, const Dictionary& b, double epsilon) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
        const auto other = b.find(key);
        if (!other || !EpsilonEqual(value, other->get(), epsilon)) return false;
    }
    return true;
}

// Elements are paired by position, so unlike in a dictionary their order counts.
bool EpsilonEqual(const DArray& a, const DArray& b, double epsilon) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!EpsilonEqual(a[i], b[i], epsilon)) return false;
    return true;
}

}  // namespace vxai
