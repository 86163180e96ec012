/*
 * One pass, doLayout, both measures and places the items, so the height promised by heightForWidth
 * and the height used by setGeometry follow the same wrapping rule. The layout keeps plain item
 * pointers in insertion order and owns them until takeAt hands one out. Gaps are settled in steps:
 * the constructor's value, then the parent's, then the style's answer for the single item.
 */
#include "ui/widgets/FlowLayout.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent, int margin, int hSpacing, int vSpacing)
    : QLayout(parent), _hSpace(hSpacing), _vSpace(vSpacing) {
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::FlowLayout(int margin, int hSpacing, int vSpacing) : _hSpace(hSpacing), _vSpace(vSpacing) {
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { _items.append(item); }

int FlowLayout::count() const { return static_cast<int>(_items.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

int FlowLayout::horizontalSpacing() const {
    return _hSpace >= 0 ? _hSpace : smartSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int FlowLayout::verticalSpacing() const {
    return _vSpace >= 0 ? _vSpace : smartSpacing(QStyle::PM_LayoutVerticalSpacing);
}

// The parent of a layout is either a widget, whose style is asked, or an enclosing layout, whose
// spacing is taken over. A result of -1 means undecided, and doLayout then asks StyleGap for each
// item.
int FlowLayout::smartSpacing(QStyle::PixelMetric pm) const {
    QObject* owner = parent();
    if (!owner) return -1;
    if (owner->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(owner);
        return widget->style()->pixelMetric(pm, nullptr, widget);
    }
    return static_cast<QLayout*>(owner)->spacing();
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

int FlowLayout::heightForWidth(int width) const { return doLayout(QRect(0, 0, width, 0), true); }

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const int height = doLayout(rect, false);
    // Sent after every placing pass, even when the height is unchanged; measuring through
    // heightForWidth sends nothing.
    emit heightChanged(height);
}

QSize FlowLayout::sizeHint() const { return minimumSize(); }

// Room for the widest and the tallest minimum among the items, not for a whole row, since items
// can wrap down to one per row.
QSize FlowLayout::minimumSize() const {
    int width = -1;
    int height = -1;
    for (const QLayoutItem* item : _items) {
        const QSize size = item->minimumSize();
        width = std::max(width, size.width());
        height = std::max(height, size.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

namespace {

// The gap of an item whose layout asks the style: the item widget's style,
// or the application's for an item without a widget.
int StyleGap(const QLayoutItem* item, Qt::Orientation orientation) {
    const QWidget* widget = item->widget();
    const QStyle* style = widget ? widget->style() : QApplication::style();
    return style->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, orientation);
}

}  // namespace

int FlowLayout::doLayout(const QRect& rect, bool testOnly) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem* item : _items) {
        int hGap = horizontalSpacing();
        if (hGap == -1) hGap = StyleGap(item, Qt::Horizontal);
        int vGap = verticalSpacing();
        if (vGap == -1) vGap = StyleGap(item, Qt::Vertical);
        const QSize hint = item->sizeHint();
        int nextX = x + hint.width() + hGap;
        // nextX - hGap - 1 is the item's last pixel column. With width 100, no margins, gaps of 10
        // and three 40 x 20 items, the third would end at 139, past 99, so it moves to y = 30 and
        // the height is 50. The rowHeight test keeps an item wider than the area in the row it
        // opens instead of leaving an empty row above it.
        if (nextX - hGap - 1 > area.right() && rowHeight > 0) {
            x = area.x();
            y = y + rowHeight + vGap;
            nextX = x + hint.width() + hGap;
            rowHeight = 0;
        }
        if (!testOnly) item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        rowHeight = std::max(rowHeight, hint.height());
    }
    // y already contains the top margin, so only the bottom one is added.
    return y + rowHeight - rect.y() + m.bottom();
}
