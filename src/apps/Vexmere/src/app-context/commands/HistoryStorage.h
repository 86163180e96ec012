#pragma once
// How undo/redo items keep timelines and whole projects. A timeline command
// holds both of its values (a project command only the one the project does
// not hold, swapped on each undo and redo), but only what differs between
// them: a shot (or asset) equal in both is not kept at all and is taken from
// the live project, by its UUID, when a value is put back, as the grade
// commands take their shots. A shot whose values differ only in being
// selected keeps just that flag. What an item does keep (its scene outlines,
// the shots it changed) is held once, as immutable values shared by every
// item holding an equal one. A command on a large project then costs its
// scenes' outlines (shared while they stay the same) and the shots it
// changed, never a copy of the project. The FCPXML text and the host
// document of a project command are kept only when the command changed them.
//
// Putting a value back needs its unchanged shots and assets in the live
// project; when one is gone (changed outside the history) nothing is changed
// and the item reports failure.
//
// Main thread only, like the history itself.

#include "project-state/ProjectState.h"
#include "project-state/Timeline.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vxai::cmd_history {

// A scene without its shots: its UUID, its name, its shots' UUIDs and what
// it keeps of a file it could not read whole.
struct SceneOutline {
    std::string uuid;
    std::string name;
    std::vector<std::string> shots;
    std::vector<UnreadEntry> unreadShots{};
    nlohmann::json unknownMembers{};
    bool operator==(const SceneOutline&) const = default;
};

// One value of a command, as far as it differs from the command's other value.
class StoredTimeline {
public:
    StoredTimeline(const Timeline& value, const Timeline& other);
    // The value, its unchanged shots taken from `live`; nothing (logged) when
    // `live` lacks one of them.
    std::optional<Timeline> timeline(const Timeline& live) const;

private:
    enum class Kept : std::uint8_t { Value, SelectedOnly, DeselectedOnly };
    struct OwnShot {
        std::uint32_t position;  // among all the timeline's shots, in order
        Kept kept;
        std::shared_ptr<const Shot> value;  // for Kept::Value
    };
    // What the timeline keeps of a file it could not read whole; null when nothing.
    struct KeptOfFile {
        std::vector<UnreadEntry> unreadScenes;
        nlohmann::json unknownMembers;
        std::map<std::string, nlohmann::json> unknownShotMembers;
    };
    std::vector<std::shared_ptr<const SceneOutline>> _scenes;
    std::vector<OwnShot> _own;  // by position
    std::shared_ptr<const KeptOfFile> _kept;
    // The last kept part stored, shared by the next item while equal.
    static std::shared_ptr<const KeptOfFile>& LastKeptSlot();
    static std::shared_ptr<const KeptOfFile> LastKept();
    static std::shared_ptr<const KeptOfFile> RememberKept(KeptOfFile kept);
};

class StoredProject {
public:
    StoredProject(const ProjectState& value, const ProjectState& other);
    // The value, its unchanged shots and assets taken from `live`; nothing
    // (logged) when `live` lacks one of them.
    std::optional<ProjectState> project(const ProjectState& live) const;

private:
    // Everything but the timeline's scenes and the assets, and but the FCPXML
    // text and the host document when they are the same in both values.
    std::shared_ptr<const ProjectState> _rest;
    bool _fcpxmlFromLive = false;
    bool _hostDocumentFromLive = false;
    StoredTimeline _timeline;
    std::shared_ptr<const std::vector<std::string>> _assetOrder;
    std::vector<std::pair<std::uint32_t, std::shared_ptr<const Asset>>> _ownAssets;  // by position
};

}  // namespace vxai::cmd_history
