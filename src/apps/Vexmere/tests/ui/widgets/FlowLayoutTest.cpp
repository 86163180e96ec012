// The flow layout: rows by width, the too-wide item, heights and spacing.

#include "UiHarness.h"

#include "ui/widgets/FlowLayout.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QWidget>

#include <memory>
#include <vector>

using namespace vxai::testing;

namespace {

// A widget whose size hint is fixed.
class Box : public QWidget {
public:
    Box(int w, int h, QWidget* parent) : QWidget(parent), _hint(w, h) {}
    QSize sizeHint() const override { return _hint; }
    // Equal to the size hint, so the layout gets the same numbers whichever of the two it asks
    // for.
    QSize minimumSizeHint() const override { return _hint; }

private:
    QSize _hint;
};

struct Row {
    int x;
    int y;
};

std::vector<Row> Positions(FlowLayout& flow) {
    std::vector<Row> out;
    // Reads the rectangles stored in the layout items, so the host need not be shown.
    for (int i = 0; i < flow.count(); ++i) out.push_back({flow.itemAt(i)->geometry().x(), flow.itemAt(i)->geometry().y()});
    return out;
}

TEST(FlowLayoutTest, ItemsWrapByTheEffectiveWidth) {
    // Qt needs an application object before any QWidget is built.
    UiApplication();
    struct Case {
        const char* what;
        int margin;
        std::vector<int> widths;
        int width;
        std::vector<int> xs;
        std::vector<int> ys;
    };
    // In the first case 100 + 10 + 100 = 210 fits into 215 but a third item would need 320, so it
    // starts a row at y = 50 + 10 = 60. A margin of 5 on both sides turns 225 back into 215 and
    // shifts each position by 5.
    const Case cases[] = {
        {"three of 100 in 215: two, then one", 0, {100, 100, 100}, 215, {0, 110, 0}, {0, 0, 60}},
        {"the same with a margin of 5 in 225", 5, {100, 100, 100}, 225, {5, 115, 5}, {5, 5, 65}},
        {"exactly fitting two rows of two", 0, {100, 100, 100, 100}, 210, {0, 110, 0, 110}, {0, 0, 60, 60}},
        {"an item wider than the row sits alone at the left", 0, {50, 400, 50}, 215, {0, 0, 0}, {0, 60, 120}},
        {"a too-wide first item starts the first row", 0, {400, 50}, 215, {0, 0}, {0, 60}},
    };
    for (const Case& c : cases) {
        QWidget host;
        auto* flow = new FlowLayout(&host, c.margin, 10, 10);
        for (int w : c.widths) flow->addWidget(new Box(w, 50, &host));
        // Attached after the items were added, so it counts only the pass that setGeometry runs.
        QSignalSpy heights(flow, &FlowLayout::heightChanged);
        flow->setGeometry(QRect(0, 0, c.width, 500));
        const auto rows = Positions(*flow);
        ASSERT_EQ(rows.size(), c.xs.size()) << c.what;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].x, c.xs[i]) << c.what << " item " << i;
            EXPECT_EQ(rows[i].y, c.ys[i]) << c.what << " item " << i;
        }
        // Every pass announces the height that heightForWidth gives for its width.
        ASSERT_EQ(heights.count(), 1) << c.what;
        EXPECT_EQ(heights.at(0).at(0).toInt(), flow->heightForWidth(c.width)) << c.what;
        // The height is the last row's y plus the item height and the bottom margin; the case with
        // a margin gives 65 + 50 + 5 = 120.
        EXPECT_EQ(flow->heightForWidth(c.width), c.ys.back() + 50 + c.margin) << c.what;
    }
}

TEST(FlowLayoutTest, EmptyLayoutItemAccessAndMinimumSize) {
    UiApplication();
    QWidget host;
    auto* flow = new FlowLayout(&host, 7, 4, 4);
    EXPECT_EQ(flow->heightForWidth(300), 14);  // top + bottom
    // A default QSize is -1 x -1 and the margins are added to it unchanged, so an empty layout
    // reports 13 x 13.
    EXPECT_EQ(flow->minimumSize(), QSize(-1 + 14, -1 + 14));
    // An index out of range, below zero or at the count, gives null and leaves the layout as it
    // is.
    EXPECT_EQ(flow->itemAt(-1), nullptr);
    EXPECT_EQ(flow->takeAt(0), nullptr);
    flow->addWidget(new Box(30, 20, &host));
    flow->addWidget(new Box(60, 10, &host));
    EXPECT_EQ(flow->count(), 2);
    EXPECT_EQ(flow->itemAt(2), nullptr);
    EXPECT_EQ(flow->takeAt(flow->count()), nullptr);
    // The widest and the tallest item count separately: 60 comes from the second box and 20 from
    // the first, plus 7 on each side.
    EXPECT_EQ(flow->minimumSize(), QSize(60 + 14, 20 + 14));
    EXPECT_EQ(flow->sizeHint(), flow->minimumSize());
    EXPECT_TRUE(flow->hasHeightForWidth());
    EXPECT_EQ(flow->expandingDirections(), Qt::Orientations());
    // takeAt hands the item to the caller, but a layout item does not own its widget. The box
    // remains a child of the host until it is deleted below.
    std::unique_ptr<QLayoutItem> taken(flow->takeAt(0));
    ASSERT_TRUE(taken);
    EXPECT_EQ(flow->count(), 1);
    delete taken->widget();
}

TEST(FlowLayoutTest, NegativeSpacingsAskTheStyle) {
    UiApplication();
    QWidget host;
    auto* flow = new FlowLayout(&host, 0, -1, -1);
    EXPECT_EQ(flow->horizontalSpacing(), host.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &host));
    EXPECT_EQ(flow->verticalSpacing(), host.style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, &host));
    FlowLayout orphan(0, -1, -1);
    // With no parent there is no style to ask, so the negative value itself comes back.
    EXPECT_EQ(orphan.horizontalSpacing(), -1);
    EXPECT_EQ(orphan.verticalSpacing(), -1);
    // Without a parent the items' own style gives the gap.
    QWidget items;
    // The boxes belong to a plain widget because a layout without a parent does not adopt them.
    auto* a = new Box(40, 20, &items);
    auto* b = new Box(40, 20, &items);
    orphan.addWidget(a);
    orphan.addWidget(b);
    orphan.setGeometry(QRect(0, 0, 500, 100));
    const int gap = a->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal);
    // The second box starts after the first one's 40 px plus the style's gap between two push
    // buttons, the control type the layout asks about.
    EXPECT_EQ(orphan.itemAt(1)->geometry().x(), 40 + gap);
    while (QLayoutItem* item = orphan.takeAt(0)) delete item;
}

}  // namespace
