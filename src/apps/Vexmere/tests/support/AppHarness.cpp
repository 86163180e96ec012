/*
 * Builds an application context for tests, with fakes or the real parts for its systems as the
 * options ask. By default messages wait in a queue until a test drains it; only then do they reach
 * a system, where a fake stores them for inspection. Calls on UI channels, message boxes and
 * player requests are recorded as well. Construction follows a fixed order: systems, dispatch
 * handler, UI, controls and finally initialization, which receives the GPU context and LUT cache.
 */
#include "AppHarness.h"

#include "app-context/analysis/App_FrameAnalysis.h"
#include "app-context/analysis/AppFrameAnalysisControl.h"
#include "app-context/general/AppGeneral.h"
#include "app-context/grading/App_Grading.h"
#include "app-context/general/AppGeneralControl.h"
#include "ui/shell/dispatch/V3DispatchHandler.h"
#include "app-context/context/UIState.h"
#include "project-state/ProjectState.h"

#include "Core/LUTCache.h"
#include "GPU/Context.h"
#include "Util/Assert.h"

#include <functional>

namespace vxai::testing {

// ---- ChannelRecorder ----

void ChannelRecorder::recordAll(AppToUI& facade, bool dialogsOpen) {
// The macro argument serves as both text and member name, so a recorded name always matches its
// channel. The second macro skips its channels unless dialogs are open.
#define VXAI_RECORD_ONE(channel) record(#channel, facade.channel);
#define VXAI_RECORD_OPEN(channel) \
    if (dialogsOpen) record(#channel, facade.channel);
    VXAI_APPTOUI_CHANNELS_BY_KIND(VXAI_RECORD_ONE, VXAI_RECORD_OPEN)
#undef VXAI_RECORD_OPEN
#undef VXAI_RECORD_ONE
}

void ChannelRecorder::bindDefaults(AppToUI& facade, bool dialogsOpen) {
#define VXAI_BIND_ONE(channel) bindDefault(#channel, facade.channel);
#define VXAI_BIND_OPEN(channel) \
    if (dialogsOpen) bindDefault(#channel, facade.channel);
    VXAI_APPTOUI_CHANNELS_BY_KIND(VXAI_BIND_ONE, VXAI_BIND_OPEN)
#undef VXAI_BIND_OPEN
#undef VXAI_BIND_ONE
}

// ---- FakeSystem ----

bool FakeSystem::doProcessMessage(Message&& message) {
    _messages.push_back(std::move(message));
    // The message has been moved from by now, so the hook is given the stored one.
    if (_hook) _hook(_messages.back());
    return true;
}

std::vector<std::type_index> FakeSystem::payloadTypes() const {
    std::vector<std::type_index> types;
    // A message with an empty payload is listed as the type void.
    for (const Message& m : _messages) types.emplace_back(m.payload.type());
    return types;
}

// ---- ScriptedUI ----

ScriptedUI::~ScriptedUI() {
    if (_onDestroy) _onDestroy();
}

// A scripted exec function takes precedence over the fixed exit code.
int ScriptedUI::exec() { return _exec ? _exec() : _exitCode; }

void PressScriptedButton(const MessageBoxPars& pars, std::deque<std::string>& presses) {
    // Boxes without custom buttons return here and leave the scripted presses for a later box.
    if (pars.buttonMode != 1 || !pars.buttons || pars.buttons->empty()) return;  // the default OK
    // With no press scripted, the first button is taken.
    const MessageBoxButton* pressed = &pars.buttons->front();
    if (!presses.empty()) {
        const std::string label = presses.front();
        presses.pop_front();
        pressed = nullptr;
        // The search does not stop at a match, so among buttons with the same label the last one
        // is pressed. A label that is not in the box fails the assertion.
        for (const MessageBoxButton& b : *pars.buttons)
            if (b.label == label) pressed = &b;
        VXAI_ASSERT_MSG(pressed, "scripted button \"{}\" is not in the box \"{}\"", label, pars.title);
    }
    if (pressed->callback) {
        auto callback = pressed->callback;  // a copy runs, as in the real box
        callback();
    }
}

void ScriptedUI::showMessageBox(const MessageBoxPars& pars) {
    // Recorded before the press, so a box opened by the callback is listed after this one. That
    // inner box takes the next scripted press, as the current one is already removed.
    _shown.push_back(pars);
    PressScriptedButton(pars, _presses);
}

// ---- QueueingDispatchHandler ----

void QueueingDispatchHandler::dispatchMessage(Message&& message, int delayMs) {
    // The hook is copied under the lock but runs without it, so it may itself dispatch or ask for
    // the size. It runs on the sending thread before the message is queued; state it shares with
    // the test needs its own lock.
    std::function<void(const Message&)> hook;
    {
        std::lock_guard lock(_mutex);
        hook = _hook;
    }
    if (hook) hook(message);
    std::lock_guard lock(_mutex);
    _queue.push_back({std::move(message), delayMs});
}

void QueueingDispatchHandler::onDispatch(std::function<void(const Message&)> hook) {
    std::lock_guard lock(_mutex);
    _hook = std::move(hook);
}

std::vector<QueueingDispatchHandler::Queued> QueueingDispatchHandler::takeAll() {
    std::lock_guard lock(_mutex);
    // Takes the whole queue and leaves it empty in one locked step, so messages sent during
    // delivery form a new batch.
    return std::exchange(_queue, {});
}

std::size_t QueueingDispatchHandler::size() const {
    std::lock_guard lock(_mutex);
    return _queue.size();
}

// ---- TestAppContext ----

namespace {
// The process-wide receiver can be installed once per process; tests make
// many contexts, so it forwards to the newest one's receiver.
struct ReceiverSwitch {
    std::mutex mutex;
    MessageReceiver current;
    bool installed = false;
};

ReceiverSwitch& TheSwitch() {
    static ReceiverSwitch s;
    return s;
}
}  // namespace

void TestAppContext::installMessageReceiver(MessageReceiver receiver) {
    ReceiverSwitch& s = TheSwitch();
    std::unique_lock lock(s.mutex);
    // Every call replaces the receiver, but only the first goes on to install the forwarding
    // function.
    s.current = std::move(receiver);
    if (s.installed) return;
    s.installed = true;
    // The flag is already set, so a second caller returns early. The lock is released first
    // because the forwarding function takes the same mutex.
    lock.unlock();
    InitializeConcurrencyServices([](Message&& message, int delayMs) {
        ReceiverSwitch& sw = TheSwitch();
        MessageReceiver receiver;
        {
            std::lock_guard l(sw.mutex);
            // Calling a copy outside the lock lets the receiver send further messages or install
            // another receiver.
            receiver = sw.current;
        }
        receiver(std::move(message), delayMs);  // empty: std::bad_function_call, as before start-up
    });
}

std::unique_ptr<RenderController> TestAppContext::createRenderController() {
    if (_realRenderController) return AppContext::createRenderController();
    return std::make_unique<FakeRenderController>();
}

FakeRenderController* TestAppContext::fakeRenderController() const {
    // Null when the real render controller is in use.
    return dynamic_cast<FakeRenderController*>(getRenderController());
}

// ---- AppHarness ----

AppHarness::Options AppHarness::RealDesktop(bool analysis) {
    // Nothing is initialized here, so the caller does that itself. With Qt dispatch there is no
    // queue: draining and the send hook assert, and the pending count is zero.
    Options o;
    o.qtDispatch = true;
    o.initialize = false;
    o.registerPlayer = [](AppContext* ctx) { return App_Player::Register(ctx); };
    o.realGeneral = true;
    o.realRenderController = true;
    o.realAnalysis = analysis;
    return o;
}

std::string AppHarness::addActiveShot(Shot shot, const std::filesystem::path& clip) {
    ProjectState& project = _context->getProjectState();
    const std::string asset = shot.assetUUID.value_or("asset");
    shot.assetUUID = asset;
    // An asset already stored under this id stays as it is. Two calls with shots that name no
    // asset both use "asset", so the second shot also gets the first clip.
    project.assets.emplace(asset, Asset(asset, clip));
    project.appendSceneWithNewShots({std::move(shot)});
    if (facade().rebuildTimelineFn.isBound()) facade().rebuildTimelineFn();
    // The shot was moved into the project, so its id is read back from there.
    const std::string uuid = project.timeline.scenes.back().shots.back().uuid;
    _context->getUIState().timeline.activeShotUuid = uuid;
    return uuid;
}

AppHarness::AppHarness(Options options) : _context(std::make_unique<TestAppContext>()) {
    // Set before initialization, since the choice is read when the context creates its render
    // controller.
    if (options.realRenderController) _context->useRealRenderController();
    if (options.fakeSystems) {
        // Each target takes the first branch that fits and otherwise gets a plain fake. Asking for
        // the real general system also makes grading real, so system() asserts for both targets.
        for (Target t : {Target_Player, Target_Grading, Target_App, Target_FrameAnalysis, Target_UI,
                         Target_ImportExport, Target_AiRef}) {
            if (t == Target_Player && options.registerPlayer)
                options.registerPlayer(_context.get());
            else if (t == Target_Player) {
                auto player = std::make_unique<FakePlayer>();
                player->onRequest([this](UpdateRequest request) {
                    _recorder.note("player.requestUpdate", std::tuple<int>(static_cast<int>(request)));
                });
                _context->registerSystem(std::move(player));
            }
            else if (t == Target_App && options.realGeneral)
                AppGeneral::Register(_context.get());
            else if (t == Target_Grading && options.realGeneral)
                App_Grading::Register(_context.get());
            else if (t == Target_FrameAnalysis && options.realAnalysis)
                App_FrameAnalysis::Register(_context.get());
            else if (t == Target_UI && options.appToUI)
                AppToUI::Register(_context.get());
            else
                _context->registerSystem(std::make_unique<FakeSystem>(t));
        }
    }
    if (options.qtDispatch) {
        _context->setDispatchHandler(std::make_unique<V3DispatchHandler>(_context.get()));
    } else {
        auto queue = std::make_unique<QueueingDispatchHandler>();
        // The plain pointer is taken before ownership passes to the context, and is used only to
        // reach the queue.
        _queue = queue.get();
        _context->setDispatchHandler(std::move(queue));
    }
    _context->setUI(std::make_unique<ScriptedUI>());
    if (options.realGeneral) {
        auto control = options.makeGeneralControl ? options.makeGeneralControl(_context.get())
                                                  : std::make_unique<AppGeneralControl>(_context.get());
        _context->getSystem(Target_App)->setControl(std::move(control));
    }
    if (options.realAnalysis && options.fakeSystems)
        _context->getSystem(Target_FrameAnalysis)->setControl(std::make_unique<AppFrameAnalysisControl>(_context.get()));
    if (options.initialize) {
        std::unique_ptr<gpu::Context> gpuContext;
        // With a GPU requested, the cache built below replaces the one made here.
        std::unique_ptr<LUTCache> lutCache = options.makeLutCache ? options.makeLutCache() : nullptr;
        if (options.gpu) {
            auto created = gpu::Context::create();
            VXAI_ASSERT_MSG(created, "the harness could not create a GPU context");
            gpuContext = std::make_unique<gpu::Context>(std::move(*created));
            std::vector<LUTCache::CachedDirectoryEntry> entries;
            if (!options.lookFolder.empty()) {
                auto found = GetLUTCacheEntries(options.lookFolder);
                VXAI_ASSERT_MSG(found, "the harness's look folder cannot be read");
                entries = std::move(*found);
            }
            // The cache is given the context object itself, which lives on the heap. Moving the
            // owning pointer into initialize() does not change its address. With no look folder
            // the entry list is empty.
            lutCache = std::make_unique<LUTCache>(*gpuContext, std::span<const LUTCache::CachedDirectoryEntry>(entries),
                                                  false);
        }
        const bool ok = _context->initialize(std::move(gpuContext), std::move(lutCache));
        VXAI_ASSERT_MSG(ok, "the harness's context failed to initialise");
    }
}

AppHarness::~AppHarness() = default;

AppToUI& AppHarness::facade() {
    AppToUI* facade = _context->getAppToUI();
    VXAI_ASSERT_MSG(facade != nullptr, "the harness holds no UI facade");
    return *facade;
}

FakeSystem& AppHarness::system(Target target) {
    // The cast gives null both for a missing system and for a real one, so one assertion covers
    // the two cases.
    auto* fake = dynamic_cast<FakeSystem*>(_context->getSystem(target));
    VXAI_ASSERT_MSG(fake, "no fake system under {}", to_string(target));
    return *fake;
}

AppGeneralControl& AppHarness::general() {
    auto* control = dynamic_cast<AppGeneralControl*>(_context->getSystem(Target_App)->getControl());
    VXAI_ASSERT_MSG(control, "the harness holds no general controller");
    return *control;
}

FakePlayer& AppHarness::player() {
    auto* player = dynamic_cast<FakePlayer*>(_context->getSystem(Target_Player));
    VXAI_ASSERT_MSG(player, "no player stand-in under Target_Player");
    return *player;
}

bool FakePlayer::doProcessMessage(Message&& message) {
    _messages.push_back(std::move(message));
    return true;
}

void FakePlayer::requestUpdate(UpdateRequest request) {
    _requests.push_back(request);
    if (_hook) _hook(request);
}

ScriptedUI& AppHarness::ui() {
    auto* ui = dynamic_cast<ScriptedUI*>(_context->getUI());
    VXAI_ASSERT(ui);
    return *ui;
}

std::size_t AppHarness::drainBus() {
    VXAI_ASSERT_MSG(_queue, "drainBus needs the queueing dispatch handler");
    std::size_t delivered = 0;
    // Repeats until a batch comes back empty, so replies are delivered too. If A's handler sends
    // B, the batches are A, then B, then none, and the result is 2. Messages from pool threads
    // that arrive later need another call.
    for (auto batch = _queue->takeAll(); !batch.empty(); batch = _queue->takeAll()) {
        for (auto& queued : batch) {
            // The stored delay is not waited for; messages go out at once in the order they were
            // queued.
            _context->dispatchMessage(std::move(queued.message));
            ++delivered;
        }
    }
    return delivered;
}

std::size_t AppHarness::pendingMessages() const { return _queue ? _queue->size() : 0; }

void AppHarness::onSend(std::function<void(const Message&)> hook) {
    VXAI_ASSERT_MSG(_queue != nullptr, "onSend needs the queue dispatch");
    // Replaces any earlier hook, as the queue holds just one.
    _queue->onDispatch(std::move(hook));
}

std::vector<std::string> ChannelRecorder::callNames() const {
    std::vector<std::string> names;
    // Names appear in call order, with one entry per call, so repeated calls show up as repeats.
    for (const ChannelCall& c : _calls) names.push_back(c.channel);
    return names;
}

}  // namespace vxai::testing
