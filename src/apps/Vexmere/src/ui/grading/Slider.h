#pragma once
// The handle-less grading slider of the grade view: a painted background,
// bright up to the value and dim beyond, and an endless drag anywhere on it.
// It never stores the value: it reads the record in the UI state and posts
// every change; the grading system clamps and stores it. Main thread only.

#include "ui/widgets/MouseInteractionWidget.h"

#include "app-context/context/AppSystem.h"
#include "app-context/context/UIState.h"
#include "app-context/context/UIValues.h"

#include <QObject>

#include <functional>
#include <limits>
#include <optional>

namespace vxai {

class Slider : public MouseInteractionWidget {
    Q_OBJECT
public:
    using PaintFn = std::function<void(Slider*)>;

    explicit Slider(QWidget* parent = nullptr);

    // The owner binds these before the slider is shown.
    const SliderValue* _value = nullptr;
    Target _target = Target_App;
    UIValueID _valueId = UIValueID::kSlider0;
    PaintFn _paintFn;
    float _fullRangeInPixel = std::numeric_limits<float>::infinity();

    // Repaints when the record differs from what the slider shows or is
    // about to show (the grade view refreshes every row on every change).
    void refresh();

signals:
    void mousePressed();
    void mouseReleased();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    float _valueOnMouseDown = 0.0f;
    bool _dragging = false;
    std::optional<SliderValue> _shown;  // the record as last painted or asked to be painted
};

void SaturationSliderPaintFn(Slider* slider);
void ContrastSliderPaintFn(Slider* slider);
void PivotSliderPaintFn(Slider* slider);
void TemperatureSliderPaintFn(Slider* slider);

}  // namespace vxai
