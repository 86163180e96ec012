// The knob gauge: its geometry at 200 x 120, the knob's position over the
// range and beyond it, silent and announced sets, the labels' decimals, and a
// drag over the knob (through the drag area it borrows from the look panel).

#include "UiHarness.h"  // the UI harness (the build links it by this line)
#include "GradingTestSupport.h"

#include "ui/widgets/DoubleSpinBox.h"
#include "ui/lookbuilder/GaugeControl.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

using namespace vxai::testing;
using vxai::GaugeControl;

namespace {

struct GaugeFixture {
    UiHarness ui;
    GaugeControl gauge;
    GaugeFixture() {
        gauge.setAttribute(Qt::WA_DontShowOnScreen);
        gauge.setStyleOptions(GaugeControl::StyleOptions{});
        gauge.resize(200, 120);
        gauge.show();
        UiHarness::processEvents();
    }
};

TEST(GaugeControlTest, TheGeometryOfATwoHundredByOneHundredTwentyGauge) {
    GaugeFixture f;
    EXPECT_EQ(f.gauge.gaugeRect(), QRect(48, 8, 104, 104));
    EXPECT_EQ(f.gauge.knobRect(), QRect(64, 24, 72, 72));
    EXPECT_FLOAT_EQ(f.gauge.radius(), 35.5f);
    EXPECT_FLOAT_EQ(f.gauge.tickSpan().first, 43.5f);
    EXPECT_FLOAT_EQ(f.gauge.tickSpan().second, 51.5f);
    EXPECT_EQ(f.gauge.indicatorSize(), QSize(7, 14));
    // The drag area covers the knob; the box sits under it, 1 px above the bottom edge.
    EXPECT_EQ(f.gauge.sliderControl()->geometry(), f.gauge.knobRect());
    EXPECT_EQ(f.gauge.spinBox()->geometry().bottom(), 118);
    // The maximum label starts below right of the knob, the minimum ends below left.
    EXPECT_GT(f.gauge.maxLabel()->x(), f.gauge.knobRect().center().x());
    EXPECT_LT(f.gauge.minLabel()->geometry().right(), f.gauge.knobRect().center().x());
    EXPECT_EQ(f.gauge.minLabel()->text(), "0.00");
    EXPECT_EQ(f.gauge.maxLabel()->text(), "1.00");
    // The knob is painted: metal at the centre, background outside the ticks.
    const QImage shot = f.gauge.grab().toImage();
    EXPECT_NE(shot.pixelColor(100, 70), shot.pixelColor(2, 2));
    SaveScreenshot(f.gauge, "gauge_control");
}

TEST(GaugeControlTest, TheKnobFollowsTheValueAndClampsBeyondTheRange) {
    GaugeFixture f;
    QSignalSpy changed(&f.gauge, &GaugeControl::valueChanged);
    const struct {
        double value;
        double normalized;
        double angle;
        double shown;
    } table[] = {{0.75, 0.5, 70.0, 0.75}, {0.0, -1.0, -140.0, 0.0}, {2.0, 1.0, 140.0, 1.0}, {0.5, 0.0, 0.0, 0.5}};
    for (const auto& row : table) {
        f.gauge.setValue(row.value);
        EXPECT_DOUBLE_EQ(f.gauge.normalizedValue(), row.normalized) << row.value;
        EXPECT_DOUBLE_EQ(f.gauge.normalizeKnobValueToAngle(), row.angle) << row.value;
        EXPECT_DOUBLE_EQ(f.gauge.getValue(), row.shown) << row.value;
    }
    EXPECT_EQ(changed.count(), 0);  // silent by default
    // Announced: once, with the box's rounded value; the same value again says nothing.
    f.gauge.setValue(0.254, false);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_DOUBLE_EQ(changed[0][0].toDouble(), 0.25);
    f.gauge.setValue(0.25, false);
    EXPECT_EQ(changed.count(), 1);
}

TEST(GaugeControlTest, LabelsFollowTheDecimalsAndTheBoxKeepsTwo) {
    UiHarness ui;
    GaugeControl gauge;
    GaugeControl::StyleOptions options;
    options.value = {5.0, -10.0, 0.0, 10.0};
    options.decimals = 0;
    gauge.setStyleOptions(options);
    EXPECT_EQ(gauge.minLabel()->text(), "-10");
    EXPECT_EQ(gauge.maxLabel()->text(), "10");
    EXPECT_EQ(gauge.spinBox()->decimals(), 2);
    EXPECT_DOUBLE_EQ(gauge.getValue(), 5.0);
    EXPECT_DOUBLE_EQ(gauge.normalizedValue(), 0.5);
}

TEST(GaugeControlTest, AKnobDragPressesStepsAndReleases) {
    GaugeFixture f;
    FakePointerPin pin(true);
    vxai::ScopedPointerPin usePin(pin);
    QSignalSpy pressed(&f.gauge, &GaugeControl::mousePressed);
    QSignalSpy released(&f.gauge, &GaugeControl::mouseReleased);
    QSignalSpy changed(&f.gauge, &GaugeControl::valueChanged);
    QWidget& knob = *f.gauge.sliderControl();
    const QPoint press = QGuiApplication::primaryScreen()->geometry().center();
    SendMouse(knob, QEvent::MouseButtonPress, {36, 36}, Qt::LeftButton, press);
    EXPECT_EQ(pressed.count(), 1);
    // 1000 px cover the range 0..1: two moves of 100 px each (the pin holds the pointer).
    SendMouse(knob, QEvent::MouseMove, {36, 36}, Qt::NoButton, press + QPoint(100, 0));
    SendMouse(knob, QEvent::MouseMove, {36, 36}, Qt::NoButton, press + QPoint(100, 0));
    ASSERT_EQ(changed.count(), 2);
    EXPECT_DOUBLE_EQ(changed[0][0].toDouble(), 0.6);
    EXPECT_DOUBLE_EQ(changed[1][0].toDouble(), 0.7);
    EXPECT_DOUBLE_EQ(f.gauge.normalizedValue(), 2 * 0.7 - 1);
    SendMouse(knob, QEvent::MouseButtonRelease, {36, 36}, Qt::LeftButton, press + QPoint(200, 0));
    EXPECT_EQ(released.count(), 1);
    EXPECT_EQ(pressed.count(), 1);
}

}  // namespace
