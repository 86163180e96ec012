#pragma once
// Payloads of grading: the grade view, grade edits, colour tune and look building, grading on selections, reference grading, the exposure and region tools, the player and viewer, transforms.
// A request or result travels by value in a Message; the receiving operation
// bears the last component of its name.

#include "app-context/GradingParams.h"
#include "Shared/CDLValue.h"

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
// 0 previous shot, 1 next shot (general controller), 2 previous frame, 3 next frame (player).
struct MediaPlayerButtonClicked {
    std::int32_t button = 0;
};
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
// The player's exposure search result, for the general controller to record.
struct MediaPlayerExposureChangeCompleted {
    ExposureParams params;
    std::string shotUUID;
    CDLValue cdl;
    bool apply = true;
};
struct ReferenceChangeRequest {
    std::optional<std::string> uuid;          // the look to make current; absent to clear
    std::optional<std::string> previousUuid;  // the panel's active look before the request
    bool isReference = false;
};
// The player asks for a neighbouring shot to become active.
struct SkipTo {
    std::int32_t shotDirection = 1;  // 0 previous shot, 1 next shot
    std::int32_t frame = 0;          // 0 first frame, 1 last frame
    bool play = false;               // turn the play button on after the move
    bool operator==(const SkipTo&) const = default;
};
struct ColorTunePreviewImageRenderCompleted {};
struct ChromaloomPreviewImageRenderCompleted {};
struct GradeViewUIStateChangedFromUI {};
struct ShotImageRenderCompleted {};

}  // namespace msg

}  // namespace vxai
