#pragma once
// Payloads of the show-look library: modification, purge and sync, look-builder results and references.
// A request or result travels by value in a Message; the receiving operation
// bears the last component of its name.

#include "CPUImage/CPUImage.h"
#include "Shared/X01MetaData.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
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

struct PurgeLooks {};
// An album cover decoded in the background (CreateUpdateImageTaskForShowLook),
// posted as a shared pointer.
struct ShowlookAlbumCoverLoaded {
    std::string uuid;
    // A reference's image at 960 x 540 under its whole grade; a show look's
    // stored album cover.
    std::unique_ptr<CPUImage> image;
    std::optional<std::vector<glm::vec3>> dominantColors;
    std::optional<X01MetaData> metaData;  // as the LUT cache holds it
    bool forReferenceBrowser = false;
};
struct ReferenceScopePreviewCompleted {};

}  // namespace msg

}  // namespace vxai
