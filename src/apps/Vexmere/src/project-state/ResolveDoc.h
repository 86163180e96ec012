#pragma once
// A timeline fetched from DaVinci Resolve or Premiere Pro: the host project's
// settings, its tracks of clips, its scene markers and the fetched JSON itself.
// It is cut into the project's scenes (generateScenesFromFetch), stored in the
// project file as "resolveDoc" (serialize / Deserialize) and is the source of
// the push data that carries grades back (generateStringDataForPushingShots).
//
// The fetched text and the tracks with their items are immutable once the
// document is built and shared by its copies (the project, its last-saved
// copy, the undo items, the messages of a fetch): a copy costs the markers
// only. editTracks gives a copy of its own first when they are shared. The
// markers point back at the document; every copy re-links them (tracks and
// items know their document only while it builds them). The document has no
// move operations (a move copies). Media files named by the clips are probed
// once per path through the prober given at construction.
//
// Not thread-safe: one thread at a time, also for const calls (the probe cache
// fills on demand).

#include "project-state/host/HostExport.h"
#include "project-state/resolve/ResolveChildNodes.h"

#include <tl/expected.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vxai {

using AssetProber = std::function<AssetStatus(const std::filesystem::path&)>;

enum class PushDataStatus : int32_t { Ok = 0, MissingProjectData = 1, EmptyDocument = 2, Stopped = 3 };

struct PushDataResult {
    PushDataStatus status = PushDataStatus::Ok;
    std::optional<std::string> text;  // set with Ok
};

struct PathHash {
    size_t operator()(const std::filesystem::path& p) const noexcept { return std::filesystem::hash_value(p); }
};

class ResolveDoc {
public:
    explicit ResolveDoc(AssetProber prober = {});
    // Builds the document from a fetched host timeline. Throws
    // std::runtime_error for a document-level value of the wrong kind ("Created
    // By", "Project Name", "Project FPS"); bad tracks, clips and markers are
    // logged, counted in loadFailures and left out.
    ResolveDoc(nlohmann::json&& fetched, AssetProber prober = {});
    // The same, with the reason as an error text instead of an exception.
    [[nodiscard]] static tl::expected<ResolveDoc, std::string> FromFetch(nlohmann::json fetched,
                                                                         AssetProber prober = {});

    ResolveDoc(const ResolveDoc& other);
    ResolveDoc& operator=(const ResolveDoc& other);

    // Project-file form: {"zippedOriginal", "originalHostAppName", "hostApp",
    // "projectDropFrame", "projectFPS", "projectName", "markers", "tracks"}.
    nlohmann::json serialize(ClipJson clip = ClipJson::Value) const;
    // Missing keys keep their defaults; a value that is not an object gives
    // the defaults; a present key of the wrong kind raises the JSON library's
    // type_error. Bad markers and tracks are left out and counted.
    static ResolveDoc Deserialize(const ProjectState* projectState, const nlohmann::json& value,
                                  AssetProber prober = {});
    static ResolveDoc Deserialize(const ProjectState& projectState, const nlohmann::json& value);

    static std::string hostAppNameForType(const VXXHostApp& type);
    static VXXHostApp hostAppTypeForName(const std::string& name);

    // The probe result of a media file, probed on first request.
    AssetStatus queryOrInsertAsset(const std::filesystem::path& path) const;
    // The same result, held once per path: every item naming the file shares it.
    std::shared_ptr<const AssetStatus> sharedAsset(const std::filesystem::path& path) const;
    void updateNodes();

    // Equal fetched texts, host settings and markers. The tracks are not
    // compared: they are made from the fetched text and change only with it.
    bool operator==(const ResolveDoc& other) const;
    bool operator!=(const ResolveDoc& other) const { return !(*this == other); }

    // The project's scenes from the markers and the items; writes each new
    // shot's UUID into its item's vxUID and counts unreadable media in
    // skippedFileCount.
    Timeline generateScenesFromFetch();

    PushDataResult generateStringDataForPushingShots(const HostExportServices* services,
                                                     const ProjectState* projectState,
                                                     const std::vector<std::string>& shotUuids,
                                                     std::optional<std::filesystem::path>& exportDirectory,
                                                     DeferredOps& deferredOps,
                                                     std::optional<nlohmann::json>& lutExportState,
                                                     VXXHostApp hostApp, bool autoconform);
    bool createNewMarkerForNewScene(const Scene& scene, bool firstShotOnly);
    std::optional<ResolveItem> getItemForShot(const Shot& shot) const;
    // The probed media file of the item a shot was made from (after
    // generateScenesFromFetch), which the shot's project asset is made of.
    std::optional<std::filesystem::path> mediaPathForShot(const Shot& shot) const;

    // The fetched document as compact JSON text.
    const std::string& zippedOriginal() const { return *_original; }
    void setZippedOriginal(std::string text);
    const std::vector<ResolveTrack>& tracks() const { return *_tracks; }
    std::vector<ResolveTrack>& editTracks();

    std::string originalHostAppName;
    VXXHostApp hostApp = VXXHostApp::Resolve;
    bool projectDropFrame = false;
    double projectFPS = 25.0;
    std::string projectName;
    std::vector<ResolveMarker> markers;
    uint32_t skippedFileCount = 0;
    // Records (tracks, clips, markers) refused while building or loading,
    // and what the first kMaxLoadFailureNotes of them were ("clip 0005 of
    // track V1: ...", "marker key \"240\" is no timecode").
    mutable uint32_t loadFailures = 0;
    mutable std::vector<std::string> loadFailureNotes;
    static constexpr size_t kMaxLoadFailureNotes = 5;
    // Counts a refused record and keeps its note while there is room.
    void noteLoadFailure(std::string note) const;
    mutable std::unordered_map<std::filesystem::path, std::shared_ptr<const AssetStatus>, PathHash> assetStatusCache;

private:
    void relink();
    void sortMarkers();
    // Items whose text stands in the document's text as it is hold that part
    // of it in place of a copy.
    void shareClipTexts();
    // Tracks and items keep no pointer to a document once it is built.
    void detachTracks();

    AssetProber _prober;
    std::shared_ptr<const std::string> _original;
    std::shared_ptr<std::vector<ResolveTrack>> _tracks;
};

}  // namespace vxai
