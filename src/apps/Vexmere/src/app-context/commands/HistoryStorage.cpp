#include "app-context/commands/HistoryStorage.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

namespace vxai::cmd_history {
namespace {

// The scene outline is stored member by member: a new member of Scene must be
// stored here too.
static_assert(sizeof(Scene) == 2 * sizeof(std::string) + sizeof(std::vector<Shot>),
              "StoredTimeline keeps every member of Scene");

// Shot equality leaves out what the player keeps in memory; a stored shot
// gives back those too.
bool Same(const Shot& a, const Shot& b) {
    return a == b && a.timeRange == b.timeRange && a.normalizedTime == b.normalizedTime;
}
bool Same(const Asset& a, const Asset& b) { return a == b; }

// Equal values, by their UUID, held once while any item still holds them.
template <class T>
class Pool {
public:
    std::shared_ptr<const T> intern(const std::string& uuid, const T& value) {
        if (++_interned % kSweepEvery == 0) sweep();
        auto& held = _byUuid[uuid];
        std::erase_if(held, [](const std::weak_ptr<const T>& w) { return w.expired(); });
        for (const auto& weak : held)
            if (auto shared = weak.lock(); shared && Same(*shared, value)) return shared;
        auto shared = std::make_shared<const T>(value);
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

}  // namespace

StoredTimeline::StoredTimeline(const Timeline& timeline) {
    _scenes.reserve(timeline.scenes.size());
    for (const Scene& scene : timeline.scenes) {
        StoredScene stored{scene.uuid, scene.name, {}};
        stored.shots.reserve(scene.shots.size());
        for (const Shot& shot : scene.shots) stored.shots.push_back(Shots().intern(shot.uuid, shot));
        _scenes.push_back(std::move(stored));
    }
}

Timeline StoredTimeline::timeline() const {
    Timeline timeline;
    timeline.scenes.reserve(_scenes.size());
    for (const StoredScene& stored : _scenes) {
        Scene scene;
        scene.uuid = stored.uuid;
        scene.name = stored.name;
        scene.shots.reserve(stored.shots.size());
        for (const auto& shot : stored.shots) scene.shots.push_back(*shot);
        timeline.scenes.push_back(std::move(scene));
    }
    return timeline;
}

namespace {
ProjectState WithoutScenesAndAssets(const ProjectState& project) {
    ProjectState rest = project;
    rest.timeline.scenes.clear();
    rest.timeline.scenes.shrink_to_fit();
    rest.assets.clear();
    rest.assets.rehash(0);
    return rest;
}
}  // namespace

StoredProject::StoredProject(const ProjectState& project)
    : _rest(WithoutScenesAndAssets(project)), _timeline(project.timeline) {
    _assets.reserve(project.assets.size());
    for (const auto& [uuid, asset] : project.assets) _assets.emplace_back(uuid, Assets().intern(uuid, asset));
}

ProjectState StoredProject::project() const {
    ProjectState project = _rest;
    project.timeline = _timeline.timeline();
    project.assets.max_load_factor(_rest.assets.max_load_factor());
    project.assets.reserve(_assets.size());
    for (const auto& [uuid, asset] : _assets) project.assets.emplace(uuid, *asset);
    return project;
}

}  // namespace vxai::cmd_history
