#include "ui/shell/HeadlessShell.h"

#include "app-context/analysis/AppFrameAnalysisControl.h"
#include "app-context/general/AppGeneral.h"
#include "app-context/general/AppGeneralControl.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/aireference/App_AiReference.h"
#include "app-context/aireference/App_AiReferenceControl.h"
#include "app-context/analysis/App_FrameAnalysis.h"
#include "app-context/grading/App_Grading.h"
#include "app-context/render/App_ImportExport.h"
#include "app-context/context/MessageBox.h"
#include "app-context/context/UI.h"
#include "app-context/events/ProjectEvents.h"
#include "app-context/player/App_Player.h"

#include "Core/ConcurrencyServices.h"
#include "Util/Assert.h"
#include "Util/Log.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace vxai {
namespace {

using Bindings = std::vector<std::unique_ptr<Subscription>>;

// Announcements need no listener.
template <typename... Args>
void BindStandIn(const Observable<Args...>&, const char*, Bindings&, std::vector<std::string>&) {}

// What a widget would do is logged; questions get an empty answer.
template <typename R, typename... Args>
void BindStandIn(const LateBoundFn<R, Args...>& channel, const char* name, Bindings& bindings,
                 std::vector<std::string>& names) {
    // A channel that is bound already keeps its function and is left out of the returned names.
    if (channel.isBound()) return;
    // Capturing the bare pointer is enough, since the name is a string literal made by the macro.
    // R{} answers a bool question with false and a pointer question with null.
    bindings.push_back(channel.bind([name](Args...) -> R {
        Log()->debug("Headless UI: {}", name);
        if constexpr (!std::is_void_v<R>) return R{};
    }));
    names.emplace_back(name);
}

class HeadlessUI final : public UI {
public:
    // Binds every channel that the window's widgets bind, as the window does
    // while it is built; the popups' and dialogs' channels stay unbound.
    HeadlessUI(int& argc, char** argv, AppToUI* facade) : _app(argc, argv) {
        QApplication::setApplicationName("VexmereV3");
        if (!facade) return;
        _bindings.push_back(facade->exitAppFn.bind([] { QApplication::exit(0); }));
        BindHeadlessStandIns(*facade, _bindings);
    }

    int exec() override {
        // With _app as context, a timer still pending when the application object goes is dropped.
        ArmHeadlessExit(&_app);
        return QApplication::exec();
    }

    void updateAll() override {}

    void showMessageBox(const MessageBoxPars& pars) override {
        // Returns at once, with no one there to dismiss a box.
        Log()->info("Message box \"{}\": {}", pars.title, pars.text);
    }

    void openUrl(const std::string& url) override {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    }

private:
    // Declared before _bindings, so the application exists before the first binding and is
    // destroyed after the last. It keeps a reference to argc, which must therefore outlive it.
    QApplication _app;
    Bindings _bindings;
};

}  // namespace

std::optional<int> EnvMilliseconds(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The whole text must be consumed: "250" passes, "250ms" does not. A number too large for long
    // comes back as its limit and fails the range check; the upper bound, 86400000, fits the int
    // that is returned.
    if (*end != '\0' || value < 0 || value > 24L * 3600 * 1000) {
        Log()->warn("{} ignored: \"{}\" is not a number of milliseconds", name, text);
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::vector<std::string> BindHeadlessStandIns(const AppToUI& facade, Bindings& bindings) {
    std::vector<std::string> names;
#define VXAI_BIND_STAND_IN(name) BindStandIn(facade.name, #name, bindings, names);
#define VXAI_LEAVE_UNBOUND(name)
    // Overload resolution on the member's type picks the BindStandIn to use, so an Observable in
    // the list passes through without a binding or a name.
    VXAI_APPTOUI_CHANNELS_BY_KIND(VXAI_BIND_STAND_IN, VXAI_LEAVE_UNBOUND)
#undef VXAI_LEAVE_UNBOUND
#undef VXAI_BIND_STAND_IN
    return names;
}

void ArmHeadlessExit(QObject* context) {
    // A delay of 0 counts as set and fires as soon as the loop runs. The settings are independent
    // and can be combined.
    if (auto ms = EnvMilliseconds("VXAI_HEADLESS_QUIT_AFTER_MS"))
        QTimer::singleShot(*ms, context, [] { QApplication::exit(0); });
    // A fetch from Resolve through the link program, as the toolbar's button asks for it.
    if (auto ms = EnvMilliseconds("VXAI_HEADLESS_FETCH_AFTER_MS"))
        QTimer::singleShot(*ms, context, [] { SendToAppAsync(Message{Target_App, uievent::FetchFromResolve{}}, 0); });
    // A negated string literal is false, so the assertion fails and carries its text along.
    if (auto ms = EnvMilliseconds("VXAI_HEADLESS_ASSERT_AFTER_MS"))
        QTimer::singleShot(*ms, context,
                           [] { VXAI_ASSERT(!"fatal assertion asked for by VXAI_HEADLESS_ASSERT_AFTER_MS"); });
}

StartupParts HeadlessStartupParts() {
    StartupParts parts;
    parts.registrations = {
        [](AppContext* ctx) { return App_Player::Register(ctx); },
        [](AppContext* ctx) { return App_Grading::Register(ctx); },
        [](AppContext* ctx) { return AppGeneral::Register(ctx); },
        [](AppContext* ctx) { return App_FrameAnalysis::Register(ctx); },
        [](AppContext* ctx) { return AppToUI::Register(ctx); },
        [](AppContext* ctx) { return App_ImportExport::Register(ctx); },
        [](AppContext* ctx) { return App_AiReference::Register(ctx); },
    };
    // Each system is looked up by its target, so the registrations above must have run by now.
    parts.attachControllers = [](AppContext& ctx) {
        ctx.getSystem(AppGeneral::GetTarget())->setControl(std::make_unique<AppGeneralControl>(&ctx));
        ctx.getSystem(App_FrameAnalysis::GetTarget())->setControl(std::make_unique<AppFrameAnalysisControl>(&ctx));
        ctx.getSystem(App_AiReference::GetTarget())->setControl(std::make_unique<App_AiReferenceControl>(&ctx));
    };
    parts.createUI = [](int& argc, char** argv, AppContext& context) -> std::unique_ptr<UI> {
        // HeadlessUI accepts a null facade and then binds nothing.
        return std::make_unique<HeadlessUI>(argc, argv, context.getAppToUI());
    };
    return parts;
}

}  // namespace vxai
