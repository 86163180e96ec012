#pragma once
// Fetch from and push to DaVinci Resolve and Premiere Pro, end to end, as
// thread-pool tasks. Everything a task reads of the project is a copy taken
// on the main thread; what a fetch produces travels back as
// msg::ResolveDocCompleted, which the general controller applies on the main
// thread (the new timeline as one undoable change, then
// ApplyFetchedDocument).

#include "app-context/context/LongRunningProcess.h"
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
// After a push the host applied: the markers the push wrote, which replace
// those of the project's stored document (to Target_ImportExport).
struct PushedMarkers {
    std::string projectUUID;
    std::vector<ResolveMarker> markers;
};
}  // namespace msg

// The project with the pushed markers in its stored document; nothing when
// the project is not the one pushed or has no document. Main thread.
std::optional<ProjectState> ProjectWithPushedMarkers(const ProjectState& project, const msg::PushedMarkers& pushed);

// Sets the origin flag (currentDocIsResolveSync or currentDocIsPremiere) and
// stores the document. Main thread.
void ApplyFetchedDocument(ProjectState& project, const msg::ResolveDocCompleted& done);

// The scenes of a fetched document (skippedFileCount counts the unreadable
// media), with a marker for the first scene when the document has none;
// posts nothing.
msg::ResolveDocCompleted ScenesFromFetchedDocument(ResolveDoc& doc, VXXHostApp origin);
// Links every fetched shot to the asset of its media (made when the project
// has none), appends the scenes and stores the document (ApplyFetchedDocument).
void InstallFetchedTimeline(ProjectState& project, msg::ResolveDocCompleted done);
// The box naming the records a fetch left out; nothing when it kept all.
std::optional<MessageBoxPars> RefusedRecordsBox(const ResolveDoc& doc, const char* title);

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

// The folder whose sub-folder named after the host project receives a
// Resolve push's LUTs (the LUT folder setting).
std::filesystem::path ResolveLUTExportDirectory();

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
