#pragma once
// An invisible drag area over a control: a left press remembers the bounded
// value's current number, and each move until the next release (of any
// button) emits that number plus the horizontal movement × (max − min) / the
// full range in pixels, unclamped. The value is read (not owned) at every
// press. Its owner sets its geometry. Main thread only.

#include "ui/widgets/MouseInteractionWidget.h"

#include <limits>
#include <optional>

namespace vxai {

// A number with its range and default.
template <typename T>
struct BoundedValue {
    T value{};
    T min{};
    T defaultValue{};
    T max{};
};

class ChromaloomSliderControl : public MouseInteractionWidget {
    Q_OBJECT
public:
    // Which coordinate of the press is recorded as the drag's start; the
    // value follows horizontal travel either way.
    enum class MouseMoveType { Horizontal = 0, Vertical = 1 };

    ChromaloomSliderControl(const BoundedValue<double>& value, QWidget* parent);

    void setMouseMoveType(MouseMoveType type) { _moveType = type; }
    MouseMoveType mouseMoveType() const { return _moveType; }
    // The event's global position along the move type's axis, rounded.
    int getMousePos(QMouseEvent* event) const;

    void setFullRangeInPixel(float pixels) { _fullRangeInPixel = pixels; }
    float fullRangeInPixel() const { return _fullRangeInPixel; }

signals:
    void valueChanged(double value);
    void mousePressed();
    void mouseReleased();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct DragStart {
        double value = 0.0;
        int coordinate = 0;
    };
    MouseMoveType _moveType = MouseMoveType::Horizontal;
    float _fullRangeInPixel = std::numeric_limits<float>::infinity();
    const BoundedValue<double>* _value;
    std::optional<DragStart> _dragStart;
};

}  // namespace vxai
