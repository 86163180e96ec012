#pragma once
// The effect's file buttons and the look write-back: writing a snapshot's
// look into the look-building parameters (Import X01, Apply, and without the
// wheel and saturation stages after a Match), and the buttons that load and
// save looks, references and LUTs through the file actions (FileActions.h).

#include "PluginParams.h"

#include "OpenFX/OfxSupport.h"

#include <string>

class LibraryWindow;

namespace VexmereBeta2 {

class VexmereAi;

// withGrade: also lift, gamma, gain and saturation.
void WriteLookToParams(OFX::ImageEffect& effect, const PluginParams& look, bool withGrade);
// Apply: the full write-back of the loaded reference (its look, then its
// match grade into the match group with the match stages on); "No X02 to
// apply" without one.
void applyLoadedX02(OFX::ImageEffect& effect);
// Shows the process's reference in matchReference and, once one is loaded
// (by this instance or another), enables Apply, Match and Show Reference.
void SyncReferenceControls(OFX::ImageEffect& effect);

// The process-wide reference library.
LibraryWindow& ReferenceLibrary();

// The reactions of the file buttons; true when `name` was one of them.
bool HandleFileButton(VexmereAi& effect, const OFX::InstanceChangedArgs& args, const std::string& name);

}  // namespace VexmereBeta2
