#pragma once
// An invisible drag area over a control: a left press remembers the bounded
// value's current number, and each move while the button is held emits that
// number plus the horizontal movement × (max − min) / the full range in
// pixels. The value is read (not owned) at every press. Its owner sets its
// geometry. Main thread only.

#include "ui/MouseInteractionWidget.h"

#include <limits>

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
    ChromaloomSliderControl(const BoundedValue<double>& value, QWidget* parent);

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
    const BoundedValue<double>* _value;
    float _fullRangeInPixel = std::numeric_limits<float>::infinity();
    double _valueAtPress = 0.0;
    bool _dragging = false;
};

}  // namespace vxai
