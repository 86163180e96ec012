#pragma once
// The base of every widget that viewer tools draw on: it feeds its mouse,
// keyboard, wheel, enter/leave, resize and paint events into the tool
// manager, which hands them to the active tool. Escape posts the request to
// switch the active tool off (the application hands it back through
// activateToolFn). A subclass calls ToolWidget::initialize first in its own,
// calls the ToolWidget version of every event handler it overrides, and paints
// its own content before ToolWidget::paintEvent so that the tool draws on top.
// Main thread only.

#include <QWidget>

#include <functional>

namespace vxai {

class AppToUI;
class ToolBase;
class ToolManager;

// Where a new ToolWidget finds the tool manager: the main window's
// (getToolManager) unless a source is set. An empty source restores that.
using ToolManagerSource = std::function<ToolManager*()>;
void SetToolManagerSource(ToolManagerSource source);

class ToolWidget : public QWidget {
public:
    // A missing manager is a fatal assertion ("_manager").
    explicit ToolWidget(QWidget* parent);

    // A null facade is a fatal assertion ("_appToUI").
    virtual void initialize(const AppToUI* appToUi);
    ToolBase* getActiveTool() const;
    ToolManager* getToolManager() const { return _manager; }

    // A Qt mouse button as eMouseButtonBits; an unknown one is logged and taken as Left.
    static unsigned mapMouseButton(Qt::MouseButton button);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    const AppToUI* _appToUI = nullptr;
    ToolManager* _manager = nullptr;
};

}  // namespace vxai
