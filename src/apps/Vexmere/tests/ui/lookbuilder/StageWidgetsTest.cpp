// The look-building panel's drag controls and painted widgets: relative
// drags of the stage slider, the show-look strip's deltas, the frames'
// outlines, the picture label's placement and the intensity strip, painted
// into images; and every compiled-in picture the page names.

#include "UiHarness.h"
#include "GradingTestSupport.h"

#include "ui/lookbuilder/ChromaloomHelper.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QtTest/QTest>

using namespace vxai;
using namespace vxai::testing;

namespace {

// Drives the panel's controls with synthetic mouse events and reads their painted pixels back from
// images. The drag tests use a fake pointer pin: after a move the pointer is put back at the press
// point, so an event reports only the travel since the last one and the control has to add it up.
// SliderDrag holds the slider and sends such events, while the show-look strip is driven the same
// way without the fixture. The painting tests render widgets onto a transparent image, where alpha
// 0 means that nothing was drawn.
class SliderDrag : public ::testing::Test {
protected:
    SliderDrag() : pin(true), usePin(pin) {
        slider.setOrientation(Qt::Horizontal);
        slider.resize(200, 24);
    }
    QWidget& surface() { return *slider.control(); }
    // The local position stays at 5, 5 in these helpers. Only the global position changes, so
    // travel has to be taken from there.
    void press(Qt::MouseButton b = Qt::LeftButton) { SendMouse(surface(), QEvent::MouseButtonPress, {5, 5}, b, kHome); }
    // The offset counts from the press point and not from the previous move, because the pointer
    // has been warped back. Calls therefore add up: 600 and then -350 make 250. A move event
    // carries no button of its own, hence NoButton.
    void moveBy(int dx, int dy = 0) {
        SendMouse(surface(), QEvent::MouseMove, {5, 5}, Qt::NoButton, kHome + QPoint(dx, dy));
    }
    void release(Qt::MouseButton b = Qt::LeftButton) {
        SendMouse(surface(), QEvent::MouseButtonRelease, {5, 5}, b, kHome);
    }

    static inline const QPoint kHome{500, 400};
    QApplication& app = UiApplication();  // before the first widget
    FakePointerPin pin;  // warps take: each move reports the travel since the last warp
    // Declared after the pin it refers to, so it is destroyed first and the pin outlives its use.
    ScopedPointerPin usePin;
    ChromaloomSlider slider;
};

TEST_F(SliderDrag, TravelIsRelativeToThePressAndClamped) {
    slider.setRange(0, 1000);
    slider.setValue(500, true);
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 0.5);
    // The spies are created after the initial setValue, so that change is not counted.
    QSignalSpy positions(&slider, &QSlider::valueChanged);
    QSignalSpy pressed(&slider, &ChromaloomSlider::mousePressed);
    QSignalSpy released(&slider, &ChromaloomSlider::mouseReleased);
    press();
    moveBy(600);
    // 500 plus 600 pixels would be 1100 and is held at 1000.
    EXPECT_EQ(slider.value(), 1000);
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 1.0);
    moveBy(-350);  // a total of +250 since the press
    // The total travel is kept unclamped: 500 + 250 gives 750. Had the clamped position been the
    // new base, the result would be 1000 - 350 = 650.
    EXPECT_EQ(slider.value(), 750);
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 0.75);
    moveBy(0, 300);  // vertical travel changes nothing
    EXPECT_EQ(slider.value(), 750);
    release();
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(released.count(), 1);
    // One change to 1000 and one to 750. Neither the vertical move nor the release reports a
    // position.
    EXPECT_EQ(positions.count(), 2);
    EXPECT_EQ(pin.warps.back(), kHome);  // the pointer is back at the press point
}

TEST_F(SliderDrag, APositionNeedsTheWholeStepOfTravel) {
    slider.setRange(0, 99);
    slider.setValue(50, true);
    press();
    // Travel of 1000 pixels covers the range, so one of 99 steps takes about 10.1 pixels. Ten
    // single moves stay just short of it and the eleventh passes it, which also shows that small
    // moves are not lost. Rounding to the nearest step would jump after about half that way.
    for (int i = 0; i < 10; ++i) moveBy(1);
    EXPECT_EQ(slider.value(), 50);
    // The value as a fraction moves in whole steps too, and shows nothing of the ten pixels
    // already travelled.
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 50.0 / 99.0);
    moveBy(1);
    EXPECT_EQ(slider.value(), 51);
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 51.0 / 99.0);
    release();
}

TEST_F(SliderDrag, TheRightButtonStartsNothingButEndsADrag) {
    slider.setRange(0, 99);
    slider.setValue(50, true);
    QSignalSpy pressed(&slider, &ChromaloomSlider::mousePressed);
    QSignalSpy released(&slider, &ChromaloomSlider::mouseReleased);
    QSignalSpy positions(&slider, &QSlider::valueChanged);
    press(Qt::RightButton);
    moveBy(300);
    release(Qt::RightButton);
    // The three counts cannot be negative, so a sum of zero means that none of the signals was
    // sent.
    EXPECT_EQ(pressed.count() + released.count() + positions.count(), 0);
    press();
    release(Qt::RightButton);
    EXPECT_EQ(released.count(), 1);
    moveBy(300);  // no longer dragging
    EXPECT_EQ(positions.count(), 0);
    release();
    // The left release arrives after the drag has ended and must not report a second end.
    EXPECT_EQ(released.count(), 1);
    // A press and release without travel leaves value and position.
    press();
    release();
    EXPECT_EQ(slider.value(), 50);
    EXPECT_EQ(pressed.count(), 2);
}

TEST(ShowlookStripTest, ReportsTotalTravelUpwardsPositive) {
    UiApplication();
    FakePointerPin pin(true);
    ScopedPointerPin usePin(pin);
    ShowlookIntensitySlider strip;
    strip.resize(24, 120);
    QSignalSpy h(&strip, &ShowlookIntensitySlider::mouseHorizonDelta);
    QSignalSpy v(&strip, &ShowlookIntensitySlider::mouseVerticalDelta);
    QSignalSpy pressed(&strip, &ShowlookIntensitySlider::mousePressed);
    QSignalSpy released(&strip, &ShowlookIntensitySlider::mouseReleased);
    const QPoint home(300, 300);
    SendMouse(strip, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, home);
    SendMouse(strip, QEvent::MouseMove, {5, 5}, Qt::NoButton, home + QPoint(4, -12));
    SendMouse(strip, QEvent::MouseMove, {5, 5}, Qt::NoButton, home + QPoint(6, -18));
    SendMouse(strip, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, home);
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(released.count(), 1);
    // Both moves have to report, and the calls to last() below need at least one entry.
    ASSERT_EQ(v.count(), 2);
    EXPECT_EQ(h.last().at(0).toInt(), 10);
    // The signals carry the total since the press: 4 + 6 = 10 across, and 12 + 18 = 30 upwards.
    // Screen y grows downwards, so the sign is turned.
    EXPECT_EQ(v.last().at(0).toInt(), 30);
}

// ---- Painting --------------------------------------------------------------------------------------

QImage Render(QWidget& w) {
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, which would otherwise fill the pixels
    // that the tests expect to be empty.
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(ChromaloomFramesTest, OutlinesFollowTheSize) {
    UiApplication();
    // Corners lie on the last pixel, 299 and 199 for 300 x 200. The lower right corner is cut by
    // 20 pixels and the upper right one by 50.
    EXPECT_EQ(ChromaloomLeftWidget::Outline({300, 200}),
              QPolygon({{0, 0}, {0, 199}, {279, 199}, {299, 179}, {299, 50}, {249, 0}, {0, 0}}));
    EXPECT_EQ(ChromaloomCentralWidget::Outline({100, 60}),
              QPolygon({{10, 0}, {0, 10}, {0, 39}, {20, 59}, {79, 59}, {99, 39}, {99, 10}, {89, 0}, {10, 0}}));
    EXPECT_EQ(ChromaloomRightWidget::Outline({300, 200}),
              QPolygon({{50, 0}, {0, 50}, {0, 179}, {20, 199}, {299, 199}, {299, 0}, {50, 0}}));
    // Unlike the other three outlines this one does not return to its first point, so it is an
    // open line.
    EXPECT_EQ(ChromaloomBlendWidget::Outline({100, 60}), QPolygon({{0, 0}, {99, 0}, {99, 59}}));

    // Painted: the lines' pixels carry the pen, the inside stays empty.
    ChromaloomLeftWidget left;
    left.resize(300, 200);
    const QImage l = Render(left);
    // The points include the middle of both cuts: 289, 189 lies between 279, 199 and 299, 179, and
    // 274, 25 lies between 249, 0 and 299, 50.
    for (QPoint p : {QPoint(0, 100), QPoint(150, 199), QPoint(289, 189), QPoint(299, 120), QPoint(274, 25),
                     QPoint(120, 0)})
        EXPECT_EQ(l.pixelColor(p).alpha(), 128) << p.x() << "," << p.y();
    EXPECT_EQ(l.pixelColor(150, 100).alpha(), 0);
    EXPECT_EQ(l.pixelColor(295, 4).alpha(), 0);  // the cut corner
    ChromaloomCentralWidget central;
    central.resize(100, 60);
    const QImage c = Render(central);
    EXPECT_EQ(c.pixelColor(50, 59), QColor(0, 0, 0, 255));
    EXPECT_EQ(c.pixelColor(5, 5).alpha(), 255);  // on the 10-pixel cut
    EXPECT_EQ(c.pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(c.pixelColor(50, 30).alpha(), 0);
}

TEST(ChromaloomImageLabelTest, PictureIsScaledAndCentred) {
    UiApplication();
    ChromaloomImageLabel label;
    label.setContentsMargins(0, 0, 0, 0);
    label.resize(400, 400);
    QImage wide(1920, 1080, QImage::Format_RGB32);
    wide.fill(QColor(255, 0, 0));
    label.setImage(wide);
    // 1920 x 1080 fitted to a width of 400 gives 225 rows. The 175 rows left over put the top at
    // 87, so the picture covers rows 87 to 311.
    EXPECT_EQ(label.scaledPixmap().size(), QSize(400, 225));
    const QImage painted = Render(label);
    EXPECT_EQ(painted.pixelColor(200, 87), QColor(255, 0, 0));
    EXPECT_EQ(painted.pixelColor(200, 311), QColor(255, 0, 0));
    EXPECT_NE(painted.pixelColor(200, 86), QColor(255, 0, 0));
    EXPECT_NE(painted.pixelColor(200, 312), QColor(255, 0, 0));
    // A null picture keeps the previous one; the same picture again is not
    // scaled again, a picture drawn into since is.
    label.setImage(QImage());
    EXPECT_EQ(label.scaledPixmap().size(), QSize(400, 225));
    const qint64 scaled = label.scaledPixmap().cacheKey();
    label.setImage(wide);
    EXPECT_EQ(label.scaledPixmap().cacheKey(), scaled);
    // Filling changes the content behind the same variable, so the label has to compare the
    // picture's content key and not its address.
    wide.fill(QColor(0, 0, 255));
    label.setImage(wide);
    EXPECT_NE(label.scaledPixmap().cacheKey(), scaled);
    EXPECT_EQ(Render(label).pixelColor(200, 200), QColor(0, 0, 255));
    // A resize rescales the stored picture.
    label.show();
    // Qt holds back the resize event of a hidden widget, so the label is shown first.
    label.resize(480, 480);
    UiHarness::waitFor([&] { return label.scaledPixmap().width() == 480; });
    EXPECT_EQ(label.scaledPixmap().size(), QSize(480, 270));
}

TEST(ShowlookStripPaintTest, HalfIntensityRunsFrom110To60) {
    UiApplication();
    const ShowlookStripGeometry g = ShowlookStrip(24, 120, 0.5);
    EXPECT_EQ(g.x, 12);
    EXPECT_EQ(g.y0, 110);
    // Half intensity takes 50 pixels up from 110. The line thus has 100 pixels for the full range
    // and 10 left free at the bottom.
    EXPECT_EQ(g.y1, 60);
    QImage image(24, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block, because it must have finished before the image is
        // read.
        QPainter painter(&image);
        PaintShowlookStrip(painter, 24, 120, 0.5);
    }
    EXPECT_GT(image.pixelColor(12, 100).alpha(), 150);  // the line
    EXPECT_GT(image.pixelColor(12, 51).alpha(), 0);     // the circle's top
    EXPECT_EQ(image.pixelColor(12, 48).alpha(), 0);     // above the circle
    EXPECT_EQ(image.pixelColor(12, 114).alpha(), 0);    // below the line
}

TEST(ChromaloomAssetsTest, EveryPictureThePageNamesLoads) {
    UiApplication();
    // A path missing from the compiled-in resources yields a null image instead of an error, so
    // the path is printed with the failure. The SVG entries also need Qt's SVG image plugin at run
    // time.
    for (const char* path :
         {":/assets/Png/chromaloom/subtractive_img.png", ":/assets/Png/chromaloom/print_default.png",
          ":/assets/Png/chromaloom/negative_default.png", ":/assets/Png/chromaloom/postprocess_default.png",
          ":/assets/Png/chromaloom/contrast_default.png", ":/assets/Png/chromaloom/import.png",
          ":/assets/Png/chromaloom/bypass.png", ":/assets/Png/chromaloom/reset.png",
          ":/assets/Png/chromaloom/save.png", ":/assets/Png/LUT_ActiveArtboard 1_2rgbx.png",
          ":/assets/Png/LUT_ActiveArtboard 1_2bwx.png", ":/assets/Svg/Reset.svg", ":/assets/Svg/Icon Off.svg",
          ":/assets/Svg/Chevron_left.svg", ":/assets/Svg/Chevron_right.svg", ":/assets/Svg/Unlocked.svg",
          ":/assets/Svg/Locked.svg"})
        EXPECT_FALSE(QImage(path).isNull()) << path;
}

}  // namespace
