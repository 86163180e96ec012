#pragma once
// Payloads of the show-look library: modification, purge and sync, look-builder results and references.
// A request or result travels by value in a Message; the receiving operation
// bears the last component of its name.

// The reference preview of the render controller.
#include "app-context/render/RenderMessages.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vxai {

namespace uievent {

struct UpdateExistingShowlook {};
struct VisibleLooksChanged {};
struct EditMetaData {};
struct ShowlookModifierRequest {};
struct ShowlookExportRequest {};
struct NewShowlookFromChromaloom {};
struct NewShowlooksAdded {};
struct ShowLookUpdateRequest {};

}  // namespace uievent

namespace msg {

struct PurgeLooks {};
struct ShowlookAlbumCoverLoaded {};

}  // namespace msg

}  // namespace vxai
