/*
 * Routes project, menu, window and host-exchange calls to notHandled, each under a fixed label.
 * Event handlers and the parameterless or value-taking helpers sit side by side without calling
 * one another, so a menu event does not reach the helper that takes the same request. No project
 * state is read or changed here.
 */
#include "app-context/AppGeneralControl.h"

namespace vxai {

void AppGeneralControl::MenuFileImportMedia(uievent::MenuFileImportMedia*) { notHandled("MenuFileImportMedia"); }

void AppGeneralControl::MenuDebugPublishProject(uievent::MenuDebugPublishProject*) {
    notHandled("MenuDebugPublishProject");
}

void AppGeneralControl::LoadSampleProject(uievent::LoadSampleProject*) { notHandled("LoadSampleProject"); }

void AppGeneralControl::ResetMainWindowLayout(uievent::ResetMainWindowLayout*) { notHandled("ResetMainWindowLayout"); }

void AppGeneralControl::PostInitializeApp(uievent::PostInitializeApp*) { notHandled("PostInitializeApp"); }

void AppGeneralControl::PreferencesChanged(uievent::PreferencesChanged*) { notHandled("PreferencesChanged"); }

// Starts nothing and records nothing, so the two update handlers that follow report the same way
// whether or not this ran before them.
void AppGeneralControl::SpawnLongRunningProcess(msg::SpawnLongRunningProcess*) {
    notHandled("SpawnLongRunningProcess");
}

void AppGeneralControl::UpdateLongRunningProcess(msg::UpdateLongRunningProcess*) {
    notHandled("UpdateLongRunningProcess");
}

void AppGeneralControl::UpdateLongRunningProcessText(msg::UpdateLongRunningProcessText*) {
    notHandled("UpdateLongRunningProcessText");
}

// Event overload of UpdateStatusBar. The parameterless overload near the end uses the same label,
// so reports from the two look alike.
void AppGeneralControl::UpdateStatusBar(uievent::UpdateStatusBar*) { notHandled("UpdateStatusBar"); }

void AppGeneralControl::ProjectSettingsChanged(uievent::ProjectSettingsChanged*) {
    notHandled("ProjectSettingsChanged");
}

void AppGeneralControl::LastSyncChanged(uievent::LastSyncChanged*) { notHandled("LastSyncChanged"); }

void AppGeneralControl::MenuFileOpen(uievent::MenuFileOpen*) { notHandled("MenuFileOpen"); }

void AppGeneralControl::MenuFileSaveProject(uievent::MenuFileSaveProject*) { notHandled("MenuFileSaveProject"); }

void AppGeneralControl::MenuFileNewProject(uievent::MenuFileNewProject*) { notHandled("MenuFileNewProject"); }

void AppGeneralControl::FetchFromResolve(uievent::FetchFromResolve*) { notHandled("FetchFromResolve"); }

void AppGeneralControl::ReplaceProject(uievent::ReplaceProject*) { notHandled("ReplaceProject"); }

void AppGeneralControl::ReceiveFromFcp(uievent::ReceiveFromFcp*) { notHandled("ReceiveFromFcp"); }

void AppGeneralControl::PushToFCP(uievent::PushToFCP*) { notHandled("PushToFCP"); }

void AppGeneralControl::PushToResolve(uievent::PushToResolve*) { notHandled("PushToResolve"); }

void AppGeneralControl::FetchFromPremiere(uievent::FetchFromPremiere*) { notHandled("FetchFromPremiere"); }

void AppGeneralControl::PushToPremiere(uievent::PushToPremiere*) { notHandled("PushToPremiere"); }

void AppGeneralControl::ResolveDocCompleted(msg::ResolveDocCompleted*) { notHandled("ResolveDocCompleted"); }

void AppGeneralControl::ExitAppRequest(uievent::ExitAppRequest*) { notHandled("ExitAppRequest"); }

void AppGeneralControl::ShowMaximizedUpdated(uievent::ShowMaximizedUpdated*) { notHandled("ShowMaximizedUpdated"); }

void AppGeneralControl::MainWindowGeometryUpdated(uievent::MainWindowGeometryUpdated*) {
    notHandled("MainWindowGeometryUpdated");
}

// Takes the same MenuFileOpen type as the event handler, but by reference, so it needs a real
// object. The differing labels show which of the two was entered.
void AppGeneralControl::HandleDeserializeRequest(const uievent::MenuFileOpen& /*request*/) {
    notHandled("HandleDeserializeRequest");
}

void AppGeneralControl::HandleSerializeRequest(const uievent::MenuFileSaveProject& /*request*/) {
    notHandled("HandleSerializeRequest");
}

// Neither the shot list nor the host is inspected, so the choice of host does not lead to
// PushToResolve, PushToFCP or PushToPremiere.
void AppGeneralControl::PushSelectedShots(const std::vector<std::string>& /*shotUuids*/,
                                          uievent::PushMultipleShots::PushTo /*host*/) {
    notHandled("PushSelectedShots");
}

// Resets no member, and newProject does not call it, so each of the two gives exactly one report
// of its own.
void AppGeneralControl::clear() { notHandled("clear"); }

void AppGeneralControl::newProject() { notHandled("newProject"); }

void AppGeneralControl::updateMenuAndToolbarUI() { notHandled("updateMenuAndToolbarUI"); }

void AppGeneralControl::updateFileMenu() { notHandled("updateFileMenu"); }

void AppGeneralControl::updateEditMenu() { notHandled("updateEditMenu"); }

void AppGeneralControl::uiClearReference() { notHandled("uiClearReference"); }

// The action is never invoked or stored here. A caller that puts its next step in the callback,
// such as a lambda calling newProject(), will not see that step run through this method.
void AppGeneralControl::performActionWithSaveCheck(const std::function<void()>& /*action*/) {
    notHandled("performActionWithSaveCheck");
}

// The preferences are not copied, so the reference need only stay valid during the call.
void AppGeneralControl::updatePreferences(const Preferences& /*preferences*/) { notHandled("updatePreferences"); }

void AppGeneralControl::timelineAppendedFromStorage_UpdateAffectedState() {
    notHandled("timelineAppendedFromStorage_UpdateAffectedState");
}

void AppGeneralControl::activeOdtSelectionChanged_UpdateAffectedStates() {
    notHandled("activeOdtSelectionChanged_UpdateAffectedStates");
}

void AppGeneralControl::activeShotSelectionChanged_UpdateAffectedState(bool /*reloadPlayer*/,
                                                                       bool /*updateChromaloom*/) {
    notHandled("activeShotSelectionChanged_UpdateAffectedState");
}

// The label is the method name, without the Menu prefix that the event type MenuDebugImportVXX
// carries.
void AppGeneralControl::DebugImportVXX(uievent::MenuDebugImportVXX*) { notHandled("DebugImportVXX"); }

// Does not build an event or forward to the pointer overload. Passing nullptr selects that
// overload, while an empty argument list selects this one.
void AppGeneralControl::UpdateStatusBar() { notHandled("UpdateStatusBar"); }

}  // namespace vxai
