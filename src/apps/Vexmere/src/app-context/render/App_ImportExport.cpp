/*
 * Turns the payloads sent to the import/export target into work for the render and the host links.
 * doProcessMessage picks the request by payload type, gathers what the work needs while still on
 * the calling thread, and queues one pool task per fetch or push; a render request goes straight
 * to StartMovieRender. linkSetup() is asked anew for each fetch or push, so a link program
 * registered later is picked up by the next request. Pool tasks work on copies of the request and
 * the project state, but they borrow the LUT cache, the GPU context and the UI facade by pointer.
 */
#include "app-context/render/App_ImportExport.h"

#include "app-context/context/AppContext.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/hostlinks/HostLinks.h"
#include "app-context/hostlinks/LinkUtils.h"
#include "app-context/hostlinks/PremiereRequests.h"
#include "app-context/render/ImportExportEvents.h"
#include "app-context/render/LUTExport.h"
#include "app-context/render/MovieRender.h"

#include "Core/ConcurrencyServices.h"
#include "Core/ThreadPool.h"
#include "Util/Filesystem.h"
#include "Util/Log.h"

namespace vxai {

App_ImportExport::App_ImportExport(SetupFn setup) : AppSystem(Target_ImportExport), _setup(std::move(setup)) {}

bool App_ImportExport::Register(AppContext* context) {
    return RegisterSystemOnce(context, GetTarget(), [] { return std::make_unique<App_ImportExport>(); });
}

// Sets only the paths and the panel address. The two callbacks, isPremiereRunning and
// openProjectSettings, are left to linkSetup(), which fills them in when they are empty and a UI
// facade exists.
HostLinkSetup App_ImportExport::DefaultHostLinkSetup() {
    HostLinkSetup setup;
    setup.linkProgram = vxai_app_util_path() / "vexmere-resolve-link";
    setup.tmpFolder = tmpDirectory();
    setup.panelUrl = PremierePanelUrl();
    return setup;
}

HostLinkSetup App_ImportExport::linkSetup() const {
    // The function given to the constructor must not be empty, since calling an empty
    // std::function throws.
    HostLinkSetup setup = _setup();
    AppToUI* ui = getContext()->getAppToUI();
    if (!ui) return setup;
    // The link program registered with the UI's search paths, when there is
    // one (an unregistered name answers the working folder ".").
    if (ui->getSearchPathFn.isBound()) {
        // The error_code overload keeps an unreadable path from throwing. The working folder "."
        // is a directory, so it fails the test and the base set-up's program stays in place.
        std::error_code ec;
        if (std::optional<std::filesystem::path> program = ui->getSearchPathFn("Quayline");
            program && std::filesystem::is_regular_file(*program, ec))
            setup.linkProgram = *program;
    }
    // Asked from the push task; the context drains the pool before the facade goes.
    if (!setup.isPremiereRunning && ui->isPremiereRunningFn.isBound())
        setup.isPremiereRunning = [ui] { return ui->isPremiereRunningFn.isBound() && ui->isPremiereRunningFn(); };
    // A callback the base set-up already carries wins over the UI's. The binding is tested again
    // inside the lambda because it is called later, when the binding may have changed.
    if (!setup.openProjectSettings)
        setup.openProjectSettings = [ui] {
            if (ui->openProjectSettingsFn.isBound()) ui->openProjectSettingsFn();
        };
    return setup;
}

bool App_ImportExport::doProcessMessage(Message&& message) {
    const std::any& payload = message.payload;
    Log()->info("Processing Message function {} - {}", "doProcessMessage", payload.type().name());
    AppContext* context = getContext();
    if (!context) return false;

    // The pointer form of any_cast gives null on another type instead of throwing, which lets the
    // payload types be tested one after the other.
    if (const auto* render = std::any_cast<uievent::ExportRenderMovies>(&payload))
        return StartMovieRender(*context, render->settings);

    if (std::any_cast<uievent::FetchFromResolve>(&payload) || std::any_cast<uievent::FetchFromPremiere>(&payload)) {
        const bool resolve = std::any_cast<uievent::FetchFromResolve>(&payload) != nullptr;
        // Built before the task is queued, because it reads the context and the UI facade; the
        // task then owns its set-up.
        HostLinkSetup setup = linkSetup();
        GetThreadPool()->enqueue([setup = std::move(setup), resolve](TaskController) {
            if (resolve) FetchFromResolve(setup);
            else FetchFromPremiere(setup, false);
        });
        return false;
    }

    if (const auto* push = std::any_cast<uievent::PushMultipleShots>(&payload)) {
        using Push = uievent::PushMultipleShots;
        Log()->debug("push multiple shots received, uuids: {}", push->uuids.size());
        if (push->pushTo != Push::kResolve && push->pushTo != Push::kPremiere) {
            SpawnMessageBox("Push Failed", "Pushing to Final Cut Pro is not available on this system.");
            return false;
        }
        // The task works on a copy; whatever it changes comes back as messages.
        PushSnapshot snapshot{context->getProjectState(), context->getPreferences().settings.davinciResolve, {}};
        snapshot.services.lutCache = context->getLUTCache();
        // Without both a LUT cache and a GPU context exportLUTs is not assigned here. The callback
        // holds plain pointers to both, so they must outlive the push task.
        if (LUTCache* cache = context->getLUTCache(); cache && context->getGpuContext()) {
            gpu::Context* gpu = context->getGpuContext();
            snapshot.services.exportLUTs = [cache, gpu](const Shot& shot, const ProjectState& project,
                                                        DeferredOps& ops, std::optional<std::filesystem::path>& parent,
                                                        std::optional<nlohmann::json>& document) {
                return AdvancedExportLUTsToParentDirectory(*cache, *gpu, shot, project, ops, parent, document);
            };
        }
        // push points into the message, which may be gone when the task runs, so the uuids and the
        // destination are copied. The lambda is mutable because the snapshot is moved out of it.
        GetThreadPool()->enqueue([setup = linkSetup(), snapshot = std::move(snapshot), uuids = push->uuids,
                                  to = push->pushTo](TaskController) mutable {
            if (to == Push::kResolve) PushToResolve(setup, std::move(snapshot), uuids, AutoConformMode::Undecided);
            else PushToPremiere(setup, std::move(snapshot), uuids, false);
        });
        return false;
    }

    Log()->error("Unknown message in App_ExportImp::processMessage(): {}", payload.type().name());
    return false;
}

}  // namespace vxai
