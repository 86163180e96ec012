/*
 * Routes a message to the handler registered for its payload's type and gives controllers access
 * to the application's services. A system fills its handler map through addHandler, and
 * dispatchToHandler later looks up the payload's type there. SystemControl holds no service itself
 * but asks the context on each call.
 */
#include "app-context/context/AppSystem.h"

#include "app-context/context/AppContext.h"

#include "Util/Assert.h"
#include "Util/Log.h"

#include <fmt/format.h>

#include <typeinfo>

namespace vxai {

std::string to_string(Target target) {
    switch (target) {
    case Target_App: return "Target_App";
    case Target_Grading: return "Target_Grading";
    case Target_AiRef: return "Target_AiRef";
    case Target_Player: return "Target_Player";
    case Target_FrameAnalysis: return "Target_FrameAnalysis";
    case Target_ImportExport: return "Target_ImportExport";
    case Target_UI: return "Target_UI";
    case Target_Net: return "Target_Net";
    }
    // Reached by values outside the enumerators, which a cast can produce; the number keeps them
    // recognisable in logs.
    return fmt::format("target#{}", static_cast<std::int64_t>(target));
}

void ReportInvalidMsg(const std::string& context, const std::any& payload) {
    // std::any::type() is typeid(void) when the payload is empty.
    Log()->error("{}: {}", context, payload.type().name());
}

void LogSystemWithoutControl() { Log()->info("System Without Control!"); }

AppSystem::AppSystem(Target target) : _target(target) { _handlers.max_load_factor(1.0f); }

AppSystem::~AppSystem() = default;

bool AppSystem::addHandler(std::type_index type, const Handler& handler) {
    // The first handler stays; a second one for the same type is not stored.
    if (_handlers.contains(type)) {
        Log()->info("Duplicate Handler!");
        return false;
    }
    _handlers.emplace(type, handler);
    return true;
}

bool AppSystem::dispatchToHandler(Message& message) {
    // Matches the exact type without conversions: a payload holding a `const char*` does not reach
    // a handler registered for `std::string`.
    const auto it = _handlers.find(std::type_index(message.payload.type()));
    if (it == _handlers.end()) {
        Log()->error("Unknown message in {}: {}", "doProcessMessage", message.payload.type().name());
        return false;
    }
    // The handler gets the payload itself, not a copy, and may move its content out. The true
    // returned below means that a handler ran, not that its work succeeded.
    it->second(message.payload);
    return true;
}

void AppSystem::setControl(std::unique_ptr<SystemControl>&& control) { _control = std::move(control); }

// The accessors below dereference the context without a check and rely on this assertion.
SystemControl::SystemControl(AppContext* appCtx) : _appCtx(appCtx) { VXAI_ASSERT(appCtx); }

UIState& SystemControl::getUIState() const { return _appCtx->getUIState(); }
UI* SystemControl::getUI() const { return _appCtx->getUI(); }
AppToUI* SystemControl::getAppToUI() const { return _appCtx->getAppToUI(); }
AppSystem* SystemControl::getPlayer() const { return _appCtx->getPlayer(); }
gpu::Context* SystemControl::getGpuContext() const { return _appCtx->getGpuContext(); }
LUTCache* SystemControl::getLUTCache() const { return _appCtx->getLUTCache(); }
ProjectState& SystemControl::getProjectState() const { return _appCtx->getProjectState(); }
// Null until the context's initialize() has created the render controller; the history and the
// clipboard likewise.
RenderController* SystemControl::getRenderController() const { return _appCtx->getRenderController(); }
Preferences& SystemControl::getPreferences() const { return _appCtx->getPreferences(); }
CommandHistory* SystemControl::getCommandHistory() const { return _appCtx->getCommandHistory(); }
ClipBoard* SystemControl::getClipBoard() const { return _appCtx->getClipBoard(); }

}  // namespace vxai
