#pragma once
// The one object that owns the desktop application's long-lived services: the
// GPU context, the LUT cache, the UI object, the dispatch handler, the UI
// state, the current and last-saved project state, the preferences, the
// render controller, the clipboard, the undo/redo history and the systems.
//
// Life: construct → registerSystem (one system per target) → setControl on
// the systems that have controllers → setDispatchHandler → setUI →
// initialize → the UI's event loop → destruction.
//
// Everything here runs on the Qt main thread, except the message receiver
// that initialize() installs: any thread calls it through SendToAppAsync.
//
// Destruction first stops the thread pool: queued tasks run to their end
// (they see stopRequested()) and every worker has returned before a service
// that a task might use goes away. Then, in this order: the systems, the
// history, the clipboard, the render controller, the preferences, the project
// states, the UI state, the dispatch handler (from here on messages are
// dropped), the UI object, the LUT cache, the GPU context.

#include "app-context/context/AppSystem.h"
#include "app-context/prefs/Preferences.h"
#include "app-context/context/UIState.h"
#include "project-state/ProjectState.h"

#include "Core/ConcurrencyServices.h"
#include "Core/LUTCache.h"
#include "GPU/Context.h"

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace vxai {

// The context's side of the process-wide message receiver: the handler to
// pass messages to, or none. The receiver keeps the gate alive, so a message
// sent after the context is gone finds no handler and is dropped.
class DispatchGate {
public:
    void dispatch(Message&& message, int delayMs);
    void setHandler(DispatchHandlerBase* handler);

private:
    std::mutex _mutex;
    DispatchHandlerBase* _handler = nullptr;
};

class AppContext : public AppContextBase {
public:
    AppContext();
    ~AppContext() override;
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    void dispatchMessage(Message&& message) override;
    // Calls shutdown() on every system.
    virtual void shutdown();
    // Takes the GPU context and the LUT cache, installs the message receiver
    // (and so creates the thread pool), initialises every system, then creates
    // the history, the render controller and the clipboard. False at the first
    // system that fails; those three are then not created. Once per process.
    virtual bool initialize(std::unique_ptr<gpu::Context>&& gpuContext, std::unique_ptr<LUTCache>&& lutCache);

    // Stores the system under its own target, replacing (and destroying) one
    // held before, and sets its context. A null system is a fatal assertion.
    bool registerSystem(std::unique_ptr<AppSystem>&& system);
    bool peekSystem(Target target) const;
    AppSystem* getSystem(Target target) const;
    AppSystem* getUISystem() const { return getSystem(Target_UI); }
    // The facade when the system under Target_UI is one, else null.
    AppToUI* getAppToUI() const;
    AppSystem* getPlayer() const { return getSystem(Target_Player); }

    UI* getUI() const { return _ui.get(); }
    void setUI(std::unique_ptr<UI>&& ui);
    void setDispatchHandler(std::unique_ptr<DispatchHandlerBase>&& handler);

    UIState& getUIState() { return _uiState; }
    ProjectState& getProjectState() { return _projectState; }
    Preferences& getPreferences() { return _preferences; }
    void setPreferences(const Preferences& preferences) { _preferences = preferences; }
    // Copies `state` into the current project; with `saved` also into the
    // last-saved one.
    void setProjectState(const ProjectState& state, bool saved);
    // The same, moving `state` into the current project.
    void setProjectState(ProjectState&& state, bool saved);
    // The current project is what its file now holds: copies it into the
    // last-saved one.
    void markProjectSaved() { _lastSavedProjectState = _projectState; }
    // True when the current project differs from the last-saved one.
    bool projectStateChanged() const;

    gpu::Context* getGpuContext() const { return _gpuContext.get(); }
    LUTCache* getLUTCache() const { return _lutCache.get(); }
    RenderController* getRenderController() const { return _renderController.get(); }
    ClipBoard* getClipBoard() const { return _clipBoard.get(); }
    CommandHistory* getCommandHistory() const { return _commandHistory.get(); }

protected:
    // Seams for the test harness, which runs many contexts in one process and
    // puts stand-ins in place of the real services.
    virtual void installMessageReceiver(MessageReceiver receiver);
    virtual std::unique_ptr<RenderController> createRenderController();

private:
    std::unique_ptr<gpu::Context> _gpuContext;
    std::unique_ptr<LUTCache> _lutCache;
    std::unique_ptr<UI> _ui;
    // Closes the gate before the handler dies, so that no sender reaches it.
    struct GatedHandler {
        std::shared_ptr<DispatchGate> gate;
        std::unique_ptr<DispatchHandlerBase> handler;
        ~GatedHandler();
    };

    std::shared_ptr<DispatchGate> _gate = std::make_shared<DispatchGate>();
    GatedHandler _dispatchHandler{_gate, nullptr};
    UIState _uiState;
    ProjectState _projectState;
    ProjectState _lastSavedProjectState;
    Preferences _preferences;
    std::unique_ptr<RenderController> _renderController;
    std::unique_ptr<ClipBoard> _clipBoard;
    std::unique_ptr<CommandHistory> _commandHistory;
    std::unordered_map<Target, std::unique_ptr<AppSystem>> _systems;
    bool _receiverInstalled = false;
};

// What every system's own registration function does: refuses a taken target
// (warning "System <target> already registered!", false) without calling
// `make`; otherwise registers what `make` builds.
bool RegisterSystemOnce(AppContext* context, Target target,
                        const std::function<std::unique_ptr<AppSystem>()>& make);

}  // namespace vxai
