/*
 * Fixes the effect's parameter numbering, 0 to 54, and the UUID texts for the standard profiles
 * and for nil.
 */
#pragma once
// The effect's parameters by index. Every parameter is added with its index
// as id, so the index is also its persistent id in saved projects.

namespace vxai::vxengine {

// Changing or reusing a number would attach saved values to another parameter, so a new one goes
// at the end, just before kParamCount.
enum VXAiFxParamID : int {
    kParamInput = 0,
    kParamUseSmartMatch = 1,
    kParamProfilesGroup = 2,
    kParamInputProfile = 3,
    kParamOutputProfile = 4,
    kParamProfilesGroupEnd = 5,
    // A group spans the indices between its start and its End entry: 6 and 11 enclose 7 to 10.
    kParamGamutGroup = 6,
    kParamGamutLimit = 7,
    kParamGamutRed = 8,
    kParamGamutGreen = 9,
    kParamGamutBlue = 10,
    kParamGamutGroupEnd = 11,
    kParamPrinterGroup = 12,
    kParamPrinterLuma = 13,
    kParamPrinterRed = 14,
    kParamPrinterGreen = 15,
    kParamPrinterBlue = 16,
    kParamPrinterCyan = 17,
    kParamPrinterMagenta = 18,
    kParamPrinterYellow = 19,
    kParamPrinterGroupEnd = 20,
    kParamLiftGroup = 21,
    kParamLift = 22,
    kParamLiftRed = 23,
    kParamLiftGreen = 24,
    kParamLiftBlue = 25,
    kParamLiftGroupEnd = 26,
    kParamGammaGroup = 27,
    kParamGamma = 28,
    kParamGammaRed = 29,
    kParamGammaGreen = 30,
    kParamGammaBlue = 31,
    kParamGammaGroupEnd = 32,
    kParamGainGroup = 33,
    kParamGain = 34,
    kParamGainRed = 35,
    kParamGainGreen = 36,
    kParamGainBlue = 37,
    kParamGainGroupEnd = 38,
    kParamPrimaryGroup = 39,
    kParamSaturation = 40,
    kParamContrast = 41,
    kParamPivot = 42,
    kParamTemperature = 43,
    kParamPrimaryGroupEnd = 44,
    kParamShowLook = 45,
    kParamShowLookBlend = 46,
    kParamShowHelp = 47,
    kParamIgnore = 48,
    kParamIDTUUID = 49,
    kParamShowLookUUID = 50,
    kParamODTUUID = 51,
    kParamShotUUID = 52,
    kParamAlternativeParameters = 53,
    kParamDirectory = 54,
    // Not a parameter but the last index plus one, 54 + 1, so it has to grow with each addition.
    kParamCount = 55,
};

// This text and the next also appear as the idtUUID and odtUUID defaults in VXx::Parameters, and
// nothing here ties the copies together.
inline constexpr const char* kVXUUID709IDT = "BFE35400-B3CB-491B-AADC-EE5D980C1A5D";
inline constexpr const char* kVXUUID709ODT = "88181F53-F403-41D6-BC80-D199E01D0C62";
inline constexpr const char* kNilUUIDText = "00000000-0000-0000-0000-000000000000";

}  // namespace vxai::vxengine
