/*
 * Reports the progress of long tasks to the application as messages and carries cancel requests
 * back to them. Each process has an id, which its messages carry, and a shared stop flag, which
 * the task polls; a registry maps ids to flags so that a cancel by id finds its process. The flag
 * only asks: nothing here interrupts a task. Processes come either as an object that ends with its
 * scope or as the single handle-less one behind the free functions.
 */
#include "app-context/context/LongRunningProcess.h"

#include "Core/ConcurrencyServices.h"
#include "Util/Log.h"

#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace vxai {
namespace {

constexpr const char* kProgressLabel = "Progress:";

// The stop tokens of the living processes, so that a Cancel arriving as a
// message finds its process; entries go when their process ends.
struct Registry {
    // Guards every member except the atomic `nextId`.
    std::mutex mutex;
    // Starts at 1, which leaves 0 free to mean no process in `freeId`.
    std::atomic<LongRunningProcessId> nextId{1};
    std::unordered_map<LongRunningProcessId, std::weak_ptr<std::atomic<bool>>> tokens;
    // The process of the handle-less functions.
    LongRunningProcessId freeId = 0;
    // A strong reference, since no object owns this flag and the map holds it only weakly.
    std::shared_ptr<std::atomic<bool>> freeStop;
    bool stopAll = false;  // LongRunningProcess::StopAll
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

LongRunningProcessId Register(const std::shared_ptr<std::atomic<bool>>& stop) {
    Registry& r = TheRegistry();
    const LongRunningProcessId id = r.nextId.fetch_add(1);
    std::lock_guard lock(r.mutex);
    r.tokens[id] = stop;
    // Checked under the same lock that adds the entry, so no process slips past StopAll: either
    // StopAll finds it in the map, or it finds `stopAll` set here.
    if (r.stopAll) stop->store(true);
    return id;
}

void Unregister(LongRunningProcessId id) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.tokens.erase(id);
}

void Post(std::any payload) { SendToAppAsync(Message{Target_App, std::move(payload)}, 0); }

void PostSpawn(LongRunningProcessId id, const std::string& title, const std::string& text, bool cancellable,
               bool indeterminate) {
    Post(msg::SpawnLongRunningProcess{title, text, cancellable, indeterminate, 0, 100, id});
}

void PostProgress(LongRunningProcessId id, const std::atomic<bool>& stop, float fraction) {
    // A stopped process sends no more progress, but its completion is still posted.
    if (stop.load()) return;
    Post(msg::UpdateLongRunningProcess{msg::UpdateLongRunningProcess::eProgress, ProgressPercent(fraction), id});
}

void PostComplete(LongRunningProcessId id) {
    Post(msg::UpdateLongRunningProcess{msg::UpdateLongRunningProcess::eComplete, 0, id});
}

}  // namespace

std::int32_t ProgressPercent(float fraction) {
    const float percent = fraction * 100.0f;
    // Adds just under a half and lets the cast cut off the fraction: 0.426 gives 42.6, then about
    // 43.1, so 43, and -0.426 gives -43. A full 0.5 would lift a percent of 0.49999997 to 1, as
    // the float sum rounds up. Nothing clamps to 100: 1.5 gives 150.
    const float rounded = percent >= 0.0f ? percent + 0.49999997f : percent - 0.49999997f;
    // A 0/0 report, an infinite or an absurd fraction still gives a number the
    // popup can show: NaN is no progress, the rest stops at the int32 range.
    if (std::isnan(rounded)) return 0;
    // The largest int32, 2147483647, has no exact float, so the test is against the next power of
    // two; casting a value beyond the range would be undefined.
    if (rounded >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (rounded <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(rounded);
}

LongRunningProcess::LongRunningProcess(const std::string& title, bool cancellable, const std::string& text)
    : _stop(std::make_shared<std::atomic<bool>>(false)) {
    _id = Register(_stop);
    try {
        PostSpawn(_id, title, text, cancellable, false);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the entry must be removed here.
        Unregister(_id);
        throw;
    }
}

std::unique_ptr<LongRunningProcess> LongRunningProcess::Create(const std::string& title) {
    return std::make_unique<LongRunningProcess>(title, true, kProgressLabel);
}

LongRunningProcess::~LongRunningProcess() {
    // From here on a cancel for this id finds nothing and is ignored.
    Unregister(_id);
    try {
        PostComplete(_id);
    } catch (const std::exception& e) {
        // Only before start-up installed the receiver: nobody shows a popup then.
        Log()->warn("Long-running process {} ended without a message receiver: {}", _id, e.what());
    }
}

void LongRunningProcess::update(float fraction) { PostProgress(_id, *_stop, fraction); }

// Leaves the process registered; the destructor posts a completion for the same id again.
void LongRunningProcess::complete() { PostComplete(_id); }

void LongRunningProcess::cancel() { _stop->store(true); }

bool LongRunningProcess::stopRequested() const { return _stop->load(); }

void LongRunningProcess::updateTitle(const std::string& title) {
    Post(msg::UpdateLongRunningProcessText{title, std::nullopt, _id});
}

void LongRunningProcess::updateTextLabel(const std::string& text) {
    Post(msg::UpdateLongRunningProcessText{std::nullopt, text, _id});
}

void LongRunningProcess::RequestStop(LongRunningProcessId id) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.tokens.find(id);
    // A cancel message can arrive after its process has ended, so an unknown id is no error.
    if (it == r.tokens.end()) return;
    if (auto stop = it->second.lock()) stop->store(true);
}

void LongRunningProcess::StopAll(bool on) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.stopAll = on;
    // Switching off only lets later processes start unstopped; flags already set stay set.
    if (!on) return;
    for (auto& [id, token] : r.tokens)
        if (auto stop = token.lock()) stop->store(true);
}

bool LongRunningProcess::AllStopped() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return r.stopAll;
}

void CreateLongRunningProcess(const std::string& title, bool cancellable, bool indeterminate) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    const LongRunningProcessId id = Register(stop);
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        // There is one handle-less process at a time: the new one takes over the slot, and a
        // cancel by the old id no longer finds anything.
        if (r.freeId) r.tokens.erase(r.freeId);
        r.freeId = id;
        r.freeStop = stop;
    }
    // Posted after the lock is released, so that code reached by the send can use the registry
    // without a deadlock.
    PostSpawn(id, title, kProgressLabel, cancellable, indeterminate);
}

namespace {
// The handle-less process, or none.
std::pair<LongRunningProcessId, std::shared_ptr<std::atomic<bool>>> FreeProcess() {
    Registry& r = TheRegistry();
    // Copies id and flag under one lock, so both belong to the same process even if another thread
    // is replacing it.
    std::lock_guard lock(r.mutex);
    return {r.freeId, r.freeStop};
}
}  // namespace

void UpdateLongRunningProcess(float fraction) {
    auto [id, stop] = FreeProcess();
    if (stop) PostProgress(id, *stop, fraction);
}

void CompleteLongRunningProcess() {
    auto [id, stop] = FreeProcess();
    if (stop) PostComplete(id);
}

void CancelLongRunningProcess() {
    auto [id, stop] = FreeProcess();
    // Sets the flag only; the task behind it still has to report its completion.
    if (stop) stop->store(true);
}

}  // namespace vxai
