// The grading side of the general controller, driven through the message bus
// with the real general and grading systems: grade-view input reaches the
// active shot's grade, gestures record one step, the popups apply their
// result to their own shot, viewer requests and stale results.
#include "AppHarness.h"

#include "app-context/commands/App_CmdHistory.h"
#include "app-context/grading/App_Grading.h"
#include "app-context/commands/CommandHistory.h"
#include "app-context/grading/ShotGrade.h"
#include "app-context/context/UIState.h"
#include "project-state/ProjectState.h"
#include "Core/Scopes.h"
#include "VxaiTesting/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

using namespace vxai;
using namespace vxai::testing;

namespace {

// A controller whose source frames come from the test.
// A controller whose source frames come from the test (none for shot "B")
// and whose player update requests are kept.
class FrameControl final : public AppGeneralControl {
public:
    using AppGeneralControl::AppGeneralControl;
    // The null frame for B lets a test open a popup on a shot that has no picture. For other shots
    // an empty frame is enough, since the tests only need it to exist.
    std::shared_ptr<MediaEngine::Frame> getSourceFrame(const Shot& shot, glm::ivec2) override {
        return shot.uuid == "B" ? nullptr : std::make_shared<MediaEngine::Frame>();
    }
    // Keeps the request and does not pass it to the base class, so tests can check both the values
    // and their order.
    void requestPlayerUpdate(int request) override { playerUpdates.push_back(request); }
    std::vector<int> playerUpdates;
};

// Rig::control() casts the general system to FrameControl without a check, which is valid only
// because this factory creates that type.
AppHarness::Options GeneralOptions() {
    AppHarness::Options o;
    o.realGeneral = true;
    o.makeGeneralControl = [](AppContext* ctx) { return std::make_unique<FrameControl>(ctx); };
    return o;
}

// The general and grading systems over a project of two shots, A active.
struct Rig {
    // Sets the active shot directly in the UI state instead of activating it, so playerUpdates is
    // still empty when a test starts. Channels that only some tests need are recorded in those
    // tests.
    Rig() : h(GeneralOptions()) {
        AppToUI& f = h.facade();
        ChannelRecorder& r = h.recorder();
        VXAI_RECORD_CHANNEL(r, f, updateSliderFn);
        VXAI_RECORD_CHANNEL(r, f, updatePrinterLightsValueFn);
        VXAI_RECORD_CHANNEL(r, f, updateColorWheelFn);
        VXAI_RECORD_CHANNEL(r, f, updateShowLookIntensityFn);
        VXAI_RECORD_CHANNEL(r, f, undoRedoEnabledFn);
        VXAI_RECORD_CHANNEL(r, f, refreshShotImageFn);
        VXAI_RECORD_CHANNEL(r, f, openColorTuneFn);
        VXAI_RECORD_CHANNEL(r, f, openInFinderFn);
        VXAI_RECORD_CHANNEL(r, f, setViewerDisplayModeFn);
        VXAI_RECORD_CHANNEL(r, f, setDisplayModeButtonFn);
        VXAI_RECORD_CHANNEL(r, f, playerPreviewViewFn);
        VXAI_RECORD_CHANNEL(r, f, previewViewChangedFn);
        VXAI_RECORD_CHANNEL(r, f, isDisplayModeEnabledFn);
        _seek = f.seekRequested.subscribe([this](float t) { seeks.push_back(t); });
        project().appendSceneWithNewShots({Shot("A", "a"), Shot("B", "b")});
        ui().timeline.activeShotUuid = "A";
        r.bindDefaults(f);
    }

    // Posts and drains in one step, so the assertions after a call already see the handled result.
    // The default target is the general system; grade-view input has to name Target_Grading.
    template <typename T>
    void send(T payload, Target target = Target_App) {
        SendToAppAsync(Message{target, std::move(payload)}, 0);
        h.drainBus();
    }
    void input(UIValueID id, float value) { send(uievent::ValueChanged{id, value}, Target_Grading); }

    ProjectState& project() { return h.context().getProjectState(); }
    FrameControl& control() { return static_cast<FrameControl&>(h.general()); }
    UIState& ui() { return h.context().getUIState(); }
    // The uuid must belong to a shot in the project, because the result is dereferenced without a
    // check.
    Shot& shot(const std::string& uuid) { return *project().findShotByUUID(uuid); }
    CommandHistory& history() { return *h.context().getCommandHistory(); }
    bool canUndo() { return history().canUndo(); }
    // How many steps undo takes the history back (undone, then redone again).
    int depth() {
        // Really undoes and redoes the commands instead of reading a counter: with two steps it
        // undoes twice, gets n = 2 and redoes twice. Steps that were already undone before the
        // call are not counted and stay redoable.
        int n = 0;
        for (; history().canUndo(); ++n) history().undo();
        for (int i = 0; i < n; ++i) history().redo();
        return n;
    }

    AppHarness h;
    std::vector<float> seeks;

private:
    // Declared last and so destroyed first: the subscribed lambda writes to seeks and must be gone
    // before that vector is.
    std::unique_ptr<Subscription> _seek;
};

// Inheriting from Rig lets the test bodies use its helpers without a prefix. The framework builds
// a new fixture for each test, so every one starts with an empty history.
class GradingFlowTest : public ::testing::Test, public Rig {};

// ---- Grade view to grade -------------------------------------------------------------------------------------------

TEST(GradeViewInputTest, ClampedInputReachesTheStoredGrade) {
    // One control with an input and two expected results: what the control shows, in its own unit,
    // and what the shot stores. The reader is a plain function pointer, which the lambdas below
    // fit because they capture nothing.
    struct Case {
        const char* what;
        UIValueID id;
        float input;
        float shown;  // the control's value afterwards
        double stored;
        double (*read)(const Shot&);
    };
    // Printer lights are shown in points and stored as a fraction, with 150 points for 1.0: 15 /
    // 150 = 0.1 and -75 / 150 = -0.5. The sliders store the number they show, so there the two
    // columns are equal.
    const Case cases[] = {
        {"saturation above its range", UIValueID::kSlider0, 5.0f, 2.0f, 2.0,
         [](const Shot& s) { return s.CDL.saturation; }},
        // The slider has the grade's own range.
        {"temperature below its range", UIValueID::kSlider3, -6000.0f, -1500.0f, -1500.0,
         [](const Shot& s) { return s.CDL.temperature; }},
        {"temperature inside the stored range", UIValueID::kSlider3, 900.0f, 900.0f, 900.0,
         [](const Shot& s) { return s.CDL.temperature; }},
        {"red printer light +15 points", UIValueID{5}, 15.0f, 15.0f, 0.1,
         [](const Shot& s) { return static_cast<double>(s.CDL.plValue.rgb.x); }},
        {"luma printer light -75 points", UIValueID::kPrinterLightFirst, -75.0f, -75.0f, -0.5,
         [](const Shot& s) { return s.CDL.plValue.luma; }},
        {"show-look intensity above one", UIValueID::kShowLookIntensity, 1.7f, 1.0f, 1.0,
         [](const Shot& s) { return static_cast<double>(s.showLookIntensity); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rig for each case keeps the step count below to this case's own edit.
        Rig t;
        // Starting from 0.4 makes the clamped value 1.0 a real change, so the input has a step to
        // record.
        if (c.id == UIValueID::kShowLookIntensity) t.shot("A").showLookIntensity = 0.4f;
        t.input(c.id, c.input);
        // The shown value lives in one of three places: the intensity has a field of its own, ids
        // up to 3 are sliders, and the rest of the cases are printer lights.
        const float shown = c.id == UIValueID::kShowLookIntensity ? t.ui().showLookIntensity
                            : static_cast<int>(c.id) <= 3    ? t.ui().tab.sliders.at(c.id).value
                                                             : t.ui().printerLights.at(c.id).value;
        EXPECT_FLOAT_EQ(shown, c.shown);
        EXPECT_NEAR(c.read(t.shot("A")), c.stored, 1e-6);
        // B is compared with a newly constructed shot, which holds the defaults for whatever field
        // the case reads.
        EXPECT_NEAR(c.read(t.shot("B")), c.read(Shot("x", "x")), 1e-9);  // only the active shot
        EXPECT_EQ(t.depth(), 1);
        t.history().undo();
        EXPECT_TRUE(GradingFromShot(t.shot("A")).cdl == CDLValue::identity());
    }
}

TEST_F(GradingFlowTest, InputThatIsNotANumberIsRefusedAndTheGradeStaysLoadable) {
    // Covers a slider, a printer light and the intensity, each with NaN and infinity. Clamping
    // alone would not do for NaN, because its ordered comparisons are all false.
    for (UIValueID id : {UIValueID::kSlider0, UIValueID{7}, UIValueID::kShowLookIntensity})
        for (float bad : {NAN, INFINITY}) input(id, bad);
    // Here the strength is bad and the puck position is fine. The next message has a single bad
    // component among three, and the whole input must still be refused.
    send(uievent::ColorWheelChanged{UIValueID::kGainWheel, NAN, {0.1f, 0.1f}}, Target_Grading);
    send(uievent::ColorWheelSpinnersRgbChanged{UIValueID::kLiftWheel, {NAN, 0.0f, 0.0f}}, Target_Grading);
    EXPECT_FALSE(canUndo());
    EXPECT_TRUE(shot("A").CDL == CDLValue::identity());
    // The control has to stay a number as well, since its value is what the grade view shows.
    EXPECT_FALSE(std::isnan(ui().tab.sliders.at(UIValueID::kSlider0).value));
}

TEST_F(GradingFlowTest, UnchangedInputAndNoActiveShotRecordNothing) {
    input(UIValueID::kSlider0, 1.0f);  // already 1: nothing posted
    // An empty recorder shows that the repeated value did not even refresh the slider.
    EXPECT_EQ(h.recorder().calls().size(), 0u);
    ui().timeline.activeShotUuid.reset();
    // Without an active shot the control still moves and is refreshed, but there is no grade to
    // change and so no step.
    input(UIValueID::kSlider1, 1.5f);
    EXPECT_EQ(h.recorder().callNames(), std::vector<std::string>{"updateSliderFn"});
    EXPECT_FALSE(canUndo());
    input(UIValueID{17}, 3.0f);  // no such control
    EXPECT_FALSE(canUndo());
}

TEST_F(GradingFlowTest, ShotGradeIsShownInPrinterPoints) {
    // At 150 points for 1.0, red 2.0 would be 300 points and is shown as 150, the end of the
    // range. Green -0.5 becomes -75, and luma 0.1 becomes 15. Saturation 3.0 stops at the slider's
    // end, 2.0.
    CDLValue cdl;
    cdl.plValue.rgb = {2.0f, -0.5f, 0.0f};
    cdl.plValue.luma = 0.1;
    cdl.saturation = 3.0;
    // Called directly and not through the bus, so there is nothing to drain before the checks.
    h.general().updateGradeViewUIStateAndUIWithCDL(cdl);
    EXPECT_FLOAT_EQ(ui().printerLights.at(UIValueID{5}).value, 150.0f);
    EXPECT_FLOAT_EQ(ui().printerLights.at(UIValueID{6}).value, -75.0f);
    EXPECT_NEAR(ui().printerLights.at(UIValueID::kPrinterLightFirst).value, 15.0f, 1e-4);
    EXPECT_FLOAT_EQ(ui().tab.sliders.at(UIValueID::kSlider0).value, 2.0f);
    EXPECT_EQ(h.recorder().calls().size(), 14u);  // every control refreshed
}

// The wheel's colour for a puck position, against Python's colorsys: the hue
// is the puck's angle turned by 120 degrees, the saturation its squared radius.
TEST_F(GradingFlowTest, WheelPositionGivesTheColourOfColorsys) {
    // The puck at (0.3, 0.4) has an angle of about 53.13 degrees; adding 240 gives 293.13, a hue
    // of about 0.814. The squared radius 0.09 + 0.16 gives saturation 0.25. At lightness 0.5 the
    // result is about (0.596, 0.375, 0.625).
    const auto r = RunCommand(
        "/usr/bin/python3 -c \"import colorsys,math; x,y=0.3,0.4; "
        "h=math.fmod(math.atan2(y,x)+math.pi+math.pi/3, 2*math.pi)/(2*math.pi); "
        "print('%.9f %.9f %.9f' % colorsys.hls_to_rgb(h, 0.5, min(x*x+y*y, 1.0)))\"");
    // Stops here when the interpreter could not run, because the array below would then be read
    // without ever being filled.
    ASSERT_EQ(r.status, 0);
    std::istringstream in(r.out);
    float expected[3];
    in >> expected[0] >> expected[1] >> expected[2];

    send(uievent::ColorWheelChanged{UIValueID::kLiftWheel, 0.5f, {0.3f, 0.4f}}, Target_Grading);
    const auto& wheel = ui().tab.wheels.at(UIValueID::kLiftWheel);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(wheel.color[c], expected[c], 1e-6) << c;
    // One wheel message changes colour and strength together, yet it must be a single undo step.
    EXPECT_EQ(depth(), 1);
    EXPECT_FALSE(shot("A").CDL.liftValue == CDLValue::identity().liftValue);
}

// ---- Gestures ------------------------------------------------------------------------------------------------------

TEST_F(GradingFlowTest, TwentyStepWheelDragRecordsOneStep) {
    // The press opens a gesture and the matching false message closes it. Input in between changes
    // the shot at once, and the history gets one step for the whole gesture at its end.
    send(uievent::GradingByMouse{true});
    for (int i = 1; i <= 20; ++i)
        send(uievent::ColorWheelChanged{UIValueID::kGainWheel, 0.5f + 0.01f * static_cast<float>(i), {0.01f * i, 0}},
             Target_Grading);
    EXPECT_FALSE(canUndo());  // applied while dragging, nothing recorded yet
    EXPECT_FALSE(shot("A").CDL == CDLValue::identity());
    send(uievent::GradingByMouse{false});
    EXPECT_EQ(depth(), 1);
    // A single undo goes back to the grade from before the press, not to the one after the
    // nineteenth move.
    history().undo();
    EXPECT_TRUE(shot("A").CDL == CDLValue::identity());
    send(uievent::GradingByMouse{true});
    send(uievent::GradingByMouse{false});  // a gesture that changed nothing
    EXPECT_FALSE(canUndo());
}

TEST_F(GradingFlowTest, ShotChangeMidGestureEndsTheFirstShotsGesture) {
    // Gives B a value that neither A nor a neutral grade has. Undoing B's gesture must bring 1.3
    // back, which would fail if the grade from before the gesture had been taken from A.
    shot("B").CDL.contrast = 1.3;
    send(uievent::GradingByMouse{true});
    for (float v : {1.2f, 1.4f}) input(UIValueID::kSlider0, v);
    ui().timeline.activeShotUuid = "B";  // activation shows B's grade
    // Needed after switching the shot by hand: the controls must show B's values before the next
    // input, or the edit would start from A's.
    h.general().updateGradeViewUIStateAndUIWithCDL(shot("B").CDL);
    for (float v : {0.6f, 0.7f}) input(UIValueID::kSlider0, v);
    send(uievent::GradingByMouse{false});

    // Each shot keeps the last value entered while it was active: 1.4 for A and 0.7 for B.
    EXPECT_NEAR(shot("A").CDL.saturation, 1.4, 1e-6);
    EXPECT_NEAR(shot("B").CDL.saturation, 0.7, 1e-6);
    // One press and one release still give two steps, one for each shot. Undo takes the newest
    // first, so B goes back while A keeps its 1.4.
    ASSERT_EQ(depth(), 2);
    history().undo();  // B's gesture: B's own grade from before comes back
    EXPECT_NEAR(shot("B").CDL.saturation, 1.0, 1e-6);
    EXPECT_NEAR(shot("B").CDL.contrast, 1.3, 1e-6);
    EXPECT_NEAR(shot("A").CDL.saturation, 1.4, 1e-6);
    history().undo();
    EXPECT_NEAR(shot("A").CDL.saturation, 1.0, 1e-6);
}

TEST_F(GradingFlowTest, LostReleaseDoesNotSwallowLaterEdits) {
    send(uievent::GradingByMouse{true});
    input(UIValueID::kSlider0, 1.5f);
    // A second press has to close the open gesture first. The history then holds 1.0 to 1.5 as one
    // step and 1.5 to 1.6 as another.
    send(uievent::GradingByMouse{true});  // the release never came
    input(UIValueID::kSlider0, 1.6f);
    send(uievent::GradingByMouse{false});
    EXPECT_EQ(depth(), 2);
}

// ---- Grade edits ---------------------------------------------------------------------------------------------------

TEST_F(GradingFlowTest, ChangeCdlUndoRestoresTheActiveVersion) {
    // A direct CDL change takes the shot off its version, so the step has to remember the version
    // index together with the grade.
    shot("A").activeVersionIndex = "v1";
    CDLValue cdl;
    cdl.contrast = 1.2;
    send(uievent::ChangeCDL{cdl});
    EXPECT_FALSE(shot("A").activeVersionIndex);
    history().undo();
    EXPECT_EQ(shot("A").activeVersionIndex, std::optional<std::string>("v1"));
    // Sends back the grade the shot has after the undo. The depth of 0 shows that no new step was
    // made.
    send(uievent::ChangeCDL{shot("A").CDL});  // unchanged: nothing new
    EXPECT_EQ(depth(), 0);
}

TEST_F(GradingFlowTest, ExposurePrinterLightsAddToTheShotsLuma) {
    // The message adds points to what the shot has: 0.1 is 15 points, plus 30 is 45, and 45 / 150
    // = 0.3 is stored. The second message would reach 245 points and stops at 150.
    shot("A").CDL.plValue.luma = 0.1;
    send(uievent::UpdateExposurePrinterLightsValue{30});
    EXPECT_NEAR(ui().printerLights.at(UIValueID::kPrinterLightFirst).value, 45.0f, 1e-4);
    EXPECT_NEAR(shot("A").CDL.plValue.luma, 0.3, 1e-6);
    send(uievent::UpdateExposurePrinterLightsValue{200});
    EXPECT_FLOAT_EQ(ui().printerLights.at(UIValueID::kPrinterLightFirst).value, 150.0f);
}

// ---- Colour tune ---------------------------------------------------------------------------------------------------

// The scope the player measures is the one the scopes pane chose, in the
// place the start value keeps it.
TEST_F(GradingFlowTest, ScopeChangeReachesTheScopeThePlayerMeasures) {
    const auto start = ui().scope;
    // The message names the scope first and the tone setting second, while the UI state keeps them
    // the other way round: the scope in slot 1, the other value in slot 0.
    send(uievent::ScopeChanged{static_cast<std::int32_t>(ActiveScope::Parade), 1});
    EXPECT_EQ(ui().scope[1], static_cast<std::int32_t>(ActiveScope::Parade));
    EXPECT_EQ(ui().scope[0], 1);
    ASSERT_FALSE(control().playerUpdates.empty());
    EXPECT_EQ(control().playerUpdates.back(), 0);
    // Comparing with the whole start value also shows that the two slots were not swapped on the
    // way.
    send(uievent::ScopeChanged{static_cast<std::int32_t>(ActiveScope::Waveform), 0});
    EXPECT_EQ(ui().scope, start);  // waveform, single tone: how the program starts
}

TEST_F(GradingFlowTest, ColourTuneResultGoesToItsOwnShot) {
    // Without a shot uuid the popup opens for the active shot, here A.
    send(uievent::OpenColorTune{std::nullopt, {480, 270}});
    ASSERT_TRUE(ui().colorTune);
    CDLValue tile;
    tile.saturation = 1.5;
    // Replaces the computed tile with a known grade, so the saturation of 1.5 can be followed into
    // the slider and later into the shot.
    ui().colorTune->variations[3].cdl = tile;
    send(uievent::SelectColorTunePreviewImage{3});
    EXPECT_FLOAT_EQ(ui().tab.sliders.at(UIValueID::kSlider0).value, 1.5f);  // previewed
    // Picking a tile is only a preview: the grade view changes, but the shot's stored grade must
    // wait for the close.
    EXPECT_TRUE(shot("A").CDL == CDLValue::identity());
    // Tiles run from 0 to 10, so 11 is the first index out of range and must leave the earlier
    // choice in place.
    send(uievent::SelectColorTunePreviewImage{11});  // not a tile
    EXPECT_EQ(ui().colorTune->selectedIndex, 3);

    // Changes the active shot while the popup is open. The result belongs to the shot the popup
    // was opened for, not to the one active at the close.
    ui().timeline.activeShotUuid = "B";
    // Drops what opening and previewing caused, so the calls checked below come from the close
    // alone.
    h.recorder().clear();
    control().playerUpdates.clear();
    send(uievent::CloseColorTune{true});
    EXPECT_FALSE(ui().colorTune);
    EXPECT_NEAR(shot("A").CDL.saturation, 1.5, 1e-9);
    EXPECT_EQ(control().playerUpdates.back(), 0);  // the viewer redraws
    const auto calls = h.recorder().callNames();
    EXPECT_NE(std::ranges::find(calls, "refreshShotImageFn"), calls.end());
    EXPECT_TRUE(shot("B").CDL == CDLValue::identity());
    EXPECT_EQ(depth(), 1);
}

TEST_F(GradingFlowTest, ColourTuneCancelPutsBackTheCdlUnrecorded) {
    shot("A").CDL.contrast = 1.2;
    const CDLValue before = shot("A").CDL;
    // Names the shot explicitly instead of relying on the active one.
    send(uievent::OpenColorTune{std::string("A"), {480, 270}});
    ui().colorTune->variations[2].cdl.saturation = 0.3;
    send(uievent::SelectColorTunePreviewImage{2});
    ui().timeline.activeShotUuid = "B";
    // Marks B with a pivot of its own, so the test notices if the cancel writes A's saved grade to
    // the active shot.
    shot("B").CDL.pivot = 0.3;
    h.recorder().clear();
    control().playerUpdates.clear();
    // False discards the chosen tile. A must equal the copy taken before opening, contrast 1.2
    // included, and no step may appear.
    send(uievent::CloseColorTune{false});
    EXPECT_TRUE(shot("A").CDL == before);
    EXPECT_NEAR(shot("B").CDL.pivot, 0.3, 1e-9);  // another shot's grade is left alone
    EXPECT_FALSE(canUndo());
    // The previewed tile leaves the viewer and A's picture, though A is no longer active.
    EXPECT_EQ(control().playerUpdates.back(), 0);
    const auto calls = h.recorder().callNames();
    EXPECT_NE(std::ranges::find(calls, "refreshShotImageFn"), calls.end());
    EXPECT_FLOAT_EQ(ui().tab.sliders.at(UIValueID::kSlider0).value, 1.0f);  // B's grade in the grade view
}

TEST_F(GradingFlowTest, AStaleExposureCommandLeavesTheToolAndTheRedoStackAlone) {
    // Enabling and undoing leaves one redoable step, which makes it visible if the stale command
    // touches the history.
    send(uievent::MediaPlayerExposureEnabled{true});
    history().undo();
    ASSERT_TRUE(history().canRedo());
    const ExposureParams tool = ui().exposure;
    GradingParams graded;
    graded.cdl.saturation = 0.5;
    ExposureParams on = tool;
    on.enabled = true;
    // Calls the command directly with a shot uuid the project does not have. It must give up
    // before changing the tool, even though the new tool state itself is valid.
    cmd_history::ChangeExposure(control(), tool, GradingParams{}, on, graded, {"gone"}, true);
    EXPECT_EQ(ui().exposure.enabled, tool.enabled);
    EXPECT_TRUE(history().canRedo());
    EXPECT_FALSE(canUndo());
}

TEST_F(GradingFlowTest, AutomaticIdtKeepsTheIdtOfAShotWithoutMedia) {
    // The asset is in the project although its file does not exist. That is enough for A to count
    // as having media, while B's asset uuid leads to no asset at all.
    project().assets.emplace("asset-a", Asset("asset-a", "/nonexistent/a.mov"));
    shot("A").assetUUID = "asset-a";
    shot("A").idtUUID = "idt-a";
    shot("B").assetUUID = "missing";
    shot("B").idtUUID = "idt-b";
    // The targets are the active shot A and the selected shot B, so one message meets both cases.
    shot("B").isSelected = true;
    send(uievent::IdtSetToAutomaticFromMediaPlayer{});
    EXPECT_EQ(shot("B").idtUUID, std::optional<std::string>("idt-b"));  // its media is not in the project
    EXPECT_NE(shot("A").idtUUID, std::optional<std::string>("idt-a"));  // detected from its media (none)
    // Only A changed, and that alone is one step; skipping B must not stop the command for the
    // others.
    EXPECT_EQ(depth(), 1);

    history().undo();
    // Now neither target has media. A has its own IDT back through the undo and must keep it.
    shot("A").assetUUID = "missing";
    send(uievent::IdtSetToAutomaticFromMediaPlayer{});  // no target has media: nothing to record
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(shot("A").idtUUID, std::optional<std::string>("idt-a"));
}

TEST_F(GradingFlowTest, ColourTuneWithoutShotsTellsWhy) {
    ui().timeline.activeShotUuid.reset();
    // The first request finds shots but none active, the second an empty project. Each has its own
    // text, so the user learns which of the two to put right.
    send(uievent::OpenColorTune{});
    project().clear();
    send(uievent::OpenColorTune{});
    ASSERT_EQ(h.ui().shownBoxes().size(), 2u);
    EXPECT_EQ(h.ui().shownBoxes()[0].title, "Unable to run action");
    EXPECT_EQ(h.ui().shownBoxes()[0].text, "To perform Color Tune, please select a shot on the timeline.");
    EXPECT_EQ(h.ui().shownBoxes()[1].text, "To perform Color Tune, either import media or open an existing project.");
    EXPECT_FALSE(ui().colorTune);
}

// ---- Selections ----------------------------------------------------------------------------------------------------

TEST_F(GradingFlowTest, MatchSelectedPostsTheShotsWithTheRegionOrRefuses) {
    shot("B").isSelected = true;
    ui().matchingRegion.shotRegion = glm::vec4(0.1f, 0.2f, 0.3f, 0.4f);
    send(uievent::GradingModifierRequest{GradingModifier::MatchSelected});
    // The frame analysis system in this harness only collects what it is sent, so the posted
    // request can be read here without any analysis running.
    const auto& posted = h.system(Target_FrameAnalysis).messages();
    ASSERT_EQ(posted.size(), 1u);
    const auto* match = std::any_cast<uievent::MatchMultipleFrameWithReference>(&posted[0].payload);
    ASSERT_TRUE(match);
    // The active shot A and the selected shot B are both sent.
    EXPECT_EQ(match->shotUUIDs.size(), 2u);
    ASSERT_TRUE(match->matchingRegionParams);
    EXPECT_EQ(*match->matchingRegionParams, ui().matchingRegion);

    // With nothing selected and no active shot there is no target left. The box names the
    // requested action, so Balance appears here and not AI Match.
    shot("B").isSelected = false;
    ui().timeline.activeShotUuid.reset();
    send(uievent::GradingModifierRequest{GradingModifier::AutoBalanceSelected});
    ASSERT_EQ(h.ui().shownBoxes().size(), 1u);
    EXPECT_EQ(h.ui().shownBoxes()[0].text, "To perform Balance, please select a shot on the timeline.");
}

TEST_F(GradingFlowTest, ResetRecordsOneStepWithTheToolsAndApplyOfAnEqualGradeNothing) {
    AppToUI& f = h.facade();
    VXAI_RECORD_CHANNEL(h.recorder(), f, exposureParamsFn);
    VXAI_RECORD_CHANNEL(h.recorder(), f, matchingRegionParamsFn);
    // A differs in its CDL and B in its intensity. B is neither active nor selected, so its reset
    // shows that the modifier covers the whole project.
    shot("A").CDL.saturation = 1.4;
    shot("B").showLookIntensity = 0.5f;
    ui().exposure.selectionMin = glm::vec2(0.1f);
    ui().matchingRegion = {true, glm::vec4(0.25f), glm::vec4(0.5f)};
    send(uievent::GradingModifierRequest{GradingModifier::ResetAll});
    EXPECT_TRUE(shot("A").CDL == CDLValue::identity());
    EXPECT_EQ(shot("B").showLookIntensity, 1.0f);
    EXPECT_FALSE(ui().exposure.selectionMin);
    // The reset removes the drawn rectangles but leaves the region tool switched on.
    EXPECT_TRUE(ui().matchingRegion.enabled);
    EXPECT_FALSE(ui().matchingRegion.shotRegion);
    // Both shots and both tools belong to one step, so a single undo must also bring the exposure
    // selection back.
    EXPECT_EQ(depth(), 1);
    history().undo();
    EXPECT_NEAR(shot("A").CDL.saturation, 1.4, 1e-9);
    EXPECT_TRUE(ui().exposure.selectionMin);
    // Makes both shots neutral again, so the grade applied next equals what they already have.
    history().redo();

    h.general().GradeSelectedShots({"A", "B"}, GradingParams{}, true, true);
    EXPECT_EQ(depth(), 1);  // already neutral: nothing recorded
}

// ---- Viewer --------------------------------------------------------------------------------------------------------

TEST_F(GradingFlowTest, OutputMaskFollowsViewAndQuadLayout) {
    // The quad mask keeps all bits of the single one and adds some that depend on the view: 34 | 4
    // = 38, 68 | 2 = 70 and 17 | 6 = 23.
    struct Case {
        PlayerDisplayView view;
        std::int32_t single;
        std::int32_t quad;
    };
    for (const Case& c : {Case{PlayerDisplayView::kFlat, 34, 38}, Case{PlayerDisplayView::k709, 68, 70},
                          Case{PlayerDisplayView::kView2, 17, 23}}) {
        // The controller asks this channel whether a layout is offered before it switches, so the
        // answer must be in place before the message is sent.
        h.recorder().answer("isDisplayModeEnabledFn", true);
        send(uievent::MediaPlayerDisplayModeChanged{PlayerDisplayMode::kSingle, false});
        send(uievent::MediaPlayerPreviewChanged{c.view, true});
        EXPECT_EQ(ui().player.displayFlags, c.single) << static_cast<int>(c.view);
        h.recorder().answer("isDisplayModeEnabledFn", true);
        send(uievent::MediaPlayerDisplayModeChanged{PlayerDisplayMode::kQuad, true});
        send(uievent::MediaPlayerPreviewChanged{c.view, false});
        EXPECT_EQ(ui().player.displayFlags, c.quad) << static_cast<int>(c.view);
    }
    // A layout the match control does not offer changes nothing.
    h.recorder().answer("isDisplayModeEnabledFn", false);
    send(uievent::MediaPlayerDisplayModeChanged{PlayerDisplayMode::kSplit, true});
    // The mode is still the quad layout from the last pass of the loop.
    EXPECT_EQ(ui().player.mode, PlayerDisplayMode::kQuad);
}

TEST_F(GradingFlowTest, StaleAnalysisResultsAreDropped) {
    // Names B while A is active, so it must change nothing on A.
    msg::FindFrameDarkestBrightestCompleted forB{0.7f, 0.1f, 0.9f, std::string("B")};
    send(forB);
    EXPECT_FALSE(shot("A").darkestFrame);
    EXPECT_FALSE(shot("A").normalizedTime);
    msg::FindFrameDarkestBrightestCompleted forA{0.4f, 0.1f, 0.9f, std::string("A")};
    // For the active shot the result is taken over: the first number becomes the shot's time and
    // the second its darkest frame.
    send(forA);
    EXPECT_EQ(shot("A").darkestFrame, std::optional<float>(0.1f));
    EXPECT_EQ(shot("A").normalizedTime, std::optional<float>(0.4f));

    ShotHistogramVal match;
    match.timeStamp = 0.25f;
    // Index 3 points at a record B does not have, so the result is dropped. The next message has
    // -1, which adds a new record and moves B to its time stamp.
    send(msg::FindFrameMostSimilarToReferenceCompleted{3, "B", match, {}});  // index of no stored record
    EXPECT_FALSE(shot("B").normalizedTime);
    send(msg::FindFrameMostSimilarToReferenceCompleted{-1, "B", match, {}});
    EXPECT_EQ(shot("B").frameMostSimilar.size(), 1u);
    EXPECT_EQ(shot("B").normalizedTime, std::optional<float>(0.25f));
    // Only the two accepted results move the player, in the order they arrived; a dropped one must
    // not cause a seek.
    EXPECT_EQ(seeks, (std::vector<float>{0.4f, 0.25f}));
}

TEST_F(GradingFlowTest, RevealShowsTheFolderNeverTheFile) {
    const auto dir = MakeTempDir("reveal");
    const auto file = dir / "launcher.desktop";
    // A launcher is a file the desktop may run when it is opened, so passing the file itself to
    // the channel would do more than show where it is.
    std::ofstream(file) << "[Desktop Entry]\n";
    send(uievent::OpenFileLocation{file});
    send(uievent::OpenFileLocation{dir / "missing.mov"});
    send(uievent::OpenFileLocation{dir});
    // Of the three requests two reach the channel, and both carry the folder.
    ASSERT_EQ(h.recorder().calls().size(), 2u);
    EXPECT_EQ(std::get<0>(h.recorder().argsOf<std::filesystem::path>(0)), dir);
    EXPECT_EQ(std::get<0>(h.recorder().argsOf<std::filesystem::path>(1)), dir);
}

TEST_F(GradingFlowTest, ApplyWithoutReferenceTellsOnlyThatThereIsNone) {
    send(uievent::GradingModifierRequest{GradingModifier::ApplyToAll});
    ASSERT_EQ(h.ui().shownBoxes().size(), 1u);
    // A find from the end limited to position 0 matches only at the start, so the check covers the
    // beginning of the text and leaves the rest free.
    EXPECT_EQ(h.ui().shownBoxes()[0].text.rfind("To Apply Grading, either press the button below", 0), 0u);

    RefData ref;
    ref.params.cdl.saturation = 0.8;
    ref.params.blend = 0.5f;
    h.general().setReferenceData(&ref);
    send(uievent::GradingModifierRequest{GradingModifier::ApplyToAll});
    // B is neither active nor selected, yet it gets the reference's grade. The reference's blend
    // of 0.5 becomes the shot's show-look intensity.
    EXPECT_NEAR(shot("B").CDL.saturation, 0.8, 1e-9);
    EXPECT_EQ(shot("B").showLookIntensity, 0.5f);
    // The two shots change together in one step, and the refused request before it left none.
    EXPECT_EQ(depth(), 1);
}

// ---- Transforms ----------------------------------------------------------------------------------------------------

TEST_F(GradingFlowTest, TransformChangesAreOneUndoStepEach) {
    shot("B").idtUUID.reset();
    send(uievent::IdtChanged{"idt-1", "B"});
    EXPECT_EQ(shot("B").idtUUID, std::optional<std::string>("idt-1"));
    // The repeated IDT adds no step, so the depth of 2 below is one for the IDT and one for the
    // ODT.
    send(uievent::IdtChanged{"idt-1", "B"});  // unchanged: nothing recorded
    const std::string odt = project().odtUUID;
    send(uievent::OdtChanged{"odt-2"});
    EXPECT_EQ(project().odtUUID, "odt-2");
    EXPECT_EQ(depth(), 2);
    history().undo();
    EXPECT_EQ(project().odtUUID, odt);
    history().undo();
    EXPECT_FALSE(shot("B").idtUUID);  // no IDT of its own again, not an empty one

    shot("A").isSelected = true;
    // The player's variant carries no shot uuid. It goes to A, which is active and selected, and
    // must leave B alone.
    send(uievent::IdtChangedFromMediaPlayer{"idt-3"});
    EXPECT_EQ(shot("A").idtUUID, std::optional<std::string>("idt-3"));
    EXPECT_NE(shot("B").idtUUID, std::optional<std::string>("idt-3"));
}


// ---- Viewer tools --------------------------------------------------------------------------------------------------

TEST_F(GradingFlowTest, ExposureAndRegionToolsAreUndoable) {
    AppToUI& f = h.facade();
    VXAI_RECORD_CHANNEL(h.recorder(), f, exposureParamsFn);
    VXAI_RECORD_CHANNEL(h.recorder(), f, matchingRegionParamsFn);
    VXAI_RECORD_CHANNEL(h.recorder(), f, exposureToolActiveFn);
    // Given a selection beforehand, so it can be seen that switching the tool off also clears it.
    ui().exposure.selectionMin = glm::vec2(0.2f);
    send(uievent::MediaPlayerExposureEnabled{true});
    EXPECT_TRUE(ui().exposure.enabled);
    send(uievent::MediaPlayerExposureEnabled{false});
    EXPECT_FALSE(ui().exposure.enabled);
    EXPECT_FALSE(ui().exposure.selectionMin);

    // An automatic exposure changes the tool and its shot's CDL in one step,
    // even when another shot is active by the time it arrives.
    ui().timeline.activeShotUuid = "B";
    CDLValue exposed;
    exposed.plValue.luma = 0.2;
    ExposureParams after = ui().exposure;
    after.exposureValue = 1.5;
    // Names its shot in the message. A must get the luma of 0.2 while B, the active shot, stays
    // neutral.
    send(msg::MediaPlayerExposureChangeCompleted{after, "A", exposed, true, {}});
    EXPECT_NEAR(shot("A").CDL.plValue.luma, 0.2, 1e-9);
    EXPECT_TRUE(shot("B").CDL == CDLValue::identity());
    send(msg::MediaPlayerExposureChangeCompleted{after, "gone", exposed, true, {}});  // dropped
    // The three steps are tool on, tool off and the automatic exposure. The result for the unknown
    // shot adds none.
    EXPECT_EQ(depth(), 3);
    // One undo has to take back both the shot's CDL and the tool's exposure value, since they were
    // recorded together.
    history().undo();
    EXPECT_TRUE(shot("A").CDL == CDLValue::identity());
    EXPECT_EQ(ui().exposure.exposureValue, 0.0);
    history().redo();

    // Switching the region on needs a reference; a drawn rectangle fills its corners.
    send(uievent::MatchingRegionEnabled{true});
    EXPECT_FALSE(ui().matchingRegion.enabled);
    EXPECT_EQ(h.ui().shownBoxes().back().text.rfind("To perform AI Match, either press the button", 0), 0u);
    RefData ref;
    h.general().setReferenceData(&ref);
    ui().exposure.enabled = true;
    send(uievent::MatchingRegionEnabled{true});
    // Without a rectangle of its own the region starts as the middle half of the picture, from
    // 0.25 to 0.75 on both axes.
    EXPECT_EQ(ui().matchingRegion.shotRegion, std::optional<glm::vec4>(glm::vec4(0.25f, 0.25f, 0.75f, 0.75f)));
    EXPECT_FALSE(ui().exposure.enabled);  // the region switches the exposure tool off
    // Only the first corner is given; the missing second one becomes (1.0, 1.0), the far end of
    // the picture.
    send(uievent::MatchingRegionShotChanged{uievent::RegionCorners{std::pair{0.1f, 0.2f}, std::nullopt}});
    EXPECT_EQ(ui().matchingRegion.shotRegion, std::optional<glm::vec4>(glm::vec4(0.1f, 0.2f, 1.0f, 1.0f)));
    send(uievent::MatchingRegionRefChanged{std::nullopt});  // no rectangle: nothing
    // Switching the region on and drawing its rectangle bring the 3 steps to 5. The empty
    // rectangle and the refused switch add nothing.
    EXPECT_EQ(depth(), 5);
    history().undo();
    EXPECT_EQ(ui().matchingRegion.shotRegion, std::optional<glm::vec4>(glm::vec4(0.25f, 0.25f, 0.75f, 0.75f)));
}

TEST_F(GradingFlowTest, ARefusedToolAnswersWithTheRecordedState) {
    AppToUI& f = h.facade();
    VXAI_RECORD_CHANNEL(h.recorder(), f, exposureParamsFn);
    VXAI_RECORD_CHANNEL(h.recorder(), f, matchingRegionParamsFn);
    VXAI_RECORD_CHANNEL(h.recorder(), f, exposureToolActiveFn);
    const int steps = depth();
    // No reference: the region is refused and the recorded (off) state goes back.
    h.recorder().clear();
    send(uievent::MatchingRegionEnabled{true});
    // The refusal must still send the state back, because the control in the UI may already show
    // the tool as on. The exact list also shows that nothing else was refreshed.
    EXPECT_EQ(h.recorder().callNames(), std::vector<std::string>{"matchingRegionParamsFn"});
    EXPECT_FALSE(std::get<0>(h.recorder().argsOf<MatchingRegionParams>(0)).enabled);
    // No active shot: both tools are refused the same way.
    ui().timeline.activeShotUuid.reset();
    h.recorder().clear();
    send(uievent::MatchingRegionEnabled{true});
    EXPECT_EQ(h.recorder().callNames(), std::vector<std::string>{"matchingRegionParamsFn"});
    h.recorder().clear();
    send(uievent::MediaPlayerExposureEnabled{true});
    // The exposure tool has two channels to put back: its parameters, and the flag that says
    // whether the tool is active.
    EXPECT_EQ(h.recorder().callNames(), (std::vector<std::string>{"exposureParamsFn", "exposureToolActiveFn"}));
    EXPECT_FALSE(std::get<0>(h.recorder().argsOf<ExposureParams>(0)).enabled);
    EXPECT_FALSE(std::get<0>(h.recorder().argsOf<bool>(1)));
    EXPECT_FALSE(ui().exposure.enabled);
    EXPECT_EQ(depth(), steps);  // nothing recorded
}

// ---- Look-building popup and transport ------------------------------------------------------------------------------

TEST_F(GradingFlowTest, LookBuildingPopupLivesFromOpenToClose) {
    AppToUI& f = h.facade();
    VXAI_RECORD_CHANNEL(h.recorder(), f, openChromaloomPopupFn);
    VXAI_RECORD_CHANNEL(h.recorder(), f, chromaloomPreviewImageFn);
    VXAI_RECORD_CHANNEL(h.recorder(), f, chromaloomPopupSelectNextFn);
    send(uievent::ChromaloomPopupSelectNext{});  // closed: nothing
    // The test controller gives B no source frame, so the popup has nothing to show and must stay
    // closed.
    send(uievent::OpenChromaloomPopup{2, "B", {480, 270}});  // B has no frame
    EXPECT_FALSE(ui().cmPopup);
    send(uievent::OpenChromaloomPopup{2, "A", {480, 270}});
    ASSERT_TRUE(ui().cmPopup);
    send(uievent::ChromaloomPopupSelectNext{});
    send(std::make_shared<msg::ChromaloomPreviewImageRenderCompleted>());
    CMParams picked;
    picked.crunchFlag = true;
    picked.crunchAmount = 0.4;
    // Sent while the popup is open, this is the one message here that changes the shot, and so the
    // only step in the history.
    send(uievent::CmParamsChanged{picked, std::string("A")});
    send(uievent::CloseChromaloomPopup{});
    send(std::make_shared<msg::ChromaloomPreviewImageRenderCompleted>());  // after the close: dropped
    EXPECT_FALSE(ui().cmPopup);
    const auto names = h.recorder().callNames();
    ASSERT_GE(names.size(), 3u);
    // Only the first three calls are compared in order, since the parameter change and the close
    // may refresh more channels after them.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
              (std::vector<std::string>{"openChromaloomPopupFn", "chromaloomPopupSelectNextFn",
                                        "chromaloomPreviewImageFn"}));
    // Two finished renders were sent, but only the one that arrived while the popup was open may
    // reach the UI.
    EXPECT_EQ(std::count(names.begin(), names.end(), "chromaloomPreviewImageFn"), 1);
    EXPECT_TRUE(shot("A").cmParam == picked);
    EXPECT_EQ(depth(), 1);
}

TEST_F(GradingFlowTest, SkipMovesToTheNeighbourAndAsksForItsFrame) {
    // A positive step goes to the next shot. The second skip finds none after B and must neither
    // wrap round to A nor ask the player for anything.
    send(msg::SkipTo{1, 1, false});
    EXPECT_EQ(ui().timeline.activeShotUuid, std::optional<std::string>("B"));
    send(msg::SkipTo{1, 0, false});  // no shot after the last
    EXPECT_EQ(ui().timeline.activeShotUuid, std::optional<std::string>("B"));
    // Button 0 goes back to the shot before. It loads A with a single request and does not ask for
    // the last frame, so the list below ends in 3.
    send(uievent::MediaPlayerButtonClicked{0});
    EXPECT_EQ(ui().timeline.activeShotUuid, std::optional<std::string>("A"));
    send(uievent::MediaPlayerButtonClicked{3});  // the player's own button
    // Each activation loads the shot (3); the skip then asks for its last frame (4).
    EXPECT_EQ(control().playerUpdates, (std::vector<int>{3, 4, 3}));
}

}  // namespace
