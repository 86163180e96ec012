#pragma once
// A small self-describing value tree: an ordered list of string keys, each with
// an integer, a real number, a flag, a text, a nested Dictionary or an array.
// The grade values convert to and from it (ToDictionary / FromDictionary,
// ToDValue / FromDValue). No text or file form is defined here.
//
// A DValue owns its nested Dictionary or DArray through a unique pointer, so
// DValues, Dictionaries and DArrays are move-only; copies are explicit
// (makeCopy / MakeCopy) and deep. Reading never throws for a missing key or an
// unsuitable alternative: the result is empty (or false).

#include "Shared/CDLValue.h"
#include "Shared/ColorWheelValue.h"
#include "Shared/GamutLimitValue.h"
#include "Shared/PrinterLightsValue.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vxai {

class Dictionary;
class DArray;

// Alternative index: 0 integer, 1 double, 2 bool, 3 string, 4 Dictionary, 5 DArray.
using DValue = std::variant<int64_t, double, bool, std::string, std::unique_ptr<Dictionary>,
                            std::unique_ptr<DArray>>;

class Dictionary {
public:
    using Item = std::pair<std::string, DValue>;
    using iterator = std::vector<Item>::iterator;
    using const_iterator = std::vector<Item>::const_iterator;

    Dictionary();
    ~Dictionary();
    Dictionary(Dictionary&&) noexcept;
    Dictionary& operator=(Dictionary&&) noexcept;
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;

    // An existing key keeps its position and takes the new value (of any
    // alternative); a new key is appended.
    void set(std::string_view key, bool v);
    void set(std::string_view key, int v);
    void set(std::string_view key, int64_t v);
    void set(std::string_view key, double v);
    void set(std::string_view key, const char* v);
    void set(std::string_view key, std::string v);
    void set(std::string_view key, DValue&& v);
    void set(std::string_view key, Dictionary&& v);
    void set(std::string_view key, DArray&& v);

    std::optional<std::reference_wrapper<const DValue>> find(std::string_view key) const;
    std::optional<std::reference_wrapper<DValue>> find(std::string_view key);

    // The nested Dictionary or DArray under key; empty when absent or of another kind.
    template <class T>
    std::optional<std::reference_wrapper<const T>> findIf(std::string_view key) const;
    template <class T>
    std::optional<std::reference_wrapper<T>> findIf(std::string_view key);

    const_iterator findItem(std::string_view key) const;
    iterator findItem(std::string_view key);
    bool contains(std::string_view key) const { return findItem(key) != end(); }
    bool erase(std::string_view key);  // removes the first pair with key, keeps the order

    Dictionary makeCopy() const;

    size_t size() const { return _items.size(); }
    bool empty() const { return _items.empty(); }
    const_iterator begin() const { return _items.begin(); }
    const_iterator end() const { return _items.end(); }
    iterator begin() { return _items.begin(); }
    iterator end() { return _items.end(); }

private:
    std::vector<Item> _items;
};

// An ordered sequence of DValues with the usual sequence operations.
class DArray : public std::vector<DValue> {
public:
    DArray();
    ~DArray();
    DArray(DArray&&) noexcept;
    DArray& operator=(DArray&&) noexcept;
    DArray(const DArray&) = delete;
    DArray& operator=(const DArray&) = delete;

    DArray makeCopy() const;
};

template <>
std::optional<std::reference_wrapper<const Dictionary>> Dictionary::findIf<Dictionary>(
    std::string_view key) const;
template <>
std::optional<std::reference_wrapper<Dictionary>> Dictionary::findIf<Dictionary>(std::string_view key);
template <>
std::optional<std::reference_wrapper<const DArray>> Dictionary::findIf<DArray>(
    std::string_view key) const;
template <>
std::optional<std::reference_wrapper<DArray>> Dictionary::findIf<DArray>(std::string_view key);

DValue MakeCopy(const DValue& v);

DValue ToDValue(const char* v);
DValue ToDValue(std::string v);
DValue ToDValue(bool v);
DValue ToDValue(int64_t v);
DValue ToDValue(int v);
DValue ToDValue(double v);
DValue ToDValue(float v);
DValue ToDValue(Dictionary&& v);
DValue ToDValue(DArray&& v);
DValue ToDValue(const glm::vec3& v);  // array of 3 doubles
DValue ToDValue(const glm::vec4& v);  // array of 4 doubles
DValue ToDValue(const CDLValue& v);
DValue ToDValue(const ColorWheelValue& v);
DValue ToDValue(const PrinterLightsValue& v);
DValue ToDValue(const GamutLimitValue& v);

// Empty when the value cannot be read as T exactly (see the rules in the source):
// integers and doubles convert into each other only when the round trip is exact.
template <class T>
std::optional<T> FromDValue(const DValue& v);

template <> std::optional<bool> FromDValue<bool>(const DValue& v);
template <> std::optional<std::string> FromDValue<std::string>(const DValue& v);
template <> std::optional<int64_t> FromDValue<int64_t>(const DValue& v);
template <> std::optional<int> FromDValue<int>(const DValue& v);
template <> std::optional<double> FromDValue<double>(const DValue& v);
template <> std::optional<float> FromDValue<float>(const DValue& v);
template <> std::optional<Dictionary> FromDValue<Dictionary>(const DValue& v);
template <> std::optional<DArray> FromDValue<DArray>(const DValue& v);
template <> std::optional<glm::vec3> FromDValue<glm::vec3>(const DValue& v);
template <> std::optional<glm::vec4> FromDValue<glm::vec4>(const DValue& v);
template <> std::optional<CDLValue> FromDValue<CDLValue>(const DValue& v);
template <> std::optional<ColorWheelValue> FromDValue<ColorWheelValue>(const DValue& v);
template <> std::optional<PrinterLightsValue> FromDValue<PrinterLightsValue>(const DValue& v);
template <> std::optional<GamutLimitValue> FromDValue<GamutLimitValue>(const DValue& v);

// Keyed forms (numbers stored as doubles):
//   PrinterLightsValue: "r", "g", "b", "l", "c", "m", "y"
//   ColorWheelValue:    "r", "g", "b", "m" (the mode is not stored)
//   CDLValue:           "plo", "lift", "gamma", "gain", "temp", "sat", "con", "piv"
//   GamutLimitValue:    "e" (bool), "c" (array of 4 numbers)
Dictionary ToDictionary(const CDLValue& v);
Dictionary ToDictionary(const ColorWheelValue& v);
Dictionary ToDictionary(const PrinterLightsValue& v);
Dictionary ToDictionary(const GamutLimitValue& v);

template <class T>
std::optional<T> FromDictionary(const Dictionary& d);

template <> std::optional<CDLValue> FromDictionary<CDLValue>(const Dictionary& d);
template <> std::optional<ColorWheelValue> FromDictionary<ColorWheelValue>(const Dictionary& d);
template <> std::optional<PrinterLightsValue> FromDictionary<PrinterLightsValue>(const Dictionary& d);
template <> std::optional<GamutLimitValue> FromDictionary<GamutLimitValue>(const Dictionary& d);

// Stores the value under key into target and returns true when it reads as T;
// otherwise returns false and leaves target alone.
template <class T>
bool TryFromDictionaryField(T& target, const Dictionary& d, std::string_view key);
template <> bool TryFromDictionaryField<double>(double& target, const Dictionary& d, std::string_view key);

// Exact comparison: same alternative and equal contents (an integer never equals
// a double); Dictionaries ignore key order; DArrays compare position by position.
bool operator==(const DValue& a, const DValue& b);
bool operator==(const Dictionary& a, const Dictionary& b);
bool operator==(const DArray& a, const DArray& b);

// Comparison with a numeric tolerance; integers and doubles compare across
// alternatives, an integer-to-integer tolerance is epsilon truncated toward zero.
// NaN is never equal.
bool EpsilonEqual(const DValue& a, const DValue& b, double epsilon);
bool EpsilonEqual(const Dictionary& a, const Dictionary& b, double epsilon);
bool EpsilonEqual(const DArray& a, const DArray& b, double epsilon);

}  // namespace vxai
