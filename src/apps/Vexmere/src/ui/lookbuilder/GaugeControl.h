#pragma once
// A round knob for one bounded number: a painted metal knob with a turning
// indicator, thirteen ticks over 280 degrees, the minimum and maximum at the
// ends of the scale and a drag box under the knob showing the value. A
// horizontal drag over the knob, the box, or code change the value; the knob
// clamps to the range. Main thread only.

#include "ui/lookbuilder/ChromaloomSliderControl.h"

#include <QColor>
#include <QRect>
#include <QWidget>

class QLineEdit;

namespace vxai {

class DoubleSpinBox;

class GaugeControl : public QWidget {
    Q_OBJECT
public:
    struct StyleOptions {
        BoundedValue<double> value{0.5, 0.0, 0.5, 1.0};
        double step = 0.01;
        int fullRangeInPixel = 1000;
        int decimals = 2;
    };

    explicit GaugeControl(QWidget* parent = nullptr);

    // Called once, right after construction: the range, the value and the drag area.
    void setStyleOptions(const StyleOptions& options);
    double getValue() const;
    void updateGaugeControl(double value);
    double normalizeKnobValueToAngle() const { return _sweepAngle * _normalizedValue; }
    void recalculateOverlayWidgets();

    // What the knob is painted from (for checks of the geometry).
    const QRect& gaugeRect() const { return _gaugeRect; }
    const QRect& knobRect() const { return _knobRect; }
    float radius() const { return _radius; }
    double normalizedValue() const { return _normalizedValue; }
    // The ticks' distances from the centre: inner, outer.
    std::pair<float, float> tickSpan() const { return {_radius + _tickLength, _radius + 2 * _tickLength}; }
    // The indicator's width and length in pixels.
    QSize indicatorSize() const;
    QLineEdit* minLabel() const { return _minLabel; }
    QLineEdit* maxLabel() const { return _maxLabel; }
    DoubleSpinBox* spinBox() const { return _spinBox; }
    ChromaloomSliderControl* sliderControl() const { return _sliderControl; }

public slots:
    void setValue(double value, bool silent = true);
    void setMinimum(double value);
    void setMaximum(double value);

signals:
    void valueChanged(double value);
    void mousePressed();
    void mouseReleased();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* _minLabel = nullptr;
    QLineEdit* _maxLabel = nullptr;
    DoubleSpinBox* _spinBox = nullptr;
    ChromaloomSliderControl* _sliderControl = nullptr;
    QColor _tickColor{128, 128, 128};
    float _tickWidth = 2.0f;
    float _radius = 0.0f;
    float _tickLength = 8.0f;
    float _sweepAngle = 140.0f;
    QRect _gaugeRect;
    QRect _knobRect;
    float _labelDistance = 0.15f;
    int _margin = 8;
    float _indicatorSize = 0.4f;
    float _indicatorAspect = 0.5f;
    double _normalizedValue = 0.0;
    QColor _indicatorColor{128, 255, 255};
    StyleOptions _options;
};

}  // namespace vxai
