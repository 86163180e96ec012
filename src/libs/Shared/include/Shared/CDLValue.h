#pragma once
// A shot's grade as the user edits it (CDLValue) and the same grade reduced to
// the slope / offset / power / saturation form of the ASC CDL (SOPValue), which
// the colour pipeline, the look-building parameters, the plug-ins and the hosts
// consume. Both are plain copyable values.

#include "Shared/ColorWheelValue.h"
#include "Shared/PrinterLightsValue.h"

#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vxai {

struct SOPValue;
struct SOPBlock;

struct CDLValue {
    // Carried along by copies only: no part in comparison, hashing, conversion or
    // any serialised form.
    std::string cdlLabel;
    PrinterLightsValue plValue;  // each member -1..1
    ColorWheelValue liftValue = ColorWheelValue::identity(ColorWheelValue::Lift);
    ColorWheelValue gammaValue = ColorWheelValue::identity(ColorWheelValue::Gamma);
    ColorWheelValue gainValue = ColorWheelValue::identity(ColorWheelValue::Gain);
    double temperature = 0.0;  // -1500..1500; negative is cooler
    double saturation = 1.0;   // 0..2
    double contrast = 1.0;     // 0..2
    double pivot = 0.4;        // 0..1
    double errorValue = 0.0;   // carried along like cdlLabel

    static CDLValue identity() { return {}; }

    bool isIdentityCDL() const;
    bool isIdentityLGG() const;  // rgb triples only; masters and modes not looked at
    bool isIdentityPL() const { return plValue.isZero(); }
    bool isPLOnly() const;

    SOPValue sopValue() const;
    CDLValue lggOnlyCDL() const;
    CDLValue printerLightsOnlyCDL() const;

    void clampToRange();

    // The effect plug-ins' forms. populateStruct writes the SOP block of
    // sopValue() (its padding untouched); a null pointer writes nothing.
    void populateStruct(SOPBlock* block) const;
    // "Slope", "Offset", "Power": the red, green and blue values of sopValue()
    // as "%0.5f %0.5f %0.5f"; "Saturation": the grade's saturation as "%0.5f".
    std::map<std::string, std::string> createCDLValsDict() const;
    // "<CDLValue 0x...: Label: L, Lift: {r, g, b} Gamma: {..} Gain: {..} Sat: s Con: c>"
    // (components with four decimals, saturation and contrast with three).
    std::string description() const;

    // Printer lights, each wheel (rgb, master, mode), temperature, saturation,
    // contrast, pivot; exact, NaN never equal. cdlLabel and errorValue ignored.
    bool operator==(const CDLValue& o) const;
    // The effect plug-ins' equality: the wheels by their isEqualTo (modes not
    // compared), and errorValue compared too; cdlLabel still ignored.
    bool isEqualTo(const CDLValue& o) const;
};

// Every member but cdlLabel and errorValue, in declaration (and hash) order;
// also the keys of the JSON form.
constexpr auto VxaiFields(const CDLValue*) {
    return std::make_tuple(VXAI_FIELD(CDLValue, plValue), VXAI_FIELD(CDLValue, liftValue),
                           VXAI_FIELD(CDLValue, gammaValue), VXAI_FIELD(CDLValue, gainValue),
                           VXAI_RANGED_FIELD(CDLValue, temperature, -1500.0, 1500.0),
                           VXAI_RANGED_FIELD(CDLValue, saturation, 0.0, 2.0),
                           VXAI_RANGED_FIELD(CDLValue, contrast, 0.0, 2.0),
                           VXAI_RANGED_FIELD(CDLValue, pivot, 0.0, 1.0));
}

// The GPU parameter block of a SOPValue ("sopData"): 48 bytes, float3 members
// padded to 16 bytes as a GPU constant buffer lays them out. Padding is zero.
struct SOPValueStruct {
    float slope[3] = {1.0f, 1.0f, 1.0f};
    float _pad0 = 0.0f;
    float offset[3] = {0.0f, 0.0f, 0.0f};
    float _pad1 = 0.0f;
    float power[3] = {1.0f, 1.0f, 1.0f};
    float saturation = 1.0f;
};
static_assert(sizeof(SOPValueStruct) == 48);
static_assert(offsetof(SOPValueStruct, slope) == 0);
static_assert(offsetof(SOPValueStruct, offset) == 16);
static_assert(offsetof(SOPValueStruct, power) == 32);
static_assert(offsetof(SOPValueStruct, saturation) == 44);

// The effect plug-ins' SOP block: 64 bytes, 16-byte aligned, little-endian
// floats; three 16-byte vectors whose fourth lane is written as 0, then the
// saturation. The 12 trailing bytes are padding that is never written. The
// plug-ins' look-parameter block (LookParamsBlock) embeds it at offset 16.
struct alignas(16) SOPBlock {
    float slope[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    float offset[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float power[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    float saturation = 1.0f;
    float _pad[3] = {0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(SOPBlock) == 64);
static_assert(alignof(SOPBlock) == 16);
static_assert(offsetof(SOPBlock, slope) == 0);
static_assert(offsetof(SOPBlock, offset) == 16);
static_assert(offsetof(SOPBlock, power) == 32);
static_assert(offsetof(SOPBlock, saturation) == 48);
static_assert(offsetof(SOPBlock, _pad) == 52);

struct SOPValue {
    glm::vec3 slope{1.0f, 1.0f, 1.0f};
    glm::vec3 offset{0.0f, 0.0f, 0.0f};
    glm::vec3 power{1.0f, 1.0f, 1.0f};
    float saturation = 1.0f;

    // The current conversion: printer lights join the offset, temperature scales
    // the slope, contrast scales slope and offset about the pivot.
    static SOPValue fromCDLValue(const CDLValue& cdl);
    // The older conversion: printer lights act as part of the lift, temperature ignored.
    static SOPValue fromLegacyCDLValue(const CDLValue& cdl);

    // Back to a grade: wheels only / printer lights only / printer lights when the
    // slope is exactly 1, wheels otherwise. Non-finite results pass through.
    CDLValue lggOnlyCDL() const;
    CDLValue printerLightsOnlyCDL() const;
    CDLValue printerLightsPreferredCDL() const;

    SOPValueStruct toSOPValueStruct() const;

    bool operator==(const SOPValue& o) const;  // exact, NaN never equal
};

// Samples the grade on an n x n x n grid: 4 * n^3 floats, RGBA interleaved, red
// index fastest, blue slowest, grid coordinate i / (n - 1). Per channel the ASC CDL:
// clamp01(x * slope + offset) ^ power (NaN counts as 0), then saturation about
// Rec. 709 luma, clamped to 0..1 again; alpha 1. A one-entry grid has the
// coordinate 0 / 0, which grades as 0.
// n = 0 gives an empty vector; a negative n, or one whose float count does not
// fit a 32-bit signed integer, throws std::length_error.
std::vector<float> GenerateLUT(const CDLValue& cdl, int size);

}  // namespace vxai

template <>
struct std::hash<vxai::CDLValue> {
    // Stable across runs and platforms (see Shared/Hash.h).
    size_t operator()(const vxai::CDLValue& v) const noexcept;
};
