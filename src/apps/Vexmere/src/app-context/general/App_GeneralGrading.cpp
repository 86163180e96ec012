// The grading side of the general controller: the grade view in both
// directions, grade edits and mouse gestures, the colour-tune and look-building
// popups, grading on selections, reference grading, the viewer tools, player
// and viewer requests, frame export and transform changes.
#include "app-context/general/AppGeneralControl.h"
#include "app-context/render/ExportUtils.h"

#include "app-context/context/AppContext.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/commands/App_CmdHistory.h"
#include "app-context/aireference/CreateReferenceTask.h"
#include "app-context/grading/App_Grading.h"
#include "app-context/render/RenderController.h"
#include "app-context/context/UI.h"
#include "app-context/context/UIState.h"
#include "app-context/player/App_Player.h"
#include "app-context/prefs/Preferences.h"
#include "app-context/analysis/ResultTicket.h"
#include "project-state/ProjectState.h"
#include "project-state/Timeline.h"

#include "Core/ConcurrencyServices.h"
#include "Core/LUTCache.h"
#include "Core/Reference.h"
#include "Core/ReferenceFrames.h"
#include "Core/project/Asset.h"
#include "Core/project/Shot.h"
#include "GPU/Compute.h"
#include "Shared/X01Doc.h"
#include "Util/Assert.h"
#include "Util/Log.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace vxai {

namespace {

// The double a float value stands for: its shortest decimal (0.4f is 0.4,
// not 0.4000000059604645), as the controls show and the user typed it.
double AsTyped(float v) {
    // The shortest decimal of a float, sign and exponent included, fits well within 32 characters,
    // so the conversion does not run out of room.
    char text[32];
    const auto end = std::to_chars(std::begin(text), std::end(text), v).ptr;
    // Starts as the plainly widened value, because from_chars leaves its output alone when it
    // fails.
    double out = v;
    std::from_chars(std::begin(text), end, out);
    return out;
}

// `moved` with each component that `stored` had within a float's rounding
// (the wheel's own arithmetic) put back to the stored one.
ColorWheelValue KeepUnmoved(const ColorWheelValue& stored, const ColorWheelValue& moved) {
    // The tolerance is absolute up to 1 and relative above it. With 0.5 stored, 0.5000003 is
    // within 4e-7 and goes back to 0.5, while 0.501 is taken as a real move; with 2 stored the
    // limit is 8e-7. Without this, moving one component would also rewrite the others by rounding
    // noise.
    auto keep = [](float was, float now) { return std::abs(now - was) <= 4e-7f * std::max(1.0f, std::abs(was)) ? was : now; };
    const glm::vec3 a = stored.displayRGB(), b = moved.displayRGB();
    // The control mode is taken from the moved wheel without comparison, so only colour and master
    // can be put back.
    return ColorWheelValue(glm::vec3(keep(a.x, b.x), keep(a.y, b.y), keep(a.z, b.z)), keep(stored.master(), moved.master()),
                           moved.controlMode());
}

constexpr const char* kChangeGrading = "Change Grading";
constexpr const char* kUnableToRunAction = "Unable to run action";
// One normalised printer-light unit in printer points.
constexpr double kPrinterPointsPerUnit = 150.0;
// The range a grade's temperature is stored in; the slider offers more.
constexpr double kStoredTemperatureMin = -1500.0;
constexpr double kStoredTemperatureMax = 1500.0;

// The shot's grade: CDL, intensity and look-building parameters always, the
// remembered frame and the active version on request.
GradingParams GradeOf(const Shot& shot, bool withMatchTime, bool withVersion) {
    GradingParams g;
    g.cdl = shot.CDL;
    g.showLookIntensity = shot.showLookIntensity;
    g.cmParams = shot.cmParam;
    // The optional parts stay empty unless asked for. Callers use this to build a new grade that
    // has no version next to an old one that still names it.
    if (withMatchTime) g.matchTimeStamp = shot.normalizedTime;
    if (withVersion) g.activeVersion = shot.activeVersionIndex;
    return g;
}

// Maps a slider's range onto -1..1, with values outside it pinned to the ends. For a range of
// -50..50, a value of 25 gives t = 0.75 and so 0.5. The range must not be empty: with min equal to
// max the division would be 0 by 0.
double NormalisePrinterLight(const SliderValue& v) {
    if (v.value < v.min) return -1.0;
    if (v.value > v.max) return 1.0;
    const double t = (static_cast<double>(v.value) - v.min) / (static_cast<double>(v.max) - v.min);
    return 2.0 * t - 1.0;
}

// The inverse of NormalisePrinterLight: for a range of -50..50, 0.5 gives t = 0.75 and 0.75 * 50 +
// 0.25 * -50 = 25. Weighting both ends instead of adding a scaled offset makes -1 and 1 land
// exactly on min and max.
float DenormalisePrinterLight(double n, const SliderValue& v) {
    if (n < -1.0) return v.min;
    if (n > 1.0) return v.max;
    const double t = (n + 1.0) / 2.0;
    return static_cast<float>(t * v.max + (1.0 - t) * v.min);
}

// The printer-light identifiers in the order 5..10 then 4, with their CDL component.
double& LumaOf(CDLValue& cdl) { return cdl.plValue.luma; }

// Tells the user what to do next: with an empty project there is nothing to select, so that text
// asks for media, otherwise for a shot.
void ShowRefusal(AppGeneralControl& c, const std::string& emptyText, const std::string& selectText) {
    MessageBoxPars box;
    box.title = kUnableToRunAction;
    box.text = c.getProjectState().empty() ? emptyText : selectText;
    box.icon = 1;
    c.getUI()->showMessageBox(box);
}

// With `record` false the grade is passed on without asking for a history entry, as each step of a
// drag and a cancelled colour tune do.
void RecordGrade(AppGeneralControl& c, const GradingParams& before, const GradingParams& after,
                 const std::string& shotUuid, bool record) {
    cmd_history::ChangeGrading(c, before, after, {shotUuid}, record, kChangeGrading);
}

// Ends the open mouse gesture: one command from the grade before it to the
// last grade it applied, on the shot it graded.
void EndGesture(AppGeneralControl& c) {
    UIState& ui = c.getUIState();
    // A press and release without an edit has no latest grade, and a drag that came back to its
    // start has equal ones; neither becomes an undo step. The shot is looked up again because it
    // may have been removed during the drag.
    if (ui.mouseGradingStart && ui.mouseGradingLatest && ui.mouseGradingShot &&
        !(*ui.mouseGradingStart == *ui.mouseGradingLatest) && c.getProjectState().findShotByUUID(*ui.mouseGradingShot))
        RecordGrade(c, *ui.mouseGradingStart, *ui.mouseGradingLatest, *ui.mouseGradingShot, true);
    // Cleared whether or not something was recorded. A start left behind would make later edits
    // look like part of this drag, and they would go unrecorded.
    ui.mouseGradingStart.reset();
    ui.mouseGradingLatest.reset();
    ui.mouseGradingShot.reset();
}

// The latest grade stays empty until the first edit, which is how EndGesture recognises a press
// that changed nothing. The caller has to close an open gesture first, since all three fields are
// overwritten here.
void BeginGesture(AppGeneralControl& c, const Shot& shot) {
    UIState& ui = c.getUIState();
    ui.mouseGradingStart = GradeOf(shot, true, true);
    ui.mouseGradingLatest.reset();
    ui.mouseGradingShot = shot.uuid;
}

// A gesture belongs to one shot: when another shot is graded while it is open
// (the active shot changed mid-drag), the first shot's gesture is recorded and
// the drag goes on as a gesture of the new shot. True when a gesture is open
// for `shot` afterwards.
bool GestureFor(AppGeneralControl& c, const Shot& shot) {
    UIState& ui = c.getUIState();
    if (!ui.mouseGradingStart) return false;
    if (ui.mouseGradingShot != shot.uuid) {
        // Must come before BeginGesture, which overwrites the start and the latest grade that the
        // entry for the first shot is made from.
        EndGesture(c);
        BeginGesture(c, shot);
    }
    return true;
}

// The grade a look document carries: its reference's CDL when it has one,
// its blend (1 without) and its look-building parameters. The cache may hold
// a document whose reference record is not parsed yet: pass one read with
// WithReferenceRecord.
GradingParams GradeOfLook(const X01Doc& doc) {
    GradingParams grade;
    // Without a reference record the CDL stays what a new GradingParams holds. A caller that needs
    // the look's own CDL tests refData() first, as ReferencePasteGrading does.
    if (doc.refData()) grade.cdl = doc.refData()->cdl;
    grade.showLookIntensity = doc.cmBlend.value_or(1.0f);
    grade.cmParams = doc.cmParams();
    return grade;
}

// Null has two causes: no shot is active, or the active UUID no longer finds a shot. Callers that
// treat these differently look at the UUID themselves.
Shot* ActiveShot(AppGeneralControl& c) {
    const auto& uuid = c.getUIState().timeline.activeShotUuid;
    return uuid ? c.getProjectState().findShotByUUID(*uuid) : nullptr;
}

// The payload travels as std::any, so it has to be built as exactly the message type its receiver
// casts to.
void PostTo(Target target, std::any payload) { SendToAppAsync(Message{target, std::move(payload)}, 0); }

}  // namespace

// ---- Grade view ----------------------------------------------------------------------------------------------------

void AppGeneralControl::GradeViewUIStateChangedFromUI(msg::GradeViewUIStateChangedFromUI* payload) {
    gradeViewUIStateChangedFromUI_UpdateAffectedUIAndProjectState(payload->id);
}

// Sends each id to the facade call for its kind of control: 0 to 3 are sliders, 4 to 10 printer
// lights, 11 to 13 wheels, and the intensity is matched by name. Only the id is passed on, so the
// new value must already be in the UI state. An unknown id is logged and the remaining ones are
// still handled.
void AppGeneralControl::updateGradeViewUI(std::span<const UIValueID> ids) {
    AppToUI& ui = *getAppToUI();
    for (UIValueID id : ids) {
        const int n = static_cast<int>(id);
        if (n >= 0 && n <= 3)
            ui.updateSliderFn(id);
        else if (n >= 4 && n <= 10)
            ui.updatePrinterLightsValueFn(id);
        else if (n >= 11 && n <= 13)
            ui.updateColorWheelFn(id);
        else if (id == UIValueID::kShowLookIntensity)
            ui.updateShowLookIntensityFn();
        else
            Log()->error("Invalid id in gradeViewUIStateChangedFromProject: {}", n);
    }
}

// The direction from project to controls: a CDL is written into the UI state and the controls are
// refreshed from there. Nothing in here writes to a shot, so it can also show a grade that is only
// a preview, as the colour tune does with its tiles.
void AppGeneralControl::updateGradeViewUIStateAndUIWithCDL(const CDLValue& cdl) {
    UIState& ui = getUIState();
    for (int i = 0; i < 3; ++i) {
        // The ids follow the component order: 5, 6, 7 are the rgb lights and 8, 9, 10 the cmy
        // lights, while luma has the first id, 4. The opposite direction subtracts the same 5 and
        // 8.
        auto& rgb = ui.printerLights.at(UIValueID{5 + i});
        rgb.value = DenormalisePrinterLight(cdl.plValue.rgb[i], rgb);
    }
    for (int i = 0; i < 3; ++i) {
        auto& cmy = ui.printerLights.at(UIValueID{8 + i});
        cmy.value = DenormalisePrinterLight(cdl.plValue.cmy[i], cmy);
    }
    auto& luma = ui.printerLights.at(UIValueID::kPrinterLightFirst);
    luma.value = DenormalisePrinterLight(cdl.plValue.luma, luma);

    ui.tab.wheels.at(UIValueID::kLiftWheel).setColorWheelValue(cdl.liftValue);
    ui.tab.wheels.at(UIValueID::kGainWheel).setColorWheelValue(cdl.gainValue);
    ui.tab.wheels.at(UIValueID::kGammaWheel).setColorWheelValue(cdl.gammaValue);

    // The order has to match ColorWheelSCPTKeys::v, which is walked by the same index. The
    // opposite direction reads slider 0 as saturation, 1 as contrast, 2 as pivot and 3 as
    // temperature.
    const std::array<double, 4> fields{cdl.saturation, cdl.contrast, cdl.pivot, cdl.temperature};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SliderValue& s = ui.tab.sliders.at(ColorWheelSCPTKeys::v[i]);
        // The clamp limits what the slider shows, not the grade: a contrast above the slider's
        // maximum stands at the maximum while the shot keeps its stored value.
        s.value = static_cast<float>(std::clamp(fields[i], static_cast<double>(s.min), static_cast<double>(s.max)));
    }

    // Refreshes sliders, wheels and printer lights in one call. The look intensity is left out
    // because it is not part of a CDL.
    std::vector<UIValueID> all(ColorWheelSCPTKeys::v.begin(), ColorWheelSCPTKeys::v.end());
    all.insert(all.end(), ColorWheelLGGKeys::v.begin(), ColorWheelLGGKeys::v.end());
    all.insert(all.end(), PrinterLightsKeys::v.begin(), PrinterLightsKeys::v.end());
    updateGradeViewUI(all);
}

// The direction from control to project. The control has already put its value into the UI state;
// this refreshes it, builds the new grade from the shot's stored one plus that single value, and
// applies it. During a mouse drag the grade is applied without a history entry and remembered for
// EndGesture.
void AppGeneralControl::gradeViewUIStateChangedFromUI_UpdateAffectedUIAndProjectState(UIValueID id) {
    // Runs before the test for an active shot, so the control follows its own value even when
    // there is nothing to grade.
    const std::array<UIValueID, 1> one{id};
    updateGradeViewUI(one);
    UIState& ui = getUIState();
    if (!ui.timeline.activeShotUuid) return;
    const std::string shotUuid = *ui.timeline.activeShotUuid;
    Shot* shot = getProjectState().findShotByUUID(shotUuid);
    if (!shot) {
        Log()->error("gradeView: Current shot UUID is invalid: {}", shotUuid);
        return;
    }
    // Has to run before the edit is applied: when the drag has moved on to another shot, the new
    // gesture takes that shot's present grade as its start.
    const bool gesture = GestureFor(*this, *shot);
    const GradingParams before = GradeOf(*shot, true, true);
    GradingParams after = before;
    const int n = static_cast<int>(id);
    // Only the edited value is written: the others keep their stored doubles
    // (the UI state holds floats, and their round trip would rewrite them).
    if (n >= 5 && n <= 7) {
        // The printer-light result is narrowed to float here and for cmy, while luma is a double
        // and keeps the full result.
        after.cdl.plValue.rgb[n - 5] = static_cast<float>(NormalisePrinterLight(ui.printerLights.at(id)));
    } else if (n >= 8 && n <= 10) {
        after.cdl.plValue.cmy[n - 8] = static_cast<float>(NormalisePrinterLight(ui.printerLights.at(id)));
    } else if (n == 4) {
        LumaOf(after.cdl) = NormalisePrinterLight(ui.printerLights.at(UIValueID::kPrinterLightFirst));
    } else if (n >= 11 && n <= 13) {
        // A reference into `after`, so the assignment below edits the new grade. Only lift and
        // gamma are tested by name; the remaining id of the 11 to 13 range is the gain wheel.
        ColorWheelValue& wheel = id == UIValueID::kLiftWheel    ? after.cdl.liftValue
                                 : id == UIValueID::kGammaWheel ? after.cdl.gammaValue
                                                                : after.cdl.gainValue;
        wheel = KeepUnmoved(wheel, ui.tab.wheels.at(id).getColorWheelValue());
    } else if (n >= 0 && n <= 3) {
        const double value = AsTyped(ui.tab.sliders.at(id).value);
        if (n == 0) after.cdl.saturation = value;
        if (n == 1) after.cdl.contrast = value;
        if (n == 2) after.cdl.pivot = value;
        // A slider value of 2000 is stored as 1500. If the shot already holds 1500, the comparison
        // below finds no change and nothing is applied.
        if (n == 3) after.cdl.temperature = std::clamp(value, kStoredTemperatureMin, kStoredTemperatureMax);
    } else if (id == UIValueID::kShowLookIntensity) {
        after.showLookIntensity = ui.showLookIntensity;
    } else {
        Log()->error("Invalid id in gradeViewUIStateChangedFromUI: {}", n);
    }
    // Catches everything that turned out to be no edit: an invalid id, a wheel moved within
    // rounding, a value equal to the stored one.
    if (after == before) return;
    // A drag from g0 over g1 and g2 to g3 makes three unrecorded changes here, each replacing the
    // latest grade; the release then records the one step from g0 to g3.
    if (gesture) ui.mouseGradingLatest = after;
    RecordGrade(*this, before, after, shotUuid, !gesture);
}

// ---- Grade edits ---------------------------------------------------------------------------------------------------

void AppGeneralControl::ChangeCDL(uievent::ChangeCDL* payload) {
    Shot* shot = ActiveShot(*this);
    if (!shot) {
        Log()->warn("Failed to find shot in {}", "ChangeCDL");
        return;
    }
    if (shot->CDL == payload->cdl) return;
    // The old grade keeps the active version so that undo restores it.
    const GradingParams before = GradeOf(*shot, false, true);
    // The new grade names no version, and neither grade carries a frame position, because a
    // changed CDL says nothing about which frame is shown.
    GradingParams after = GradeOf(*shot, false, false);
    after.cdl = payload->cdl;
    RecordGrade(*this, before, after, shot->uuid, true);
}

void AppGeneralControl::CMParamsChanged(uievent::CmParamsChanged* payload) {
    // The request names its shot, which need not be the active one; without a name there is
    // nothing to grade.
    if (!payload->shotUuid) return;
    Shot* shot = getProjectState().findShotByUUID(*payload->shotUuid);
    if (!shot || shot->cmParam == payload->params) return;
    const bool gesture = GestureFor(*this, *shot);
    const GradingParams before = GradeOf(*shot, true, true);
    // Keeps the frame position but names no version, while `before` still does, so the two states
    // differ in the version as well as in the look.
    GradingParams after = GradeOf(*shot, true, false);
    after.cmParams = payload->params;
    // The same split as for the grade controls: inside a drag only the latest grade is remembered,
    // outside it the change is recorded at once.
    if (gesture) getUIState().mouseGradingLatest = after;
    RecordGrade(*this, before, after, shot->uuid, !gesture);
}

void AppGeneralControl::ActivateShotVersion(uievent::ActivateShotVersion* payload) {
    Shot* shot = getProjectState().findShotByUUID(payload->shotUuid);
    if (!shot) return;
    const ShotVersion* version = GetVersionForUuid(shot, payload->versionUuid);
    if (!version) return;
    const GradingParams before = GradeOf(*shot, true, true);
    GradingParams after = GradingFromVersion(*version);
    // Activating a version whose grade equals the present one makes no undo step.
    if (after == before) return;
    RecordGrade(*this, before, after, shot->uuid, true);
}

void AppGeneralControl::CreateSnapshot(uievent::CreateSnapshot*) {
    const auto& active = getUIState().timeline.activeShotUuid;
    if (!active) {
        SpawnMessageBox("No Active Clip", "Make sure that there is an active item on the timeline.");
        return;
    }
    Log()->info("Creating Snapshot for {}", *active);
    cmd_history::CreateShotVersion(*this, *active);
}

void AppGeneralControl::DeleteShotVersions(uievent::DeleteShotVersions* payload) {
    cmd_history::DeleteShotVersion(*this, payload->shotUuid, payload->versionUuids);
}

void AppGeneralControl::ApplyGrading(uievent::ApplyGrading* payload) {
    if (!payload->lookUuid || !getLUTCache()) return;
    const auto doc = getLUTCache()->docForLUTWithUID(*payload->lookUuid, LUTType::ShowLook);
    if (!doc) return;
    // The cached document may lack its parsed reference record, and GradeOfLook would then return
    // a grade without the look's CDL.
    const GradingParams grade = GradeOfLook(WithReferenceRecord(*doc));
    // The two flags choose which halves of the look are written, so a look can be applied without
    // touching the CDL, or the other way round.
    GradeSelectedShots(GetShots(SelectionType::kSelectedShots), grade, payload->withCdl, payload->withLook);
}

void AppGeneralControl::UpdateExposureValue(uievent::UpdateExposureValue* payload) {
    std::optional<float> value = payload->value;
    // An empty value is a valid request that clears the exposure; only a value that is present and
    // not finite is refused, before it can reach the player state or the shot.
    if (value && !std::isfinite(*value)) {
        Log()->error("Refused an exposure value that is not a number");
        return;
    }
    getUIState().player.exposureValue = value;
    getAppToUI()->exposureValueFn(getUIState().player.exposureValue);
    // Written straight to the shot, with no history call. Without an active shot the player value
    // still changes.
    if (Shot* shot = ActiveShot(*this)) shot->exposure = value;
}

void AppGeneralControl::UpdateExposurePrinterLightsValue(uievent::UpdateExposurePrinterLightsValue* payload) {
    Shot* shot = ActiveShot(*this);
    if (!shot) return;
    SliderValue& luma = getUIState().printerLights.at(UIValueID::kPrinterLightFirst);
    // The step is added to the shot's stored luma, not to what the slider shows. With a luma of
    // 0.1 and a step of 5 the result is 5 + 0.1 * 150 = 20 points. A request without a step means
    // 0 points, which resets the light. The clamp below then keeps the result within the slider's
    // range.
    const double points = payload->points ? *payload->points + shot->CDL.plValue.luma * kPrinterPointsPerUnit : 0.0;
    luma.value = static_cast<float>(std::clamp(points, static_cast<double>(luma.min), static_cast<double>(luma.max)));
    // Posts the message a moved control sends, so the change takes the same way into the grade and
    // the history. The slider value has to be in the UI state before this message is handled.
    PostTo(Target_App, msg::GradeViewUIStateChangedFromUI{UIValueID::kPrinterLightFirst});
}

void AppGeneralControl::GradingByMouse(uievent::GradingByMouse* payload) { HandleGradingByMouse(*payload); }

void AppGeneralControl::HandleGradingByMouse(const uievent::GradingByMouse& gesture) {
    UIState& ui = getUIState();
    // A release does not look at the active shot: the gesture knows its own, so it is closed even
    // when no shot is active any more.
    if (!gesture.begin) {
        EndGesture(*this);
        return;
    }
    Shot* shot = ActiveShot(*this);
    if (!shot) {
        if (ui.timeline.activeShotUuid)
            Log()->error("gradeView: Current shot UUID is invalid: {}", *ui.timeline.activeShotUuid);
        return;
    }
    // A press while a gesture is open means its release was lost: that
    // gesture is recorded and a new one starts.
    if (ui.mouseGradingStart) EndGesture(*this);
    BeginGesture(*this, *shot);
}

// ---- Colour tune ---------------------------------------------------------------------------------------------------

void AppGeneralControl::OpenColorTune(uievent::OpenColorTune* payload) {
    UIState& ui = getUIState();
    if (ui.colorTune) Log()->error("OpenColorTune while uistate.colorTune has value");
    // A shot named in the request wins over the active one, so the popup may grade a shot that is
    // not active. The tile selection and the close handler therefore go by the popup's own
    // shotUuid.
    const std::optional<std::string> uuid = payload->shotUuid ? payload->shotUuid : ui.timeline.activeShotUuid;
    if (!uuid) {
        Log()->error("OpenColorTune without active shot");
        ShowRefusal(*this, "To perform Color Tune, either import media or open an existing project.",
                    "To perform Color Tune, please select a shot on the timeline.");
        return;
    }
    Shot* shot = getProjectState().findShotByUUID(*uuid);
    if (!shot) {
        Log()->error("Recoverable assertion failed: {}, condition: {} in {}:{}", "No shot found for uuid " + *uuid,
                     "shot", "app-context/App_GeneralControl", __LINE__);
        return;
    }
    auto frame = getSourceFrame(*shot, payload->size);
    if (!frame) {
        Log()->error("Recoverable assertion failed: {}, condition: {} in {}:{}", "Can't get media frame for " + *uuid,
                     "mediaFrame", "app-context/App_GeneralControl", __LINE__);
        return;
    }
    // Built on the side and moved into the UI state at the end. The returns above happen before
    // that, so a failed request leaves the present colour-tune state alone.
    UIState::ColorTune tune;
    tune.mediaFrame = std::move(frame);
    // The strip opens on the exposure steps around the shot's own grade, its
    // middle tile (the grade itself) selected, so the viewer keeps the grade.
    SetColorTuneVariations(tune, ShotVariationType::Exposure, shot->CDL);
    // Kept so that cancelling can put the CDL back to what it was on opening.
    tune.initialCDL = shot->CDL;
    tune.shotUuid = shot->uuid;
    // openColorTuneFn takes no arguments, so the tiles, the frame and the shot have to be in the
    // UI state before it is called.
    ui.colorTune = std::move(tune);
    getAppToUI()->openColorTuneFn();
}

void AppGeneralControl::ColorTunePreviewImageRenderCompleted(
    std::shared_ptr<msg::ColorTunePreviewImageRenderCompleted> payload) {
    // A tile may arrive after the popup closed (its channel is then unbound).
    if (payload) CallIfBound(getAppToUI()->colorTunePreviewImageFn, *payload);
}

// The four navigation requests test two separate things: that a colour tune is open, and that the
// popup has bound its callback. Either may be untrue when a key press arrives late, and the
// request is then dropped.
void AppGeneralControl::ColortuneSelectNext(uievent::ColortuneSelectNext*) {
    if (getUIState().colorTune) CallIfBound(getAppToUI()->colorTuneSelectNextFn);
}
void AppGeneralControl::ColortuneSelectPrevious(uievent::ColortuneSelectPrevious*) {
    if (getUIState().colorTune) CallIfBound(getAppToUI()->colorTuneSelectPreviousFn);
}
void AppGeneralControl::ColortuneNextGroup(uievent::ColortuneNextGroup*) {
    if (getUIState().colorTune) CallIfBound(getAppToUI()->colorTuneNextGroupFn);
}
void AppGeneralControl::ColortunePreviousGroup(uievent::ColortunePreviousGroup*) {
    if (getUIState().colorTune) CallIfBound(getAppToUI()->colorTunePreviousGroupFn);
}

void AppGeneralControl::SelectColorTunePreviewImage(uievent::SelectColorTunePreviewImage* payload) {
    UIState& ui = getUIState();
    if (!ui.colorTune) {
        Log()->error("Recoverable assertion failed: {} in {}:{}", "getUIState()->colorTune",
                     "app-context/App_GeneralControl", __LINE__);
        return;
    }
    // The index comes from the popup; one outside its tiles is never used.
    if (payload->index < 0 || payload->index >= static_cast<int>(ui.colorTune->variations.size())) {
        Log()->error("Colour tune tile {} out of range", payload->index);
        return;
    }
    // Only the index changes; the shot's stored grade is written when the popup is accepted. The
    // close handler uses this index without a range test of its own, so the check above has to
    // stay in front of it.
    ui.colorTune->selectedIndex = payload->index;
    const std::string& shotUuid = ui.colorTune->shotUuid;
    // Has to follow the new index, since the call names only the shot and the chosen tile is known
    // from the UI state.
    getAppToUI()->refreshShotImageFn(shotUuid);
    requestPlayerUpdate(0);
    // The grade view shows the active shot: a tile of another shot's popup
    // must not reach it, or the next control touch would grade the active
    // shot with it.
    if (ui.timeline.activeShotUuid == shotUuid)
        updateGradeViewUIStateAndUIWithCDL(ui.colorTune->variations[static_cast<std::size_t>(payload->index)].cdl);
}

void AppGeneralControl::CloseColorTune(uievent::CloseColorTune* payload) { HandleCloseColorTune(*payload); }

// Ends the popup in one of two ways: accepting writes the chosen tile's CDL as a recorded change,
// cancelling restores the CDL from opening without a history entry. In both cases the look
// parameters and the intensity stay as the shot has them.
void AppGeneralControl::HandleCloseColorTune(const uievent::CloseColorTune& request) {
    UIState& ui = getUIState();
    if (!ui.colorTune) {
        Log()->error("Recoverable assertion failed: {} in {}:{}", "getUIState()->colorTune",
                     "app-context/App_GeneralControl", __LINE__);
        return;
    }
    // The result belongs to the shot the popup was opened for, whichever shot
    // is active now.
    const std::string shotUuid = ui.colorTune->shotUuid;
    Shot* shot = getProjectState().findShotByUUID(shotUuid);
    if (!shot) {
        Log()->error("Active shot uuid not found {}", shotUuid);
        // The state is dropped although there is nothing left to grade; otherwise the popup would
        // still count as open at the next request.
        ui.colorTune.reset();
        return;
    }
    const GradingParams before = GradeOf(*shot, true, true);
    GradingParams after = before;
    if (request.accept) {
        after.cdl = ui.colorTune->variations[static_cast<std::size_t>(ui.colorTune->selectedIndex)].cdl;
        // The order matters on both sides: the tile has to be read before the state is dropped,
        // and the state has to be gone before the grade is applied, so that a redraw caused by the
        // change does not find a popup still previewing.
        ui.colorTune.reset();
        // Accepting the middle tile, which is the shot's own grade, leaves both grades equal and
        // makes no undo step.
        if (!(after == before)) RecordGrade(*this, before, after, shotUuid, true);
    } else {
        // Cancelling cannot work without the CDL from opening, which OpenColorTune sets before it
        // stores the state.
        VXAI_ASSERT_MSG(ui.colorTune->initialCDL, "getUIState()->colorTune->initialCDL");
        after.cdl = *ui.colorTune->initialCDL;
        ui.colorTune.reset();
        // A default grade stands in for the old one, because this call asks for no history entry
        // that would need it.
        RecordGrade(*this, GradingParams{}, after, shotUuid, false);
    }
    // The viewer showed a previewed tile: it shows the shot's own grade again,
    // also when nothing changed or the popup's shot is not the active one.
    getAppToUI()->refreshShotImageFn(shotUuid);
    requestPlayerUpdate(0);
}

// ---- Look-building popup -------------------------------------------------------------------------------------------

void AppGeneralControl::OpenChromaloomPopup(uievent::OpenChromaloomPopup* payload) {
    UIState& ui = getUIState();
    if (ui.cmPopup) Log()->error("OpenChromaloom while uistate.chromaloom has value");
    // The popup grades the active shot: a request left from a shot no longer
    // active (the timeline lost it meanwhile) opens nothing.
    if (ui.timeline.activeShotUuid != payload->shotUuid) {
        Log()->warn("The look-building popup of shot {} was not opened: it is not the active shot", payload->shotUuid);
        return;
    }
    Shot* shot = getProjectState().findShotByUUID(payload->shotUuid);
    if (!shot) {
        Log()->error("Recoverable assertion failed: {}, condition: {} in {}:{}",
                     "No shot found for uuid " + payload->shotUuid, "shot", "app-context/App_GeneralControl",
                     __LINE__);
        return;
    }
    auto frame = getSourceFrame(*shot, payload->size);
    if (!frame) {
        Log()->error("Recoverable assertion failed: {}, condition: {} in {}:{}",
                     "Can't get media frame for " + payload->shotUuid, "mediaFrame",
                     "app-context/App_GeneralControl", __LINE__);
        return;
    }
    // Releases a popup state left open, together with its frame, before the new one is stored.
    ui.cmPopup.reset();
    ui.cmPopup = UIState::ChromaloomPopup{std::move(frame)};
    getAppToUI()->openChromaloomPopupFn(payload->kind);
}

void AppGeneralControl::CloseChromaloomPopup(uievent::CloseChromaloomPopup*) {
    if (!getUIState().cmPopup)
        Log()->error("Recoverable assertion failed: {} in {}:{}", "getUIState()->cmPopup",
                     "app-context/App_GeneralControl", __LINE__);
    // Resetting an empty optional does nothing, so a second close is logged and has no other
    // effect.
    getUIState().cmPopup.reset();
}

void AppGeneralControl::ChromaloomPreviewImageRenderCompleted(
    std::shared_ptr<msg::ChromaloomPreviewImageRenderCompleted> payload) {
    // A picture that finishes after the popup was closed is dropped here; CallIfBound covers a
    // popup that has not bound its channel.
    if (payload && getUIState().cmPopup) CallIfBound(getAppToUI()->chromaloomPreviewImageFn, *payload);
}

// The same rule as for the colour tune: these four requests reach the popup only while its state
// exists and its callback is bound.
void AppGeneralControl::ChromaloomPopupSelectNext(uievent::ChromaloomPopupSelectNext*) {
    if (getUIState().cmPopup) CallIfBound(getAppToUI()->chromaloomPopupSelectNextFn);
}
void AppGeneralControl::ChromaloomPopupSelectPrevious(uievent::ChromaloomPopupSelectPrevious*) {
    if (getUIState().cmPopup) CallIfBound(getAppToUI()->chromaloomPopupSelectPreviousFn);
}
void AppGeneralControl::ChromaloomPopupNextGroup(uievent::ChromaloomPopupNextGroup*) {
    if (getUIState().cmPopup) CallIfBound(getAppToUI()->chromaloomPopupNextGroupFn);
}
void AppGeneralControl::ChromaloomPopupPreviousGroup(uievent::ChromaloomPopupPreviousGroup*) {
    if (getUIState().cmPopup) CallIfBound(getAppToUI()->chromaloomPopupPreviousGroupFn);
}

// ---- Seams ---------------------------------------------------------------------------------------------------------

void AppGeneralControl::requestPlayerUpdate(int request) {
    // Until the player system is registered there is nothing to redraw.
    if (auto* player = dynamic_cast<App_Player*>(getPlayer())) player->requestUpdate(static_cast<UpdateRequest>(request));
}

// Reads the shot's source picture at the wanted size and wraps it for shared ownership. Null means
// that there is no render controller or that the read failed; both popups then refuse to open.
std::shared_ptr<MediaEngine::Frame> AppGeneralControl::getSourceFrame(const Shot& shot, glm::ivec2 size) {
    RenderController* render = getRenderController();
    if (!render) return nullptr;
    std::optional<gpu::Texture> texture = render->readShotSourceFrame(shot, getProjectState(), size);
    if (!texture) return nullptr;
    auto frame = std::make_shared<MediaEngine::Frame>();
    frame->texture = std::move(texture);
    return frame;
}

// ---- Grading on selections -----------------------------------------------------------------------------------------

namespace {

constexpr const char* kApplyEmpty = "To Apply Grading, either import media or open an existing project.";
constexpr const char* kApplySelect = "To Apply Grading, please select a shot on the timeline.";
constexpr const char* kMatchEmpty = "To perform AI Match, either import media or open an existing project.";
constexpr const char* kMatchSelect = "To perform AI Match, please select a shot on the timeline.";
constexpr const char* kBalanceEmpty = "To perform Balance, either import media or open an existing project.";
constexpr const char* kBalanceSelect = "To perform Balance, please select a shot on the timeline.";

// Splits a menu modifier into which shots it means and what is done with them, so the request
// handler needs one lookup of shots and one switch over five actions.
struct ModifierRoute {
    SelectionType shots;
    enum Action { Grade, Balance, Match, Reset, AutoBalance } action;
};

// Empty for a modifier that is not a plain pair of shots and action. The two version-strip
// modifiers are such cases and are handled before this is asked.
std::optional<ModifierRoute> RouteOf(GradingModifier m) {
    using M = GradingModifier;
    using S = SelectionType;
    switch (m) {
        case M::ApplyToAll: return ModifierRoute{S::kAllShots, ModifierRoute::Grade};
        case M::ApplyToScene: return ModifierRoute{S::kActiveScene, ModifierRoute::Grade};
        case M::ApplyToSelected: return ModifierRoute{S::kSelectedShots, ModifierRoute::Grade};
        case M::BalanceAll: return ModifierRoute{S::kAllShots, ModifierRoute::Balance};
        case M::BalanceScene: return ModifierRoute{S::kActiveScene, ModifierRoute::Balance};
        case M::BalanceSelected: return ModifierRoute{S::kSelectedShots, ModifierRoute::Balance};
        case M::MatchAll: return ModifierRoute{S::kAllShots, ModifierRoute::Match};
        case M::MatchScene: return ModifierRoute{S::kActiveScene, ModifierRoute::Match};
        case M::MatchSelected: return ModifierRoute{S::kSelectedShots, ModifierRoute::Match};
        case M::ResetAll: return ModifierRoute{S::kAllShots, ModifierRoute::Reset};
        case M::ResetSelected: return ModifierRoute{S::kSelectedShots, ModifierRoute::Reset};
        case M::ResetActiveShot: return ModifierRoute{S::kActiveShot, ModifierRoute::Reset};
        case M::ResetScene: return ModifierRoute{S::kActiveScene, ModifierRoute::Reset};
        case M::AutoBalanceAll: return ModifierRoute{S::kAllShots, ModifierRoute::AutoBalance};
        case M::AutoBalanceScene: return ModifierRoute{S::kActiveScene, ModifierRoute::AutoBalance};
        case M::AutoBalanceSelected: return ModifierRoute{S::kSelectedShots, ModifierRoute::AutoBalance};
        default: return std::nullopt;
    }
}

}  // namespace

void AppGeneralControl::GradingModifierRequest(uievent::GradingModifierRequest* payload) {
    UIState& ui = getUIState();
    if (payload->modifier == GradingModifier::CloseVersions) {
        ui.player.matchListVisibleRequested = false;
        getAppToUI()->showVersionStripFn(false);
        return;
    }
    if (payload->modifier == GradingModifier::ShowVersions) {
        // The wish is stored even if the strip cannot be shown now because the active shot has no
        // versions; only the facade call depends on them.
        ui.player.matchListVisibleRequested = true;
        const Shot* active = ActiveShot(*this);
        if (active && ShotHasAttachedVersions(active)) getAppToUI()->showVersionStripFn(true);
        return;
    }
    const auto route = RouteOf(payload->modifier);
    if (!route) {
        Log()->info("Implement GradingModifierRequest: {} ", static_cast<int>(payload->modifier));
        return;
    }
    // An empty list is passed on on purpose: grading, balancing and matching answer it with a
    // message for the user, a reset ignores it.
    const std::vector<std::string> shots = GetShots(route->shots);
    switch (route->action) {
        case ModifierRoute::Grade: GradeSelectedShots(shots, true, true); break;
        case ModifierRoute::Balance: BalanceSelectedShots(shots); break;
        case ModifierRoute::Match: MatchSelectedShots(shots); break;
        case ModifierRoute::Reset: ResetSelectedShots(shots, true, true); break;
        case ModifierRoute::AutoBalance: AutoBalanceSelectedShots(shots); break;
    }
}

void AppGeneralControl::GradeSelectedShots(const std::vector<std::string>& shots, bool withCdl, bool withLook) {
    // Tested before the reference is fetched, so a user with no shot to grade is told about the
    // shot rather than about the reference.
    if (shots.empty()) {
        ShowRefusal(*this, kApplyEmpty, kApplySelect);
        return;
    }
    // A missing reference has already been reported by the call itself, so nothing more is said
    // here.
    if (auto grade = getGradingParamFromReference()) GradeSelectedShots(shots, *grade, withCdl, withLook);
}

void AppGeneralControl::GradeSelectedShots(const std::vector<std::string>& shots, const GradingParams& params,
                                           bool withCdl, bool withLook) {
    if (shots.empty()) {
        ShowRefusal(*this, kApplyEmpty, kApplySelect);
        return;
    }
    // Edits a copy and hands both timelines to the history, so a grade applied to many shots is
    // undone in one step.
    const Timeline before = getProjectState().timeline;
    Timeline after = before;
    bool changed = false;
    for (const std::string& uuid : shots) {
        Shot* shot = GetShot(uuid, after);
        if (!shot) continue;
        // Writes only what differs. Applying a grade to shots that already have it leaves
        // `changed` false, and no history entry is made.
        if (withCdl && !(shot->CDL == params.cdl)) {
            shot->CDL = params.cdl;
            changed = true;
        }
        // Look parameters and intensity are treated as one value: if either differs, both are
        // written.
        if (withLook && !(shot->cmParam == params.cmParams && shot->showLookIntensity == params.showLookIntensity)) {
            shot->cmParam = params.cmParams;
            shot->showLookIntensity = params.showLookIntensity;
            changed = true;
        }
    }
    if (changed)
        cmd_history::ModifyTimeline(*this, before, after, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                    getUIState().timeline.activeShotUuid, true, "Apply Grading");
}

void AppGeneralControl::ResetSelectedShots(const std::vector<std::string>& shots, bool resetCdl, bool resetLook) {
    // Returns without a message, unlike grading, balancing and matching.
    if (shots.empty()) return;
    UIState& ui = getUIState();
    const Timeline before = getProjectState().timeline;
    Timeline after = before;
    for (const std::string& uuid : shots) {
        Shot* shot = GetShot(uuid, after);
        if (!shot) continue;
        // The two flags reset the halves of a grade separately: the CDL to its identity, the look
        // to empty parameters at an intensity of 1.
        if (resetCdl) shot->CDL = CDLValue::identity();
        if (resetLook) {
            shot->cmParam = CMParams{};
            shot->showLookIntensity = 1.0f;
        }
    }
    // The tools are reset along with the grades but stay switched on or off as they were: the
    // exposure tool loses its drawn selection, and the new matching region takes over nothing but
    // its enabled flag.
    ExposureParams exposure = ui.exposure;
    exposure.selectionMin.reset();
    exposure.selectionMax.reset();
    MatchingRegionParams region;
    region.enabled = ui.matchingRegion.enabled;
    // The old and new tool states go into the same entry as the timeline, so grades and drawn
    // regions form one step. There is no test for a difference, so a reset is passed on even if
    // the shots were already neutral.
    cmd_history::ModifyTimeline(*this, before, after, ui.exposure, exposure, ui.matchingRegion, region,
                                ui.timeline.activeShotUuid, false, "Reset Grading");
}

void AppGeneralControl::BalanceSelectedShots(const std::vector<std::string>& shots) {
    if (shots.empty()) {
        ShowRefusal(*this, kBalanceEmpty, kBalanceSelect);
        return;
    }
    // The shots are only named here; the work is done by the frame-analysis target after this
    // handler has returned.
    PostTo(Target_FrameAnalysis, uievent::BalanceShots{shots});
}

void AppGeneralControl::AutoBalanceSelectedShots(const std::vector<std::string>& shots) {
    if (shots.empty()) {
        ShowRefusal(*this, kBalanceEmpty, kBalanceSelect);
        return;
    }
    PostTo(Target_FrameAnalysis, uievent::AutoBalanceShots{shots});
}

void AppGeneralControl::MatchSelectedShots(const std::vector<std::string>& shots) {
    if (shots.empty()) {
        ShowRefusal(*this, kMatchEmpty, kMatchSelect);
        return;
    }
    // Match pressed right after the reference was set (R, then A) waits for
    // the reference instead of answering that there is none.
    if (!GetX01UUID(std::nullopt, &getUIState()) && ReferenceTaskRunning()) {
        // There is room for one waiting match: pressing again before the reference is ready
        // replaces the earlier list.
        _matchOnceReferenced = shots;
        return;
    }
    // A match that can go out now supersedes the waiting one, which would otherwise run later with
    // an outdated list of shots.
    _matchOnceReferenced.reset();
    postMatch(shots);
}

void AppGeneralControl::postMatch(const std::vector<std::string>& shots) {
    // The region is read from the UI state when the message is posted and travels with it, so a
    // region drawn afterwards does not affect this match.
    PostTo(Target_FrameAnalysis, uievent::MatchMultipleFrameWithReference{shots, std::nullopt, getUIState().matchingRegion});
}

void AppGeneralControl::ApplyReferenceToShots(uievent::ApplyReferenceToShots*) {
    // The reference is asked for first here, so without one the user sees the message about the
    // reference; an empty selection is answered by GradeSelectedShots.
    const auto grade = getGradingParamFromReference();
    if (!grade) return;
    GradeSelectedShots(GetShots(SelectionType::kSelectedShots), *grade, true, true);
}

void AppGeneralControl::MatchWithVersions(uievent::MatchWithVersions*) {
    PostTo(Target_FrameAnalysis, uievent::MatchWithVersions{getUIState().matchingRegion});
}

void AppGeneralControl::MatchingModeChange(uievent::MatchingModeChange* payload) {
    getUIState().matchingMode = static_cast<std::int32_t>(payload->mode);
}

// ---- Reference grading ---------------------------------------------------------------------------------------------

RefData* AppGeneralControl::getReferenceData() {
    // The pointer leads into the UI state and is null without a reference. setReferenceData
    // replaces or removes what it points to, so it should not be kept across such a call.
    auto& ref = getUIState().refData;
    return ref ? &*ref : nullptr;
}

// Takes the contents of `data` by moving them out, so the caller's object must not be read
// afterwards. Null removes the reference.
void AppGeneralControl::setReferenceData(RefData* data) {
    ++_referenceTicket;  // a preview asked for the reference before is late now
    UIState& ui = getUIState();
    auto& ref = ui.refData;
    // Cleared before anything else, so the old picture is gone also when the new reference brings
    // no texture or there is no GPU context.
    ui.referenceImage.reset();
    if (!data) {
        ref.reset();
        return;
    }
    if (ref)
        *ref = std::move(*data);
    else
        ref.emplace(std::move(*data));
    gpu::Context* gpu = getGpuContext();
    // The UI state gets a texture of its own, separate from the one inside the reference data.
    if (ref->gradedTexture && gpu) ui.referenceImage = ref->gradedTexture->clone(*gpu);
}

namespace {
// The reference's blend becomes the look intensity. Frame position and version stay empty, since
// they belong to a shot and not to a reference.
GradingParams GradeOfReference(const RefCreateParams& params) {
    GradingParams grade;
    grade.cdl = params.cdl;
    grade.showLookIntensity = params.blend;
    grade.cmParams = params.cmParams;
    return grade;
}
}  // namespace

// Shows the message about the missing reference itself, so a caller only has to stop on an empty
// result and must not report it again.
std::optional<GradingParams> AppGeneralControl::getGradingParamFromReference() {
    const RefData* ref = getReferenceData();
    if (!ref) {
        MessageBoxPars box;
        box.title = kUnableToRunAction;
        box.text =
            "To Apply Grading, either press the button below to set the current shot as reference or go to the "
            "library and double-click on an image you'd like to use as reference.";
        box.icon = 1;
        getUI()->showMessageBox(box);
        return std::nullopt;
    }
    return GradeOfReference(ref->params);
}

void AppGeneralControl::ReferencePasteGrading(uievent::ReferencePasteGrading* payload) {
    std::optional<GradingParams> grade;
    // A UUID names a look in the cache, no UUID means the current reference. A named look that
    // cannot be used ends in the log line below, while a missing reference also shows a message.
    if (payload->uuid) {
        if (LUTCache* cache = getLUTCache()) {
            if (const auto doc = cache->docForLUTWithUID(*payload->uuid, LUTType::ShowLook)) {
                const X01Doc withRecord = WithReferenceRecord(*doc);
                // Without a reference record the look has no CDL of its own, and pasting would
                // overwrite the CDL of the shots with a default one.
                if (withRecord.refData()) grade = GradeOfLook(withRecord);
            }
        }
    } else {
        grade = getGradingParamFromReference();
    }
    if (!grade) {
        Log()->warn("Grading not found for AiRef");
        return;
    }
    const auto shots = GetShots(payload->selection);
    // The test keeps an empty selection silent; GradeSelectedShots would answer it with a message.
    if (!shots.empty()) GradeSelectedShots(shots, *grade, true, true);
}

void AppGeneralControl::ReferenceChangeRequest(msg::ReferenceChangeRequest* payload) {
    auto& view = getUIState().neuralLookView;
    // A reference to one of two fields, so the assignment below changes either the active
    // reference or the active look, and the button state at the end follows the same field.
    auto& active = payload->isReference ? view.activeReference : view.activeShowLook;
    active = payload->uuid;
    // Comes after the assignment, because listeners are told only which of the two changed and
    // have to find the new value in the UI state.
    getAppToUI()->activeLookChanged.notify(payload->isReference);
    if (payload->isReference)
        getAppToUI()->referenceActionsEnabledFn(active.has_value());
    else
        getAppToUI()->showLookActionsEnabledFn(active.has_value());
}

// ---- Exposure and matching-region tools ----------------------------------------------------------------------------

void AppGeneralControl::onExposureUpdated(const ExposureParams& exposure) {
    getAppToUI()->exposureParamsFn(exposure);
    // A refused request passes the recorded state itself to this method, which then merely shows
    // it again and assigns it to itself.
    getUIState().exposure = exposure;
}

void AppGeneralControl::onUpdateMatchingRegion(const MatchingRegionParams& region) {
    getAppToUI()->matchingRegionParamsFn(region);
    UIState& ui = getUIState();
    ui.matchingRegion = region;
    // The two viewer tools exclude each other: switching the matching region on switches the
    // exposure tool off in the UI state. Switching it off leaves the exposure tool alone.
    if (region.enabled) ui.exposure.enabled = false;
}

void AppGeneralControl::ExposureUpdated(const msg::ExposureUpdated* payload) { onExposureUpdated(payload->exposure); }

void AppGeneralControl::ExposureMatchingRegionUpdated(const msg::ExposureMatchingRegionUpdated* payload) {
    getAppToUI()->exposureParamsFn(payload->exposure);
    // Stored before the region is handled, since the region may override it. If both arrive
    // enabled, the exposure tool ends up off; in the opposite order it would be switched on again.
    getUIState().exposure = payload->exposure;
    onUpdateMatchingRegion(payload->region);
}

void AppGeneralControl::MediaPlayerExposureEnabled(uievent::MediaPlayerExposureEnabled* payload) {
    UIState& ui = getUIState();
    if (!ui.timeline.activeShotUuid) {
        ShowRefusal(*this, "To perform Auto Exposure, either import media or open an existing project.",
                    "To perform Auto Exposure, please select a shot on the timeline.");
        // The tool and its button are already on: they go back to the recorded state.
        onExposureUpdated(ui.exposure);
        getAppToUI()->exposureToolActiveFn(false);
        return;
    }
    ExposureParams after = ui.exposure;
    after.enabled = payload->enabled;
    // Switching the tool off also forgets the drawn selection, so the next use starts without one.
    if (!payload->enabled) {
        after.selectionMin.reset();
        after.selectionMax.reset();
    }
    // The empty grades and the empty shot list mean that only the state of the tool changes. The
    // completed search below fills them in, because it also writes a CDL.
    cmd_history::ChangeExposure(*this, ui.exposure, std::nullopt, after, std::nullopt, {}, true);
    getAppToUI()->exposureToolActiveFn(payload->enabled);
}

void AppGeneralControl::MediaPlayerExposureChangeCompleted(msg::MediaPlayerExposureChangeCompleted* payload) {
    // The ticket is tested before anything else is read, so a result that is no longer wanted
    // changes neither the tool nor a shot.
    if (!AcceptResult(BackgroundWork::ExposureSearch, payload->ticket, getProjectState(), "the exposure search"))
        return;
    // The result names its shot: one that is gone by now is dropped rather
    // than written to another shot.
    const Shot* shot = getProjectState().findShotByUUID(payload->shotUuid);
    if (!shot) {
        Log()->warn("Dropped an exposure result for the missing shot {}", payload->shotUuid);
        return;
    }
    // Taken without frame position and version, so the two grades differ in the CDL only.
    const GradingParams before = GradeOf(*shot, false, false);
    GradingParams after = before;
    after.cdl = payload->cdl;
    // Tool state and grade go into one command, so the selection and the exposure found for it
    // stay together. The sender of the result decides whether the step is recorded.
    cmd_history::ChangeExposure(*this, getUIState().exposure, before, payload->exposure, after, {shot->uuid},
                                payload->record);
}

void AppGeneralControl::MatchingRegionEnabled(uievent::MatchingRegionEnabled* payload) {
    UIState& ui = getUIState();
    // A refusal answers with the recorded state, which puts the tool and its
    // button back (they are already on when the request arrives).
    if (!ui.timeline.activeShotUuid) {
        ShowRefusal(*this, kMatchEmpty, kMatchSelect);
        onUpdateMatchingRegion(ui.matchingRegion);
        return;
    }
    // Tested after the active shot: with both lacking, the user is told about the shot first.
    if (!getReferenceData()) {
        MessageBoxPars box;
        box.title = kUnableToRunAction;
        box.text =
            "To perform AI Match, either press the button below to set the current shot as reference or go to the "
            "library and double-click on an image you'd like to use as reference.";
        box.icon = 1;
        getUI()->showMessageBox(box);
        onUpdateMatchingRegion(ui.matchingRegion);
        return;
    }
    // Starts from an empty region instead of the present one, so switching the tool on or off
    // discards regions drawn earlier.
    MatchingRegionParams after;
    after.enabled = payload->enabled;
    if (payload->enabled) {
        // The two corners of a centred box in normalised coordinates, from 0.25 to 0.75 in both
        // directions: half the width and half the height of the frame. Shot and reference start
        // with the same box.
        after.shotRegion = glm::vec4(0.25f, 0.25f, 0.75f, 0.75f);
        after.referenceRegion = glm::vec4(0.25f, 0.25f, 0.75f, 0.75f);
    }
    cmd_history::ChangeMatchingRegion(*this, ui.matchingRegion, after, true);
}

namespace {
std::optional<glm::vec4> RegionOf(const std::optional<uievent::RegionCorners>& corners) {
    if (!corners) return std::nullopt;
    // A corner that is not given falls back to the corner of the whole frame: with only the first
    // one at (0.2, 0.3) the region is (0.2, 0.3, 1, 1). This differs from a request with no
    // corners at all, which gives no region.
    const auto first = corners->first.value_or(std::pair{0.0f, 0.0f});
    const auto second = corners->second.value_or(std::pair{1.0f, 1.0f});
    const glm::vec4 r(first.first, first.second, second.first, second.second);
    // All four numbers are tested, because a single infinite or undefined coordinate would make
    // the whole region useless.
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.z) || !std::isfinite(r.w)) {
        Log()->error("Refused a matching region that is not a number");
        return std::nullopt;
    }
    return r;
}
}  // namespace

void AppGeneralControl::MatchingRegionShotChanged(uievent::MatchingRegionShotChanged* payload) {
    const auto r = RegionOf(payload->region);
    if (!r) return;
    // Starts from the present region, so the reference side and the enabled flag survive a change
    // of the shot side.
    MatchingRegionParams after = getUIState().matchingRegion;
    after.shotRegion = r;
    cmd_history::ChangeMatchingRegion(*this, getUIState().matchingRegion, after, true);
}

void AppGeneralControl::MatchingRegionRefChanged(uievent::MatchingRegionRefChanged* payload) {
    const auto r = RegionOf(payload->region);
    if (!r) return;
    // The mirror case: only the reference side is replaced.
    MatchingRegionParams after = getUIState().matchingRegion;
    after.referenceRegion = r;
    cmd_history::ChangeMatchingRegion(*this, getUIState().matchingRegion, after, true);
}

void AppGeneralControl::ActivateTool(uievent::ActivateTool* payload) {
    getAppToUI()->activateToolFn(payload->toolName, std::any(payload->parameters), payload->flag);
}

void AppGeneralControl::UpdateActiveToolParam(uievent::UpdateActiveToolParam* payload) {
    getAppToUI()->updateActiveToolParamFn(std::any(payload->parameters));
}

// ---- Player and viewer ---------------------------------------------------------------------------------------------

void AppGeneralControl::SkipTo(msg::SkipTo* payload) {
    UIState& ui = getUIState();
    if (!ui.timeline.activeShotUuid) return;
    Timeline& timeline = getProjectState().timeline;
    // Stays null for a direction other than 1 (next) or 0 (previous), and the return below then
    // ends the request.
    Shot* target = nullptr;
    if (payload->direction == 1) target = timeline.getNextShot(*ui.timeline.activeShotUuid);
    if (payload->direction == 0) target = timeline.getPreviousShot(*ui.timeline.activeShotUuid);
    // Position 0 asks the player for the first frame (3) and position 1 for the last (4); anything
    // else gives -1 and does nothing. Direction 0 with position 1 therefore goes to the last frame
    // of the previous shot.
    const int request = payload->position == 0 ? 3 : payload->position == 1 ? 4 : -1;
    Log()->info("trying to skip to {} shot : {} frame",
                payload->direction == 1 ? "next" : payload->direction == 0 ? "prev" : "",
                request == 3 ? "first" : request == 4 ? "last" : "");
    if (request < 0 || !target) return;
    Log()->debug("target shot: {}", target->uuid);
    ui.timeline.activeShotUuid = target->uuid;
    activeShotSelectionChanged_UpdateAffectedState(true, true);
    if (payload->resumePlaying) getAppToUI()->setPlayButtonFn(true);
    // Comes last, because the frame request names no shot: the active one must already be the
    // target, or the player would jump within the shot being left.
    requestPlayerUpdate(request);
}

void AppGeneralControl::MediaPlayerButtonClicked(uievent::MediaPlayerButtonClicked* payload) {
    // Buttons 2 and 3 are not expected here and are logged; button 1 goes to the next shot, 0 to
    // the previous one, and other numbers are ignored without a message.
    if (payload->button == 2 || payload->button == 3) {
        Log()->error("Recoverable assertion failed in {}:{}", "app-context/App_GeneralControl", __LINE__);
        return;
    }
    UIState& ui = getUIState();
    if ((payload->button != 0 && payload->button != 1) || !ui.timeline.activeShotUuid) return;
    Timeline& timeline = getProjectState().timeline;
    Shot* target = payload->button == 1 ? timeline.getNextShot(*ui.timeline.activeShotUuid)
                                        : timeline.getPreviousShot(*ui.timeline.activeShotUuid);
    if (!target) return;
    ui.timeline.activeShotUuid = target->uuid;
    // Only the active shot changes. Unlike SkipTo this asks for no particular frame and does not
    // touch the play button.
    activeShotSelectionChanged_UpdateAffectedState(true, true);
}

void AppGeneralControl::FindFrameMostSimilarToReferenceCompleted(msg::FindFrameMostSimilarToReferenceCompleted* payload) {
    if (!AcceptResult(BackgroundWork::MostSimilarSearch, payload->ticket, getProjectState(), "the similar-frame search"))
        return;
    Shot* shot = getProjectState().findShotByUUID(payload->shotUuid);
    if (!shot) return;
    // An index of -1 marks a new match that is added to the list; any other index names a match
    // already there, which is only shown again. With three matches, 0 to 2 just seek, while 3 or
    // -2 is dropped before the position changes.
    if (payload->existingIndex == -1) {
        shot->frameMostSimilar.push_back(payload->match);
    } else if (payload->existingIndex < 0 ||
               payload->existingIndex >= static_cast<std::int32_t>(shot->frameMostSimilar.size())) {
        // A record index from before the shot's list changed: stale.
        Log()->warn("Dropped a similar-frame result with the stale index {}", payload->existingIndex);
        return;
    }
    // The found time is also stored in the shot, so that a later click on it returns to this
    // frame.
    shot->normalizedTime = payload->match.timeStamp;
    getAppToUI()->seekRequested.notify(payload->match.timeStamp);
}

// Moves the active shot and the viewer to a found time. Without a shot UUID the result is taken
// for whichever shot is active. With no active shot the viewer still seeks, and the null result
// tells the caller that there is no shot to write to.
Shot* AppGeneralControl::seekActiveShot(float time, const std::optional<std::string>& shotUuid, const char* what) {
    // The search ran for one shot; a result that arrives after another shot
    // became active is dropped.
    if (shotUuid && getUIState().timeline.activeShotUuid != shotUuid) {
        Log()->warn("Dropped a {} result for {}, no longer the active shot", what, *shotUuid);
        return nullptr;
    }
    Shot* shot = ActiveShot(*this);
    if (shot) shot->normalizedTime = time;
    getAppToUI()->seekRequested.notify(time);
    return shot;
}

void AppGeneralControl::FindFrameDarkestBrightestCompleted(msg::FindFrameDarkestBrightestCompleted* payload) {
    Shot* shot = seekActiveShot(payload->time, payload->shotUuid, "darkest/brightest");
    // The two frames are stored only as a pair, so a search that found just one leaves both
    // earlier values in place.
    if (shot && payload->darkest && payload->brightest) {
        shot->darkestFrame = payload->darkest;
        shot->brightestFrame = payload->brightest;
    }
}

void AppGeneralControl::ShowShotFrame(msg::ShowShotFrame* payload) {
    seekActiveShot(payload->time, payload->shotUuid, "found frame");
}

void AppGeneralControl::UpdateShotWithNormalizedTime(uievent::UpdateShotWithNormalizedTime* payload) {
    if (Shot* shot = ActiveShot(*this)) shot->normalizedTime = payload->time;
}

void AppGeneralControl::MediaPlayerDisplayModeChanged(uievent::MediaPlayerDisplayModeChanged* payload) {
    AppToUI& facade = *getAppToUI();
    // The layout is changed only if the facade allows the mode at the moment; the test stands in
    // front of all changes, so state and viewer stay in step.
    if (!facade.isDisplayModeEnabledFn(payload->mode)) return;
    getUIState().player.setLayout(payload->mode);
    facade.setViewerDisplayModeFn(payload->mode);
    requestPlayerUpdate(0);
    // The mode button is set only when the request asks for it.
    if (payload->syncMatchControl) facade.setDisplayModeButtonFn(payload->mode);
}

void AppGeneralControl::MediaPlayerPreviewChanged(uievent::MediaPlayerPreviewChanged* payload) {
    getUIState().player.setPreviewView(payload->view);
    requestPlayerUpdate(0);
    if (payload->fromMenu)
        getAppToUI()->playerPreviewViewFn(payload->view);
    else
        getAppToUI()->previewViewChangedFn(payload->view);
}

void AppGeneralControl::ChangeReferencePreviewMode(uievent::ChangeReferencePreviewMode* payload) {
    getUIState().neuralLookView.referencePreviewFlags = payload->mode;
    PurgeShowLooks(PurgeStrategy::All, true);
}

void AppGeneralControl::ChangePlayerPreviewMode(uievent::ChangePlayerPreviewMode* payload) {
    getUIState().player.previewFlags = payload->mode;
    requestPlayerUpdate(0);
}

void AppGeneralControl::RefreshCurrentFrame(uievent::RefreshCurrentFrame*) { requestPlayerUpdate(0); }

void AppGeneralControl::ScopeChanged(uievent::ScopeChanged* payload) {
    // Scope state and active scope are replaced together in one assignment, so the redraw below
    // never sees a mix of old and new.
    getUIState().scope = {payload->scopeState, payload->activeScope};
    requestPlayerUpdate(0);
}

void AppGeneralControl::ScopePaneSizeChange(uievent::ScopePaneSizeChange* payload) {
    getUIState().scopePaneSize = payload->size;
}

void AppGeneralControl::ShowTabRequest(uievent::ShowTabRequest* payload) { getAppToUI()->showTabFn(payload->tab); }

void AppGeneralControl::ShotImageRenderCompleted(msg::ShotImageRenderCompleted* payload) {
    // The render controller's picture cache takes the picture; the timeline
    // then asks for it again and gets it.
    if (RenderController* render = getRenderController())
        render->cacheRenderedShotImage(payload->shotUUID, payload->content);
    getAppToUI()->refreshShotImageFn(payload->shotUUID);
}

namespace {
// The file browser is shown the folder that holds `path`: a file is never
// opened (a project may name any file, a launcher among them).
void Reveal(AppToUI& facade, const std::filesystem::path& path) {
    // With an error code the file-system calls do not throw: a path that cannot be examined counts
    // as not existing, and nothing is opened.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    facade.openInFinderFn(std::filesystem::is_directory(path, ec) ? path : path.parent_path());
}
}  // namespace

void AppGeneralControl::OpenFileLocation(uievent::OpenFileLocation* payload) { Reveal(*getAppToUI(), payload->path); }

void AppGeneralControl::OpenUUIDLocation(uievent::OpenUUIDLocation* payload) {
    if (!payload->uuid) return;
    const Shot* shot = getProjectState().findShotByUUID(*payload->uuid);
    // The UUID is tried as a shot first. A shot that names an asset ends the search here, even if
    // that asset is not in the project; otherwise the UUID is looked up among the looks.
    if (shot && shot->assetUUID) {
        if (const Asset* asset = getProjectState().findAssetByUUID(*shot->assetUUID))
            Reveal(*getAppToUI(), asset->getPath());
        return;
    }
    LUTCache* cache = getLUTCache();
    if (!cache) return;
    const auto doc = cache->docForLUTWithUID(*payload->uuid, LUTType::ShowLook);
    // A look without a source path has no folder to show, so the request ends quietly.
    if (doc && doc->srcURL) Reveal(*getAppToUI(), *doc->srcURL);
}

// ---- Frame export --------------------------------------------------------------------------------------------------

void AppGeneralControl::ExportAsPng(uievent::ExportAsPng* payload) {
    const Shot* shot = ActiveShot(*this);
    gpu::Context* gpu = getGpuContext();
    LUTCache* cache = getLUTCache();
    // Null if any link of the chain is lacking: no active shot, a shot without an asset, or an
    // asset that is not in the project. The test below reports them together with a missing GPU
    // context or cache.
    const Asset* asset = shot && shot->assetUUID ? getProjectState().findAssetByUUID(*shot->assetUUID) : nullptr;
    if (!asset || !gpu || !cache) {
        Log()->error("Export as PNG: no active shot with media, or no GPU context");
        return;
    }
    // The frame the player shows, not the shot's remembered position.
    const Rational time = shot->timeRange.getTime(getUIState().player.normalizedTime);
    std::optional<gpu::Texture> frame = CreateReferenceImg(asset->getPath(), *gpu, time, std::nullopt, false);
    if (!frame) {
        Log()->error("Export as PNG: no frame of {} at {}", asset->getPath().string(), time.toDouble());
        return;
    }
    // The frame is either rotated (portrait with rotation on) or cropped to the set aspect, never
    // both. Scaling follows, and the colour pipeline runs last on the picture in its final shape.
    const auto& display = getPreferences().settings.displayColorPage;
    std::optional<gpu::Texture> shaped = display.arType == ImageAspectRatio::Portrait && display.rotate90
                                             ? Compute90RotatedTexture(*gpu, *frame)
                                             : gpu::ComputeCroppedImage(*gpu, *frame, static_cast<float>(display.arVal));
    const glm::ivec2 size = GetExportSize(display.arType, ExportQuality::HD);
    // A size with a zero side means that there is nothing to scale to, and the picture keeps the
    // size it has after shaping. The first test skips scaling when shaping itself failed.
    if (shaped && size.x * size.y != 0) shaped = gpu::ComputeRescaledImage(*gpu, *shaped, size);
    // Covers both steps above, since scaling stores its result in the same variable.
    if (!shaped) {
        Log()->error("Export as PNG: the frame could not be shaped to the project's aspect");
        return;
    }
    const auto pipeline = MakeColorPipelineStateObject(*cache, getProjectState(), *shot, std::nullopt);
    const std::unique_ptr<CPUImage> image = vxai::ApplyColorPipeline(*shaped, *gpu, *cache, pipeline);
    if (!image) {
        Log()->error("Export as PNG: the shot's colour pipeline failed");
        return;
    }
    // A failed write is shown to the user as well as logged, since it depends on the chosen path;
    // the earlier failures go to the log only.
    const auto written = image->writeToFile(payload->path.string(), OutputFormat{OutputImageFormat::Png{}});
    if (!written) {
        Log()->error("Export as PNG to {} failed: {}", payload->path.string(), written.error());
        SpawnMessageBox("Export Failed", "The frame could not be saved to " + payload->path.string() + ": " +
                                             written.error());
    }
}

// ---- Transforms ----------------------------------------------------------------------------------------------------

namespace {
// The selected shots in timeline order, then the active shot.
std::vector<std::string> IdtTargets(const Timeline& timeline, const std::optional<std::string>& active) {
    // An active shot that is also selected appears twice in the list. The callers assign the same
    // value again, so the repetition has no effect.
    std::vector<std::string> targets = GetSelectedShots(timeline);
    if (active) targets.push_back(*active);
    return targets;
}
}  // namespace

void AppGeneralControl::IdtChangedFromMediaPlayer(uievent::IdtChangedFromMediaPlayer* payload) {
    const auto& active = getUIState().timeline.activeShotUuid;
    // Both IDT requests edit a copy, so all target shots change in one history entry.
    const Timeline before = getProjectState().timeline;
    Timeline after = before;
    for (const std::string& uuid : IdtTargets(after, active))
        if (Shot* shot = GetShot(uuid, after)) shot->idtUUID = payload->idt;
    cmd_history::ModifyTimeline(*this, before, after, std::nullopt, std::nullopt, std::nullopt, std::nullopt, active,
                                true, "Change Idts");
}

void AppGeneralControl::IdtSetToAutomaticFromMediaPlayer(uievent::IdtSetToAutomaticFromMediaPlayer*) {
    const auto& active = getUIState().timeline.activeShotUuid;
    const Timeline before = getProjectState().timeline;
    Timeline after = before;
    // Becomes true with the first shot whose media is found. If no target has media, nothing is
    // recorded.
    bool any = false;
    for (const std::string& uuid : IdtTargets(after, active)) {
        Shot* shot = GetShot(uuid, after);
        if (!shot) continue;
        // A shot whose media is not in the project keeps its IDT: there is
        // nothing to detect it from.
        const Asset* asset = shot->assetUUID ? getProjectState().findAssetByUUID(*shot->assetUUID) : nullptr;
        if (!asset) {
            Log()->warn("Change Idts(Automatic): shot {} has no media in the project", shot->uuid);
            continue;
        }
        // Detected for each shot from its own media, so one request can leave the selected shots
        // with different IDTs.
        shot->idtUUID = asset->getDetectedIdt();
        any = true;
    }
    if (!any) return;
    cmd_history::ModifyTimeline(*this, before, after, std::nullopt, std::nullopt, std::nullopt, std::nullopt, active,
                                true, "Change Idts(Automatic)");
}

void AppGeneralControl::IdtChanged(uievent::IdtChanged* payload) {
    const Shot* shot = getProjectState().findShotByUUID(payload->shotUuid);
    if (!shot) return;
    // A shot without an IDT passes this test, because setting one explicitly is a change even
    // then.
    if (shot->idtUUID && *shot->idtUUID == payload->idt) return;
    // The old value goes over as an optional, so a shot that had no IDT can be told apart from one
    // that had another.
    cmd_history::ChangeIdt(*this, shot->idtUUID, payload->idt, shot->uuid, "Change IDT");
}

void AppGeneralControl::OdtChanged(uievent::OdtChanged* payload) {
    // The ODT belongs to the project and not to a shot, so neither the selection nor the active
    // shot plays a part.
    cmd_history::ChangeOdt(*this, getProjectState().odtUUID, payload->odt, "Change ODT");
}

}  // namespace vxai
