// The match reference panel over the CPU GPU backend: the letterboxed
// reference, the overlay's image rectangle as the reference side of the
// match-region tool, its parameter channel and the full-screen switch.

#include "UiHarness.h"  // the UI harness (the build links it by this line)
#include "ToolTestSupport.h"

#include "app-context/events/GradingEvents.h"
#include "app-context/facade/AppToUI.h"
#include "ui/widgets/GpuWidget.h"
#include "ui/shell/MainWindowForm.h"
#include "ui/match/MatchControlPanel.h"
#include "ui/match/MatchReferencePanel.h"
#include "ui/library/NeuralLooksAndReferencePanel.h"
#include "ui/match/ReferenceOverlay.h"
#include "ui/widgets/tools/MatchRegionSelection.h"
#include "ui/widgets/tools/ToolManager.h"

#include "GPU/Texture.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QObject>

#include <cstdint>
#include <vector>

using namespace vxai::testing;
using vxai::MatchRegionSelection;
using vxai::ResizableRegion;

namespace {

struct PanelFixture {
    UiHarness ui{WithGpu()};
    std::unique_ptr<vxai::MainWindow> window = ui.makeMainWindow();
    // The window's own panel (initialised with the window), taken out of its layout.
    vxai::MatchReferencePanel& panel =
        *window->form()._neuralLookAndReferencePanel->_matchControlAndReferencePanel->_referencePanel;
    PostedMessages posted{ui.app()};

    // On the (offscreen) screen when `onScreen`, so that Qt's repaints run.
    explicit PanelFixture(bool onScreen = false) {
        panel.setParent(nullptr);
        panel.setAttribute(Qt::WA_DontShowOnScreen, !onScreen);
        panel.resize(400, 400);
        panel.show();
        UiHarness::processEvents();
    }
    ~PanelFixture() { delete &panel; }
    // The reference side's image rectangle last posted to the active tool.
    std::optional<ResizableRegion::UpdateParam> lastReferenceRect() const {
        std::optional<ResizableRegion::UpdateParam> last;
        for (const auto& update : posted.of<vxai::uievent::UpdateActiveToolParam>()) {
            const auto* side = std::any_cast<MatchRegionSelection::SubToolUpdateParam>(&update.parameters);
            if (side && side->type == MatchRegionSelection::kReference) last = side->param;
        }
        return last;
    }
};

TEST(MatchReferencePanelTest, AWideReferenceIsLetterboxedAndItsRectangleGoesToTheTool) {
    PanelFixture f;
    ASSERT_EQ(f.panel.overlay()->geometry(), QRect(0, 0, 400, 400));
    f.posted.clear();
    f.panel.setReference(White(*f.ui.app().facade().getGPUContext(), 1920, 1080));
    ASSERT_TRUE(f.panel.hasReference());
    auto rect = f.lastReferenceRect();
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->imageTopLeft, glm::ivec2(0, 87));
    EXPECT_EQ(rect->imageBottomRight, glm::ivec2(399, 311));
    EXPECT_FALSE(rect->points);
    const QImage shot = f.panel.grab().toImage();
    SaveScreenshot(f.panel, "match_reference_letterboxed");
    ASSERT_EQ(shot.size(), QSize(400, 400));
    for (int y : {0, 40, 80, 320, 399}) {
        for (int x : {0, 200, 399}) EXPECT_EQ(shot.pixelColor(x, y), QColor(Qt::black)) << x << ", " << y;
    }
    for (int y : {90, 200, 308}) EXPECT_GT(shot.pixelColor(200, y).lightness(), 240) << y;

    // Cleared: the whole overlay is the image rectangle and the placeholder shows.
    f.posted.clear();
    f.panel.setReference(std::nullopt);
    EXPECT_FALSE(f.panel.hasReference());
    rect = f.lastReferenceRect();
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->imageTopLeft, glm::ivec2(0, 0));
    EXPECT_EQ(rect->imageBottomRight, glm::ivec2(399, 399));
    EXPECT_EQ(f.panel.grab().toImage().pixelColor(200, 200), QColor(Qt::black));
}

TEST(MatchReferencePanelTest, TheOverlayIsTheReferenceSurfaceOfTheMatchRegionTool) {
    PanelFixture f;
    const vxai::AppToUI& facade = f.ui.app().facade();
    f.panel.setReference(White(*facade.getGPUContext(), 1920, 1080));
    // The parameter channel: the image corners, with the region only when both corners are given.
    auto param = std::any_cast<ResizableRegion::UpdateParam>(facade.referenceRegionToolParamFn(glm::vec2(0.25f), std::nullopt));
    EXPECT_EQ(param.imageTopLeft, glm::ivec2(0, 87));
    EXPECT_FALSE(param.points);
    param = std::any_cast<ResizableRegion::UpdateParam>(
        facade.referenceRegionToolParamFn(glm::vec2(0.25f), glm::vec2(0.75f)));
    ASSERT_TRUE(param.points);
    EXPECT_EQ(param.points->second, glm::vec2(0.75f));

    // Activated with that side, a drag over the overlay posts the reference region in image terms.
    MatchRegionSelection::MatchRegionUpdateParam both;
    both.params[MatchRegionSelection::kReference] = param;
    facade.activateToolFn(MatchRegionSelection::GetToolName(), std::any(both), false);
    const QImage framed = f.panel.grab().toImage();
    EXPECT_EQ(framed.pixelColor(99 - 2, 143 - 2), QColor(Qt::black));  // fill of the top-left handle at (99, 143)
    EXPECT_EQ(framed.pixelColor(99 - 3, 143 - 3), QColor(Qt::white));  // its outline
    f.posted.clear();
    Drag(*f.panel.overlay(), {0, 87}, {399, 311});
    const auto changed = f.posted.of<vxai::uievent::MatchingRegionRefChanged>();
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_TRUE(f.posted.of<vxai::uievent::MatchingRegionShotChanged>().empty());
    ASSERT_TRUE(changed[0].region && changed[0].region->first && changed[0].region->second);
    EXPECT_EQ(*changed[0].region->first, (std::pair{0.0f, 0.0f}));
    EXPECT_EQ(*changed[0].region->second, (std::pair{1.0f, 1.0f}));

    // Full-screen playback hides the overlay; leaving it shows it again.
    facade.fullscreenViewportChanged.notify(true);
    EXPECT_FALSE(f.panel.overlay()->isVisible());
    facade.fullscreenViewportChanged.notify(false);
    EXPECT_TRUE(f.panel.overlay()->isVisible());
}

TEST(MatchReferencePanelTest, AShownReferenceIsPaintedOnceAndThenLeftAlone) {
    // A present from the panel's own paint repaints the picture, which under
    // the translucent overlay paints the panel again: the main thread would
    // never be idle. Every round of the event loop then holds a new paint.
    PanelFixture f(true);
    PaintCounter counter;
    QWidget* const picture = f.panel.gpuWidget();
    counter.watch(picture);
    f.panel.setReference(White(*f.ui.app().facade().getGPUContext(), 1920, 1080));
    ASSERT_TRUE(vxai::testing::UiHarness::waitFor([&] { return counter.of(picture) > 0; }));
    for (int i = 0; i < 5; ++i) UiHarness::processEvents();
    const int settled = counter.of(picture);
    for (int i = 0; i < 50; ++i) UiHarness::processEvents();
    EXPECT_EQ(counter.of(picture), settled);
    // A hover over the overlay repaints it (and what lies under it) once, not for ever.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(f.panel.overlay(), &enter);
    f.panel.overlay()->update();
    for (int i = 0; i < 5; ++i) UiHarness::processEvents();
    const int afterHover = counter.of(picture);
    for (int i = 0; i < 50; ++i) UiHarness::processEvents();
    EXPECT_EQ(counter.of(picture), afterHover);
    picture->removeEventFilter(&counter);
}

}  // namespace
