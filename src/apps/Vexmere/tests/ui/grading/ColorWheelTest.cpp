// The colour wheel: where it draws the handle and the puck, which presses
// start a drag, what a drag posts, and where the artwork's hues lie.

#include "UiHarness.h"
#include "GradingTestSupport.h"

#include "ui/grading/ColorWheelWidget.h"
#include "ui/widgets/Resources.h"

#include "app-context/grading/App_Grading.h"
#include "app-context/grading/ColorTuneConfig.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cmath>
#include <numbers>

using namespace vxai;
using namespace vxai::testing;

namespace {

// Multiplying by this turns degrees into radians; dividing by it turns radians back into degrees.
constexpr double kDeg = std::numbers::pi / 180.0;

// The halving is done in integers, so the centre falls on a whole pixel: edges 0 and 299 give 149,
// not 149.5. That is why toPoint() on the result loses nothing.
QPointF CentreOf(const QRect& r) { return QPointF((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2); }

// The angle of `p` around `c`, counter-clockwise from the right, y up, 0..360.
double AngleOf(const QPointF& p, const QPointF& c) {
    // Qt's y grows downwards, so the y difference is taken the other way round. A point straight
    // above the centre gives 90; one straight below gives -90, which the next line turns into 270.
    const double a = std::atan2(c.y() - p.y(), p.x() - c.x()) / kDeg;
    return a < 0 ? a + 360.0 : a;
}

class ColorWheelTest : public ::testing::Test {
protected:
    // The wheel is used without its container, so the fixture hands it its id and its record
    // itself, before the first show. Whatever was posted during setup is cleared last, so the
    // tests count only their own posts.
    ColorWheelTest() {
        wheel._wheelId = UIValueID::kLiftWheel;
        wheel._wheel = &record();
        wheel.resize(300, 300);
        wheel.show();
        ClearPosts(ui.app());
    }
    // This is a reference into the live UI state, the same record the wheel points to, so a test
    // that writes to it changes what the wheel reads.
    UIState::ColorWheelTab::ColorWheelAndSlider& record() {
        return ui.app().context().getUIState().tab.wheels.at(UIValueID::kLiftWheel);
    }
    // The point lies half a margin outside the puck's circle, in the middle of the master band.
    // The sine is subtracted because angles here run counter-clockwise while y grows downwards.
    QPoint inBand(double angleDeg) const {
        const QRect puck = wheel.puckArea();
        const double r = GetRadiusOf(puck) + ColorWheelWidget::kMargin / 2.0;
        const QPointF c = CentreOf(puck);
        return QPoint(static_cast<int>(std::lround(c.x() + r * std::cos(angleDeg * kDeg))),
                      static_cast<int>(std::lround(c.y() - r * std::sin(angleDeg * kDeg))));
    }
    static double GetRadiusOf(const QRect& r) { return (r.height() - 1) / 2.0; }

    // Members are destroyed in reverse order, so the wheel goes before the harness that owns the
    // record it points to, and the scoped pin before the pin it uses.
    UiHarness ui;
    FakePointerPin pin{true};
    ScopedPointerPin usePin{pin};
    ColorWheelWidget wheel;
};

TEST_F(ColorWheelTest, HandleAndPuckSitWhereTheRecordPutsThem) {
    const QPointF arcCentre = CentreOf(wheel.rectForDrawingArc());
    // The master runs linearly over an 85 degree arc, from 205 at 0 down to 120 at 1. For 0.5 that
    // is 205 - 0.5 * 85 = 162.5.
    for (auto [master, angle] : {std::pair{0.0f, 205.0}, std::pair{0.5f, 162.5}, std::pair{1.0f, 120.0}}) {
        SCOPED_TRACE(master);
        EXPECT_NEAR(AngleOf(wheel.normalizedMasterToQt(master), arcCentre), angle, 0.01);
    }
    const QPointF centre = CentreOf(wheel.puckArea());
    const double radius = GetRadiusOf(wheel.puckArea());
    record().color = {1.0f, 0.0f, 0.0f};
    const QPointF red = wheel.normalizedXYToQt(ColorWheel(record().color).getXY());
    // Full red lies at 120 degrees, up and left, and a fully saturated colour stops at 0.9 of the
    // radius, short of the rim.
    EXPECT_NEAR(AngleOf(red, centre), 120.0, 0.01);
    EXPECT_NEAR(std::hypot(red.x() - centre.x(), red.y() - centre.y()), 0.9 * radius, 0.01);
    // Equal components have no hue and no saturation, so the puck must return to the centre.
    record().color = {0.5f, 0.5f, 0.5f};
    const QPointF grey = wheel.normalizedXYToQt(ColorWheel(record().color).getXY());
    EXPECT_NEAR(grey.x(), centre.x(), 1e-6);
    EXPECT_NEAR(grey.y(), centre.y(), 1e-6);
}

TEST_F(ColorWheelTest, PressesOutsideThePuckAndTheMasterBandStartNothing) {
    QSignalSpy pressed(&wheel, &ColorWheelWidget::mousePressed);
    QSignalSpy released(&wheel, &ColorWheelWidget::mouseReleased);
    const QPoint centre = CentreOf(wheel.puckArea()).toPoint();
    struct Case {
        const char* what;
        QPoint at;
        Qt::MouseButton button;
        int mode;
    };
    // Modes are 0 for no drag, 1 for the puck and 2 for the master. The band takes presses between
    // 120 and 205 degrees, so the rows probe one degree to either side of both ends: 119 and 206
    // miss, 121 and 204 hit.
    const Case cases[] = {
        {"band at 119 degrees", inBand(119.0), Qt::LeftButton, 0},
        {"band at 206 degrees", inBand(206.0), Qt::LeftButton, 0},
        {"band at 300 degrees", inBand(300.0), Qt::LeftButton, 0},
        {"a corner", QPoint(2, 2), Qt::LeftButton, 0},
        {"right button on the puck", centre, Qt::RightButton, 0},
        {"band at 121 degrees", inBand(121.0), Qt::LeftButton, 2},
        {"band at 204 degrees", inBand(204.0), Qt::LeftButton, 2},
        {"puck area", centre, Qt::LeftButton, 1},
    };
    int drags = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SendMouse(wheel, QEvent::MouseButtonPress, c.at, c.button);
        EXPECT_EQ(wheel.dragMode(), c.mode);
        // A move event names no button of its own in Qt; the one being held is passed separately
        // as the last argument.
        SendMouse(wheel, QEvent::MouseMove, c.at + QPoint(5, 5), Qt::NoButton, std::nullopt, c.button);
        SendMouse(wheel, QEvent::MouseButtonRelease, c.at, c.button);
        if (c.mode != 0) ++drags;
        // The spies are never reset, so the expected count is the number of drags so far. A press
        // that misses must leave both signals where they were.
        EXPECT_EQ(pressed.count(), drags);
        EXPECT_EQ(released.count(), drags);
        EXPECT_EQ(wheel.dragMode(), 0);
    }
    // Only the drags posted (one move each).
    EXPECT_EQ(Posted<uievent::ColorWheelChanged>(ui.app(), Target_Grading).size(), 3u);
}

TEST_F(ColorWheelTest, DragsPostPositionAndMasterAtHalfAThousandthPerPixel) {
    const QPoint centre = CentreOf(wheel.puckArea()).toPoint();
    const QPoint g = wheel.mapToGlobal(centre);
    SendMouse(wheel, QEvent::MouseButtonPress, centre, Qt::LeftButton, g);
    // The local position stays put and only the global one moves, which shows that the drag is
    // measured on the screen. 100 pixels at 0.0005 each make 0.05.
    SendMouse(wheel, QEvent::MouseMove, centre, Qt::NoButton, g + QPoint(100, 0));
    SendMouse(wheel, QEvent::MouseButtonRelease, centre, Qt::LeftButton, g);
    auto posts = Posted<uievent::ColorWheelChanged>(ui.app(), Target_Grading);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].id, UIValueID::kLiftWheel);
    EXPECT_NEAR(posts[0].position.x, 0.05f, 1e-6);
    EXPECT_NEAR(posts[0].position.y, 0.0f, 1e-6);
    // A puck drag posts the master along with the position, and must post it unchanged.
    EXPECT_EQ(posts[0].master, 0.5f);

    ClearPosts(ui.app());
    // 162.5 degrees is where the handle stands for the record's master of 0.5. Moving up raises
    // it: 0.5 + 100 * 0.0005 = 0.55.
    const QPoint handle = inBand(162.5);
    SendMouse(wheel, QEvent::MouseButtonPress, handle, Qt::LeftButton);
    SendMouse(wheel, QEvent::MouseMove, handle, Qt::NoButton, wheel.mapToGlobal(handle) - QPoint(0, 100));
    SendMouse(wheel, QEvent::MouseButtonRelease, handle, Qt::LeftButton);
    posts = Posted<uievent::ColorWheelChanged>(ui.app(), Target_Grading);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_NEAR(posts[0].master, 0.55f, 1e-6);
    EXPECT_NEAR(posts[0].position.x, 0.0f, 1e-6);
}

TEST(ColorWheelArtTest, HuesLieWhereTheWheelMappingPutsThem) {
    UiHarness ui;
    EnsureUiResources();
    QImage art(kColorWheelArt);
    ASSERT_FALSE(art.isNull());
    EXPECT_EQ(art.size(), QSize(715, 730));
    art = art.scaled(730, 730, Qt::IgnoreAspectRatio, Qt::FastTransformation);  // as the widget squares it
    // Pixels run from 0 to 729 on each side, so the middle lies between two of them, at 364.5.
    const QPointF c(364.5, 364.5);
    struct Hue {
        const char* name;
        glm::vec3 rgb;
    };
    const Hue hues[] = {{"red", {1, 0, 0}},  {"yellow", {1, 1, 0}}, {"green", {0, 1, 0}},
                        {"cyan", {0, 1, 1}}, {"blue", {0, 0, 1}},   {"magenta", {1, 0, 1}}};
    for (const Hue& h : hues) {
        SCOPED_TRACE(h.name);
        // The angle comes from the same mapping that places the puck, so artwork and mapping are
        // checked against each other and not against a table of angles.
        const glm::vec2 xy = ColorWheel(h.rgb).getXY();
        const double angle = std::atan2(xy.y, xy.x);
        // Along the band (radius 0.86..0.955 of the half side), the art's
        // hue at the mapping's angle is the colour's.
        const double r = 0.9 * 365.0;
        // The sample is taken 0.9 * 365 = 328.5 pixels from the centre, inside the coloured band,
        // which spans about 314 to 349.
        const QColor px = art.pixelColor(static_cast<int>(c.x() + r * std::cos(angle)),
                                         static_cast<int>(c.y() - r * std::sin(angle)));
        const QColor want = QColor::fromRgbF(h.rgb.x, h.rgb.y, h.rgb.z);
        // Hue is a circle, so the shorter way round counts: 355 against 5 differs by 350 at first
        // and by 10 after the next line. Red, at hue 0, needs this.
        double diff = std::fabs(px.hsvHueF() - want.hsvHueF()) * 360.0;
        diff = std::min(diff, 360.0 - diff);
        EXPECT_LE(diff, 10.0) << px.name().toStdString();
        // A pale pixel has a hue that means little, so the sample must also be strongly coloured
        // for the hue check to count.
        EXPECT_GT(px.hsvSaturationF(), 0.8);
    }
}

}  // namespace
