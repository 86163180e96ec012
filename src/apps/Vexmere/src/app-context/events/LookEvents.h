#pragma once
// Payloads of the show-look library: modification, purge and sync, look-builder results and references.
// A request or result travels by value in a Message; the receiving operation
// bears the last component of its name.

#include "CPUImage/CPUImage.h"
#include "GPU/Texture.h"
#include "Shared/CMParams.h"
#include "Shared/X01MetaData.h"

#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vxai {

enum class PurgeStrategy : std::int32_t;  // AppGeneralControl.h

// What a library request does with a look.
enum class ShowlookModification : std::int32_t {
    ApplyToSelected = 0,
    ApplyToScene = 1,
    ApplyToAll = 2,
    LockShot = 3,
    LockScene = 4,
    LockAll = 5,
    UnlockShot = 6,
    UnlockScene = 7,
    UnlockAll = 8,
    ApplyDefaultToShot = 9,
    // 10 and 11 are not assigned
    Remove = 12,
    Duplicate = 13,
    // 14 to 16 are not assigned
};

namespace uievent {

struct UpdateExistingShowlook {
    std::string uuid;
    CMParams params;
    std::optional<std::vector<std::byte>> albumCover;  // new compressed cover, when there is one
    bool save = true;                                  // write the look file
};

struct VisibleLooksChanged {
    std::vector<std::string> uuids;  // in the browser's order
    bool isReference = false;
};

struct EditMetaData {
    std::optional<std::string> uuid;
};

struct ShowlookModifierRequest {
    ShowlookModification kind = ShowlookModification::ApplyToSelected;
    std::optional<std::string> uuid;  // none: the active look of the browser
    bool isReference = false;
};

struct ShowlookExportRequest {
    std::optional<std::string> uuid;
    std::filesystem::path destination;
};

struct NewShowlookFromChromaloom {
    std::string shotUuid;  // the shot the look was built on
    std::string lookUuid;
    std::string filePath;  // the look file just written
};

struct NewShowlooksAdded {
    std::unordered_map<std::string, X01MetaData> looks;
};

struct ShowLookUpdateRequest {
    CMParams params;
    bool record = true;  // false: the look-building panel's bypass switch
};

}  // namespace uievent

namespace msg {

struct PurgeLooks {
    PurgeStrategy strategy = static_cast<PurgeStrategy>(2);  // over the limit
};

// An album cover decoded in the background (CreateUpdateImageTaskForShowLook),
// posted as a shared pointer.
struct ShowlookAlbumCoverLoaded {
    std::string uuid;
    // A reference's image at 960 x 540 under its whole grade; a show look's
    // stored album cover.
    std::unique_ptr<CPUImage> image;
    std::optional<std::vector<glm::vec3>> dominantColors;
    std::optional<X01MetaData> metaData;  // as the LUT cache holds it
    bool isReference = false;             // for the reference browser
};

// The reference preview of the render controller, posted in a std::shared_ptr.
// A scope that cannot be drawn stays null. Shared like the tiles' textures.
struct ReferenceScopePreviewCompleted {
    std::uint64_t ticket = 0;  // of the reference it was asked for (requestAiRefPreviewImage)
    std::shared_ptr<gpu::Texture> reference;
    std::shared_ptr<gpu::Texture> waveform;
    std::shared_ptr<gpu::Texture> parade;
    std::shared_ptr<gpu::Texture> vectorscope;
    std::shared_ptr<gpu::Texture> zones;
};

}  // namespace msg

}  // namespace vxai
