/*
 * Turns application requests and widget events into calls on one tool, found afresh by looking up
 * _activeToolName in _tools on each call. A tool has to be registered before widgets can be added
 * to it by name or before it can be activated. Switching runs the old tool's deActivate, clears
 * the name, runs the new tool's activate and only then records the new name.
 */
#include "ui/widgets/tools/ToolManager.h"

#include "app-context/facade/AppToUI.h"

#include "Util/Assert.h"
#include "Util/Log.h"

namespace vxai {

ToolManager::ToolManager(const AppToUI* appToUi) : _appToUI(appToUi) {
    if (!_appToUI) return;
    _subscriptions.push_back(_appToUI->activateToolFn.bind(
        [this](std::optional<std::string> name, std::any&& params, bool notify) {
            // A request without a name means "no tool"; its params are ignored.
            if (!name) {
                deactivate(notify);
                return;
            }
            if (!activate(*name, params, notify)) Log()->warn("Failed to activate tool {}", *name);
        }));
    _subscriptions.push_back(_appToUI->updateActiveToolParamFn.bind([this](std::any&& param) {
        if (ToolBase* tool = getActiveTool()) tool->updateParam(param);
    }));
}

// Popping from the back releases the bindings in reverse order of binding. Their callbacks capture
// this, so they are released while the tools and the active name still exist.
ToolManager::~ToolManager() {
    while (!_subscriptions.empty()) _subscriptions.pop_back();
}

bool ToolManager::registerTool(const std::string& name, std::unique_ptr<ToolBase> tool) {
    VXAI_ASSERT_MSG(!name.empty(), "Tool name cannot be empty");
    VXAI_ASSERT_MSG(getTool(name) == nullptr, "Duplicate Tool");
    VXAI_ASSERT(tool);
    Log()->info("Registering tool: {}", name);
    tool->setToolManager(this);
    _tools.emplace(name, std::move(tool));
    return true;
}

bool ToolManager::registerTool(std::unique_ptr<ToolBase> tool) {
    VXAI_ASSERT(tool);
    // The name is copied first because the order in which call arguments are evaluated is not
    // fixed: reading it from the tool in the same call that moves the tool could meet a null
    // pointer.
    const std::string name = tool->getToolName();
    return registerTool(name, std::move(tool));
}

ToolBase* ToolManager::getTool(const std::string& name) const {
    auto it = _tools.find(name);
    return it == _tools.end() ? nullptr : it->second.get();
}

ToolBase* ToolManager::getActiveTool() const { return _activeToolName ? getTool(*_activeToolName) : nullptr; }

bool ToolManager::isActiveTool(const std::string& name) const { return _activeToolName && *_activeToolName == name; }

bool ToolManager::activate(const std::string& name, const std::any& params, bool notify) {
    // Activating the tool that is already active skips deActivate and simply runs its activate
    // again with the new params.
    if (_activeToolName && *_activeToolName != name) {
        if (ToolBase* active = getActiveTool()) active->deActivate(notify);
        _activeToolName.reset();
    }
    ToolBase* tool = getTool(name);
    if (!tool) return false;
    tool->activate(params, notify);
    // Recorded only after the tool's activate returns, so during a switch getActiveTool() is null
    // inside that hook.
    _activeToolName = name;
    return true;
}

void ToolManager::deactivate(bool notify) {
    if (!_activeToolName) return;
    // The name is still set while deActivate runs, so the tool can still find itself as the active
    // one.
    if (ToolBase* active = getActiveTool()) active->deActivate(notify);
    _activeToolName.reset();
}

bool ToolManager::registerWidget(const std::string& name, QWidget* widget) {
    ToolBase* tool = getTool(name);
    return tool ? tool->registerWidget(widget) : false;
}

void ToolManager::keyDown(unsigned key, QWidget* widget) {
    // The active tool gets the event whether or not the widget is registered with it; ToolBase's
    // own handlers do the filtering.
    if (ToolBase* t = getActiveTool()) t->keyDown(key, widget);
}

void ToolManager::keyUp(unsigned key, QWidget* widget) {
    if (ToolBase* t = getActiveTool()) t->keyUp(key, widget);
}

void ToolManager::mouseWheel(int delta, QWidget* widget) {
    if (ToolBase* t = getActiveTool()) t->mouseWheel(delta, widget);
}

void ToolManager::mouseEnter(QWidget* widget) {
    if (ToolBase* t = getActiveTool()) t->mouseEnter(widget);
}

void ToolManager::mouseLeave(QWidget* widget) {
    if (ToolBase* t = getActiveTool()) t->mouseLeave(widget);
}

void ToolManager::mouseDown(int x, int y, unsigned buttons, QWidget* widget) {
    if (ToolBase* t = getActiveTool()) t->mouseDown(x, y, buttons, widget);
}

void ToolManager::mouseUp(int x, int y, unsigned buttons, QWidget* widget) {
    if (ToolBase* t = getActiveTool()) t->mouseUp(x, y, buttons, widget);
}

void ToolManager::mouseMove(int x, int y, QWidget* widget) {
    if (ToolBase* t = getActiveTool()) t->mouseMove(x, y, widget);
}

void ToolManager::resizeCanvas(QWidget* widget) {
    if (ToolBase* t = getActiveTool()) t->resizeCanvas(widget);
}

}  // namespace vxai
