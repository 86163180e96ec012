/*
 * Keeps one input record per registered widget and updates it from the mouse, key and resize
 * handlers, so that a concrete tool can ask where the pointer is and what is held down. The
 * handlers that record input and the getters look the record up through stateOf, so for an
 * unregistered or destroyed widget they change nothing and read as empty. A widget's input
 * therefore counts only from registerWidget on. The wheel, activation and parameter hooks do
 * nothing here and are left to subclasses.
 */
#include "ui/widgets/tools/ToolBase.h"

namespace vxai {

// The map key is a plain address that outlives its widget, while the QPointer beside it turns null
// when Qt destroys the widget. Both are checked, so an entry left behind by a dead widget counts
// as absent.
WidgetInputState* ToolBase::stateOf(QWidget* widget) {
    auto it = _widgetStates.find(widget);
    if (it == _widgetStates.end() || !it->second.widget) return nullptr;
    return &it->second.state;
}

const WidgetInputState* ToolBase::stateOf(QWidget* widget) const {
    auto it = _widgetStates.find(widget);
    if (it == _widgetStates.end() || !it->second.widget) return nullptr;
    return &it->second.state;
}

const WidgetInputState* ToolBase::inputState(QWidget* widget) const { return stateOf(widget); }

void ToolBase::keyDown(unsigned key, QWidget* widget) {
    // A set makes auto-repeated presses harmless: however often a key repeats, one keyUp removes
    // it.
    if (auto* s = stateOf(widget)) s->keysDown.insert(key);
}

void ToolBase::keyUp(unsigned key, QWidget* widget) {
    if (auto* s = stateOf(widget)) s->keysDown.erase(key);
}

void ToolBase::mouseWheel(int, QWidget*) {}

void ToolBase::mouseLeave(QWidget* widget) {
    if (auto* s = stateOf(widget)) s->mouseInside = false;
}

void ToolBase::mouseEnter(QWidget* widget) {
    if (auto* s = stateOf(widget)) s->mouseInside = true;
}

void ToolBase::mouseDown(int x, int y, unsigned buttons, QWidget* widget) {
    if (auto* s = stateOf(widget)) {
        s->mouseDownPos = glm::ivec2(x, y);
        // Buttons add up over several presses. With Left (1) held, pressing Right (4) gives 5, and
        // releasing Left in mouseUp leaves 4.
        s->mouseButtons |= buttons;
    }
}

void ToolBase::mouseUp(int x, int y, unsigned buttons, QWidget* widget) {
    if (auto* s = stateOf(widget)) {
        s->mouseDownPos.reset();
        s->currentMousePos.reset();
        s->mouseUpPos = glm::ivec2(x, y);
        s->mouseButtons &= ~buttons;
    }
}

void ToolBase::mouseMove(int x, int y, QWidget* widget) {
    if (auto* s = stateOf(widget)) s->currentMousePos = glm::ivec2(x, y);
}

void ToolBase::resizeCanvas(QWidget* widget) {
    if (auto* s = stateOf(widget)) {
        const QRect g = widget->geometry();
        s->canvasTopLeft = glm::ivec2(0, 0);
        // The bottom right corner is inclusive: a 320 by 180 widget gives (319, 179).
        s->canvasBottomRight = glm::ivec2(g.width() - 1, g.height() - 1);
    }
}

std::optional<glm::ivec2> ToolBase::getMouseDownPos(QWidget* widget) const {
    const auto* s = stateOf(widget);
    return s ? s->mouseDownPos : std::nullopt;
}

std::optional<glm::ivec2> ToolBase::getMouseUpPos(QWidget* widget) const {
    const auto* s = stateOf(widget);
    return s ? s->mouseUpPos : std::nullopt;
}

std::optional<glm::ivec2> ToolBase::getCurrentMousePos(QWidget* widget) const {
    const auto* s = stateOf(widget);
    return s ? s->currentMousePos : std::nullopt;
}

unsigned ToolBase::getMouseButtons(QWidget* widget) const {
    const auto* s = stateOf(widget);
    return s ? s->mouseButtons : 0u;
}

bool ToolBase::isMouseButtonDown(eMouseButtonBits bits, QWidget* widget) const {
    return (getMouseButtons(widget) & Bits(bits)) != 0;
}

bool ToolBase::isKeyDown(unsigned key, QWidget* widget) const {
    const auto* s = stateOf(widget);
    return s && s->keysDown.count(key) != 0;
}

void ToolBase::reset(QWidget* widget) {
    // The widget stays registered, but its canvas corners are emptied too and stay so until the
    // next resizeCanvas.
    if (auto* s = stateOf(widget)) *s = WidgetInputState{};
}

void ToolBase::resetAll() {
    for (auto& [widget, entry] : _widgetStates) entry.state = WidgetInputState{};
}

void ToolBase::activate(const std::any&, bool) {}

void ToolBase::updateParam(const std::any&) {}

void ToolBase::deActivate(bool) {}

bool ToolBase::registerWidget(QWidget* widget) {
    auto it = _widgetStates.find(widget);
    // A destroyed widget's address may come back as a new widget: it starts afresh.
    if (it != _widgetStates.end() && it->second.widget) return true;
    _widgetStates[widget] = Entry{QPointer<QWidget>(widget), WidgetInputState{}};
    return true;
}

bool ToolBase::isRegistered(QWidget* widget) const { return stateOf(widget) != nullptr; }

bool ToolBase::unregisterWidget(QWidget* widget) {
    // Asked before the erase, which removes the evidence. The entry of a destroyed widget is
    // erased as well, but the answer is then false.
    const bool was = isRegistered(widget);
    _widgetStates.erase(widget);
    return was;
}

void ToolBase::draw(QWidget* widget) {
    if (isRegistered(widget)) drawInternal(widget);
}

void ToolBase::setCursorOnWidgets(Qt::CursorShape shape, bool repaint) {
    for (auto& [key, entry] : _widgetStates) {
        if (!entry.widget) continue;
        entry.widget->setCursor(shape);
        // update() only schedules a paint event, so the repaint comes later from the event loop.
        if (repaint) entry.widget->update();
    }
}

}  // namespace vxai
