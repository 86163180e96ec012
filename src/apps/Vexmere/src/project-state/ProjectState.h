#pragma once
// The open project as one value: the timeline, the media assets, the
// project's identity and the state that ties it to a host application; and
// the project file (".vx_ai") it is saved as.
//
// A plain value type without locks, used on the main thread: copied whole for
// undo and for the last-saved copy, compared whole to tell unsaved changes.

#include "project-state/ResolveDoc.h"
#include "project-state/Timeline.h"

#include <Core/project/Asset.h>
#include <GPU/Context.h>
#include <Shared/Rational.h>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vxai {

struct DurationAndFrameRate {
    Rational duration;   // seconds
    Rational frameRate;  // frames per second
};

// Walks a project; ProjectState::accept drives it. Exceptions pass through.
class ProjectVisitor {
public:
    virtual ~ProjectVisitor() = default;
    virtual bool beginProject(const class ProjectState& project) = 0;
    virtual bool endProject(const ProjectState& project) = 0;
    virtual bool beginTimeline(const Timeline& timeline) = 0;
    virtual bool endTimeline(const Timeline& timeline) = 0;
    virtual bool beginScene(const Scene& scene) = 0;
    virtual bool endScene(const Scene& scene) = 0;
    virtual bool beginShot(const Shot& shot) = 0;
    virtual bool endShot(const Shot& shot) = 0;
};

// At most this many input-transform detections run at once on the thread pool.
inline constexpr int kMaxParallelIdtDetections = 4;

// Detected input transforms by asset UUID.
using DetectedIdts = std::map<std::string, std::string>;

class ProjectState {
public:
    ProjectState();

    Timeline timeline;
    std::unordered_map<std::string, Asset> assets;  // keyed by the asset's own UUID
    // The output transform of every shot's pipeline; saved as "odtUUID" only
    // when it differs from the default.
    std::string odtUUID;
    std::string projectUUID;
    std::optional<std::string> fcpxml;
    std::optional<std::vector<std::string>> fcpxmlOriginalUuids;
    bool currentDocIsFCPXML = false;
    bool currentDocIsPremiere = false;
    bool currentDocIsResolveSync = false;
    std::optional<ResolveDoc> resolveDoc;
    std::optional<std::string> projectName;  // the file's stem; not saved
    int32_t nextSceneNumber = 1;
    // What a file of a newer version holds that this version does not know
    // (top-level members, members of assets by asset UUID) and the assets it
    // cannot read (by member name): written back as they were read. They take
    // no part in equality.
    nlohmann::json unknownMembers;
    std::map<std::string, nlohmann::json> unknownAssetMembers;
    std::map<std::string, nlohmann::json> unreadAssets;

    // Empties assets and timeline, installs a default Resolve document, makes
    // a new project UUID; keeps odtUUID and nextSceneNumber.
    void clear();
    // Equal to a default project.
    bool empty() const;
    // Assets, timeline, odtUUID, the three current-document flags and the
    // host document (none counts as a default one).
    bool operator==(const ProjectState& other) const;

    Shot* findShotByUUID(const std::string& uuid);
    const Shot* findShotByUUID(const std::string& uuid) const;
    const Shot* findShotByUUID(const std::optional<std::string>& uuid) const;
    Asset* findAssetByUUID(const std::string& uuid);
    const Asset* findAssetByUUID(const std::string& uuid) const;
    const Asset* findAssetByPath(const std::filesystem::path& path) const;

    void appendSceneWithNewShots(std::vector<Shot> shots);
    void appendScenes(const std::vector<Scene>& scenes);
    void appendScenes(std::vector<Scene>&& scenes);

    // False at once for a null visitor, else true; see ProjectState.cpp.
    bool accept(ProjectVisitor* visitor) const;

    // The top-level object of the project file; null (logged) after a JSON error.
    nlohmann::json serialize(ClipJson clip = ClipJson::Value) const;
    // Nothing (logged) for bad JSON, a missing or non-object "timeline", or a
    // value of the wrong type; never a partial project. `name` becomes projectName.
    static std::optional<ProjectState> deserialize(const nlohmann::json& json, const std::string& name);
    static std::optional<ProjectState> deserialize(const std::string& text, const std::string& name);

    // Where the shot starts on a timeline that starts at `start`, and the rate
    // in force for it (exact rationals); nothing for an unknown shot.
    std::optional<DurationAndFrameRate> cumulativeStartTimeOfShot(const std::string& shotUuid,
                                                                  const DurationAndFrameRate& start) const;
    // The same for every shot at once, by shot UUID (a UUID that two shots
    // carry gives the first one's).
    std::unordered_map<std::string, DurationAndFrameRate> shotStartTimes(const DurationAndFrameRate& start) const;

    // Detects the input transform of every asset that has none, on the process
    // thread pool (a pool of its own when there is none), at most
    // kMaxParallelIdtDetections at a time, and waits for them. Must not be
    // called from a pool task. The UI thread uses AutoDetectIdtsAsync instead.
    void autoDetectIdts(gpu::Context& context);
};

// Starts the detections of autoDetectIdts for copies of the project's assets
// that have no detected IDT and returns at once (false when the process has
// no thread pool). `done` runs once, on a pool thread (at once on the calling
// thread when there is nothing to detect), with the results; hand
// them to the main thread (a message) and apply them with ApplyDetectedIdts.
// `context` must outlive the detections.
bool AutoDetectIdtsAsync(const ProjectState& project, gpu::Context& context, std::function<void(DetectedIdts)> done,
                         int maxParallel = kMaxParallelIdtDetections);
// Sets the detected IDT of each listed asset that is still in the project
// and has none yet.
void ApplyDetectedIdts(ProjectState& project, const DetectedIdts& idts);

// Detects the input transform of one asset from a 480 x 270 thumbnail of its
// first frame; true when the asset has (or now has) one. Touches only `asset`.
bool AutoIdtForAsset(Asset* asset, gpu::Context& context);

// Whether the project was read from a file that names a version or holds
// members this version does not know (a file of a newer version).
bool HoldsNewerData(const ProjectState& project);
// "what": why, for every scene, shot and asset of the file that could not be
// read (kept as it was and written back on save).
std::vector<std::string> UnreadNotes(const ProjectState& project);

// The project's file text exactly as written (empty, logged, when it cannot be made).
std::string to_string(const ProjectState& project);
// Writes the project file through a temporary file renamed over `path`.
// Errors: "Failed to create save-file contents for: {}", "Failed to write
// project file: {}" with the system's reason on a line of its own. Removes
// the temporary files of saves of `path` whose process ended mid-save.
[[nodiscard]] tl::expected<void, std::string> WriteProjectFile(const ProjectState& project,
                                                               const std::filesystem::path& path);
// The same from the project's serialize(ClipJson::CompactNode), made once by
// a caller that looks at it first.
[[nodiscard]] tl::expected<void, std::string> WriteProjectFile(const nlohmann::json& serialized,
                                                               const std::filesystem::path& path);

// The UUID of the asset of `path` in `project`, made and added when the
// project has none; nothing (logged) when no asset can be made of it.
std::optional<std::string> AssetForPath(ProjectState& project, const std::filesystem::path& path);

std::vector<std::string> GetAllShotUuids(const Timeline& timeline);
const Asset* GetAssetFromShotUuid(const std::optional<std::string>& shotUuid, const ProjectState& project);
Asset* GetAssetFromShotUuidMutable(const std::optional<std::string>& shotUuid, ProjectState& project);
std::optional<std::filesystem::path> GetAssetPathFromShotUUID(const std::optional<std::string>& shotUuid,
                                                              const ProjectState& project);
bool IsShotAttachedToAReference(const std::string& shotUuid, const ProjectState& project);

}  // namespace vxai
