// The viewer panel in the main window: the overlay's geometry, divider and
// slider, the panel's controls and what they post, the channels it binds,
// and the frames it shows.

#include "UiHarness.h"
#include "ViewerTestSupport.h"

#include "app-context/context/UIState.h"
#include "app-context/events/GradingEvents.h"
#include "app-context/grading/GradingParams.h"
#include "app-context/player/PlayerEvents.h"
#include "ui/widgets/GpuWidget.h"
#include "ui/widgets/tools/MatchRegionSelection.h"

#include "Core/LUTCache.h"
#include "VxaiTesting/TestHelpers.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

#include <cmath>

using namespace vxai;
using namespace vxai::testing;

namespace {

// The picture is scaled to fit and centred. 1920 x 1080 in an 800 x 600 overlay is limited by the
// width: 1080 * 800 / 1920 gives 450 rows, and the 150 rows left over are halved, so the picture
// starts at row 75.
TEST(MediaPlayerTest, TheImageRectangleFitsTheFrameIntoTheOverlay) {
    ViewerWindow w;
    MediaPlayerOverlayControl& overlay = w.overlay();
    overlay.setFixedSize(800, 600);
    EXPECT_FALSE(overlay.getImageRectangle());  // no frame yet
    overlay.setImageSize({1920, 1080});
    ASSERT_TRUE(overlay.getImageRectangle());
    EXPECT_EQ(*overlay.getImageRectangle(), QRect(0, 75, 800, 450));
    const auto exposure = overlay.getExposureToolparam();
    EXPECT_EQ(exposure.region.imageTopLeft, glm::ivec2(0, 75));
    // The region's corners are inclusive pixels while QRect holds a size, so the last column is 0
    // + 800 - 1 = 799 and the last row 75 + 450 - 1 = 524.
    EXPECT_EQ(exposure.region.imageBottomRight, glm::ivec2(799, 524));
    EXPECT_FALSE(exposure.region.points);
    // The new size posted both tools' parameters.
    const auto params = w.of<uievent::UpdateActiveToolParam>();
    ASSERT_GE(params.size(), 2u);
    // The match region's parameters are posted after the exposure tool's, so the last event holds
    // them. The pointer form of any_cast gives null for another type instead of throwing, which
    // lets the next assertion fail cleanly.
    const auto* region = std::any_cast<MatchRegionSelection::SubToolUpdateParam>(&params.back().parameters);
    ASSERT_TRUE(region);
    EXPECT_EQ(region->type, MatchRegionSelection::kShot);
    EXPECT_EQ(region->param.imageTopLeft, glm::ivec2(0, 75));
    // Bounds are passed through only in pairs; other modes have no rectangle.
    EXPECT_TRUE(overlay.getMatchRegionToolparam(glm::vec2(0.1f), glm::vec2(0.5f)).points);
    EXPECT_FALSE(overlay.getMatchRegionToolparam(glm::vec2(0.1f), std::nullopt).points);
    // Without an image rectangle the exposure region falls back to zero corners rather than
    // keeping those of the last picture, so a consumer has to accept an empty region.
    overlay.setDisplayMode(PlayerDisplayMode::kSideBySide);
    EXPECT_FALSE(overlay.getImageRectangle());
    EXPECT_EQ(overlay.getExposureToolparam().region.imageBottomRight, glm::ivec2(0, 0));
}

// The divider stands at splitPosition times the overlay's width, here 0.5 * 800 = 400. A press
// takes hold of it up to 4 pixels away on either side, and in Single mode its position is reported
// as 0.
TEST(MediaPlayerTest, TheDividerIsDraggedOnlyNearItAndItsRatioIsClamped) {
    ViewerWindow w;
    MediaPlayerOverlayControl& overlay = w.overlay();
    overlay.setFixedSize(800, 600);
    w.state().player.splitPosition = 0.5f;
    EXPECT_EQ(overlay.getSplitViewParameters(), 0);  // Single mode
    overlay.setDisplayMode(PlayerDisplayMode::kSplit);
    EXPECT_EQ(overlay.getSplitViewParameters(), 400);
    struct Case {
        int x;
        bool drags;
    };
    // Both sides of the limit are tried: 404 and 396 are 4 pixels from the divider and drag it,
    // 405 and 395 are 5 away and do not. Each release ends the drag, so no case starts with the
    // divider still held.
    for (const Case c : {Case{404, true}, Case{405, false}, Case{396, true}, Case{395, false}}) {
        Mouse(overlay, QEvent::MouseButtonPress, {c.x, 300});
        EXPECT_EQ(overlay.draggingDivider(), c.drags) << c.x;
        Mouse(overlay, QEvent::MouseButtonRelease, {c.x, 300});
        EXPECT_FALSE(overlay.draggingDivider());
    }
    w.posted.clear();
    Mouse(overlay, QEvent::MouseButtonPress, {400, 300});
    // Column 2 would be a ratio of 0.0025 and column 799 one of 0.99875. They are posted as 0.0125
    // and 0.9875, which at this width are columns 10 and 790, so the divider can't be dragged out
    // of reach at an edge.
    Mouse(overlay, QEvent::MouseMove, {2, 300});
    Mouse(overlay, QEvent::MouseMove, {799, 300});
    Mouse(overlay, QEvent::MouseButtonRelease, {799, 300});
    Mouse(overlay, QEvent::MouseMove, {100, 300});  // no longer dragging: nothing posted
    // Of the five mouse events only the two moves made during the drag post a value; the press,
    // the release and the late move add nothing.
    const auto splits = w.of<uievent::MediaPlayerSplitValueChanged>();
    ASSERT_EQ(splits.size(), 2u);
    EXPECT_FLOAT_EQ(splits[0].value, 0.0125f);
    EXPECT_FLOAT_EQ(splits[1].value, 0.9875f);
    EXPECT_EQ(w.posted.targetsOf<uievent::MediaPlayerSplitValueChanged>().front(), Target_Player);
}

TEST(MediaPlayerTest, AClickBesideTheHandleJumpsAndPostsTheSeek) {
    ViewerWindow w;
    VideoSlider* slider = w.overlay().slider();
    // The slider runs from 0 to 1000000, so at 4000 pixels each column stands for 250 steps. A
    // click at column 3000 therefore lands on exactly 750000, and the value can be compared
    // without a tolerance.
    slider->setFixedWidth(4000);
    slider->show();
    Mouse(*slider, QEvent::MouseButtonPress, {3000, slider->height() / 2});
    EXPECT_EQ(slider->value(), 750000);
    // One jump posts two events: the slider's change, addressed to the player, and the seek with
    // the value as a fraction, 750000 / 1000000 = 0.75.
    const auto targets = w.posted.targetsOf<uievent::MediaPlayerSliderValueChanged>();
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0], Target_Player);
    const auto times = w.of<uievent::UpdateShotWithNormalizedTime>();
    ASSERT_EQ(times.size(), 1u);
    EXPECT_FLOAT_EQ(times[0].time, 0.75f);
    // A right click is the ordinary slider handling: no jump.
    w.posted.clear();
    // A jump to column 100 would have set the value to about 25000, so the unchanged 750000 shows
    // that the right button was left alone.
    Mouse(*slider, QEvent::MouseButtonPress, {100, slider->height() / 2}, Qt::RightButton);
    EXPECT_EQ(slider->value(), 750000);
}

TEST(MediaPlayerTest, TheSurfaceReportsItsSizeAndTheSliderTakesTheBottomRows) {
    ViewerWindow w;
    VideoContentsLabel surface(nullptr);
    surface.initialize(&w.facade());
    surface.resize(800, 450);
    surface.show();
    UiHarness::processEvents();
    const auto sizes = w.of<uievent::MediaPlayerSizeChanged>();
    ASSERT_FALSE(sizes.empty());
    // Only the last report is compared, as showing and laying out a widget may report sizes on the
    // way to the final one.
    EXPECT_EQ(sizes.back().width, 800);
    EXPECT_EQ(sizes.back().height, 450);
    MediaPlayerOverlayControl* overlay = surface.getControl();
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), QRect(0, 0, 800, 450));
    // The overlay has to lie exactly over the surface on the screen too. Comparing global
    // positions tests this whether the overlay is a child of the surface or a window of its own.
    EXPECT_EQ(overlay->mapToGlobal(QPoint(0, 0)), surface.mapToGlobal(QPoint(0, 0)));
    // The slider is 24 pixels high and spans the full width, so in a surface of 450 rows it begins
    // at 450 - 24 = 426.
    EXPECT_EQ(overlay->slider()->geometry(), QRect(0, 426, 800, 24));
    surface.hide();
    EXPECT_FALSE(overlay->isVisible());
}

TEST(MediaPlayerTest, SpaceJAndKAndLDriveThePlayerEvenWithAToolActive) {
    ViewerWindow w;
    // An active tool could take the key presses for itself. It is activated before the keys are
    // sent, so the test fails if the overlay hands these four keys to the tool instead of the
    // player.
    w.window->getToolManager()->activate(ExposureSelection::GetToolName(), std::any(), false);
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_J, Qt::Key_K, Qt::Key_L}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&w.overlay(), &press);
    }
    EXPECT_EQ(w.of<uievent::MediaPlayerTogglePlayPause>().size(), 1u);
    const auto speeds = w.of<uievent::MediaPlayerPlaySpeedChanged>();
    // J plays backwards, K stops, L plays forwards (the speeds the play command chooses).
    ASSERT_EQ(speeds.size(), 3u);
    EXPECT_LT(speeds[0].speed, 0);
    EXPECT_EQ(speeds[1].speed, 0);
    EXPECT_GT(speeds[2].speed, 0);
}

// The chooser works in two directions. A choice made in it posts an event, with the automatic
// entry having an event of its own, while a selection of shots reported through selectedShotsIdtFn
// only moves the chooser and posts nothing.
TEST(MediaPlayerTest, TheIdtChooserPostsItsEntriesAndFollowsTheSelection) {
    ViewerWindow w;
    QComboBox* combo = w.player().form()._idtComboBox;
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), "AUTO IDT");
    EXPECT_EQ(combo->itemData(1).toString(), "IDT-ALPHA");
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(combo->placeholderText(), "No Shot Selected");
    // The chooser starts at -1, so both calls are real changes. Entry 0 posts only the automatic
    // event and entry 2 only the one that carries an IDT, which is why each is counted once.
    combo->setCurrentIndex(0);
    combo->setCurrentIndex(2);
    EXPECT_EQ(w.of<uievent::IdtSetToAutomaticFromMediaPlayer>().size(), 1u);
    ASSERT_EQ(w.of<uievent::IdtChangedFromMediaPlayer>().size(), 1u);
    EXPECT_EQ(w.of<uievent::IdtChangedFromMediaPlayer>()[0].idt, "IDT-BETA");

    // One scene with four shots, addressed below as "1-1" to "1-4". The first two get the two
    // automatic IDTs and the others one listed IDT each, which gives every mix the cases need.
    MakeTimeline(w.project(), {4});
    auto& shots = w.project().timeline.scenes[0].shots;
    shots[0].idtUUID = kAutomaticIDTRec709;
    shots[1].idtUUID = kAutomaticIDTRecLOG;
    shots[2].idtUUID = "IDT-ALPHA";
    shots[3].idtUUID = "IDT-BETA";
    struct Case {
        std::vector<std::string> shots;
        int index;
        const char* placeholder;
    };
    const Case cases[] = {
        {{"1-1", "1-2"}, 0, nullptr},                       // the two automatic IDTs: "AUTO IDT"
        {{"1-3"}, 1, nullptr},                              // one IDT
        {{"1-3", "1-4"}, -1, "Multiple IDT's Selected"},    // two others
        {{}, -1, "No Shot Selected"},                       // nothing selected
        {{"gone", "1-4"}, 2, nullptr},                      // a removed shot is skipped
    };
    w.posted.clear();
    for (const Case& c : cases) {
        // The shots are looked up by name and their IDTs compared. Both automatic IDTs count as
        // the same entry, so "1-1" with "1-2" still gives index 0, whereas "1-3" with "1-4" has no
        // common entry and gives -1 with a placeholder.
        w.facade().selectedShotsIdtFn(c.shots);
        EXPECT_EQ(combo->currentIndex(), c.index) << c.shots.size();
        if (c.placeholder) {
            EXPECT_EQ(combo->placeholderText(), c.placeholder);
        }
    }
    EXPECT_EQ(w.posted.size(), 0u);  // set with the signals blocked
    EXPECT_FALSE(w.player().selectCameraProfileByUUID("idt-alpha", false));  // exact match only
    // The failed lookup leaves the chooser where the last case put it, at IDT-BETA, so this check
    // depends on the order of the cases above.
    EXPECT_EQ(combo->currentIndex(), 2);

    // The automatic entry names what the detection chose, on the control and
    // in its tool tip; any other choice gives it back its plain name.
    const struct {
        std::vector<std::string> shots;
        const char* text;
        const char* tip;  // a part of the tool tip
    } automatic[] = {
        {{"1-1"}, "AUTO IDT: REC709", "Automatic detection chose \"Automatic REC709\""},
        {{"1-2"}, "AUTO IDT: LOG", "Automatic detection chose \"Automatic LOG\""},
        {{"1-1", "1-2"}, "AUTO IDT: REC709 / LOG", "\"Automatic REC709\" and \"Automatic LOG\""},
        {{"1-3"}, "AUTO IDT", ""},
    };
    // The rows run in order on the same chooser. The last one has meaning only because earlier
    // rows renamed entry 0: "1-3" uses IDT-ALPHA, so the entry is no longer the current one and
    // must read "AUTO IDT" again.
    for (const auto& c : automatic) {
        w.facade().selectedShotsIdtFn(c.shots);
        EXPECT_EQ(combo->itemText(0), c.text) << c.shots.size();
        EXPECT_TRUE(combo->itemData(0, Qt::ToolTipRole).toString().contains(c.tip)) << c.text;
        if (*c.tip) {
            EXPECT_EQ(combo->currentIndex(), 0) << c.text;
            EXPECT_TRUE(combo->toolTip().contains(c.tip)) << c.text;
        }
    }
}

TEST(MediaPlayerTest, TheExposureOffsetChooserMatchesWithinATolerance) {
    ViewerWindow w;
    QComboBox* combo = w.player().form()._exposureToolOffsetStopsComboBox;
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    EXPECT_EQ(texts, QStringList({"-4.0", "-3.0", "-2.0", "-1.0", "-0.5", "0.0", "+0.5", "+1.0", "+2.0"}));
    EXPECT_EQ(combo->currentText(), "0.0");
    struct Case {
        std::optional<float> stops;
        const char* text;
    };
    // The order shows that an unmatched value resets the chooser instead of leaving it alone.
    // 0.501 is 0.001 from +0.5 and selects it; 0.75 is 0.25 from its nearest entries and falls
    // back to 0.0. In the same way no value at all, coming after -4.0, returns to 0.0.
    for (const Case c : {Case{0.501f, "+0.5"}, Case{0.75f, "0.0"}, Case{-4.0f, "-4.0"}, Case{std::nullopt, "0.0"},
                         Case{2.001f, "+2.0"}}) {
        w.facade().exposureValueFn(c.stops);
        EXPECT_EQ(combo->currentText(), c.text) << c.stops.value_or(99.0f);
    }
    // The five values above came from the application, so they must not be posted back to it as if
    // the user had chosen them.
    EXPECT_TRUE(w.of<uievent::UpdateExposureValue>().empty());
    // The last case left the chooser at +2.0, index 8, so index 7 is a real change; a QComboBox
    // reports no change when the index stays the same. Counted from -4.0 at index 0, index 7 is
    // +1.0.
    combo->setCurrentIndex(7);
    ASSERT_EQ(w.of<uievent::UpdateExposureValue>().size(), 1u);
    EXPECT_EQ(w.of<uievent::UpdateExposureValue>()[0].value, 1.0f);
    // Each click posts a relative step of 4 points up or down, not a new total, so the second
    // click gives -4 and not 0.
    w.player().form()._exposureIncPrinterLights->click();
    w.player().form()._exposureDecPrinterLights->click();
    const auto steps = w.of<uievent::UpdateExposurePrinterLightsValue>();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].points, 4);
    EXPECT_EQ(steps[1].points, -4);
}

TEST(MediaPlayerTest, PreviewButtonsAreMomentaryAndTheAnswerSetsTheMarks) {
    ViewerWindow w;
    const MediaPlayerForm& f = w.player().form();
    // The signals are emitted directly, without a mouse, so QAbstractButton does not change its
    // own checked state here. Pressing asks for the button's view and releasing asks for kView2
    // again.
    f._togglePreviewToRec709Button->pressed();
    f._togglePreviewToRec709Button->released();
    f._togglePreviewToLogButton->pressed();
    const auto views = w.of<uievent::MediaPlayerPreviewChanged>();
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0].view, PlayerDisplayView::k709);
    EXPECT_EQ(views[1].view, PlayerDisplayView::kView2);
    EXPECT_EQ(views[2].view, PlayerDisplayView::kFlat);
    EXPECT_FALSE(views[0].fromMenu);
    w.posted.clear();
    // The marks follow the view the player reports. Exactly one of the three buttons is checked
    // for a view, and setting them must not post a new request, or the report and the request
    // would chase each other.
    w.facade().playerPreviewViewFn(PlayerDisplayView::k709);
    EXPECT_TRUE(f._togglePreviewToRec709Button->isChecked());
    EXPECT_FALSE(f._togglePreviewToLogButton->isChecked());
    EXPECT_FALSE(f._togglePreviewToFullGradeButton->isChecked());
    w.facade().playerPreviewViewFn(PlayerDisplayView::kView2);
    EXPECT_TRUE(f._togglePreviewToFullGradeButton->isChecked());
    EXPECT_FALSE(f._togglePreviewToRec709Button->isChecked());
    EXPECT_EQ(w.posted.size(), 0u);
}

TEST(MediaPlayerTest, TheTransportChannelsAnswerAndSetTheButtons) {
    ViewerWindow w;
    const MediaPlayerForm& f = w.player().form();
    AppToUI& ui = w.facade();
    w.overlay().updateSlider(0.5f);
    // The answer is an exact fraction of the slider's range: 500000 of 1000000 reduces to 1/2. A
    // negative position is clamped to 0 before it is stored.
    EXPECT_EQ(ui.getPlayheadPositionFn(), Rational(1, 2));
    w.overlay().updateSlider(-0.5f);
    EXPECT_EQ(ui.getPlayheadPositionFn(), Rational(0, 1));
    ui.playheadMoved.notify(0.25f, "00:00:01:00");
    EXPECT_EQ(w.overlay().slider()->value(), 250000);
    EXPECT_EQ(f._shotDurationLabel->text(), "00:00:01:00");
    // Nothing has been cleared since the window was made, so this also covers the two updateSlider
    // calls above: neither they nor the playhead report may post a seek.
    EXPECT_TRUE(w.of<uievent::UpdateShotWithNormalizedTime>().empty());  // a report, not a seek
    ui.seekRequested.notify(0.5f);
    ASSERT_EQ(w.of<uievent::UpdateShotWithNormalizedTime>().size(), 1u);
    EXPECT_FLOAT_EQ(w.of<uievent::UpdateShotWithNormalizedTime>()[0].time, 0.5f);

    w.posted.clear();
    // Setting the button reports the player's state and stays silent, while toggling it is a
    // request and posts. The toggle starts from the checked state set here, so it ends unchecked
    // and the buttons read playing 0 below.
    ui.setPlayButtonFn(true);
    EXPECT_TRUE(f._startStopMovieButton->isChecked());
    EXPECT_TRUE(w.of<uievent::MediaPlayerPlayButtonChanged>().empty());
    ui.togglePlayFn();  // the user's toggle posts
    EXPECT_FALSE(f._startStopMovieButton->isChecked());
    EXPECT_EQ(w.of<uievent::MediaPlayerPlayButtonChanged>().size(), 1u);
    ui.toggleLoopFn();
    const AppToUI::MediaPlayerButtons buttons = ui.getMediaPlayerButtonsFn();
    EXPECT_EQ(buttons.looping, 1);
    EXPECT_EQ(buttons.playing, 0);

    ExposureParams on;
    on.enabled = true;
    on.selectionMin = glm::vec2(0.1f);
    on.selectionMax = glm::vec2(0.4f);
    w.posted.clear();
    // Enabled parameters check the button and activate the tool by name. Default parameters
    // uncheck it and post an activation without a name or parameters. The events add up in the
    // list, so the second one is found at index 1.
    ui.exposureParamsFn(on);
    EXPECT_TRUE(f._exposureAdjustmentToolButton->isChecked());
    auto tools = w.of<uievent::ActivateTool>();
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(tools[0].toolName, std::optional<std::string>("Exposure Selection"));
    EXPECT_FALSE(tools[0].flag);
    ui.exposureParamsFn(ExposureParams{});
    EXPECT_FALSE(f._exposureAdjustmentToolButton->isChecked());
    tools = w.of<uievent::ActivateTool>();
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_FALSE(tools[1].toolName);
    EXPECT_FALSE(tools[1].parameters.has_value());

    ui.setViewerDisplayModeFn(PlayerDisplayMode::kSplit);
    EXPECT_EQ(w.overlay().displayMode(), PlayerDisplayMode::kSplit);
    // Without bounds the channel still answers with a region, wrapped in std::any. It holds the
    // bare ResizableRegion::UpdateParam, not the SubToolUpdateParam that the overlay posts, so a
    // caller must cast to this type.
    const std::any region = ui.matchRegionToolParamFn(std::nullopt, std::nullopt);
    EXPECT_TRUE(std::any_cast<ResizableRegion::UpdateParam>(&region));
}

TEST(MediaPlayerTest, FramesReachTheSurfaceAndClosedMediaShowsBlack) {
    ViewerWindow w;
    AppToUI& ui = w.facade();
    gpu::Texture red = SolidTexture(*ui.getGPUContext(), {64, 36}, 255, 0, 0);
    ui.playerFrameChanged.notify(&red, glm::ivec2(64, 36));
    UiHarness::processEvents();
    GpuWidget* surface = w.player().videoSurface()->gpuWidget();
    QImage shot = surface->grab().toImage();
    const QPoint centre(shot.width() / 2, shot.height() / 2);
    EXPECT_NEAR(shot.pixelColor(centre).red(), 255, 2);
    EXPECT_NEAR(shot.pixelColor(centre).green(), 0, 2);
    EXPECT_EQ(w.overlay().imageSize(), glm::ivec2(64, 36));
    SaveScreenshot(w.player(), "viewer_frame");

    // The player closes its media: a null frame, position 0 with no text, stopped.
    ui.setPlayButtonFn(true);
    // The button was checked just before, so that the later "stopped" has something to change. The
    // events are cleared so that the first parameters found below come from the null frame and not
    // from the red one.
    w.posted.clear();
    ui.playerFrameChanged.notify(nullptr, glm::ivec2(0, 0));
    ui.playheadMoved.notify(0.0f, std::string());
    ui.setPlayButtonFn(false);
    UiHarness::processEvents();
    shot = surface->grab().toImage();
    EXPECT_EQ(shot.pixelColor(centre), QColor(Qt::black));
    EXPECT_EQ(w.overlay().imageSize(), glm::ivec2(0, 0));
    EXPECT_EQ(w.player().form()._shotDurationLabel->text(), "");
    EXPECT_FALSE(w.player().form()._startStopMovieButton->isChecked());
    const auto params = w.of<uievent::UpdateActiveToolParam>();
    ASSERT_FALSE(params.empty());
    // The exposure tool's parameters are the first to be posted after the null frame. With an
    // image size of 0 x 0 there is no rectangle, so the region that was valid for the red frame is
    // replaced by zeros.
    const auto* exposure = std::any_cast<ExposureSelection::ExposureUpdateParam>(&params.front().parameters);
    ASSERT_TRUE(exposure);
    EXPECT_EQ(exposure->region.imageBottomRight, glm::ivec2(0, 0));
}

// The start-up milestone "First graded frame" is logged at the paint of the
// first graded picture: not for black (no media) nor in the log view, and once.
TEST(MediaPlayerTest, TheFirstPaintedGradedFrameIsLoggedOnce) {
    constexpr const char* kMilestone = ": First graded frame, ";
    ViewerWindow w;
    AppToUI& ui = w.facade();
    LogCapture log;
    GpuWidget* surface = w.player().videoSurface()->gpuWidget();
    gpu::Texture red = SolidTexture(*ui.getGPUContext(), {64, 36}, 255, 0, 0);
    ui.playerFrameChanged.notify(nullptr, glm::ivec2(0, 0));
    // repaint() paints at once instead of queueing an update, so each count below can be tied to a
    // single paint.
    surface->repaint();
    ui.getUIState().player.view = PlayerDisplayView::kFlat;
    ui.playerFrameChanged.notify(&red, glm::ivec2(64, 36));
    surface->repaint();
    EXPECT_EQ(log.count(kMilestone), 0);

    ui.getUIState().player.view = PlayerDisplayView::kView2;
    ui.playerFrameChanged.notify(&red, glm::ivec2(64, 36));
    EXPECT_EQ(log.count(kMilestone), 0) << "logged at the paint, not at the notification";
    surface->repaint();
    EXPECT_EQ(log.count(kMilestone), 1);
    // A further graded frame and two more paints give the milestone three chances to be logged
    // again, counting the queued events; the total must stay at 1.
    ui.playerFrameChanged.notify(&red, glm::ivec2(64, 36));
    surface->repaint();
    surface->repaint();
    UiHarness::processEvents();
    EXPECT_EQ(log.count(kMilestone), 1);
}

TEST(MediaPlayerTest, TheSurfaceShowsTheNotifiedFrameScaledToItsSize) {
    ViewerWindow w;
    AppToUI& ui = w.facade();
    const int width = 1920, height = 1080;
    // Four bytes per texel in RGBA order, 1920 * 1080 * 4 = 8294400 in all, with no padding
    // between the rows.
    std::vector<std::uint8_t> texels(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* t = &texels[(std::size_t(y) * width + x) * 4];
            // Red rises from left to right and green from top to bottom, both from 0 to 255, so a
            // mirrored, shifted or channel-swapped picture differs widely from the reference. Blue
            // stays within 28 to 228 and adds smooth detail without leaving the range of a byte.
            t[0] = std::uint8_t(x * 255 / (width - 1));
            t[1] = std::uint8_t(y * 255 / (height - 1));
            t[2] = std::uint8_t(128 + 100 * std::sin(x / 200.0) * std::cos(y / 150.0));
            t[3] = 255;
        }
    auto texture = gpu::Texture::create2D(*ui.getGPUContext(), TexelFormat::RGBA8UB, 1, {width, height});
    texture->write({reinterpret_cast<const std::byte*>(texels.data()), texels.size()});
    ui.playerFrameChanged.notify(&*texture, glm::ivec2(width, height));
    UiHarness::processEvents();
    GpuWidget* surface = w.player().videoSurface()->gpuWidget();
    const QImage shown = surface->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The reference: the same texels scaled by Qt's smooth filter to the surface.
    const QImage frame(texels.data(), width, height, QImage::Format_RGBA8888);
    // The aspect ratio is ignored so that the reference has exactly the size of the grabbed
    // picture, as the loop below reads both at the same coordinates.
    const QImage expected = frame.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb a = shown.pixel(x, y), b = expected.pixel(x, y);
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    // The mean difference per colour channel, hence the 3. If every channel of every pixel were
    // off by 2, the mean would be exactly 2.0 and would still pass.
    const double mean = sum / (3.0 * shown.width() * shown.height());
    EXPECT_LE(mean, 2.0) << shown.width() << " x " << shown.height();
    EXPECT_GT(shown.width(), 100);
}

TEST(MediaPlayerTest, TheMatchChoiceStripTakesAWidgetAndShowsOnRequest) {
    ViewerWindow w;
    MediaPlayer& player = w.player();
    QWidget* strip = player.form()._cdlPreviewContainerWidget;
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(strip->maximumHeight(), 112);
    // The label is made without a parent. Handing it over puts it under the strip, which then owns
    // it by Qt's parent rule, so the test does not delete it.
    auto* list = new QLabel("choices");
    player.setMatchChoicesWidget(list);
    EXPECT_EQ(list->parentWidget(), strip);
    w.facade().showVersionStripFn(true);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_TRUE(list->isVisible());
    // Clearing the player hides the strip, but it can be shown again afterwards through the
    // panel's own method.
    w.facade().clearPlayerFn();
    EXPECT_FALSE(strip->isVisible());
    player.setMatchChoicesVisible(true);
    EXPECT_TRUE(strip->isVisible());
}

}  // namespace
