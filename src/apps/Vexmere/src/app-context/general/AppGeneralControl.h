#pragma once
// The controller of the general system: every request of the UI and every
// result of a background task addressed to Target_App ends in one operation
// here, named after its payload type (see AppGeneral.cpp for the routing).
//
// The controller holds no state: it works on the application context's
// objects through SystemControl's accessors, records undoable changes through
// the command builders (App_CmdHistory.h) and talks to the UI through the
// facade's channels. Main thread only.
//
// Payload handlers take a pointer to the payload inside the delivered message
// (valid during the call); the payloads that travel as shared pointers are
// taken by value. An operation whose behaviour is not built yet logs
// "not handled: <operation>" and changes nothing.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "Shared/CDLValue.h"
#include "app-context/context/AppSystem.h"
#include "app-context/grading/GradingParams.h"
#include "app-context/context/LongRunningProcess.h"
#include "app-context/context/MessageBox.h"
#include "app-context/context/StartupMessages.h"
#include "app-context/context/UIValues.h"
#include "app-context/general/RecoveryStore.h"
#include "app-context/events/AnalysisEvents.h"
#include "app-context/events/EditEvents.h"
#include "app-context/events/GradingEvents.h"
#include "app-context/events/LookEvents.h"
#include "app-context/events/ProjectEvents.h"
#include "app-context/events/ReferenceEvents.h"
#include "app-context/hostlinks/HostLinks.h"
#include "app-context/hostlinks/LinkUtils.h"
#include "MediaEngine/media-engine-interface.h"

#include <glm/vec2.hpp>

namespace vxai {

class RefData;
class Shot;
struct Preferences;

// Which shots an operation covers.
enum class SelectionType : std::int32_t {
    kActiveShot = 0,     // the active shot only
    kSelectedShots = 1,  // every selected shot, plus the active shot
    kActiveScene = 2,    // every shot of the active shot's scene
    kAllShots = 3,       // every shot of the timeline
};

// Which looks a purge unloads.
enum class PurgeStrategy : std::int32_t {
    All = 0,        // every look; then the reference and the browser's active look are cleared
    Hidden = 1,     // every look neither visible nor active in the browser of the given kind
    OverLimit = 2,  // the least recently visible hidden looks beyond 200 reference-carrying documents
};

class AppGeneralControl : public SystemControl {
public:
    explicit AppGeneralControl(AppContext* appCtx);
    // Removes this instance's recovery copy, unless a signal ended the program.
    ~AppGeneralControl() override;

    // ---- Projects, import, start-up completion, progress, quitting, host requests, selection resolution and the
    // refresh of dependent state (App_GeneralControl.cpp, App_GeneralProject.cpp)
    virtual void FirstMessage(msg::FirstMessage* payload);
    virtual void ShowModalMessageBox(MessageBoxPars* payload);
    virtual void OpenUrl(uievent::OpenUrl* payload);
    virtual void MenuFileImportMedia(uievent::MenuFileImportMedia* payload);
    virtual void MenuDebugPublishProject(uievent::MenuDebugPublishProject* payload);
    virtual void LoadSampleProject(uievent::LoadSampleProject* payload);
    virtual void ResetMainWindowLayout(uievent::ResetMainWindowLayout* payload);
    virtual void PostInitializeApp(uievent::PostInitializeApp* payload);
    virtual void PreferencesChanged(uievent::PreferencesChanged* payload);
    virtual void SpawnLongRunningProcess(msg::SpawnLongRunningProcess* payload);
    virtual void SpawnAboutPopup(msg::SpawnAboutPopup* payload);
    virtual void UpdateLongRunningProcess(msg::UpdateLongRunningProcess* payload);
    virtual void UpdateLongRunningProcessText(msg::UpdateLongRunningProcessText* payload);
    virtual void UpdateStatusBar(uievent::UpdateStatusBar* payload);
    virtual void ProjectSettingsChanged(uievent::ProjectSettingsChanged* payload);
    virtual void LastSyncChanged(uievent::LastSyncChanged* payload);
    virtual void MenuFileOpen(uievent::MenuFileOpen* payload);
    virtual void MenuFileSaveProject(uievent::MenuFileSaveProject* payload);
    virtual void MenuFileNewProject(uievent::MenuFileNewProject* payload);
    virtual void FetchFromResolve(uievent::FetchFromResolve* payload);
    virtual void ReplaceProject(uievent::ReplaceProject* payload);
    virtual void ReceiveFromFcp(uievent::ReceiveFromFcp* payload);
    virtual void PushToFCP(uievent::PushToFCP* payload);
    virtual void PushToResolve(uievent::PushToResolve* payload);
    virtual void FetchFromPremiere(uievent::FetchFromPremiere* payload);
    virtual void PushToPremiere(uievent::PushToPremiere* payload);
    virtual void ResolveDocCompleted(msg::ResolveDocCompleted* payload);
    // The markers a push wrote into the host: kept in the project's host
    // document as one undoable step.
    virtual void PushedMarkers(msg::PushedMarkers* payload);
    virtual void ExitAppRequest(uievent::ExitAppRequest* payload);
    virtual void ShowMaximizedUpdated(uievent::ShowMaximizedUpdated* payload);
    virtual void MainWindowGeometryUpdated(uievent::MainWindowGeometryUpdated* payload);
    virtual void HandleDeserializeRequest(const uievent::MenuFileOpen& request);
    virtual void HandleSerializeRequest(const uievent::MenuFileSaveProject& request);
    // Reads, relocates and checks a project file, with the boxes that say
    // what went wrong or what was left out; nothing when it cannot be opened.
    std::optional<ProjectState> readProjectFile(const std::filesystem::path& file, const std::string& name);
    // Makes `project` the open project, belonging to the file `path` (none
    // when empty), saved or not.
    void installProject(ProjectState project, const std::string& path, bool saved);
    // SIGTERM or SIGHUP: keeps the unsaved project in the recovery folder,
    // where it stays after the program has ended.
    void writeRecoveryFile(int signal);
    // Brings this instance's recovery copy up to the current project (or
    // removes it when nothing is unsaved); false when it could not be written.
    bool keepRecoveryCopy(int signal);
    // The project may have changed: the recovery copy follows once the
    // changes have settled for kRecoverySettleMs.
    void projectMayHaveChanged();
    virtual void KeepRecoveryCopy(uievent::KeepRecoveryCopy* payload);
    virtual void GiveBackFreedMemory(uievent::GiveBackFreedMemory* payload);
    // At start: offers what ended instances kept, the newest first, one box
    // each (restore or discard).
    void offerRecovery();
    void restoreRecovery(KeptRecovery& kept);
    static constexpr int kRecoverySettleMs = 1500;
    virtual std::vector<std::string> GetShotsForScene(const std::optional<std::string>& shotUuid);
    virtual std::vector<std::string> GetShots(SelectionType type);
    virtual void PushSelectedShots(const std::vector<std::string>& shotUuids, uievent::PushMultipleShots::PushTo host);
    virtual void clear();
    virtual void newProject();
    virtual void updateMenuAndToolbarUI();
    virtual void updateFileMenu();
    virtual void updateEditMenu();
    virtual void uiClearReference();
    virtual void performActionWithSaveCheck(const std::function<void()>& action);
    virtual void updatePreferences(const Preferences& preferences);
    virtual void timelineAppendedFromStorage_UpdateAffectedState();
    virtual void activeOdtSelectionChanged_UpdateAffectedStates();
    virtual void activeShotSelectionChanged_UpdateAffectedState(bool reloadPlayer, bool updateChromaloom);
    // After the whole project state was installed: `activeShot` becomes active
    // when the project holds it (else none, and the scopes clear), the player
    // reopens (6), then the timeline, the dependent state and the menus follow.
    virtual void projectStateReplaced_UpdateAffectedState(const std::optional<std::string>& activeShot);
    // The same after a timeline was installed, with the player update given
    // (6 reopen, 7 reopen at the slider) and without reloading the player.
    virtual void timelineReplaced_UpdateAffectedState(const std::optional<std::string>& activeShot, int playerUpdate);
    // After a grade change of one shot: intensity, grade view, look-building
    // panel, dependent state, the shot's timeline picture and, for the active
    // shot, a player redraw and (when its active version changed) the versions list.
    virtual void gradingChanged_UpdateAffectedState(const std::string& shotUuid, bool activeVersionChanged);
    virtual void DebugImportVXX(uievent::MenuDebugImportVXX* payload);
    virtual void UpdateStatusBar();

    // ---- The show-look library: modification, purge and sync, look-builder results, references (App_GeneralLooks.cpp)
    virtual void ReferenceDeserialized(std::shared_ptr<msg::ReferenceDeserialized> payload);
    virtual void RefDeserializeCancelled(msg::RefDeserializeCancelled* payload);
    virtual void PurgeLooks(msg::PurgeLooks* payload);
    virtual void UpdateExistingShowlook(uievent::UpdateExistingShowlook* payload);
    virtual void EditMetaData(uievent::EditMetaData* payload);
    virtual void ShowlookExportRequest(uievent::ShowlookExportRequest* payload);
    virtual void ShowlookAlbumCoverLoadedPtr(std::shared_ptr<msg::ShowlookAlbumCoverLoaded> payload);
    virtual void NewShowlookFromChromaloom(uievent::NewShowlookFromChromaloom* payload);
    virtual void ReferenceCreated(std::shared_ptr<msg::ReferenceCreated> payload);
    virtual void NewShowlooksAdded(uievent::NewShowlooksAdded* payload);
    virtual void ReferencesLoaded(std::shared_ptr<msg::ReferencesLoaded> payload);
    virtual void ReferenceScopePreviewCompleted(std::shared_ptr<msg::ReferenceScopePreviewCompleted> payload);
    virtual void ShowLookUpdateRequest(uievent::ShowLookUpdateRequest* payload);
    virtual void ShowlookModifierRequest(uievent::ShowlookModifierRequest* payload);
    virtual void PurgeShowLooks(PurgeStrategy strategy, bool isReference);
    virtual void removeUserGeneratedShowlooksFromApp(const std::set<std::string>& uuids);
    virtual void synchronizeWithNewUserShowLooks(const std::vector<std::string>& paths, bool highlight);
    virtual void VisibleLooksChanged(uievent::VisibleLooksChanged* payload);

    // ---- Grading: grade view, grade edits, colour tune, look building, selections, match completion, reference
    // grading, exposure and region tools, player and viewer, transforms (App_GeneralGrading.cpp)
    virtual void ChangeReferencePreviewMode(uievent::ChangeReferencePreviewMode* payload);
    virtual void CreateSnapshot(uievent::CreateSnapshot* payload);
    virtual void ChangePlayerPreviewMode(uievent::ChangePlayerPreviewMode* payload);
    virtual void ChangeCDL(uievent::ChangeCDL* payload);
    virtual void RefreshCurrentFrame(uievent::RefreshCurrentFrame* payload);
    virtual void CMParamsChanged(uievent::CmParamsChanged* payload);
    virtual void FindFrameMostSimilarToReferenceCompleted(msg::FindFrameMostSimilarToReferenceCompleted* payload);
    virtual void MediaPlayerExposureEnabled(uievent::MediaPlayerExposureEnabled* payload);
    virtual void MediaPlayerExposureChangeCompleted(msg::MediaPlayerExposureChangeCompleted* payload);
    virtual void MatchingRegionEnabled(uievent::MatchingRegionEnabled* payload);
    virtual void MatchingRegionShotChanged(uievent::MatchingRegionShotChanged* payload);
    virtual void MatchingRegionRefChanged(uievent::MatchingRegionRefChanged* payload);
    virtual void ActivateTool(uievent::ActivateTool* payload);
    virtual void MatchWithVersions(uievent::MatchWithVersions* payload);
    virtual void FindFrameDarkestBrightestCompleted(msg::FindFrameDarkestBrightestCompleted* payload);
    virtual void ShowShotFrame(msg::ShowShotFrame* payload);
    virtual void UpdateActiveToolParam(uievent::UpdateActiveToolParam* payload);
    virtual void UpdateShotWithNormalizedTime(uievent::UpdateShotWithNormalizedTime* payload);
    virtual void MatchShotsToReferenceCompleted(msg::MatchShotsToReferenceCompleted* payload);
    virtual void MatchingModeChange(uievent::MatchingModeChange* payload);
    virtual void ApplyReferenceToShots(uievent::ApplyReferenceToShots* payload);
    virtual void ExportAsPng(uievent::ExportAsPng* payload);
    virtual void ReferenceChangeRequest(msg::ReferenceChangeRequest* payload);
    virtual void OpenUUIDLocation(uievent::OpenUUIDLocation* payload);
    virtual void ShowTabRequest(uievent::ShowTabRequest* payload);
    virtual void SkipTo(msg::SkipTo* payload);
    virtual void MediaPlayerButtonClicked(uievent::MediaPlayerButtonClicked* payload);
    virtual void ApplyGrading(uievent::ApplyGrading* payload);
    virtual void MediaPlayerDisplayModeChanged(uievent::MediaPlayerDisplayModeChanged* payload);
    virtual void MediaPlayerPreviewChanged(uievent::MediaPlayerPreviewChanged* payload);
    virtual void UpdateExposureValue(uievent::UpdateExposureValue* payload);
    virtual void UpdateExposurePrinterLightsValue(uievent::UpdateExposurePrinterLightsValue* payload);
    virtual void DeleteShotVersions(uievent::DeleteShotVersions* payload);
    virtual void OpenColorTune(uievent::OpenColorTune* payload);
    virtual void OpenChromaloomPopup(uievent::OpenChromaloomPopup* payload);
    virtual void CloseChromaloomPopup(uievent::CloseChromaloomPopup* payload);
    virtual void ColorTunePreviewImageRenderCompleted(
        std::shared_ptr<msg::ColorTunePreviewImageRenderCompleted> payload);
    virtual void ChromaloomPreviewImageRenderCompleted(
        std::shared_ptr<msg::ChromaloomPreviewImageRenderCompleted> payload);
    virtual void ColortuneSelectNext(uievent::ColortuneSelectNext* payload);
    virtual void ColortuneSelectPrevious(uievent::ColortuneSelectPrevious* payload);
    virtual void ColortuneNextGroup(uievent::ColortuneNextGroup* payload);
    virtual void ColortunePreviousGroup(uievent::ColortunePreviousGroup* payload);
    virtual void ChromaloomPopupSelectNext(uievent::ChromaloomPopupSelectNext* payload);
    virtual void ChromaloomPopupSelectPrevious(uievent::ChromaloomPopupSelectPrevious* payload);
    virtual void ChromaloomPopupNextGroup(uievent::ChromaloomPopupNextGroup* payload);
    virtual void ChromaloomPopupPreviousGroup(uievent::ChromaloomPopupPreviousGroup* payload);
    virtual void ScopeChanged(uievent::ScopeChanged* payload);
    virtual void ScopePaneSizeChange(uievent::ScopePaneSizeChange* payload);
    virtual void SelectColorTunePreviewImage(uievent::SelectColorTunePreviewImage* payload);
    virtual void CloseColorTune(uievent::CloseColorTune* payload);
    virtual void GradeViewUIStateChangedFromUI(msg::GradeViewUIStateChangedFromUI* payload);
    virtual void ShotImageRenderCompleted(msg::ShotImageRenderCompleted* payload);
    virtual void OdtChanged(uievent::OdtChanged* payload);
    virtual void GradingByMouse(uievent::GradingByMouse* payload);
    virtual void IdtChangedFromMediaPlayer(uievent::IdtChangedFromMediaPlayer* payload);
    virtual void IdtSetToAutomaticFromMediaPlayer(uievent::IdtSetToAutomaticFromMediaPlayer* payload);
    virtual void IdtChanged(uievent::IdtChanged* payload);
    virtual RefData* getReferenceData();
    virtual void setReferenceData(RefData* data);
    virtual std::optional<GradingParams> getGradingParamFromReference();
    virtual void ReferencePasteGrading(uievent::ReferencePasteGrading* payload);
    virtual void ResetSelectedShots(const std::vector<std::string>& shots, bool resetCdl, bool resetLook);
    virtual void BalanceSelectedShots(const std::vector<std::string>& shots);
    virtual void AutoBalanceSelectedShots(const std::vector<std::string>& shots);
    virtual void GradeSelectedShots(const std::vector<std::string>& shots, const GradingParams& params, bool withCdl,
                                    bool withLook);
    virtual void GradeSelectedShots(const std::vector<std::string>& shots, bool withCdl, bool withLook);
    virtual void MatchSelectedShots(const std::vector<std::string>& shots);
    virtual void GradingModifierRequest(uievent::GradingModifierRequest* payload);
    virtual void HandleGradingByMouse(const uievent::GradingByMouse& gesture);
    virtual void HandleCloseColorTune(const uievent::CloseColorTune& request);
    virtual void ExposureMatchingRegionUpdated(const msg::ExposureMatchingRegionUpdated* payload);
    virtual void ExposureUpdated(const msg::ExposureUpdated* payload);
    virtual void onExposureUpdated(const ExposureParams& exposure);
    virtual void onUpdateMatchingRegion(const MatchingRegionParams& region);
    virtual void updateGradeViewUIStateAndUIWithCDL(const CDLValue& cdl);
    virtual void updateGradeViewUI(std::span<const UIValueID> ids);
    virtual void gradeViewUIStateChangedFromUI_UpdateAffectedUIAndProjectState(UIValueID id);
    virtual void OpenFileLocation(uievent::OpenFileLocation* payload);
    virtual void ActivateShotVersion(uievent::ActivateShotVersion* payload);
    // Seams to the player and the render controller, which answer through
    // their own systems: a player update request (0 redraw, 3 first frame, 4
    // last frame of the active shot) and a shot's source frame for the
    // preview popups (null when it cannot be read).
    virtual void requestPlayerUpdate(int request);
    virtual std::shared_ptr<MediaEngine::Frame> getSourceFrame(const Shot& shot, glm::ivec2 size);

    // ---- Edit requests, selection toggling and activation, timeline modification, the timeline context menu
    // (App_GeneralEdit.cpp)
    virtual void TimelineShotActivated(uievent::TimelineShotActivated* payload);
    virtual void EditModifierRequest(uievent::EditModifierRequest* payload);
    virtual void TimelineShotSelectionToggled(uievent::TimelineShotSelectionToggled* payload);
    virtual void TimelineModifierRequest(uievent::TimelineModifierRequest* payload);
    virtual void TimelineContextMenuRequest(uievent::TimelineContextMenuRequest* payload);

protected:
    // Logs that `operation` has no behaviour yet.
    static void notHandled(const char* operation);

private:
    // The project open when the user agreed to a fetch from a host (the
    // unsaved-changes question); a fetched timeline replaces only that one.
    std::optional<std::string> _fetchForProject;
    // The project file as this program last read or wrote it: its path, its
    // modification time (ns) and its size. A save over that file asks first
    // when it has changed on disk since (another program wrote it).
    struct ProjectFileStamp {
        std::string path;
        std::int64_t modified = 0;
        std::uintmax_t size = 0;
        bool operator==(const ProjectFileStamp&) const = default;
    };
    std::optional<ProjectFileStamp> _projectFileStamp;
    static std::optional<ProjectFileStamp> StampOfFile(const std::string& path);
    // Counts the references set or cleared: a reference preview asked for
    // an earlier one is dropped.
    std::uint64_t _referenceTicket = 0;
    // The shots of a match asked for while the reference was still being
    // made; it runs when the reference arrives.
    std::optional<std::vector<std::string>> _matchOnceReferenced;
    void postMatch(const std::vector<std::string>& shots);
    // The viewer to `time` of the active shot, which becomes the shot's
    // position; nullptr (nothing moved) when the result of `what` belongs to
    // `shotUuid` and another shot became active since.
    Shot* seekActiveShot(float time, const std::optional<std::string>& shotUuid, const char* what);
    // This instance's recovery copy (made when first needed), the change
    // count that the pending keep belongs to, and the hash of what it holds.
    std::unique_ptr<RecoveryStore> _recovery;
    RecoveryStore* recoveryStore();
    std::uint64_t _recoveryGeneration = 0;
    std::optional<std::size_t> _keptHash;
    std::int64_t _lastKeepMs = 0;  // how long the last copy took
    bool _keepRecoveryOnExit = false;
};

}  // namespace vxai
