// The drag spin box and the endless drag of MouseInteractionWidget.

#include "UiHarness.h"
#include "GradingTestSupport.h"

#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/MouseInteractionWidget.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QtTest/QTest>

using namespace vxai;
using namespace vxai::testing;

namespace {

// Synthetic mouse events drive two drag controls, and the tests compare the values, signals and
// offsets that result. The fixture shows a DoubleSpinBox with a fixed range and speed, and drag()
// turns a list of x positions into a press, moves and a release, returning the value after each
// move. A double click switches the box between dragging and text editing, so the order of clicks
// within a test matters. The endless-drag tests put a FakePointerPin in place before the widget,
// which records each warp of the pointer and can pretend that warps have no effect.
class SpinBoxTest : public ::testing::Test {
protected:
    SpinBoxTest() {
        box.setRange(-100.0, 100.0);
        box.setStepSize(1.0);
        // A pixel is worth step times tension, 1.0 * 0.125, so 8 px make one step. Both are exact
        // in binary, which lets the tests compare doubles with ==.
        box.setTension(0.125);
        box.resize(60, 20);
        box.show();
    }
    // A left drag from x = 10 through the given x positions; the values shown after each move.
    std::vector<double> drag(std::initializer_list<int> xs) {
        SendMouse(box, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
        std::vector<double> shown;
        for (int x : xs) {
            SendMouse(box, QEvent::MouseMove, {x, 10}, Qt::NoButton);
            shown.push_back(box.value());
        }
        // The release happens at the last x given, or at the press point for an empty list, so it
        // adds no movement of its own.
        SendMouse(box, QEvent::MouseButtonRelease, {xs.size() ? *(xs.end() - 1) : 10, 10}, Qt::LeftButton);
        return shown;
    }

    // Declared before the box, so the harness exists when the widget is built and outlives it.
    UiHarness ui;
    DoubleSpinBox box;
};

TEST_F(SpinBoxTest, DragsEightPixelsPerStepAndClampsWithoutAccumulating) {
    // Each value is the press value plus the offset from the press at x = 10, not from the
    // previous move: 18 gives +1, 2 gives -1 and 10 gives 0.
    EXPECT_EQ(drag({18, 2, 10}), (std::vector<double>{1.0, -1.0, 0.0}));
    // From 9 under a maximum of 10: the maximum shows beyond it, and the value
    // falls only once the press value plus the offset is below it again.
    box.setRange(0.0, 10.0);
    box.setValue(9.0);
    // The raw values are 11, 13, 10, 9.5 and 9, and the first two are clamped to 10. If the excess
    // were kept, the way back would start too high.
    EXPECT_EQ(drag({26, 42, 18, 14, 10}), (std::vector<double>{10.0, 10.0, 10.0, 9.5, 9.0}));
    // Only the horizontal distance counts.
    box.setValue(5.0);
    SendMouse(box, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    // 16 px across give +2, so 5 becomes 7; the 290 px down add nothing.
    SendMouse(box, QEvent::MouseMove, {26, 300}, Qt::NoButton);
    SendMouse(box, QEvent::MouseButtonRelease, {26, 300}, Qt::LeftButton);
    EXPECT_EQ(box.value(), 7.0);
}

TEST_F(SpinBoxTest, OnlyALeftPressOutsideEditingStartsADrag) {
    QSignalSpy pressed(&box, &DoubleSpinBox::mousePressed), released(&box, &DoubleSpinBox::mouseReleased);
    for (Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton}) {
        SendMouse(box, QEvent::MouseButtonPress, {10, 10}, b);
        // The last argument names the button held during the move. For a left drag these 40 px
        // would add 5.
        SendMouse(box, QEvent::MouseMove, {50, 10}, Qt::NoButton, std::nullopt, b);
        SendMouse(box, QEvent::MouseButtonRelease, {50, 10}, b);
    }
    EXPECT_EQ(box.value(), 0.0);
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_EQ(released.count(), 0);

    // Editing (after a double click) excludes dragging.
    box.activateWindow();
    // Keyboard focus is granted only in an active window, and the hasFocus() checks depend on it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    SendMouse(box, QEvent::MouseButtonDblClick, {10, 10}, Qt::LeftButton);
    ASSERT_TRUE(box.getLineEdit()->hasFocus());
    EXPECT_FALSE(box.isReadOnly());
    SendMouse(box, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    SendMouse(box, QEvent::MouseMove, {50, 10}, Qt::NoButton);
    SendMouse(box, QEvent::MouseButtonRelease, {50, 10}, Qt::LeftButton);
    EXPECT_EQ(box.value(), 0.0);
    EXPECT_EQ(pressed.count(), 0);

    // A left press while not editing: pressed, then released before the last value.
    SendMouse(box, QEvent::MouseButtonDblClick, {10, 10}, Qt::LeftButton);  // editing ends
    EXPECT_FALSE(box.getLineEdit()->hasFocus());
    EXPECT_TRUE(box.isReadOnly());
    std::vector<std::string> order;
    QObject::connect(&box, &DoubleSpinBox::mouseReleased, [&] { order.push_back("released"); });
    QObject::connect(&box, &QDoubleSpinBox::valueChanged, [&](double) { order.push_back("value"); });
    drag({18});
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(released.count(), 1);
    // The move to x = 18 changes the value from 0 to 1, and the release at the same x adds no
    // second change. A listener to mouseReleased therefore finds the final value in place.
    EXPECT_EQ(order, (std::vector<std::string>{"value", "released"}));
}

TEST_F(SpinBoxTest, SilentSetsAndTheKeysThatEndEditing) {
    QSignalSpy changed(&box, &QDoubleSpinBox::valueChanged);
    box.setValueSilent(42.0f);
    EXPECT_EQ(box.value(), 42.0);
    EXPECT_EQ(changed.count(), 0);
    box.setValue(43.0);
    EXPECT_EQ(changed.count(), 1);

    QSignalSpy steps(&box, &DoubleSpinBox::stepSizeChanged);
    box.setStepSize(1.0);  // unchanged
    box.setStepSize(std::nan(""));
    box.setStepSize(std::nan(""));  // NaN is never equal
    // The repeated 1.0 matches the step set by the fixture and is not announced, while each NaN
    // compares unequal to the step before it, so the count is two.
    EXPECT_EQ(steps.count(), 2);

    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool endsEditing;
    };
    for (const Case& c : {Case{Qt::Key_Return, Qt::NoModifier, false}, Case{Qt::Key_Enter, Qt::KeypadModifier, true},
                          Case{Qt::Key_Escape, Qt::NoModifier, true}}) {
        SCOPED_TRACE(c.key);
        // A double click toggles editing, so it is sent only when editing is off. Return leaves
        // the editor open, and a further double click before the keypad Enter case would close it.
        if (!box.getLineEdit()->hasFocus()) SendMouse(box, QEvent::MouseButtonDblClick, {10, 10}, Qt::LeftButton);
        ASSERT_TRUE(box.getLineEdit()->hasFocus());
        // The key goes to the box itself although its line edit has the focus.
        QTest::keyClick(&box, c.key, c.modifiers);
        EXPECT_EQ(!box.getLineEdit()->hasFocus(), c.endsEditing);
    }
}

// ---- Endless drag ----

class ProbeWidget final : public MouseInteractionWidget {
public:
    using MouseInteractionWidget::MouseInteractionWidget;
    // The total offset since the press, recorded after each move, not the length of the single
    // move.
    std::vector<QPoint> deltas;

protected:
    void mouseMoveEvent(QMouseEvent* e) override {
        // The base class must handle the move first, since mouseDelta() would otherwise still hold
        // the total before it.
        MouseInteractionWidget::mouseMoveEvent(e);
        deltas.push_back(mouseDelta());
    }
};

TEST(EndlessDragTest, ThreeHundredPixelsFromAPressNearTheScreenEdge) {
    UiHarness ui;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Only 10 px remain to the right edge, so a drag of 300 px cannot be measured from a real
    // pointer that stops there.
    const QPoint press(screen.right() - 10, screen.center().y());
    for (bool warpTakes : {true, false}) {
        SCOPED_TRACE(warpTakes ? "the pin holds the pointer" : "warps do not take");
        FakePointerPin pin(warpTakes);
        // Scoped to one pass of the loop and built before the widget, so the widget is destroyed
        // while the pin is still in place.
        ScopedPointerPin usePin(pin);
        ProbeWidget w;
        // A shape other than the default shows that the release restores the widget's own cursor
        // and does not merely unset the blank one.
        w.setCursor(Qt::PointingHandCursor);
        w.resize(50, 50);
        w.show();
        SendMouse(w, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, press);
        EXPECT_EQ(w.cursor().shape(), Qt::BlankCursor);
        EXPECT_EQ(w.getMouseDownPos(), press);
        // Thirty moves of 10 px to the right: held at the press point the
        // pointer reports each from there; unheld it walks on.
        for (int i = 1; i <= 30; ++i)
            SendMouse(w, QEvent::MouseMove, {5, 5}, Qt::NoButton, press + QPoint(warpTakes ? 10 : 10 * i, 0));
        ASSERT_EQ(w.deltas.size(), 30u);
        EXPECT_EQ(w.deltas.back(), QPoint(300, 0));
        // Index 9 is the tenth move: ten steps of 10 px give 100 whether or not the warps take
        // hold.
        EXPECT_EQ(w.deltas[9], QPoint(100, 0));
        // There is one warp per move, also when warps have no effect; the press itself causes
        // none.
        EXPECT_EQ(pin.warps.size(), 30u);
        EXPECT_EQ(pin.warps.front(), press);
        SendMouse(w, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, press + QPoint(300, 0));
        EXPECT_FALSE(w.isMouseDown());
        EXPECT_EQ(w.mouseDelta(), QPoint(0, 0));
        EXPECT_EQ(w.getMouseDownPos(), std::nullopt);
        EXPECT_EQ(w.cursor().shape(), Qt::PointingHandCursor);
        // The pointer is put back where the drag started.
        EXPECT_EQ(pin.warps.back(), press);
    }
}

TEST(EndlessDragTest, OtherButtonsDoNothing) {
    UiHarness ui;
    FakePointerPin pin(true);
    ScopedPointerPin usePin(pin);
    ProbeWidget w;
    w.show();
    SendMouse(w, QEvent::MouseButtonPress, {5, 5}, Qt::RightButton);
    EXPECT_FALSE(w.isMouseDown());
    SendMouse(w, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, QPoint(100, 100));
    SendMouse(w, QEvent::MouseMove, {5, 5}, Qt::NoButton, QPoint(90, 120));
    SendMouse(w, QEvent::MouseButtonRelease, {5, 5}, Qt::RightButton, QPoint(100, 100));  // not the drag's button
    EXPECT_TRUE(w.isMouseDown());
    // The offset is the global position minus the press: 90 - 100 = -10 and 120 - 100 = 20. The
    // right button's release neither ends the drag nor resets it.
    EXPECT_EQ(w.mouseDelta(), QPoint(-10, 20));
    SendMouse(w, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, QPoint(100, 100));
    EXPECT_FALSE(w.isMouseDown());
}

}  // namespace
