// The thumbnail scroll area's two announcements.

#include "UiHarness.h"

#include "ui/library/ThumbnailScrollArea.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSignalSpy>

using namespace vxai;
using namespace vxai::testing;

namespace {

TEST(ThumbnailScrollAreaTest, AHeightChangeAnnouncesOnlyTheVisibleRectangle) {
    UiApplication();
    ThumbnailScrollArea area;
    auto* content = new QWidget;
    content->resize(1200, 3000);
    area.setWidget(content);
    QSignalSpy resized(&area, &ThumbnailScrollArea::scrollAreaResized);
    QSignalSpy visible(&area, &ThumbnailScrollArea::visibleRectChanged);
    area.resize(600, 400);
    area.show();
    UiHarness::processEvents();
    EXPECT_EQ(resized.count(), 1);  // the first resize always tells both
    ASSERT_EQ(visible.count(), 1);
    EXPECT_EQ(visible.last().at(0).toRect(), QRect(QPoint(0, 0), QPoint(599, 399)));
    resized.clear();
    visible.clear();
    area.resize(600, 500);
    UiHarness::processEvents();
    EXPECT_EQ(resized.count(), 0);
    ASSERT_EQ(visible.count(), 1);
    EXPECT_EQ(visible.last().at(0).toRect(), QRect(QPoint(0, 0), QPoint(599, 499)));
}

TEST(ThumbnailScrollAreaTest, OnlyVerticalScrollsAndNewRectanglesAreAnnounced) {
    UiApplication();
    ThumbnailScrollArea area;
    auto* content = new QWidget;
    content->resize(2000, 3000);
    area.setWidget(content);
    area.resize(600, 400);
    area.show();
    UiHarness::processEvents();
    QSignalSpy visible(&area, &ThumbnailScrollArea::visibleRectChanged);
    area.horizontalScrollBar()->setValue(50);
    EXPECT_EQ(visible.count(), 0);
    area.verticalScrollBar()->setValue(120);
    ASSERT_EQ(visible.count(), 1);
    EXPECT_EQ(visible.last().at(0).toRect(), QRect(QPoint(50, 120), QPoint(649, 519)));
    area.setVisibleRect(area.getVisibleRect());
    EXPECT_EQ(visible.count(), 1);
    area.setVisibleRect(QRect(1, 2, 3, 4));
    EXPECT_EQ(visible.count(), 2);
}

}  // namespace
