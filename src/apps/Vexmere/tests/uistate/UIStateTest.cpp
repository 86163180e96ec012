/*
 * Checks the UI state as plain data, mostly without an application around it. Wheels, sliders and
 * player settings are changed directly, then passed through reset, clear or the player's setters,
 * and the returned flags and remaining values are compared. Setters on a wheel report whether
 * anything really changed, and several tests use that answer as their probe. The player buttons
 * are the exception: they are read through the facade, so that test needs the full harness.
 */
#include "AppHarness.h"

#include "app-context/context/UIState.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vxai::testing;
using vxai::ColorWheelValue;
using vxai::SliderValue;
using vxai::UIState;
using vxai::UIValueID;
using Wheel = UIState::ColorWheelTab::ColorWheelAndSlider;

TEST(UIStateTest, NewWheelsAreNeutralAndResetReportsNoChange) {
    for (auto mode : {ColorWheelValue::Lift, ColorWheelValue::Gamma, ColorWheelValue::Gain}) {
        Wheel w(mode);
        const ColorWheelValue neutral = ColorWheelValue::identity(mode);
        EXPECT_EQ(w.color, neutral.normalizedColor());
        EXPECT_EQ(w.master, neutral.normalizedMasterComponent());
        // A false answer means that the wheel already held its neutral values, so construction and
        // reset agree on what neutral is.
        EXPECT_FALSE(w.reset());
        const auto rgbl = w.getSpinBoxesRGBL();
        EXPECT_NEAR(rgbl[0], neutral.displayRGB().x, 1e-5);
        EXPECT_NEAR(rgbl[3], ColorWheelValue::rangedMaster(neutral.normalizedMasterComponent(), mode), 1e-5);
    }
}

TEST(UIStateTest, WheelComparisonUsesOneMillionthAndNaNRules) {
    // NaN never equals itself in plain float comparison, so two NaNs need a rule of their own.
    // Without it a wheel holding NaN would report a change each time the same value was set.
    struct Case {
        float stored, given;
        bool equal;
    };
    for (const Case& c : {Case{0.5f, 0.5f, true}, Case{0.5f, 0.5f + 5e-7f, true}, Case{0.5f, 0.5f + 2e-6f, false},
                          Case{NAN, NAN, true}, Case{NAN, 0.5f, false}, Case{0.5f, NAN, false}})
        EXPECT_EQ(vxai::WheelComponentsEqual(c.stored, c.given), c.equal) << c.stored << " " << c.given;

    Wheel w(ColorWheelValue::Gain);
    const glm::vec3 before = w.color;
    // Small steps inside the normalised colour space.
    EXPECT_FALSE(w.setColorWheelValue(w.getColorWheelValue()));
    // Half the tolerance of 1e-6, so the wheel counts the old colour as equal. It must then keep
    // the nudged value, which shows that an ignored set does not overwrite what is stored.
    w.color.x += 5e-7f;
    const glm::vec3 nudged = w.color;
    EXPECT_FALSE(w.setColorWheelValue(ColorWheelValue::fromNormalized(before, w.master, w.mode)));
    EXPECT_EQ(w.color, nudged);  // nothing stored
    // Twice the tolerance, so this set is stored. The check after it would fail on the unstored
    // value, which is 2e-6 away.
    w.color.x = before.x + 2e-6f;
    EXPECT_TRUE(w.setColorWheelValue(ColorWheelValue::fromNormalized(before, w.master, w.mode)));
    EXPECT_NEAR(w.color.x, before.x, 1e-6);
    // A stored NaN differs from the neutral number, so reset has to replace it and report a
    // change.
    w.master = NAN;
    EXPECT_TRUE(w.reset());
}

TEST(UIStateTest, DefaultsAndClearRestoreProjectPartsButKeepPopups) {
    UIState s;
    for (int id = 4; id <= 10; ++id)
        EXPECT_EQ(s.printerLights.at(static_cast<UIValueID>(id)), (SliderValue{0, -150, 0, 150})) << id;
    EXPECT_EQ(s.tab.sliders.at(UIValueID::kSlider3), (SliderValue{0, -1500, 0, 1500}));
    EXPECT_EQ(s.tab.sliders.at(UIValueID::kSlider2), (SliderValue{0.4f, 0, 0.4f, 1}));  // the grade's neutral pivot
    EXPECT_EQ(s.player.displayFlags, 1);
    EXPECT_EQ(s.matchingMode, 1);
    EXPECT_EQ(s.neuralLookView.referencePreviewFlags, 15);

    // From here each part gets a value unlike its default, so that clear() has something visible
    // to undo or to keep.
    s.tab.sliders.at(UIValueID::kSlider0).value = 1.7f;
    s.printerLights.at(UIValueID::kPrinterLightFirst).value = 12;
    s.tab.wheels.at(UIValueID::kLiftWheel).color.x += 0.1f;
    s.timeline.activeShotUuid = "shot";
    s.neuralLookView.activeReference = "ref";
    s.neuralLookView.selection.insert("ref");
    s.player.mode = vxai::PlayerDisplayMode::kQuad;
    s.player.splitPosition = 0.2f;
    s.player.displayFlags = 38;
    s.matchingMode = 3;
    s.exposure.enabled = true;
    s.mouseGradingStart = vxai::GradingParams{};
    s.refData.emplace();
    s.colorTune.emplace();
    s.colorTune->variations[3].label = "warmer";
    s.showLookIntensity = 0.4f;
    s.debugMenuEnabled = true;

    s.clear();
    EXPECT_EQ(s.tab.sliders.at(UIValueID::kSlider0), (SliderValue{1, 0, 1, 2}));
    EXPECT_EQ(s.printerLights.at(UIValueID::kPrinterLightFirst).value, 0);
    // reset() would answer true if the nudge on the lift wheel had survived, so false proves that
    // the wheel is neutral again.
    EXPECT_FALSE(s.tab.wheels.at(UIValueID::kLiftWheel).reset());
    EXPECT_FALSE(s.timeline.activeShotUuid);
    EXPECT_FALSE(s.neuralLookView.activeReference);
    EXPECT_TRUE(s.neuralLookView.selection.empty());
    EXPECT_EQ(s.player.mode, vxai::PlayerDisplayMode::kSingle);
    EXPECT_EQ(s.player.splitPosition, 0.5f);
    EXPECT_EQ(s.matchingMode, 1);
    EXPECT_FALSE(s.exposure.enabled);
    EXPECT_FALSE(s.mouseGradingStart);
    EXPECT_FALSE(s.refData);
    // Kept:
    ASSERT_TRUE(s.colorTune);
    EXPECT_EQ(s.colorTune->variations[3].label, "warmer");
    EXPECT_EQ(s.showLookIntensity, 0.4f);
    EXPECT_TRUE(s.debugMenuEnabled);
    // clear() puts the mode back to single but does not recompute the flags, so 38 stays until
    // setPreviewView or setLayout runs.
    EXPECT_EQ(s.player.displayFlags, 38);
}

TEST(UIStateDeathTest, UnknownFixedMapKeyIsFatal) {
    UIState s;
    // These maps have a fixed set of keys, and asking for another ends the process instead of
    // adding an entry. Wheel ids therefore cannot be used on the slider map.
    EXPECT_DEATH(s.tab.sliders.at(UIValueID::kLiftWheel), "Key 11 of type UIValueID not found.");
}

TEST(UIStateTest, DisplayFlagsFollowViewAndLayout) {
    struct Case {
        vxai::PlayerDisplayView view;
        vxai::PlayerDisplayMode mode;
        int flags;
    };
    using V = vxai::PlayerDisplayView;
    using M = vxai::PlayerDisplayMode;
    // The view picks the base bits and the quad layout adds 6 by bitwise or: 34 | 6 = 38, 68 | 6 =
    // 70 and 17 | 6 = 23. A view outside the enum contributes 0, which leaves 6 in quad.
    for (const Case& c : {Case{V::kFlat, M::kSingle, 34}, Case{V::k709, M::kSingle, 68}, Case{V::kView2, M::kSplit, 17},
                          Case{static_cast<V>(5), M::kSingle, 0}, Case{V::kFlat, M::kQuad, 38},
                          Case{V::k709, M::kQuad, 70}, Case{V::kView2, M::kQuad, 23},
                          Case{static_cast<V>(5), M::kQuad, 6}}) {
        UIState s;
        s.player.mode = c.mode;
        // The mode is assigned first because setPreviewView computes the flags from the mode it
        // finds.
        s.player.setPreviewView(c.view);
        EXPECT_EQ(s.player.displayFlags, c.flags);
    }
    UIState s;
    s.player.setPreviewView(V::kFlat);
    s.player.splitPosition = 0.1f;
    // setLayout recomputes the flags from the view chosen earlier, so view and layout can be set
    // in either order.
    s.player.setLayout(M::kQuad);
    EXPECT_EQ(s.player.displayFlags, 38);
    s.player.setLayout(M::kSplit);
    // Entering the split layout centres the divider again, discarding the 0.1 set above.
    EXPECT_EQ(s.player.splitPosition, 0.5f);
    EXPECT_EQ(s.player.mode, M::kSplit);
}

TEST(UIStateTest, PlayerButtonsComeFromTheMediaPlayerAndAreFalseWithoutOne) {
    AppHarness h;
    UIState& s = h.context().getUIState();
    EXPECT_FALSE(s.player.playing());  // no media player bound: logged, not fatal
    VXAI_RECORD_CHANNEL(h.recorder(), h.facade(), getMediaPlayerButtonsFn);
    // One answer is given for each of the two reads below.
    h.recorder().answer("getMediaPlayerButtonsFn", vxai::AppToUI::MediaPlayerButtons{1, 0});
    h.recorder().answer("getMediaPlayerButtonsFn", vxai::AppToUI::MediaPlayerButtons{1, 0});
    EXPECT_TRUE(s.player.looping());
    EXPECT_FALSE(s.player.playing());
}

TEST(UIStateTest, ReferenceQueries) {
    UIState s;
    // The id is sought in a fixed order: the argument, then the active reference, then the
    // document the reference data came from. The lines below fill these in from last to first, so
    // each step overrides the one before.
    EXPECT_EQ(vxai::GetX01UUID(std::nullopt, &s), std::nullopt);
    const auto def = vxai::GetRefCreateParams(&s);
    EXPECT_EQ(def.blend, 1.0f);
    EXPECT_TRUE(def.cdl == vxai::CDLValue::identity());

    s.refData.emplace();  // made from a frame: no source document
    EXPECT_EQ(vxai::GetX01UUID(std::nullopt, &s), std::nullopt);
    s.refData->params.uid = "doc";
    s.refData->params.blend = 0.3f;
    EXPECT_EQ(vxai::GetX01UUID(std::nullopt, &s), "doc");
    EXPECT_EQ(vxai::GetRefCreateParams(&s).blend, 0.3f);
    s.neuralLookView.activeReference = "active";
    EXPECT_EQ(vxai::GetX01UUID(std::nullopt, &s), "active");
    EXPECT_EQ(vxai::GetX01UUID(std::string("given"), &s), "given");
    // An empty string still counts as given, so it is returned and does not fall back to the
    // active reference.
    EXPECT_EQ(vxai::GetX01UUID(std::string(), &s), "");
    // The result points at the state's own optional and not at a copy, so it follows later changes
    // to the state and must not outlive it.
    EXPECT_EQ(vxai::GetRefData(&s), &s.refData);
}
