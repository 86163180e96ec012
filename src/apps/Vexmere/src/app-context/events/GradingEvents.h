#pragma once
// Payloads of grading: the grade view, grade edits, colour tune and look building, grading on selections, reference grading, the exposure and region tools, the player and viewer, transforms.
// A request or result travels by value in a Message; the receiving operation
// bears the last component of its name.

#include "app-context/GradingParams.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vxai {

namespace uievent {

struct IdtChangedFromMediaPlayer {};
struct IdtSetToAutomaticFromMediaPlayer {};
struct CreateSnapshot {};
struct ActivateShotVersion {};
struct DeleteShotVersions {};
struct CmParamsChanged {};
struct ChangeReferencePreviewMode {};
struct ChangePlayerPreviewMode {};
struct ChangeCDL {};
struct RefreshCurrentFrame {};
struct MediaPlayerExposureEnabled {};
struct MatchingRegionEnabled {};
struct MatchingRegionShotChanged {};
struct MatchingRegionRefChanged {};
struct ActivateTool {};
struct UpdateActiveToolParam {};
struct UpdateShotWithNormalizedTime {};
struct MatchingModeChange {};
struct ApplyReferenceToShots {};
struct ExportAsPng {};
struct GradingModifierRequest {};
struct ReferencePasteGrading {};
struct OpenUUIDLocation {};
struct ShowTabRequest {};
struct MediaPlayerButtonClicked {};
struct ApplyGrading {};
struct MediaPlayerDisplayModeChanged {};
struct MediaPlayerPreviewChanged {};
struct OpenColorTune {};
struct UpdateExposureValue {};
struct UpdateExposurePrinterLightsValue {};
struct OpenChromaloomPopup {};
struct CloseChromaloomPopup {};
struct ColortuneSelectPrevious {};
struct ColortuneSelectNext {};
struct ColortunePreviousGroup {};
struct ColortuneNextGroup {};
struct ChromaloomPopupSelectPrevious {};
struct ChromaloomPopupSelectNext {};
struct ChromaloomPopupPreviousGroup {};
struct ChromaloomPopupNextGroup {};
struct ScopeChanged {};
struct ScopePaneSizeChange {};
struct SelectColorTunePreviewImage {};
struct CloseColorTune {};
struct OdtChanged {};
struct GradingByMouse {};
struct IdtChanged {};
struct OpenFileLocation {};

}  // namespace uievent

namespace msg {

struct ExposureMatchingRegionUpdated {
    ExposureParams exposure;
    MatchingRegionParams region;
};
struct ExposureUpdated {};
struct MediaPlayerExposureChangeCompleted {};
struct ReferenceChangeRequest {
    std::optional<std::string> uuid;          // the look to make current; absent to clear
    std::optional<std::string> previousUuid;  // the panel's active look before the request
    bool isReference = false;
};
struct SkipTo {};
struct ColorTunePreviewImageRenderCompleted {};
struct ChromaloomPreviewImageRenderCompleted {};
struct GradeViewUIStateChangedFromUI {};
struct ShotImageRenderCompleted {};

}  // namespace msg

}  // namespace vxai
