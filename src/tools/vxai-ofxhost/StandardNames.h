#pragma once
// The property names the OpenFX standard defines, as the host knows them
// itself. The table is written out as text from the standard's reference on
// purpose, not from the declarations the plug-in is built with: a name those
// declarations misspell is then unknown here, and the host refuses it as a
// real host would.

#include <string_view>

namespace vxai::ofxhost {

// True for a property name of the standard (core, image effect, clip,
// image, parameter and GPU render properties), including the per-clip
// out-argument names of the clip preferences, regions of interest and frames
// needed actions ("OfxImageClipPropRoI_Source" and the like).
bool IsStandardPropertyName(std::string_view name);

// True for the vendor extension names this host knows (OfxHostExtensions.h);
// a host started without extensions knows none of them.
bool IsKnownExtensionName(std::string_view name);
void SetExtensionsKnown(bool known);
bool ExtensionsKnown();

}  // namespace vxai::ofxhost
