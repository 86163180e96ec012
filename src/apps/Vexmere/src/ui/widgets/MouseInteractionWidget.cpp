#include "ui/widgets/MouseInteractionWidget.h"

#include "ui/widgets/PointerPin.h"

#include <QCoreApplication>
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
    _warpPending = false;
    if (GetPointerPin().reportsWarps()) {
        _savedCompression = QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents);
        QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    }
    _savedCursorShape = cursor().shape();
    setCursor(Qt::BlankCursor);
}

void MouseInteractionWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!_mouseDownPos) return;
    const QPointF global = event->globalPosition();
    const QPoint home(static_cast<int>(static_cast<float>(_mouseDownPos->x())),
                      static_cast<int>(static_cast<float>(_mouseDownPos->y())));
    PointerPin& pin = GetPointerPin();
    const bool atHome = std::abs(global.x() - home.x()) < 0.5 && std::abs(global.y() - home.y()) < 0.5;
    if (_warpPending && atHome) {
        // The warp's own event: the pointer is back at the press point, and
        // the moves made before it have been counted already.
        _warpPending = false;
        _lastPos = *_mouseDownPos;
        return;
    }
    _mouseDelta += global - _lastPos;
    if (pin.reportsWarps()) {
        // Until the warp's event comes, every move is measured from the one
        // before it; one warp at a time.
        _lastPos = global;
        if (!_warpPending && !atHome) {
            pin.warp(home);
            _warpPending = true;
        }
        return;
    }
    // Where the warp does not take, the pointer stays where it was reported
    // and the next move is measured from there.
    _lastPos = pin.warp(home) ? *_mouseDownPos : global;
}

void MouseInteractionWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_mouseDownPos) return;
    const QPoint home = RoundHalfAway(*_mouseDownPos);
    _mouseDownPos.reset();
    _mouseDelta = QPointF(0.0, 0.0);
    releaseMouse();
    if (GetPointerPin().reportsWarps())
        QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, _savedCompression);
    // The pointer reappears where the drag started (it is there already
    // wherever the pin held it).
    if (_lastPos != QPointF(home)) GetPointerPin().warp(home);
    setAttribute(Qt::WA_MouseTracking, false);
    setCursor(_savedCursorShape);
}

}  // namespace vxai
