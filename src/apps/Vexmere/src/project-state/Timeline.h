#pragma once
// The project's timeline: scenes in order, each with its shots in order, and
// the free functions with which the controllers navigate and edit it.
//
// Plain values without locks, used on the thread that holds the project.
// Lookups take the first match in timeline order (scenes in order, shots in
// order within a scene), matching UUIDs byte for byte. A pointer to a shot
// stays valid while its scene exists and that scene's shot list is unchanged
// (each scene owns its shots in storage of its own); a pointer to a scene only
// until the scene list next changes.

#include <Core/project/Shot.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vxai {

// A scene or shot of a project file that this version cannot read (a newer
// value type, damage): kept as it was read and written back where it stood,
// so that saving loses nothing of it.
struct UnreadEntry {
    size_t position = 0;  // its index in its list when it was read
    nlohmann::json raw;
    std::string name;    // its "name" when that is text, else "#<position + 1>"; not saved
    std::string reason;  // the reader's error; not saved

    bool operator==(const UnreadEntry& o) const { return position == o.position && raw == o.raw; }
};

// The members of `read` (an object) that `written` lacks, and within members
// that are objects in both, theirs, and within members that are lists in
// both, those of each element (found again by its "uuid", else by what
// `written` holds at its place): a tree for AddUnknownMembers, or null when
// there are none.
nlohmann::json UnknownMembers(const nlohmann::json& read, const nlohmann::json& written);
// Puts each member of `unknown` (from UnknownMembers) back into `target`
// where its object is there and lacks it; a member `target` has stays. A
// list element is filled only when it is found again: by its "uuid", or
// equal to what was written of it when it was read (one element each).
void AddUnknownMembers(nlohmann::json& target, const nlohmann::json& unknown);

// How the project-file form holds each shot and each clip's fetched JSON: as
// its value, or as a node of its compact text that only the project file's
// writer takes (CompactJsonNode, Core/project/JsonText.h), which saves a
// large timeline without holding the value of every shot and clip at once.
enum class ClipJson { Value, CompactNode };

struct Scene {
    std::string uuid;  // fresh whenever a scene is made or loaded; never saved
    std::string name;  // the scene's 1-based position: "1", "2", ...
    std::vector<Shot> shots;
    std::vector<UnreadEntry> unreadShots{};  // written back among the shots
    nlohmann::json unknownMembers{};         // members of a newer version, written back

    // {"name", "shots"}; "shots" is null for a scene without shots. Null after
    // a JSON error (logged). The shots get their members of `shotMembers`.
    nlohmann::json serialize(const std::map<std::string, nlohmann::json>* shotMembers = nullptr,
                             ClipJson clip = ClipJson::Value) const;
    // Empty (and logged) when "name" or "shots" is missing or "name" is not
    // text; shots that fail to load are kept as unreadShots (logged). The
    // members of a newer version in the shots go into `shotMembers`.
    static std::optional<Scene> deserialize(const nlohmann::json& json,
                                            std::map<std::string, nlohmann::json>* shotMembers = nullptr);
    static std::optional<Scene> deserialize(const std::string& text);

    bool operator==(const Scene&) const = default;
};

struct Timeline {
    std::vector<Scene> scenes;
    std::vector<UnreadEntry> unreadScenes{};  // written back among the scenes
    nlohmann::json unknownMembers{};          // members of a newer version, written back
    // Members of a newer version by shot UUID, written back into those shots
    // wherever they are on the timeline.
    std::map<std::string, nlohmann::json> unknownShotMembers{};

    // {"scenes": [...]}; null after a JSON error (logged).
    nlohmann::json serialize(ClipJson clip = ClipJson::Value) const;
    // Empty (and logged) when the value is no object or has no "scenes"; scenes
    // that fail to load are kept as unreadScenes. Names are kept as read.
    static std::optional<Timeline> deserialize(const nlohmann::json& json);
    static std::optional<Timeline> deserialize(const std::string& text);

    // Shot navigation crosses into neighbouring scenes, skipping empty ones,
    // and stops at both ends.
    Shot* getNextShot(const std::string& shotUuid);
    Shot* getPreviousShot(const std::string& shotUuid);  // the last match counts
    Shot* getShot(const std::optional<std::string>& shotUuid);
    const Shot* getShot(const std::optional<std::string>& shotUuid) const;
    Shot* getFirstShot();
    Shot* getLastShot();
    const Shot* getFirstShot() const;
    const Shot* getLastShot() const;

    // For a UUID that matches no scene, the previous scene is the last one and
    // the next scene the first one.
    Scene* getPreviousScene(const std::string& sceneUuid);
    Scene* getNextScene(const std::string& sceneUuid);
    Scene* getScene(const std::string& sceneUuid);

    // A new empty scene named after the position it would take at the end;
    // the timeline is not changed.
    Scene createScene() const;
    // Inserts before the scene at `index` (at the end for any index from the
    // number of scenes up) and renumbers.
    void insertScene(Scene scene, size_t index);
    void updateScenes();

    bool operator==(const Timeline&) const = default;
};

// "name": reason, for every scene and shot of the timeline that could not be read.
std::vector<std::string> UnreadEntryNotes(const Timeline& timeline);

bool RemoveShotFromScene(const std::string& shotUuid, Scene& scene);
bool SceneContainsShot(const std::string& shotUuid, const Scene& scene);
// Removes the shots, drops the scenes this emptied, renumbers; true when as
// many shots were removed as UUIDs given.
bool RemoveShotsFromTimeline(const std::set<std::string>& shotUuids, Timeline& timeline);
bool RemoveSceneFromTimeline(const std::string& sceneUuid, Timeline& timeline);
bool CanMergeSceneLeft(const std::string& sceneUuid, const Timeline& timeline);
bool CanMergeSceneRight(const std::string& sceneUuid, const Timeline& timeline);
bool MergeSceneLeft(const std::string& sceneUuid, Timeline& timeline);
bool MergeSceneRight(const std::string& sceneUuid, Timeline& timeline);
bool AddShotsToScene(const std::string& sceneUuid, const std::vector<Shot>& shots, Timeline& timeline,
                     bool atFront);
Scene* GetSceneForShot(const std::string& shotUuid, Timeline& timeline);
Scene* GetScene(const std::string& sceneUuid, Timeline& timeline);
bool CanAddSceneMarker(const std::string& shotUuid, const Timeline& timeline);
// Splits the scene before the shot: the shots before it become a new scene.
bool AddSceneMarker(const std::string& shotUuid, Timeline& timeline);
void ClearSelection(Timeline& timeline);
void SelectAllShots(Timeline& timeline);
bool SelectShot(const std::string& shotUuid, Timeline& timeline, bool on);
bool SelectShots(const std::vector<std::string>& shotUuids, Timeline& timeline, bool on);
bool ApplySelectedShots(const std::set<std::string>& shotUuids, Timeline& timeline);
std::vector<std::string> GetSelectedShots(const Timeline& timeline);
std::set<std::string> GetSelectedShotsAsSet(const Timeline& timeline);
std::vector<std::string> GetShotUuids(const Timeline& timeline, std::function<bool(const Shot&)> predicate);
void ForEachShotApplyFun(Timeline& timeline, std::function<void(Shot&)> fn);
void ForEachShotApplyFunConst(const Timeline& timeline, const std::function<void(const Shot&)>& fn);
Shot* GetShot(const std::string& shotUuid, Timeline& timeline);
const Shot* GetShot(const std::string& shotUuid, const Timeline& timeline);
bool IsShotLocked(const std::string& shotUuid, const Timeline& timeline);

}  // namespace vxai
