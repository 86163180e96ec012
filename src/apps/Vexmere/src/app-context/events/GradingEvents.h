#pragma once
// Payloads of grading: the grade view, grade edits, colour tune and look building, grading on selections, reference grading, the exposure and region tools, the player and viewer, transforms.
// A request or result travels by value in a Message; the receiving operation
// bears the last component of its name.

#include "app-context/grading/GradingParams.h"
#include "app-context/context/UIValues.h"
#include "app-context/analysis/ResultTicket.h"

#include "CPUImage/CPUImage.h"
#include "Core/project/Shot.h"
#include "GPU/Texture.h"
#include "Shared/CDLValue.h"
#include "Shared/CMParams.h"

#include <glm/vec2.hpp>

#include <any>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vxai {

enum class SelectionType : std::int32_t;  // AppGeneralControl.h

// What the Grading menu and the match control ask of the selected shots.
enum class GradingModifier : std::int32_t {
    ApplyToAll = 0,
    ApplyToScene = 1,
    ApplyToSelected = 2,
    BalanceAll = 3,
    BalanceScene = 4,
    BalanceSelected = 5,
    CloseVersions = 6,
    CreateSnapShot = 7,
    MatchAll = 8,
    MatchScene = 9,
    MatchSelected = 10,
    ResetAll = 11,
    ResetSelected = 12,
    ResetActiveShot = 13,
    ResetScene = 14,
    ShowVersions = 16,
    AutoBalanceAll = 17,
    AutoBalanceScene = 18,
    AutoBalanceSelected = 19,
};

// 0 matches the whole shot, anything else the current frame.
enum class MatchingMode : std::int32_t { Shot = 0, Frame = 1 };

namespace uievent {

// A rectangle of the viewer's region tools: two optional corners.
using RegionCorners = std::pair<std::optional<std::pair<float, float>>, std::optional<std::pair<float, float>>>;

struct IdtChangedFromMediaPlayer {
    std::string idt;
};
struct IdtSetToAutomaticFromMediaPlayer {};
struct CreateSnapshot {};
struct ActivateShotVersion {
    std::string shotUuid;
    std::string versionUuid;
};
struct DeleteShotVersions {
    std::string shotUuid;
    std::vector<std::string> versionUuids;
};
struct CmParamsChanged {
    CMParams params;
    std::optional<std::string> shotUuid;
};
struct ChangeReferencePreviewMode {
    std::int32_t mode = 0;
};
struct ChangePlayerPreviewMode {
    std::int32_t mode = 0;
};
struct ChangeCDL {
    CDLValue cdl;
};
struct RefreshCurrentFrame {};
struct MediaPlayerExposureEnabled {
    bool enabled = false;
};
struct MatchingRegionEnabled {
    bool enabled = false;
};
struct MatchingRegionShotChanged {
    std::optional<RegionCorners> region;
};
struct MatchingRegionRefChanged {
    std::optional<RegionCorners> region;
};
struct ActivateTool {
    std::optional<std::string> toolName;
    std::any parameters;
    bool flag = false;
};
struct UpdateActiveToolParam {
    std::any parameters;
};
struct UpdateShotWithNormalizedTime {
    float time = 0.0f;
};
struct MatchingModeChange {
    MatchingMode mode = MatchingMode::Frame;
};
struct ApplyReferenceToShots {};
struct ExportAsPng {
    std::filesystem::path path;
};
struct GradingModifierRequest {
    GradingModifier modifier = GradingModifier::ApplyToAll;
};
struct ReferencePasteGrading {
    SelectionType selection{};
    std::optional<std::string> uuid;
};
struct OpenUUIDLocation {
    std::optional<std::string> uuid;
};
struct ShowTabRequest {
    ShowWidgetTab tab = ShowWidgetTab::kShowLook;
};
struct MediaPlayerButtonClicked {
    std::int32_t button = 0;  // 0 previous shot, 1 next shot, 2 previous frame, 3 next frame
};
struct ApplyGrading {
    std::optional<std::string> lookUuid;
    bool withCdl = true;
    bool withLook = true;
};
struct MediaPlayerDisplayModeChanged {
    PlayerDisplayMode mode = PlayerDisplayMode::kSingle;
    bool syncMatchControl = false;
};
struct MediaPlayerPreviewChanged {
    PlayerDisplayView view = PlayerDisplayView::kView2;
    bool fromMenu = false;
};
struct OpenColorTune {
    std::optional<std::string> shotUuid;
    glm::ivec2 size{0, 0};
};
struct UpdateExposureValue {
    std::optional<float> value;
};
struct UpdateExposurePrinterLightsValue {
    std::optional<std::int32_t> points;
};
struct OpenChromaloomPopup {
    std::int32_t kind = 0;
    std::string shotUuid;
    glm::ivec2 size{480, 270};
};
struct CloseChromaloomPopup {};
struct ColortuneSelectPrevious {};
struct ColortuneSelectNext {};
struct ColortunePreviousGroup {};
struct ColortuneNextGroup {};
struct ChromaloomPopupSelectPrevious {};
struct ChromaloomPopupSelectNext {};
struct ChromaloomPopupPreviousGroup {};
struct ChromaloomPopupNextGroup {};
struct ScopeChanged {
    std::int32_t activeScope = 0;
    std::int32_t scopeState = 0;
};
struct ScopePaneSizeChange {
    glm::ivec2 size{0, 0};
};
struct SelectColorTunePreviewImage {
    std::int32_t index = 0;
};
struct CloseColorTune {
    bool accept = false;
};
struct OdtChanged {
    std::string odt;
};
struct GradingByMouse {
    bool begin = false;
};
struct IdtChanged {
    std::string idt;
    std::string shotUuid;
};
struct OpenFileLocation {
    std::filesystem::path path;
};

}  // namespace uievent

namespace msg {

struct ExposureMatchingRegionUpdated {
    ExposureParams exposure;
    MatchingRegionParams region;
};
struct ExposureUpdated {
    ExposureParams exposure;
};
struct MediaPlayerExposureChangeCompleted {
    ExposureParams exposure;
    std::string shotUuid;
    CDLValue cdl;
    bool record = true;
    ResultTicket ticket;
};
struct ReferenceChangeRequest {
    std::optional<std::string> uuid;
    bool isReference = false;
    bool fromLibrary = false;  // not read by the general controller
    std::optional<std::string> previousUuid;  // the panel's active look before the request
};
struct SkipTo {
    std::int32_t direction = 1;  // 0 previous shot, 1 next shot
    std::int32_t position = 0;   // 0 first frame, 1 last frame
    bool resumePlaying = false;
    bool operator==(const SkipTo&) const = default;
};
// One rendered tile of a preview popup. Texture and CPU image are shared so
// that the result can be handed on through the UI facade's channels.
struct ColorTunePreviewImageRenderCompleted {
    std::int32_t variation = 0;
    std::int32_t index = 0;
    std::shared_ptr<gpu::Texture> texture;
    std::shared_ptr<CPUImage> cpuImage;
    std::int32_t generation = 0;
};
struct ChromaloomPreviewImageRenderCompleted {
    std::int32_t variation = 0;
    std::int32_t index = 0;
    std::shared_ptr<gpu::Texture> texture;
    std::shared_ptr<CPUImage> cpuImage;
    std::int32_t generation = 0;
};
struct GradeViewUIStateChangedFromUI {
    UIValueID id = UIValueID::kSlider0;
};
struct ShotImageRenderCompleted {
    std::string shotUUID;
    std::any content;
};

}  // namespace msg

}  // namespace vxai
