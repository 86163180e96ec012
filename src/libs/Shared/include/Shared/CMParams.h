#pragma once
// The parameter set of the look-building stages: a chain of optional stages,
// each with an on/off flag and an amount or a look-document UID, plus an
// embedded grade and per-wheel offsets in the normalised wheel domain.
//
// A plain copyable value; member names are also the keys of its JSON form.

#include "Shared/CDLValue.h"
#include "Shared/PrinterLightsValue.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vxai {

// The GPU parameter block ("cmParamsData"): 160 bytes, little-endian. It opens
// with the 48-byte SOP block of the baked grade. Flags are 0 or 1; amounts are
// the double members narrowed to float. Padding is zero.
struct CMParamsStruct {
    SOPValueStruct sop;
    float subtractiveC = 1.0f;
    float subtractiveM = 1.0f;
    float subtractiveY = 1.0f;
    float subtractiveW = 1.0f;  // constant 1
    uint32_t subtractiveFlag = 0;
    uint32_t preProcessFlag = 0;
    float preProcessMix = 1.0f;
    uint32_t tempFlag = 0;
    float temp = 0.0f;
    uint32_t pushPullFlag = 0;
    float pushPull = 1.0f;
    uint32_t satFlag = 0;
    float sat = 0.0f;  // 0 unless satFlag
    uint32_t negativeFlag = 0;
    float negativeGamutMix = 0.5f;
    uint32_t crunchFlag = 0;
    float crunchAmount = 0.0f;
    uint32_t printContrastFlag = 0;
    float printContrastMix = 0.5f;
    uint32_t printGamutFlag = 0;
    float printGamutMix = 0.5f;
    uint32_t postProcessFlag = 0;
    float postProcessMix = 0.5f;
    uint32_t globalFlag = 0;
    float global = 1.0f;
    float _pad[3] = {0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(CMParamsStruct) == 160);
static_assert(offsetof(CMParamsStruct, sop) == 0);
static_assert(offsetof(CMParamsStruct, subtractiveC) == 48);
static_assert(offsetof(CMParamsStruct, subtractiveM) == 52);
static_assert(offsetof(CMParamsStruct, subtractiveY) == 56);
static_assert(offsetof(CMParamsStruct, subtractiveW) == 60);
static_assert(offsetof(CMParamsStruct, subtractiveFlag) == 64);
static_assert(offsetof(CMParamsStruct, preProcessFlag) == 68);
static_assert(offsetof(CMParamsStruct, preProcessMix) == 72);
static_assert(offsetof(CMParamsStruct, tempFlag) == 76);
static_assert(offsetof(CMParamsStruct, temp) == 80);
static_assert(offsetof(CMParamsStruct, pushPullFlag) == 84);
static_assert(offsetof(CMParamsStruct, pushPull) == 88);
static_assert(offsetof(CMParamsStruct, satFlag) == 92);
static_assert(offsetof(CMParamsStruct, sat) == 96);
static_assert(offsetof(CMParamsStruct, negativeFlag) == 100);
static_assert(offsetof(CMParamsStruct, negativeGamutMix) == 104);
static_assert(offsetof(CMParamsStruct, crunchFlag) == 108);
static_assert(offsetof(CMParamsStruct, crunchAmount) == 112);
static_assert(offsetof(CMParamsStruct, printContrastFlag) == 116);
static_assert(offsetof(CMParamsStruct, printContrastMix) == 120);
static_assert(offsetof(CMParamsStruct, printGamutFlag) == 124);
static_assert(offsetof(CMParamsStruct, printGamutMix) == 128);
static_assert(offsetof(CMParamsStruct, postProcessFlag) == 132);
static_assert(offsetof(CMParamsStruct, postProcessMix) == 136);
static_assert(offsetof(CMParamsStruct, globalFlag) == 140);
static_assert(offsetof(CMParamsStruct, global) == 144);
static_assert(offsetof(CMParamsStruct, _pad) == 148);

// The effect plug-ins' look-parameter block: 176 bytes, 16-byte aligned,
// little-endian. Flags are one byte (0 or 1), numbers floats; the bytes between
// and after them are padding that populateStruct never writes. The SOP block is
// that of the baked grade (bakeCDL). UIDs, globalFlag, the wheel offsets and
// masters (only through the baked grade) and the optics settings are not in it.
struct alignas(16) LookParamsBlock {
    std::uint8_t preProcessFlag = 0;
    std::uint8_t _pad0[3] = {};
    float preProcessMix = 1.0f;
    std::uint8_t _pad1[8] = {};
    SOPBlock sop;
    std::uint8_t tempFlag = 0;
    std::uint8_t _pad2[3] = {};
    float temp = 0.0f;
    std::uint8_t subtractiveFlag = 0;
    std::uint8_t _pad3[3] = {};
    float subtractive[3] = {1.0f, 1.0f, 1.0f};  // C, M, Y
    std::uint8_t pushPullFlag = 0;
    std::uint8_t _pad4[3] = {};
    float pushPull = 1.0f;
    std::uint8_t satFlag = 0;
    std::uint8_t _pad5[3] = {};
    float sat = 0.0f;  // 0 unless satFlag
    std::uint8_t negativeFlag = 0;
    std::uint8_t _pad6[3] = {};
    float negativeGamutMix = 0.5f;
    std::uint8_t crunchFlag = 0;
    std::uint8_t _pad7[3] = {};
    float crunchAmount = 0.0f;
    std::uint8_t printContrastFlag = 0;
    std::uint8_t _pad8[3] = {};
    float printContrastMix = 0.5f;
    std::uint8_t printGamutFlag = 0;
    std::uint8_t _pad9[3] = {};
    float printGamutMix = 0.5f;
    std::uint8_t postProcessFlag = 0;
    std::uint8_t _pad10[3] = {};
    float postProcessMix = 0.5f;
    float global = 1.0f;
    std::uint8_t _pad11[12] = {};
};
static_assert(sizeof(LookParamsBlock) == 176);
static_assert(alignof(LookParamsBlock) == 16);
static_assert(offsetof(LookParamsBlock, preProcessFlag) == 0);
static_assert(offsetof(LookParamsBlock, preProcessMix) == 4);
static_assert(offsetof(LookParamsBlock, sop) == 16);
static_assert(offsetof(LookParamsBlock, tempFlag) == 80);
static_assert(offsetof(LookParamsBlock, temp) == 84);
static_assert(offsetof(LookParamsBlock, subtractiveFlag) == 88);
static_assert(offsetof(LookParamsBlock, subtractive) == 92);
static_assert(offsetof(LookParamsBlock, pushPullFlag) == 104);
static_assert(offsetof(LookParamsBlock, pushPull) == 108);
static_assert(offsetof(LookParamsBlock, satFlag) == 112);
static_assert(offsetof(LookParamsBlock, sat) == 116);
static_assert(offsetof(LookParamsBlock, negativeFlag) == 120);
static_assert(offsetof(LookParamsBlock, negativeGamutMix) == 124);
static_assert(offsetof(LookParamsBlock, crunchFlag) == 128);
static_assert(offsetof(LookParamsBlock, crunchAmount) == 132);
static_assert(offsetof(LookParamsBlock, printContrastFlag) == 136);
static_assert(offsetof(LookParamsBlock, printContrastMix) == 140);
static_assert(offsetof(LookParamsBlock, printGamutFlag) == 144);
static_assert(offsetof(LookParamsBlock, printGamutMix) == 148);
static_assert(offsetof(LookParamsBlock, postProcessFlag) == 152);
static_assert(offsetof(LookParamsBlock, postProcessMix) == 156);
static_assert(offsetof(LookParamsBlock, global) == 160);
static_assert(offsetof(LookParamsBlock, _pad11) == 164);

// The keys of the plug-ins' keyed form of the parameters, one per member
// (and "opt" for the optics settings carried beside them).
inline constexpr const char* CMPKeyPreProcessFlag = "pef";
inline constexpr const char* CMPKeyCrunchFlag = "crf";
inline constexpr const char* CMPKeyExposureFlag = "exp";
inline constexpr const char* CMPKeyModifiersFlag = "mod_f";
inline constexpr const char* CMPKeyContrastFlag = "cnt";
inline constexpr const char* CMPKeyPivotFlag = "pvt";
inline constexpr const char* CMPKeyTempFlag = "tmf";
inline constexpr const char* CMPKeyPushPullFlag = "ppf";
inline constexpr const char* CMPKeySubtractiveFlag = "sbf";
inline constexpr const char* CMPKeySatFlag = "saf";
inline constexpr const char* CMPKeyNegativeFlag = "ngf";
inline constexpr const char* CMPKeyPrintContrastFlag = "pcf";
inline constexpr const char* CMPKeyPrintGamutFlag = "pgf";
inline constexpr const char* CMPKeyPostProcessFlag = "pof";
inline constexpr const char* CMPKeyGlobalFlag = "gof";
inline constexpr const char* CMPKeyCDL = "cdl";
inline constexpr const char* CMPKeyPreProcessUID = "peu";
inline constexpr const char* CMPKeyPreProcessMix = "pem";
inline constexpr const char* CMPKeyCrunchAmount = "cram";
inline constexpr const char* CMPKeyLiftOffsets = "lift_o";
inline constexpr const char* CMPKeyLiftMaster = "lift_m";
inline constexpr const char* CMPKeyGammaOffsets = "gamma_o";
inline constexpr const char* CMPKeyGammaMaster = "gamma_m";
inline constexpr const char* CMPKeyGainOffsets = "gain_o";
inline constexpr const char* CMPKeyGainMaster = "gain_m";
inline constexpr const char* CMPKeyTemp = "tm";
inline constexpr const char* CMPKeyPushPull = "pp";
inline constexpr const char* CMPKeySubtractiveC = "sbc";
inline constexpr const char* CMPKeySubtractiveM = "sbm";
inline constexpr const char* CMPKeySubtractiveY = "sby";
inline constexpr const char* CMPKeySat = "sa";
inline constexpr const char* CMPKeyNegativeGamutUID = "ngu";
inline constexpr const char* CMPKeyNegativeGamutMix = "ngm";
inline constexpr const char* CMPKeyPrintContrastUID = "pcu";
inline constexpr const char* CMPKeyPrintContrastMix = "pcm";
inline constexpr const char* CMPKeyPrintGamutUID = "pgu";
inline constexpr const char* CMPKeyPrintGamutMix = "pgm";
inline constexpr const char* CMPKeyPostProcessUID = "pou";
inline constexpr const char* CMPKeyPostProcessMix = "pom";
inline constexpr const char* CMPKeyGlobal = "go";
inline constexpr const char* CMPKeyOptics = "opt";

struct CMParams {
    bool preProcessFlag = false;
    std::optional<std::string> preProcessUID;
    double preProcessMix = 1.0;  // 0..1
    bool crunchFlag = false;
    double crunchAmount = 0.0;   // 0..1
    bool exposureFlag = false;   // use the printer-light luma of cdl
    bool modifiersFlag = false;  // use the channel lights of cdl and the wheel offsets
    bool contrastFlag = false;   // use the contrast of cdl
    bool pivotFlag = false;      // use the pivot of cdl
    PrinterLightsValue liftOffsets;  // each -1..1, normalised wheel domain
    double liftMaster = 0.0;         // -1..1
    PrinterLightsValue gammaOffsets;
    double gammaMaster = 0.0;
    PrinterLightsValue gainOffsets;
    double gainMaster = 0.0;
    CDLValue cdl = CDLValue::identity();
    bool tempFlag = false;
    double temp = 0.0;  // -1500..1500
    bool pushPullFlag = false;
    double pushPull = 1.0;  // 0.01..3
    bool subtractiveFlag = false;
    double subtractiveC = 1.0;  // 0.5..1.5
    double subtractiveM = 1.0;
    double subtractiveY = 1.0;
    bool satFlag = false;
    double sat = 0.0;  // -1..1
    bool negativeFlag = false;
    std::optional<std::string> negativeGamutUID;
    double negativeGamutMix = 0.5;  // 0..1
    bool printContrastFlag = false;
    std::optional<std::string> printContrastUID;
    double printContrastMix = 0.5;
    bool printGamutFlag = false;
    std::optional<std::string> printGamutUID;
    double printGamutMix = 0.5;
    bool postProcessFlag = false;
    std::optional<std::string> postProcessUID;
    double postProcessMix = 0.5;
    bool globalFlag = false;
    double global = 1.0;  // 0..1

    // Clamps every amount to its range (a non-finite one to its default);
    // flags and UIDs are untouched.
    void clampToRange();
    // Equal to a default-constructed value (amounts count even when their stage is off).
    bool isIdentity() const;
    CMParamsStruct toCMParamsStruct() const;
    // The plug-ins' block; padding untouched, a null pointer writes nothing.
    void populateStruct(LookParamsBlock* block) const;
    // Stable 64-bit hash of all 40 members in declaration order.
    uint64_t hash() const;

    // All 40 members exactly; an absent UID differs from an empty text.
    bool operator==(const CMParams& o) const = default;
    // The effect plug-ins' equality: the same, but the grade by CDLValue::isEqualTo.
    bool isEqualTo(const CMParams& o) const;
};

// The 40 members in declaration order with their ranges: the keys of the JSON
// form, the hash order and the clamping.
constexpr auto VxaiFields(const CMParams*) {
    return std::make_tuple(
        VXAI_FIELD(CMParams, preProcessFlag), VXAI_FIELD(CMParams, preProcessUID),
        VXAI_RANGED_FIELD(CMParams, preProcessMix, 0.0, 1.0), VXAI_FIELD(CMParams, crunchFlag),
        VXAI_RANGED_FIELD(CMParams, crunchAmount, 0.0, 1.0), VXAI_FIELD(CMParams, exposureFlag),
        VXAI_FIELD(CMParams, modifiersFlag), VXAI_FIELD(CMParams, contrastFlag),
        VXAI_FIELD(CMParams, pivotFlag), VXAI_FIELD(CMParams, liftOffsets),
        VXAI_RANGED_FIELD(CMParams, liftMaster, -1.0, 1.0), VXAI_FIELD(CMParams, gammaOffsets),
        VXAI_RANGED_FIELD(CMParams, gammaMaster, -1.0, 1.0), VXAI_FIELD(CMParams, gainOffsets),
        VXAI_RANGED_FIELD(CMParams, gainMaster, -1.0, 1.0), VXAI_FIELD(CMParams, cdl),
        VXAI_FIELD(CMParams, tempFlag), VXAI_RANGED_FIELD(CMParams, temp, -1500.0, 1500.0),
        VXAI_FIELD(CMParams, pushPullFlag), VXAI_RANGED_FIELD(CMParams, pushPull, 0.01, 3.0),
        VXAI_FIELD(CMParams, subtractiveFlag), VXAI_RANGED_FIELD(CMParams, subtractiveC, 0.5, 1.5),
        VXAI_RANGED_FIELD(CMParams, subtractiveM, 0.5, 1.5),
        VXAI_RANGED_FIELD(CMParams, subtractiveY, 0.5, 1.5), VXAI_FIELD(CMParams, satFlag),
        VXAI_RANGED_FIELD(CMParams, sat, -1.0, 1.0), VXAI_FIELD(CMParams, negativeFlag),
        VXAI_FIELD(CMParams, negativeGamutUID),
        VXAI_RANGED_FIELD(CMParams, negativeGamutMix, 0.0, 1.0),
        VXAI_FIELD(CMParams, printContrastFlag), VXAI_FIELD(CMParams, printContrastUID),
        VXAI_RANGED_FIELD(CMParams, printContrastMix, 0.0, 1.0),
        VXAI_FIELD(CMParams, printGamutFlag), VXAI_FIELD(CMParams, printGamutUID),
        VXAI_RANGED_FIELD(CMParams, printGamutMix, 0.0, 1.0),
        VXAI_FIELD(CMParams, postProcessFlag), VXAI_FIELD(CMParams, postProcessUID),
        VXAI_RANGED_FIELD(CMParams, postProcessMix, 0.0, 1.0), VXAI_FIELD(CMParams, globalFlag),
        VXAI_RANGED_FIELD(CMParams, global, 0.0, 1.0));
}
static_assert(std::tuple_size_v<decltype(VxaiFields(static_cast<const CMParams*>(nullptr)))> == 40);

// The single grade that the CDL-like stages amount to. The wheels of cdl never
// reach it: the result's wheels are the neutral wheels moved by the offsets
// and masters (when modifiersFlag is on).
CDLValue bakeCDL(const CMParams& p);

}  // namespace vxai
