#pragma once
// Payloads of the show-look library: modification, purge and sync, look-builder results and references.
// A request or result travels by value in a Message; the receiving operation
// bears the last component of its name.

#include "GPU/Texture.h"

#include <cstdint>
#include <optional>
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

// The reference preview of the render controller, posted in a std::shared_ptr.
// A scope that cannot be drawn stays empty.
struct ReferenceScopePreviewCompleted {
    std::optional<gpu::Texture> reference;
    std::optional<gpu::Texture> waveform;
    std::optional<gpu::Texture> parade;
    std::optional<gpu::Texture> vectorscope;
    std::optional<gpu::Texture> zones;
};

struct PurgeLooks {};
struct ShowlookAlbumCoverLoaded {};

}  // namespace msg

}  // namespace vxai
