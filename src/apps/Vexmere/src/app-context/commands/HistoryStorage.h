#pragma once
// How undo/redo items keep timelines and whole projects: each shot and asset
// is held once, as an immutable value shared by every item (old or new value,
// this command or another) that holds an equal one. A timeline command on a
// large project then costs its scene outline and one pointer per shot, plus
// the shots it changed, instead of two full copies of the timeline.
//
// Main thread only, like the history itself.

#include "project-state/ProjectState.h"
#include "project-state/Timeline.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vxai::cmd_history {

class StoredTimeline {
public:
    explicit StoredTimeline(const Timeline& timeline);
    // The timeline as it was stored (an equal copy).
    Timeline timeline() const;

private:
    struct StoredScene {
        std::string uuid;
        std::string name;
        std::vector<std::shared_ptr<const Shot>> shots;
    };
    std::vector<StoredScene> _scenes;
};

class StoredProject {
public:
    explicit StoredProject(const ProjectState& project);
    // The project as it was stored (an equal copy).
    ProjectState project() const;

private:
    ProjectState _rest;  // everything but the timeline's scenes and the assets
    StoredTimeline _timeline;
    std::vector<std::pair<std::string, std::shared_ptr<const Asset>>> _assets;
};

}  // namespace vxai::cmd_history
