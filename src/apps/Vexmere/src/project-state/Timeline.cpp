/*
 * Loads and saves scenes and shots as JSON and navigates, edits and selects them in memory. On
 * load, an entry that cannot be read is kept raw with its list position, and members that this
 * code would not write itself are recorded as a tree of differences. Serialization merges both
 * back in, finding a shot's extra members by its UUID. Lookups are linear scans by UUID that
 * return raw pointers into the scene and shot vectors, so adding or removing entries can
 * invalidate a pointer obtained earlier. Functions that insert, remove or merge scenes finish by
 * renaming the scenes after their positions.
 */
#include "project-state/Timeline.h"

#include <Core/project/JsonText.h>
#include <Shared/JsonFields.h>
#include <Util/Log.h>
#include <Util/StringUtils.h>
#include <Util/UUID.h>

#include <algorithm>
#include <stdexcept>

namespace vxai {

using nlohmann::json;

namespace {

// For log lines: outside text may hold invalid UTF-8.
std::string DumpForLog(const json& j) { return JsonExcerpt(j); }

// One template serves const and mutable timelines: the return type follows the constness of
// `scenes`. The front() calls stand inside decltype and are not evaluated, so an empty list is
// fine. The first match wins, and an unknown UUID gives null.
template <class Scenes>
auto FindShot(Scenes& scenes, const std::string& u) -> decltype(&scenes.front().shots.front()) {
    for (auto& scene : scenes)
        for (auto& shot : scene.shots)
            if (shot.uuid == u) return &shot;
    return nullptr;
}

template <class Scenes>
auto FindScene(Scenes& scenes, const std::string& u) -> decltype(&scenes.front()) {
    for (auto& scene : scenes)
        if (scene.uuid == u) return &scene;
    return nullptr;
}

}  // namespace

// ---- JSON ----------------------------------------------------------------------

namespace {

// An element of a list is found again by its "uuid" when it has one, else
// by what this version wrote of it when it was read.
json ElementId(const json& read, const json& written) {
    if (auto uuid = read.find("uuid"); uuid != read.end() && uuid->is_string()) return {{"uuid", *uuid}};
    return {{"as", written}};
}

// Declared ahead because the two collectors call each other: objects hold lists, and lists hold
// objects.
json CollectUnknown(const json& read, const json& written);

// Pairs each element read with its written counterpart, by UUID where it has one, else by index.
// The index pairing relies on `written` having been made from `read` in the same order.
json CollectUnknownInElements(const json& read, const json& written) {
    json out = json::array();
    for (size_t i = 0; i < read.size(); ++i) {
        const json& element = read[i];
        if (!element.is_object()) continue;
        const json* match = nullptr;
        if (auto uuid = element.find("uuid"); uuid != element.end() && uuid->is_string()) {
            for (const json& w : written)
                if (w.is_object() && w.value("uuid", json()) == *uuid) {
                    match = &w;
                    break;
                }
        } else if (i < written.size()) {
            match = &written[i];
        }
        // An element without a counterpart, or whose counterpart is no object, has nothing to be
        // compared with and adds no entry.
        if (!match || !match->is_object()) continue;
        json node = CollectUnknown(element, *match);
        if (!node.empty()) out.push_back({{"id", ElementId(element, *match)}, {"node", std::move(node)}});
    }
    return out;
}

// The node of `read` against `written` (both objects): "add" the members
// `written` lacks, "in" the nodes of members that are objects in both, "at"
// those of the elements of members that are lists in both.
json CollectUnknown(const json& read, const json& written) {
    json node = json::object();
    for (auto it = read.begin(); it != read.end(); ++it) {
        const auto there = written.find(it.key());
        if (there == written.end()) {
            // "add", "in" and "at" come into being on first use, so an empty node means that
            // nothing was unknown. The callers test for exactly that.
            node["add"][it.key()] = it.value();
        } else if (it->is_object() && there->is_object()) {
            // Values that differ under a shared key are not recorded, since the written side is
            // the current one. Example: reading {"a":1,"b":{"c":2,"d":3}} against
            // {"a":9,"b":{"c":0}} gives {"in":{"b":{"add":{"d":3}}}}.
            if (json child = CollectUnknown(*it, *there); !child.empty()) node["in"][it.key()] = std::move(child);
        } else if (it->is_array() && there->is_array()) {
            if (json elements = CollectUnknownInElements(*it, *there); !elements.empty())
                node["at"][it.key()] = std::move(elements);
        }
    }
    return node;
}

// Replays a node from CollectUnknown onto freshly written JSON. A member that the target already
// has wins over the recorded one, and a null node does nothing because it is not an object.
void AddUnknown(json& target, const json& node) {
    if (!target.is_object() || !node.is_object()) return;
    if (auto add = node.find("add"); add != node.end() && add->is_object())
        for (auto it = add->begin(); it != add->end(); ++it)
            if (!target.contains(it.key())) target[it.key()] = it.value();
    // Objects that the target no longer has are skipped and not created again for the sake of
    // their unknown members.
    if (auto in = node.find("in"); in != node.end() && in->is_object())
        for (auto it = in->begin(); it != in->end(); ++it)
            if (auto there = target.find(it.key()); there != target.end()) AddUnknown(*there, it.value());
    auto at = node.find("at");
    if (at == node.end() || !at->is_object()) return;
    for (auto it = at->begin(); it != at->end(); ++it) {
        auto there = target.find(it.key());
        if (there == target.end() || !there->is_array() || !it->is_array()) continue;
        json& list = *there;
        // Every element found first, then filled: a filled element no longer
        // equals what was written of it.
        std::vector<bool> taken(list.size(), false);
        // Pairs a list index with its entry. The pointers lead into the const node, which stays
        // unchanged while the list is being filled.
        std::vector<std::pair<size_t, const json*>> found;
        for (const json& entry : *it) {
            // A missing "id" gives an empty object that matches nothing. An entry that is not an
            // object makes value() throw, which AddUnknownMembers catches.
            const json& id = entry.value("id", json::object());
            for (size_t i = 0; i < list.size(); ++i) {
                // A claimed element cannot be matched again, so two identical elements without
                // UUIDs get one entry each: the first entry takes index 0, the second index 1.
                if (taken[i] || !list[i].is_object()) continue;
                // An element known by "as" must still equal what was written of it at load time.
                // Once it has been edited it no longer matches, and its unknown members are not
                // put back.
                const bool same = id.contains("uuid") ? list[i].value("uuid", json()) == id["uuid"]
                                                      : id.contains("as") && list[i] == id["as"];
                if (!same) continue;
                taken[i] = true;
                found.emplace_back(i, &entry);
                break;
            }
        }
        for (const auto& [i, entry] : found)
            if (auto child = entry->find("node"); child != entry->end()) AddUnknown(list[i], *child);
    }
}

}  // namespace

// Null stands for "nothing unknown" and is also the result when either side is not an object.
// Callers can store it as it is, because AddUnknownMembers ignores null.
json UnknownMembers(const json& read, const json& written) {
    if (!read.is_object() || !written.is_object()) return nullptr;
    json node = CollectUnknown(read, written);
    return node.empty() ? json(nullptr) : node;
}

// A JSON error here must not abort the save. The target keeps whatever was merged before the
// exception, and the rest of the node is skipped.
void AddUnknownMembers(json& target, const json& unknown) {
    try {
        AddUnknown(target, unknown);
    } catch (const json::exception& e) {
        Log()->warn("A member of a newer version is not written back: {}", e.what());
    }
}

namespace {

// The members of `read` other than `known`: an object, or null when there are none.
json MembersOtherThan(const json& read, std::initializer_list<const char*> known) {
    // The known keys get null as placeholders. Null is neither object nor array, so the comparison
    // does not descend into them, and differences inside "shots" or "scenes" are left to the code
    // that reads those elements.
    json written = json::object();
    for (const char* key : known) written[key] = nullptr;
    return UnknownMembers(read, written);
}

UnreadEntry Unread(size_t position, const json& raw, const std::string& reason) {
    UnreadEntry entry{position, raw, {}, reason};
    const auto name = raw.is_object() ? raw.find("name") : raw.end();
    // The name is used in messages. Without a text name the entry is called by its place counted
    // from one, so position 0 becomes "#1".
    entry.name = raw.is_object() && name != raw.end() && name->is_string() ? ToValidUtf8(name->get<std::string>())
                                                                            : "#" + std::to_string(position + 1);
    return entry;
}

// `written` with the unread entries put back at the places they were read
// from (those beyond the end last, in order).
json WithUnread(std::vector<json> written, const std::vector<UnreadEntry>& unread) {
    json out = json::array();
    // Positions count readable and unread entries together and must ascend. Example: from [A, x,
    // B, y] with x and y unread at 1 and 3, written is [A, B]. A goes out first, x follows as 1 <=
    // 1, then B, and y is appended by the last loop.
    size_t next = 0;
    for (size_t i = 0; i < written.size(); ++i) {
        while (next < unread.size() && unread[next].position <= out.size()) out.push_back(unread[next++].raw);
        out.push_back(std::move(written[i]));
    }
    for (; next < unread.size(); ++next) out.push_back(unread[next].raw);
    return out;
}

// A scene that leaves the timeline takes no unread shot with it: they go
// back into the file as a scene of their own, where it stood.
void KeepUnreadOfDroppedScene(const Scene& scene, size_t index, Timeline& timeline) {
    if (scene.unreadShots.empty()) return;
    json shots = json::array();
    for (const UnreadEntry& entry : scene.unreadShots) shots.push_back(entry.raw);
    // Has the two members that Scene::deserialize requires, so the entry can be read as a scene on
    // a later load, with each shot tried again.
    json raw = {{"name", scene.name}, {"shots", std::move(shots)}};
    auto& unread = timeline.unreadScenes;
    // Inserting before the first greater position keeps an ascending list ascending, as WithUnread
    // needs, and puts the new entry behind those with an equal position.
    auto at = std::find_if(unread.begin(), unread.end(), [&](const UnreadEntry& e) { return e.position > index; });
    unread.insert(at, UnreadEntry{index, std::move(raw), scene.name, "its readable shots were removed"});
}

// Moves the unread shots of `from` into `to` (the scene it is merged into),
// after or before its own entries.
void MoveUnreadShots(Scene& from, Scene& to, bool atFront) {
    // Positions index the combined list of shots and unread shots, so the entries that end up
    // behind must be shifted by the full length of what now precedes them. With 2 shots and 1
    // unread in `from`, an entry at 0 in `to` moves to 3.
    if (atFront) {
        for (UnreadEntry& entry : to.unreadShots) entry.position += from.shots.size() + from.unreadShots.size();
        to.unreadShots.insert(to.unreadShots.begin(), from.unreadShots.begin(), from.unreadShots.end());
    } else {
        // Taken before the readable shots are appended to `to`. With 3 shots and 1 unread there,
        // an entry at 1 in `from` moves to 5.
        const size_t count = to.shots.size() + to.unreadShots.size();
        for (UnreadEntry& entry : from.unreadShots) entry.position += count;
        to.unreadShots.insert(to.unreadShots.end(), from.unreadShots.begin(), from.unreadShots.end());
    }
    from.unreadShots.clear();
}

}  // namespace

std::vector<std::string> UnreadEntryNotes(const Timeline& timeline) {
    std::vector<std::string> notes;
    for (const UnreadEntry& e : timeline.unreadScenes) notes.push_back("scene \"" + e.name + "\": " + e.reason);
    for (const Scene& scene : timeline.scenes)
        for (const UnreadEntry& e : scene.unreadShots)
            notes.push_back("shot \"" + e.name + "\" (scene " + scene.name + "): " + e.reason);
    return notes;
}

// `shotMembers` maps shot UUIDs to the nodes recorded at load and may be null. A JSON error gives
// a null value after logging, not an exception.
json Scene::serialize(const std::map<std::string, json>* shotMembers, ClipJson clip) const {
    try {
        json j = json::object();
        j["name"] = name;
        // Stays null when there is neither a readable nor an unread shot; deserialize reads null
        // as an empty list.
        j["shots"] = nullptr;
        if (!shots.empty() || !unreadShots.empty()) {
            std::vector<json> written;
            written.reserve(shots.size());
            for (const Shot& shot : shots) {
                json s = shot.serialize();
                if (shotMembers)
                    if (auto it = shotMembers->find(shot.uuid); it != shotMembers->end())
                        AddUnknownMembers(s, it->second);
                // Its text in place of its tree: the tree goes at once. A shot
                // whose text cannot be made stays a tree, which the writer
                // refuses with its reason.
                if (clip == ClipJson::CompactNode) {
                    // Runs after the unknown members were merged, because merging needs the shot
                    // as an object tree.
                    try {
                        s = CompactJsonNode(s.dump());
                    } catch (const json::exception&) {
                    }
                }
                written.push_back(std::move(s));
            }
            j["shots"] = WithUnread(std::move(written), unreadShots);
        }
        // Merged last, so that "name" and "shots" as written above take precedence over recorded
        // members.
        AddUnknownMembers(j, unknownMembers);
        return j;
    } catch (const json::exception& e) {
        Log()->error("Error saving scene {}: {}", name, e.what());
        return nullptr;
    }
}

std::optional<Scene> Scene::deserialize(const json& j, std::map<std::string, json>* shotMembers) {
    try {
        Scene scene;
        // serialize does not write the scene's UUID, so each load makes a new one. A scene UUID is
        // therefore no lasting reference across save and load, unlike the shot UUIDs that key
        // `shotMembers` within a session.
        scene.uuid = GenerateUUID();
        scene.name = j.at("name").get<std::string>();
        // A missing "shots" throws and rejects the scene, whereas an explicit null means a scene
        // without shots.
        const json& shots = j.at("shots");
        if (!shots.is_null()) {
            // Raised as a JSON exception so that the handler below logs it together with the data,
            // like any other wrong type.
            if (!shots.is_array())
                throw json::type_error::create(302, "type must be array, but is " + std::string(shots.type_name()),
                                               &shots);
            // A shot that cannot be read is reported and kept as it was.
            for (size_t i = 0; i < shots.size(); ++i) {
                const json& element = shots[i];
                try {
                    std::optional<Shot> shot = Shot::deserialize(element);
                    // Turns an empty result into an exception, so that both ways of failing end in
                    // the handler that keeps the raw element.
                    if (!shot) throw std::runtime_error("no shot");
                    // Writing the shot straight back shows which members this code knows; whatever
                    // the element has beyond that is unknown.
                    json unknown = UnknownMembers(element, shot->serialize());
                    // The map is keyed by UUID and not by position, so the members follow a shot
                    // that is later moved to another scene. Without a map they are dropped.
                    if (shotMembers && !unknown.is_null()) (*shotMembers)[shot->uuid] = std::move(unknown);
                    scene.shots.push_back(std::move(*shot));
                } catch (const std::exception& e) {
                    Log()->error("Error loading shot: {}", e.what());
                    // `i` is the index in the list as read, counting readable and unread shots
                    // alike, which is what WithUnread expects.
                    scene.unreadShots.push_back(Unread(i, element, e.what()));
                }
            }
        }
        scene.unknownMembers = MembersOtherThan(j, {"name", "shots"});
        return scene;
    } catch (const json::exception& e) {
        const std::string name =
            j.is_object() && j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "???";
        Log()->error("Error loading scene {}: {}", name, e.what());
        Log()->error("data: {}", DumpForLog(j));
    } catch (const std::runtime_error& e) {
        // A separate handler is needed because the JSON library's exceptions do not derive from
        // std::runtime_error.
        Log()->error("Error loading scene {}: {}", "???", e.what());
    }
    return std::nullopt;
}

std::optional<Scene> Scene::deserialize(const std::string& text) {
    // Passes no map, so unknown members of the shots are not kept here; those of the scene itself
    // are.
    return ReadJsonText<Scene>(text, "scene", [](const json& j) { return deserialize(j, nullptr); });
}

json Timeline::serialize(ClipJson clip) const {
    try {
        json j = json::object();
        std::vector<json> written;
        written.reserve(scenes.size());
        for (const Scene& scene : scenes) written.push_back(scene.serialize(&unknownShotMembers, clip));
        j["scenes"] = WithUnread(std::move(written), unreadScenes);
        AddUnknownMembers(j, unknownMembers);
        return j;
    } catch (const json::exception& e) {
        Log()->error("Error saving timeline {}", e.what());
        return nullptr;
    }
}

// Gives nullopt only for faults of the timeline itself, such as a missing "scenes". A bad scene or
// shot is set aside and loading goes on.
std::optional<Timeline> Timeline::deserialize(const json& j) {
    try {
        Timeline timeline;
        const json& scenes = j.at("scenes");
        if (!scenes.is_null()) {
            if (!scenes.is_array())
                throw json::type_error::create(302, "type must be array, but is " + std::string(scenes.type_name()),
                                               &scenes);
            for (size_t i = 0; i < scenes.size(); ++i) {
                // A scene with bad shots still succeeds here, as those are kept inside it. A scene
                // that fails as a whole is stored raw, with all of its shots.
                if (auto scene = Scene::deserialize(scenes[i], &timeline.unknownShotMembers))
                    timeline.scenes.push_back(std::move(*scene));
                else
                    timeline.unreadScenes.push_back(Unread(i, scenes[i], "its name or its list of shots is missing "
                                                                         "or of another type"));
            }
        }
        timeline.unknownMembers = MembersOtherThan(j, {"scenes"});
        return timeline;
    } catch (const json::exception& e) {
        Log()->error("Error loading timeline: {}", e.what());
        Log()->error("data: {}", DumpForLog(j));
    } catch (const std::runtime_error& e) {
        Log()->error("Error loading timeline: {}", e.what());
    }
    return std::nullopt;
}

std::optional<Timeline> Timeline::deserialize(const std::string& text) {
    return ReadJsonText<Timeline>(text, "timeline", [](const json& j) { return deserialize(j); });
}

// ---- Navigation -------------------------------------------------------------------

Shot* Timeline::getNextShot(const std::string& u) {
    // The last shot of a scene leads to the first shot of the next scene that has any. Null means
    // either that `u` is the last shot or that it was not found.
    for (size_t s = 0; s < scenes.size(); ++s) {
        auto& shots = scenes[s].shots;
        for (size_t i = 0; i < shots.size(); ++i) {
            if (shots[i].uuid != u) continue;
            if (i + 1 < shots.size()) return &shots[i + 1];
            for (size_t t = s + 1; t < scenes.size(); ++t)
                if (!scenes[t].shots.empty()) return &scenes[t].shots.front();
            return nullptr;
        }
    }
    return nullptr;
}

Shot* Timeline::getPreviousShot(const std::string& u) {
    // Testing before decrementing lets an unsigned index count down to 0 without wrapping, and
    // skips the loop when the list is empty.
    for (size_t s = scenes.size(); s-- > 0;) {
        auto& shots = scenes[s].shots;
        for (size_t i = shots.size(); i-- > 0;) {
            if (shots[i].uuid != u) continue;
            if (i > 0) return &shots[i - 1];
            // Starts at `s` but decrements before the body, so the first scene looked at is s - 1.
            for (size_t t = s; t-- > 0;)
                if (!scenes[t].shots.empty()) return &scenes[t].shots.back();
            return nullptr;
        }
    }
    return nullptr;
}

Shot* Timeline::getShot(const std::optional<std::string>& u) { return u ? FindShot(scenes, *u) : nullptr; }
const Shot* Timeline::getShot(const std::optional<std::string>& u) const {
    return u ? FindShot(scenes, *u) : nullptr;
}

// The cast is sound because this overload runs on a non-const timeline; the const version merely
// holds the shared search.
Shot* Timeline::getFirstShot() { return const_cast<Shot*>(std::as_const(*this).getFirstShot()); }
Shot* Timeline::getLastShot() { return const_cast<Shot*>(std::as_const(*this).getLastShot()); }

const Shot* Timeline::getFirstShot() const {
    for (const Scene& scene : scenes)
        if (!scene.shots.empty()) return &scene.shots.front();
    return nullptr;
}

const Shot* Timeline::getLastShot() const {
    for (auto it = scenes.rbegin(); it != scenes.rend(); ++it)
        if (!it->shots.empty()) return &it->shots.back();
    return nullptr;
}

// With scenes A, B, C: B gives A, A gives null, and an unknown UUID gives C. A non-null result is
// thus no proof that `u` exists.
Scene* Timeline::getPreviousScene(const std::string& u) {
    if (scenes.empty()) return nullptr;
    Scene* passed = nullptr;
    for (Scene& scene : scenes) {
        if (scene.uuid == u) return passed;
        passed = &scene;
    }
    return passed;  // no match: the last scene
}

// The mirror image, walking from the end: with A, B, C, B gives C, C gives null, and an unknown
// UUID gives A.
Scene* Timeline::getNextScene(const std::string& u) {
    if (scenes.empty()) return nullptr;
    Scene* passed = nullptr;
    for (auto it = scenes.rbegin(); it != scenes.rend(); ++it) {
        if (it->uuid == u) return passed;
        passed = &*it;
    }
    return passed;  // no match: the first scene
}

Scene* Timeline::getScene(const std::string& u) { return FindScene(scenes, u); }

// Does not add the scene to the timeline. The name assumes the last place, so with two scenes it
// is "3"; insertScene renames it to fit the actual place.
Scene Timeline::createScene() const {
    Scene scene;
    scene.uuid = GenerateUUID();
    scene.name = std::to_string(scenes.size() + 1);
    return scene;
}

void Timeline::insertScene(Scene scene, size_t index) {
    // An index beyond the end appends.
    index = std::min(index, scenes.size());
    scenes.insert(scenes.begin() + static_cast<std::ptrdiff_t>(index), std::move(scene));
    updateScenes();
}

// Overwrites every scene's name, including names read from a file, with its place counted from
// one.
void Timeline::updateScenes() {
    for (size_t i = 0; i < scenes.size(); ++i) scenes[i].name = std::to_string(i + 1);
}

// ---- Editing ------------------------------------------------------------------------

bool RemoveShotFromScene(const std::string& u, Scene& scene) {
    auto it = std::find_if(scene.shots.begin(), scene.shots.end(), [&](const Shot& s) { return s.uuid == u; });
    if (it == scene.shots.end()) return false;
    // Can leave the scene empty; removing such a scene is up to the caller.
    scene.shots.erase(it);
    return true;
}

bool SceneContainsShot(const std::string& u, const Scene& scene) {
    return std::any_of(scene.shots.begin(), scene.shots.end(), [&](const Shot& s) { return s.uuid == u; });
}

// Returns true when as many shots were removed as were asked for. Shots that were found stay
// removed even if others were missing, and an empty set gives true.
bool RemoveShotsFromTimeline(const std::set<std::string>& shotUuids, Timeline& timeline) {
    size_t removed = 0;
    // Emptied scenes are noted by UUID and erased in a second pass, because erasing inside the
    // loop over the scenes would invalidate it. Scenes that were empty beforehand are not noted
    // and stay.
    std::set<std::string> emptied;
    for (const std::string& u : shotUuids) {
        for (Scene& scene : timeline.scenes) {
            if (RemoveShotFromScene(u, scene)) {
                ++removed;
                if (scene.shots.empty()) emptied.insert(scene.uuid);
            }
        }
    }
    for (const std::string& u : emptied) {
        auto& scenes = timeline.scenes;
        auto it = std::find_if(scenes.begin(), scenes.end(), [&](const Scene& s) { return s.uuid == u; });
        if (it == scenes.end()) continue;
        // Must come before the erase, which destroys the scene along with its unread shots.
        KeepUnreadOfDroppedScene(*it, static_cast<size_t>(it - scenes.begin()), timeline);
        scenes.erase(it);
    }
    timeline.updateScenes();
    return removed == shotUuids.size();
}

bool RemoveSceneFromTimeline(const std::string& u, Timeline& timeline) {
    auto& scenes = timeline.scenes;
    auto it = std::find_if(scenes.begin(), scenes.end(), [&](const Scene& s) { return s.uuid == u; });
    // Kept in a variable because `it` may not be compared any more after the erase.
    const bool found = it != scenes.end();
    if (found) {
        KeepUnreadOfDroppedScene(*it, static_cast<size_t>(it - scenes.begin()), timeline);
        scenes.erase(it);
    }
    timeline.updateScenes();
    return found;
}

bool CanMergeSceneLeft(const std::string& u, const Timeline& timeline) {
    const auto& scenes = timeline.scenes;
    // Starts at 1 because the first scene has no left neighbour.
    for (size_t i = 1; i < scenes.size(); ++i)
        if (scenes[i].uuid == u) return true;
    return false;
}

bool CanMergeSceneRight(const std::string& u, const Timeline& timeline) {
    const auto& scenes = timeline.scenes;
    // Written as i + 1 < size() because size() - 1 would wrap around for an empty timeline.
    for (size_t i = 0; i + 1 < scenes.size(); ++i)
        if (scenes[i].uuid == u) return true;
    return false;
}

bool MergeSceneLeft(const std::string& u, Timeline& timeline) {
    auto& scenes = timeline.scenes;
    if (!CanMergeSceneLeft(u, timeline) || scenes.size() < 2) return false;
    // The search needs no bound: CanMergeSceneLeft has just confirmed that the scene exists at
    // index 1 or later.
    size_t i = 1;
    while (scenes[i].uuid != u) ++i;
    const std::vector<Shot> moved = scenes[i].shots;
    // Must precede AddShotsToScene, since the offset is computed from the neighbour's shot count
    // before it grows.
    MoveUnreadShots(scenes[i], scenes[i - 1], false);
    // Changes the neighbour's shots but not the scene list, so `i` still names the merged scene in
    // the erase below.
    AddShotsToScene(scenes[i - 1].uuid, moved, timeline, false);
    scenes.erase(scenes.begin() + static_cast<std::ptrdiff_t>(i));
    timeline.updateScenes();
    return true;
}

bool MergeSceneRight(const std::string& u, Timeline& timeline) {
    auto& scenes = timeline.scenes;
    if (!CanMergeSceneRight(u, timeline) || scenes.size() < 2) return false;
    size_t i = 0;
    while (scenes[i].uuid != u) ++i;
    const std::vector<Shot> moved = scenes[i].shots;
    // The moved scene comes first here, so it is the neighbour's own unread entries that are
    // shifted.
    MoveUnreadShots(scenes[i], scenes[i + 1], true);
    AddShotsToScene(scenes[i + 1].uuid, moved, timeline, true);
    scenes.erase(scenes.begin() + static_cast<std::ptrdiff_t>(i));
    timeline.updateScenes();
    return true;
}

bool AddShotsToScene(const std::string& u, const std::vector<Shot>& shots, Timeline& timeline, bool atFront) {
    Scene* scene = FindScene(timeline.scenes, u);
    if (!scene) return false;
    // Copies the shots without checking for duplicates and leaves the source alone, so a caller
    // that means to move them must remove the originals. `shots` must not be the target scene's
    // own vector, since a vector cannot insert a range of itself.
    scene->shots.insert(atFront ? scene->shots.begin() : scene->shots.end(), shots.begin(), shots.end());
    return true;
}

Scene* GetSceneForShot(const std::string& u, Timeline& timeline) {
    for (Scene& scene : timeline.scenes)
        if (SceneContainsShot(u, scene)) return &scene;
    return nullptr;
}

Scene* GetScene(const std::string& u, Timeline& timeline) { return FindScene(timeline.scenes, u); }

bool CanAddSceneMarker(const std::string& u, const Timeline& timeline) {
    for (const Scene& scene : timeline.scenes)
        for (size_t i = 1; i < scene.shots.size(); ++i)
            if (scene.shots[i].uuid == u) return true;
    return false;
}

// Splits a scene in front of shot `u`: the earlier shots go to a new scene placed before it, while
// the old scene keeps its UUID and the rest. For [a, b, c, d] and c the result is [a, b] and [c,
// d]. The first shot of a scene gives false, as it already starts one.
bool AddSceneMarker(const std::string& u, Timeline& timeline) {
    for (size_t k = 0; k < timeline.scenes.size(); ++k) {
        const auto& shots = timeline.scenes[k].shots;
        for (size_t p = 1; p < shots.size(); ++p) {
            if (shots[p].uuid != u) continue;
            std::vector<Shot> before(shots.begin(), shots.begin() + static_cast<std::ptrdiff_t>(p));
            std::set<std::string> uuids;
            for (const Shot& s : before) uuids.insert(s.uuid);
            // The shots were copied beforehand because this erases them from the scene that
            // `shots` refers to. Shot p itself remains, so the scene is not emptied and dropped.
            RemoveShotsFromTimeline(uuids, timeline);
            Scene scene = timeline.createScene();
            scene.shots = std::move(before);
            timeline.insertScene(std::move(scene), k);
            return true;
        }
    }
    return false;
}

// `fn` may change a shot but must not add or remove shots or scenes, which would invalidate the
// running loops.
void ForEachShotApplyFun(Timeline& timeline, std::function<void(Shot&)> fn) {
    for (Scene& scene : timeline.scenes)
        for (Shot& shot : scene.shots) fn(shot);
}

void ForEachShotApplyFunConst(const Timeline& timeline, const std::function<void(const Shot&)>& fn) {
    for (const Scene& scene : timeline.scenes)
        for (const Shot& shot : scene.shots) fn(shot);
}

void ClearSelection(Timeline& timeline) {
    ForEachShotApplyFun(timeline, [](Shot& s) { s.isSelected = false; });
}

void SelectAllShots(Timeline& timeline) {
    ForEachShotApplyFun(timeline, [](Shot& s) { s.isSelected = true; });
}

bool SelectShot(const std::string& u, Timeline& timeline, bool on) {
    Shot* shot = FindShot(timeline.scenes, u);
    if (!shot) return false;
    shot->isSelected = on;
    return true;
}

bool SelectShots(const std::vector<std::string>& shotUuids, Timeline& timeline, bool on) {
    if (shotUuids.empty()) return true;
    if (timeline.scenes.empty()) return false;
    bool all = true;
    // SelectShot stands left of && so that it runs for every UUID, even after one was not found.
    for (const std::string& u : shotUuids) all = SelectShot(u, timeline, on) && all;
    return all;
}

// Adds to the current selection; shots outside the set keep their state, so call ClearSelection
// first to replace it.
bool ApplySelectedShots(const std::set<std::string>& shotUuids, Timeline& timeline) {
    return SelectShots(std::vector<std::string>(shotUuids.begin(), shotUuids.end()), timeline, true);
}

// The UUIDs come in timeline order. An empty std::function as predicate throws
// std::bad_function_call at the first shot.
std::vector<std::string> GetShotUuids(const Timeline& timeline, std::function<bool(const Shot&)> predicate) {
    std::vector<std::string> out;
    ForEachShotApplyFunConst(timeline, [&](const Shot& s) {
        if (predicate(s)) out.push_back(s.uuid);
    });
    return out;
}

std::vector<std::string> GetSelectedShots(const Timeline& timeline) {
    return GetShotUuids(timeline, [](const Shot& s) { return s.isSelected; });
}

std::set<std::string> GetSelectedShotsAsSet(const Timeline& timeline) {
    const auto selected = GetSelectedShots(timeline);
    std::set<std::string> out(selected.begin(), selected.end());
    // The set can be smaller only if several selected shots carry the same UUID, since the list
    // has one entry per shot.
    if (out.size() != selected.size())
        Log()->warn("{} selected shots share {} UUIDs", selected.size(), out.size());
    return out;
}

Shot* GetShot(const std::string& u, Timeline& timeline) { return FindShot(timeline.scenes, u); }
const Shot* GetShot(const std::string& u, const Timeline& timeline) { return FindShot(timeline.scenes, u); }

bool IsShotLocked(const std::string& u, const Timeline& timeline) {
    const Shot* shot = GetShot(u, timeline);
    // A UUID that is not found counts as unlocked.
    return shot && shot->showLookLocked;
}

}  // namespace vxai
