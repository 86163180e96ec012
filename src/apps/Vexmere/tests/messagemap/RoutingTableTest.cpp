// Every payload type of the three message maps reaches exactly its own
// operation once. The expected rows are written out here, apart from the
// tables the systems register, so a wrong or missing routing shows.

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppHarness.h"
#include "app-context/analysis/AppFrameAnalysisControl.h"
#include "app-context/general/AppGeneral.h"
#include "app-context/general/AppGeneralControl.h"
#include "app-context/aireference/App_AiReference.h"
#include "app-context/aireference/App_AiReferenceControl.h"
#include "app-context/analysis/App_FrameAnalysis.h"

using namespace vxai::testing;

namespace {

// One expected routing: the name of an operation and a way to make the payload that must trigger
// it. The tables fill it by position, so operation has to stay the first field and payload the
// second.
struct Row {
    // Compared as text with the string the recorder passes to hit(), so it must match letter for
    // letter. It names the operation and not the payload type; the two differ in a few rows, for
    // example ShowModalMessageBox, whose payload is MessageBoxPars.
    std::string operation;
    // Makes a payload on demand instead of storing one, so each send gets a fresh std::any, and a
    // shared-pointer row a newly made object. The type inside that std::any is what decides the
    // routing: a row returning T where the map expects std::shared_ptr<T> would fail.
    std::function<std::any()> payload;
};

// The operations that ran, in order.
using Hits = std::vector<std::string>;

// Replaces the operations of the general controller with overrides that only note their own name.
// The arguments are ignored, so default-constructed payloads are enough to drive them. The
// overrides stand in the same order as the rows of GeneralRows(), which makes the two lists easy
// to compare. A new operation needs an entry in both: without the override here, its name would
// not be recorded and its row would fail.
class RecordingGeneral final : public vxai::AppGeneralControl {
public:
    // hits is bound by reference and not copied, which is how the test sees what the control
    // records after handing the control over to a system. The vector must live at least as long as
    // this object.
    RecordingGeneral(vxai::AppContext* ctx, Hits& hits) : AppGeneralControl(ctx), _hits(hits) {}
    void FirstMessage(vxai::msg::FirstMessage*) override { hit("FirstMessage"); }
    // Payload and operation have unrelated names here, and MessageBoxPars sits directly in vxai,
    // not in msg or uievent. The recorded string is that of the operation.
    void ShowModalMessageBox(vxai::MessageBoxPars*) override { hit("ShowModalMessageBox"); }
    void IdtChangedFromMediaPlayer(vxai::uievent::IdtChangedFromMediaPlayer*) override {
        hit("IdtChangedFromMediaPlayer");
    }
    void IdtSetToAutomaticFromMediaPlayer(vxai::uievent::IdtSetToAutomaticFromMediaPlayer*) override {
        hit("IdtSetToAutomaticFromMediaPlayer");
    }
    void CreateSnapshot(vxai::uievent::CreateSnapshot*) override { hit("CreateSnapshot"); }
    void PreferencesChanged(vxai::uievent::PreferencesChanged*) override { hit("PreferencesChanged"); }
    void OpenUrl(vxai::uievent::OpenUrl*) override { hit("OpenUrl"); }
    void MenuFileImportMedia(vxai::uievent::MenuFileImportMedia*) override { hit("MenuFileImportMedia"); }
    void MenuDebugPublishProject(vxai::uievent::MenuDebugPublishProject*) override { hit("MenuDebugPublishProject"); }
    void LoadSampleProject(vxai::uievent::LoadSampleProject*) override { hit("LoadSampleProject"); }
    void ActivateShotVersion(vxai::uievent::ActivateShotVersion*) override { hit("ActivateShotVersion"); }
    void DeleteShotVersions(vxai::uievent::DeleteShotVersions*) override { hit("DeleteShotVersions"); }
    void UpdateExistingShowlook(vxai::uievent::UpdateExistingShowlook*) override { hit("UpdateExistingShowlook"); }
    // The operation is spelled with CM, its payload type with Cm. The comparison is
    // case-sensitive, so the row has to say "CMParamsChanged" while it builds a CmParamsChanged.
    void CMParamsChanged(vxai::uievent::CmParamsChanged*) override { hit("CMParamsChanged"); }
    void UpdateStatusBar(vxai::uievent::UpdateStatusBar*) override { hit("UpdateStatusBar"); }
    void ResetMainWindowLayout(vxai::uievent::ResetMainWindowLayout*) override { hit("ResetMainWindowLayout"); }
    void PostInitializeApp(vxai::uievent::PostInitializeApp*) override { hit("PostInitializeApp"); }
    void ChangeReferencePreviewMode(vxai::uievent::ChangeReferencePreviewMode*) override {
        hit("ChangeReferencePreviewMode");
    }
    void ChangePlayerPreviewMode(vxai::uievent::ChangePlayerPreviewMode*) override { hit("ChangePlayerPreviewMode"); }
    void ChangeCDL(vxai::uievent::ChangeCDL*) override { hit("ChangeCDL"); }
    // Takes a shared_ptr by value, so the message has to carry a
    // std::shared_ptr<ReferenceDeserialized> and not the struct itself. Seven operations of this
    // class have this form; their rows build the payload with std::make_shared. The others take a
    // raw pointer and are sent a plain value.
    void ReferenceDeserialized(std::shared_ptr<vxai::msg::ReferenceDeserialized>) override {
        hit("ReferenceDeserialized");
    }
    void RefreshCurrentFrame(vxai::uievent::RefreshCurrentFrame*) override { hit("RefreshCurrentFrame"); }
    // The cancelled message travels by value although ReferenceDeserialized above travels as a
    // shared_ptr, so the form of one cannot be inferred from the other.
    void RefDeserializeCancelled(vxai::msg::RefDeserializeCancelled*) override { hit("RefDeserializeCancelled"); }
    void PurgeLooks(vxai::msg::PurgeLooks*) override { hit("PurgeLooks"); }
    void SpawnLongRunningProcess(vxai::msg::SpawnLongRunningProcess*) override { hit("SpawnLongRunningProcess"); }
    void UpdateLongRunningProcess(vxai::msg::UpdateLongRunningProcess*) override { hit("UpdateLongRunningProcess"); }
    void UpdateLongRunningProcessText(vxai::msg::UpdateLongRunningProcessText*) override {
        hit("UpdateLongRunningProcessText");
    }
    void SpawnAboutPopup(vxai::msg::SpawnAboutPopup*) override { hit("SpawnAboutPopup"); }
    // The type without the Completed suffix goes to the frame analysis system, this one to the
    // general system. They are distinct types in different namespaces, uievent and msg, and each
    // has its row in the table of its own system.
    void FindFrameMostSimilarToReferenceCompleted(vxai::msg::FindFrameMostSimilarToReferenceCompleted*) override {
        hit("FindFrameMostSimilarToReferenceCompleted");
    }
    void MediaPlayerExposureEnabled(vxai::uievent::MediaPlayerExposureEnabled*) override {
        hit("MediaPlayerExposureEnabled");
    }
    // This operation and ExposureUpdated take a pointer to const, unlike the other raw-pointer
    // operations. The const is part of the signature, so the override would not compile without
    // it. The payload is still sent as a plain, non-const value.
    void ExposureMatchingRegionUpdated(const vxai::msg::ExposureMatchingRegionUpdated*) override {
        hit("ExposureMatchingRegionUpdated");
    }
    void ExposureUpdated(const vxai::msg::ExposureUpdated*) override { hit("ExposureUpdated"); }
    void MediaPlayerExposureChangeCompleted(vxai::msg::MediaPlayerExposureChangeCompleted*) override {
        hit("MediaPlayerExposureChangeCompleted");
    }
    void MatchingRegionEnabled(vxai::uievent::MatchingRegionEnabled*) override { hit("MatchingRegionEnabled"); }
    void MatchingRegionShotChanged(vxai::uievent::MatchingRegionShotChanged*) override {
        hit("MatchingRegionShotChanged");
    }
    void MatchingRegionRefChanged(vxai::uievent::MatchingRegionRefChanged*) override {
        hit("MatchingRegionRefChanged");
    }
    void VisibleLooksChanged(vxai::uievent::VisibleLooksChanged*) override { hit("VisibleLooksChanged"); }
    void ActivateTool(vxai::uievent::ActivateTool*) override { hit("ActivateTool"); }
    void UpdateActiveToolParam(vxai::uievent::UpdateActiveToolParam*) override { hit("UpdateActiveToolParam"); }
    // The frame analysis control handles this same payload type too. Handlers are registered per
    // system, so the type has a row in both tables, and the system that receives the message
    // decides which control runs.
    void MatchWithVersions(vxai::uievent::MatchWithVersions*) override { hit("MatchWithVersions"); }
    void FindFrameDarkestBrightestCompleted(vxai::msg::FindFrameDarkestBrightestCompleted*) override {
        hit("FindFrameDarkestBrightestCompleted");
    }
    void ShowShotFrame(vxai::msg::ShowShotFrame*) override { hit("ShowShotFrame"); }
    void UpdateShotWithNormalizedTime(vxai::uievent::UpdateShotWithNormalizedTime*) override {
        hit("UpdateShotWithNormalizedTime");
    }
    void MatchShotsToReferenceCompleted(vxai::msg::MatchShotsToReferenceCompleted*) override {
        hit("MatchShotsToReferenceCompleted");
    }
    void MatchingModeChange(vxai::uievent::MatchingModeChange*) override { hit("MatchingModeChange"); }
    void EditMetaData(vxai::uievent::EditMetaData*) override { hit("EditMetaData"); }
    void ApplyReferenceToShots(vxai::uievent::ApplyReferenceToShots*) override { hit("ApplyReferenceToShots"); }
    void ExportAsPng(vxai::uievent::ExportAsPng*) override { hit("ExportAsPng"); }
    void ProjectSettingsChanged(vxai::uievent::ProjectSettingsChanged*) override { hit("ProjectSettingsChanged"); }
    void LastSyncChanged(vxai::uievent::LastSyncChanged*) override { hit("LastSyncChanged"); }
    void TimelineShotActivated(vxai::uievent::TimelineShotActivated*) override { hit("TimelineShotActivated"); }
    void TimelineShotSelectionToggled(vxai::uievent::TimelineShotSelectionToggled*) override {
        hit("TimelineShotSelectionToggled");
    }
    // The timeline, edit, showlook and grading modifier requests are four separate types with
    // near-identical names. Each override records its own name, so a handler bound to a neighbour
    // shows up as the wrong string and not merely as a missing call.
    void TimelineModifierRequest(vxai::uievent::TimelineModifierRequest*) override { hit("TimelineModifierRequest"); }
    void EditModifierRequest(vxai::uievent::EditModifierRequest*) override { hit("EditModifierRequest"); }
    void ShowlookModifierRequest(vxai::uievent::ShowlookModifierRequest*) override { hit("ShowlookModifierRequest"); }
    void GradingModifierRequest(vxai::uievent::GradingModifierRequest*) override { hit("GradingModifierRequest"); }
    void ShowlookExportRequest(vxai::uievent::ShowlookExportRequest*) override { hit("ShowlookExportRequest"); }
    void TimelineContextMenuRequest(vxai::uievent::TimelineContextMenuRequest*) override {
        hit("TimelineContextMenuRequest");
    }
    void ReferencePasteGrading(vxai::uievent::ReferencePasteGrading*) override { hit("ReferencePasteGrading"); }
    void ReferenceChangeRequest(vxai::msg::ReferenceChangeRequest*) override { hit("ReferenceChangeRequest"); }
    void OpenUUIDLocation(vxai::uievent::OpenUUIDLocation*) override { hit("OpenUUIDLocation"); }
    void ShowTabRequest(vxai::uievent::ShowTabRequest*) override { hit("ShowTabRequest"); }
    void SkipTo(vxai::msg::SkipTo*) override { hit("SkipTo"); }
    void MediaPlayerButtonClicked(vxai::uievent::MediaPlayerButtonClicked*) override {
        hit("MediaPlayerButtonClicked");
    }
    void ApplyGrading(vxai::uievent::ApplyGrading*) override { hit("ApplyGrading"); }
    void MenuFileOpen(vxai::uievent::MenuFileOpen*) override { hit("MenuFileOpen"); }
    void MediaPlayerDisplayModeChanged(vxai::uievent::MediaPlayerDisplayModeChanged*) override {
        hit("MediaPlayerDisplayModeChanged");
    }
    void MediaPlayerPreviewChanged(vxai::uievent::MediaPlayerPreviewChanged*) override {
        hit("MediaPlayerPreviewChanged");
    }
    void MenuFileSaveProject(vxai::uievent::MenuFileSaveProject*) override { hit("MenuFileSaveProject"); }
    void MenuFileNewProject(vxai::uievent::MenuFileNewProject*) override { hit("MenuFileNewProject"); }
    void ReplaceProject(vxai::uievent::ReplaceProject*) override { hit("ReplaceProject"); }
    // The spelling varies between neighbours: ReceiveFromFcp has Fcp, PushToFCP has FCP. Both the
    // strings here and those in the rows must keep the spelling of the operation.
    void ReceiveFromFcp(vxai::uievent::ReceiveFromFcp*) override { hit("ReceiveFromFcp"); }
    void PushToFCP(vxai::uievent::PushToFCP*) override { hit("PushToFCP"); }
    void FetchFromResolve(vxai::uievent::FetchFromResolve*) override { hit("FetchFromResolve"); }
    void PushToResolve(vxai::uievent::PushToResolve*) override { hit("PushToResolve"); }
    void PushToPremiere(vxai::uievent::PushToPremiere*) override { hit("PushToPremiere"); }
    void FetchFromPremiere(vxai::uievent::FetchFromPremiere*) override { hit("FetchFromPremiere"); }
    // Its row is the one that passes constructor values instead of empty braces or an
    // argument-free make_shared. Those values only serve to build the object, since this override
    // does not look at its argument.
    void ResolveDocCompleted(vxai::msg::ResolveDocCompleted*) override { hit("ResolveDocCompleted"); }
    void PushedMarkers(vxai::msg::PushedMarkers*) override { hit("PushedMarkers"); }
    void OpenColorTune(vxai::uievent::OpenColorTune*) override { hit("OpenColorTune"); }
    void UpdateExposureValue(vxai::uievent::UpdateExposureValue*) override { hit("UpdateExposureValue"); }
    void UpdateExposurePrinterLightsValue(vxai::uievent::UpdateExposurePrinterLightsValue*) override {
        hit("UpdateExposurePrinterLightsValue");
    }
    void OpenChromaloomPopup(vxai::uievent::OpenChromaloomPopup*) override { hit("OpenChromaloomPopup"); }
    void CloseChromaloomPopup(vxai::uievent::CloseChromaloomPopup*) override { hit("CloseChromaloomPopup"); }
    // Sent as a shared_ptr, whereas the four Colortune navigation payloads that follow are sent by
    // value. The spelling changes as well, from ColorTune here to Colortune there, and the
    // recorded strings follow it.
    void ColorTunePreviewImageRenderCompleted(
        std::shared_ptr<vxai::msg::ColorTunePreviewImageRenderCompleted>) override {
        hit("ColorTunePreviewImageRenderCompleted");
    }
    void ColortuneSelectPrevious(vxai::uievent::ColortuneSelectPrevious*) override { hit("ColortuneSelectPrevious"); }
    void ColortuneSelectNext(vxai::uievent::ColortuneSelectNext*) override { hit("ColortuneSelectNext"); }
    void ColortunePreviousGroup(vxai::uievent::ColortunePreviousGroup*) override { hit("ColortunePreviousGroup"); }
    void ColortuneNextGroup(vxai::uievent::ColortuneNextGroup*) override { hit("ColortuneNextGroup"); }
    // The popup has its own previous, next and group types beside the four Colortune ones. The
    // names run in parallel, so the prefix in the recorded string is what tells a popup step from
    // a Colortune step.
    void ChromaloomPopupSelectPrevious(vxai::uievent::ChromaloomPopupSelectPrevious*) override {
        hit("ChromaloomPopupSelectPrevious");
    }
    void ChromaloomPopupSelectNext(vxai::uievent::ChromaloomPopupSelectNext*) override {
        hit("ChromaloomPopupSelectNext");
    }
    void ChromaloomPopupPreviousGroup(vxai::uievent::ChromaloomPopupPreviousGroup*) override {
        hit("ChromaloomPopupPreviousGroup");
    }
    void ChromaloomPopupNextGroup(vxai::uievent::ChromaloomPopupNextGroup*) override {
        hit("ChromaloomPopupNextGroup");
    }
    void ChromaloomPreviewImageRenderCompleted(
        std::shared_ptr<vxai::msg::ChromaloomPreviewImageRenderCompleted>) override {
        hit("ChromaloomPreviewImageRenderCompleted");
    }
    void ScopeChanged(vxai::uievent::ScopeChanged*) override { hit("ScopeChanged"); }
    void ScopePaneSizeChange(vxai::uievent::ScopePaneSizeChange*) override { hit("ScopePaneSizeChange"); }
    void SelectColorTunePreviewImage(vxai::uievent::SelectColorTunePreviewImage*) override {
        hit("SelectColorTunePreviewImage");
    }
    void CloseColorTune(vxai::uievent::CloseColorTune*) override { hit("CloseColorTune"); }
    void GradeViewUIStateChangedFromUI(vxai::msg::GradeViewUIStateChangedFromUI*) override {
        hit("GradeViewUIStateChangedFromUI");
    }
    // Unlike the two preview-image completions above, this render result is routed by value, so
    // its row has no make_shared.
    void ShotImageRenderCompleted(vxai::msg::ShotImageRenderCompleted*) override { hit("ShotImageRenderCompleted"); }
    // The Ptr suffix belongs to the operation alone; the payload is a shared_ptr to
    // ShowlookAlbumCoverLoaded. The recorded name and the row both keep the suffix.
    void ShowlookAlbumCoverLoadedPtr(std::shared_ptr<vxai::msg::ShowlookAlbumCoverLoaded>) override {
        hit("ShowlookAlbumCoverLoadedPtr");
    }
    void ReferenceCreated(std::shared_ptr<vxai::msg::ReferenceCreated>) override { hit("ReferenceCreated"); }
    void OdtChanged(vxai::uievent::OdtChanged*) override { hit("OdtChanged"); }
    void NewShowlookFromChromaloom(vxai::uievent::NewShowlookFromChromaloom*) override {
        hit("NewShowlookFromChromaloom");
    }
    void NewShowlooksAdded(vxai::uievent::NewShowlooksAdded*) override { hit("NewShowlooksAdded"); }
    void ReferencesLoaded(std::shared_ptr<vxai::msg::ReferencesLoaded>) override { hit("ReferencesLoaded"); }
    void GradingByMouse(vxai::uievent::GradingByMouse*) override { hit("GradingByMouse"); }
    // One of three Idt payloads routed to this control. The two with FromMediaPlayer in their
    // names have operations of their own near the top of the class, so a change from the media
    // player must not be recorded under this name.
    void IdtChanged(vxai::uievent::IdtChanged*) override { hit("IdtChanged"); }
    // Expects the shared form. The general test relies on that when it sends the same struct by
    // value and requires it to be refused.
    void ReferenceScopePreviewCompleted(std::shared_ptr<vxai::msg::ReferenceScopePreviewCompleted>) override {
        hit("ReferenceScopePreviewCompleted");
    }
    void ExitAppRequest(vxai::uievent::ExitAppRequest*) override { hit("ExitAppRequest"); }
    void KeepRecoveryCopy(vxai::uievent::KeepRecoveryCopy*) override { hit("KeepRecoveryCopy"); }
    void GiveBackFreedMemory(vxai::uievent::GiveBackFreedMemory*) override { hit("GiveBackFreedMemory"); }
    void ShowMaximizedUpdated(vxai::uievent::ShowMaximizedUpdated*) override { hit("ShowMaximizedUpdated"); }
    void MainWindowGeometryUpdated(vxai::uievent::MainWindowGeometryUpdated*) override {
        hit("MainWindowGeometryUpdated");
    }
    // Written ShowLook with a capital L, while ShowlookModifierRequest and ShowlookExportRequest
    // above have a small one. Evening out the string without the row would break the comparison.
    void ShowLookUpdateRequest(vxai::uievent::ShowLookUpdateRequest*) override { hit("ShowLookUpdateRequest"); }
    void OpenFileLocation(vxai::uievent::OpenFileLocation*) override { hit("OpenFileLocation"); }
    // The payload type is MenuDebugImportVXX, but the operation has no Menu prefix, and the row
    // uses the operation's name. MenuDebugPublishProject, by contrast, keeps the prefix in both.
    void DebugImportVXX(vxai::uievent::MenuDebugImportVXX*) override { hit("DebugImportVXX"); }

private:
    // Appends instead of overwriting, so that repeated delivery stays visible. One OpenUrl message
    // must leave {"OpenUrl"}; if two handlers ran, the vector would hold two entries and the
    // comparison in ExpectRouting would fail.
    void hit(const char* op) { _hits.push_back(op); }
    Hits& _hits;
};

// Recorder for the frame analysis system, whose seven operations take raw pointers to uievent
// types. It has a second use below: as a control of the wrong class for AppGeneral, which must
// refuse to register with it.
class RecordingFrameAnalysis final : public vxai::AppFrameAnalysisControl {
public:
    RecordingFrameAnalysis(vxai::AppContext* ctx, Hits& hits) : AppFrameAnalysisControl(ctx), _hits(hits) {}
    void FindFrameDarkestBrightest(vxai::uievent::FindFrameDarkestBrightest*) override {
        hit("FindFrameDarkestBrightest");
    }
    void FindFrameMostSimilarToReference(vxai::uievent::FindFrameMostSimilarToReference*) override {
        hit("FindFrameMostSimilarToReference");
    }
    void MatchMultipleFrameWithReference(vxai::uievent::MatchMultipleFrameWithReference*) override {
        hit("MatchMultipleFrameWithReference");
    }
    void BalanceShots(vxai::uievent::BalanceShots*) override { hit("BalanceShots"); }
    void AutoBalanceShots(vxai::uievent::AutoBalanceShots*) override { hit("AutoBalanceShots"); }
    // Records the same string as the override in RecordingGeneral, so the name alone does not tell
    // which control ran. No test exercises both for this payload, which keeps the result
    // unambiguous.
    void MatchWithVersions(vxai::uievent::MatchWithVersions*) override { hit("MatchWithVersions"); }
    void DinoCalculateClusters(vxai::uievent::DinoCalculateClusters*) override { hit("DinoCalculateClusters"); }

private:
    void hit(const char* op) { _hits.push_back(op); }
    Hits& _hits;
};

// Recorder for the AI reference system. Its fourteen operations take raw pointers to uievent
// types, so none of its rows needs a shared_ptr.
class RecordingAiReference final : public vxai::App_AiReferenceControl {
public:
    RecordingAiReference(vxai::AppContext* ctx, Hits& hits) : App_AiReferenceControl(ctx), _hits(hits) {}
    void ReferenceCreateFromShot(vxai::uievent::ReferenceCreateFromShot*) override { hit("ReferenceCreateFromShot"); }
    void ShowLookImportRequest(vxai::uievent::ShowLookImportRequest*) override { hit("ShowLookImportRequest"); }
    void ImportReferences(vxai::uievent::ImportReferences*) override { hit("ImportReferences"); }
    void NeuralLooksPreparsed(vxai::uievent::NeuralLooksPreparsed*) override { hit("NeuralLooksPreparsed"); }
    void NeuralLookFolderParsed(vxai::uievent::NeuralLookFolderParsed*) override { hit("NeuralLookFolderParsed"); }
    void X01MetaDataChanged(vxai::uievent::X01MetaDataChanged*) override { hit("X01MetaDataChanged"); }
    void SetFavourite(vxai::uievent::SetFavourite*) override { hit("SetFavourite"); }
    void SetNeuralLookAsReference(vxai::uievent::SetNeuralLookAsReference*) override {
        hit("SetNeuralLookAsReference");
    }
    void ModifyNeuralLookSelection(vxai::uievent::ModifyNeuralLookSelection*) override {
        hit("ModifyNeuralLookSelection");
    }
    void RequestNewLooksToBePaged(vxai::uievent::RequestNewLooksToBePaged*) override {
        hit("RequestNewLooksToBePaged");
    }
    void ReferencesSetAndMatch(vxai::uievent::ReferencesSetAndMatch*) override { hit("ReferencesSetAndMatch"); }
    void FilterX01Request(vxai::uievent::FilterX01Request*) override { hit("FilterX01Request"); }
    void ShowLookActiveChanged(vxai::uievent::ShowLookActiveChanged*) override { hit("ShowLookActiveChanged"); }
    void SyncLibrary(vxai::uievent::SyncLibrary*) override { hit("SyncLibrary"); }

private:
    void hit(const char* op) { _hits.push_back(op); }
    Hits& _hits;
};

// The expected routing of the general system, one row for each override of RecordingGeneral. The
// form of the payload has to fit the operation's parameter: a raw pointer parameter goes with a
// plain value, a shared_ptr parameter with std::make_shared. When an operation is added, the fixed
// count in the general test has to change along with this table.
const std::vector<Row>& GeneralRows() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and repeated calls, such as the one that checks the size, cost nothing extra. The
    // table is const and its lambdas capture nothing, so one test cannot change what another one
    // reads.
    static const std::vector<Row> rows = {
        {"FirstMessage", [] { return std::any(vxai::msg::FirstMessage{}); }},
        {"ShowModalMessageBox", [] { return std::any(vxai::MessageBoxPars{}); }},
        {"IdtChangedFromMediaPlayer", [] { return std::any(vxai::uievent::IdtChangedFromMediaPlayer{}); }},
        {"IdtSetToAutomaticFromMediaPlayer",
         [] { return std::any(vxai::uievent::IdtSetToAutomaticFromMediaPlayer{}); }},
        {"CreateSnapshot", [] { return std::any(vxai::uievent::CreateSnapshot{}); }},
        {"PreferencesChanged", [] { return std::any(vxai::uievent::PreferencesChanged{}); }},
        {"OpenUrl", [] { return std::any(vxai::uievent::OpenUrl{}); }},
        {"MenuFileImportMedia", [] { return std::any(vxai::uievent::MenuFileImportMedia{}); }},
        {"MenuDebugPublishProject", [] { return std::any(vxai::uievent::MenuDebugPublishProject{}); }},
        {"LoadSampleProject", [] { return std::any(vxai::uievent::LoadSampleProject{}); }},
        {"ActivateShotVersion", [] { return std::any(vxai::uievent::ActivateShotVersion{}); }},
        {"DeleteShotVersions", [] { return std::any(vxai::uievent::DeleteShotVersions{}); }},
        {"UpdateExistingShowlook", [] { return std::any(vxai::uievent::UpdateExistingShowlook{}); }},
        {"CMParamsChanged", [] { return std::any(vxai::uievent::CmParamsChanged{}); }},
        {"UpdateStatusBar", [] { return std::any(vxai::uievent::UpdateStatusBar{}); }},
        {"ResetMainWindowLayout", [] { return std::any(vxai::uievent::ResetMainWindowLayout{}); }},
        {"PostInitializeApp", [] { return std::any(vxai::uievent::PostInitializeApp{}); }},
        {"ChangeReferencePreviewMode", [] { return std::any(vxai::uievent::ChangeReferencePreviewMode{}); }},
        {"ChangePlayerPreviewMode", [] { return std::any(vxai::uievent::ChangePlayerPreviewMode{}); }},
        {"ChangeCDL", [] { return std::any(vxai::uievent::ChangeCDL{}); }},
        {"ReferenceDeserialized", [] { return std::any(std::make_shared<vxai::msg::ReferenceDeserialized>()); }},
        {"RefreshCurrentFrame", [] { return std::any(vxai::uievent::RefreshCurrentFrame{}); }},
        {"RefDeserializeCancelled", [] { return std::any(vxai::msg::RefDeserializeCancelled{}); }},
        {"PurgeLooks", [] { return std::any(vxai::msg::PurgeLooks{}); }},
        {"SpawnLongRunningProcess", [] { return std::any(vxai::msg::SpawnLongRunningProcess{}); }},
        {"UpdateLongRunningProcess", [] { return std::any(vxai::msg::UpdateLongRunningProcess{}); }},
        {"UpdateLongRunningProcessText", [] { return std::any(vxai::msg::UpdateLongRunningProcessText{}); }},
        {"SpawnAboutPopup", [] { return std::any(vxai::msg::SpawnAboutPopup{}); }},
        {"FindFrameMostSimilarToReferenceCompleted",
         [] { return std::any(vxai::msg::FindFrameMostSimilarToReferenceCompleted{}); }},
        {"MediaPlayerExposureEnabled", [] { return std::any(vxai::uievent::MediaPlayerExposureEnabled{}); }},
        {"ExposureMatchingRegionUpdated", [] { return std::any(vxai::msg::ExposureMatchingRegionUpdated{}); }},
        {"ExposureUpdated", [] { return std::any(vxai::msg::ExposureUpdated{}); }},
        {"MediaPlayerExposureChangeCompleted",
         [] { return std::any(vxai::msg::MediaPlayerExposureChangeCompleted{}); }},
        {"MatchingRegionEnabled", [] { return std::any(vxai::uievent::MatchingRegionEnabled{}); }},
        {"MatchingRegionShotChanged", [] { return std::any(vxai::uievent::MatchingRegionShotChanged{}); }},
        {"MatchingRegionRefChanged", [] { return std::any(vxai::uievent::MatchingRegionRefChanged{}); }},
        {"VisibleLooksChanged", [] { return std::any(vxai::uievent::VisibleLooksChanged{}); }},
        {"ActivateTool", [] { return std::any(vxai::uievent::ActivateTool{}); }},
        {"UpdateActiveToolParam", [] { return std::any(vxai::uievent::UpdateActiveToolParam{}); }},
        {"MatchWithVersions", [] { return std::any(vxai::uievent::MatchWithVersions{}); }},
        {"FindFrameDarkestBrightestCompleted",
         [] { return std::any(vxai::msg::FindFrameDarkestBrightestCompleted{}); }},
        {"ShowShotFrame", [] { return std::any(vxai::msg::ShowShotFrame{}); }},
        {"UpdateShotWithNormalizedTime", [] { return std::any(vxai::uievent::UpdateShotWithNormalizedTime{}); }},
        {"MatchShotsToReferenceCompleted", [] { return std::any(vxai::msg::MatchShotsToReferenceCompleted{}); }},
        {"MatchingModeChange", [] { return std::any(vxai::uievent::MatchingModeChange{}); }},
        {"EditMetaData", [] { return std::any(vxai::uievent::EditMetaData{}); }},
        {"ApplyReferenceToShots", [] { return std::any(vxai::uievent::ApplyReferenceToShots{}); }},
        {"ExportAsPng", [] { return std::any(vxai::uievent::ExportAsPng{}); }},
        {"ProjectSettingsChanged", [] { return std::any(vxai::uievent::ProjectSettingsChanged{}); }},
        {"LastSyncChanged", [] { return std::any(vxai::uievent::LastSyncChanged{}); }},
        {"TimelineShotActivated", [] { return std::any(vxai::uievent::TimelineShotActivated{}); }},
        {"TimelineShotSelectionToggled", [] { return std::any(vxai::uievent::TimelineShotSelectionToggled{}); }},
        {"TimelineModifierRequest", [] { return std::any(vxai::uievent::TimelineModifierRequest{}); }},
        {"EditModifierRequest", [] { return std::any(vxai::uievent::EditModifierRequest{}); }},
        {"ShowlookModifierRequest", [] { return std::any(vxai::uievent::ShowlookModifierRequest{}); }},
        {"GradingModifierRequest", [] { return std::any(vxai::uievent::GradingModifierRequest{}); }},
        {"ShowlookExportRequest", [] { return std::any(vxai::uievent::ShowlookExportRequest{}); }},
        {"TimelineContextMenuRequest", [] { return std::any(vxai::uievent::TimelineContextMenuRequest{}); }},
        {"ReferencePasteGrading", [] { return std::any(vxai::uievent::ReferencePasteGrading{}); }},
        {"ReferenceChangeRequest", [] { return std::any(vxai::msg::ReferenceChangeRequest{}); }},
        {"OpenUUIDLocation", [] { return std::any(vxai::uievent::OpenUUIDLocation{}); }},
        {"ShowTabRequest", [] { return std::any(vxai::uievent::ShowTabRequest{}); }},
        {"SkipTo", [] { return std::any(vxai::msg::SkipTo{}); }},
        {"MediaPlayerButtonClicked", [] { return std::any(vxai::uievent::MediaPlayerButtonClicked{}); }},
        {"ApplyGrading", [] { return std::any(vxai::uievent::ApplyGrading{}); }},
        {"MenuFileOpen", [] { return std::any(vxai::uievent::MenuFileOpen{}); }},
        {"MediaPlayerDisplayModeChanged", [] { return std::any(vxai::uievent::MediaPlayerDisplayModeChanged{}); }},
        {"MediaPlayerPreviewChanged", [] { return std::any(vxai::uievent::MediaPlayerPreviewChanged{}); }},
        {"MenuFileSaveProject", [] { return std::any(vxai::uievent::MenuFileSaveProject{}); }},
        {"MenuFileNewProject", [] { return std::any(vxai::uievent::MenuFileNewProject{}); }},
        {"ReplaceProject", [] { return std::any(vxai::uievent::ReplaceProject{}); }},
        {"ReceiveFromFcp", [] { return std::any(vxai::uievent::ReceiveFromFcp{}); }},
        {"PushToFCP", [] { return std::any(vxai::uievent::PushToFCP{}); }},
        {"FetchFromResolve", [] { return std::any(vxai::uievent::FetchFromResolve{}); }},
        {"PushToResolve", [] { return std::any(vxai::uievent::PushToResolve{}); }},
        {"PushToPremiere", [] { return std::any(vxai::uievent::PushToPremiere{}); }},
        {"FetchFromPremiere", [] { return std::any(vxai::uievent::FetchFromPremiere{}); }},
        {"ResolveDocCompleted", [] { return std::any(vxai::msg::ResolveDocCompleted{{}, vxai::ResolveDoc(), vxai::VXXHostApp::Resolve}); }},
        {"PushedMarkers", [] { return std::any(vxai::msg::PushedMarkers{}); }},
        {"OpenColorTune", [] { return std::any(vxai::uievent::OpenColorTune{}); }},
        {"UpdateExposureValue", [] { return std::any(vxai::uievent::UpdateExposureValue{}); }},
        {"UpdateExposurePrinterLightsValue",
         [] { return std::any(vxai::uievent::UpdateExposurePrinterLightsValue{}); }},
        {"OpenChromaloomPopup", [] { return std::any(vxai::uievent::OpenChromaloomPopup{}); }},
        {"CloseChromaloomPopup", [] { return std::any(vxai::uievent::CloseChromaloomPopup{}); }},
        {"ColorTunePreviewImageRenderCompleted",
         [] { return std::any(std::make_shared<vxai::msg::ColorTunePreviewImageRenderCompleted>()); }},
        {"ColortuneSelectPrevious", [] { return std::any(vxai::uievent::ColortuneSelectPrevious{}); }},
        {"ColortuneSelectNext", [] { return std::any(vxai::uievent::ColortuneSelectNext{}); }},
        {"ColortunePreviousGroup", [] { return std::any(vxai::uievent::ColortunePreviousGroup{}); }},
        {"ColortuneNextGroup", [] { return std::any(vxai::uievent::ColortuneNextGroup{}); }},
        {"ChromaloomPopupSelectPrevious", [] { return std::any(vxai::uievent::ChromaloomPopupSelectPrevious{}); }},
        {"ChromaloomPopupSelectNext", [] { return std::any(vxai::uievent::ChromaloomPopupSelectNext{}); }},
        {"ChromaloomPopupPreviousGroup", [] { return std::any(vxai::uievent::ChromaloomPopupPreviousGroup{}); }},
        {"ChromaloomPopupNextGroup", [] { return std::any(vxai::uievent::ChromaloomPopupNextGroup{}); }},
        {"ChromaloomPreviewImageRenderCompleted",
         [] { return std::any(std::make_shared<vxai::msg::ChromaloomPreviewImageRenderCompleted>()); }},
        {"ScopeChanged", [] { return std::any(vxai::uievent::ScopeChanged{}); }},
        {"ScopePaneSizeChange", [] { return std::any(vxai::uievent::ScopePaneSizeChange{}); }},
        {"SelectColorTunePreviewImage", [] { return std::any(vxai::uievent::SelectColorTunePreviewImage{}); }},
        {"CloseColorTune", [] { return std::any(vxai::uievent::CloseColorTune{}); }},
        {"GradeViewUIStateChangedFromUI", [] { return std::any(vxai::msg::GradeViewUIStateChangedFromUI{}); }},
        {"ShotImageRenderCompleted", [] { return std::any(vxai::msg::ShotImageRenderCompleted{}); }},
        {"ShowlookAlbumCoverLoadedPtr",
         [] { return std::any(std::make_shared<vxai::msg::ShowlookAlbumCoverLoaded>()); }},
        {"ReferenceCreated", [] { return std::any(std::make_shared<vxai::msg::ReferenceCreated>()); }},
        {"OdtChanged", [] { return std::any(vxai::uievent::OdtChanged{}); }},
        {"NewShowlookFromChromaloom", [] { return std::any(vxai::uievent::NewShowlookFromChromaloom{}); }},
        {"NewShowlooksAdded", [] { return std::any(vxai::uievent::NewShowlooksAdded{}); }},
        {"ReferencesLoaded", [] { return std::any(std::make_shared<vxai::msg::ReferencesLoaded>()); }},
        {"GradingByMouse", [] { return std::any(vxai::uievent::GradingByMouse{}); }},
        {"IdtChanged", [] { return std::any(vxai::uievent::IdtChanged{}); }},
        {"ReferenceScopePreviewCompleted",
         [] { return std::any(std::make_shared<vxai::msg::ReferenceScopePreviewCompleted>()); }},
        {"ExitAppRequest", [] { return std::any(vxai::uievent::ExitAppRequest{}); }},
        {"KeepRecoveryCopy", [] { return std::any(vxai::uievent::KeepRecoveryCopy{}); }},
        {"GiveBackFreedMemory", [] { return std::any(vxai::uievent::GiveBackFreedMemory{}); }},
        {"ShowMaximizedUpdated", [] { return std::any(vxai::uievent::ShowMaximizedUpdated{}); }},
        {"MainWindowGeometryUpdated", [] { return std::any(vxai::uievent::MainWindowGeometryUpdated{}); }},
        {"ShowLookUpdateRequest", [] { return std::any(vxai::uievent::ShowLookUpdateRequest{}); }},
        {"OpenFileLocation", [] { return std::any(vxai::uievent::OpenFileLocation{}); }},
        {"DebugImportVXX", [] { return std::any(vxai::uievent::MenuDebugImportVXX{}); }},
    };
    return rows;
}

// Seven rows, sent by value, in which operation and payload type have the same name. The
// MatchWithVersions row is identical to the one in GeneralRows(); what differs is the system it is
// sent to.
const std::vector<Row>& FrameAnalysisRows() {
    static const std::vector<Row> rows = {
        {"FindFrameDarkestBrightest", [] { return std::any(vxai::uievent::FindFrameDarkestBrightest{}); }},
        {"FindFrameMostSimilarToReference", [] { return std::any(vxai::uievent::FindFrameMostSimilarToReference{}); }},
        {"MatchMultipleFrameWithReference", [] { return std::any(vxai::uievent::MatchMultipleFrameWithReference{}); }},
        {"BalanceShots", [] { return std::any(vxai::uievent::BalanceShots{}); }},
        {"AutoBalanceShots", [] { return std::any(vxai::uievent::AutoBalanceShots{}); }},
        {"MatchWithVersions", [] { return std::any(vxai::uievent::MatchWithVersions{}); }},
        {"DinoCalculateClusters", [] { return std::any(vxai::uievent::DinoCalculateClusters{}); }},
    };
    return rows;
}

// Fourteen rows, again by value and with operation and type named alike, so a row here whose two
// names differ would be a slip and not one of the exceptions found in the general table.
const std::vector<Row>& AiReferenceRows() {
    static const std::vector<Row> rows = {
        {"ReferenceCreateFromShot", [] { return std::any(vxai::uievent::ReferenceCreateFromShot{}); }},
        {"ShowLookImportRequest", [] { return std::any(vxai::uievent::ShowLookImportRequest{}); }},
        {"ImportReferences", [] { return std::any(vxai::uievent::ImportReferences{}); }},
        {"NeuralLooksPreparsed", [] { return std::any(vxai::uievent::NeuralLooksPreparsed{}); }},
        {"NeuralLookFolderParsed", [] { return std::any(vxai::uievent::NeuralLookFolderParsed{}); }},
        {"X01MetaDataChanged", [] { return std::any(vxai::uievent::X01MetaDataChanged{}); }},
        {"SetFavourite", [] { return std::any(vxai::uievent::SetFavourite{}); }},
        {"SetNeuralLookAsReference", [] { return std::any(vxai::uievent::SetNeuralLookAsReference{}); }},
        {"ModifyNeuralLookSelection", [] { return std::any(vxai::uievent::ModifyNeuralLookSelection{}); }},
        {"RequestNewLooksToBePaged", [] { return std::any(vxai::uievent::RequestNewLooksToBePaged{}); }},
        {"ReferencesSetAndMatch", [] { return std::any(vxai::uievent::ReferencesSetAndMatch{}); }},
        {"FilterX01Request", [] { return std::any(vxai::uievent::FilterX01Request{}); }},
        {"ShowLookActiveChanged", [] { return std::any(vxai::uievent::ShowLookActiveChanged{}); }},
        {"SyncLibrary", [] { return std::any(vxai::uievent::SyncLibrary{}); }},
    };
    return rows;
}

// Sends every row's payload to `system` and expects exactly its operation.
void ExpectRouting(vxai::AppSystem& system, const std::vector<Row>& rows, Hits& hits) {
    // The caller must have set the control already, because the handlers are registered here and
    // AppGeneral refuses to do so without one. On failure ASSERT_TRUE leaves this helper only; the
    // calling test carries on with its own checks.
    ASSERT_TRUE(system.initialize());
    // Catches what the loop cannot see: a handler for a type that has no row. With 117 rows and
    // 118 handlers, each row could still pass while this line fails. As an EXPECT it lets the loop
    // go on, so the rows that are not routed are named too.
    EXPECT_EQ(system.handlerCount(), rows.size());
    for (const Row& row : rows) {
        // The comparison below covers the whole vector, so the names left by the previous row must
        // go first. Without this, the second general row would find {"FirstMessage",
        // "ShowModalMessageBox"} and fail although its routing is right.
        hits.clear();
        // getTarget() addresses the message to the system under test, so the helper works for
        // different systems without knowing their targets. The braces create a temporary Message,
        // which processMessage can take as an rvalue. A true result does not tell which operation
        // ran. The name is streamed because each row fails at this same source line.
        EXPECT_TRUE(system.processMessage({system.getTarget(), row.payload()})) << row.operation;
        // Hits{row.operation} is a vector holding that one string. Equality rules out three faults
        // at once: an empty vector means no operation ran, a different name means the wrong one
        // did, and more than one entry means the payload was delivered repeatedly.
        EXPECT_EQ(hits, Hits{row.operation}) << row.operation;
    }
}

}  // namespace

TEST(RoutingTableTest, EveryGeneralPayloadReachesItsOperationOnce) {
    // The order of these locals matters. They are destroyed in reverse, so the system goes first,
    // then hits, and the harness with its context last. The control is given a pointer to the
    // context and a reference to hits; declaring the system above them would let it outlive both.
    AppHarness h;
    Hits hits;
    vxai::AppGeneral system;
    // Has to come before ExpectRouting, which calls initialize(). The recorder derives from
    // AppGeneralControl, so the system accepts it as a control of its own class.
    system.setControl(std::make_unique<RecordingGeneral>(&h.context(), hits));
    ExpectRouting(system, GeneralRows(), hits);
    // ExpectRouting only compares the map with the table, so an operation dropped from both would
    // go unnoticed. The literal number reveals that. Adding or removing an operation means
    // updating it here and at the end of this test.
    EXPECT_EQ(GeneralRows().size(), 117u);

    // A shared-pointer payload posted by value, and the reverse, are unknown.
    hits.clear();
    // This type is registered as a shared_ptr, and ChangeCDL in the next check as a plain value.
    // std::any keeps the exact type it was given, and T and std::shared_ptr<T> are different
    // types, so neither message finds a handler even though the struct itself is known.
    EXPECT_FALSE(system.processMessage({vxai::Target_App, std::any(vxai::msg::ReferenceScopePreviewCompleted{})}));
    EXPECT_FALSE(system.processMessage({vxai::Target_App, std::any(std::make_shared<vxai::uievent::ChangeCDL>())}));
    // An empty std::any holds no type that a handler could be registered for. The call has to
    // answer false and must not throw.
    EXPECT_FALSE(system.processMessage({vxai::Target_App, std::any()}));
    // The false results alone would not prove that no operation ran, so the recorder is asked as
    // well. hits was cleared after the table run; an entry found now could only come from one of
    // the three refused messages.
    EXPECT_TRUE(hits.empty());
    // A second filling registers nothing and fails.
    EXPECT_FALSE(system.initialize());
    // The count must be neither 234, as if the handlers had been added again, nor 0, as if the
    // failed attempt had emptied the map.
    EXPECT_EQ(system.handlerCount(), 117u);
}

// Both systems record into the same vector. That works because one is checked completely before
// the other is set up, and ExpectRouting clears the vector before each send, so names from the
// first system cannot reach the checks of the second.
TEST(RoutingTableTest, EveryFrameAnalysisAndAiReferencePayloadReachesItsOperationOnce) {
    AppHarness h;
    Hits hits;
    vxai::App_FrameAnalysis analysis;
    analysis.setControl(std::make_unique<RecordingFrameAnalysis>(&h.context(), hits));
    // There is no literal count here as in the general test. The table sizes, 7 for this system
    // and 14 for the next, are what handlerCount() is held against.
    ExpectRouting(analysis, FrameAnalysisRows(), hits);
    vxai::App_AiReference reference;
    reference.setControl(std::make_unique<RecordingAiReference>(&h.context(), hits));
    ExpectRouting(reference, AiReferenceRows(), hits);
}

// Covers the two ways registration can be refused: no control at all, and a control of another
// class. In both cases initialize() has to report failure and leave the map empty, not half
// filled.
TEST(RoutingTableTest, AMapWithoutItsControllerClassRegistersNothing) {
    AppHarness h;
    Hits hits;
    vxai::AppGeneral withoutControl;
    // setControl() has not been called, so there is no object whose operations the handlers could
    // call.
    EXPECT_FALSE(withoutControl.initialize());
    vxai::AppGeneral wrongClass;
    // A control of the wrong class compiles just as well as the right one, so the mismatch can
    // only come to light at run time, when initialize() is called.
    wrongClass.setControl(std::make_unique<RecordingFrameAnalysis>(&h.context(), hits));
    EXPECT_FALSE(wrongClass.initialize());
    // Counts cannot be negative, so a sum of 0 shows that both maps are empty.
    EXPECT_EQ(withoutControl.handlerCount() + wrongClass.handlerCount(), 0u);
}

// Goes through the static Register() with a context, where the tests above build the system by
// hand and set a recorder on it. A context takes the general system once; a repeated call is
// answered with false.
TEST(RoutingTableTest, TheHeadlessProgramsSystemsRegisterOnceEach) {
    AppHarness::Options options;
    // The options have to be filled in before the harness is constructed from them. The first
    // Register() below must not meet a general system already present in the context, or it would
    // fail just as the second one is meant to.
    options.fakeSystems = false;
    options.initialize = false;
    AppHarness h(options);
    EXPECT_TRUE(vxai::AppGeneral::Register(&h.context()));
    EXPECT_FALSE(vxai::AppGeneral::Register(&h.context()));
    // The refused second call must not remove or unseat the system registered by the first. It is
    // looked up under Target_App, the target to which the general test also addresses its
    // hand-made messages.
    EXPECT_TRUE(h.context().peekSystem(vxai::Target_App));
}
