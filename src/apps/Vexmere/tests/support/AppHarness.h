#pragma once
// The test harness of the desktop application's core. Every application test
// builds on it; keep stand-ins here rather than in the test folders.
//
//   #include "AppHarness.h"
//   using namespace vxai::testing;
//
//   AppHarness h;                          // context + six FakeSystems, the real AppToUI, ScriptedUI, initialised
//   vxai::SendToAppAsync({vxai::Target_App, MyPayload{}}, 0);
//   h.drainBus();                          // delivers every queued message, in order, on this thread
//   EXPECT_EQ(h.system(vxai::Target_App).payloadTypes(), std::vector<std::type_index>{typeid(MyPayload)});
//
// What it holds:
// - TestAppContext: a real vxai::AppContext. Many may exist one after another
//   in one test program: the process-wide message receiver is installed once
//   and then switched to the newest context; the thread pool is drained (and
//   renewed) when a context dies, as in the program. Its render controller is
//   a FakeRenderController.
// - FakeSystem: an AppSystem for any target that keeps every message it is
//   given (payload included), can run a hook per message and can be told to
//   fail initialize(). FakePlayer (an App_Player) is the one under
//   Target_Player: it records the controller's requestUpdate calls.
// - ScriptedUI: the UI object. exec() runs the function set with onExec (or
//   returns the set exit code); showMessageBox records each box and presses
//   the scripted buttons by label (pressButton), or the first button / OK.
// - Dispatch: by default a QueueingDispatchHandler keeps messages (any thread
//   may send) until drainBus() delivers them; messages queued while draining
//   are delivered by the same call. With Options::qtDispatch the real
//   V3DispatchHandler is installed instead; the test then needs a
//   QCoreApplication and runs its event loop.
// - The UI facade: a real AppToUI under Target_UI (facade()), unless
//   Options::appToUI is false (a FakeSystem then stands there).
// - Options::realGeneral puts the real general system and its controller
//   under Target_App (and the real grading system under Target_Grading), for
//   tests of the controller's behaviour; Options::makeGeneralControl puts a
//   controller the test makes there. Options::realAnalysis puts the real
//   frame-analysis system under Target_FrameAnalysis.
// - ChannelRecorder: records every call of the UI facade's channels in order,
//   by channel name, with its arguments; bound functions answer from scripted
//   values (answer) or with a default value. Point it at a facade's channels
//   with VXAI_RECORD_CHANNEL(recorder, facade, channelName).

#include "app-context/context/AppContext.h"
#include "app-context/general/AppGeneralControl.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/render/RenderController.h"
#include "app-context/context/UI.h"
#include "app-context/player/App_Player.h"

#include "Util/Observer.h"

#include <any>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <typeindex>
#include <vector>

namespace vxai::testing {

class FakeSystem : public AppSystem {
public:
    explicit FakeSystem(Target target) : AppSystem(target) {}

    bool doProcessMessage(Message&& message) override;
    void shutdown() override { ++_shutdownCalls; }
    bool initialize() override {
        ++_initializeCalls;
        return _initializeResult;
    }

    void failInitialize() { _initializeResult = false; }
    // Runs for every message after it was recorded, on the delivering thread.
    void onMessage(std::function<void(const Message&)> hook) { _hook = std::move(hook); }

    const std::vector<Message>& messages() const { return _messages; }
    std::vector<std::type_index> payloadTypes() const;
    int initializeCalls() const { return _initializeCalls; }
    int shutdownCalls() const { return _shutdownCalls; }
    void clear() { _messages.clear(); }

private:
    std::vector<Message> _messages;
    std::function<void(const Message&)> _hook;
    bool _initializeResult = true;
    int _initializeCalls = 0;
    int _shutdownCalls = 0;
};

// The player stand-in: an App_Player that never builds its player state,
// keeps the messages it is given and records every requestUpdate (the
// harness also notes each one in its ChannelRecorder, as the call
// "player.requestUpdate" with a std::tuple<int>, between the channel calls).
class FakePlayer final : public App_Player {
public:
    bool doProcessMessage(Message&& message) override;
    bool initialize() override {
        ++_initializeCalls;
        return true;
    }
    void shutdown() override {}
    void requestUpdate(UpdateRequest request) override;
    int initializeCalls() const { return _initializeCalls; }

    void onRequest(std::function<void(UpdateRequest)> hook) { _hook = std::move(hook); }
    const std::vector<UpdateRequest>& requests() const { return _requests; }
    const std::vector<Message>& messages() const { return _messages; }
    void clear() {
        _requests.clear();
        _messages.clear();
    }

private:
    std::vector<UpdateRequest> _requests;
    std::vector<Message> _messages;
    std::function<void(UpdateRequest)> _hook;
    int _initializeCalls = 0;
};

// Renders nothing: every shot request answers "no image yet", or what
// shotImageAnswer gives when a test sets it. Records the requests it is given.
class FakeRenderController final : public RenderController {
public:
    struct ShotRequest {
        std::string shotUuid;
        glm::ivec2 size;
        std::optional<CDLValue> cdlOverride;
    };
    struct TileRequest {
        std::string shotUuid;
        int variation;
        int index;  // -1 for the look-building popup's tiles
        CDLValue cdl;
        int generation;
        bool hasSource;  // the popup's frame was still there
    };

    std::shared_ptr<const RawImage> requestShotImage(const Shot& shot, glm::ivec2 size,
                                                     const std::optional<CDLValue>& cdlOverride) override {
        shotRequests.push_back({shot.uuid, size, cdlOverride});
        return shotImageAnswer ? shotImageAnswer(shot.uuid) : nullptr;
    }
    void cacheRenderedShotImage(const std::string& shotUuid, const std::any&) override {
        handedBack.push_back(shotUuid);
    }
    std::optional<gpu::Texture> readShotSourceFrame(const Shot&, const ProjectState&, glm::ivec2) override {
        return std::nullopt;
    }
    void requestColorTunePreviewImage(std::weak_ptr<const gpu::Texture> source, int variation, int index,
                                      const ProjectState&, const Shot& shot, const CDLValue& cdl,
                                      int generation) override {
        colorTuneTiles.push_back({shot.uuid, variation, index, cdl, generation, !source.expired()});
    }
    void requestChromaloomPreviewImage(std::weak_ptr<const gpu::Texture> source, int variation, const ProjectState&,
                                       const Shot& shot, const CDLValue& cdl, const CMParams&,
                                       int generation) override {
        chromaloomTiles.push_back({shot.uuid, variation, -1, cdl, generation, !source.expired()});
    }
    void requestAiRefPreviewImage(const RefData&, std::uint64_t ticket) override {
        ++aiRefPreviews;
        aiRefPreviewTickets.push_back(ticket);
    }

    std::vector<ShotRequest> shotRequests;
    std::function<std::shared_ptr<const RawImage>(const std::string& shotUuid)> shotImageAnswer;
    std::vector<std::string> handedBack;
    std::vector<TileRequest> colorTuneTiles;
    std::vector<TileRequest> chromaloomTiles;
    int aiRefPreviews = 0;
    std::vector<std::uint64_t> aiRefPreviewTickets;
};

// Presses a button of a message box as a user would: the next scripted label
// of `presses` (taken from the front; fatal when the box has no such button),
// else the first button; runs a copy of its callback. Boxes without custom
// buttons (the toolkit's OK) take nothing from `presses`.
void PressScriptedButton(const MessageBoxPars& pars, std::deque<std::string>& presses);

class ScriptedUI final : public UI {
public:
    ~ScriptedUI() override;
    int exec() override;
    void updateAll() override {}
    void showMessageBox(const MessageBoxPars& pars) override;
    void openUrl(const std::string& url) override { _openedUrls.push_back(url); }
    const std::vector<std::string>& openedUrls() const { return _openedUrls; }

    void onExec(std::function<int()> fn) { _exec = std::move(fn); }
    void setExitCode(int code) { _exitCode = code; }
    // The label to press in the next box with buttons; boxes without a
    // scripted answer press their first button.
    void pressButton(std::string label) { _presses.push_back(std::move(label)); }
    const std::vector<MessageBoxPars>& shownBoxes() const { return _shown; }
    // Called from the destructor (the order tests of the context use it).
    void onDestroy(std::function<void()> fn) { _onDestroy = std::move(fn); }

private:
    std::function<int()> _exec;
    std::function<void()> _onDestroy;
    int _exitCode = 0;
    std::deque<std::string> _presses;
    std::vector<MessageBoxPars> _shown;
    std::vector<std::string> _openedUrls;
};

// Keeps every message until the test takes them. Thread-safe.
class QueueingDispatchHandler final : public DispatchHandlerBase {
public:
    struct Queued {
        Message message;
        int delayMs;
    };
    void dispatchMessage(Message&& message, int delayMs) override;
    // Runs on the sender's thread for every message, before it is queued
    // (a test reacts there to a task's progress while the task waits).
    void onDispatch(std::function<void(const Message&)> hook);
    std::vector<Queued> takeAll();
    std::size_t size() const;

private:
    mutable std::mutex _mutex;
    std::vector<Queued> _queue;
    std::function<void(const Message&)> _hook;
};

class TestAppContext : public AppContext {
public:
    TestAppContext() = default;
    // The fake render controller (null when the real one was asked for).
    FakeRenderController* fakeRenderController() const;
    // The real render controller in place of the fake, from the next initialize.
    void useRealRenderController() { _realRenderController = true; }

protected:
    void installMessageReceiver(MessageReceiver receiver) override;
    std::unique_ptr<RenderController> createRenderController() override;

private:
    bool _realRenderController = false;
};

// A recorded channel call: the channel's name and its arguments as a tuple of
// their decayed types (std::tuple<std::string, int> for (const std::string&, int)).
struct ChannelCall {
    std::string channel;
    std::any args;
};

class ChannelRecorder {
public:
    template <typename... Args>
    void record(const std::string& name, const Observable<Args...>& channel) {
        _subscriptions.push_back(
            channel.subscribe([this, name](Args... args) { push(name, argsTuple<Args...>(args...)); }));
    }

    template <typename R, typename... Args>
    void record(const std::string& name, const LateBoundFn<R, Args...>& channel) {
        _defaults.erase(name);  // a stand-in of bindDefaults gives way
        _subscriptions.push_back(channel.bind([this, name](Args... args) -> R {
            push(name, argsTuple<Args...>(args...));
            if constexpr (!std::is_void_v<R>) {
                auto& queue = _answers[name];
                if (queue.empty()) return R{};
                std::any next = std::move(queue.front());
                queue.pop_front();
                return std::any_cast<R>(next);
            }
        }));
    }

    // The next call of the bound function `name` returns `value` (of its exact result type).
    template <typename R>
    void answer(const std::string& name, R value) {
        _answers[name].push_back(std::move(value));
    }

    // Binds every answering channel of `facade` that is still unbound to a
    // stand-in that answers with a default value and records nothing, so that
    // refreshes a test does not look at can run; a later record() of such a
    // channel replaces its stand-in. Call it after the test's own bindings.
    // With `dialogsOpen` false, the channels of popups and dialogs
    // (AppToUI::IsBoundWhileOpen) stay unbound, as when every one is closed.
    void bindDefaults(AppToUI& facade, bool dialogsOpen = true);

    // Notes a call that is not a facade channel (the player's requests) in
    // the same sequence.
    void note(const std::string& name, std::any args) { push(name, std::move(args)); }

    const std::vector<ChannelCall>& calls() const { return _calls; }
    std::vector<std::string> callNames() const;
    template <typename... Args>
    std::tuple<Args...> argsOf(std::size_t index) const {
        return std::any_cast<std::tuple<Args...>>(_calls.at(index).args);
    }
    void clear() { _calls.clear(); }
    void stop() { _subscriptions.clear(); }

    // Records every channel of `facade` (VXAI_APPTOUI_CHANNELS), so that a
    // controller under test may call any of them; `dialogsOpen` as for bindDefaults.
    void recordAll(AppToUI& facade, bool dialogsOpen = true);

private:
    void push(const std::string& name, std::any args) { _calls.push_back({name, std::move(args)}); }

    template <typename... Args>
    void bindDefault(const std::string&, const Observable<Args...>&) {}
    template <typename R, typename... Args>
    void bindDefault(const std::string& name, const LateBoundFn<R, Args...>& channel) {
        if (channel.isBound()) return;
        _defaults[name] = channel.bind([](Args...) -> R {
            if constexpr (!std::is_void_v<R>) return R{};
        });
    }
    // The arguments as a tuple; a call with an argument that cannot be copied
    // is recorded without its arguments.
    template <typename... Args, typename... Given>
    static std::any argsTuple(Given&&... given) {
        if constexpr ((std::is_copy_constructible_v<std::decay_t<Args>> && ...))
            return std::tuple<std::decay_t<Args>...>(given...);
        else
            return std::any();
    }

    std::vector<ChannelCall> _calls;
    std::map<std::string, std::deque<std::any>> _answers;
    std::vector<std::unique_ptr<Subscription>> _subscriptions;
    std::map<std::string, std::unique_ptr<Subscription>> _defaults;
};

#define VXAI_RECORD_CHANNEL(recorder, facade, channel) (recorder).record(#channel, (facade).channel)

class AppHarness {
public:
    struct Options {
        bool fakeSystems = true;  // one FakeSystem per target 0..6 (see appToUI)
        bool appToUI = true;      // with fakeSystems: the real facade under Target_UI
        bool initialize = true;   // call initialize (with no GPU context and no LUT cache)
        bool qtDispatch = false;  // the real Qt dispatch handler in place of the queue
        // With fakeSystems: registers the system under Target_Player in place
        // of the FakePlayer (the real player's Register, for example).
        std::function<bool(AppContext*)> registerPlayer = nullptr;
        // The real general system (AppGeneral with the controller that
        // makeGeneralControl returns, an AppGeneralControl when unset) under
        // Target_App and the real grading system under Target_Grading, in
        // place of their fakes.
        bool realGeneral = false;
        std::function<std::unique_ptr<AppGeneralControl>(AppContext*)> makeGeneralControl = nullptr;
        // Initialise with a GPU context (the CPU backend) and a LUT cache over
        // `lookFolder` (empty when none is given).
        bool gpu = false;
        std::filesystem::path lookFolder = {};
        // Without gpu: the LUT cache the context is initialised with (none
        // when unset). The cache's GPU context must outlive the harness.
        std::function<std::unique_ptr<LUTCache>()> makeLutCache = nullptr;
        // The real render controller (over the context's GPU context and LUT
        // cache) in place of the FakeRenderController.
        bool realRenderController = false;
        // The real frame-analysis system (matches, frame searches) with its
        // controller under Target_FrameAnalysis, in place of its fake.
        bool realAnalysis = false;
    };

    AppHarness() : AppHarness(Options{}) {}
    explicit AppHarness(Options options);
    // The desktop application's own systems behind a real window: the real
    // general, grading, render-controller and player systems over the Qt
    // dispatch, the frame-analysis system too with `analysis`, not
    // initialised (the caller gives the context its GPU context and LUT cache).
    static Options RealDesktop(bool analysis);

    // Puts `shot`, of the media `clip` (under the asset id the shot names),
    // on the timeline in a scene of its own, lists it as an import does and
    // makes it the active shot; its UUID.
    std::string addActiveShot(Shot shot, const std::filesystem::path& clip);
    ~AppHarness();

    TestAppContext& context() { return *_context; }
    // The general controller (fatal without Options::realGeneral).
    AppGeneralControl& general();
    // The fake registered under `target` (fatal when it is not a FakeSystem).
    FakeSystem& system(Target target);
    FakePlayer& player();
    ScriptedUI& ui();
    ChannelRecorder& recorder() { return _recorder; }
    // The facade under Target_UI (fatal when there is none).
    AppToUI& facade();

    // Delivers every queued message to the context on this thread, in the
    // order sent (delays are not waited for), including those sent while
    // draining; returns how many were delivered. Queue dispatch only.
    std::size_t drainBus();
    std::size_t pendingMessages() const;
    // See QueueingDispatchHandler::onDispatch. Queue dispatch only.
    void onSend(std::function<void(const Message&)> hook);

private:
    ChannelRecorder _recorder;
    std::unique_ptr<TestAppContext> _context;
    QueueingDispatchHandler* _queue = nullptr;
};

}  // namespace vxai::testing
