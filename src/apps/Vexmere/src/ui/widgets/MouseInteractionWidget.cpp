#include "ui/widgets/MouseInteractionWidget.h"

#include "ui/widgets/PointerPin.h"

#include <QMouseEvent>

#include <cmath>

namespace vxai {

int RoundHalfAway(double v) { return static_cast<int>(std::round(v)); }

QPoint RoundHalfAway(const QPointF& p) { return {RoundHalfAway(p.x()), RoundHalfAway(p.y())}; }

MouseInteractionWidget::MouseInteractionWidget(QWidget* parent) : QWidget(parent) {}

QPoint MouseInteractionWidget::mouseDelta() const { return RoundHalfAway(_mouseDelta); }

std::optional<QPoint> MouseInteractionWidget::getMouseDownPos() const {
    if (!_mouseDownPos) return std::nullopt;
    return RoundHalfAway(*_mouseDownPos);
}

void MouseInteractionWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    grabMouse();
    setAttribute(Qt::WA_MouseTracking, true);
    _mouseDownPos = event->globalPosition();
    _lastPos = *_mouseDownPos;
    _mouseDelta = QPointF(0.0, 0.0);
    _savedCursorShape = cursor().shape();
    setCursor(Qt::BlankCursor);
}

void MouseInteractionWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!_mouseDownPos) return;
    const QPointF global = event->globalPosition();
    _mouseDelta += global - _lastPos;
    const QPoint home(static_cast<int>(static_cast<float>(_mouseDownPos->x())),
                      static_cast<int>(static_cast<float>(_mouseDownPos->y())));
    // Where the warp does not take, the pointer stays where it was reported
    // and the next move is measured from there.
    _lastPos = GetPointerPin().warp(home) ? *_mouseDownPos : global;
}

void MouseInteractionWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_mouseDownPos) return;
    const QPoint home = RoundHalfAway(*_mouseDownPos);
    _mouseDownPos.reset();
    _mouseDelta = QPointF(0.0, 0.0);
    releaseMouse();
    // The pointer reappears where the drag started (it is there already
    // wherever the pin held it).
    if (_lastPos != QPointF(home)) GetPointerPin().warp(home);
    setAttribute(Qt::WA_MouseTracking, false);
    setCursor(_savedCursorShape);
}

}  // namespace vxai
