/*
 * Turns horizontal drags into value messages and paints four slider backgrounds from the bound
 * record. A press remembers the record's value and later moves post that value plus a scaled
 * distance. What is painted comes from the record, not from the posted value, so a drag shows once
 * the record has changed. The paint functions read the record unchecked and rely on paintEvent to
 * call them only when one is bound.
 */
#include "ui/grading/Slider.h"

#include "app-context/grading/App_Grading.h"

#include "Core/ConcurrencyServices.h"

#include <QLinearGradient>
#include <QPainter>

namespace vxai {

Slider::Slider(QWidget* parent) : MouseInteractionWidget(parent) {}

// The base class runs first because the press position tested here comes from it. A further press
// during a drag is ignored, so the start value stays that of the first.
void Slider::mousePressEvent(QMouseEvent* event) {
    MouseInteractionWidget::mousePressEvent(event);
    if (!getMouseDownPos() || !_value || _dragging) return;
    emit mousePressed();
    _valueOnMouseDown = _value->value;
    _dragging = true;
}

void Slider::mouseMoveEvent(QMouseEvent* event) {
    MouseInteractionWidget::mouseMoveEvent(event);
    if (!isMouseDown() || !_dragging) return;
    const float dx = static_cast<float>(mouseDelta().x());
    // With min 0, max 2 and _fullRangeInPixel 400, a delta of 100 pixels adds 100 * 2 / 400 = 0.5
    // to the start value. The default, infinity, adds 0.
    const float value = dx * (_value->max - _value->min) / _fullRangeInPixel + _valueOnMouseDown;
    SendToAppAsync(Message{_target, uievent::ValueChanged{_valueId, value}}, 0);
}

void Slider::mouseReleaseEvent(QMouseEvent* event) {
    MouseInteractionWidget::mouseReleaseEvent(event);
    if (!_dragging || isMouseDown()) return;
    emit mouseReleased();
    _dragging = false;
}

void Slider::refresh() {
    if (_value && _shown == *_value) return;
    // Noted before the repaint happens, so that further calls with the same record return early.
    if (_value) _shown = *_value;
    update();
}

void Slider::paintEvent(QPaintEvent* event) {
    if (_value) _shown = *_value;
    if (_paintFn && _value) _paintFn(this);
    MouseInteractionWidget::paintEvent(event);
}

namespace {

// The value at fraction t of the range.
float ValueAt(const SliderValue& v, float t) { return t * v.max + (1.0f - t) * v.min; }

QPen LinePen(const QColor& colour, double width) {
    return QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// The 40 lines of the saturation and contrast backgrounds; `bottom(i)` is
// where line i ends and `x(i)` where it stands.
template <typename X, typename Bottom>
void DrawFortyLines(Slider* s, X x, Bottom bottom) {
    const SliderValue& v = *s->_value;
    QPainter p(s);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 40; ++i) {
        const float t = static_cast<float>(i) * 0.025f;
        const bool bright = v.value > ValueAt(v, t);
        QColor c(255, 255, 255);
        // Dim lines fade from alpha 0.5 at the left towards 0.125 at the right; at t = 0.5 the
        // alpha is 0.3125.
        c.setAlphaF(bright ? 1.0f : 0.5f * (1.0f - t) + 0.125f * t);
        p.setPen(LinePen(c, 1.5));
        p.drawLine(x(i, t), 0, x(i, t), bottom(i));
    }
}

}  // namespace

void SaturationSliderPaintFn(Slider* s) {
    const int w = s->width(), h = s->height();
    DrawFortyLines(
        s, [w](int, float t) { return RoundHalfAway(t * w); }, [h](int) { return h - 1; });
}

void ContrastSliderPaintFn(Slider* s) {
    const int w = s->width(), h = s->height();
    DrawFortyLines(
        s, [w](int i, float) { return RoundHalfAway(i * (w * 0.025)); },
        [h](int i) { return RoundHalfAway(i * (h * 0.025)); });
}

void PivotSliderPaintFn(Slider* s) {
    const int w = s->width(), h = s->height();
    if (w <= 0) return;
    const SliderValue& v = *s->_value;
    // Whole-pixel quarters: a height of 42 gives q = 10 and steps ending at 40, 30, 20 and 10.
    const int q = h / 4;
    QPainter p(s);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < w; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(w);
        const int bottom = t < 0.25f ? 4 * q : t < 0.5f ? 3 * q : t < 0.75f ? 2 * q : q;
        QColor c(255, 255, 255);
        c.setAlphaF(v.value > ValueAt(v, t) ? 1.0f : 0.125f);
        p.setPen(LinePen(c, 1.0));
        p.drawLine(i, 0, i, bottom);
    }
}

void TemperatureSliderPaintFn(Slider* s) {
    const int w = s->width(), h = s->height();
    const SliderValue& v = *s->_value;
    QPainter p(s);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, w, 0);
    gradient.setColorAt(0.0, QColor(64, 64, 255));
    gradient.setColorAt(1.0, QColor(255, 255, 0));
    p.fillRect(s->rect(), gradient);
    p.setOpacity(0.5);
    // With a range of -100 to 100, value 50 and width 200, the dark part starts at 200 * 150 / 200
    // = 150; its surplus width is clipped.
    const int x = RoundHalfAway(w * (v.value - v.min) / (v.max - v.min));
    p.fillRect(QRect(x, 0, w, h), Qt::black);
}

}  // namespace vxai
