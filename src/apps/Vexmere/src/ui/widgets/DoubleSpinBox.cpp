#include "ui/widgets/DoubleSpinBox.h"

#include "ui/widgets/MouseInteractionWidget.h"
#include "ui/widgets/UITools.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QSignalBlocker>

#include <cmath>

namespace vxai {

// ---- OverlayWidget ----

OverlayWidget::OverlayWidget(QWidget* parent) : QWidget(parent) {
    setPalette(QPalette(Qt::transparent));
    setAttribute(Qt::WA_NoSystemBackground, true);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    if (parent) {
        parent->installEventFilter(this);
        raise();
    }
}

bool OverlayWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize)
        resize(static_cast<QResizeEvent*>(event)->size());
    return QWidget::eventFilter(watched, event);
}

// ---- DoubleSpinBox ----

namespace {
// Differs also when either is not a number.
bool Differs(double a, double b) { return !(a == b); }
}  // namespace

DoubleSpinBox::DoubleSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {
    new OverlayWidget(this);
    QLineEdit* edit = lineEdit();
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setFont(CreateFont(12, false, std::nullopt));
    edit->setFrame(false);
    edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setDecimals(2);
}

void DoubleSpinBox::setValueSilent(float value) {
    const QSignalBlocker block(this);
    setValue(value);
}

void DoubleSpinBox::setLineEditFont(int pixelSize) { lineEdit()->setFont(CreateFont(pixelSize, false, std::nullopt)); }

QLineEdit* DoubleSpinBox::getLineEdit() const { return lineEdit(); }

double DoubleSpinBox::normalizedValue() const { return (value() - minimum()) / (maximum() - minimum()); }

void DoubleSpinBox::setStepSize(double step) {
    if (!Differs(step, _stepSize)) return;
    _stepSize = step;
    emit stepSizeChanged(step);
}

void DoubleSpinBox::setTension(double tension) {
    if (!Differs(tension, _tension)) return;
    _tension = tension;
    emit tensionChanged(tension);
}

void DoubleSpinBox::keyPressEvent(QKeyEvent* event) {
    if (hasFocus() && (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape)) clearFocus();
    QDoubleSpinBox::keyPressEvent(event);
}

void DoubleSpinBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || lineEdit()->hasFocus()) return;
    grabMouse();
    _dragging = true;
    _valueAtPress = value();
    _pressPos = RoundHalfAway(event->position());
    emit mousePressed();
}

void DoubleSpinBox::mouseMoveEvent(QMouseEvent* event) {
    if (!_dragging) return;
    _dragDelta = (RoundHalfAway(event->position().x()) - _pressPos.x()) * _stepSize * _tension;
    setValue(_valueAtPress + _dragDelta);
}

void DoubleSpinBox::mouseReleaseEvent(QMouseEvent*) {
    if (!_dragging) return;
    releaseMouse();
    emit mouseReleased();
    setValue(_valueAtPress + _dragDelta);
    _dragging = false;
    _dragDelta = 0.0;
    _pressPos = QPoint(0, 0);
}

void DoubleSpinBox::mouseDoubleClickEvent(QMouseEvent*) {
    QLineEdit* edit = lineEdit();
    if (edit->hasFocus()) {
        setReadOnly(true);
        edit->clearFocus();
    } else {
        setReadOnly(false);
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
    }
}

}  // namespace vxai
