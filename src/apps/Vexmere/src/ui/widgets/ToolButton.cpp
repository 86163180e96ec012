/*
 * Hands the button's painting and its enabled-state changes to the current painter, and fills the
 * button with one colour while there is none.
 */
#include "ui/widgets/ToolButton.h"

#include <QEvent>
#include <QPainter>

namespace vxai {

ToolButton::ToolButton(QWidget* parent) : QToolButton(parent) {}

ToolButton::~ToolButton() { _drawBehaviour.reset(); }

void ToolButton::setDrawBehaviour(std::unique_ptr<ButtonDrawBehaviour>&& behaviour) {
    _drawBehaviour = std::move(behaviour);
    update();
}

void ToolButton::paintEvent(QPaintEvent*) {
    if (_drawBehaviour) {
        _drawBehaviour->draw();
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 0, 0));
}

void ToolButton::changeEvent(QEvent* event) {
    // The painter learns the new state first, before the base class handles the event.
    if (event->type() == QEvent::EnabledChange && _drawBehaviour) _drawBehaviour->enabled(isEnabled());
    QToolButton::changeEvent(event);
}

}  // namespace vxai
