/*
 * Keeps a painted knob, a number box and a drag area on one value. setStyleOptions has to run
 * before the knob is used, as it sets the range and creates the drag area. Drags go through the
 * box, and the box's change signal makes the gauge emit its own. updateGaugeControl turns the
 * value into a position from -1 to 1, which paintEvent turns into an angle. resizeEvent sets the
 * rectangles that the labels, the drag area and the painting share.
 */
#include "ui/lookbuilder/GaugeControl.h"

#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/MouseInteractionWidget.h"
#include "ui/widgets/UITools.h"

#include <QConicalGradient>
#include <QDoubleValidator>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vxai {

namespace {

constexpr const char* kLabelStyle =
    "background-color: rgba(0,0,0,0);\nfont: 13px \"Arial\";\nfont-weight: bold;\ncolor: rgb(128, 128, 132);";
constexpr const char* kSpinBoxTextStyle =
    "color: rgb(192, 192, 192);\nbackground-color: rgba(0,0,0,0);\nfont: 13px \"Arial\";\nfont-weight: bold;";

QDoubleValidator* TwoDecimals(QObject* parent) {
    auto* validator = new QDoubleValidator(parent);
    validator->setNotation(QDoubleValidator::StandardNotation);
    validator->setDecimals(2);
    return validator;
}

void FitToText(QLineEdit* edit) {
    edit->resize(edit->fontMetrics().boundingRect(edit->text()).width() + 4, edit->height());
}

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

GaugeControl::GaugeControl(QWidget* parent) : QWidget(parent) {
    _minLabel = new QLineEdit(this);
    _maxLabel = new QLineEdit(this);
    _spinBox = new DoubleSpinBox(this);
    for (QLineEdit* label : {_minLabel, _maxLabel}) {
        label->setFrame(false);
        label->setStyleSheet(kLabelStyle);
        label->setReadOnly(true);
        label->setEnabled(false);
    }
    QLineEdit* edit = _spinBox->getLineEdit();
    edit->setValidator(TwoDecimals(edit));
    FitToText(edit);
    edit->setStyleSheet(kSpinBoxTextStyle);
    _spinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    _spinBox->setFrame(false);
    for (QLineEdit* label : {_minLabel, _maxLabel}) label->setValidator(TwoDecimals(label));
    // The one place that emits the gauge's valueChanged; drags and non-silent sets reach it
    // through the box.
    connect(_spinBox, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        updateGaugeControl(v);
        emit valueChanged(v);
    });
}

void GaugeControl::setStyleOptions(const StyleOptions& options) {
    // Stored first, because setMinimum and setMaximum format their labels with _options.decimals.
    _options = options;
    setMinimum(_options.value.min);
    setMaximum(_options.value.max);
    _spinBox->setValueSilent(static_cast<float>(_options.value.value));
    updateGaugeControl(_options.value.value);
    _spinBox->setStepSize(_options.step);
    if (_sliderControl == nullptr) {
        _sliderControl = new ChromaloomSliderControl(_options.value, this);
        // The indicator follows the exact drag value at once; if the box's value changes, the
        // box's handler then runs updateGaugeControl again and emits.
        connect(_sliderControl, &ChromaloomSliderControl::valueChanged, this, [this](double v) {
            updateGaugeControl(v);
            _spinBox->setValue(v);
        });
        connect(_sliderControl, &ChromaloomSliderControl::mousePressed, this, &GaugeControl::mousePressed);
        connect(_sliderControl, &ChromaloomSliderControl::mouseReleased, this, &GaugeControl::mouseReleased);
    }
    _sliderControl->setFullRangeInPixel(static_cast<float>(_options.fullRangeInPixel));
    // The rectangle is null until a resize has found room for the knob; resizeEvent then does the
    // placing.
    if (!_knobRect.isNull()) recalculateOverlayWidgets();
}

void GaugeControl::setMinimum(double value) {
    _minLabel->setText(QString::number(value, 'f', _options.decimals));
    _spinBox->setMinimum(value);
}

void GaugeControl::setMaximum(double value) {
    _maxLabel->setText(QString::number(value, 'f', _options.decimals));
    _spinBox->setMaximum(value);
}

double GaugeControl::getValue() const { return _spinBox->value(); }

// Maps the value to -1 at the minimum, 0 in the middle and 1 at the maximum; a value outside the
// range stays at the nearer end. With a range of 0 to 1, 0.75 gives 2 * 0.75 - 1 = 0.5, an
// indicator angle of 70 degrees.
void GaugeControl::updateGaugeControl(double v) {
    const double lo = _options.value.min;
    const double hi = _options.value.max;
    _options.value.value = std::clamp(v, lo, hi);
    double normalized;
    if (v < lo)
        normalized = -1.0;
    else if (v > hi)
        normalized = 1.0;
    else
        normalized = 2.0 * (v - lo) / (hi - lo) - 1.0;
    if (!(normalized == _normalizedValue)) _normalizedValue = normalized;
    update();
}

void GaugeControl::setValue(double value, bool silent) {
    if (silent) {
        _spinBox->setValueSilent(static_cast<float>(value));
    } else {
        // The spin box announces a change of its rounded value; the gauge passes it on.
        _spinBox->setValue(value);
    }
    // Called here as well, because the box's signal, which would do it, does not come when its
    // rounded value stays the same.
    updateGaugeControl(value);
}

// The length is 0.4 of the radius, at most 32 pixels, and the width half of that: radius 60 gives
// 24 by 12, and from radius 80 on it is 32 by 16.
QSize GaugeControl::indicatorSize() const {
    const float length = std::min(_indicatorSize * _radius, 32.0f);
    const int h = RoundHalfAway(length);
    const int w = RoundHalfAway(h * _indicatorAspect);
    return {w, h};
}

void GaugeControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QRect contents = contentsRect();
    const int side = std::min(contents.width(), contents.height());
    // Without room for the knob the previous geometry stays.
    if (side - 4 * _margin <= 0) return;
    const int gaugeSide = side - 2 * _margin;
    _gaugeRect = GetCenteredImageRectangle(contents, QRect(0, 0, gaugeSide, gaugeSide));
    _knobRect = AdjustedRect(_gaugeRect, 2 * _margin);
    _radius = GetRadius(_knobRect);
    recalculateOverlayWidgets();
}

void GaugeControl::recalculateOverlayWidgets() {
    const QPoint centre = _knobRect.center();
    const double d = _radius * (1.0 + _labelDistance);
    // Angles run counter-clockwise from the right and screen y grows downwards, hence the minus.
    // At radius 100 the distance is 115, so the maximum, at 90 - 140 = -50 degrees, lands 74 right
    // of and 88 below the centre.
    auto at = [&](double degrees) {
        const double a = Radians(degrees);
        return QPoint(static_cast<int>(std::lround(centre.x() + d * std::cos(a))),
                      static_cast<int>(std::lround(centre.y() - d * std::sin(a))));
    };
    FitToText(_maxLabel);
    _maxLabel->move(at(90.0 - _sweepAngle));
    FitToText(_minLabel);
    const QPoint minPoint = at(90.0 + _sweepAngle);
    // Shifted left by its own width, so the text ends at that point rather than running in over
    // the scale.
    _minLabel->move(minPoint.x() - _minLabel->width(), minPoint.y());

    // Sized for the wider of the two limits, so the box keeps its width while the value changes.
    const QFontMetrics metrics(_spinBox->font());
    const int textWidth = std::max(metrics.horizontalAdvance(_spinBox->textFromValue(_spinBox->minimum())),
                                   metrics.horizontalAdvance(_spinBox->textFromValue(_spinBox->maximum())));
    _spinBox->resize(textWidth + 8, 16);
    _spinBox->move((width() - 1) / 2 - _spinBox->width() / 2, height() - 1 - _spinBox->height());
    if (_sliderControl) _sliderControl->setGeometry(_knobRect);
}

void GaugeControl::paintEvent(QPaintEvent*) {
    if (_knobRect.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QConicalGradient metal(QRectF(_gaugeRect).center(), 45.0);
    metal.setColorAt(0.0, QColor(182, 182, 182));
    metal.setColorAt(0.2, QColor(120, 120, 120));
    metal.setColorAt(0.4, QColor(144, 144, 144));
    metal.setColorAt(0.6, QColor(100, 100, 100));
    metal.setColorAt(0.8, QColor(160, 160, 160));
    painter.setBrush(metal);
    painter.drawEllipse(_knobRect);

    painter.save();
    painter.setPen(QPen(_tickColor, _tickWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.translate(QRectF(_gaugeRect).center());
    const auto [inner, outer] = tickSpan();
    auto tick = [&](double degrees) {
        const double a = Radians(degrees);
        const QPointF direction(std::cos(a), -std::sin(a));
        painter.drawLine(direction * inner, direction * outer);
    };
    // One tick at the top and six to each side, 140 / 6 = 23.3 degrees apart; the last ones point
    // the same way as the two labels.
    tick(90.0);
    for (int i = 1; i <= 6; ++i) {
        tick(90.0 + i * _sweepAngle / 6.0);
        tick(90.0 - i * _sweepAngle / 6.0);
    }
    painter.restore();

    const QSize indicator = indicatorSize();
    const QPoint centre = _knobRect.center();
    painter.translate(centre);
    painter.rotate(normalizeKnobValueToAngle());
    // The origin is now the knob's centre. The indicator starts an eighth of its length outside
    // the rim: 24 pixels long, it sticks out by 3.
    const QRectF body(RoundHalfAway(-indicator.width() / 2.0), (_knobRect.top() - centre.y()) - indicator.height() / 8,
                      indicator.width(), indicator.height());
    QColor outline = _indicatorColor;
    outline.setAlpha(32);
    painter.setPen(QPen(outline, 2));
    painter.setBrush(_indicatorColor);
    painter.drawRoundedRect(body, 0.33 * indicator.width(), 0.33 * indicator.width(), Qt::AbsoluteSize);
}

}  // namespace vxai
