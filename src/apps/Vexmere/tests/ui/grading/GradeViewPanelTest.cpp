// The grade view panel and its printer-lights tab over the real facade and
// UI state: what their controls post, and that refreshes post nothing.

#include "UiHarness.h"
#include "GradingTestSupport.h"

#include "ui/grading/ColorWheelContainer.h"
#include "ui/grading/ColorWheelWidget.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/grading/GradeViewPanel.h"
#include "ui/grading/PrinterLightsTab.h"
#include "ui/grading/Slider.h"
#include "ui/widgets/ToolButton.h"

#include "app-context/events/GradingEvents.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/grading/App_Grading.h"
#include "app-context/grading/ColorTuneConfig.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest/QTest>

using namespace vxai;
using namespace vxai::testing;

namespace {

using Value = std::pair<int, float>;

// Events are flattened to id and value pairs, so that one vector comparison checks the ids, the
// values, their number and their order.
std::vector<Value> Values(AppHarness& app) {
    std::vector<Value> out;
    for (const auto& v : Posted<uievent::ValueChanged>(app, Target_Grading))
        out.emplace_back(static_cast<int>(v.id), v.value);
    return out;
}

// Steps are relative amounts, unlike the absolute values above. The two are collected apart
// because a control must post the right kind: an up button a step, a reset a value.
std::vector<Value> Steps(AppHarness& app) {
    std::vector<Value> out;
    for (const auto& v : Posted<uievent::ValueStepped>(app, Target_Grading))
        out.emplace_back(static_cast<int>(v.id), v.step);
    return out;
}

class GradeViewPanelTest : public ::testing::Test {
protected:
    // The panel gets its facade before it is shown, and the posts are cleared last, so that each
    // test counts from zero.
    GradeViewPanelTest() {
        panel.resize(1000, 420);
        panel.initialize(&ui.app().facade());
        panel.show();
        ClearPosts(ui.app());
    }
    // Writing to this state stands in for the application. The controls follow only when the
    // matching update function of the facade is called.
    UIState& state() { return ui.app().context().getUIState(); }

    // The harness comes first so that it is destroyed last: the panel keeps working with its
    // facade until the panel itself is gone.
    UiHarness ui;
    FakePointerPin pin{true};
    ScopedPointerPin usePin{pin};
    GradeViewPanel panel;
};

TEST_F(GradeViewPanelTest, InitializeShowsTheUIStateSilently) {
    // The form's zeros are replaced by the stored values at once, without posts.
    EXPECT_EQ(panel._rows[0].spinBox->value(), 1.0);
    // The comparison is exact and in double. A 0.4f merely widened would read 0.40000000596 and
    // fail.
    EXPECT_EQ(panel._rows[2].spinBox->value(), 0.4);  // the grade's neutral pivot
    EXPECT_EQ(panel._rows[3].spinBox->value(), 0.0);
    EXPECT_EQ(panel._rows[3].spinBox->minimum(), -1500.0);
    EXPECT_EQ(panel._rows[3].spinBox->maximum(), 1500.0);
    EXPECT_EQ(panel._gammaWheelContainerWidget->_masterDoubleSpinBox->value(), 1.0);
    EXPECT_EQ(panel._gammaWheelContainerWidget->_redDoubleSpinBox->value(), 1.0);
    EXPECT_EQ(panel._liftWheelContainerWidget->_titleLabel->text(), "Lift");
    EXPECT_EQ(panel._gainWheelContainerWidget->_masterLabel->text(), "G");
    EXPECT_EQ(PostedCount(ui.app(), Target_Grading), 0u);
    EXPECT_EQ(PostedCount(ui.app(), Target_App), 0u);
}

TEST_F(GradeViewPanelTest, ResetButtonsPostTheDefaultsAndRefreshesPostNothing) {
    // The rows already show their defaults here, so this also proves that a reset posts even when
    // the value does not change. The row index and the posted id are the same number.
    for (int i : {0, 2, 3}) panel._rows[i].reset->click();
    EXPECT_EQ(Values(ui.app()), (std::vector<Value>{{0, 1.0f}, {2, 0.4f}, {3, 0.0f}}));
    ClearPosts(ui.app());

    // The application changed everything; the refreshes show it and post nothing.
    state().tab.sliders.at(UIValueID::kSlider0).value = 1.75f;
    state().tab.sliders.at(UIValueID::kSlider3).value = -700.0f;
    auto& lift = state().tab.wheels.at(UIValueID::kLiftWheel);
    lift.color = {0.7f, 0.5f, 0.3f};
    lift.master = 0.75f;
    state().printerLights.at(UIValueID{5}).value = 12.5f;
    const AppToUI& f = ui.app().facade();
    // Only sliders 0 and 3 were changed. The other ids are refreshed as well, since a call for an
    // unchanged value has to be just as silent.
    for (int id : {0, 3, 7, 19}) f.updateSliderFn(UIValueID(id));
    for (int id : {11, 4, 14}) f.updateColorWheelFn(UIValueID(id));
    // The bubbles have the ids 4 to 10, so 3 and 11 lie just outside them on either side and must
    // pass without a post.
    for (int id : {5, 3, 11}) f.updatePrinterLightsValueFn(UIValueID(id));
    EXPECT_EQ(panel._rows[0].spinBox->value(), 1.75);
    EXPECT_EQ(panel._rows[3].spinBox->value(), -700.0);
    // The lift master is stored as 0..1 with 0.5 as neutral and shown as -1..1: (0.75 - 0.5) * 2 =
    // 0.5.
    EXPECT_EQ(panel._liftWheelContainerWidget->_masterDoubleSpinBox->value(), 0.5);
    // A lift component shows its distance from middle grey plus the shown master: red is 0.7 - 0.5
    // + 0.5 = 0.7, blue is 0.3 - 0.5 + 0.5 = 0.3. The tolerance is half of a hundredth and a
    // little for float error.
    EXPECT_NEAR(panel._liftWheelContainerWidget->_redDoubleSpinBox->value(), 0.7, 0.006);
    EXPECT_NEAR(panel._liftWheelContainerWidget->_blueDoubleSpinBox->value(), 0.3, 0.006);
    EXPECT_EQ(panel.printerLightsTab()->light(UIValueID{5}).overlay->_spinBox->value(), 12.5);
    EXPECT_EQ(PostedCount(ui.app(), Target_Grading), 0u);
    EXPECT_EQ(PostedCount(ui.app(), Target_App), 0u);
}

TEST_F(GradeViewPanelTest, TheBoxesKeepTheirModesRanges) {
    struct Case {
        ColorWheelContainer* c;
        double lo, hi, rgbLo, rgbHi;
    };
    // Lift is an offset around zero and needs negative values, while gamma and gain start at 1 and
    // stop at 0. The component boxes reach further than the master because the colour's own share
    // is added to or combined with it.
    for (const Case& c : {Case{panel._liftWheelContainerWidget, -1, 1, -2, 2},
                          Case{panel._gammaWheelContainerWidget, 0, 3, 0, 10},
                          Case{panel._gainWheelContainerWidget, 0, 3, 0, 10}}) {
        SCOPED_TRACE(c.c->objectName().toStdString());
        EXPECT_EQ(c.c->_masterDoubleSpinBox->minimum(), c.lo);
        EXPECT_EQ(c.c->_masterDoubleSpinBox->maximum(), c.hi);
        for (DoubleSpinBox* b : {c.c->_redDoubleSpinBox, c.c->_greenDoubleSpinBox, c.c->_blueDoubleSpinBox}) {
            EXPECT_EQ(b->minimum(), c.rgbLo);
            EXPECT_EQ(b->maximum(), c.rgbHi);
        }
    }
    // A lift wheel pushed dark shows its negative components.
    auto& lift = state().tab.wheels.at(UIValueID::kLiftWheel);
    lift.master = 0.1f;
    ui.app().facade().updateColorWheelFn(UIValueID::kLiftWheel);
    // The master gives (0.1 - 0.5) * 2 = -0.8. The wheel's colour is still neutral, so red shows
    // the same number.
    EXPECT_NEAR(panel._liftWheelContainerWidget->_masterDoubleSpinBox->value(), -0.8, 1e-6);
    EXPECT_NEAR(panel._liftWheelContainerWidget->_redDoubleSpinBox->value(), -0.8, 1e-6);
}

TEST_F(GradeViewPanelTest, DragsAreFramedAndTheSpinBoxStaysInRange) {
    Slider* sat = panel._rows[0].slider;
    // The press and the move share one local point and differ only in the global one, so the
    // slider has to measure the drag on the screen.
    const QPoint g = sat->mapToGlobal(QPoint(5, 5));
    SendMouse(*sat, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, g);
    SendMouse(*sat, QEvent::MouseMove, {5, 5}, Qt::NoButton, g + QPoint(10, 0));
    SendMouse(*sat, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, g);
    // The frame goes to the application target and the values go to the grading target, so the two
    // are read separately. Exactly one begin and one end must surround the drag.
    const auto mouse = Posted<uievent::GradingByMouse>(ui.app(), Target_App);
    ASSERT_EQ(mouse.size(), 2u);
    EXPECT_TRUE(mouse[0].begin);
    EXPECT_FALSE(mouse[1].begin);
    // Ten pixels at 0.002 each lift the saturation from 1 to 1.02.
    EXPECT_EQ(Values(ui.app()), (std::vector<Value>{{0, 1.02f}}));

    // The temperature box drags one unit per pixel; the saturation box stops at 2.
    ClearPosts(ui.app());
    DoubleSpinBox* temp = panel._rows[3].spinBox;
    SendMouse(*temp, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
    // The move goes from x = 5 to x = 15, so ten pixels give a temperature of 10.
    SendMouse(*temp, QEvent::MouseMove, {15, 5}, Qt::NoButton);
    SendMouse(*temp, QEvent::MouseButtonRelease, {15, 5}, Qt::LeftButton);
    EXPECT_EQ(temp->value(), 10.0);
    EXPECT_EQ(Values(ui.app()), (std::vector<Value>{{3, 10.0f}}));
    DoubleSpinBox* satBox = panel._rows[0].spinBox;
    // The value is set past the top on purpose; the box has to clamp it to its maximum.
    satBox->setValue(5.0);
    EXPECT_EQ(satBox->value(), 2.0);

    // A wheel container frames a puck drag.
    ClearPosts(ui.app());
    ColorWheelWidget* wheel = panel._gainWheelContainerWidget->_colorWheelWidget;
    const QRect puck = wheel->puckArea();
    const QPoint centre((puck.left() + puck.right()) / 2, (puck.top() + puck.bottom()) / 2);
    // No move is sent between press and release, so the begin and end pair must come from the
    // press and the release themselves.
    SendMouse(*wheel, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    SendMouse(*wheel, QEvent::MouseButtonRelease, centre, Qt::LeftButton);
    EXPECT_EQ(Posted<uievent::GradingByMouse>(ui.app(), Target_App).size(), 2u);
}

TEST_F(GradeViewPanelTest, TabsCycleAndResetAllPostsOnlyItsRequest) {
    // The lambda reads the buttons anew at each call. Comparing all three at once also catches two
    // tabs checked together.
    auto checked = [&] {
        return std::vector<bool>{panel._colorWheelsToolButton->isChecked(), panel._printerLightsToolButton->isChecked(),
                                 panel._shotSettingsToolButton->isChecked()};
    };
    EXPECT_EQ(checked(), (std::vector<bool>{true, false, false}));
    // The value 8 goes on to the next tab each time: colour wheels, printer lights, shot settings,
    // then the wheels again.
    panel.showTab(ShowWidgetTab(8));
    EXPECT_EQ(checked(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(panel.shownWidget(), panel.printerLightsPane());
    EXPECT_TRUE(panel.printerLightsTab()->isVisible());
    panel.showTab(ShowWidgetTab(8));
    EXPECT_EQ(checked(), (std::vector<bool>{false, false, true}));
    // Only the shot settings have a stack page of their own, index 1. Wheels and printer lights
    // share index 0, which is why shownWidget() is needed to tell those two apart.
    EXPECT_EQ(panel._stackedContentsContainer->currentIndex(), 1);
    panel.showTab(ShowWidgetTab(8));
    EXPECT_EQ(checked(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(panel._stackedContentsContainer->currentIndex(), 0);
    EXPECT_EQ(panel.shownWidget(), panel._colorWheelsContainer);
    EXPECT_FALSE(panel.printerLightsTab()->isVisible());
    EXPECT_TRUE(panel._colorWheelsContainer->isVisible());
    // The values 2 and 1 go straight to the shot settings and the printer lights, whichever tab
    // was open before.
    panel.showTab(ShowWidgetTab(2));
    EXPECT_EQ(panel._stackedContentsContainer->currentIndex(), 1);
    panel.showTab(ShowWidgetTab(1));
    EXPECT_EQ(panel._stackedContentsContainer->currentIndex(), 0);
    EXPECT_EQ(panel.shownWidget(), panel.printerLightsPane());

    ClearPosts(ui.app());
    // The panel changes no value itself: it sends one request to the application and waits for the
    // refreshes. Posting values here as well would do the reset twice.
    panel._resetAllColorToolButton->click();
    EXPECT_EQ(PostedCount(ui.app(), Target_Grading), 0u);
    const auto requests = Posted<uievent::GradingModifierRequest>(ui.app(), Target_App);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].modifier, GradingModifier::ResetSelected);
    EXPECT_EQ(PostedCount(ui.app(), Target_App), 1u);
}

// The statement runs in a child process, so the harness and the panel are built inside it, and the
// parent is left without a window of its own. The text is matched against what the dying process
// prints.
TEST(GradeViewPanelDeathTest, AnUnknownTabIsFatal) {
    EXPECT_DEATH(
        {
            UiHarness ui;
            GradeViewPanel panel;
            panel.initialize(&ui.app().facade());
            panel.showTab(ShowWidgetTab(5));
        },
        "Invalid Tab Requested");
}

// ---- Printer lights ----

class PrinterLightsTest : public ::testing::Test {
protected:
    // Shortcuts fire only in the active window, so the fixture waits for that. The result is
    // stored because a fatal assertion cannot be used in a constructor.
    PrinterLightsTest() {
        tab.initialize(&ui.app().facade());
        tab.show();
        tab.activateWindow();
        active = QTest::qWaitForWindowActive(&tab);
        ClearPosts(ui.app());
    }
    UIState& state() { return ui.app().context().getUIState(); }
    DoubleSpinBox* bubble(int id) { return tab.light(UIValueID(id)).overlay->_spinBox; }

    UiHarness ui;
    FakePointerPin pin{true};
    ScopedPointerPin usePin{pin};
    PrinterLightsTab tab;
    // Only the test that types keys asserts this. The others click buttons or send mouse events
    // straight to a widget, which works without the focus.
    bool active = false;
};

TEST_F(PrinterLightsTest, KeypadShortcutsPostFixedAmounts) {
    ASSERT_TRUE(active);
    tab._stepSetToHalfToolButton->click();  // the step buttons do not change the keys' amounts
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Value posted;
    };
    // The key chooses the light and the sign, the modifiers choose the amount: none is 1, Control
    // 0.5, Alt 0.25 and both together 0.1. So Alt with 7 raises light 5 by 0.25, and Control with
    // 4 lowers it by 0.5.
    const Case cases[] = {
        {Qt::Key_Plus, Qt::NoModifier, {4, 1.0f}},
        {Qt::Key_Enter, Qt::NoModifier, {4, -1.0f}},
        {Qt::Key_7, Qt::AltModifier, {5, 0.25f}},
        {Qt::Key_4, Qt::ControlModifier, {5, -0.5f}},
        {Qt::Key_9, Qt::ControlModifier | Qt::AltModifier, {7, 0.1f}},
        {Qt::Key_Minus, Qt::NoModifier, {8, -1.0f}},
        {Qt::Key_0, Qt::NoModifier, {9, -1.0f}},
        {Qt::Key_Period, Qt::NoModifier, {10, -1.0f}},
        {Qt::Key_3, Qt::NoModifier, {10, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Clearing for each row lets the comparison with a one-element vector prove that a key
        // posts exactly one step and no second light moves.
        ClearPosts(ui.app());
        // Qt marks keys of the number pad with this modifier, and it is what separates these keys
        // from the same digits on the main keyboard.
        QTest::keyClick(&tab, c.key, c.modifiers | Qt::KeypadModifier);
        EXPECT_EQ(Steps(ui.app()), std::vector<Value>{c.posted});
    }
    // The main keyboard's 7 is not a printer light key.
    ClearPosts(ui.app());
    QTest::keyClick(&tab, Qt::Key_7, Qt::NoModifier);
    EXPECT_EQ(PostedCount(ui.app(), Target_Grading), 0u);
}

TEST_F(PrinterLightsTest, StepButtonsAndRefreshes) {
    tab._stepSetToHalfToolButton->click();
    const PrinterLight& red = tab.light(UIValueID{5});
    // Two clicks before the application has answered: two steps, not the
    // same value twice.
    red.up->click();
    red.up->click();
    EXPECT_EQ(Steps(ui.app()), (std::vector<Value>{{5, 0.5f}, {5, 0.5f}}));
    // The application stores it and refreshes the bubble, silently.
    ClearPosts(ui.app());
    // This is the sum of the two half steps above, 0 + 0.5 + 0.5, as the application would have
    // stored it.
    state().printerLights.at(UIValueID{5}).value = 1.0f;
    ui.app().facade().updatePrinterLightsValueFn(UIValueID{5});
    EXPECT_EQ(bubble(5)->value(), 1.0);
    EXPECT_EQ(PostedCount(ui.app(), Target_Grading), 0u);

    ClearPosts(ui.app());
    // This button resets the size of the step and leaves the lights alone: the posts checked below
    // hold only the two clicks that follow, and the down click is back to a full point.
    tab._stepResetToolButton->click();
    EXPECT_EQ(tab.step(), 1.0f);
    tab.light(UIValueID{10}).down->click();
    tab.light(UIValueID{8}).reset->click();
    EXPECT_EQ(Steps(ui.app()), (std::vector<Value>{{10, -1.0f}}));
    EXPECT_EQ(Values(ui.app()), (std::vector<Value>{{8, 0.0f}}));
}

TEST_F(PrinterLightsTest, ABubbleDragIsFramedAndEightPixelsAPoint) {
    DoubleSpinBox* yellow = bubble(10);
    SendMouse(*yellow, QEvent::MouseButtonPress, {20, 10}, Qt::LeftButton);
    // The moves go from x = 12 to x = -60 in steps of 8, which makes ten. Measured from the press
    // at x = 20, the first is 8 pixels and gives -1, the last 80 pixels and gives -10. The drag
    // posts absolute values, not steps.
    for (int x = 12; x >= -60; x -= 8) SendMouse(*yellow, QEvent::MouseMove, {x, 10}, Qt::NoButton);
    SendMouse(*yellow, QEvent::MouseButtonRelease, {-60, 10}, Qt::LeftButton);
    const auto values = Values(ui.app());
    ASSERT_EQ(values.size(), 10u);
    EXPECT_EQ(values.front(), (Value{10, -1.0f}));
    EXPECT_EQ(values.back(), (Value{10, -10.0f}));
    const auto mouse = Posted<uievent::GradingByMouse>(ui.app(), Target_App);
    ASSERT_EQ(mouse.size(), 2u);
    EXPECT_TRUE(mouse[0].begin);
    EXPECT_FALSE(mouse[1].begin);
    // The bubbles sit on the top rims of their columns.
    for (int id = 4; id <= 10; ++id) {
        const PrinterLight& l = tab.light(UIValueID(id));
        // The bubble is placed in the tab's coordinates and the column in those of its own parent,
        // so the column's corner is mapped to the tab first. The bubble then starts 17 pixels to
        // the right of it and 23 above.
        EXPECT_EQ(l.overlay->pos(), l.column->mapTo(&tab, QPoint(0, 0)) + QPoint(17, -23)) << id;
    }
}

}  // namespace

namespace {

// Pictures of both pages for the record ($VXAI_UI_SCREENSHOT_DIR): the hue
// rings with a moved puck and value arcs, and the seven bubbles on their rims.
TEST_F(GradeViewPanelTest, ScreenshotsOfBothPages) {
    panel.resize(1200, 460);
    panel.setStyleSheet("background-color: rgb(55, 50, 47);");
    auto& lift = state().tab.wheels.at(UIValueID::kLiftWheel);
    lift.color = {0.8f, 0.45f, 0.3f};
    lift.master = 0.7f;
    state().tab.wheels.at(UIValueID::kGainWheel).master = 0.9f;
    state().tab.sliders.at(UIValueID::kSlider0).value = 1.4f;
    state().tab.sliders.at(UIValueID::kSlider3).value = 600.0f;
    state().printerLights.at(UIValueID{6}).value = 12.0f;
    // The records were changed directly, so each one needs its refresh before the picture is
    // taken; otherwise the panel would still show the old values.
    const AppToUI& f = ui.app().facade();
    for (int id : {11, 13}) f.updateColorWheelFn(UIValueID(id));
    for (int id : {0, 3}) f.updateSliderFn(UIValueID(id));
    f.updatePrinterLightsValueFn(UIValueID{6});
    // Pending layout and paint events are handled first, so that the picture shows the new size
    // and values.
    UiHarness::processEvents();
    const QImage wheels = panel.grab().toImage();
    SaveScreenshot(panel, "grading_wheels");
    // The lift puck moved up and left of its wheel's centre, toward red.
    ColorWheelWidget* w = panel._liftWheelContainerWidget->_colorWheelWidget;
    const QRect puck = w->puckArea();
    const QPointF at = w->normalizedXYToQt(ColorWheel(lift.color).getXY());
    // Red pulls towards 120 degrees, which is left of and above the centre. Both coordinates must
    // therefore be smaller, since y grows downwards.
    EXPECT_LT(at.x(), (puck.left() + puck.right()) / 2);
    EXPECT_LT(at.y(), (puck.top() + puck.bottom()) / 2);
    EXPECT_FALSE(wheels.isNull());

    panel.showTab(ShowWidgetTab(1));
    UiHarness::processEvents();
    SaveScreenshot(panel, "grading_printer_lights");
    // The bubble was refreshed while its page was still hidden, so this also shows that a hidden
    // page keeps up and needs no second refresh when it opens.
    EXPECT_EQ(panel.printerLightsTab()->light(UIValueID{6}).overlay->_spinBox->value(), 12.0);
    // Nothing has been cleared since the fixture was built, so the zero covers the refreshes, the
    // tab change and both pictures.
    EXPECT_EQ(PostedCount(ui.app(), Target_Grading), 0u);
}

}  // namespace
