/*
 * Turns a held left-button drag into a stream of numbers. The press fixes a starting number, moves
 * emit offsets from it until the release, and the bounded value itself is not written here, so a
 * listener of valueChanged has to store the result.
 */
#include "ui/ChromaloomSliderControl.h"

#include <QMouseEvent>

namespace vxai {

ChromaloomSliderControl::ChromaloomSliderControl(const BoundedValue<double>& value, QWidget* parent)
    : MouseInteractionWidget(parent), _value(&value) {}

void ChromaloomSliderControl::mousePressEvent(QMouseEvent* event) {
    MouseInteractionWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    _valueAtPress = _value->value;
    _dragging = true;
    emit mousePressed();
}

void ChromaloomSliderControl::mouseMoveEvent(QMouseEvent* event) {
    MouseInteractionWidget::mouseMoveEvent(event);
    if (!_dragging || !(event->buttons() & Qt::LeftButton)) return;
    // With a range of 0 to 2 over 200 pixels, 30 pixels to the right add 0.3. The default infinite
    // width gives a step of 0, and the result is not clamped to min and max.
    const double perPixel = (_value->max - _value->min) / static_cast<double>(_fullRangeInPixel);
    emit valueChanged(_valueAtPress + mouseDelta().x() * perPixel);
}

void ChromaloomSliderControl::mouseReleaseEvent(QMouseEvent* event) {
    MouseInteractionWidget::mouseReleaseEvent(event);
    if (!_dragging || event->button() != Qt::LeftButton) return;
    _dragging = false;
    emit mouseReleased();
}

}  // namespace vxai
