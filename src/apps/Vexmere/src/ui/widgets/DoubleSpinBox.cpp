#include "ui/widgets/DoubleSpinBox.h"

#include "ui/widgets/MouseInteractionWidget.h"
#include "ui/widgets/UITools.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <utility>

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
    setKeyboardTracking(false);
    connect(edit, &QLineEdit::textEdited, this, [this] {
        if (_typing) return;
        _typing = true;
        _valueBeforeTyping = value();
    });
    connect(this, &QAbstractSpinBox::editingFinished, this, &DoubleSpinBox::finishTyping);
}

void DoubleSpinBox::setValueSilent(float value) {
    if (_typing) {
        _heldValue = value;
        return;
    }
    // The box stores the value rounded to its decimals and bounded to its
    // range; when it holds that value and shows it, setting it again would
    // only repaint it (the grade view sets every box on every grade change).
    // A text that differs (typing given up) is set back.
    const double stored =
        std::clamp(QString::number(static_cast<double>(value), 'f', decimals()).toDouble(), minimum(), maximum());
    if (!Differs(stored, this->value()) && lineEdit()->text() == prefix() + textFromValue(stored) + suffix()) return;
    const QSignalBlocker block(this);
    setValue(value);
}

void DoubleSpinBox::finishTyping() {
    if (!_typing) return;
    _typing = false;
    // A committed change is answered by the application; without one, what
    // came meanwhile is shown now.
    const std::optional<double> held = std::exchange(_heldValue, std::nullopt);
    if (held && !Differs(value(), _valueBeforeTyping)) setValueSilent(static_cast<float>(*held));
}

bool DoubleSpinBox::commitTyping() {
    if (!_typing) return false;
    interpretText();
    finishTyping();
    return true;
}

DoubleSpinBox* DoubleSpinBox::Typing(QObject* focus) {
    for (QObject* o = focus; o; o = o->parent()) {
        if (auto* box = qobject_cast<DoubleSpinBox*>(o)) return box->_typing ? box : nullptr;
        if (o->isWidgetType() && static_cast<QWidget*>(o)->isWindow()) break;
    }
    return nullptr;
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

bool DoubleSpinBox::event(QEvent* event) {
    const bool handled = QDoubleSpinBox::event(event);
    if (event->type() != QEvent::ShortcutOverride || isReadOnly()) return handled;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) {
        // The line edit's own undo only while there is typed text to undo.
        if (!_typing) event->ignore();
        return handled;
    }
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return handled;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Up:
    case Qt::Key_Down:
        event->accept();
        return true;
    default:
        return handled;
    }
}

void DoubleSpinBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && _typing) {
        // The typed text is given up: the box shows the value again, and
        // leaving the box then commits nothing.
        _typing = false;
        const double shown = std::exchange(_heldValue, std::nullopt).value_or(value());
        setValueSilent(static_cast<float>(shown));
    }
    const bool ends = event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape;
    if (hasFocus() && ends) clearFocus();
    QDoubleSpinBox::keyPressEvent(event);
    // The base passes these on to the parents, where the window's keys would
    // act on them as well (keypad Enter lowers the overall printer light).
    if (ends || event->key() == Qt::Key_Return) event->accept();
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
