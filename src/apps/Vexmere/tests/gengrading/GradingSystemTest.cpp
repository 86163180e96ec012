// The grading system alone: what it stores in the UI state and when it tells
// the general system (a fake here) that a grade-view value changed.
#include "AppHarness.h"

#include "app-context/grading/App_Grading.h"
#include "app-context/context/UIState.h"
#include "app-context/events/GradingEvents.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vxai;
using namespace vxai::testing;

namespace {

class GradingSystemTest : public ::testing::Test {
protected:
    GradingSystemTest() { grading.setContext(&h.context()); }

    // The ids posted to the general system for one input.
    template <typename T>
    std::vector<int> posted(T input) {
        h.system(Target_App).clear();
        grading.processMessage(Message{Target_Grading, std::move(input)});
        h.drainBus();
        std::vector<int> ids;
        for (const Message& m : h.system(Target_App).messages())
            ids.push_back(static_cast<int>(std::any_cast<msg::GradeViewUIStateChangedFromUI>(m.payload).id));
        return ids;
    }
    UIState& ui() { return h.context().getUIState(); }
    UIState::ColorWheelTab::ColorWheelAndSlider& wheel(UIValueID id) { return ui().tab.wheels.at(id); }

    AppHarness h;
    App_Grading grading;
};

using Ids = std::vector<int>;

TEST_F(GradingSystemTest, ValuesAreClampedAndPostedOnlyWhenChanged) {
    EXPECT_EQ(posted(uievent::ValueChanged{UIValueID::kSlider0, 5.0f}), Ids{0});
    EXPECT_EQ(ui().tab.sliders.at(UIValueID::kSlider0).value, 2.0f);
    EXPECT_EQ(posted(uievent::ValueChanged{UIValueID::kSlider0, 7.0f}), Ids{});  // still 2
    EXPECT_EQ(posted(uievent::ValueChanged{UIValueID::kSlider3, -6000.0f}), Ids{3});
    EXPECT_EQ(ui().tab.sliders.at(UIValueID::kSlider3).value, -1500.0f);  // the grade's range
    EXPECT_EQ(posted(uievent::ValueChanged{UIValueID{9}, 0.0000005f}), Ids{});  // within 1e-6
    EXPECT_EQ(posted(uievent::ValueChanged{UIValueID::kShowLookIntensity, 1.7f}), Ids{20});
    EXPECT_EQ(ui().showLookIntensity, 1.0f);
    EXPECT_EQ(posted(uievent::ValueChanged{UIValueID::kShowLookIntensity, 1.0f}), Ids{20});  // always
    EXPECT_EQ(posted(uievent::ValueChanged{UIValueID{17}, 1.0f}), Ids{});
    EXPECT_EQ(posted(uievent::ValueChanged{UIValueID::kLiftWheel, 1.0f}), Ids{});
}

TEST_F(GradingSystemTest, PrinterLightStepsAddUpFromTheStoredValue) {
    // Three presses sent before the first came back to the widget: each moves
    // on from the value stored when it is handled, up to the light's range.
    const UIValueID red{5};
    SliderValue& light = ui().printerLights.at(red);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(posted(uievent::ValueStepped{red, 1.0f}), Ids{5});
    EXPECT_EQ(light.value, 3.0f);
    EXPECT_EQ(posted(uievent::ValueStepped{red, -0.25f}), Ids{5});
    EXPECT_EQ(light.value, 2.75f);
    light.value = light.max - 0.5f;
    EXPECT_EQ(posted(uievent::ValueStepped{red, 1.0f}), Ids{5});
    EXPECT_EQ(light.value, light.max);
    EXPECT_EQ(posted(uievent::ValueStepped{red, 1.0f}), Ids{});  // held at the top
    // Neither a slider nor a step that is not a number moves anything.
    EXPECT_EQ(posted(uievent::ValueStepped{UIValueID::kSlider0, 1.0f}), Ids{});
    EXPECT_EQ(posted(uievent::ValueStepped{red, std::nanf("")}), Ids{});
    EXPECT_EQ(light.value, light.max);
}

TEST_F(GradingSystemTest, TheGeneralSystemHearsOfAChangeBeforeAnyLaterMessage) {
    // A save queued behind a slider's input must find the project changed:
    // the change is handed on at once, not queued behind the save.
    h.system(Target_App).clear();
    grading.processMessage(Message{Target_Grading, uievent::ValueChanged{UIValueID::kSlider0, 1.5f}});
    EXPECT_EQ(h.pendingMessages(), 0u);
    ASSERT_EQ(h.system(Target_App).messages().size(), 1u);
    EXPECT_EQ(std::any_cast<msg::GradeViewUIStateChangedFromUI>(h.system(Target_App).messages()[0].payload).id,
              UIValueID::kSlider0);
}

TEST_F(GradingSystemTest, WheelsPostWhatReallyMoved) {
    EXPECT_EQ(posted(uievent::ResetColorWheelMaster{UIValueID::kGainWheel}), Ids{});  // already 0.5
    EXPECT_EQ(posted(uievent::ColorWheelChanged{UIValueID::kGainWheel, 0.5f, {0.0f, 0.0f}}), Ids{});
    EXPECT_EQ(posted(uievent::ColorWheelChanged{UIValueID::kGainWheel, 0.5f, {0.2f, 0.1f}}), Ids{13});
    EXPECT_EQ(posted(uievent::ColorWheelChanged{UIValueID::kGainWheel, 3.0f, {0.2f, 0.1f}}), Ids{13});
    EXPECT_EQ(wheel(UIValueID::kGainWheel).master, 1.0f);
    EXPECT_EQ(posted(uievent::ResetColorWheelMaster{UIValueID::kGainWheel}), Ids{13});
    EXPECT_EQ(posted(uievent::ResetColorWheel{UIValueID::kGainWheel}), Ids{13});
    EXPECT_EQ(posted(uievent::ResetColorWheel{UIValueID::kGainWheel}), Ids{});

    EXPECT_EQ(posted(uievent::ColorWheelSpinnersRgbChanged{UIValueID::kGammaWheel, {9.0f, 1.0f, 1.0f}}), Ids{12});
    const float max = ColorWheelValue::maxForMode(ColorWheelValue::Gamma);
    EXPECT_TRUE(wheel(UIValueID::kGammaWheel).getColorWheelValue() ==
                ColorWheelValue::fromRgb({max, 1.0f, 1.0f}, ColorWheelValue::Gamma));
}

// The master box's L becomes a normalised master 0..1: L = -1 on gamma or
// gain is ln 0 = -inf and is refused; values beyond the mode's range are
// limited (never stored outside 0..1).
TEST_F(GradingSystemTest, MasterBoxGivesAFiniteMasterInsideItsRange) {
    struct Case {
        const char* what;
        UIValueID id;
        float l;
        std::vector<int> posted;
        float master;
    };
    const Case cases[] = {
        {"gamma L -1 (ln 0)", UIValueID::kGammaWheel, -1.0f, {}, 0.5f},
        {"gain L -1 (ln 0)", UIValueID::kGainWheel, -1.0f, {}, 0.5f},
        {"gain L below -1 (ln of a negative)", UIValueID::kGainWheel, -3.0f, {}, 0.5f},
        {"gain L 0 (the bottom)", UIValueID::kGainWheel, 0.0f, {13}, 0.0f},
        {"gamma L 3 (the top)", UIValueID::kGammaWheel, 3.0f, {12}, 1.0f},
        {"gamma L 15 (above the top)", UIValueID::kGammaWheel, 15.0f, {12}, 1.0f},
        {"lift L -4 (below -1)", UIValueID::kLiftWheel, -4.0f, {11}, 0.0f},
        {"lift L 0 (neutral)", UIValueID::kLiftWheel, 0.0f, {}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wheel(c.id).reset();
        EXPECT_EQ(posted(uievent::ColorWheelSpinnerLChanged{c.id, c.l}), c.posted);
        EXPECT_FLOAT_EQ(wheel(c.id).master, c.master);
        EXPECT_TRUE(std::isfinite(wheel(c.id).getSpinBoxesRGBL()[3]));
    }
}

TEST_F(GradingSystemTest, OtherPayloadsAreReportedNotFatal) {
    EXPECT_EQ(posted(std::string("not a grade")), Ids{});
    EXPECT_EQ(posted(std::any()), Ids{});
    EXPECT_FALSE(App_Grading::Register(&h.context()));  // the harness's fake holds the target
}

}  // namespace
