#pragma once
// The commands behind menus, toolbar buttons, shortcuts and context menus:
// each reads what it needs through the main window's facade, asks the user
// through the Prompter where it must, posts one message with delay 0 and
// returns. A cancelled question posts nothing. A command whose feature does
// not exist yet logs "Implement {}" with its own name at warning level.
// Main thread only.

#include "app-context/events/EditEvents.h"
#include "app-context/events/GradingEvents.h"
#include "app-context/render/ExportUtils.h"

#include <QDialog>
#include <QPixmap>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vxai {

// Which analysis frame the viewer jumps to.
enum class JumpToFrame : std::int32_t { Brightest = 0, Darkest = 1, MostSimilar = 2 };
// The J, K and L keys: L (0) plays forward, K (1) stops, J (2) plays backward.
enum class PlayMode : std::int32_t { Forward = 0, Stop = 1, Backward = 2 };
// The viewer's test pictures (no behaviour yet).
enum class TestImages : std::int32_t { SaturationRamp = 0, ToneMapRamp = 1, LightnessRamp = 2 };

// A modal window showing one picture at its natural size; empty and not
// modal for a null picture.
class ImagePopup : public QDialog {
    Q_OBJECT
public:
    ImagePopup(const QPixmap& picture, QWidget* parent);
    ~ImagePopup() override;
};

namespace uiactions {

// ---- File and Edit ----
void FileProjectImportMedia();
void FileProjectOpen();
void FileProjectNew();
// `onSaved` runs after the project file was written, never after a failed
// save or a cancelled question.
void FileProjectSave(std::function<void()> onSaved);
void FileProjectSaveAs(std::function<void()> onSaved);
void FileFetchFromFinalCutPro();
void FileFetchFromPremiere();
void FileFetchFromResolve();
void FileImportFCPXML();
void FileGrabFrameAndMatchFromLiveGrade();
void FileGrabFrameFromLiveGrade();
void FileImportIDTFromLUT();
void EditUndo();
void EditRedo();
void EditCopy();
void EditPaste();
void EditDelete();
void EditSelectAll();
void EditDeselectAll();
void EditOpenProjectSettings();
void EditOpenCameraProfiles();
void EditMediaRelinking();

// ---- Export and Timeline ----
void ExportPushToFinalCutPro();
void ExportPushToResolve(eExportType scope);
void ExportPushToPremiere(eExportType scope);
void ExportSaveCurrentFrameAsPNG();
void ExportToFCPXML();
void ExportRenderMovie();
void ExportCreateLookDeckPDF();
void ExportPushToLiveGrade();
void ExportFetchFromFCP();
void TimelinePreviousShot();
void TimelineNextShot();
void TimelinePreviousScene();
void TimelineNextScene();
void TimelineMergeSceneLeft();
void TimelineMergeSceneRight();
void TimelineAddSceneMarker();
void TimelineRemoveScene(const std::string& sceneUuid);
void TimelineOpenColorTune();
void TimelineCopyGrade();
void TimelinePasteGrade();
void TimelineContextMenuCopyGradeAndShowlook(const std::optional<std::string>& shotUuid);
void TimelineContextMenuGenericRequest(TimelineContextMenuModifier modifier, const std::optional<std::string>& shotUuid);

// ---- Looks and references ----
void ReferenceBrowse();
void LooksBrowse();
void LooksSelectLook(const std::optional<std::string>& lookUuid, NeuralLookPanelType panel);
void LooksDeselectLook();
void LooksClearSelection();
// The two flags are accepted for the browser's calls; the selection request carries the UUID only.
void LooksModifySelection(std::optional<std::string> lookUuid, bool, bool);
void LooksApplyToSelected(bool isReference);
void LooksApplyToScene(bool isReference);
void LooksApplyToAllShots(bool isReference);
void LooksApplyDefaultToShot();
void LooksLockForCurrentShot(bool lock);
void LooksLockForCurrentScene(bool lock);
void LooksLockForAllShots(bool lock);
void LooksDeleteLook(bool isReference);
void LooksDuplicateLook(bool isReference);
void LooksEdit(bool isReference);
void LooksRenameLook();
void LooksLockLook();
void LooksUnlockLook();
void LooksNewLook();
void LooksImport();
void LooksImport3DLUTs();
void LooksExportAs3DLUT(bool isReference);
void ExportAs3DLUT(const std::optional<std::string>& lookUuid);
void ShowlooksExportAsX01();
void ExportAsX01(const std::optional<std::string>& lookUuid);
void ReferencesExportAsX02();
void ExportAsX02(const std::optional<std::string>& lookUuid);
void ReferencesMatchSelected();
void ReferencesMatchScene();
void ReferencesMatchAll();
void LooksSetAsReference();
void MiscReferenceCreateForCurrentFrame();
void ColorTuneSelectPrevious();
void ColorTuneSelectNext();
void ColorTunePreviousGroup();
void ColorTuneNextGroup();
void ChromaloomPopupSelectPrevious();
void ChromaloomPopupSelectNext();
void ChromaloomPopupPreviousGroup();
void ChromaloomPopupNextGroup();

// ---- Grading, preview, versions and match control ----
void GradingApplyToAll();
void GradingApplyToScene();
void GradingApplyToSelected();
void GradingBalanceAll();
void GradingBalanceScene();
void GradingBalanceSelected();
void GradingAutoBalanceAll();
void GradingAutoBalanceScene();
void GradingAutoBalanceSelected();
void GradingMatchAll();
void GradingMatchScene();
void GradingMatchSelected();
void GradingResetAll();
void GradingResetScene();
void GradingResetSelected();
void GradingShowVersions();
void GradingCloseVersions();
void GradingCreateSnapShot();
// Posts a copy of `request` to the general system (the grade view panel's requests).
void RequestGradingModifier(const vxai::uievent::GradingModifierRequest& request);
void GradingSetAsReference();
void GradingImportReferences();
void GradingCopyGrade();
void GradingCopyShowlook();
void GradingPasteGrade();
void GradingPasteShowlook();
void PreviewPlayPause();
void PreviewPreviousFrame();
void PreviewNextFrame();
void PreviewPreviousShot();
void PreviewNextShot();
void PreviewCreateSnapshot();
void PreviewToggleLoopVsPlayThrough();
void PreviewJumpToFrame(JumpToFrame which);
void PreviewFrameBrightestFrame();
void PreviewFrameDarkestFrame();
void PreviewFrameMostSimilarToAiReference();
void PreviewSingleView(bool notifyMatchPanel);
void PreviewReferenceSplitView(bool notifyMatchPanel);
void PreviewSideBySideView(bool notifyMatchPanel);
void PreviewQuadView(bool notifyMatchPanel);
void PreviewFullScreen(bool enable);
void ToggleFullScreen();
void PreviewTestImages(TestImages which);
void VersionsDelete(const std::string& shotUuid, const std::vector<std::string>& versionUuids);
// Copies the user-LUT folder's `lutId`.cube to a file the user chooses; only
// UUID-shaped ids name a source file.
void VersionExportStyleTransferLut(const std::string& lutId, const std::string& suggestedName);
void MatchControlSelectVersions();
void MatchControlApply();
void MatchControlSelectFrameOrShot(MatchingMode mode);
void MatchControlBalance();
void MatchControlAutoWhiteBalance();
void MatchControlMatch();

// ---- Context menus ----
void TimelineContextMenuMatchOnlyThisShotToReference(const std::optional<std::string>& uuid);
void TimelineContextMenuMatchSelectedShotsToReference();
void TimelineContextMenuMatchSceneToReference(const std::optional<std::string>& uuid);
void TimelineContextMenuMatchAllShotsToReference();
void TimelineContextMenuCopyGrade(const std::optional<std::string>& uuid);
void TimelineContextMenuPasteCopiedGradeToSelectedShots();
void TimelineContextMenuPasteCopiedGradeToScene(const std::optional<std::string>& uuid);
void TimelineContextMenuPasteCopiedGradeToAllShots();
void TimelineContextMenuCopyShowlook(const std::optional<std::string>& uuid);
void TimelineContextMenuPasteShowlookToSelectedShots();
void TimelineContextMenuPasteShowlookToScene(const std::optional<std::string>& uuid);
void TimelineContextMenuPasteShowlookToAllShots();
void TimelineContextMenuPasteReferenceGradeToSelectedShots();
void TimelineContextMenuPasteReferenceGradeToScene(const std::optional<std::string>& uuid);
void TimelineContextMenuPasteReferenceGradeToAllShots();
void TimelineContextMenuDeleteShot(const std::optional<std::string>& uuid);
void TimelineContextMenuSetAsMatchReference(const std::optional<std::string>& uuid);
void TimelineContextMenuImportCDL();
void TimelineContextMenuExportLUT(const std::optional<std::string>& uuid);
void TimelineContextMenuRevealInFinder(const std::optional<std::string>& uuid);
void NeuralLooksContextOpenFileLocation(const std::optional<std::string>& uuid);
void ReferencesContextMenuMatch(const std::optional<std::string>& uuid);
void ReferencesContextMenuMatchScene(const std::optional<std::string>& uuid);
void ReferencesContextMenuMatchAll(const std::optional<std::string>& uuid);
void ReferencesContextMenuSetAsMatchReference(const std::optional<std::string>& uuid);
void NeuralLooksContextMenuEditMetaData(const std::optional<std::string>& uuid);
void NeuralLooksContextMenuSetFavourite(const std::optional<std::string>& uuid, bool favourite, bool isReference);
void NeuralLooksContextMenuClone(const std::optional<std::string>& uuid, bool isReference);
void NeuralLooksContextMenuRemoveFromLibrary(const std::optional<std::string>& uuid, bool isReference);
void NeuralLooksContextMenuExportAsCube(const std::optional<std::string>& uuid);
void NeuralLooksContextMenuExportAsX01(const std::optional<std::string>& uuid);
void NeuralLooksContextMenuExportAsX02(const std::optional<std::string>& uuid);
void ReferenceContextMenuApplyToSelected(const std::optional<std::string>& uuid);
void ReferenceContextMenuApplyToScene(const std::optional<std::string>& uuid);
void ReferenceContextMenuApplyToAll(const std::optional<std::string>& uuid);
void NeuralLooksContextSegmentReference(const std::vector<std::string>& uuids);
void ShowlookContextMenuApplySelected(const std::string& uuid);
void ShowlookContextMenuApplyScene(const std::string& uuid);
void ShowlookContextMenuApplyAll(const std::string& uuid);

// ---- Help, application, view, misc and debug ----
// The web addresses of the Help menu are settings ("help.ini" in the
// configuration folder, group "help"), empty by default: an empty address
// is logged and nothing is opened.
void HelpAiManual();
void HelpVexmereHelpCenter();
void HelpOnlineHelp();
void HelpTutorials();
void HelpRAWPlayback();
void HelpOpenDemoProject();
void HelpReportProblem();
void HelpSendFeatureRequest();
void HelpDiscordServer();
void HelpShortCuts();
void HelpPrinterLights();
void HelpShowConsoleLogInFinder();
void VexmereAbout();
void VexmereQuit();
void VexmereCheckForUpdates();
void VexmereHide();
void VexmerePreferences();
void VexmereShowAll();
void VexmereHideOthers();
void ViewShowColorWheels();
void ViewShowPrinterLights();
void ViewShowTessel();
void ViewShowNeuralLooks();
void ViewShowScopes();
void ViewShowMatchReference();
void ViewShowShotSettings();
void ViewShowSnapsShots();
void ViewCycleGrading();
void ViewResetTabs();
void ViewResetLayout();
void MiscOpenProject(const std::filesystem::path& projectFile);
// The output transform of the project becomes the document `odtUuid` (undoable).
void MiscChangeOdt(const std::string& odtUuid);
void MiscPurgeLooks();
void MiscExportShotAsLut(const std::optional<std::string>& shotUuid);
// Posts the new preview bit set only when it differs from the current one.
void DebugChangeReferencePreview(unsigned mask, bool on);
void DebugChangePlayerPreview(unsigned mask, bool on);
void DebugListEncoders();
void DebugListDecoders();
void DebugShowRenderExport();
void DebugPublishProject();
void DebugShowStyleMenu();
void DebugImportVXX();
void DebugImportCube();
void SyncLibrary(bool references);
void Play(PlayMode mode);

// The key of the help address setting of each Help command that opens a web page.
std::vector<std::string> HelpAddressKeys();

}  // namespace uiactions

// A file name the user typed without a suffix gets `suffix` (with its dot);
// a name that ends in it (in any case) is kept. `alsoAccepted` are further
// suffixes that count as present.
QString WithSuffix(const QString& fileName, const QString& suffix, const QStringList& alsoAccepted = {});
// True for the 8-4-4-4-12 hexadecimal form of a UUID.
bool IsUuidShaped(const std::string& text);

}  // namespace vxai
