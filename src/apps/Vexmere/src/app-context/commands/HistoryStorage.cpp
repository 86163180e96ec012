/*
 * Keeps the values of undo/redo commands as differences and rebuilds a full timeline or project
 * from them. A constructor compares its value with the command's other value and keeps what
 * differs, tagged with its position in iteration order; `timeline()` and `project()` walk the
 * recorded order again and take the rest from the live project. Kept values go through
 * process-wide pools and last-value slots, which items share without locking. A rebuild gives back
 * the stored value only while the live project holds the command's other value.
 */
#include "app-context/commands/HistoryStorage.h"

#include "Util/Log.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace vxai::cmd_history {
namespace {

// The scene outline is stored member by member: a new member of Scene must be
// stored here too.
static_assert(sizeof(Scene) == 2 * sizeof(std::string) + sizeof(std::vector<Shot>) +
                                  sizeof(std::vector<UnreadEntry>) + sizeof(nlohmann::json),
              "StoredTimeline keeps every member of Scene");
static_assert(sizeof(Timeline) == sizeof(std::vector<Scene>) + sizeof(std::vector<UnreadEntry>) +
                                     sizeof(nlohmann::json) + sizeof(std::map<std::string, nlohmann::json>),
              "StoredTimeline keeps every member of Timeline");

// Shot equality leaves out what the player keeps in memory; a stored shot
// gives back those too.
bool Same(const Shot& a, const Shot& b) {
    return a == b && a.timeRange == b.timeRange && a.normalizedTime == b.normalizedTime;
}
// Pool calls Same on a template type, so an overload for a new type must stand above Pool:
// argument-dependent lookup does not search this unnamed namespace.
bool Same(const Asset& a, const Asset& b) { return a == b; }
bool Same(const SceneOutline& a, const SceneOutline& b) { return a == b; }

// Equal values, by their UUID, held once while any item still holds them.
template <class T>
class Pool {
public:
    // Returns a living value equal to `value`, or takes `value` over as a new one. Different
    // values can live under one key at once, such as a shot before and after an edit, so the
    // bucket is searched one by one.
    std::shared_ptr<const T> intern(const std::string& uuid, T value) {
        // Must run before the reference into the map is taken, since the sweep may erase that very
        // bucket. It runs on calls 65536, 131072 and so on, so the walk over the whole map stays
        // rare.
        if (++_interned % kSweepEvery == 0) sweep();
        auto& held = _byUuid[uuid];
        // Clears dead entries of this key only; keys that are not asked for again wait for
        // sweep().
        std::erase_if(held, [](const std::weak_ptr<const T>& w) { return w.expired(); });
        for (const auto& weak : held)
            if (auto shared = weak.lock(); shared && Same(*shared, value)) return shared;
        // Not make_shared: the value's storage goes with its last holder, not
        // with the pool's last weak reference to it.
        auto shared = std::shared_ptr<const T>(new T(std::move(value)));
        held.push_back(shared);
        return shared;
    }

private:
    static constexpr std::size_t kSweepEvery = 1 << 16;

    // Drops the UUIDs whose values no item holds any more.
    void sweep() {
        for (auto it = _byUuid.begin(); it != _byUuid.end();) {
            std::erase_if(it->second, [](const std::weak_ptr<const T>& w) { return w.expired(); });
            it = it->second.empty() ? _byUuid.erase(it) : std::next(it);
        }
    }

    std::unordered_map<std::string, std::vector<std::weak_ptr<const T>>> _byUuid;
    std::size_t _interned = 0;
};

Pool<Shot>& Shots() {
    static Pool<Shot> pool;
    return pool;
}

Pool<Asset>& Assets() {
    static Pool<Asset> pool;
    return pool;
}

Pool<SceneOutline>& Scenes() {
    static Pool<SceneOutline> pool;
    return pool;
}

// The asset order of one value, shared with the last one stored while equal.
std::shared_ptr<const std::vector<std::string>> InternOrder(std::vector<std::string> order) {
    // Held weakly, so the order goes with the last item using it. Only the latest is remembered:
    // storing orders A, B, A makes three vectors, while A, A, B makes two.
    static std::weak_ptr<const std::vector<std::string>> last;
    if (auto held = last.lock(); held && *held == order) return held;
    auto made = std::make_shared<const std::vector<std::string>>(std::move(order));
    last = made;
    return made;
}

// The first shot of each UUID in a timeline.
std::unordered_map<std::string_view, const Shot*> ShotsByUuid(const Timeline& timeline) {
    // The keys and pointers refer into `timeline`, which must outlive the map and stay unchanged
    // meanwhile. For a repeated UUID, emplace leaves the first shot in place.
    std::unordered_map<std::string_view, const Shot*> byUuid;
    for (const Scene& scene : timeline.scenes)
        for (const Shot& shot : scene.shots) byUuid.emplace(shot.uuid, &shot);
    return byUuid;
}

}  // namespace

StoredTimeline::StoredTimeline(const Timeline& value, const Timeline& other) {
    const auto others = ShotsByUuid(other);
    _scenes.reserve(value.scenes.size());
    std::uint32_t position = 0;
    // `_kept` stays null when all three parts are empty, and timeline() then leaves the defaults
    // of a new Timeline.
    if (!value.unreadScenes.empty() || !value.unknownMembers.is_null() || !value.unknownShotMembers.empty()) {
        // Shared with the last one stored while equal: it changes only with the file.
        const auto last = LastKept();
        if (last && last->unreadScenes == value.unreadScenes && last->unknownMembers == value.unknownMembers &&
            last->unknownShotMembers == value.unknownShotMembers)
            _kept = last;
        else
            _kept = RememberKept(KeptOfFile{value.unreadScenes, value.unknownMembers, value.unknownShotMembers});
    }
    for (const Scene& scene : value.scenes) {
        SceneOutline outline{scene.uuid, scene.name, {}, scene.unreadShots, scene.unknownMembers};
        outline.shots.reserve(scene.shots.size());
        for (const Shot& shot : scene.shots) {
            outline.shots.push_back(shot.uuid);
            const auto it = others.find(shot.uuid);
            const Shot* counterpart = it == others.end() ? nullptr : it->second;
            // A shot missing from the other value is stored whole. For a delete command, the value
            // before it keeps the deleted shot here, so undo does not look for it in the live
            // project.
            if (!counterpart || !Same(*counterpart, shot)) {
                bool selectionOnly = false;
                if (counterpart && counterpart->isSelected != shot.isSelected) {
                    // Flips the flag on a copy of the counterpart and compares again: if the two
                    // are now the same, selection was the only difference and no shot needs
                    // storing.
                    Shot flipped = *counterpart;
                    flipped.isSelected = shot.isSelected;
                    selectionOnly = Same(flipped, shot);
                }
                if (selectionOnly)
                    _own.push_back({position, shot.isSelected ? Kept::SelectedOnly : Kept::DeselectedOnly, nullptr});
                else
                    _own.push_back({position, Kept::Value, Shots().intern(shot.uuid, shot)});
            }
            // Counts shots across scene borders, whether kept or not: with scenes of 3 and 2
            // shots, the second scene starts at position 3. Positions also tell apart shots that
            // repeat a UUID.
            ++position;
        }
        _scenes.push_back(Scenes().intern(outline.uuid, std::move(outline)));
    }
}

// Rebuilds into a local timeline and leaves `live` untouched, so a failure halfway has no effect
// on the project.
std::optional<Timeline> StoredTimeline::timeline(const Timeline& live) const {
    const auto lives = ShotsByUuid(live);
    Timeline timeline;
    timeline.scenes.reserve(_scenes.size());
    auto own = _own.begin();
    std::uint32_t position = 0;
    for (const auto& outline : _scenes) {
        Scene scene;
        scene.uuid = outline->uuid;
        scene.name = outline->name;
        scene.unreadShots = outline->unreadShots;
        scene.unknownMembers = outline->unknownMembers;
        scene.shots.reserve(outline->shots.size());
        for (const std::string& uuid : outline->shots) {
            // `_own` is in ascending position, so one iterator moving along with the walk is
            // enough. With entries at positions 1 and 3, it waits at the first through shot 0,
            // matches at 1, then waits for 3.
            const bool kept = own != _own.end() && own->position == position;
            if (kept && own->kept == Kept::Value) {
                scene.shots.push_back(*own->value);
            } else {
                // Only the shot's presence is checked, not its content: whatever the live shot
                // holds now goes into the result.
                const auto it = lives.find(uuid);
                if (it == lives.end()) {
                    Log()->error("Undo/redo: shot {} is no longer in the project", uuid);
                    return std::nullopt;
                }
                scene.shots.push_back(*it->second);
                // Everything but the flag comes from the live shot.
                if (kept) scene.shots.back().isSelected = own->kept == Kept::SelectedOnly;
            }
            if (kept) ++own;
            ++position;
        }
        timeline.scenes.push_back(std::move(scene));
    }
    if (_kept) {
        timeline.unreadScenes = _kept->unreadScenes;
        timeline.unknownMembers = _kept->unknownMembers;
        timeline.unknownShotMembers = _kept->unknownShotMembers;
    }
    return timeline;
}

std::shared_ptr<const StoredTimeline::KeptOfFile>& StoredTimeline::LastKeptSlot() {
    // A strong reference, unlike the pools' weak ones: the last kept part lives on after its items
    // until another replaces it.
    static std::shared_ptr<const KeptOfFile> last;
    return last;
}

std::shared_ptr<const StoredTimeline::KeptOfFile> StoredTimeline::LastKept() { return LastKeptSlot(); }

std::shared_ptr<const StoredTimeline::KeptOfFile> StoredTimeline::RememberKept(KeptOfFile kept) {
    auto made = std::make_shared<const KeptOfFile>(std::move(kept));
    LastKeptSlot() = made;
    return made;
}

namespace {
// The project without what `StoredProject` keeps apart or takes from the live
// project; the big members are left out before the copy is made.
std::shared_ptr<const ProjectState> WithoutScenesAndAssets(const ProjectState& project, bool withFcpxml,
                                                           bool withHostDocument) {
    // Copies member by member into an empty project, so a new member of ProjectState must be added
    // here, or undo and redo would reset it to its default.
    ProjectState rest;
    rest.odtUUID = project.odtUUID;
    rest.projectUUID = project.projectUUID;
    if (withFcpxml) rest.fcpxml = project.fcpxml;
    rest.fcpxmlOriginalUuids = project.fcpxmlOriginalUuids;
    rest.currentDocIsFCPXML = project.currentDocIsFCPXML;
    rest.currentDocIsPremiere = project.currentDocIsPremiere;
    rest.currentDocIsResolveSync = project.currentDocIsResolveSync;
    if (withHostDocument) rest.resolveDoc = project.resolveDoc;
    rest.projectName = project.projectName;
    rest.nextSceneNumber = project.nextSceneNumber;
    rest.unknownMembers = project.unknownMembers;
    rest.unknownAssetMembers = project.unknownAssetMembers;
    rest.unreadAssets = project.unreadAssets;
    rest.assets.max_load_factor(project.assets.max_load_factor());
    return std::make_shared<const ProjectState>(std::move(rest));
}

bool SameHostDocument(const ProjectState& a, const ProjectState& b) {
    // Equal when neither has a document, or when both have one and the contents match.
    return a.resolveDoc.has_value() == b.resolveDoc.has_value() && (!a.resolveDoc || *a.resolveDoc == *b.resolveDoc);
}
}  // namespace

StoredProject::StoredProject(const ProjectState& value, const ProjectState& other)
    : _fcpxmlFromLive(value.fcpxml == other.fcpxml),
      _hostDocumentFromLive(SameHostDocument(value, other)),
      _timeline(value.timeline, other.timeline) {
    // Assigned in the body because `_rest` is declared before the two flags: in the initializer
    // list it would be initialised first and read them too early.
    _rest = WithoutScenesAndAssets(value, !_fcpxmlFromLive, !_hostDocumentFromLive);
    std::vector<std::string> order;
    order.reserve(value.assets.size());
    std::uint32_t position = 0;
    // The map has no sorted order, so the UUIDs are written down as they are met; positions in
    // `_ownAssets` index that list.
    for (const auto& [uuid, asset] : value.assets) {
        order.push_back(uuid);
        const auto it = other.assets.find(uuid);
        if (it == other.assets.end() || !Same(it->second, asset))
            _ownAssets.emplace_back(position, Assets().intern(uuid, asset));
        ++position;
    }
    _assetOrder = InternOrder(std::move(order));
}

std::optional<ProjectState> StoredProject::project(const ProjectState& live) const {
    // Done first, as it can fail, before the rest of the project is copied.
    auto timeline = _timeline.timeline(live.timeline);
    if (!timeline) return std::nullopt;
    ProjectState project = *_rest;
    project.timeline = std::move(*timeline);
    // The flag is set exactly when `_rest` was stored without the text, so it must be filled in
    // here; the host document works the same way.
    if (_fcpxmlFromLive) project.fcpxml = live.fcpxml;
    if (_hostDocumentFromLive) project.resolveDoc = live.resolveDoc;
    // Set before reserve(), which works out the bucket count from the load factor.
    project.assets.max_load_factor(_rest->assets.max_load_factor());
    project.assets.reserve(_assetOrder->size());
    auto own = _ownAssets.begin();
    std::uint32_t position = 0;
    for (const std::string& uuid : *_assetOrder) {
        // The same walk in step as in StoredTimeline::timeline(): an asset kept at this position
        // wins over the live one, and need not exist there.
        if (own != _ownAssets.end() && own->first == position) {
            project.assets.emplace(uuid, *own->second);
            ++own;
        } else if (const auto it = live.assets.find(uuid); it != live.assets.end()) {
            project.assets.emplace(uuid, it->second);
        } else {
            Log()->error("Undo/redo: asset {} is no longer in the project", uuid);
            return std::nullopt;
        }
        ++position;
    }
    return project;
}

}  // namespace vxai::cmd_history
