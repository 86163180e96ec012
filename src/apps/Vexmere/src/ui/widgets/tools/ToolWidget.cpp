/*
 * Translates Qt events into tool manager calls: positions become whole pixels, buttons become
 * eMouseButtonBits, and the QWidget handler runs afterwards. The manager is looked up once, in the
 * constructor, so it must exist before the first widget is built and outlive them all. Painting
 * goes the other way round, with the QWidget handler first and then the active tool's draw.
 */
#include "ui/widgets/tools/ToolWidget.h"

#include "app-context/events/GradingEvents.h"
#include "ui/shell/MainWindow.h"
#include "ui/widgets/tools/ToolManager.h"

#include "Core/ConcurrencyServices.h"
#include "Util/Assert.h"
#include "Util/Log.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

namespace vxai {

namespace {

ToolManagerSource& Source() {
    static ToolManagerSource source;  // main thread only
    return source;
}

ToolManager* CurrentToolManager() {
    // An empty std::function tests false, and calling one would throw, hence the check before the
    // call.
    if (Source()) return Source()();
    return GetMainWindow()->getToolManager();
}

// Rounds to the nearest pixel with halves away from zero: 10.5 becomes 11, where a plain cast
// would give 10.
int Round(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

// Affects only widgets built afterwards; existing ones keep the manager they found.
void SetToolManagerSource(ToolManagerSource source) { Source() = std::move(source); }

ToolWidget::ToolWidget(QWidget* parent) : QWidget(parent), _manager(CurrentToolManager()) {
    VXAI_ASSERT(_manager);
    // Moves without a button pressed drive the tools' hover cursors.
    setMouseTracking(true);
}

void ToolWidget::initialize(const AppToUI* appToUi) {
    _appToUI = appToUi;
    VXAI_ASSERT(_appToUI);
}

ToolBase* ToolWidget::getActiveTool() const { return _manager->getActiveTool(); }

// The values cannot simply be cast, because Qt numbers Right as 2 and Middle as 4, while
// eMouseButtonBits has Middle as 2 and Right as 4.
unsigned ToolWidget::mapMouseButton(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton: return Bits(eMouseButtonBits::Left);
    case Qt::RightButton: return Bits(eMouseButtonBits::Right);
    case Qt::MiddleButton: return Bits(eMouseButtonBits::Middle);
    case Qt::BackButton: return Bits(eMouseButtonBits::Back);
    case Qt::ForwardButton: return Bits(eMouseButtonBits::Forward);
    default:
        Log()->warn("No mouse button map for {}", static_cast<unsigned>(button));
        return Bits(eMouseButtonBits::Left);
    }
}

void ToolWidget::enterEvent(QEnterEvent* event) {
    _manager->mouseEnter(this);
    QWidget::enterEvent(event);
}

void ToolWidget::leaveEvent(QEvent* event) {
    _manager->mouseLeave(this);
    QWidget::leaveEvent(event);
}

void ToolWidget::mousePressEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    // button() is the single button that caused this event, not the set being held; ToolBase
    // collects that set itself.
    _manager->mouseDown(Round(p.x()), Round(p.y()), mapMouseButton(event->button()), this);
    QWidget::mousePressEvent(event);
}

void ToolWidget::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    _manager->mouseUp(Round(p.x()), Round(p.y()), mapMouseButton(event->button()), this);
    QWidget::mouseReleaseEvent(event);
}

void ToolWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    _manager->mouseMove(Round(p.x()), Round(p.y()), this);
    QWidget::mouseMoveEvent(event);
}

void ToolWidget::wheelEvent(QWheelEvent* event) {
    // Only the vertical part is passed on, in Qt's eighths of a degree: a common wheel notch is
    // 120, and a purely horizontal scroll arrives as 0.
    _manager->mouseWheel(event->angleDelta().y(), this);
    QWidget::wheelEvent(event);
}

void ToolWidget::keyPressEvent(QKeyEvent* event) {
    // Returning early also keeps Escape from the active tool's keyDown, though its release still
    // reaches keyUp, where erasing an absent key does nothing.
    if (event->key() == Qt::Key_Escape) {
        // Handled here: the window's own Escape would switch the tool off at once.
        SendToAppAsync(Message{Target_App, uievent::ActivateTool{std::nullopt, std::any{}, true}}, 0);
        event->accept();
        return;
    }
    _manager->keyDown(static_cast<unsigned>(event->key()), this);
    // The QWidget handler ignores the event, which lets Qt offer the key to the parent widget
    // after the tool has seen it.
    QWidget::keyPressEvent(event);
}

void ToolWidget::keyReleaseEvent(QKeyEvent* event) {
    _manager->keyUp(static_cast<unsigned>(event->key()), this);
    QWidget::keyReleaseEvent(event);
}

void ToolWidget::resizeEvent(QResizeEvent* event) {
    _manager->resizeCanvas(this);
    QWidget::resizeEvent(event);
}

void ToolWidget::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // draw() checks registration, so a tool paints nothing on a widget that was not registered
    // with it.
    if (ToolBase* tool = getActiveTool()) tool->draw(this);
}

}  // namespace vxai
