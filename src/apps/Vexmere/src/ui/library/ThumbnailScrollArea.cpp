#include "ui/library/ThumbnailScrollArea.h"

#include <QResizeEvent>
#include <QScrollBar>

namespace vxai {

ThumbnailScrollArea::ThumbnailScrollArea(QWidget* parent) : QScrollArea(parent) {
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int) { updateVisibleRect(); });
}

QRect ThumbnailScrollArea::getVisibleRect() const {
    const int x = horizontalScrollBar()->value();
    const int y = verticalScrollBar()->value();
    return QRect(QPoint(x, y), QPoint(x + geometry().width() - 1, y + geometry().height() - 1));
}

void ThumbnailScrollArea::setVisibleRect(const QRect& rect) {
    if (rect == _visibleRect) return;
    _visibleRect = rect;
    emit visibleRectChanged(_visibleRect);
}

void ThumbnailScrollArea::updateVisibleRect() { setVisibleRect(getVisibleRect()); }

void ThumbnailScrollArea::resizeEvent(QResizeEvent* event) {
    if (event->size().width() != _lastWidth) {
        _lastWidth = event->size().width();
        emit scrollAreaResized();
    }
    updateVisibleRect();
}

}  // namespace vxai
