// The pop-out viewport and the panel's full-screen handling: the slider, the
// keys, Escape's single request, the guarded pointer and the keyboard grab.

#include "UiHarness.h"
#include "ViewerTestSupport.h"

#include "app-context/context/UIState.h"
#include "app-context/events/GradingEvents.h"
#include "app-context/player/PlayerEvents.h"
#include "ui/viewer/GpuViewportDialog.h"
#include "ui/widgets/GpuWidget.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QToolButton>

using namespace vxai;
using namespace vxai::testing;

namespace {

// The event is delivered straight to the widget, whatever has the focus or the keyboard grab, and
// is handled before the call returns. sendEvent does not take ownership, so the event can live on
// the stack.
void Key(QWidget& widget, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
}

// The player's side of full screen: the flag, then the announcement.
void SetFullScreen(ViewerWindow& w, bool on) {
    w.state().player.popOutViewport = on;
    w.facade().fullscreenViewportChanged.notify(on);
    // The pending events must run before the caller looks: a viewport closed by "off" is deleted
    // through the event loop, and tests check right after this call that it is gone.
    UiHarness::processEvents();
}

// Two sliders show the same position in full screen, the viewport's and the overlay's. A seek must
// move both yet be posted once, and a playhead report must move the viewport's slider without
// posting anything.
TEST(ViewportDialogTest, SeeksPostAndPositionReportsDoNot) {
    ViewerWindow w;
    SetFullScreen(w, true);
    ASSERT_TRUE(w.player().fullScreenPlayback());
    GpuViewportDialog& dialog = *w.player().fullScreenPlayback();
    AppToUI& ui = w.facade();
    w.posted.clear();
    ui.seekRequested.notify(0.25f);
    EXPECT_EQ(dialog.slider()->value(), 250000);
    EXPECT_EQ(w.overlay().slider()->value(), 250000);  // follows without a second seek
    // Comparing the whole list proves there was a single post: had the overlay's slider posted as
    // well when it followed, a second target would be here.
    EXPECT_EQ(w.posted.targetsOf<uievent::MediaPlayerSliderValueChanged>(), (std::vector<Target>{Target_Player}));
    ASSERT_EQ(w.of<uievent::UpdateShotWithNormalizedTime>().size(), 1u);
    EXPECT_FLOAT_EQ(w.of<uievent::UpdateShotWithNormalizedTime>()[0].time, 0.25f);
    ui.seekRequested.notify(0.25f);  // no change of value: nothing more
    EXPECT_EQ(w.of<uievent::UpdateShotWithNormalizedTime>().size(), 1u);
    EXPECT_EQ(dialog.getSliderValue(), Rational(1, 4));

    w.posted.clear();
    struct Case {
        float position;
        int value;
    };
    // Positions outside 0 to 1 are clamped to the ends of the slider, so 1.2 gives 1000000 and
    // -0.1 gives 0.
    for (const Case c : {Case{0.25f, 250000}, Case{1.2f, 1000000}, Case{-0.1f, 0}}) {
        ui.playheadMoved.notify(c.position, "00:00:00:00");
        EXPECT_EQ(dialog.slider()->value(), c.value) << c.position;
    }
    EXPECT_EQ(w.posted.size(), 0u);
    dialog.updateSlider(0.0f);
    EXPECT_EQ(dialog.getSliderValue(), Rational(0, 1));
}

TEST(ViewportDialogTest, PreviewButtonsAndTransportKeys) {
    ViewerWindow w;
    // The dialog lives on the stack although it has a parent. It is declared after the window and
    // so destroyed first; in the other order the parent would try to delete an object it did not
    // allocate.
    GpuViewportDialog dialog(w.window.get(), &w.facade());
    dialog.rec709Button()->pressed();
    // The marks change with the press and the release themselves, without the test reporting a
    // view through playerPreviewViewFn.
    EXPECT_TRUE(dialog.rec709Button()->isChecked());
    EXPECT_FALSE(dialog.fullGradeButton()->isChecked());
    dialog.rec709Button()->released();
    EXPECT_FALSE(dialog.rec709Button()->isChecked());
    EXPECT_TRUE(dialog.fullGradeButton()->isChecked());
    const auto views = w.of<uievent::MediaPlayerPreviewChanged>();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].view, PlayerDisplayView::k709);
    EXPECT_EQ(views[1].view, PlayerDisplayView::kView2);
    EXPECT_FALSE(views[1].fromMenu);
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_J, Qt::Key_K, Qt::Key_L}) Key(dialog, key);
    EXPECT_EQ(w.of<uievent::MediaPlayerTogglePlayPause>().size(), 1u);
    EXPECT_EQ(w.of<uievent::MediaPlayerPlaySpeedChanged>().size(), 3u);
    w.posted.clear();
    dialog.gpuWidget()->resize(640, 360);
    dialog.show();
    UiHarness::processEvents();
    const auto sizes = w.of<uievent::MediaPlayerSizeChanged>();
    ASSERT_FALSE(sizes.empty());
    // The report is compared with the widget's size after the events have run, not with 640 x 360,
    // since showing the dialog may lay the widget out anew.
    EXPECT_EQ(sizes.back().width, dialog.gpuWidget()->width());
    EXPECT_EQ(sizes.back().height, dialog.gpuWidget()->height());
}

TEST(ViewportDialogTest, FullScreenOnOpensOneViewportThatEscapeEndsOnce) {
    ViewerWindow w;
    MediaPlayer& player = w.player();
    AppToUI& ui = w.facade();
    SetFullScreen(w, true);
    GpuViewportDialog* dialog = player.fullScreenPlayback();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->holdsKeyboard());
    EXPECT_FALSE(player.overlay()->isVisible());
    EXPECT_EQ(w.of<uievent::RefreshCurrentFrame>().size(), 1u);
    EXPECT_EQ(dialog->windowType(), Qt::SplashScreen);
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);

    // A second "on" (the player reports every request) raises the same viewport.
    SetFullScreen(w, true);
    EXPECT_EQ(player.fullScreenPlayback(), dialog);
    // The events have not been cleared since the first "on", so a count of 1 means that the
    // repeated one asked for no further frame.
    EXPECT_EQ(w.of<uievent::RefreshCurrentFrame>().size(), 1u);

    // Frames go to the viewport, not the panel; the viewport answers for the playhead.
    gpu::Texture red = SolidTexture(*ui.getGPUContext(), {16, 9}, 255, 0, 0);
    ui.playerFrameChanged.notify(&red, glm::ivec2(16, 9));
    EXPECT_EQ(player.overlay()->imageSize(), glm::ivec2(0, 0));
    dialog->updateSlider(0.25f);
    EXPECT_EQ(ui.getPlayheadPositionFn(), Rational(1, 4));
    SaveScreenshot(*dialog, "viewer_full_screen");

    w.posted.clear();
    // A QPointer becomes null when its object is destroyed. The raw pointer would dangle after the
    // close and must not be used beyond that point.
    QPointer<GpuViewportDialog> guard(dialog);
    Key(*dialog, Qt::Key_Escape);
    // The first Escape only schedules the deletion, so the dialog still exists and receives the
    // second one. It must not send another request to end full screen.
    Key(*dialog, Qt::Key_Escape);
    const auto ends = w.of<uievent::MediaPlayerFullScreenEnabled>();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_FALSE(ends[0].on);
    UiHarness::processEvents();  // closed with delete-on-close
    EXPECT_TRUE(guard.isNull());
    // Between the deletion and the player's "off" the overlay's slider answers.
    player.overlay()->updateSlider(0.5f);
    EXPECT_EQ(ui.getPlayheadPositionFn(), Rational(1, 2));

    w.posted.clear();
    SetFullScreen(w, false);
    EXPECT_EQ(player.fullScreenPlayback(), nullptr);
    EXPECT_TRUE(player.overlay()->isVisible());
    const auto sizes = w.of<uievent::MediaPlayerSizeChanged>();
    // Ending full screen reports the panel surface's size exactly once, which replaces the
    // viewport's size as the latest one posted.
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].width, player.videoSurface()->width());
    ui.playerFrameChanged.notify(&red, glm::ivec2(16, 9));
    EXPECT_EQ(player.overlay()->imageSize(), glm::ivec2(16, 9));
}

TEST(ViewportDialogTest, ThePlayerEndingFullScreenClosesTheViewportAndItsGrab) {
    ViewerWindow w;
    SetFullScreen(w, true);
    // Held by QPointer because the "off" below deletes the dialog before it returns.
    QPointer<GpuViewportDialog> dialog = w.player().fullScreenPlayback();
    ASSERT_TRUE(dialog);
    w.posted.clear();
    SetFullScreen(w, false);
    EXPECT_TRUE(dialog.isNull());
    // The panel closed it: no request to end what has already ended.
    EXPECT_TRUE(w.of<uievent::MediaPlayerFullScreenEnabled>().empty());
    // Qt has one keyboard grabber for the whole application, so a grab left behind would keep the
    // keys from the main window.
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
}

TEST(ViewportDialogTest, HidingTheViewportReleasesTheKeyboard) {
    ViewerWindow w;
    auto* dialog = new GpuViewportDialog(w.window.get(), &w.facade());
    dialog->show();
    UiHarness::processEvents();
    EXPECT_TRUE(dialog->holdsKeyboard());
    // Hiding is not closing, so the dialog is not deleted here and can still be asked about its
    // grab; the test deletes it itself at the end.
    dialog->hide();
    EXPECT_FALSE(dialog->holdsKeyboard());
    EXPECT_NE(QWidget::keyboardGrabber(), dialog);
    delete dialog;
}

}  // namespace
