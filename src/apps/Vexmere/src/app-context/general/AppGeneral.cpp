/*
 * Fills the message map of the general system, so that each message sent to it ends in one method
 * of AppGeneralControl. Register() puts the system into the application context, initialize() then
 * asks PopulateGeneralMessageMap() to add the entries, and from there on the type of a message
 * alone decides which method runs. No work on a message is done here: an entry only ties a type to
 * a member function and to the one control object that all entries share. To make the system
 * answer a new message, add an entry to the list and a method to the control.
 */
#include "app-context/general/AppGeneral.h"

#include "app-context/context/AppContext.h"
#include "app-context/general/AppGeneralControl.h"

namespace vxai {

// Hands RegisterSystemOnce the target and a factory instead of a finished object, so building the
// system is left to that helper. The factory only default-constructs an AppGeneral; the entries
// below are added later, by initialize(). The result is the helper's own, and a caller should
// check it before counting on this system.
bool AppGeneral::Register(AppContext* context) {
    return RegisterSystemOnce(context, GetTarget(), [] { return std::make_unique<AppGeneral>(); });
}

// Must have run before the first message for this system is handled, since the entries below are
// added here and not in the constructor. It gives false when there is no control or when one or
// more registrations failed; in the second case the entries that did succeed remain in the map.
bool AppGeneral::initialize() { return PopulateGeneralMessageMap(*this); }

// Builds the map in one pass over a fixed list. Each entry names its message type twice, as the
// key of the registration and as the type the handler is made for, so both must be changed
// together. Every type occurs once in the list. The method is a template argument, fixed at
// compile time, while the control is an ordinary run-time argument.
bool PopulateGeneralMessageMap(AppGeneral& system) {
    // A plain pointer that is passed to every handler below. None of them is given ownership, so
    // the control has to live for as long as a message can still reach this system.
    auto* control = ControlForMap<AppGeneralControl>(system);
    // Leaves before the first registration, so without a control the map gets no entries from here
    // rather than handlers that hold a null pointer.
    if (!control) return false;
    // Collects the results with &=, which evaluates its right side even when ok is already false.
    // If the third registration fails, ok goes true, true, false and stays false, yet all later
    // entries are still registered. Writing ok = ok && ... instead would skip every entry after
    // the first failure.
    bool ok = true;
    // ValueHandler is used for messages that are registered under their own type. Being first in
    // the list gives this entry no priority, because a handler is chosen by type and not by
    // position.
    ok &= RegisterMessageHandler<msg::FirstMessage>(
        system, ValueHandler<msg::FirstMessage, &AppGeneralControl::FirstMessage>(control));
    // This type stands outside the msg and uievent namespaces and its method has a different name,
    // so a search for the type's name will not lead to ShowModalMessageBox. SpawnMessageBox may be
    // called from any thread and posts its box to this system, which keeps pool tasks from having
    // to touch a widget themselves.
    ok &= RegisterMessageHandler<MessageBoxPars>(
        system, ValueHandler<MessageBoxPars, &AppGeneralControl::ShowModalMessageBox>(control));
    // The player's choice of an input transform, its switch to automatic detection and the general
    // IdtChanged further down are three separate types. Dispatch sees only the type, so each
    // source can get its own treatment without a flag in the message.
    ok &= RegisterMessageHandler<uievent::IdtChangedFromMediaPlayer>(
        system,
        ValueHandler<uievent::IdtChangedFromMediaPlayer, &AppGeneralControl::IdtChangedFromMediaPlayer>(control));
    ok &= RegisterMessageHandler<uievent::IdtSetToAutomaticFromMediaPlayer>(
        system,
        ValueHandler<uievent::IdtSetToAutomaticFromMediaPlayer, &AppGeneralControl::IdtSetToAutomaticFromMediaPlayer>(
            control));
    ok &= RegisterMessageHandler<uievent::CreateSnapshot>(
        system, ValueHandler<uievent::CreateSnapshot, &AppGeneralControl::CreateSnapshot>(control));
    // Preferences are replaced as a whole on the main thread, and a pool task works on the copy
    // taken when it was queued. A task queued before this message therefore goes on with the old
    // values, and only tasks queued after the replacement see the new ones.
    ok &= RegisterMessageHandler<uievent::PreferencesChanged>(
        system, ValueHandler<uievent::PreferencesChanged, &AppGeneralControl::PreferencesChanged>(control));
    ok &= RegisterMessageHandler<uievent::OpenUrl>(
        system, ValueHandler<uievent::OpenUrl, &AppGeneralControl::OpenUrl>(control));
    ok &= RegisterMessageHandler<uievent::MenuFileImportMedia>(
        system, ValueHandler<uievent::MenuFileImportMedia, &AppGeneralControl::MenuFileImportMedia>(control));
    ok &= RegisterMessageHandler<uievent::MenuDebugPublishProject>(
        system, ValueHandler<uievent::MenuDebugPublishProject, &AppGeneralControl::MenuDebugPublishProject>(control));
    ok &= RegisterMessageHandler<uievent::LoadSampleProject>(
        system, ValueHandler<uievent::LoadSampleProject, &AppGeneralControl::LoadSampleProject>(control));
    ok &= RegisterMessageHandler<uievent::ActivateShotVersion>(
        system, ValueHandler<uievent::ActivateShotVersion, &AppGeneralControl::ActivateShotVersion>(control));
    ok &= RegisterMessageHandler<uievent::DeleteShotVersions>(
        system, ValueHandler<uievent::DeleteShotVersions, &AppGeneralControl::DeleteShotVersions>(control));
    ok &= RegisterMessageHandler<uievent::UpdateExistingShowlook>(
        system, ValueHandler<uievent::UpdateExistingShowlook, &AppGeneralControl::UpdateExistingShowlook>(control));
    // The type is spelt CmParamsChanged and the method CMParamsChanged. The pairing is made by
    // this entry, not by matching names, so the difference does no harm, but a rename has to cover
    // both spellings.
    ok &= RegisterMessageHandler<uievent::CmParamsChanged>(
        system, ValueHandler<uievent::CmParamsChanged, &AppGeneralControl::CMParamsChanged>(control));
    // The cast selects the overload of UpdateStatusBar that takes a pointer to the message. A
    // template argument has to be one exact member function, and the bare name of an overloaded
    // method does not say which one is meant.
    ok &= RegisterMessageHandler<uievent::UpdateStatusBar>(
        system,
        ValueHandler<uievent::UpdateStatusBar, static_cast<void (AppGeneralControl::*)(uievent::UpdateStatusBar*)>(
                                                   &AppGeneralControl::UpdateStatusBar)>(control));
    ok &= RegisterMessageHandler<uievent::ResetMainWindowLayout>(
        system, ValueHandler<uievent::ResetMainWindowLayout, &AppGeneralControl::ResetMainWindowLayout>(control));
    // This is an ordinary message, not a step of initialize(): it can be handled only once this
    // entry exists, so start-up work placed in its method runs after the map has been filled.
    ok &= RegisterMessageHandler<uievent::PostInitializeApp>(
        system, ValueHandler<uievent::PostInitializeApp, &AppGeneralControl::PostInitializeApp>(control));
    ok &= RegisterMessageHandler<uievent::ChangeReferencePreviewMode>(
        system,
        ValueHandler<uievent::ChangeReferencePreviewMode, &AppGeneralControl::ChangeReferencePreviewMode>(control));
    ok &= RegisterMessageHandler<uievent::ChangePlayerPreviewMode>(
        system, ValueHandler<uievent::ChangePlayerPreviewMode, &AppGeneralControl::ChangePlayerPreviewMode>(control));
    ok &= RegisterMessageHandler<uievent::ChangeCDL>(
        system, ValueHandler<uievent::ChangeCDL, &AppGeneralControl::ChangeCDL>(control));
    // SharedHandler goes with messages registered as std::shared_ptr<T>. The pointer type is the
    // key, so the sender must send the shared pointer; a plain ReferenceDeserialized is a
    // different type and would not match this entry.
    ok &= RegisterMessageHandler<std::shared_ptr<msg::ReferenceDeserialized>>(
        system, SharedHandler<msg::ReferenceDeserialized, &AppGeneralControl::ReferenceDeserialized>(control));
    ok &= RegisterMessageHandler<uievent::RefreshCurrentFrame>(
        system, ValueHandler<uievent::RefreshCurrentFrame, &AppGeneralControl::RefreshCurrentFrame>(control));
    // Cancelling has a type of its own, sent by value, so the method for ReferenceDeserialized is
    // not called for it. State that is set up for the duration of a load has to be released on
    // both paths.
    ok &= RegisterMessageHandler<msg::RefDeserializeCancelled>(
        system, ValueHandler<msg::RefDeserializeCancelled, &AppGeneralControl::RefDeserializeCancelled>(control));
    ok &= RegisterMessageHandler<msg::PurgeLooks>(
        system, ValueHandler<msg::PurgeLooks, &AppGeneralControl::PurgeLooks>(control));
    // Start, progress and text of a long-running process are three message types, and the facade
    // has one channel for each with the same payload type. Those channels are bound for the whole
    // life of the UI, so they need no CallIfBound.
    ok &= RegisterMessageHandler<msg::SpawnLongRunningProcess>(
        system, ValueHandler<msg::SpawnLongRunningProcess, &AppGeneralControl::SpawnLongRunningProcess>(control));
    ok &= RegisterMessageHandler<msg::UpdateLongRunningProcess>(
        system, ValueHandler<msg::UpdateLongRunningProcess, &AppGeneralControl::UpdateLongRunningProcess>(control));
    ok &= RegisterMessageHandler<msg::UpdateLongRunningProcessText>(
        system,
        ValueHandler<msg::UpdateLongRunningProcessText, &AppGeneralControl::UpdateLongRunningProcessText>(control));
    ok &= RegisterMessageHandler<msg::SpawnAboutPopup>(
        system, ValueHandler<msg::SpawnAboutPopup, &AppGeneralControl::SpawnAboutPopup>(control));
    // Searches report back with a Completed message instead of a return value. The project or the
    // selected shot may have changed between request and answer, so a method that handles such a
    // result should not assume that the state is still the one it started from.
    ok &= RegisterMessageHandler<msg::FindFrameMostSimilarToReferenceCompleted>(
        system, ValueHandler<msg::FindFrameMostSimilarToReferenceCompleted,
                             &AppGeneralControl::FindFrameMostSimilarToReferenceCompleted>(control));
    ok &= RegisterMessageHandler<uievent::MediaPlayerExposureEnabled>(
        system,
        ValueHandler<uievent::MediaPlayerExposureEnabled, &AppGeneralControl::MediaPlayerExposureEnabled>(control));
    ok &= RegisterMessageHandler<msg::ExposureMatchingRegionUpdated>(
        system,
        ValueHandler<msg::ExposureMatchingRegionUpdated, &AppGeneralControl::ExposureMatchingRegionUpdated>(control));
    ok &= RegisterMessageHandler<msg::ExposureUpdated>(
        system, ValueHandler<msg::ExposureUpdated, &AppGeneralControl::ExposureUpdated>(control));
    ok &= RegisterMessageHandler<msg::MediaPlayerExposureChangeCompleted>(
        system,
        ValueHandler<msg::MediaPlayerExposureChangeCompleted, &AppGeneralControl::MediaPlayerExposureChangeCompleted>(
            control));
    ok &= RegisterMessageHandler<uievent::MatchingRegionEnabled>(
        system, ValueHandler<uievent::MatchingRegionEnabled, &AppGeneralControl::MatchingRegionEnabled>(control));
    ok &= RegisterMessageHandler<uievent::MatchingRegionShotChanged>(
        system,
        ValueHandler<uievent::MatchingRegionShotChanged, &AppGeneralControl::MatchingRegionShotChanged>(control));
    ok &= RegisterMessageHandler<uievent::MatchingRegionRefChanged>(
        system, ValueHandler<uievent::MatchingRegionRefChanged, &AppGeneralControl::MatchingRegionRefChanged>(control));
    ok &= RegisterMessageHandler<uievent::VisibleLooksChanged>(
        system, ValueHandler<uievent::VisibleLooksChanged, &AppGeneralControl::VisibleLooksChanged>(control));
    // The facade passes tool parameters on as std::any&&, so the value may be moved out on the way
    // and should not be read afterwards. Sender and tool must agree on the exact type:
    // std::any_cast does not convert, so an int stored there cannot be read as a float.
    ok &= RegisterMessageHandler<uievent::ActivateTool>(
        system, ValueHandler<uievent::ActivateTool, &AppGeneralControl::ActivateTool>(control));
    ok &= RegisterMessageHandler<uievent::UpdateActiveToolParam>(
        system, ValueHandler<uievent::UpdateActiveToolParam, &AppGeneralControl::UpdateActiveToolParam>(control));
    ok &= RegisterMessageHandler<uievent::MatchWithVersions>(
        system, ValueHandler<uievent::MatchWithVersions, &AppGeneralControl::MatchWithVersions>(control));
    ok &= RegisterMessageHandler<msg::FindFrameDarkestBrightestCompleted>(
        system,
        ValueHandler<msg::FindFrameDarkestBrightestCompleted, &AppGeneralControl::FindFrameDarkestBrightestCompleted>(
            control));
    ok &= RegisterMessageHandler<msg::ShowShotFrame>(
        system, ValueHandler<msg::ShowShotFrame, &AppGeneralControl::ShowShotFrame>(control));
    ok &= RegisterMessageHandler<uievent::UpdateShotWithNormalizedTime>(
        system,
        ValueHandler<uievent::UpdateShotWithNormalizedTime, &AppGeneralControl::UpdateShotWithNormalizedTime>(control));
    ok &= RegisterMessageHandler<msg::MatchShotsToReferenceCompleted>(
        system,
        ValueHandler<msg::MatchShotsToReferenceCompleted, &AppGeneralControl::MatchShotsToReferenceCompleted>(control));
    ok &= RegisterMessageHandler<uievent::MatchingModeChange>(
        system, ValueHandler<uievent::MatchingModeChange, &AppGeneralControl::MatchingModeChange>(control));
    ok &= RegisterMessageHandler<uievent::EditMetaData>(
        system, ValueHandler<uievent::EditMetaData, &AppGeneralControl::EditMetaData>(control));
    ok &= RegisterMessageHandler<uievent::ApplyReferenceToShots>(
        system, ValueHandler<uievent::ApplyReferenceToShots, &AppGeneralControl::ApplyReferenceToShots>(control));
    ok &= RegisterMessageHandler<uievent::ExportAsPng>(
        system, ValueHandler<uievent::ExportAsPng, &AppGeneralControl::ExportAsPng>(control));
    ok &= RegisterMessageHandler<uievent::ProjectSettingsChanged>(
        system, ValueHandler<uievent::ProjectSettingsChanged, &AppGeneralControl::ProjectSettingsChanged>(control));
    // The facade's lastSyncTimesFn is one of the channels bound only while their dialog is open.
    // This message can also arrive when it is closed, so the new times must be kept elsewhere if
    // they are to be shown at the next opening.
    ok &= RegisterMessageHandler<uievent::LastSyncChanged>(
        system, ValueHandler<uievent::LastSyncChanged, &AppGeneralControl::LastSyncChanged>(control));
    ok &= RegisterMessageHandler<uievent::TimelineShotActivated>(
        system, ValueHandler<uievent::TimelineShotActivated, &AppGeneralControl::TimelineShotActivated>(control));
    ok &= RegisterMessageHandler<uievent::TimelineShotSelectionToggled>(
        system,
        ValueHandler<uievent::TimelineShotSelectionToggled, &AppGeneralControl::TimelineShotSelectionToggled>(control));
    ok &= RegisterMessageHandler<uievent::TimelineModifierRequest>(
        system, ValueHandler<uievent::TimelineModifierRequest, &AppGeneralControl::TimelineModifierRequest>(control));
    ok &= RegisterMessageHandler<uievent::EditModifierRequest>(
        system, ValueHandler<uievent::EditModifierRequest, &AppGeneralControl::EditModifierRequest>(control));
    ok &= RegisterMessageHandler<uievent::ShowlookModifierRequest>(
        system, ValueHandler<uievent::ShowlookModifierRequest, &AppGeneralControl::ShowlookModifierRequest>(control));
    ok &= RegisterMessageHandler<uievent::GradingModifierRequest>(
        system, ValueHandler<uievent::GradingModifierRequest, &AppGeneralControl::GradingModifierRequest>(control));
    ok &= RegisterMessageHandler<uievent::ShowlookExportRequest>(
        system, ValueHandler<uievent::ShowlookExportRequest, &AppGeneralControl::ShowlookExportRequest>(control));
    ok &= RegisterMessageHandler<uievent::TimelineContextMenuRequest>(
        system,
        ValueHandler<uievent::TimelineContextMenuRequest, &AppGeneralControl::TimelineContextMenuRequest>(control));
    ok &= RegisterMessageHandler<uievent::ReferencePasteGrading>(
        system, ValueHandler<uievent::ReferencePasteGrading, &AppGeneralControl::ReferencePasteGrading>(control));
    ok &= RegisterMessageHandler<msg::ReferenceChangeRequest>(
        system, ValueHandler<msg::ReferenceChangeRequest, &AppGeneralControl::ReferenceChangeRequest>(control));
    ok &= RegisterMessageHandler<uievent::OpenUUIDLocation>(
        system, ValueHandler<uievent::OpenUUIDLocation, &AppGeneralControl::OpenUUIDLocation>(control));
    ok &= RegisterMessageHandler<uievent::ShowTabRequest>(
        system, ValueHandler<uievent::ShowTabRequest, &AppGeneralControl::ShowTabRequest>(control));
    ok &= RegisterMessageHandler<msg::SkipTo>(system, ValueHandler<msg::SkipTo, &AppGeneralControl::SkipTo>(control));
    ok &= RegisterMessageHandler<uievent::MediaPlayerButtonClicked>(
        system, ValueHandler<uievent::MediaPlayerButtonClicked, &AppGeneralControl::MediaPlayerButtonClicked>(control));
    ok &= RegisterMessageHandler<uievent::ApplyGrading>(
        system, ValueHandler<uievent::ApplyGrading, &AppGeneralControl::ApplyGrading>(control));
    ok &= RegisterMessageHandler<uievent::MenuFileOpen>(
        system, ValueHandler<uievent::MenuFileOpen, &AppGeneralControl::MenuFileOpen>(control));
    ok &= RegisterMessageHandler<uievent::MediaPlayerDisplayModeChanged>(
        system, ValueHandler<uievent::MediaPlayerDisplayModeChanged, &AppGeneralControl::MediaPlayerDisplayModeChanged>(
                    control));
    ok &= RegisterMessageHandler<uievent::MediaPlayerPreviewChanged>(
        system,
        ValueHandler<uievent::MediaPlayerPreviewChanged, &AppGeneralControl::MediaPlayerPreviewChanged>(control));
    ok &= RegisterMessageHandler<uievent::MenuFileSaveProject>(
        system, ValueHandler<uievent::MenuFileSaveProject, &AppGeneralControl::MenuFileSaveProject>(control));
    ok &= RegisterMessageHandler<uievent::MenuFileNewProject>(
        system, ValueHandler<uievent::MenuFileNewProject, &AppGeneralControl::MenuFileNewProject>(control));
    ok &= RegisterMessageHandler<uievent::ReplaceProject>(
        system, ValueHandler<uievent::ReplaceProject, &AppGeneralControl::ReplaceProject>(control));
    ok &= RegisterMessageHandler<uievent::ReceiveFromFcp>(
        system, ValueHandler<uievent::ReceiveFromFcp, &AppGeneralControl::ReceiveFromFcp>(control));
    ok &= RegisterMessageHandler<uievent::PushToFCP>(
        system, ValueHandler<uievent::PushToFCP, &AppGeneralControl::PushToFCP>(control));
    ok &= RegisterMessageHandler<uievent::FetchFromResolve>(
        system, ValueHandler<uievent::FetchFromResolve, &AppGeneralControl::FetchFromResolve>(control));
    ok &= RegisterMessageHandler<uievent::PushToResolve>(
        system, ValueHandler<uievent::PushToResolve, &AppGeneralControl::PushToResolve>(control));
    ok &= RegisterMessageHandler<uievent::PushToPremiere>(
        system, ValueHandler<uievent::PushToPremiere, &AppGeneralControl::PushToPremiere>(control));
    ok &= RegisterMessageHandler<uievent::FetchFromPremiere>(
        system, ValueHandler<uievent::FetchFromPremiere, &AppGeneralControl::FetchFromPremiere>(control));
    ok &= RegisterMessageHandler<msg::ResolveDocCompleted>(
        system, ValueHandler<msg::ResolveDocCompleted, &AppGeneralControl::ResolveDocCompleted>(control));
    ok &= RegisterMessageHandler<msg::PushedMarkers>(
        system, ValueHandler<msg::PushedMarkers, &AppGeneralControl::PushedMarkers>(control));
    // The request to open goes through openColorTuneFn, which is always bound, whereas the popup's
    // own channels come and go with it. Code that reaches the popup after this message therefore
    // has to allow for it being closed again.
    ok &= RegisterMessageHandler<uievent::OpenColorTune>(
        system, ValueHandler<uievent::OpenColorTune, &AppGeneralControl::OpenColorTune>(control));
    ok &= RegisterMessageHandler<uievent::UpdateExposureValue>(
        system, ValueHandler<uievent::UpdateExposureValue, &AppGeneralControl::UpdateExposureValue>(control));
    ok &= RegisterMessageHandler<uievent::UpdateExposurePrinterLightsValue>(
        system,
        ValueHandler<uievent::UpdateExposurePrinterLightsValue, &AppGeneralControl::UpdateExposurePrinterLightsValue>(
            control));
    ok &= RegisterMessageHandler<uievent::OpenChromaloomPopup>(
        system, ValueHandler<uievent::OpenChromaloomPopup, &AppGeneralControl::OpenChromaloomPopup>(control));
    ok &= RegisterMessageHandler<uievent::CloseChromaloomPopup>(
        system, ValueHandler<uievent::CloseChromaloomPopup, &AppGeneralControl::CloseChromaloomPopup>(control));
    // Results arrive one by one and possibly late. Two quick requests numbered 4 and 5 ask for 11
    // tiles each, so tiles of request 4 can still come in after 5 was made; the request number
    // they carry tells them apart. The facade's channel takes this message by value, so passing it
    // on means copying or moving out of the shared object, and a move empties it for every other
    // holder.
    ok &= RegisterMessageHandler<std::shared_ptr<msg::ColorTunePreviewImageRenderCompleted>>(
        system, SharedHandler<msg::ColorTunePreviewImageRenderCompleted,
                              &AppGeneralControl::ColorTunePreviewImageRenderCompleted>(control));
    // The four navigation messages of this popup, like the four of the look-building popup below,
    // have counterparts among the channels that are bound only while open. A key press can be
    // handled after the popup has closed, which is why those calls belong in CallIfBound.
    ok &= RegisterMessageHandler<uievent::ColortuneSelectPrevious>(
        system, ValueHandler<uievent::ColortuneSelectPrevious, &AppGeneralControl::ColortuneSelectPrevious>(control));
    ok &= RegisterMessageHandler<uievent::ColortuneSelectNext>(
        system, ValueHandler<uievent::ColortuneSelectNext, &AppGeneralControl::ColortuneSelectNext>(control));
    ok &= RegisterMessageHandler<uievent::ColortunePreviousGroup>(
        system, ValueHandler<uievent::ColortunePreviousGroup, &AppGeneralControl::ColortunePreviousGroup>(control));
    ok &= RegisterMessageHandler<uievent::ColortuneNextGroup>(
        system, ValueHandler<uievent::ColortuneNextGroup, &AppGeneralControl::ColortuneNextGroup>(control));
    ok &= RegisterMessageHandler<uievent::ChromaloomPopupSelectPrevious>(
        system, ValueHandler<uievent::ChromaloomPopupSelectPrevious, &AppGeneralControl::ChromaloomPopupSelectPrevious>(
                    control));
    ok &= RegisterMessageHandler<uievent::ChromaloomPopupSelectNext>(
        system,
        ValueHandler<uievent::ChromaloomPopupSelectNext, &AppGeneralControl::ChromaloomPopupSelectNext>(control));
    ok &= RegisterMessageHandler<uievent::ChromaloomPopupPreviousGroup>(
        system,
        ValueHandler<uievent::ChromaloomPopupPreviousGroup, &AppGeneralControl::ChromaloomPopupPreviousGroup>(control));
    ok &= RegisterMessageHandler<uievent::ChromaloomPopupNextGroup>(
        system, ValueHandler<uievent::ChromaloomPopupNextGroup, &AppGeneralControl::ChromaloomPopupNextGroup>(control));
    ok &= RegisterMessageHandler<std::shared_ptr<msg::ChromaloomPreviewImageRenderCompleted>>(
        system, SharedHandler<msg::ChromaloomPreviewImageRenderCompleted,
                              &AppGeneralControl::ChromaloomPreviewImageRenderCompleted>(control));
    ok &= RegisterMessageHandler<uievent::ScopeChanged>(
        system, ValueHandler<uievent::ScopeChanged, &AppGeneralControl::ScopeChanged>(control));
    ok &= RegisterMessageHandler<uievent::ScopePaneSizeChange>(
        system, ValueHandler<uievent::ScopePaneSizeChange, &AppGeneralControl::ScopePaneSizeChange>(control));
    ok &= RegisterMessageHandler<uievent::SelectColorTunePreviewImage>(
        system,
        ValueHandler<uievent::SelectColorTunePreviewImage, &AppGeneralControl::SelectColorTunePreviewImage>(control));
    ok &= RegisterMessageHandler<uievent::CloseColorTune>(
        system, ValueHandler<uievent::CloseColorTune, &AppGeneralControl::CloseColorTune>(control));
    ok &= RegisterMessageHandler<msg::GradeViewUIStateChangedFromUI>(
        system,
        ValueHandler<msg::GradeViewUIStateChangedFromUI, &AppGeneralControl::GradeViewUIStateChangedFromUI>(control));
    // requestShotImage does not wait for a render but returns null, so the finished picture has to
    // be announced by a message. The view is then told the shot's name and asks again, rather than
    // being handed the picture.
    ok &= RegisterMessageHandler<msg::ShotImageRenderCompleted>(
        system, ValueHandler<msg::ShotImageRenderCompleted, &AppGeneralControl::ShotImageRenderCompleted>(control));
    // The method carries the suffix Ptr, unlike the type, and is the one made for the
    // shared-pointer form of the message.
    ok &= RegisterMessageHandler<std::shared_ptr<msg::ShowlookAlbumCoverLoaded>>(
        system, SharedHandler<msg::ShowlookAlbumCoverLoaded, &AppGeneralControl::ShowlookAlbumCoverLoadedPtr>(control));
    ok &= RegisterMessageHandler<std::shared_ptr<msg::ReferenceCreated>>(
        system, SharedHandler<msg::ReferenceCreated, &AppGeneralControl::ReferenceCreated>(control));
    ok &= RegisterMessageHandler<uievent::OdtChanged>(
        system, ValueHandler<uievent::OdtChanged, &AppGeneralControl::OdtChanged>(control));
    ok &= RegisterMessageHandler<uievent::NewShowlookFromChromaloom>(
        system,
        ValueHandler<uievent::NewShowlookFromChromaloom, &AppGeneralControl::NewShowlookFromChromaloom>(control));
    ok &= RegisterMessageHandler<uievent::NewShowlooksAdded>(
        system, ValueHandler<uievent::NewShowlooksAdded, &AppGeneralControl::NewShowlooksAdded>(control));
    ok &= RegisterMessageHandler<std::shared_ptr<msg::ReferencesLoaded>>(
        system, SharedHandler<msg::ReferencesLoaded, &AppGeneralControl::ReferencesLoaded>(control));
    ok &= RegisterMessageHandler<uievent::GradingByMouse>(
        system, ValueHandler<uievent::GradingByMouse, &AppGeneralControl::GradingByMouse>(control));
    ok &= RegisterMessageHandler<uievent::IdtChanged>(
        system, ValueHandler<uievent::IdtChanged, &AppGeneralControl::IdtChanged>(control));
    // Here the facade's channel takes the same std::shared_ptr, so the preview can be passed on
    // without copying its contents, and it stays alive while the receiver keeps the pointer.
    ok &= RegisterMessageHandler<std::shared_ptr<msg::ReferenceScopePreviewCompleted>>(
        system, SharedHandler<msg::ReferenceScopePreviewCompleted, &AppGeneralControl::ReferenceScopePreviewCompleted>(
                    control));
    ok &= RegisterMessageHandler<uievent::ExitAppRequest>(
        system, ValueHandler<uievent::ExitAppRequest, &AppGeneralControl::ExitAppRequest>(control));
    ok &= RegisterMessageHandler<uievent::KeepRecoveryCopy>(
        system, ValueHandler<uievent::KeepRecoveryCopy, &AppGeneralControl::KeepRecoveryCopy>(control));
    ok &= RegisterMessageHandler<uievent::GiveBackFreedMemory>(
        system, ValueHandler<uievent::GiveBackFreedMemory, &AppGeneralControl::GiveBackFreedMemory>(control));
    ok &= RegisterMessageHandler<uievent::ShowMaximizedUpdated>(
        system, ValueHandler<uievent::ShowMaximizedUpdated, &AppGeneralControl::ShowMaximizedUpdated>(control));
    ok &= RegisterMessageHandler<uievent::MainWindowGeometryUpdated>(
        system,
        ValueHandler<uievent::MainWindowGeometryUpdated, &AppGeneralControl::MainWindowGeometryUpdated>(control));
    ok &= RegisterMessageHandler<uievent::ShowLookUpdateRequest>(
        system, ValueHandler<uievent::ShowLookUpdateRequest, &AppGeneralControl::ShowLookUpdateRequest>(control));
    ok &= RegisterMessageHandler<uievent::OpenFileLocation>(
        system, ValueHandler<uievent::OpenFileLocation, &AppGeneralControl::OpenFileLocation>(control));
    // The method drops the word Menu from the type's name, so search for DebugImportVXX to find
    // the code behind this entry.
    ok &= RegisterMessageHandler<uievent::MenuDebugImportVXX>(
        system, ValueHandler<uievent::MenuDebugImportVXX, &AppGeneralControl::DebugImportVXX>(control));
    // True only if every registration above succeeded. A false does not say which one failed, and
    // nothing is taken out of the map again.
    return ok;
}

}  // namespace vxai
