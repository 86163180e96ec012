// The match panel's Select Region inside the main window over the real
// general and grading systems, with shot A active and a reference set: the
// click is one undoable "Change Matching Region" step, the controller answers
// by activating the tool again (notify false) with both regions, the menu's
// quad view is refused while the region is on, and an edit of the reference
// side is one more step.

#include "UiHarness.h"
#include "ToolTestSupport.h"

#include "app-context/aireference/RefData.h"
#include "app-context/commands/CommandHistory.h"
#include "app-context/context/UIState.h"
#include "app-context/events/GradingEvents.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/general/AppGeneralControl.h"
#include "app-context/grading/GradingParams.h"
#include "project-state/ProjectState.h"
#include "ui/shell/MainWindow.h"
#include "ui/viewer/VideoContentsLabel.h"
#include "ui/shell/MainWindowForm.h"
#include "ui/match/MatchControlPanel.h"
#include "ui/match/MatchReferencePanel.h"
#include "ui/library/NeuralLooksAndReferencePanel.h"
#include "ui/match/ReferenceOverlay.h"
#include "ui/widgets/ToolButton.h"
#include "ui/widgets/tools/MatchRegionSelection.h"
#include "ui/widgets/tools/ToolManager.h"

#include <gtest/gtest.h>

#include <QAction>

#include <any>
#include <optional>
#include <string>
#include <vector>

using namespace vxai;
using namespace vxai::testing;
namespace ue = vxai::uievent;

namespace {

AppHarness::Options RealCoreWithGpu() {
    AppHarness::Options o = WithGpu();
    o.realGeneral = true;
    // The input transforms the window's start-up registers with colour management.
    o.lookFolder = MakeTransformLookFolder({}, {{"idt-rec709", "REC709 IDT"}, {"idt-logc", "ARRI LOG-C"}});
    return o;
}

const glm::vec4 kDefaultRegion(0.25f, 0.25f, 0.75f, 0.75f);

class SelectRegionWithTheCoreTest : public ::testing::Test {
protected:
    SelectRegionWithTheCoreTest() {
        project().appendSceneWithNewShots({Shot("A", "a")});
        uiState().timeline.activeShotUuid = "A";
        // What no panel binds gets a stand-in.
        ui.app().recorder().bindDefaults(facade());
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->resize(1600, 900);
        window->show();
        // The viewer shows a 1920 x 1080 frame: its image rectangle is the shot side's.
        viewer().setImageSize({1920, 1080});
        ui.app().general().setReferenceData(&reference);
        facade().referenceImageFn(White(*facade().getGPUContext(), 1920, 1080));
        ui.app().drainBus();
        UiHarness::processEvents();
        posted.clear();
        ui.app().recorder().clear();
    }

    AppToUI& facade() { return ui.app().facade(); }
    UIState& uiState() { return ui.app().context().getUIState(); }
    ProjectState& project() { return ui.app().context().getProjectState(); }
    CommandHistory& history() { return *ui.app().context().getCommandHistory(); }
    void settle() {
        ui.app().drainBus();
        UiHarness::processEvents();
        ui.app().drainBus();
    }
    int undoDepth() {
        int depth = 0;
        while (history().canUndo()) {
            history().undo();
            ++depth;
        }
        for (int i = 0; i < depth; ++i) history().redo();
        settle();
        return depth;
    }
    std::vector<ToolButton*> otherModes() const {
        return {panel._showSplitscreenAndReferenceButton, panel._showSidebySidePreviewAndReferenceButton,
                panel._showQuadViewModeButton};
    }
    MediaPlayerOverlayControl& viewer() const {
        auto* label = window->findChild<MediaPlayerOverlayControl*>();
        EXPECT_NE(label, nullptr);
        return *label;
    }
    void triggerMenu(const char* name) {
        QAction* action = window->findChild<QAction*>(name);
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
        settle();
    }

    UiHarness ui{RealCoreWithGpu()};
    RefData reference;
    std::unique_ptr<MainWindow> window = ui.makeMainWindow();
    NeuralLooksAndReferencePanel& tabs = *window->form()._neuralLookAndReferencePanel;
    MatchControlPanel& panel = *tabs._matchControlAndReferencePanel->_matchControlPanel;
    MatchReferencePanel& referencePanel = *tabs._matchControlAndReferencePanel->_referencePanel;
    PostedMessages posted{ui.app()};
};

TEST_F(SelectRegionWithTheCoreTest, SelectRegionIsOneStepAndTheCoreReactivatesTheToolWithBothRegions) {
    ASSERT_TRUE(referencePanel.hasReference());
    ASSERT_FALSE(history().canUndo());
    panel._regionToolButton->click();
    settle();

    // The click's activation (notify true, no regions yet), then the
    // controller's answer: notify false with both sides' corners.
    const auto activations = posted.of<ue::ActivateTool>();
    ASSERT_EQ(activations.size(), 2u);
    EXPECT_EQ(activations[0].toolName, std::optional<std::string>(MatchRegionSelection::GetToolName()));
    EXPECT_TRUE(activations[0].flag);
    EXPECT_EQ(activations[1].toolName, std::optional<std::string>(MatchRegionSelection::GetToolName()));
    EXPECT_FALSE(activations[1].flag);
    const auto* both = std::any_cast<MatchRegionSelection::MatchRegionUpdateParam>(&activations[1].parameters);
    ASSERT_NE(both, nullptr);
    ASSERT_EQ(both->params.size(), 2u);
    for (const auto& [side, param] : both->params) {
        ASSERT_TRUE(param.points) << side;
        EXPECT_EQ(param.points->first, glm::vec2(0.25f)) << side;
        EXPECT_EQ(param.points->second, glm::vec2(0.75f)) << side;
    }
    const std::optional<QRect> image = viewer().getImageRectangle();
    ASSERT_TRUE(image);
    EXPECT_EQ(both->params.at(MatchRegionSelection::kShot).imageBottomRight,
              glm::ivec2(image->right(), image->bottom()));
    // 1920 x 1080 letterboxed in the reference view: the image's rows start below the black band.
    EXPECT_GT(both->params.at(MatchRegionSelection::kReference).imageTopLeft.y, 0);

    // One recorded step, the recorded state on with the default box on both sides.
    EXPECT_EQ(posted.of<ue::MatchingRegionEnabled>().size(), 1u);
    EXPECT_EQ(undoDepth(), 1);
    EXPECT_EQ(history().undoName(), "Change Matching Region");
    EXPECT_TRUE(uiState().matchingRegion.enabled);
    EXPECT_EQ(uiState().matchingRegion.shotRegion, std::optional(kDefaultRegion));
    EXPECT_EQ(uiState().matchingRegion.referenceRegion, std::optional(kDefaultRegion));

    ToolManager& tools = *window->getToolManager();
    EXPECT_TRUE(tools.isActiveTool(MatchRegionSelection::GetToolName()));
    const auto* tool = static_cast<const MatchRegionSelection*>(tools.getActiveTool());
    for (auto side : {MatchRegionSelection::kShot, MatchRegionSelection::kReference}) {
        const auto area = tool->region(side)->getSelectionArea();
        ASSERT_TRUE(area) << side;
        EXPECT_NEAR(area->first.x, 0.25f, 0.01f) << side;
        EXPECT_NEAR(area->second.y, 0.75f, 0.01f) << side;
    }

    // The panel follows the recorded state.
    EXPECT_TRUE(panel._regionToolButton->isChecked());
    for (ToolButton* b : otherModes()) EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(panel._applyToolButton->isEnabled());
    EXPECT_FALSE(panel._balanceToolButton->isEnabled());
    EXPECT_FALSE(facade().isDisplayModeEnabledFn(PlayerDisplayMode::kQuad));

    // The menu's quad view is refused: the layout stays single, in the viewer too.
    triggerMenu("actionPreview_Quad_View");
    EXPECT_EQ(uiState().player.mode, PlayerDisplayMode::kSingle);
    EXPECT_EQ(viewer().displayMode(), PlayerDisplayMode::kSingle);
    EXPECT_FALSE(panel._showQuadViewModeButton->isChecked());
    EXPECT_EQ(undoDepth(), 1);

    // Undo switches the region off: tool inactive, modes enabled again; now
    // the same menu entry is taken.
    history().undo();
    settle();
    EXPECT_FALSE(uiState().matchingRegion.enabled);
    EXPECT_FALSE(panel._regionToolButton->isChecked());
    EXPECT_EQ(tools.getActiveTool(), nullptr);
    for (ToolButton* b : otherModes()) EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    triggerMenu("actionPreview_Quad_View");
    EXPECT_EQ(uiState().player.mode, PlayerDisplayMode::kQuad);
    // The viewer takes the layout.
    EXPECT_EQ(viewer().displayMode(), PlayerDisplayMode::kQuad);
    EXPECT_TRUE(panel._showQuadViewModeButton->isChecked());
}

TEST_F(SelectRegionWithTheCoreTest, AReferenceSideEditIsAStepOfItsOwnAndUndoPutsTheBoxBack) {
    panel._regionToolButton->click();
    settle();
    ASSERT_TRUE(uiState().matchingRegion.enabled);
    posted.clear();

    // The whole image dragged over the overlay: the reference side only.
    ReferenceOverlay& overlay = *referencePanel.overlay();
    const auto [topLeft, bottomRight] = overlay.imageCorners();
    Drag(overlay, QPointF(topLeft.x, topLeft.y), QPointF(bottomRight.x, bottomRight.y));
    settle();
    EXPECT_EQ(posted.of<ue::MatchingRegionRefChanged>().size(), 1u);
    EXPECT_TRUE(posted.of<ue::MatchingRegionShotChanged>().empty());
    EXPECT_EQ(uiState().matchingRegion.referenceRegion, std::optional(glm::vec4(0, 0, 1, 1)));
    EXPECT_EQ(uiState().matchingRegion.shotRegion, std::optional(kDefaultRegion));
    // The controller activated the tool again with both regions, notify false.
    const auto activations = posted.of<ue::ActivateTool>();
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_FALSE(activations[0].flag);
    const auto* both = std::any_cast<MatchRegionSelection::MatchRegionUpdateParam>(&activations[0].parameters);
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->params.size(), 2u);
    EXPECT_EQ(undoDepth(), 2);
    EXPECT_EQ(history().undoName(), "Change Matching Region");

    history().undo();
    settle();
    EXPECT_EQ(uiState().matchingRegion.referenceRegion, std::optional(kDefaultRegion));
    EXPECT_TRUE(uiState().matchingRegion.enabled);
    const auto* tool = static_cast<const MatchRegionSelection*>(window->getToolManager()->getActiveTool());
    ASSERT_NE(tool, nullptr);
    const auto area = tool->region(MatchRegionSelection::kReference)->getSelectionArea();
    ASSERT_TRUE(area);
    EXPECT_NEAR(area->first.x, 0.25f, 0.01f);
    EXPECT_NEAR(area->first.y, 0.25f, 0.01f);
    EXPECT_NEAR(area->second.x, 0.75f, 0.01f);
    EXPECT_NEAR(area->second.y, 0.75f, 0.01f);
}

}  // namespace
