#pragma once
// The message bus of the desktop application, receiving side.
//
// Any thread hands a Message to vxai::SendToAppAsync (Core/ConcurrencyServices.h).
// The application context's receiver passes it to the dispatch handler, which
// delivers it on the Qt main thread after the sender's delay; the context then
// gives it to the system registered under the message's target. Systems and
// their controllers therefore run on the main thread only and take no locks.

#include "Core/Message.h"

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace vxai {

class AppContext;
class AppToUI;
class ClipBoard;
class CommandHistory;
class LUTCache;
class ProjectState;
class RenderController;
class UI;
class UIState;
struct Preferences;
namespace gpu {
class Context;
}

// "Target_App" ... "Target_Net"; "target#<value>" for any other value.
std::string to_string(Target target);

// Logs at error level "<context>: <type name of the payload>" (that of void
// for an empty payload). For systems that test payload types in code and
// find none that matches.
void ReportInvalidMsg(const std::string& context, const std::any& payload);

// Schedules the delivery of a message on the main thread. Implementations are
// called from any thread.
class DispatchHandlerBase {
public:
    virtual ~DispatchHandlerBase() = default;
    virtual void dispatchMessage(Message&& message, int delayMs) = 0;
};

// What the dispatch handler delivers to, on the main thread.
class AppContextBase {
public:
    virtual ~AppContextBase() = default;
    virtual void dispatchMessage(Message&& message) = 0;
};

class SystemControl;

class MessageTarget {
public:
    virtual ~MessageTarget() = default;
};

// One of the application's systems, registered with the context under its
// target. Systems with a message map fill the handler map in initialize();
// the others test payload types in doProcessMessage.
class AppSystem : public MessageTarget {
public:
    using Handler = std::function<void(std::any&)>;
    using HandlerMap = std::unordered_map<std::type_index, Handler>;

    explicit AppSystem(Target target);
    ~AppSystem() override;

    // True when the system handled the payload.
    virtual bool doProcessMessage(Message&& message) = 0;
    // Takes the controller, destroying the one held before. Only before
    // initialize(): a filled handler map points at the attached controller.
    virtual void setControl(std::unique_ptr<SystemControl>&& control);
    virtual void shutdown() = 0;
    // False stops start-up.
    virtual bool initialize() = 0;

    Target getTarget() const { return _target; }
    void setContext(AppContext* context) { _context = context; }
    AppContext* getContext() const { return _context; }
    SystemControl* getControl() const { return _control.get(); }
    bool processMessage(Message&& message) { return doProcessMessage(std::move(message)); }

    // Message-map support (see app-context/MessageMap.h). addHandler stores
    // the handler under `type` unless one is there ("Duplicate Handler!" at
    // info level, false). dispatchToHandler runs the handler of the payload's
    // exact type; without one it logs "Unknown message in doProcessMessage:
    // <type name>" at error level and returns false.
    bool addHandler(std::type_index type, const Handler& handler);
    bool dispatchToHandler(Message& message);
    std::size_t handlerCount() const { return _handlers.size(); }

protected:
    HandlerMap _handlers;

private:
    AppContext* _context = nullptr;
    std::unique_ptr<SystemControl> _control;
    const Target _target;
};

// Base of the controllers of the general, frame-analysis and AI-reference
// systems. The accessors forward to the application context; main thread only.
class SystemControl {
public:
    // A null context is a fatal assertion.
    explicit SystemControl(AppContext* appCtx);
    virtual ~SystemControl() = default;

    UIState& getUIState() const;
    UI* getUI() const;
    AppToUI* getAppToUI() const;     // the UI facade, the system under Target_UI
    AppSystem* getPlayer() const;    // the system under Target_Player
    gpu::Context* getGpuContext() const;
    LUTCache* getLUTCache() const;
    ProjectState& getProjectState() const;
    RenderController* getRenderController() const;
    Preferences& getPreferences() const;
    CommandHistory* getCommandHistory() const;
    AppContext* getContext() const { return _appCtx; }
    ClipBoard* getClipBoard() const;

private:
    AppContext* _appCtx;
};

}  // namespace vxai
