// The match panel inside the main window: what each control posts, the check
// and enabled states the facade channels drive (exposure tool, match-region
// tool, display modes, full screen, frame/shot), the region tool's parameters
// of both surfaces; and the library tab container around it.

#include "UiHarness.h"  // the UI harness (the build links it by this line)
#include "ToolTestSupport.h"

#include "app-context/context/UIState.h"
#include "app-context/events/GradingEvents.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/grading/GradingParams.h"
#include "app-context/player/PlayerEvents.h"
#include "ui/shell/MainWindowForm.h"
#include "ui/match/MatchControlPanel.h"
#include "ui/match/MatchReferencePanel.h"
#include "ui/viewer/MediaPlayer.h"
#include "ui/viewer/VideoContentsLabel.h"
#include "ui/library/LookControllerBase.h"
#include "ui/library/NeuralLookPanel.h"
#include "ui/library/NeuralLooksAndReferencePanel.h"
#include "ui/widgets/ToolButton.h"
#include "ui/shell/HeadlessShell.h"
#include "ui/widgets/tools/MatchRegionSelection.h"
#include "ui/widgets/tools/ToolManager.h"

#include "GPU/Texture.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QStackedWidget>
#include <QToolButton>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace vxai::testing;
using vxai::MatchRegionSelection;
using vxai::PlayerDisplayMode;
using vxai::ResizableRegion;
namespace ue = vxai::uievent;

namespace {

// Builds the main window on a harness with a GPU context and gives the tests both ends of the
// panel. They click its buttons and read the messages from `posted`, or call the facade's channels
// to play the application's answers by hand. The members depend on their order: `tabs` and `panel`
// refer to widgets inside `window`, which needs `ui` first and is destroyed before it.
struct MatchPanelFixture {
    UiHarness ui{WithGpu()};
    std::unique_ptr<vxai::MainWindow> window = ui.makeMainWindow();
    vxai::NeuralLooksAndReferencePanel& tabs = *window->form()._neuralLookAndReferencePanel;
    vxai::MatchControlPanel& panel = *tabs._matchControlAndReferencePanel->_matchControlPanel;
    const vxai::AppToUI& facade = ui.app().facade();
    PostedMessages posted{ui.app()};

    MatchPanelFixture() {
        // Shows the window without putting it on the screen. The window still has to be shown,
        // because the tab tests ask isVisible(), which is false for a child of a hidden window.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->resize(1600, 900);
        window->show();
        UiHarness::processEvents();
        // The viewer's side: a 640 x 360 frame filling a 640 x 360 overlay.
        vxai::MediaPlayerOverlayControl* viewer = window->form()._mediaPlayerPanel->overlay();
        viewer->setFixedSize(640, 360);
        viewer->setImageSize({640, 360});
        // Drops whatever showing and sizing the window posted, so the message counts in each test
        // start from zero.
        posted.clear();
    }
    std::vector<vxai::ToolButton*> otherModes() const {
        return {panel._showSplitscreenAndReferenceButton, panel._showSidebySidePreviewAndReferenceButton,
                panel._showQuadViewModeButton};
    }
    // Other message types are left out, so an empty result means no mode change was posted, not
    // that nothing was.
    std::vector<ue::MediaPlayerDisplayModeChanged> modes() const {
        return posted.of<ue::MediaPlayerDisplayModeChanged>();
    }
};

// Runs one table of clicks on a single fixture, so the state of the buttons carries over from row
// to row.
TEST(MatchControlPanelTest, EachControlPostsItsPayload) {
    MatchPanelFixture f;
    using Check = std::function<bool(const PostedMessages&)>;
    // Accepts exactly one mode change with syncMatchControl false, which sets a click apart from
    // the change the exposure tool forces. The size test stands first so that the index 0 reads
    // after it never touch an empty vector.
    auto mode = [](PlayerDisplayMode m) -> Check {
        return [m](const PostedMessages& p) {
            const auto all = p.of<ue::MediaPlayerDisplayModeChanged>();
            return all.size() == 1 && all[0].mode == m && !all[0].syncMatchControl &&
                   p.targetsOf<ue::MediaPlayerDisplayModeChanged>()[0] == vxai::Target_App;
        };
    };
    auto modifier = [](vxai::GradingModifier m) -> Check {
        return [m](const PostedMessages& p) {
            const auto all = p.of<ue::GradingModifierRequest>();
            return all.size() == 1 && all[0].modifier == m &&
                   p.targetsOf<ue::GradingModifierRequest>()[0] == vxai::Target_App;
        };
    };
    // The order of the rows matters. "quad again" needs the row before it to have checked the
    // button, and "back to frame" gets Frame only because the row above it switched the toggle to
    // Shot.
    const struct {
        const char* name;
        QAbstractButton* button;
        Check posted;
    } table[] = {
        {"single", f.panel._showPreviewedShotButton, mode(PlayerDisplayMode::kSingle)},
        {"split", f.panel._showSplitscreenAndReferenceButton, mode(PlayerDisplayMode::kSplit)},
        {"side by side", f.panel._showSidebySidePreviewAndReferenceButton, mode(PlayerDisplayMode::kSideBySide)},
        {"quad", f.panel._showQuadViewModeButton, mode(PlayerDisplayMode::kQuad)},
        // Clicking the checked quad button again posts the same mode again.
        {"quad again", f.panel._showQuadViewModeButton, mode(PlayerDisplayMode::kQuad)},
        {"full screen", f.panel._showFullScreenButton,
         [](const PostedMessages& p) {
             const auto all = p.of<ue::MediaPlayerFullScreenEnabled>();
             // Full screen is addressed to the player, unlike the display modes, which go to the
             // application.
             return all.size() == 1 && all[0].on &&
                    p.targetsOf<ue::MediaPlayerFullScreenEnabled>()[0] == vxai::Target_Player;
         }},
        {"color tune", f.panel._colorTuneToolButton,
         [](const PostedMessages& p) {
             const auto all = p.of<ue::OpenColorTune>();
             return all.size() == 1 && !all[0].shotUuid && all[0].size == glm::ivec2(480, 270);
         }},
        {"apply", f.panel._applyToolButton,
         [](const PostedMessages& p) {
             // Counts messages of every type, so Apply fails this row if it posts anything besides
             // its one request. Comparing the whole target vector checks the request's count and
             // its address together.
             return p.size() == 1 && p.targetsOf<ue::ApplyReferenceToShots>() ==
                                         std::vector<vxai::Target>{vxai::Target_App};
         }},
        {"auto white balance", f.panel._autoBalanceToolButton, modifier(vxai::GradingModifier::AutoBalanceSelected)},
        {"balance", f.panel._balanceToolButton, modifier(vxai::GradingModifier::BalanceSelected)},
        {"match", f.panel._matchToolButton, modifier(vxai::GradingModifier::MatchSelected)},
        {"frame or shot to shot", f.panel._frameOrShotToolButton,
         [](const PostedMessages& p) {
             const auto all = p.of<ue::MatchingModeChange>();
             return all.size() == 1 && all[0].mode == vxai::MatchingMode::Shot;
         }},
        {"frame or shot back to frame", f.panel._frameOrShotToolButton,
         [](const PostedMessages& p) {
             const auto all = p.of<ue::MatchingModeChange>();
             return all.size() == 1 && all[0].mode == vxai::MatchingMode::Frame;
         }},
    };
    // Clearing before the click keeps the messages of earlier rows out of this check. EXPECT lets
    // the remaining rows run after a failure, and the row's name tells which one failed.
    for (const auto& row : table) {
        f.posted.clear();
        row.button->click();
        EXPECT_TRUE(row.posted(f.posted)) << row.name << " posted " << f.posted.size();
    }
    // The second click on quad must not have unchecked it, and none of the later rows may have
    // moved the mode.
    EXPECT_TRUE(f.panel._showQuadViewModeButton->isChecked());
    // Versions and the model choice are hidden and disabled.
    EXPECT_TRUE(f.panel._versionsToolButton->isHidden());
    EXPECT_FALSE(f.panel._versionsToolButton->isEnabled());
    EXPECT_TRUE(f.panel._activeModelComboBox->isHidden());
    // The entries are filled in even though the box is hidden; the next test selects index 2 and
    // relies on that.
    EXPECT_EQ(f.panel._activeModelComboBox->count(), 3);
}

// The index goes straight into the UI state and no message is posted. Choosing 2 first makes the
// later 0 a real change, since a combo box signals nothing when its index stays the same.
TEST(MatchControlPanelTest, TheModelChoiceWritesTheUiState) {
    MatchPanelFixture f;
    f.panel._activeModelComboBox->setCurrentIndex(2);
    EXPECT_EQ(f.facade.getUIState().neuralLookView.matchControlValue, 2);
    f.panel._activeModelComboBox->setCurrentIndex(0);
    EXPECT_EQ(f.facade.getUIState().neuralLookView.matchControlValue, 0);
    EXPECT_EQ(f.posted.size(), 0u);
}

TEST(MatchControlPanelTest, TheExposureToolAllowsOnlySingleView) {
    MatchPanelFixture f;
    // Starts in split so that the tool has a mode to leave.
    f.facade.setDisplayModeButtonFn(PlayerDisplayMode::kSplit);
    ASSERT_TRUE(f.panel._showSplitscreenAndReferenceButton->isChecked());
    f.facade.exposureToolActiveFn(true);
    // Nothing was cleared since the fixture was built, so a count of one also shows that checking
    // the split button through the facade posted no mode change of its own.
    ASSERT_EQ(f.modes().size(), 1u);
    EXPECT_EQ(f.modes()[0].mode, PlayerDisplayMode::kSingle);
    // True here, where a click on a mode button sends false. The test then plays the answer that
    // checks the single button.
    EXPECT_TRUE(f.modes()[0].syncMatchControl);
    // The controller answers a change with updateButtons true.
    f.facade.setDisplayModeButtonFn(PlayerDisplayMode::kSingle);
    EXPECT_TRUE(f.panel._showPreviewedShotButton->isChecked());
    for (auto* b : f.otherModes()) EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    // Apply and Balance stay usable under the exposure tool; the region tool disables both.
    EXPECT_TRUE(f.panel._applyToolButton->isEnabled());
    EXPECT_TRUE(f.panel._balanceToolButton->isEnabled());
    // The facade's query must agree with the buttons, so that a caller without access to the panel
    // gets the same answer.
    EXPECT_TRUE(f.facade.isDisplayModeEnabledFn(PlayerDisplayMode::kSingle));
    EXPECT_FALSE(f.facade.isDisplayModeEnabledFn(PlayerDisplayMode::kQuad));

    f.posted.clear();
    f.facade.exposureToolActiveFn(false);
    // Switching the tool off enables the other modes again but does not return to split: no mode
    // is posted and single stays checked.
    EXPECT_TRUE(f.modes().empty());
    for (auto* b : f.otherModes()) EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(f.panel._showPreviewedShotButton->isChecked());
    for (int m : {0, 1, 2, 3}) EXPECT_TRUE(f.facade.isDisplayModeEnabledFn(PlayerDisplayMode(m))) << m;
    // Outside 0..3: never enabled, and checks nothing.
    for (int m : {-1, 4}) {
        // The tool is off by now and all four real modes are enabled, so false can only come from
        // the value being out of range.
        EXPECT_FALSE(f.facade.isDisplayModeEnabledFn(PlayerDisplayMode(m))) << m;
        f.facade.setDisplayModeButtonFn(PlayerDisplayMode(m));
        EXPECT_TRUE(f.panel._showPreviewedShotButton->isChecked()) << m;
    }
}

// Follows one round trip: the click posts a request, matchingRegionParamsFn brings the recorded
// state back, and the panel updates its buttons and posts the tool again from that state. The
// posts are cleared between the steps, so each count belongs to one step.
TEST(MatchControlPanelTest, TheRegionToolDisablesApplyAndBalanceAndRepostsTheRecordedRegions) {
    MatchPanelFixture f;
    // The button posts the tool with notify true and both image rectangles only.
    f.panel._regionToolButton->click();
    auto activations = f.posted.of<ue::ActivateTool>();
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(activations[0].toolName, std::string("Match Region Selection"));
    EXPECT_TRUE(activations[0].flag);
    // The cast throws if the message carries another type, which fails the test. The size is
    // asserted next because the entries are then indexed by surface.
    auto update = std::any_cast<MatchRegionSelection::MatchRegionUpdateParam>(activations[0].parameters);
    ASSERT_EQ(update.params.size(), 2u);
    // The corner is the last pixel inside the image, not one past it: 640 - 1 = 639 and 360 - 1 =
    // 359.
    EXPECT_EQ(update.params[MatchRegionSelection::kShot].imageBottomRight, glm::ivec2(639, 359));
    EXPECT_FALSE(update.params[MatchRegionSelection::kShot].points);
    EXPECT_FALSE(update.params[MatchRegionSelection::kReference].points);

    // The recorded state comes back with the shot's region only.
    f.posted.clear();
    vxai::MatchingRegionParams params;
    params.enabled = true;
    // The first two numbers come back below as points->first and the last two as points->second.
    params.shotRegion = glm::vec4(0.25f, 0.25f, 0.75f, 0.75f);
    f.facade.matchingRegionParamsFn(params);
    EXPECT_TRUE(f.panel._regionToolButton->isChecked());
    ASSERT_EQ(f.modes().size(), 1u);
    // As with the exposure tool, the region tool forces the single view and locks the other modes.
    EXPECT_EQ(f.modes()[0].mode, PlayerDisplayMode::kSingle);
    for (auto* b : f.otherModes()) EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(f.panel._applyToolButton->isEnabled());
    EXPECT_FALSE(f.panel._balanceToolButton->isEnabled());
    EXPECT_TRUE(f.panel._matchToolButton->isEnabled());
    EXPECT_TRUE(f.panel._autoBalanceToolButton->isEnabled());
    EXPECT_FALSE(f.facade.isDisplayModeEnabledFn(PlayerDisplayMode::kQuad));
    activations = f.posted.of<ue::ActivateTool>();
    ASSERT_EQ(activations.size(), 1u);
    // False marks a post that comes from the recorded state; the one from the click above carried
    // true.
    EXPECT_FALSE(activations[0].flag);
    update = std::any_cast<MatchRegionSelection::MatchRegionUpdateParam>(activations[0].parameters);
    ASSERT_TRUE(update.params[MatchRegionSelection::kShot].points);
    EXPECT_EQ(update.params[MatchRegionSelection::kShot].points->first, glm::vec2(0.25f, 0.25f));
    EXPECT_EQ(update.params[MatchRegionSelection::kShot].points->second, glm::vec2(0.75f, 0.75f));
    // The recorded state held no reference region, so that surface must stay without points and
    // not borrow the shot's.
    EXPECT_FALSE(update.params[MatchRegionSelection::kReference].points);

    // Unchecking posts a deactivation with notify true; the answer enables the buttons again.
    f.posted.clear();
    f.panel._regionToolButton->click();
    activations = f.posted.of<ue::ActivateTool>();
    ASSERT_EQ(activations.size(), 1u);
    // Deactivation uses the same message type as activation, with no tool name and no parameters.
    EXPECT_FALSE(activations[0].toolName);
    EXPECT_TRUE(activations[0].flag);
    EXPECT_FALSE(activations[0].parameters.has_value());
    f.posted.clear();
    // Default parameters stand for the tool being off, with no region for either surface.
    f.facade.matchingRegionParamsFn(vxai::MatchingRegionParams{});
    EXPECT_FALSE(f.panel._regionToolButton->isChecked());
    EXPECT_TRUE(f.modes().empty());
    for (auto* b : {f.panel._showSplitscreenAndReferenceButton, f.panel._applyToolButton, f.panel._balanceToolButton})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    activations = f.posted.of<ue::ActivateTool>();
    // The answer posts a deactivation even though the click already sent one. The clear before the
    // answer keeps the two apart, and the flag is false this time.
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_FALSE(activations[0].toolName);
    EXPECT_FALSE(activations[0].flag);
}

TEST(MatchControlPanelTest, FullScreenAndFrameOrShotFollowTheApplication) {
    MatchPanelFixture f;
    // Full screen refused: the player answers false and the button unchecks.
    f.panel._showFullScreenButton->click();
    // The button checks itself on the click, before any answer, so a refusal has to be undone from
    // outside.
    ASSERT_TRUE(f.panel._showFullScreenButton->isChecked());
    f.facade.setFullscreenButtonFn(false);
    EXPECT_FALSE(f.panel._showFullScreenButton->isChecked());
    // A project clear: an unchecked toggle stays silent, a checked one posts Frame.
    f.posted.clear();
    f.facade.setFrameOrShotButtonFn(false);
    EXPECT_EQ(f.posted.size(), 0u);
    f.panel._frameOrShotToolButton->click();
    // Removes the Shot message of the click, so the one change counted below comes from the facade
    // call alone.
    f.posted.clear();
    f.facade.setFrameOrShotButtonFn(false);
    const auto changes = f.posted.of<ue::MatchingModeChange>();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].mode, vxai::MatchingMode::Frame);
}

// Here the real controller answers instead of the test, so the click, the refusal and the return
// to off run through the message bus.
TEST(MatchControlPanelTest, ARefusedRegionToolGoesBackOffWithTheRealController) {
    AppHarness::Options options = WithGpu();
    options.realGeneral = true;
    UiHarness ui(options);
    auto window = ui.makeMainWindow();
    std::vector<std::unique_ptr<vxai::Subscription>> standIns;
    vxai::BindHeadlessStandIns(ui.app().facade(), standIns);
    auto& panel = *window->form()._neuralLookAndReferencePanel->_matchControlAndReferencePanel->_matchControlPanel;
    ui.app().drainBus();
    // Taken after the start-up messages are drained, so the test counts only the box its own click
    // causes.
    const std::size_t boxesBefore = ui.app().ui().shownBoxes().size();
    // No shot: the controller refuses and re-applies the recorded state (off).
    panel._regionToolButton->click();
    // The refusal happens while the bus is drained; before this call the click's message has not
    // been handled.
    ui.app().drainBus();
    ASSERT_EQ(ui.app().ui().shownBoxes().size(), boxesBefore + 1);
    EXPECT_EQ(ui.app().ui().shownBoxes().back().title, "Unable to run action");
    EXPECT_FALSE(panel._regionToolButton->isChecked());
    // The button, the tool manager and the UI state each keep their own idea of whether the tool
    // is on, and all three must end up off.
    EXPECT_FALSE(window->getToolManager()->isActiveTool(MatchRegionSelection::GetToolName()));
    EXPECT_FALSE(ui.app().context().getUIState().matchingRegion.enabled);
    for (auto* b : {panel._showQuadViewModeButton, panel._applyToolButton, panel._balanceToolButton})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    standIns.clear();
}

// ---- The library tab container ----

TEST(LibraryTabsTest, AReferenceShowsMatchAndClearingShowsReferences) {
    MatchPanelFixture f;
    auto& t = f.tabs;
    EXPECT_TRUE(t._matchToolButton->isChecked());
    EXPECT_EQ(t._neuralLibraryAndMatchStackedWidget->currentIndex(), 0);
    EXPECT_TRUE(t._mediumThumbnailToolButton->isChecked());
    SaveScreenshot(t, "library_tabs_match_page");

    // Tab values are not page indexes: 9 opens page 2 and 5, used further down, opens page 0.
    t.showTab(vxai::ShowWidgetTab(9));
    EXPECT_TRUE(t._showlooksToolButton->isChecked());
    EXPECT_EQ(t._neuralLibraryAndMatchStackedWidget->currentIndex(), 2);
    EXPECT_TRUE(t._thumbnailSizeContainerWidget->isVisible());

    // A new reference while Showlooks is shown: Match, without the size control.
    f.facade.referenceImageFn(White(*f.facade.getGPUContext(), 64, 36));
    // The reference alone switches the tab; nothing calls showTab here.
    EXPECT_TRUE(t._matchToolButton->isChecked());
    EXPECT_EQ(t._neuralLibraryAndMatchStackedWidget->currentIndex(), 0);
    EXPECT_FALSE(t._thumbnailSizeContainerWidget->isVisible());
    EXPECT_TRUE(t._matchControlAndReferencePanel->_referencePanel->hasReference());

    // Cleared: References, and the match page's reference is gone too.
    f.facade.referenceImageFn(std::nullopt);
    EXPECT_TRUE(t._referencesToolButton->isChecked());
    EXPECT_EQ(t._neuralLibraryAndMatchStackedWidget->currentIndex(), 1);
    EXPECT_TRUE(t._thumbnailSizeContainerWidget->isVisible());
    EXPECT_FALSE(t._matchControlAndReferencePanel->_referencePanel->hasReference());

    // Match while Match is shown hides the size control again; tabs post nothing.
    f.posted.clear();
    // The first call leaves References, the second finds Match already open and must not bring the
    // size control back.
    t.showTab(vxai::ShowWidgetTab(5));
    t.showTab(vxai::ShowWidgetTab(5));
    EXPECT_TRUE(t._matchToolButton->isChecked());
    EXPECT_FALSE(t._thumbnailSizeContainerWidget->isVisible());
    EXPECT_EQ(f.posted.size(), 0u);
}

TEST(LibraryTabsTest, SizeButtonsEmitFourThreeTwo) {
    MatchPanelFixture f;
    auto& t = f.tabs;
    QSignalSpy spy(&t, &vxai::NeuralLooksAndReferencePanel::thumbSizeChanged);
    // Large is clicked twice to show that choosing the current size emits the signal again.
    for (QAbstractButton* b : {t._smallThumbnailToolButton, t._mediumThumbnailToolButton, t._largeThumbnailToolButton,
                               t._largeThumbnailToolButton})
        b->click();
    ASSERT_EQ(spy.count(), 4);
    std::vector<int> sizes;
    // The enum's value is itself the column count of the references browser, so small, medium and
    // large give 4, 3 and 2.
    for (const auto& args : spy) sizes.push_back(static_cast<int>(args[0].value<vxai::ThumbnailSize>()));
    EXPECT_EQ(sizes, (std::vector<int>{4, 3, 2, 2}));
    // Each browser takes the size's columns: references 4, 3, 2; show looks 9, 6, 5 (fewer in a narrow area).
    const auto columns = [&] {
        return std::vector<int>{t._neuralLookPanel->getController()->sizeColumnCount(),
                                t._showLookPanel->getController()->sizeColumnCount()};
    };
    struct Step {
        vxai::ToolButton* button;
        std::vector<int> columns;
    };
    // Each pair lists the references browser first and the show looks second, in the order the
    // lambda above returns them.
    for (const Step& s : {Step{t._smallThumbnailToolButton, {4, 9}}, Step{t._mediumThumbnailToolButton, {3, 6}},
                          Step{t._largeThumbnailToolButton, {2, 5}}}) {
        s.button->click();
        EXPECT_EQ(columns(), s.columns) << s.button->objectName().toStdString();
    }
    // From outside the buttons: the browsers follow, the checked button stays.
    t._mediumThumbnailToolButton->click();
    // Setting the size from code changes both browsers but not the buttons, so the checked button
    // can differ from the size in use.
    t.setThumbnailSize(vxai::ThumbnailSize::kSmall);
    EXPECT_EQ(columns(), (std::vector<int>{4, 9}));
    EXPECT_TRUE(t._mediumThumbnailToolButton->isChecked());
}

}  // namespace
