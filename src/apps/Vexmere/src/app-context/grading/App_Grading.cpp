/*
 * Turns the grade view's input messages into writes to the UI state. `doProcessMessage` picks a
 * handler by the payload's type; the handler refuses non-finite numbers, limits the rest to the
 * value's range and adds the id to a local `changed` list when there is something to report. The
 * ids are dispatched only after the handler has returned, so a receiver finds the new value
 * already in the UI state.
 */
#include "app-context/grading/App_Grading.h"

#include "app-context/context/AppContext.h"
#include "app-context/grading/ColorTuneConfig.h"
#include "app-context/context/UIState.h"
#include "app-context/events/GradingEvents.h"

#include "Shared/ColorWheelValue.h"
#include "Util/Log.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vxai {

bool GradeViewValuesDiffer(float a, float b) {
    const bool nanA = std::isnan(a), nanB = std::isnan(b);
    // A comparison with NaN is false, so without this test a value turning into NaN, or back from
    // it, would pass as unchanged. Two NaNs count as equal.
    if (nanA || nanB) return nanA != nanB;
    return std::fabs(a - b) > 1e-6f;
}

bool App_Grading::Register(AppContext* context) {
    return RegisterSystemOnce(context, Target_Grading, [] { return std::make_unique<App_Grading>(); });
}

namespace {

// The values a message really changed, for the general system.
using Changed = std::vector<UIValueID>;

bool Finite(float v) { return std::isfinite(v); }
bool Finite(const glm::vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
// One bad component is enough to refuse the whole vector.
bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A value that is not a number would pass every clamp and end in the saved
// grade, which could then no longer be read: such input is refused.
template <typename T>
bool RefuseNonFinite(const T& value, UIValueID id) {
    // Infinities are refused too, although a clamp would have bounded them.
    if (Finite(value)) return false;
    Log()->error("Refused a grade-view value that is not a number for {}", static_cast<int>(id));
    return true;
}

bool IsSlider(UIValueID id) {
    return std::ranges::find(ColorWheelSCPTKeys::v, id) != ColorWheelSCPTKeys::v.end();
}
bool IsPrinterLight(UIValueID id) {
    return std::ranges::find(PrinterLightsKeys::v, id) != PrinterLightsKeys::v.end();
}

void HandleValueChanged(UIState& ui, Changed& changed, const uievent::ValueChanged& in) {
    if (in.id == UIValueID::kShowLookIntensity) {
        if (RefuseNonFinite(in.value, in.id)) return;
        ui.showLookIntensity = std::clamp(in.value, 0.0f, 1.0f);
        // Reported without comparing it to the old intensity, unlike the sliders and printer
        // lights below.
        changed.push_back(in.id);
        return;
    }
    if (!IsSlider(in.id) && !IsPrinterLight(in.id)) {
        Log()->error("Invalid ColorWheelSCPTKeys or PrinterLightKeys: {}", static_cast<int>(in.id));
        return;
    }
    if (RefuseNonFinite(in.value, in.id)) return;
    // The id test above ensures that an id which is not a slider is a printer light, so it picks
    // the table as well.
    SliderValue& entry = IsSlider(in.id) ? ui.tab.sliders.at(in.id) : ui.printerLights.at(in.id);
    // Taken before the write, since `entry` refers to the stored value. The comparison uses the
    // clamped result: a slider already at its maximum and pushed further reports nothing.
    const float before = entry.value;
    entry.value = std::clamp(in.value, entry.min, entry.max);
    if (GradeViewValuesDiffer(before, entry.value)) changed.push_back(in.id);
}

// Turns a step into an absolute value and hands it to `HandleValueChanged`, which applies the
// limits and the reporting. From a stored 2, with room below the maximum, two waiting steps of 1
// end at 4, because the second reads what the first wrote.
void HandleValueStepped(UIState& ui, Changed& changed, const uievent::ValueStepped& in) {
    if (!IsPrinterLight(in.id)) {
        Log()->error("Invalid PrinterLightKeys: {}", static_cast<int>(in.id));
        return;
    }
    if (RefuseNonFinite(in.step, in.id)) return;
    const SliderValue& entry = ui.printerLights.at(in.id);
    // The sum is checked for finiteness again there, which covers two finite numbers that overflow
    // when added.
    HandleValueChanged(ui, changed, uievent::ValueChanged{in.id, entry.value + in.step});
}

void HandleColorWheelChanged(UIState& ui, Changed& changed, const uievent::ColorWheelChanged& in) {
    auto& wheel = ui.tab.wheels.at(in.id);
    // Both inputs are checked before the first write, so a bad position cannot leave a new master
    // behind.
    if (RefuseNonFinite(in.master, in.id) || RefuseNonFinite(in.position, in.id)) return;
    const float master = std::clamp(in.master, 0.0f, 1.0f);
    // Works on a copy of the colour; `setXY` leaves it as it was when the puck has not really
    // moved, and writing it back is then harmless.
    ColorWheel colour(wheel.color);
    const bool moved = colour.setXY(in.position);
    wheel.color = colour.rgb();
    // Master and colour share one id, so a drag that changes both is reported once.
    if (GradeViewValuesDiffer(master, wheel.master)) {
        wheel.master = master;
        changed.push_back(in.id);
    } else if (moved) {
        changed.push_back(in.id);
    }
}

void HandleSpinnersRgb(UIState& ui, Changed& changed, const uievent::ColorWheelSpinnersRgbChanged& in) {
    auto& wheel = ui.tab.wheels.at(in.id);
    if (RefuseNonFinite(in.rgb, in.id)) return;
    // The limits depend on the wheel's mode, so they are asked for on each message instead of
    // being fixed here.
    const float lo = ColorWheelValue::minForMode(wheel.mode), hi = ColorWheelValue::maxForMode(wheel.mode);
    const glm::vec3 rgb = glm::clamp(in.rgb, glm::vec3(lo), glm::vec3(hi));
    if (wheel.setColorWheelValue(ColorWheelValue::fromRgb(rgb, wheel.mode))) changed.push_back(in.id);
}

void HandleSpinnerL(UIState& ui, Changed& changed, const uievent::ColorWheelSpinnerLChanged& in) {
    auto& wheel = ui.tab.wheels.at(in.id);
    if (RefuseNonFinite(in.master, in.id)) return;
    // L = -1 on gamma or gain is ln 0: the result is checked too, and the
    // master limited to 0..1 as for a drag of the wheel.
    const float normalized = ColorWheelValue::normalizedMaster(in.master, wheel.mode);
    // A finite spin box value can still give an infinite result here, and the clamp below would
    // turn that into an end of the range.
    if (RefuseNonFinite(normalized, in.id)) return;
    const float master = std::clamp(normalized, 0.0f, 1.0f);
    if (!GradeViewValuesDiffer(master, wheel.master)) return;
    wheel.master = master;
    changed.push_back(in.id);
}

}  // namespace

bool App_Grading::doProcessMessage(Message&& message) {
    UIState& ui = getContext()->getUIState();
    Changed changed;
    std::any& p = message.payload;
    // The pointer form of `any_cast` gives null for another type instead of throwing, which lets
    // the chain try one payload type after the other.
    if (auto* in = std::any_cast<uievent::ValueChanged>(&p)) {
        HandleValueChanged(ui, changed, *in);
    } else if (auto* step = std::any_cast<uievent::ValueStepped>(&p)) {
        HandleValueStepped(ui, changed, *step);
    } else if (auto* reset = std::any_cast<uievent::ResetColorWheel>(&p)) {
        if (ui.tab.wheels.at(reset->id).reset()) changed.push_back(reset->id);
    } else if (auto* resetMaster = std::any_cast<uievent::ResetColorWheelMaster>(&p)) {
        auto& wheel = ui.tab.wheels.at(resetMaster->id);
        // A master already within 1e-6 of 0.5 is left alone and nothing is sent.
        if (GradeViewValuesDiffer(wheel.master, 0.5f)) {
            wheel.master = 0.5f;
            changed.push_back(resetMaster->id);
        }
    } else if (auto* wheel = std::any_cast<uievent::ColorWheelChanged>(&p)) {
        HandleColorWheelChanged(ui, changed, *wheel);
    } else if (auto* rgb = std::any_cast<uievent::ColorWheelSpinnersRgbChanged>(&p)) {
        HandleSpinnersRgb(ui, changed, *rgb);
    } else if (auto* master = std::any_cast<uievent::ColorWheelSpinnerLChanged>(&p)) {
        HandleSpinnerL(ui, changed, *master);
    } else {
        ReportInvalidMsg("Invalid msg for App_GradeViewPanel", p);
    }
    // Handed on at once rather than queued: a command the user gave after
    // this input (a save) was queued behind it and must find the project
    // changed already.
    for (UIValueID id : changed)
        getContext()->dispatchMessage(Message{Target_App, msg::GradeViewUIStateChangedFromUI{id}});
    // Input that was refused or changed nothing also returns true, with no message sent.
    return true;
}

}  // namespace vxai
