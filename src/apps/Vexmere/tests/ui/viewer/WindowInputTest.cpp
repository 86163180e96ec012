// The main window's own input: the preview choice and its return to the
// graded picture, geometry and maximised reports, Ctrl+wheel, drops, the
// close button, the window shortcuts and a stored geometry off every screen.

#include "UiHarness.h"
#include "ViewerTestSupport.h"

#include "app-context/events/GradingEvents.h"
#include "app-context/events/ProjectEvents.h"
#include "app-context/player/PlayerEvents.h"
#include "app-context/prefs/Preferences.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMimeData>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/QTest>

using namespace vxai;
using namespace vxai::testing;

namespace {

// Most tests build a ViewerWindow and drive its real main window through triggered actions,
// synthetic Qt events or direct calls to its handlers. The requests the window posts collect in
// posted, and of<T>() picks out those of one type in the order they came. A test clears posted
// once its set-up has settled, so later counts cover only the step under test. Work that hangs on
// a timer is awaited with waitFor, often followed by a fixed wait that would expose an extra post.
// The stored-geometry tests use a bare UiHarness instead, because the preference must be written
// before the window is made.
QAction* Action(MainWindow& window, const char* name) { return window.menus().action(name); }

TEST(WindowInputTest, APreviewChosenInTheWindowReturnsToTheGradeAfterTheInterval) {
    ViewerWindow w;
    MainWindow& window = *w.window;
    QAction* flat = Action(window, "actionPreview_Flat");
    QAction* rec709 = Action(window, "actionPreview_709");
    flat->trigger();
    EXPECT_TRUE(flat->isChecked());
    EXPECT_TRUE(window.previewTimer()->isActive());
    // The interval is in milliseconds, so a preview lasts five seconds unless
    // setPreviewRevertInterval changes it.
    EXPECT_EQ(window.previewTimer()->interval(), 5000);
    rec709->trigger();  // restarts the timer
    EXPECT_TRUE(rec709->isChecked());
    EXPECT_FALSE(flat->isChecked());
    EXPECT_TRUE(window.previewTimer()->isActive());
    // The handler is called directly with the graded view. It posts like the two menu actions do,
    // but leaves no timer running because there is nothing to return from.
    window.onPreviewSelected(PlayerDisplayView::kView2);  // the grade stops it
    EXPECT_FALSE(window.previewTimer()->isActive());
    auto views = w.of<uievent::MediaPlayerPreviewChanged>();
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0].view, PlayerDisplayView::kFlat);
    EXPECT_EQ(views[1].view, PlayerDisplayView::k709);
    EXPECT_EQ(views[2].view, PlayerDisplayView::kView2);
    // The direct call counts as a menu choice too, so all three events carry the flag.
    for (const auto& v : views) EXPECT_TRUE(v.fromMenu);

    // A report from the player stops a running timer and posts nothing.
    flat->trigger();
    // Drops the event that the trigger just posted, so the zero below speaks for the player's
    // report alone. Answering a report with a post would send the player's own change back to it.
    w.posted.clear();
    w.facade().previewViewChangedFn(PlayerDisplayView::k709);
    EXPECT_FALSE(window.previewTimer()->isActive());
    EXPECT_TRUE(rec709->isChecked());
    EXPECT_FALSE(flat->isChecked());
    EXPECT_EQ(w.posted.size(), 0u);

    // The timer's end asks for the grade and clears both marks.
    window.setPreviewRevertInterval(20);
    flat->trigger();
    // Since posted was empty before this trigger, the first event is the flat preview and the
    // second, at index 1, is the timer's return to the grade.
    ASSERT_TRUE(UiHarness::waitFor([&] { return w.of<uievent::MediaPlayerPreviewChanged>().size() == 2; }, 30000));
    views = w.of<uievent::MediaPlayerPreviewChanged>();
    EXPECT_EQ(views[1].view, PlayerDisplayView::kView2);
    EXPECT_TRUE(views[1].fromMenu);
    EXPECT_FALSE(flat->isChecked());
    EXPECT_FALSE(rec709->isChecked());
    EXPECT_FALSE(window.previewTimer()->isActive());
}

TEST(WindowInputTest, ABurstOfResizesPostsOneGeometry) {
    ViewerWindow w;
    MainWindow& window = *w.window;
    // Opening the window can itself start the 100 ms geometry timer; 250 ms lets it run out before
    // the list is cleared.
    QTest::qWait(250);
    w.posted.clear();
    // Without the event loop between them the 100 ms timer can only restart.
    for (int i = 0; i < 40; ++i) {
        // The events announce widths from 1300 to 1339 without resizing the window itself.
        QResizeEvent resize(QSize(1300 + i, 900), QSize(1300 + i - 1, 900));
        QApplication::sendEvent(&window, &resize);
    }
    ASSERT_TRUE(UiHarness::waitFor([&] { return !w.of<uievent::MainWindowGeometryUpdated>().empty(); }, 30000));
    // Three timer periods pass after the first post, so a second one would have arrived by the
    // time the events are counted.
    QTest::qWait(300);
    const auto geometry = w.of<uievent::MainWindowGeometryUpdated>();
    ASSERT_EQ(geometry.size(), 1u);
    // The posted size is the window's geometry when the timer ends, not the size carried by the
    // last resize event.
    EXPECT_EQ(geometry[0].width, window.geometry().width());
    EXPECT_EQ(geometry[0].height, window.geometry().height());
    EXPECT_EQ(geometry[0].x, window.geometry().x());
}

TEST(WindowInputTest, MaximisingPostsTheStateAndNoGeometry) {
    ViewerWindow w;
    MainWindow& window = *w.window;
    QTest::qWait(250);
    w.posted.clear();
    // Adding the bit to the current state keeps whatever other state flags the window has.
    window.setWindowState(window.windowState() | Qt::WindowMaximized);
    ASSERT_TRUE(UiHarness::waitFor([&] { return !w.of<uievent::ShowMaximizedUpdated>().empty(); }, 30000));
    // Maximising also resizes the window, so this waits past the 100 ms geometry timer. A geometry
    // posted here would replace the normal size with the maximised one.
    QTest::qWait(300);
    auto states = w.of<uievent::ShowMaximizedUpdated>();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_TRUE(states[0].showMaximized);
    EXPECT_TRUE(w.of<uievent::MainWindowGeometryUpdated>().empty());
    // A state change that keeps the maximised bit posts nothing.
    QWindowStateChangeEvent same(Qt::WindowMaximized);
    QApplication::sendEvent(&window, &same);
    // sendEvent delivers before it returns, so the count can be checked without a wait.
    EXPECT_EQ(w.of<uievent::ShowMaximizedUpdated>().size(), 1u);

    window.setWindowState(Qt::WindowNoState);
    ASSERT_TRUE(UiHarness::waitFor([&] { return w.of<uievent::ShowMaximizedUpdated>().size() == 2; }, 30000));
    EXPECT_FALSE(w.of<uievent::ShowMaximizedUpdated>()[1].showMaximized);
    // Ends the geometry update by hand instead of waiting for its timer. With the window back to
    // normal the geometry is posted again.
    window.onGeometryUpdateFinished();
    EXPECT_FALSE(w.of<uievent::MainWindowGeometryUpdated>().empty());
}

TEST(WindowInputTest, CtrlWheelScrollsTheTimelineAndOtherModifiersDoNot) {
    ViewerWindow w;
    MakeTimeline(w.project(), {40});
    // The project was filled after the window was built, so the timeline has to be rebuilt before
    // its scroll bar has a range.
    w.facade().rebuildTimelineFn();
    UiHarness::processEvents();
    QScrollBar* bar = w.timeline().horizontalScrollBar();
    // The positions used below go up to 225. A shorter range could clamp them and hide a wrong
    // step.
    ASSERT_GT(bar->maximum(), 300);
    bar->setValue(150);
    QWindow* handle = w.window->windowHandle();
    ASSERT_TRUE(handle);
    const auto wheel = [&](int delta) {
        // The event goes to the main window, not to the timeline, and takes its modifiers from the
        // application's current keyboard state.
        QWheelEvent event(QPointF(10, 10), QPointF(w.window->mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, delta),
                          Qt::NoButton, QGuiApplication::keyboardModifiers(), Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.window.get(), &event);
    };
    // A key press through the native window handle updates QGuiApplication::keyboardModifiers(),
    // which the wheel lambda reads. The assert after it makes sure of that.
    QTest::keyPress(handle, Qt::Key_Control, Qt::ControlModifier);
    ASSERT_EQ(QGuiApplication::keyboardModifiers(), Qt::ControlModifier);
    wheel(120);
    // One notch of 120 moves the bar by 75, and wheel up goes left: 150 - 75 = 75. The two notches
    // down then give 75 + 75 + 75 = 225.
    EXPECT_EQ(bar->value(), 75);
    wheel(-120);
    wheel(-120);
    EXPECT_EQ(bar->value(), 225);
    QTest::keyPress(handle, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
    // Ctrl must be the only modifier: with Shift held as well the bar stays at 225.
    wheel(120);
    EXPECT_EQ(bar->value(), 225);
    QTest::keyRelease(handle, Qt::Key_Shift, Qt::ControlModifier);
    QTest::keyRelease(handle, Qt::Key_Control, Qt::NoModifier);
    wheel(120);
    EXPECT_EQ(bar->value(), 225);
}

TEST(WindowInputTest, DroppedFcpxmlTextIsImportedWholeAndOtherDropsAreNot) {
    ViewerWindow w;
    // The text ends in a line break, so the exact comparison below would also notice trimming.
    const QString document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n<fcpxml version=\"1.9\">"
                             "<resources/><library/></fcpxml>\n";
    // Qt delivers synthetic drops only to a drag's current target, so the
    // handler that both the window and the viewer's overlay call is driven directly.
    const auto drop = [&](bool external, const QString& text) {
        QMimeData data;
        data.setText(text);
        QDropEvent event(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Cleared first, so that an accepted event shows the handler's own doing. The handler
        // accepts each of these drops, even the one it does not import.
        event.setAccepted(false);
        w.window->handleDropEvent(&event, external);
        EXPECT_TRUE(event.isAccepted());
    };
    drop(false, document);
    drop(false, "<xml>no timeline here</xml>");
    drop(true, document + "\u00e9");  // on the viewer, with a non-ASCII letter
    const auto imports = w.of<uievent::ReceiveFromFcp>();
    ASSERT_EQ(imports.size(), 2u);
    EXPECT_EQ(imports[0].fcpxml, document.toStdString());
    // The letter U+00E9 takes two bytes in UTF-8, so the posted text is one byte longer than its
    // character count. A conversion through Latin-1 would fail here.
    EXPECT_EQ(imports[1].fcpxml, (document + "\u00e9").toUtf8().toStdString());
    // Three drops give two events in total, so the rejected text posts nothing of another type
    // either.
    EXPECT_EQ(w.posted.size(), 2u);
}

TEST(WindowInputTest, TheCloseButtonAsksToQuitAndTheWindowStays) {
    ViewerWindow w;
    // close() returns false when the close event is ignored. The window only posts the request and
    // leaves the decision to whoever handles it.
    EXPECT_FALSE(w.window->close());
    EXPECT_TRUE(w.window->isVisible());
    const auto quits = w.of<uievent::ExitAppRequest>();
    ASSERT_EQ(quits.size(), 1u);
    EXPECT_TRUE(quits[0].withSaveCheck);
}

TEST(WindowInputTest, TheWindowShortcutsPostTheirRequests) {
    ViewerWindow w;
    std::map<int, QShortcut*> byKey;
    // Only direct children are searched, so shortcuts owned by nested widgets cannot take a key's
    // place in the map.
    for (QShortcut* s : w.window->findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly))
        byKey[s->key()[0].toCombined()] = s;
    for (Qt::Key key : {Qt::Key_E, Qt::Key_W, Qt::Key_J, Qt::Key_K, Qt::Key_L}) ASSERT_TRUE(byKey.count(key)) << key;
    w.overlay().setFixedSize(800, 600);
    // These sizes fix the expected corner: 1920 x 1080 fitted into a width of 800 is 450 high,
    // which leaves (600 - 450) / 2 = 75 above the picture.
    w.overlay().setImageSize({1920, 1080});
    w.posted.clear();
    // Emitting the signal runs the connected handler at once and needs neither keyboard focus nor
    // an active window.
    emit byKey[Qt::Key_E]->activated();
    const auto tools = w.of<uievent::ActivateTool>();
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(tools[0].toolName, std::optional<std::string>("Exposure Selection"));
    EXPECT_TRUE(tools[0].flag);
    // The pointer form of any_cast gives null for another type instead of throwing, so the assert
    // can report it.
    const auto* param = std::any_cast<ExposureSelection::ExposureUpdateParam>(&tools[0].parameters);
    ASSERT_TRUE(param);
    EXPECT_EQ(param->region.imageTopLeft, glm::ivec2(0, 75));
    for (Qt::Key key : {Qt::Key_J, Qt::Key_K, Qt::Key_L}) emit byKey[key]->activated();
    const auto speeds = w.of<uievent::MediaPlayerPlaySpeedChanged>();
    ASSERT_EQ(speeds.size(), 3u);
    EXPECT_EQ(speeds[0].speed, -1);
    EXPECT_EQ(speeds[1].speed, 0);
    EXPECT_EQ(speeds[2].speed, 1);
    w.posted.clear();
    emit byKey[Qt::Key_W]->activated();
    EXPECT_EQ(w.posted.size(), 1u);
}

TEST(WindowInputTest, AStoredGeometryOffEveryScreenOpensOnThePrimaryScreen) {
    UiHarness ui;
    // A reference into the live preferences: the assignment below changes what the window reads
    // when it is made.
    WindowGeometry& stored = ui.app().facade().getPreferences().lastGeometry;
    stored = WindowGeometry{-60000, -60000, 900, 700};
    auto window = ui.makeMainWindow();
    UiHarness::processEvents();
    const QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_TRUE(primary);
    // Only an overlap with the primary screen is required, not an exact place or size.
    EXPECT_TRUE(primary->availableGeometry().intersects(window->geometry())) << window->geometry().x();
}

// A stored geometry larger than the screen (a first start's default on a
// laptop, a window kept from a larger screen) opens inside the screen, down
// to the window's least size; one that fits stays where it was.
TEST(WindowInputTest, AStoredGeometryLargerThanTheScreenShrinksToIt) {
    // Each case gets its own harness and window, so no geometry carries over from the case before.
    for (int c = 0; c < 3; ++c) {
        UiHarness ui;
        const QScreen* primary = QGuiApplication::primaryScreen();
        ASSERT_TRUE(primary);
        const QRect a = primary->availableGeometry();
        const QSize half(a.width() / 2, a.height() / 2);
        // Larger than the screen; hanging off its right edge; inside it.
        const WindowGeometry stored[] = {{a.x() + 40, a.y() + 30, a.width() + 500, a.height() + 400},
                                         {a.right() - 100, a.y(), half.width(), half.height()},
                                         {a.x() + 10, a.y() + 20, half.width(), half.height()}};
        // QRect::right() is x + width - 1, hence the + 1. On an 800 x 600 area at the origin the
        // second case is stored at x = 699 with width 400; it keeps its size and moves to 799 + 1
        // - 400 = 400.
        const QRect expected[] = {a, QRect(QPoint(a.right() + 1 - half.width(), a.y()), half),
                                  QRect(QPoint(a.x() + 10, a.y() + 20), half)};
        ui.app().facade().getPreferences().lastGeometry = stored[c];
        auto window = ui.makeMainWindow();
        window->setMinimumSize(100, 100);  // this screen is smaller than the real window's least size
        window->setAttribute(Qt::WA_DontShowOnScreen);
        UiHarness::processEvents();
        EXPECT_EQ(window->geometry(), expected[c]) << c;
    }
}

}  // namespace
