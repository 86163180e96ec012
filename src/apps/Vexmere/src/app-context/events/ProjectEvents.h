#pragma once
// Payloads of projects, media import, start-up completion, progress popups, quitting and the editing hosts.
// A request or result travels by value in a Message; the receiving operation
// bears the last component of its name.

#include <cstdint>
#include <string>
#include <vector>

namespace vxai {

namespace uievent {

struct PreferencesChanged {};
struct MenuFileImportMedia {};
struct MenuDebugPublishProject {};
struct LoadSampleProject {};
struct UpdateStatusBar {};
struct ResetMainWindowLayout {};
struct PostInitializeApp {};
struct ProjectSettingsChanged {};
struct LastSyncChanged {
    std::int64_t time = 0;  // seconds since the epoch
    bool isReferences = false;
};
struct MenuFileOpen {};
struct MenuFileSaveProject {};
struct MenuFileNewProject {};
struct ReplaceProject {};
struct ReceiveFromFcp {};
struct PushToFCP {};
struct FetchFromResolve {};
struct PushToResolve {};
struct PushToPremiere {};
struct FetchFromPremiere {};
struct ExitAppRequest {};
struct ShowMaximizedUpdated {};
struct MainWindowGeometryUpdated {};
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
