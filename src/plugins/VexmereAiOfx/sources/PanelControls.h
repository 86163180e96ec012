#pragma once
// The panel's own reactions that belong to no button: which groups a mode
// shows, which controls the chosen LUT stages enable, the mutual exclusion of
// the test switches, and the look-building reset of Reset Showlook.

#include "OpenFX/OfxSupport.h"

namespace VexmereBeta2 {

// Modes 0 "Full", 1 "VX Ai Tools", 2 "Showlook" show or hide their groups;
// any other value changes nothing.
void SetPluginMode(OFX::ImageEffect& effect, int mode);

// Disables the three stage intensities and hides and disables every
// negative-stock choice, then enables what the chosen stages need: the chosen
// negative category's stock choice and the negative intensity (negativeChoice
// > 0), the print intensity (printChoice > 0), the contrast intensity
// (contrastChoice > 0).
void ValidatePalette(OFX::ImageEffect& effect, int negativeChoice, int printChoice, int contrastChoice);
// The same with the three choices' values at `time`.
void ValidatePaletteAt(OFX::ImageEffect& effect, double time);

// Keeps the test switches mutually exclusive (read at `time`), and disables
// the LUT exports and Import X02 while the zones test is on.
void SetParamEnables(OFX::ImageEffect& effect, double time);

// Sets the look-building parameters to neutral (Reset Showlook).
void ResetToDefaults(OFX::ImageEffect& effect);

}  // namespace VexmereBeta2
