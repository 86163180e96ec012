#pragma once
// Payloads of projects, media import, start-up completion, progress popups, quitting and the editing hosts.
// A request or result travels by value in a Message; the receiving operation
// bears the last component of its name.

#include "app-context/prefs/Preferences.h"
#include "app-context/context/UIValues.h"
#include "project-state/ProjectSettings.h"
#include "project-state/ProjectState.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vxai {

class CPUImage;

namespace uievent {

// The whole record, installed and written as it is.
struct PreferencesChanged {
    Preferences preferences;
};
// The input transforms detected on the thread pool for the media of a
// request, by media file; the general controller fills it in and hands the
// request back to itself when the detection has ended.
struct DetectedIdtsByPath {
    std::string projectUuid;  // the project that was open when the detection started
    std::map<std::filesystem::path, std::string> idts;
};
// The chosen media files, in the order chosen.
struct MenuFileImportMedia {
    std::vector<std::filesystem::path> paths;
    std::optional<DetectedIdtsByPath> detected{};  // set by the controller only
};
// Where the published project file goes; its data folder is made beside it.
struct MenuDebugPublishProject {
    std::filesystem::path path;
};
struct LoadSampleProject {};
struct UpdateStatusBar {
    StatusbarField field = StatusbarField::kDefaultIdt;
    std::string text;
};
struct ResetMainWindowLayout {};
// What the main window hands over once it is built.
struct PostInitializeApp {
    std::shared_ptr<CPUImage> autoWhiteBalanceImage;
    std::shared_ptr<CPUImage> chromaloomImage;
    std::filesystem::path configFolder;
    std::filesystem::path userShowlooksFolder;
    std::filesystem::path showlookFolder;
    std::filesystem::path userReferencesFolder;
    std::filesystem::path aiReferencesFolder;
    std::filesystem::path tempFolder;
    std::filesystem::path onnxFolder;
    std::filesystem::path ocioConfigFile;
    std::filesystem::path fallbackMediaFile;
    std::filesystem::path sharedVersionFile;
    std::filesystem::path miscFolder;
    std::filesystem::path pythonFolder;
    std::filesystem::path userLutsFolder;
    std::vector<std::string> idtNames;
};
struct ProjectSettingsChanged {
    ProjectSettings settings;
};
struct LastSyncChanged {
    std::int64_t time = 0;      // seconds since 1970
    bool isReferences = false;  // else the show-look library
};
struct MenuFileOpen {
    std::filesystem::path path;
};
struct MenuFileSaveProject {
    std::filesystem::path path;
    std::function<void()> onSaved;  // runs after a successful save only
    // The user agreed to write over the file although it may have changed on
    // disk (Save As, or the answer to the question about a change).
    bool replaceChanged = false;
};
struct MenuFileNewProject {};
// A complete project built elsewhere (the FCPXML import).
struct ReplaceProject {
    ProjectState projectState;
};
struct ReceiveFromFcp {
    std::string fcpxml;  // the document's text
    std::optional<DetectedIdtsByPath> detected{};  // set by the controller only
};
// Only the file name of `path` is used: the file is written into a private
// temporary folder.
struct PushToFCP {
    std::filesystem::path path;
};
// exportType: 0 the selection, 1 the active scene, 2 the whole timeline.
struct PushToResolve {
    std::int32_t exportType = 0;
};
struct PushToPremiere {
    std::int32_t exportType = 0;
};
struct FetchFromResolve {};
struct FetchFromPremiere {};
struct ExitAppRequest {
    bool withSaveCheck = true;
    // SIGTERM or SIGHUP asked for the end: the unsaved project goes into a
    // recovery file, offered at the next start, and no question is asked.
    int signal = 0;
};
// The project's changes have settled: the recovery copy follows, unless
// another change came after this one (its generation is then older).
struct KeepRecoveryCopy {
    std::uint64_t generation = 0;
};
// A large project was put in place and the work that follows it has run:
// the memory freed on the way goes back to the system.
struct GiveBackFreedMemory {};
struct ShowMaximizedUpdated {
    bool showMaximized = false;
};
struct MainWindowGeometryUpdated {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};
struct MenuDebugImportVXX {};
struct PushMultipleShots {
    enum PushTo : std::int32_t { kResolve = 0, kFinalCutPro = 1, kPremiere = 2 };
    std::vector<std::string> uuids;
    PushTo pushTo = kResolve;
};

}  // namespace uievent

namespace msg {

struct SpawnAboutPopup {};

}  // namespace msg

}  // namespace vxai
