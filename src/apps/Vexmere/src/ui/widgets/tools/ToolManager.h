#pragma once
// The one tool manager of the process (the main window owns it): it owns the
// viewer tools by name, keeps at most one of them active and forwards widget
// input to the active one only. The application switches tools through the
// two channels the manager binds at construction, activateToolFn and
// updateActiveToolParamFn (there is one manager per facade: each channel
// takes a single binding). Main thread only.

#include "ui/widgets/tools/ToolBase.h"

#include "Util/Observer.h"

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QWidget;

namespace vxai {

class AppToUI;

class ToolManager {
public:
    // Binds the facade's two tool channels (nothing is bound without a facade).
    explicit ToolManager(const AppToUI* appToUi);
    ~ToolManager();
    ToolManager(const ToolManager&) = delete;
    ToolManager& operator=(const ToolManager&) = delete;

    // An empty or taken name is a fatal assertion.
    bool registerTool(const std::string& name, std::unique_ptr<ToolBase> tool);
    bool registerTool(std::unique_ptr<ToolBase> tool);

    ToolBase* getTool(const std::string& name) const;
    ToolBase* getActiveTool() const;
    bool isActiveTool(const std::string& name) const;
    const AppToUI* getAppToUI() const { return _appToUI; }

    // A different active tool is deactivated first (with the same notify);
    // false, leaving no tool active, when no tool has the name.
    bool activate(const std::string& name, const std::any& params, bool notify);
    void deactivate(bool notify);

    // The named tool's registerWidget; false when there is no such tool.
    bool registerWidget(const std::string& name, QWidget* widget);

    // Forwarded to the active tool; dropped while none is active.
    void keyDown(unsigned key, QWidget* widget);
    void keyUp(unsigned key, QWidget* widget);
    void mouseWheel(int delta, QWidget* widget);
    void mouseEnter(QWidget* widget);
    void mouseLeave(QWidget* widget);
    void mouseDown(int x, int y, unsigned buttons, QWidget* widget);
    void mouseUp(int x, int y, unsigned buttons, QWidget* widget);
    void mouseMove(int x, int y, QWidget* widget);
    void resizeCanvas(QWidget* widget);

private:
    std::unordered_map<std::string, std::unique_ptr<ToolBase>> _tools;
    std::optional<std::string> _activeToolName;
    std::vector<std::unique_ptr<Subscription>> _subscriptions;
    const AppToUI* _appToUI;
};

}  // namespace vxai
