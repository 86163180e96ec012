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
#include "ui/widgets/ToolButton.h"

#include "app-context/commands/CommandHistory.h"
#include "project-state/ProjectState.h"
#include "VxaiTesting/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QShortcut>
#include <QtTest/QTest>

#include <functional>
#include <map>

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
        panel.activateWindow();
        active = QTest::qWaitForWindowActive(&panel);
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
    bool active = false;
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

// Each row's reset gives the neutral grade back, and an edit of one row
// leaves the stored values of the others as they were (no float round trip).
TEST_F(GradingWithTheCoreTest, RowResetsGiveTheNeutralGradeAndEditsKeepTheRest) {
    drag(*panel._rows[2].slider, {5, 8}, 10, {-10, 0});  // pivot -100 px
    drag(*panel._rows[3].slider, {5, 8}, 10, {10, 0});   // temperature +100 px
    EXPECT_EQ(shotA().CDL.pivot, 0.3);
    EXPECT_EQ(shotA().CDL.saturation, 1.0);
    EXPECT_EQ(shotA().CDL.gainValue, CDLValue{}.gainValue);
    for (int row : {2, 3}) {
        panel._rows[static_cast<std::size_t>(row)].reset->click();
        ui.app().drainBus();
    }
    EXPECT_EQ(shotA().CDL.pivot, 0.4);
    EXPECT_TRUE(shotA().CDL.isIdentityCDL());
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

// The whole grade view is refreshed on every grade change: the wheels,
// sliders and boxes whose values did not change are not painted again, the changed ones
// are, on do, undo and redo, and every box still shows the grade.
TEST_F(GradingWithTheCoreTest, AGradeChangeRepaintsTheControlsItChangesAndNoOthers) {
    ASSERT_TRUE(active);
    ColorWheelContainer* const wheels[] = {panel._liftWheelContainerWidget, panel._gammaWheelContainerWidget,
                                           panel._gainWheelContainerWidget};
    PaintCounter counter;
    for (ColorWheelContainer* w : wheels) {
        counter.watch(w->_colorWheelWidget);
        counter.watch(w->_blueDoubleSpinBox->getLineEdit());
    }
    QLineEdit* satText = panel._rows[0].spinBox->getLineEdit();
    counter.watch(satText);
    Slider* const sat = panel._rows[0].slider;
    Slider* const contrast = panel._rows[1].slider;
    counter.watch(sat);
    counter.watch(contrast);
    const auto settle = [&] {
        ui.app().drainBus();
        for (int i = 0; i < 5; ++i) UiHarness::processEvents();
    };
    settle();
    // Paints per watched widget while `change` runs and the loop settles.
    const auto paintsOf = [&](const std::function<void()>& change) {
        for (auto& [w, n] : counter.paints) n = 0;
        change();
        settle();
        return counter.paints;
    };
    const auto painted = [](const std::map<const QObject*, int>& paints, const QWidget* w) {
        return paints.at(w) > 0;
    };

    auto p = paintsOf([&] { drag(*panel._rows[0].slider, {5, 8}, 4, {20, 0}); });
    EXPECT_TRUE(painted(p, satText));
    EXPECT_TRUE(painted(p, sat));
    EXPECT_FALSE(painted(p, contrast));
    const QString satShown = satText->text();
    EXPECT_NE(satShown, "1.00");
    for (ColorWheelContainer* w : wheels) {
        EXPECT_FALSE(painted(p, w->_colorWheelWidget)) << w->objectName().toStdString();
        EXPECT_FALSE(painted(p, w->_blueDoubleSpinBox->getLineEdit())) << w->objectName().toStdString();
    }

    ColorWheelWidget* lift = wheels[0]->_colorWheelWidget;
    const QRect puck = lift->puckArea();
    QLineEdit* liftBlue = wheels[0]->_blueDoubleSpinBox->getLineEdit();
    struct Step {
        const char* name;
        std::function<void()> change;
        const char* liftBlueShows;
    };
    const Step steps[] = {
        {"do", [&] { drag(*lift, puck.center(), 4, {100, 0}); }, "0.02"},
        {"undo", [&] { history().undo(); }, "0.00"},
        {"redo", [&] { history().redo(); }, "0.02"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        p = paintsOf(step.change);
        EXPECT_TRUE(painted(p, lift));
        EXPECT_TRUE(painted(p, liftBlue));
        EXPECT_EQ(liftBlue->text().toStdString(), step.liftBlueShows);
        EXPECT_FALSE(painted(p, satText));
        EXPECT_FALSE(painted(p, sat));
        EXPECT_EQ(satText->text(), satShown);
        for (ColorWheelContainer* w : {wheels[1], wheels[2]}) {
            EXPECT_FALSE(painted(p, w->_colorWheelWidget)) << w->objectName().toStdString();
            EXPECT_FALSE(painted(p, w->_blueDoubleSpinBox->getLineEdit())) << w->objectName().toStdString();
        }
    }
}

// Typing into a box as a colourist does: a double click selects the text,
// each key is typed while the application answers in between, and the
// commit key ends it. The text stays as typed until the commit; the grade
// then holds the value as one undoable step, and the box shows the grade on
// do, undo and redo; the commit key does nothing else (keypad Enter is also
// the overall printer light's key). Escape gives back what the grade holds,
// and a refresh that comes while typing shows once the typing has ended.
TEST_F(GradingWithTheCoreTest, TypedValuesReachTheGradeAsTyped) {
    ASSERT_TRUE(active);
    ColorWheelContainer* gain = panel._gainWheelContainerWidget;
    struct Case {
        DoubleSpinBox* box;
        const char* typed;
        Qt::Key commit;  // Qt::Key_unknown: the focus moves away
        std::function<double(const CDLValue&)> stored;
        double before, after;
        const char* shownBefore;
        const char* shownAfter;
    };
    const auto sat = [](const CDLValue& c) { return c.saturation; };
    const auto pivot = [](const CDLValue& c) { return c.pivot; };
    const auto temp = [](const CDLValue& c) { return c.temperature; };
    const auto red = [](const CDLValue& c) { return double(c.gainValue.displayRGB().r); };
    const Case cases[] = {
        {panel._rows[0].spinBox, "0.5", Qt::Key_Return, sat, 1.0, 0.5, "1.00", "0.50"},
        {panel._rows[2].spinBox, "0.65", Qt::Key_Enter, pivot, 0.4, 0.65, "0.40", "0.65"},
        {panel._rows[3].spinBox, "-250", Qt::Key_unknown, temp, 0.0, -250.0, "0", "-250"},
        {panel._rows[0].spinBox, "1.5", Qt::Key_Escape, sat, 1.0, 1.0, "1.00", "1.00"},
        {gain->_redDoubleSpinBox, "1.2", Qt::Key_Return, red, 1.0, 1.2, "1.00", "1.20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box->objectName().toStdString() + " " + c.typed);
        QLineEdit* edit = c.box->getLineEdit();
        const bool couldUndo = history().canUndo();
        SendMouse(*c.box, QEvent::MouseButtonDblClick, {10, 10}, Qt::LeftButton);
        ASSERT_TRUE(edit->hasFocus());
        QString typed;
        for (const char* k = c.typed; *k; ++k) {
            QTest::keyClick(c.box, *k);
            ui.app().drainBus();
            typed += QChar(*k);
            EXPECT_EQ(edit->text().toStdString(), typed.toStdString());
        }
        if (c.commit == Qt::Key_unknown)
            panel._rows[0].slider->setFocus();
        else
            QTest::keyClick(c.box, c.commit, c.commit == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        ui.app().drainBus();
        EXPECT_EQ(edit->hasFocus(), c.commit == Qt::Key_Return);
        EXPECT_NEAR(c.stored(shotA().CDL), c.after, 1e-6);
        EXPECT_EQ(edit->text().toStdString(), c.shownAfter);
        EXPECT_TRUE(shotA().CDL.isIdentityPL());  // the commit key acts on the box alone
        if (c.before == c.after) {
            EXPECT_EQ(history().canUndo(), couldUndo);
            continue;
        }
        ASSERT_TRUE(history().canUndo());
        history().undo();
        ui.app().drainBus();
        EXPECT_NEAR(c.stored(shotA().CDL), c.before, 1e-6);
        EXPECT_EQ(edit->text().toStdString(), c.shownBefore);
        history().redo();
        ui.app().drainBus();
        EXPECT_NEAR(c.stored(shotA().CDL), c.after, 1e-6);
        EXPECT_EQ(edit->text().toStdString(), c.shownAfter);
        history().undo();
        ui.app().drainBus();
        panel._rows[0].slider->setFocus();
    }

    // A change from elsewhere while typing: the text stays; Escape shows it.
    DoubleSpinBox* satBox = panel._rows[0].spinBox;
    SendMouse(*satBox, QEvent::MouseButtonDblClick, {10, 10}, Qt::LeftButton);
    QTest::keyClicks(satBox, "0.7");
    drag(*panel._rows[0].slider, {5, 8}, 1, {100, 0});  // 100 px: 1.2
    EXPECT_DOUBLE_EQ(shotA().CDL.saturation, 1.2);
    EXPECT_EQ(satBox->getLineEdit()->text().toStdString(), "0.7");
    QTest::keyClick(satBox, Qt::Key_Escape);
    ui.app().drainBus();
    EXPECT_EQ(satBox->getLineEdit()->text().toStdString(), "1.20");
    EXPECT_DOUBLE_EQ(shotA().CDL.saturation, 1.2);

    // The window's one-key shortcuts (the main window has Return and the
    // arrows) leave the keys of a box being edited to the box: Down steps it.
    int fired = 0;
    for (Qt::Key k : {Qt::Key_Return, Qt::Key_Down}) {
        auto* shortcut = new QShortcut(QKeySequence(k), &panel);
        QObject::connect(shortcut, &QShortcut::activated, [&fired] { ++fired; });
    }
    SendMouse(*satBox, QEvent::MouseButtonDblClick, {10, 10}, Qt::LeftButton);
    QTest::keyClick(satBox, Qt::Key_Down);
    ui.app().drainBus();
    QTest::keyClick(satBox, Qt::Key_Return);
    ui.app().drainBus();
    EXPECT_EQ(fired, 0);
    EXPECT_DOUBLE_EQ(shotA().CDL.saturation, 1.19);
    EXPECT_EQ(satBox->getLineEdit()->text().toStdString(), "1.19");
}

}  // namespace
