/*
 * Turns a left-button drag into a stream of proposed numbers for a bounded value it reads but
 * never writes. The press stores the starting number, moves emit valueChanged from it, and a
 * release ends the drag, so storing the result is up to whoever listens.
 */
#include "ui/lookbuilder/ChromaloomSliderControl.h"

#include <QMouseEvent>

namespace vxai {

ChromaloomSliderControl::ChromaloomSliderControl(const BoundedValue<double>& value, QWidget* parent)
    : MouseInteractionWidget(parent), _value(&value) {}

int ChromaloomSliderControl::getMousePos(QMouseEvent* event) const {
    const QPoint global = RoundHalfAway(event->globalPosition());
    return _moveType == MouseMoveType::Horizontal ? global.x() : global.y();
}

void ChromaloomSliderControl::mousePressEvent(QMouseEvent* event) {
    MouseInteractionWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    _dragStart = DragStart{_value->value, getMousePos(event)};
    emit mousePressed();
}

void ChromaloomSliderControl::mouseMoveEvent(QMouseEvent* event) {
    MouseInteractionWidget::mouseMoveEvent(event);
    if (!_dragStart) return;
    // With min -1, max 1 and 200 pixels, a step is 0.01, so 30 pixels right emits the start plus
    // 0.3. The default infinite range makes the step 0.
    const double perPixel = (_value->max - _value->min) / static_cast<double>(_fullRangeInPixel);
    emit valueChanged(_dragStart->value + mouseDelta().x() * perPixel);
}

void ChromaloomSliderControl::mouseReleaseEvent(QMouseEvent* event) {
    MouseInteractionWidget::mouseReleaseEvent(event);
    // Any button's release ends the drag (the pointer stays pinned until
    // the left one is up).
    if (!_dragStart) return;
    _dragStart.reset();
    emit mouseReleased();
}

}  // namespace vxai
