// The region tools over plain tool surfaces: the handle hit test and its
// cursors, the exposure tool's posted areas (click growth, refused areas,
// other buttons, new exposure values) and the match-region tool's two sides.

#include "UiHarness.h"  // the UI harness (the build links it by this line)
#include "ToolTestSupport.h"

#include "app-context/events/GradingEvents.h"
#include "app-context/player/PlayerEvents.h"
#include "ui/widgets/tools/ExposureSelection.h"
#include "ui/widgets/tools/MatchRegionSelection.h"
#include "ui/widgets/tools/ResizableRegion.h"
#include "ui/widgets/tools/ToolManager.h"

#include "VxaiTesting/TestHelpers.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace vxai::testing;
using vxai::ExposureSelection;
using vxai::MatchRegionSelection;
using vxai::ResizableRegion;
namespace uievent = vxai::uievent;

namespace {

constexpr float kEps = 1e-5f;

ResizableRegion::UpdateParam Image1000x500(std::optional<std::pair<glm::vec2, glm::vec2>> points = std::nullopt) {
    return {{0, 0}, {1000, 500}, points};
}

struct RegionFixture {
    UiHarness ui;
    std::unique_ptr<vxai::MainWindow> window = ui.makeMainWindow();
    vxai::ToolManager& manager = *window->getToolManager();
    ExposureSelection& exposure = *dynamic_cast<ExposureSelection*>(manager.getTool("Exposure Selection"));
    MatchRegionSelection& match = *dynamic_cast<MatchRegionSelection*>(manager.getTool("Match Region Selection"));
    Surface viewer{QSize(1001, 501)};
    Surface overlay{QSize(1001, 501)};
    PostedMessages posted{ui.app()};

    RegionFixture() {
        manager.registerWidget("Exposure Selection", &viewer);
        match.registerWidgetWithType(&viewer, MatchRegionSelection::kShot);
        match.registerWidgetWithType(&overlay, MatchRegionSelection::kReference);
    }
    void activateExposure(double value, bool notify = false) {
        ui.app().facade().activateToolFn("Exposure Selection",
                                         std::any(ExposureSelection::ExposureUpdateParam{Image1000x500(), value}), notify);
    }
    void activateMatch(bool notify) {
        MatchRegionSelection::MatchRegionUpdateParam both;
        both.params[MatchRegionSelection::kShot] = Image1000x500();
        both.params[MatchRegionSelection::kReference] = Image1000x500();
        ui.app().facade().activateToolFn("Match Region Selection", std::any(both), notify);
    }
    std::vector<uievent::MediaPlayerExposureChanged> exposures() const {
        return posted.of<uievent::MediaPlayerExposureChanged>();
    }
};

void ExpectArea(const vxai::ExposureParams& p, glm::vec2 mn, glm::vec2 mx) {
    ASSERT_TRUE(p.selectionMin && p.selectionMax);
    EXPECT_NEAR(p.selectionMin->x, mn.x, kEps);
    EXPECT_NEAR(p.selectionMin->y, mn.y, kEps);
    EXPECT_NEAR(p.selectionMax->x, mx.x, kEps);
    EXPECT_NEAR(p.selectionMax->y, mx.y, kEps);
}

void ExpectCorners(const std::optional<uievent::RegionCorners>& r, glm::vec2 mn, glm::vec2 mx) {
    ASSERT_TRUE(r && r->first && r->second);
    EXPECT_NEAR(r->first->first, mn.x, kEps);
    EXPECT_NEAR(r->first->second, mn.y, kEps);
    EXPECT_NEAR(r->second->first, mx.x, kEps);
    EXPECT_NEAR(r->second->second, mx.y, kEps);
}

TEST(ResizableRegionTest, HandlesWithinOneHundredthPerAxisTheirCursorsAndTheFlip) {
    RegionFixture f;
    f.activateExposure(0.0);
    // (0.2, 0.2)-(0.6, 0.8) on 1000 x 500: x 200 | 400 | 600, y 100 | 250 | 400;
    // 0.01 is 10 pixels across and 5 down.
    const auto points = std::pair{glm::vec2(0.2f, 0.2f), glm::vec2(0.6f, 0.8f)};
    f.ui.app().facade().updateActiveToolParamFn(
        std::any(ExposureSelection::ExposureUpdateParam{Image1000x500(points), 0.0}));
    const ResizableRegion& region = f.exposure.region();
    struct Case {
        int x, y;
        int type;
        Qt::CursorShape cursor;
    };
    const Case cases[] = {
        {200, 100, 7, Qt::SizeFDiagCursor}, {209, 104, 7, Qt::SizeFDiagCursor}, {191, 96, 7, Qt::SizeFDiagCursor},
        {600, 400, 8, Qt::SizeFDiagCursor}, {200, 400, 5, Qt::SizeBDiagCursor}, {600, 100, 6, Qt::SizeBDiagCursor},
        {400, 400, 1, Qt::SizeVerCursor},   {400, 100, 2, Qt::SizeVerCursor},   {405, 97, 2, Qt::SizeVerCursor},
        {200, 250, 3, Qt::SizeHorCursor},   {600, 250, 4, Qt::SizeHorCursor},
        // Just outside the tolerance, edges away from their midpoints, inside the rectangle.
        {212, 100, 0, Qt::CrossCursor},     {200, 107, 0, Qt::CrossCursor},     {300, 100, 0, Qt::CrossCursor},
        {200, 180, 0, Qt::CrossCursor},     {400, 250, 0, Qt::CrossCursor},     {900, 450, 0, Qt::CrossCursor},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(region.getResizeType(c.x, c.y), c.type) << c.x << ", " << c.y;
        Move(f.viewer, QPointF(c.x, c.y), Qt::NoButton);
        EXPECT_EQ(f.viewer.cursor().shape(), c.cursor) << c.x << ", " << c.y;
    }
    // The top-left handle dragged past the bottom-right corner flips the rectangle.
    Drag(f.viewer, {200, 100}, {700, 450});
    EXPECT_NEAR(region.point0().x, 0.7f, kEps);
    EXPECT_NEAR(region.point0().y, 0.9f, kEps);
    EXPECT_NEAR(region.boundsMin().x, 0.6f, kEps);
    EXPECT_NEAR(region.boundsMin().y, 0.8f, kEps);
    EXPECT_NEAR(region.boundsMax().x, 0.7f, kEps);
    EXPECT_NEAR(region.boundsMax().y, 0.9f, kEps);
    // The right edge dragged beyond the image stops at its border; the left one stays.
    Drag(f.viewer, {700, 425}, {5000, 425});
    EXPECT_NEAR(region.boundsMax().x, 1.0f, kEps);
    ASSERT_EQ(f.exposures().size(), 2u);
    ExpectArea(f.exposures()[1].params, {0.6f, 0.8f}, {1.0f, 0.9f});
    EXPECT_EQ(f.viewer.cursor().shape(), Qt::CrossCursor);  // after the release
}

TEST(ResizableRegionTest, TheFrameAndItsHandlesArePaintedThroughBothCorners) {
    RegionFixture f;
    f.activateExposure(0.0);
    f.ui.app().facade().updateActiveToolParamFn(std::any(
        ExposureSelection::ExposureUpdateParam{Image1000x500(std::pair{glm::vec2(0.1f, 0.2f), glm::vec2(0.5f, 0.6f)}), 0}));
    const QImage shot = f.viewer.grab().toImage();
    // Corners at (100, 100) and (500, 300); a handle covers px - 3 .. px + 2.
    EXPECT_EQ(shot.pixelColor(97, 97), QColor(Qt::white));   // the handle's outline
    EXPECT_EQ(shot.pixelColor(98, 98), QColor(Qt::black));   // its fill
    EXPECT_EQ(shot.pixelColor(502, 302), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(501, 301), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(297, 97), QColor(Qt::white));  // the top edge's midpoint handle
    const QColor edge = shot.pixelColor(200, 100);            // the dashed frame
    EXPECT_TRUE(edge == QColor(Qt::white) || edge == QColor(Qt::black));
    EXPECT_NE(shot.pixelColor(200, 101), edge == QColor(Qt::white) ? QColor(Qt::white) : QColor(Qt::black));
    // Switched off: nothing is painted and the arrow is back.
    f.ui.app().facade().activateToolFn(std::nullopt, {}, false);
    EXPECT_EQ(f.viewer.cursor().shape(), Qt::ArrowCursor);
    const QImage after = f.viewer.grab().toImage();
    EXPECT_NE(after.pixelColor(98, 98), QColor(Qt::black));
}

TEST(ExposureSelectionTest, PostedAreas) {
    RegionFixture f;
    f.activateExposure(0.5, true);
    EXPECT_EQ(f.viewer.cursor().shape(), Qt::CrossCursor);
    auto enabled = f.posted.of<uievent::MediaPlayerExposureEnabled>();
    ASSERT_EQ(enabled.size(), 1u);
    EXPECT_TRUE(enabled[0].enabled);
    EXPECT_TRUE(f.exposures().empty());  // activation alone measures nothing

    // A click without a drag: 15 pixels around it.
    Press(f.viewer, {500, 250});
    Release(f.viewer, {500, 250});
    ASSERT_EQ(f.exposures().size(), 1u);
    const auto first = f.exposures()[0];
    EXPECT_EQ(f.posted.targetsOf<uievent::MediaPlayerExposureChanged>()[0], vxai::Target_Player);
    EXPECT_TRUE(first.params.enabled);
    EXPECT_TRUE(first.apply);
    EXPECT_DOUBLE_EQ(first.params.exposureValue, 0.5);
    ExpectArea(first.params, {0.4925f, 0.485f}, {0.5075f, 0.515f});
    // At the image's corner the grown area reaches past it.
    Press(f.viewer, {0, 0});
    Release(f.viewer, {0, 0});
    ExpectArea(f.exposures().back().params, {-0.0075f, -0.015f}, {0.0075f, 0.015f});

    // A drag without width is refused.
    f.posted.clear();
    {
        LogCapture capture;
        Drag(f.viewer, {300, 100}, {300, 400});
        EXPECT_TRUE(capture.has("info: Invalid parameters for exposure params -- ignoring -- "));
    }
    EXPECT_TRUE(f.exposures().empty());

    // A proper drag, then a right press and drag that move nothing; its release posts the area again.
    Drag(f.viewer, {100, 100}, {300, 200});
    ASSERT_EQ(f.exposures().size(), 1u);
    ExpectArea(f.exposures()[0].params, {0.1f, 0.2f}, {0.3f, 0.4f});
    Press(f.viewer, {800, 400}, Qt::RightButton);
    Move(f.viewer, {900, 450}, Qt::RightButton);
    Release(f.viewer, {900, 450}, Qt::RightButton);
    ASSERT_EQ(f.exposures().size(), 2u);
    ExpectArea(f.exposures()[1].params, {0.1f, 0.2f}, {0.3f, 0.4f});

    // A new exposure value posts the same area with it; the same value does not.
    f.ui.app().facade().updateActiveToolParamFn(std::any(ExposureSelection::ExposureUpdateParam{Image1000x500(), 0.8}));
    ASSERT_EQ(f.exposures().size(), 3u);
    EXPECT_DOUBLE_EQ(f.exposures()[2].params.exposureValue, 0.8);
    ExpectArea(f.exposures()[2].params, {0.1f, 0.2f}, {0.3f, 0.4f});
    f.ui.app().facade().updateActiveToolParamFn(std::any(ExposureSelection::ExposureUpdateParam{Image1000x500(), 0.8}));
    f.ui.app().facade().updateActiveToolParamFn(std::any(42));  // not the tool's parameter
    EXPECT_EQ(f.exposures().size(), 3u);

    // Off with notify: the notice, the rectangle gone, the image rectangle kept.
    f.ui.app().facade().activateToolFn(std::nullopt, {}, true);
    enabled = f.posted.of<uievent::MediaPlayerExposureEnabled>();
    ASSERT_EQ(enabled.size(), 1u);
    EXPECT_FALSE(enabled[0].enabled);
    EXPECT_FALSE(f.exposure.region().isValid());
    EXPECT_TRUE(f.exposure.region().getParams());
    EXPECT_FALSE(f.exposure.getSelectionArea());
    // Inactive, the tool hears nothing.
    Drag(f.viewer, {100, 100}, {300, 200});
    EXPECT_EQ(f.exposures().size(), 3u);
}

TEST(MatchRegionSelectionTest, EachSurfacePostsItsOwnSideWithAnAreaInsideTheImage) {
    RegionFixture f;
    f.activateMatch(true);
    auto enabled = f.posted.of<uievent::MatchingRegionEnabled>();
    ASSERT_EQ(enabled.size(), 1u);
    EXPECT_TRUE(enabled[0].enabled);

    struct Case {
        const char* what;
        bool onOverlay;
        QPointF from, to;
        glm::vec2 mn, mx;
    };
    const Case cases[] = {
        {"a drag on the viewer", false, {100, 100}, {600, 400}, {0.1f, 0.2f}, {0.6f, 0.8f}},
        {"a drag on the overlay", true, {600, 400}, {100, 100}, {0.1f, 0.2f}, {0.6f, 0.8f}},
        {"a click on the overlay", true, {500, 250}, {500, 250}, {0.5f, 0.5f}, {0.51f, 0.51f}},
        // A click in the bottom-right corner stays inside the image.
        {"a corner click", true, {1000, 500}, {1000, 500}, {0.99f, 0.99f}, {1.0f, 1.0f}},
        // A drag along one axis gets the least width.
        {"a drag without width", false, {300, 100}, {300, 400}, {0.3f, 0.2f}, {0.31f, 0.8f}},
        {"a drag without height at the border", false, {100, 500}, {300, 500}, {0.1f, 0.99f}, {0.3f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.posted.clear();
        Surface& w = c.onOverlay ? f.overlay : f.viewer;
        if (c.from == c.to) {
            Press(w, c.from);
            Release(w, c.to);
        } else {
            Drag(w, c.from, c.to);
        }
        const auto shot = f.posted.of<uievent::MatchingRegionShotChanged>();
        const auto ref = f.posted.of<uievent::MatchingRegionRefChanged>();
        ASSERT_EQ(shot.size(), c.onOverlay ? 0u : 1u);
        ASSERT_EQ(ref.size(), c.onOverlay ? 1u : 0u);
        EXPECT_EQ(f.posted.size(), 1u);
        ExpectCorners(c.onOverlay ? ref[0].region : shot[0].region, c.mn, c.mx);
    }

    // The application's answer: both sides back with notify false, and nothing posted.
    f.posted.clear();
    MatchRegionSelection::MatchRegionUpdateParam recorded;
    recorded.params[MatchRegionSelection::kShot] = Image1000x500(std::pair{glm::vec2(0.25f), glm::vec2(0.75f)});
    f.ui.app().facade().activateToolFn("Match Region Selection", std::any(recorded), false);
    EXPECT_EQ(f.posted.size(), 0u);
    EXPECT_NEAR(f.match.region(MatchRegionSelection::kShot)->boundsMin().x, 0.25f, kEps);
    // One side's image rectangle alone leaves its rectangle as it is.
    MatchRegionSelection::SubToolUpdateParam side{MatchRegionSelection::kShot, {{10, 10}, {510, 260}, std::nullopt}};
    f.ui.app().facade().updateActiveToolParamFn(std::any(side));
    EXPECT_EQ(f.match.region(MatchRegionSelection::kShot)->getParams()->imageTopLeft, glm::ivec2(10, 10));
    EXPECT_NEAR(f.match.region(MatchRegionSelection::kShot)->boundsMax().x, 0.75f, kEps);

    // Activation with parameters of another kind changes nothing and posts no notice.
    f.ui.app().facade().activateToolFn("Match Region Selection", std::any(7), true);
    EXPECT_EQ(f.posted.size(), 0u);
    EXPECT_NEAR(f.match.region(MatchRegionSelection::kShot)->boundsMin().x, 0.25f, kEps);

    // A side parameter sent while the exposure tool is active never reaches the match tool.
    f.activateExposure(0.0);
    f.ui.app().facade().updateActiveToolParamFn(
        std::any(MatchRegionSelection::SubToolUpdateParam{MatchRegionSelection::kShot, Image1000x500()}));
    EXPECT_EQ(f.match.region(MatchRegionSelection::kShot)->getParams()->imageTopLeft, glm::ivec2(10, 10));
    EXPECT_FALSE(f.match.region(MatchRegionSelection::kShot)->isValid());  // switched off on the way
    EXPECT_EQ(f.overlay.cursor().shape(), Qt::ArrowCursor);

    // A side without a rectangle is not posted.
    f.activateMatch(false);
    f.posted.clear();
    LogCapture capture;
    f.match.applyToolWithType(MatchRegionSelection::kReference);
    EXPECT_TRUE(capture.has("error: Invalid Selection Area inapplyToolWithType"));
    EXPECT_EQ(f.posted.size(), 0u);
}

}  // namespace
