/*
 * Answers grading, preview, scope and reference calls by passing a fixed label to notHandled,
 * without reading the arguments or touching any member state. The event handlers, the helpers that
 * take plain values and the two getters all follow this pattern, and the getters then return an
 * empty result. No method here calls another, so no order of calls matters and an event does not
 * travel on to the helper with a similar name. The labels are hand-written string literals, so
 * renaming a method leaves its label unchanged until that is edited too.
 */
#include "app-context/AppGeneralControl.h"

namespace vxai {

void AppGeneralControl::ChangeReferencePreviewMode(uievent::ChangeReferencePreviewMode*) {
    notHandled("ChangeReferencePreviewMode");
}

void AppGeneralControl::CreateSnapshot(uievent::CreateSnapshot*) { notHandled("CreateSnapshot"); }

void AppGeneralControl::ChangePlayerPreviewMode(uievent::ChangePlayerPreviewMode*) {
    notHandled("ChangePlayerPreviewMode");
}

void AppGeneralControl::ChangeCDL(uievent::ChangeCDL*) { notHandled("ChangeCDL"); }

void AppGeneralControl::RefreshCurrentFrame(uievent::RefreshCurrentFrame*) { notHandled("RefreshCurrentFrame"); }

// The label follows the method's spelling, CMParamsChanged, while the event type is spelled
// CmParamsChanged. A text search for one needs to ignore case to find both.
void AppGeneralControl::CMParamsChanged(uievent::CmParamsChanged*) { notHandled("CMParamsChanged"); }

void AppGeneralControl::FindFrameMostSimilarToReferenceCompleted(msg::FindFrameMostSimilarToReferenceCompleted*) {
    notHandled("FindFrameMostSimilarToReferenceCompleted");
}

void AppGeneralControl::MediaPlayerExposureEnabled(uievent::MediaPlayerExposureEnabled*) {
    notHandled("MediaPlayerExposureEnabled");
}

// Keeps no link to MediaPlayerExposureEnabled: that method records nothing, so this one reports
// the same label whether or not it ran first.
void AppGeneralControl::MediaPlayerExposureChangeCompleted(msg::MediaPlayerExposureChangeCompleted*) {
    notHandled("MediaPlayerExposureChangeCompleted");
}

void AppGeneralControl::MatchingRegionEnabled(uievent::MatchingRegionEnabled*) { notHandled("MatchingRegionEnabled"); }

void AppGeneralControl::MatchingRegionShotChanged(uievent::MatchingRegionShotChanged*) {
    notHandled("MatchingRegionShotChanged");
}

void AppGeneralControl::MatchingRegionRefChanged(uievent::MatchingRegionRefChanged*) {
    notHandled("MatchingRegionRefChanged");
}

void AppGeneralControl::ActivateTool(uievent::ActivateTool*) { notHandled("ActivateTool"); }

void AppGeneralControl::MatchWithVersions(uievent::MatchWithVersions*) { notHandled("MatchWithVersions"); }

void AppGeneralControl::FindFrameDarkestBrightestCompleted(msg::FindFrameDarkestBrightestCompleted*) {
    notHandled("FindFrameDarkestBrightestCompleted");
}

void AppGeneralControl::UpdateActiveToolParam(uievent::UpdateActiveToolParam*) { notHandled("UpdateActiveToolParam"); }

void AppGeneralControl::UpdateShotWithNormalizedTime(uievent::UpdateShotWithNormalizedTime*) {
    notHandled("UpdateShotWithNormalizedTime");
}

void AppGeneralControl::MatchingModeChange(uievent::MatchingModeChange*) { notHandled("MatchingModeChange"); }

void AppGeneralControl::ApplyReferenceToShots(uievent::ApplyReferenceToShots*) { notHandled("ApplyReferenceToShots"); }

void AppGeneralControl::ExportAsPng(uievent::ExportAsPng*) { notHandled("ExportAsPng"); }

void AppGeneralControl::ReferenceChangeRequest(msg::ReferenceChangeRequest*) { notHandled("ReferenceChangeRequest"); }

void AppGeneralControl::OpenUUIDLocation(uievent::OpenUUIDLocation*) { notHandled("OpenUUIDLocation"); }

void AppGeneralControl::ShowTabRequest(uievent::ShowTabRequest*) { notHandled("ShowTabRequest"); }

void AppGeneralControl::SkipTo(msg::SkipTo*) { notHandled("SkipTo"); }

void AppGeneralControl::MediaPlayerButtonClicked(uievent::MediaPlayerButtonClicked*) {
    notHandled("MediaPlayerButtonClicked");
}

void AppGeneralControl::ApplyGrading(uievent::ApplyGrading*) { notHandled("ApplyGrading"); }

void AppGeneralControl::MediaPlayerDisplayModeChanged(uievent::MediaPlayerDisplayModeChanged*) {
    notHandled("MediaPlayerDisplayModeChanged");
}

void AppGeneralControl::MediaPlayerPreviewChanged(uievent::MediaPlayerPreviewChanged*) {
    notHandled("MediaPlayerPreviewChanged");
}

void AppGeneralControl::UpdateExposureValue(uievent::UpdateExposureValue*) { notHandled("UpdateExposureValue"); }

void AppGeneralControl::UpdateExposurePrinterLightsValue(uievent::UpdateExposurePrinterLightsValue*) {
    notHandled("UpdateExposurePrinterLightsValue");
}

void AppGeneralControl::DeleteShotVersions(uievent::DeleteShotVersions*) { notHandled("DeleteShotVersions"); }

void AppGeneralControl::OpenColorTune(uievent::OpenColorTune*) { notHandled("OpenColorTune"); }

void AppGeneralControl::OpenChromaloomPopup(uievent::OpenChromaloomPopup*) { notHandled("OpenChromaloomPopup"); }

void AppGeneralControl::CloseChromaloomPopup(uievent::CloseChromaloomPopup*) { notHandled("CloseChromaloomPopup"); }

// Takes the shared_ptr by value, so the message stays alive at least until the call ends. No copy
// is stored, so this method does not prolong its life after that.
void AppGeneralControl::ColorTunePreviewImageRenderCompleted(
    std::shared_ptr<msg::ColorTunePreviewImageRenderCompleted>) {
    notHandled("ColorTunePreviewImageRenderCompleted");
}

// Same ownership as the ColorTune counterpart: the by-value pointer shares the message for the
// length of the call and is then released.
void AppGeneralControl::ChromaloomPreviewImageRenderCompleted(
    std::shared_ptr<msg::ChromaloomPreviewImageRenderCompleted>) {
    notHandled("ChromaloomPreviewImageRenderCompleted");
}

void AppGeneralControl::ColortuneSelectNext(uievent::ColortuneSelectNext*) { notHandled("ColortuneSelectNext"); }

void AppGeneralControl::ColortuneSelectPrevious(uievent::ColortuneSelectPrevious*) {
    notHandled("ColortuneSelectPrevious");
}

void AppGeneralControl::ColortuneNextGroup(uievent::ColortuneNextGroup*) { notHandled("ColortuneNextGroup"); }

void AppGeneralControl::ColortunePreviousGroup(uievent::ColortunePreviousGroup*) {
    notHandled("ColortunePreviousGroup");
}

void AppGeneralControl::ChromaloomPopupSelectNext(uievent::ChromaloomPopupSelectNext*) {
    notHandled("ChromaloomPopupSelectNext");
}

void AppGeneralControl::ChromaloomPopupSelectPrevious(uievent::ChromaloomPopupSelectPrevious*) {
    notHandled("ChromaloomPopupSelectPrevious");
}

void AppGeneralControl::ChromaloomPopupNextGroup(uievent::ChromaloomPopupNextGroup*) {
    notHandled("ChromaloomPopupNextGroup");
}

void AppGeneralControl::ChromaloomPopupPreviousGroup(uievent::ChromaloomPopupPreviousGroup*) {
    notHandled("ChromaloomPopupPreviousGroup");
}

void AppGeneralControl::ScopeChanged(uievent::ScopeChanged*) { notHandled("ScopeChanged"); }

void AppGeneralControl::ScopePaneSizeChange(uievent::ScopePaneSizeChange*) { notHandled("ScopePaneSizeChange"); }

void AppGeneralControl::SelectColorTunePreviewImage(uievent::SelectColorTunePreviewImage*) {
    notHandled("SelectColorTunePreviewImage");
}

// Does not forward to HandleCloseColorTune, so one event reports the label "CloseColorTune" once
// and the helper's label does not appear.
void AppGeneralControl::CloseColorTune(uievent::CloseColorTune*) { notHandled("CloseColorTune"); }

void AppGeneralControl::GradeViewUIStateChangedFromUI(msg::GradeViewUIStateChangedFromUI*) {
    notHandled("GradeViewUIStateChangedFromUI");
}

void AppGeneralControl::ShotImageRenderCompleted(msg::ShotImageRenderCompleted*) {
    notHandled("ShotImageRenderCompleted");
}

void AppGeneralControl::OdtChanged(uievent::OdtChanged*) { notHandled("OdtChanged"); }

// Reports under its own label and stops; HandleGradingByMouse is a separate entry point that takes
// the same event type by reference.
void AppGeneralControl::GradingByMouse(uievent::GradingByMouse*) { notHandled("GradingByMouse"); }

void AppGeneralControl::IdtChangedFromMediaPlayer(uievent::IdtChangedFromMediaPlayer*) {
    notHandled("IdtChangedFromMediaPlayer");
}

void AppGeneralControl::IdtSetToAutomaticFromMediaPlayer(uievent::IdtSetToAutomaticFromMediaPlayer*) {
    notHandled("IdtSetToAutomaticFromMediaPlayer");
}

void AppGeneralControl::IdtChanged(uievent::IdtChanged*) { notHandled("IdtChanged"); }

// Always yields nullptr once notHandled returns, even after a call to setReferenceData, so callers
// must test the result before dereferencing it.
RefData* AppGeneralControl::getReferenceData() {
    notHandled("getReferenceData");
    return nullptr;
}

// Neither stores nor deletes the pointer, so ownership stays as it was before the call. For
// example, setReferenceData(p) followed by getReferenceData() still gives nullptr.
void AppGeneralControl::setReferenceData(RefData* /*data*/) { notHandled("setReferenceData"); }

// An empty optional tells the caller there are no parameters, which differs from returning a
// default-constructed GradingParams that could be taken for a real grade. Callers need to check
// has_value() before reading it.
std::optional<GradingParams> AppGeneralControl::getGradingParamFromReference() {
    notHandled("getGradingParamFromReference");
    return std::nullopt;
}

// Does not consult getGradingParamFromReference, so the empty optional returned there has no
// effect on this path.
void AppGeneralControl::ReferencePasteGrading(uievent::ReferencePasteGrading*) { notHandled("ReferencePasteGrading"); }

// Both flags are ignored, so all four combinations of resetCdl and resetLook end in the same
// single report.
void AppGeneralControl::ResetSelectedShots(const std::vector<std::string>& /*shots*/, bool /*resetCdl*/,
                                           bool /*resetLook*/) {
    notHandled("ResetSelectedShots");
}

// Reports once per call, not once per shot: a list of three shots and an empty list each lead to
// one notHandled call.
void AppGeneralControl::BalanceSelectedShots(const std::vector<std::string>& /*shots*/) {
    notHandled("BalanceSelectedShots");
}

void AppGeneralControl::AutoBalanceSelectedShots(const std::vector<std::string>& /*shots*/) {
    notHandled("AutoBalanceSelectedShots");
}

// This overload takes explicit grading parameters. It shares the label "GradeSelectedShots" with
// the overload below, so the label alone does not tell which of the two was called.
void AppGeneralControl::GradeSelectedShots(const std::vector<std::string>& /*shots*/, const GradingParams& /*params*/,
                                           bool /*withCdl*/, bool /*withLook*/) {
    notHandled("GradeSelectedShots");
}

// Overload without GradingParams. It does not fetch them through getGradingParamFromReference or
// delegate to the longer overload, so a call here gives one report and not two.
void AppGeneralControl::GradeSelectedShots(const std::vector<std::string>& /*shots*/, bool /*withCdl*/,
                                           bool /*withLook*/) {
    notHandled("GradeSelectedShots");
}

void AppGeneralControl::MatchSelectedShots(const std::vector<std::string>& /*shots*/) {
    notHandled("MatchSelectedShots");
}

void AppGeneralControl::GradingModifierRequest(uievent::GradingModifierRequest*) {
    notHandled("GradingModifierRequest");
}

// The gesture comes by reference, so a caller holding an event pointer must dereference it first
// and therefore needs it to be non-null, unlike with the pointer handler GradingByMouse.
void AppGeneralControl::HandleGradingByMouse(const uievent::GradingByMouse& /*gesture*/) {
    notHandled("HandleGradingByMouse");
}

// The Handle prefix is part of the label, which keeps a direct call to this helper distinguishable
// from the CloseColorTune event.
void AppGeneralControl::HandleCloseColorTune(const uievent::CloseColorTune& /*request*/) {
    notHandled("HandleCloseColorTune");
}

void AppGeneralControl::ExposureMatchingRegionUpdated(const msg::ExposureMatchingRegionUpdated*) {
    notHandled("ExposureMatchingRegionUpdated");
}

void AppGeneralControl::ExposureUpdated(const msg::ExposureUpdated*) { notHandled("ExposureUpdated"); }

// Takes the exposure values directly where ExposureUpdated takes a message. The two do not call
// each other, and the "on" prefix in the label separates their reports.
void AppGeneralControl::onExposureUpdated(const ExposureParams& /*exposure*/) { notHandled("onExposureUpdated"); }

void AppGeneralControl::onUpdateMatchingRegion(const MatchingRegionParams& /*region*/) {
    notHandled("onUpdateMatchingRegion");
}

void AppGeneralControl::updateGradeViewUIStateAndUIWithCDL(const CDLValue& /*cdl*/) {
    notHandled("updateGradeViewUIStateAndUIWithCDL");
}

// The span only views the caller's ids and does not own them. Nothing is kept from it here, so the
// underlying array need not outlive the call.
void AppGeneralControl::updateGradeViewUI(std::span<const UIValueID> /*ids*/) { notHandled("updateGradeViewUI"); }

// Takes a single id where updateGradeViewUI takes a span, and does not pass it on to that method.
void AppGeneralControl::gradeViewUIStateChangedFromUI_UpdateAffectedUIAndProjectState(UIValueID /*id*/) {
    notHandled("gradeViewUIStateChangedFromUI_UpdateAffectedUIAndProjectState");
}

void AppGeneralControl::OpenFileLocation(uievent::OpenFileLocation*) { notHandled("OpenFileLocation"); }

void AppGeneralControl::ActivateShotVersion(uievent::ActivateShotVersion*) { notHandled("ActivateShotVersion"); }

}  // namespace vxai
