// Pixels of the painted controls (slider backgrounds, tool-button painters),
// the slider's drag, the shared style sheets and the art every control loads.

#include "UiHarness.h"
#include "GradingTestSupport.h"

#include "ui/widgets/ButtonDrawBehaviour.h"
#include "ui/widgets/ButtonStyles.h"
#include "ui/grading/ColorWheelWidget.h"
#include "ui/widgets/Resources.h"
#include "ui/grading/Slider.h"
#include "ui/widgets/Styles.h"
#include "ui/widgets/ToolButton.h"
#include "ui/widgets/UITools.h"

#include "app-context/grading/App_Grading.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSlider>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <mutex>

using namespace vxai;
using namespace vxai::testing;

namespace {

// The widget drawn over black.
QImage RenderOverBlack(QWidget& w) {
    // Only DrawChildren is passed, so the window background is not drawn and a pixel the widget
    // does not paint itself stays black. The checks for gray level 0 rest on this.
    QImage img(w.size(), QImage::Format_ARGB32);
    img.fill(Qt::black);
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

int Brightest(const QImage& img, int x, int y) {
    // Takes the highest gray level of columns x - 1 to x + 1, so a line that rounding puts one
    // pixel to the side still counts. Columns outside the image are skipped, which matters at x =
    // 0; y is not checked and must be a valid row.
    int best = 0;
    for (int dx = -1; dx <= 1; ++dx)
        if (x + dx >= 0 && x + dx < img.width()) best = std::max(best, qGray(img.pixel(x + dx, y)));
    return best;
}

// ---- Slider ----

class SliderTest : public ::testing::Test {
protected:
    SliderTest() {
        slider._value = &value;
        slider._target = Target_Grading;
        slider._fullRangeInPixel = 1000.0f;
        slider.resize(400, 16);
        slider.show();
        ClearPosts(ui.app());
    }
    // Members are built from the top down and destroyed from the bottom up. The harness therefore
    // outlives the slider, and value, to which the slider holds a bare pointer, exists before it
    // and after it.
    UiHarness ui;
    FakePointerPin pin{true};
    ScopedPointerPin usePin{pin};
    // The current value comes first, the least second and the greatest last: here 1 in 0..2, the
    // exact middle.
    SliderValue value{1.0f, 0.0f, 1.0f, 2.0f};
    Slider slider;
};

TEST_F(SliderTest, SaturationAtOneIsBrightUpToTheMiddle) {
    slider._paintFn = SaturationSliderPaintFn;
    const QImage img = RenderOverBlack(slider);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        const int x = RoundHalfAway(i * 0.025 * 400);
        if (i < 20)
            EXPECT_GT(Brightest(img, x, 8), 180);
        else
            EXPECT_LT(Brightest(img, x, 8), 140);
    }
    // Between the lines: black.
    EXPECT_EQ(qGray(img.pixel(5, 8)), 0);
}

TEST_F(SliderTest, TemperatureDimsRightOfTheValue) {
    // At the least value the whole slider lies right of the value and is dimmed; at the greatest,
    // set below, none of it is. The two renders of one gradient can thus be compared pixel by
    // pixel.
    value = {-1500.0f, -1500.0f, 0.0f, 1500.0f};
    slider._paintFn = TemperatureSliderPaintFn;
    const QImage dimmed = RenderOverBlack(slider);
    value.value = 1500.0f;
    const QImage bright = RenderOverBlack(slider);
    for (int x : {1, 100, 200, 300, 398}) {
        SCOPED_TRACE(x);
        const QColor d = dimmed.pixelColor(x, 8), b = bright.pixelColor(x, 8);
        EXPECT_NEAR(d.red(), b.red() / 2, 2);
        EXPECT_NEAR(d.blue(), b.blue() / 2, 2);
    }
    // The gradient runs from blue to yellow.
    EXPECT_GT(bright.pixelColor(1, 8).blue(), 250);
    EXPECT_GT(bright.pixelColor(398, 8).red(), 250);
    EXPECT_LT(bright.pixelColor(398, 8).blue(), 10);
    // Unbound: nothing of its own.
    slider._paintFn = nullptr;
    EXPECT_EQ(qGray(RenderOverBlack(slider).pixel(200, 8)), 0);
}

TEST_F(SliderTest, DragPostsValuesUnclampedFromThePressValue) {
    QSignalSpy pressed(&slider, &Slider::mousePressed), released(&slider, &Slider::mouseReleased);
    slider._valueId = UIValueID::kSlider0;
    const QPoint g = slider.mapToGlobal(QPoint(10, 8));
    SendMouse(slider, QEvent::MouseButtonPress, {10, 8}, Qt::LeftButton, g);
    // Each move carries the same global point, 100 px right of the press, while the local point
    // stays put. Every one must still add 100 / 1000 of the span 2, which is 0.2, so the posts run
    // 1.2, 1.4 and on to 2.2. A slider that went by the local point, or took the repeated global
    // point for no movement, would fail.
    for (int i = 0; i < 6; ++i) SendMouse(slider, QEvent::MouseMove, {10, 8}, Qt::NoButton, g + QPoint(100, 0));
    SendMouse(slider, QEvent::MouseButtonRelease, {10, 8}, Qt::LeftButton, g);
    const auto posts = Posted<uievent::ValueChanged>(ui.app(), Target_Grading);
    ASSERT_EQ(posts.size(), 6u);
    EXPECT_FLOAT_EQ(posts[0].value, 1.2f);
    EXPECT_FLOAT_EQ(posts[4].value, 2.0f);
    EXPECT_FLOAT_EQ(posts[5].value, 2.2f);  // the grading system clamps, not the slider
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(released.count(), 1);

    // Temperature: 100 px to the left from 0 is -300 over -1500..1500.
    ClearPosts(ui.app());
    // The span is now 3000, so 100 / 1000 of it is 300. The press has to take up the value set
    // here; a start left over from the first drag would show in the result.
    value = {0.0f, -1500.0f, 0.0f, 1500.0f};
    SendMouse(slider, QEvent::MouseButtonPress, {10, 8}, Qt::LeftButton, g);
    SendMouse(slider, QEvent::MouseMove, {10, 8}, Qt::NoButton, g - QPoint(100, 0));
    SendMouse(slider, QEvent::MouseButtonRelease, {10, 8}, Qt::LeftButton, g);
    const auto temp = Posted<uievent::ValueChanged>(ui.app(), Target_Grading);
    ASSERT_EQ(temp.size(), 1u);
    EXPECT_FLOAT_EQ(temp[0].value, -300.0f);

    // A click without movement posts nothing; a right press starts nothing.
    ClearPosts(ui.app());
    SendMouse(slider, QEvent::MouseButtonPress, {10, 8}, Qt::LeftButton, g);
    SendMouse(slider, QEvent::MouseButtonRelease, {10, 8}, Qt::LeftButton, g);
    SendMouse(slider, QEvent::MouseButtonPress, {10, 8}, Qt::RightButton, g);
    SendMouse(slider, QEvent::MouseMove, {10, 8}, Qt::NoButton, g + QPoint(50, 0), Qt::RightButton);
    SendMouse(slider, QEvent::MouseButtonRelease, {10, 8}, Qt::RightButton, g);
    EXPECT_EQ(PostedCount(ui.app(), Target_Grading), 0u);
    // The spies are never cleared, so these counts cover the whole test: one left press for each
    // drag and one for the click. The right press would have made it four, so it gives no signal
    // either.
    EXPECT_EQ(pressed.count(), 3);
    EXPECT_EQ(released.count(), 3);
}

// ---- Tool buttons ----

// `a` is `b` as drawn over black: the same colour, or an antialiased share of it.
bool Near(const QColor& a, const QColor& b, int tolerance = 16) {
    // k is the share of b's brightness that a has, judged by the strongest channel. For a = (0, 0,
    // 100) and b = (0, 0, 200) it is 0.5 and all channels fit. A darker shade of the same hue thus
    // passes: (100, 100, 100) counts as white.
    const int peakA = std::max({a.red(), a.green(), a.blue()}), peakB = std::max({b.red(), b.green(), b.blue()});
    // Under a peak of 60 a pixel is too close to black to tell hues apart. A black b is refused as
    // well, which keeps the next line from dividing by zero.
    if (peakA < 60 || peakB == 0) return false;
    const double k = static_cast<double>(peakA) / peakB;
    if (k > 1.05) return false;
    return std::abs(a.red() - k * b.red()) <= tolerance && std::abs(a.green() - k * b.green()) <= tolerance &&
           std::abs(a.blue() - k * b.blue()) <= tolerance;
}

// Whether any pixel of the rectangle is close to `colour`.
bool AnyNear(const QImage& img, const QRect& r, const QColor& colour) {
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (Near(img.pixelColor(x, y), colour)) return true;
    return false;
}

TEST(ToolButtonTest, WithoutAPainterItIsRed) {
    UiHarness ui;
    ToolButton button;
    button.resize(30, 20);
    const QImage img = button.grab().toImage();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) ASSERT_EQ(img.pixelColor(x, y), QColor(255, 0, 0)) << x << "," << y;
}

TEST(ToolButtonTest, RoundedButtonGeometry) {
    UiHarness ui;
    EnsureUiResources();
    ToolButton button;
    button.resize(100, 30);
    // Each colour is led by a different channel, so Near cannot take one for another even where
    // antialiasing has darkened it.
    const QColor fill(0, 0, 200), outline(0, 200, 0), text(250, 40, 40);
    uistyles::CreateRoundedButton(&button, "Reset All", QString(":/assets/Svg/Reset.svg"), fill, fill, outline,
                                  outline, text, text, QColor(32, 32, 32), 1, 12, false, "Arial");
    const QImage img = RenderOverBlack(button);
    // Radius 15: the corners are outside the pill, the middle of the left end inside.
    EXPECT_EQ(qGray(img.pixel(0, 0)), 0);
    EXPECT_EQ(qGray(img.pixel(99, 29)), 0);
    // The corner arc has its centre at (15, 15). Pixel (3, 2) is 12 and 13 px away from it, about
    // 17.7 in all, so outside the radius; (4, 15) is 11 px away and inside.
    EXPECT_EQ(qGray(img.pixel(3, 2)), 0);
    EXPECT_TRUE(Near(img.pixelColor(4, 15), fill));
    // The icon (Qt gray) lies in 24 x 24 at (6, 3); the text starts at x = 36.
    const QColor gray(0xA0, 0xA0, 0xA4);
    EXPECT_TRUE(AnyNear(img, QRect(6, 3, 24, 24), gray));
    EXPECT_FALSE(AnyNear(img, QRect(0, 0, 6, 30), gray));
    EXPECT_FALSE(AnyNear(img, QRect(0, 0, 100, 3), gray));
    EXPECT_TRUE(AnyNear(img, QRect(36, 0, 64, 30), text));
    EXPECT_FALSE(AnyNear(img, QRect(0, 0, 36, 30), text));

    // Disabled: outline, icon and text in the one disabled colour, the normal fill.
    button.setEnabled(false);
    // The disabled colour (32, 32, 32) has a peak under Near's floor of 60, so AnyNear can never
    // find it. The checks therefore ask that the normal text and outline colours are gone and that
    // the fill is still there.
    const QImage off = RenderOverBlack(button);
    EXPECT_FALSE(AnyNear(off, off.rect(), text));
    EXPECT_FALSE(AnyNear(off, off.rect(), outline));
    EXPECT_TRUE(AnyNear(off, QRect(40, 5, 55, 20), fill));
}

TEST(ToolButtonTest, CheckableFlatButtonShowsThePressedColourOnlyWhileHeldAndNeverOnItsRing) {
    UiHarness ui;
    EnsureUiResources();
    ToolButton button;
    button.setCheckable(true);
    button.resize(40, 40);
    FlatImageButtonBehaviour::StyleOptions o;
    o.image = ":/assets/Svg/Reset.svg";
    o.imageSize = QSize(20, 20);
    o.normalImageColor = QColor(100, 100, 100);
    o.pressedImageColor = QColor(255, 0, 0);
    o.checkedImageColor = QColor(0, 255, 0);
    o.normalOutlineColor = QColor(0, 0, 255);
    o.pressedOutlineColor = QColor(255, 0, 255);
    o.checkedOutlineColor = QColor(255, 255, 0);
    button.setDrawBehaviour(std::make_unique<FlatImageButtonBehaviour>(&button, o));
    button.show();
    // The 20 x 20 icon is centred in 40 x 40, so it starts at 10. The ring is looked for in rows 0
    // to 8 above it, where no icon pixel can answer for it.
    const QRect icon(10, 10, 20, 20), ring(0, 0, 40, 9);
    QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QImage img = RenderOverBlack(button);
    EXPECT_TRUE(AnyNear(img, icon, o.pressedImageColor));
    EXPECT_TRUE(AnyNear(img, ring, o.normalOutlineColor));
    EXPECT_FALSE(AnyNear(img, img.rect(), o.pressedOutlineColor));
    QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    // The release completes a click, which toggles the button. The checks below all presume the
    // checked state, hence the ASSERT.
    ASSERT_TRUE(button.isChecked());
    img = RenderOverBlack(button);
    EXPECT_TRUE(AnyNear(img, icon, o.checkedImageColor));
    EXPECT_FALSE(AnyNear(img, icon, o.pressedImageColor));
    EXPECT_TRUE(AnyNear(img, ring, o.checkedOutlineColor));
    QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    img = RenderOverBlack(button);
    // Held while checked: the pressed icon colour wins over the checked one, but the ring stays
    // with the checked state.
    EXPECT_TRUE(AnyNear(img, icon, o.pressedImageColor));
    EXPECT_TRUE(AnyNear(img, ring, o.checkedOutlineColor));
    EXPECT_FALSE(AnyNear(img, img.rect(), o.pressedOutlineColor));
    QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
}

TEST(ToolButtonTest, PresetsAndAnimations) {
    UiHarness ui;
    EnsureUiResources();
    ToolButton button;
    button.resize(30, 30);
    // The checkbox preset makes the button checkable first, so checking is tracked.
    InitCheckboxFlatStyleButton(&button, ":/assets/Svg/Reset.svg", "", false, false, QColor(0, 255, 0));
    ASSERT_TRUE(button.isCheckable());
    button.setChecked(true);
    EXPECT_TRUE(button.drawBehaviour()->isChecked());
    EXPECT_TRUE(AnyNear(RenderOverBlack(button), button.rect(), QColor(0, 255, 0)));

    // The default preset fades the pressed colour once; a second press does not restart it.
    InitWithDefaultStyle(&button, ":/assets/Svg/Reset.svg", QSize(20, 20));
    auto* painter = static_cast<FlatImageButtonBehaviour*>(button.drawBehaviour());
    EXPECT_EQ(painter->getNormalImageColor(), styles::kDefaultIconColor);
    // The painted icon's brightest level: a restarted fade would paint the start colour again.
    const auto brightest = [&] {
        const QImage img = RenderOverBlack(button).convertToFormat(QImage::Format_RGB32);
        int most = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) most = std::max(most, qGray(img.pixel(x, y)));
        return most;
    };
    const QColor white(255, 255, 255);
    const int start = brightest();
    bool judged = false;
    // The fade lasts 125 ms: caught half-way, else pressed again once it has ended.
    for (int attempt = 0; attempt < 20 && !judged; ++attempt) {
        emit button.pressed();
        EXPECT_TRUE(painter->isPressed());
        // qWaitFor runs the event loop, which moves the fade on, and stops once it sees a colour
        // between the two ends. On a slow machine the fade may jump right to white; the wait then
        // runs out after 1000 ms and this attempt judges nothing.
        const bool halfway = QTest::qWaitFor([&] {
            const QColor c = painter->getPressedImageColor();
            return c != styles::kDefaultIconColor && c != white;
        }, 1000);
        if (halfway) {
            const QColor between = painter->getPressedImageColor();
            const int before = brightest();
            // The colour must be the same before and after the render, else the measured level
            // belongs to an unknown stage. The picture must also be brighter than at the start
            // already, else a restart could not be seen.
            if (painter->getPressedImageColor() == between && before > start) {
                emit button.released();
                emit button.pressed();  // the fade keeps running
                // No events were handled since the last render, so a fade still running paints the
                // same level again. A restarted one would paint the start level, which is below
                // it.
                EXPECT_GE(brightest(), before);
                judged = true;
            }
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return painter->getPressedImageColor() == white; }, 5000));
        emit button.released();
    }
    // Without this the test would pass although no attempt had compared anything.
    EXPECT_TRUE(judged) << "the fade was never caught half-way";
    // A painter without an icon still draws its ring.
    ToolButton ringOnly;
    ringOnly.resize(30, 30);
    FlatImageButtonBehaviour::StyleOptions o;
    o.image = QString();
    o.normalOutlineColor = QColor(0, 0, 255);
    ringOnly.setDrawBehaviour(std::make_unique<FlatImageButtonBehaviour>(&ringOnly, o));
    EXPECT_TRUE(AnyNear(RenderOverBlack(ringOnly), QRect(0, 0, 30, 6), QColor(0, 0, 255)));
}

// ---- Style sheets and art ----

QtMessageHandler gPrevious = nullptr;
// Qt may call the handler from any thread, hence the lock. The list is global because a message
// handler is a plain function without a data pointer.
std::mutex gWarningsMutex;
QStringList gWarnings;
void Record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    {
        // The lock ends before the earlier handler is called. If that handler logged through Qt
        // itself, Record would run again on the same thread and block on a mutex it already held.
        std::lock_guard lock(gWarningsMutex);
        gWarnings.push_back(message);
    }
    if (gPrevious) gPrevious(type, context, message);
}

// The warnings Qt gave while `sheet` styled a widget of every kind.
QStringList ApplyEverywhere(const char* sheet) {
    {
        std::lock_guard lock(gWarningsMutex);
        gWarnings.clear();
    }
    gPrevious = qInstallMessageHandler(Record);
    {
        // The inner scope destroys the widgets while Record is still installed, so messages from
        // their destruction are kept too. The host owns its children, so nothing is deleted by
        // hand.
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(new QComboBox(&host));
        layout->addWidget(new QLineEdit(&host));
        layout->addWidget(new QLabel("x", &host));
        layout->addWidget(new QTreeWidget(&host));
        layout->addWidget(new QScrollBar(Qt::Horizontal, &host));
        layout->addWidget(new QScrollBar(Qt::Vertical, &host));
        layout->addWidget(new QSlider(Qt::Horizontal, &host));
        layout->addWidget(new ToolButton(&host));
        auto* bar = new QMenuBar(&host);
        QMenu* menu = bar->addMenu("File");
        menu->addAction("Open");
        layout->addWidget(bar);
        host.setStyleSheet(sheet);
        menu->setStyleSheet(sheet);
        QDialog dialog;
        dialog.setStyleSheet(sheet);
        // Nothing here is shown, so the grabs are what makes the widgets polish and paint with the
        // sheet.
        host.grab();
        dialog.grab();
        menu->grab();
    }
    // Must be undone on each call: if Record stayed in, the next call would save it as the
    // previous handler, and Record would then call itself without end.
    qInstallMessageHandler(gPrevious);
    std::lock_guard lock(gWarningsMutex);
    return gWarnings;
}

TEST(SharedStylesTest, EveryShareSheetParses) {
    UiHarness ui;
    // A sheet added to or taken from the list has to change this number too.
    ASSERT_EQ(std::size(styles::kAllSharedStyles), 14u);
    // A broken sheet is reported, so the check sees what it looks for.
    EXPECT_TRUE(ApplyEverywhere("QLabel { color: rgb(1,2,3) ").join("\n").contains("Could not parse"));
    for (const char* sheet : styles::kAllSharedStyles) {
        SCOPED_TRACE(sheet);
        const QStringList warnings = ApplyEverywhere(sheet);
        EXPECT_FALSE(warnings.join("\n").contains("Could not parse")) << warnings.join("\n").toStdString();
    }
    const QString menus = QString(styles::kMenuBarStyle) + styles::kMenuStyle;
    // The temporary from toUtf8 lives until the end of the statement, so its pointer stays valid
    // during the call.
    EXPECT_FALSE(ApplyEverywhere(menus.toUtf8().constData()).join("\n").contains("Could not parse"));
}

TEST(GradingArtTest, EveryResourceTheControlsUseIsThere) {
    UiHarness ui;
    EnsureUiResources();
    for (const char* path : {":/assets/Svg/Reset.svg", ":/assets/Svg/Union.svg", ":/assets/Svg/sun-solid.svg",
                             ":/assets/Svg/Chevron_up.svg", ":/assets/Svg/Chevron_down.svg", ":/assets/Svg/1.svg",
                             ":/assets/Svg/2.svg", ":/assets/Svg/4.svg"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(QFile::exists(path));
        // Rendered as the painters render them: not null, and not empty.
        const QImage img = CreateImageFromResource(path, QSize(24, 24));
        // Counts the pixels that are more than half opaque. Over 20 of the 576 are enough for a
        // picture that is there, while a blank or barely visible render fails.
        int opaque = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) opaque += qAlpha(img.pixel(x, y)) > 128;
        EXPECT_GT(opaque, 20);
    }
    // A QImage is null when the file is missing and also when it cannot be decoded, so one check
    // covers both.
    EXPECT_FALSE(QImage(kColorWheelArt).isNull());
}

}  // namespace
