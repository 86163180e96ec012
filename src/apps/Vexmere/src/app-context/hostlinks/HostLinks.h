#pragma once
// Fetch from and push to DaVinci Resolve and Premiere Pro, end to end, as
// thread-pool tasks. Everything a task reads of the project is a copy taken
// on the main thread; what a fetch produces travels back as
// msg::ResolveDocCompleted, which the general controller applies on the main
// thread (the new timeline as one undoable change, then
// ApplyFetchedDocument).

#include "app-context/LongRunningProcess.h"
#include "app-context/events/ProjectEvents.h"
#include "app-context/hostlinks/HostLinkTasks.h"
#include "project-state/ProjectState.h"
#include "project-state/ResolveDoc.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vxai {

namespace msg {
// A fetched timeline: its scenes, and the document the project keeps.
struct ResolveDocCompleted {
    std::vector<Scene> scenes;
    ResolveDoc doc;
    VXXHostApp origin = VXXHostApp::Resolve;  // Resolve or Premiere
    std::optional<uievent::DetectedIdtsByPath> detected{};  // set by the general controller only
};
}  // namespace msg

// Sets the origin flag (currentDocIsResolveSync or currentDocIsPremiere) and
// stores the document. Main thread.
void ApplyFetchedDocument(ProjectState& project, const msg::ResolveDocCompleted& done);

// Makes the scenes; posts the skipped-files box when media were unreadable,
// adds a marker for the first scene when the document has none, and posts
// msg::ResolveDocCompleted. True when any scene was made.
bool PopulateTimelineFromResolveDoc(ResolveDoc& doc, VXXHostApp origin);

// The document built from fetched JSON and handed on; a document that cannot
// be built is reported in a box (and logged), never thrown.
void FetchFromResolve(const HostLinkSetup& setup);
void FetchFromPremiere(const HostLinkSetup& setup, bool skipInstallCheck);

// What a push needs, copied on the main thread.
struct PushSnapshot {
    ProjectState project;
    ProjectSettings::DavinciResolve resolveSettings;
    HostExportServices services;
};

// The stem of the document's project name ("Pilot.final.drp" gives "Pilot.final").
std::string ProjectNameBestGuess(const ResolveDoc& doc);

// Writes the push file for the shots into `tmpFolder` and queues the exports
// in `deferredOps`. A path: written. Empty path: the push data could not be
// made (box shown). No value: stopped, or the file could not be written (box).
std::optional<std::filesystem::path> ExportStateForShots(PushSnapshot& snapshot,
                                                         const std::vector<std::string>& shotUuids,
                                                         DeferredOps& deferredOps,
                                                         std::optional<nlohmann::json>& lutExportState,
                                                         const std::string& pushFileName, bool& autoconform,
                                                         VXXHostApp hostApp, const std::filesystem::path& tmpFolder,
                                                         LongRunningProcess* progress);

enum class AutoConformMode : std::int32_t { Undecided = 0, Manual = 1 };

void PushToResolve(const HostLinkSetup& setup, PushSnapshot snapshot, const std::vector<std::string>& shotUuids,
                   AutoConformMode mode);
void PushToPremiere(const HostLinkSetup& setup, PushSnapshot snapshot, const std::vector<std::string>& shotUuids,
                    bool skipInstallCheck);

bool RunningResolve16OrEarlier();

}  // namespace vxai
