// The grade view panel over the real general and grading systems and a
// project whose shot A is active: a drag ends in the shot's grade as one
// undoable step, and the controls show what the core stored.

#include "UiHarness.h"
#include "GradingTestSupport.h"
#include "PopupProject.h"

#include "ui/grading/ColorWheelContainer.h"
#include "ui/grading/ColorWheelWidget.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/grading/GradeViewPanel.h"
#include "ui/grading/Slider.h"

#include "app-context/commands/CommandHistory.h"
#include "project-state/ProjectState.h"
#include "VxaiTesting/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include <sstream>

using namespace vxai;
using namespace vxai::testing;

namespace {

class GradingWithTheCoreTest : public ::testing::Test {
protected:
    GradingWithTheCoreTest() {
        project().appendSceneWithNewShots({Shot("A", "a")});
        ui.app().context().getUIState().timeline.activeShotUuid = "A";
        panel.resize(1000, 420);
        panel.initialize(&ui.app().facade());
        ui.app().recorder().bindDefaults(ui.app().facade());  // the other panels' channels
        panel.show();
    }
    ProjectState& project() { return ui.app().context().getProjectState(); }
    Shot& shotA() { return *project().findShotByUUID("A"); }
    CommandHistory& history() { return *ui.app().context().getCommandHistory(); }

    // A left drag of `steps` moves of `move` each, measured from the press.
    void drag(QWidget& w, QPoint at, int steps, QPoint move) {
        const QPoint g = w.mapToGlobal(at);
        SendMouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, g);
        for (int i = 0; i < steps; ++i) SendMouse(w, QEvent::MouseMove, at, Qt::NoButton, g + move);
        SendMouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, g);
        ui.app().drainBus();
    }

    UiHarness ui{PopupProjectOptions()};  // the real general system, empty source frames
    FakePointerPin pin{true};
    ScopedPointerPin usePin{pin};
    GradeViewPanel panel;
};

TEST_F(GradingWithTheCoreTest, SaturationDragIsStoredAsOneStepAndUndone) {
    drag(*panel._rows[0].slider, {5, 8}, 10, {50, 0});  // 500 px
    EXPECT_EQ(panel._rows[0].spinBox->getLineEdit()->text(), "2.00");
    EXPECT_DOUBLE_EQ(shotA().CDL.saturation, 2.0);
    ASSERT_TRUE(history().canUndo());
    history().undo();
    ui.app().drainBus();
    EXPECT_DOUBLE_EQ(shotA().CDL.saturation, 1.0);
    EXPECT_EQ(panel._rows[0].spinBox->getLineEdit()->text(), "1.00");
    EXPECT_FALSE(history().canUndo());
}

TEST_F(GradingWithTheCoreTest, TemperatureKeepsTheGradesRange) {
    drag(*panel._rows[3].slider, {5, 8}, 15, {10, 0});  // 150 px: 450
    EXPECT_EQ(panel._rows[3].spinBox->value(), 450.0);
    EXPECT_DOUBLE_EQ(shotA().CDL.temperature, 450.0);
    drag(*panel._rows[3].slider, {5, 8}, 1, {2000, 0});  // far beyond the top
    EXPECT_EQ(panel._rows[3].spinBox->value(), 1500.0);
    EXPECT_DOUBLE_EQ(shotA().CDL.temperature, 1500.0);
}

TEST_F(GradingWithTheCoreTest, LiftPuckFourHundredPixelsRightMatchesColorsys) {
    const auto r = RunCommand(
        "/usr/bin/python3 -c \"import colorsys; print('%.6f %.6f %.6f' % tuple(c - 0.5 for c in "
        "colorsys.hls_to_rgb(2/3, .5, .04)))\"");
    ASSERT_EQ(r.status, 0);
    std::istringstream in(r.out);
    double expected[3];
    in >> expected[0] >> expected[1] >> expected[2];

    ColorWheelContainer* lift = panel._liftWheelContainerWidget;
    ColorWheelWidget* wheel = lift->_colorWheelWidget;
    const QRect puck = wheel->puckArea();
    drag(*wheel, {(puck.left() + puck.right()) / 2, (puck.top() + puck.bottom()) / 2}, 4, {100, 0});
    const DoubleSpinBox* boxes[] = {lift->_redDoubleSpinBox, lift->_greenDoubleSpinBox, lift->_blueDoubleSpinBox};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(boxes[c]->value(), expected[c], 0.005 + 1e-9) << c;
    EXPECT_EQ(boxes[0]->getLineEdit()->text(), "-0.02");
    EXPECT_EQ(boxes[2]->getLineEdit()->text(), "0.02");
    EXPECT_EQ(lift->_masterDoubleSpinBox->value(), 0.0);
    ASSERT_TRUE(history().canUndo());
    history().undo();
    ui.app().drainBus();
    EXPECT_EQ(boxes[2]->value(), 0.0);
}

}  // namespace
