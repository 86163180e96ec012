#pragma once
// The grading system (Target_Grading): takes the raw input of the grade
// view's widgets (sliders, printer lights, colour wheels, show-look
// intensity), writes it clamped into the UI state and, when a value really
// changed, tells the general system which one with
// msg::GradeViewUIStateChangedFromUI. It has no controller and keeps no state
// of its own. Main thread only.

#include "app-context/context/AppSystem.h"
#include "app-context/context/UIValues.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>

namespace vxai {

// The identifiers of each group of grade-view values, in table order.
struct ColorWheelSCPTKeys {
    static constexpr std::array<UIValueID, 4> v{UIValueID::kSlider0, UIValueID::kSlider1, UIValueID::kSlider2,
                                                UIValueID::kSlider3};
};
struct ColorWheelLGGKeys {
    static constexpr std::array<UIValueID, 3> v{UIValueID::kLiftWheel, UIValueID::kGammaWheel,
                                                UIValueID::kGainWheel};
};
struct PrinterLightsKeys {
    static constexpr std::array<UIValueID, 7> v{
        UIValueID::kPrinterLightFirst,   UIValueID{5}, UIValueID{6}, UIValueID{7}, UIValueID{8}, UIValueID{9},
        UIValueID::kPrinterLightLast};
};

namespace uievent {

// A slider (0..3), a printer light (4..10) or the show-look intensity (20).
struct ValueChanged {
    UIValueID id = UIValueID::kSlider0;
    float value = 0.0f;
};
// A printer light moved by `step` from the value it has when the message is
// handled (its keys and arrows): presses that come faster than the value
// comes back to the widget add up instead of repeating one value.
struct ValueStepped {
    UIValueID id = UIValueID::kPrinterLightFirst;
    float step = 0.0f;
};
struct ResetColorWheel {
    UIValueID id = UIValueID::kLiftWheel;
};
struct ResetColorWheelMaster {
    UIValueID id = UIValueID::kLiftWheel;
};
// The wheel's master (0..1) and its puck position.
struct ColorWheelChanged {
    UIValueID id = UIValueID::kLiftWheel;
    float master = 0.5f;
    glm::vec2 position{0.0f, 0.0f};
};
// The wheel's red, green and blue spin boxes, in wheel units.
struct ColorWheelSpinnersRgbChanged {
    UIValueID id = UIValueID::kLiftWheel;
    glm::vec3 rgb{0.0f, 0.0f, 0.0f};
};
// The wheel's master spin box, in wheel units.
struct ColorWheelSpinnerLChanged {
    UIValueID id = UIValueID::kLiftWheel;
    float master = 0.0f;
};

}  // namespace uievent

class App_Grading final : public AppSystem {
public:
    App_Grading() : AppSystem(Target_Grading) {}

    // Registers a new grading system with the context; false (with a warning)
    // when Target_Grading is taken.
    static bool Register(AppContext* context);
    static Target GetTarget() { return Target_Grading; }

    bool doProcessMessage(Message&& message) override;
    bool initialize() override { return true; }
    void shutdown() override {}
};

// Two grade-view floats differ when exactly one is NaN or they are more than
// 1e-6 apart.
bool GradeViewValuesDiffer(float a, float b);

}  // namespace vxai
