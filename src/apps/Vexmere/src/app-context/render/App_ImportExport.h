#pragma once
// The import/export system (Target_ImportExport): movie renders and the
// fetches and pushes of the host links. No controller and no message map:
// it tests the payload types of app-context/render/ImportExportEvents.h.
// Main thread; the work runs as thread-pool tasks.

#include "app-context/context/AppSystem.h"
#include "app-context/hostlinks/HostLinkTasks.h"

#include <functional>

namespace vxai {

class App_ImportExport final : public AppSystem {
public:
    // Where the host links find their helper program, temporary folder and
    // panel; asked once per fetch or push.
    using SetupFn = std::function<HostLinkSetup()>;

    explicit App_ImportExport(SetupFn setup = DefaultHostLinkSetup);

    static Target GetTarget() { return Target_ImportExport; }
    // Refuses a taken target ("System Target_ImportExport already registered!").
    static bool Register(AppContext* context);
    static HostLinkSetup DefaultHostLinkSetup();

    // The render request: true when a notice was shown and nothing started.
    // Fetches and pushes: false. Unknown payloads: logged, false.
    bool doProcessMessage(Message&& message) override;
    void shutdown() override {}
    bool initialize() override { return true; }

private:
    // The set-up for one fetch or push: the base set-up with the link program
    // and the Premiere check the UI provides.
    HostLinkSetup linkSetup() const;

    SetupFn _setup;
};

}  // namespace vxai
