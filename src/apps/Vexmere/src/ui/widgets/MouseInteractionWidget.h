#pragma once
// A widget with an endless drag: while the left button is held the pointer
// is hidden and pinned at the press point (ui/widgets/PointerPin.h), and the widget
// adds up how far the mouse moved, without a screen limit. Subclasses call
// the three mouse handlers first and then read isMouseDown, mouseDelta and
// getMouseDownPos. Main thread only.

#include <QPoint>
#include <QPointF>
#include <QWidget>

#include <optional>

namespace vxai {

class MouseInteractionWidget : public QWidget {
public:
    explicit MouseInteractionWidget(QWidget* parent = nullptr);

    bool isMouseDown() const { return _mouseDownPos.has_value(); }
    // The movement since the press, each coordinate rounded half away from zero.
    QPoint mouseDelta() const;
    // The global press position, rounded; empty while the button is up.
    std::optional<QPoint> getMouseDownPos() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Qt::CursorShape _savedCursorShape = Qt::ArrowCursor;
    std::optional<QPointF> _mouseDownPos;
    QPointF _mouseDelta{0.0, 0.0};
    // Where the pointer was after the last move: the press point while the
    // pin holds it there, else the last reported position.
    QPointF _lastPos{0.0, 0.0};
};

// Half away from zero, as every drag of the grading controls rounds.
int RoundHalfAway(double v);
QPoint RoundHalfAway(const QPointF& p);

}  // namespace vxai
