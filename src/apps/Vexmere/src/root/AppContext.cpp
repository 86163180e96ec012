#include "app-context/context/AppContext.h"

#include "app-context/facade/AppToUI.h"
#include "app-context/general/ClipBoard.h"
#include "app-context/commands/CommandHistory.h"
#include "app-context/context/LongRunningProcess.h"
#include "app-context/render/RenderController.h"
#include "app-context/context/UI.h"

#include "Core/LUTCache.h"
#include "GPU/Context.h"
#include "Util/Assert.h"
#include "Util/Log.h"

namespace vxai {

void DispatchGate::dispatch(Message&& message, int delayMs) {
    // Held while the handler schedules (it only creates a timer), so the
    // context cannot destroy the handler under a sender on another thread.
    std::lock_guard lock(_mutex);
    if (_handler)
        _handler->dispatchMessage(std::move(message), delayMs);
    else
        Log()->info("Message for {} dropped: the application has closed", to_string(message.target));
}

void DispatchGate::setHandler(DispatchHandlerBase* handler) {
    std::lock_guard lock(_mutex);
    _handler = handler;
}

AppContext::GatedHandler::~GatedHandler() { gate->setHandler(nullptr); }

AppContext::AppContext() { _systems.max_load_factor(1.0f); }

AppContext::~AppContext() {
    // Pool tasks use the LUT cache, the GPU context and the UI facade's
    // channels: they must all have returned before any of those goes away.
    // Long tasks (renders, matches, fetches with their child processes) are
    // stopped first, so that quitting does not wait for them to finish.
    if (_receiverInstalled) {
        LongRunningProcess::StopAll(true);
        DrainThreadPool();
        LongRunningProcess::StopAll(false);
    }
}

bool AppContext::registerSystem(std::unique_ptr<AppSystem>&& system) {
    VXAI_ASSERT(system);
    const Target target = system->getTarget();
    system->setContext(this);
    _systems[target] = std::move(system);
    Log()->info("Registered system {}", to_string(target));
    return true;
}

bool AppContext::peekSystem(Target target) const { return _systems.find(target) != _systems.end(); }

AppSystem* AppContext::getSystem(Target target) const {
    auto it = _systems.find(target);
    return it == _systems.end() ? nullptr : it->second.get();
}

void AppContext::setUI(std::unique_ptr<UI>&& ui) { _ui = std::move(ui); }

void AppContext::setDispatchHandler(std::unique_ptr<DispatchHandlerBase>&& handler) {
    // Senders on other threads may be inside the old handler: swap under the gate.
    _gate->setHandler(handler.get());
    _dispatchHandler.handler = std::move(handler);
}

void AppContext::setProjectState(const ProjectState& state, bool saved) {
    _projectState = state;
    if (saved) _lastSavedProjectState = state;
}

void AppContext::setProjectState(ProjectState&& state, bool saved) {
    _projectState = std::move(state);
    if (saved) markProjectSaved();
}

bool AppContext::projectStateChanged() const { return _projectState != _lastSavedProjectState; }

void AppContext::dispatchMessage(Message&& message) {
    AppSystem* system = getSystem(message.target);
    if (!system) {
        Log()->warn("Could not find system for target: {}", to_string(message.target));
        return;
    }
    (void)system->processMessage(std::move(message));
}

void AppContext::shutdown() {
    for (auto& [target, system] : _systems) system->shutdown();
}

void AppContext::installMessageReceiver(MessageReceiver receiver) {
    InitializeConcurrencyServices(std::move(receiver));
}

std::unique_ptr<RenderController> AppContext::createRenderController() { return RenderController::Create(this); }

bool AppContext::initialize(std::unique_ptr<gpu::Context>&& gpuContext, std::unique_ptr<LUTCache>&& lutCache) {
    _gpuContext = std::move(gpuContext);
    _lutCache = std::move(lutCache);
    _uiState.player.setAppToUI(getAppToUI());

    // The receiver holds the gate, not the context: a message sent after the
    // context is gone finds the gate closed and is dropped.
    installMessageReceiver([gate = _gate](Message&& message, int delayMs) {
        gate->dispatch(std::move(message), delayMs);
    });
    _receiverInstalled = true;

    for (auto& [target, system] : _systems) {
        if (!system->initialize()) {
            Log()->error("System {} failed to initialize", to_string(target));
            return false;
        }
    }
    _commandHistory = CommandHistory::Create(this);
    _renderController = createRenderController();
    _clipBoard = ClipBoard::Create();
    return true;
}

bool RegisterSystemOnce(AppContext* context, Target target,
                        const std::function<std::unique_ptr<AppSystem>()>& make) {
    if (context->peekSystem(target)) {
        Log()->warn("System {} already registered!", to_string(target));
        return false;
    }
    return context->registerSystem(make());
}

}  // namespace vxai

namespace vxai {

AppToUI* AppContext::getAppToUI() const { return dynamic_cast<AppToUI*>(getSystem(Target_UI)); }

}  // namespace vxai
