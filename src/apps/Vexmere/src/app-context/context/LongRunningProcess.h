#pragma once
// The tasks' side of the progress popup: open it, move its bar, change its
// title and label, close it, and learn that the user pressed Cancel. Every
// report is a message to the general system (Target_App), which hands it to
// the UI, so every operation may be called from any thread.
//
// Each process has its own id and its own stop token. The id travels in every
// payload, so the UI closes the popup only for the process that owns it and a
// Cancel reaches only that process: starting a second process neither clears
// a pending stop of the first nor lets the first's completion close the
// second's popup.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vxai {

using LongRunningProcessId = std::uint64_t;

namespace msg {

// Opens (or replaces) the progress popup.
struct SpawnLongRunningProcess {
    std::string title;
    std::string text;  // the label above the bar
    bool cancellable = true;
    bool indeterminate = false;  // a busy bar instead of minimum..maximum
    std::int32_t minimum = 0;
    std::int32_t maximum = 100;
    LongRunningProcessId processId = 0;
};

struct UpdateLongRunningProcess {
    enum Kind : std::int32_t { eProgress = 0, eCancel = 1, eComplete = 2 };
    std::int32_t kind = eProgress;
    std::int32_t value = 0;  // percent, for eProgress
    LongRunningProcessId processId = 0;
};

struct UpdateLongRunningProcessText {
    std::optional<std::string> title;
    std::optional<std::string> text;
    LongRunningProcessId processId = 0;
};

}  // namespace msg

// fraction x 100 rounded to the nearest integer, halves away from zero, in
// single precision; not clamped to 0..100 (1.2 gives 120). NaN gives 0, and
// what lies beyond the int32 range (infinities included) its nearest end.
std::int32_t ProgressPercent(float fraction);

class LongRunningProcess {
public:
    // Posts the spawn message (not indeterminate, 0..100).
    LongRunningProcess(const std::string& title, bool cancellable, const std::string& text);
    // A cancellable process labelled "Progress:".
    static std::unique_ptr<LongRunningProcess> Create(const std::string& title);
    // Posts the completion message (again, when complete() was called).
    // Dropped silently when the message receiver is not installed.
    ~LongRunningProcess();

    LongRunningProcess(const LongRunningProcess&) = delete;
    LongRunningProcess& operator=(const LongRunningProcess&) = delete;

    LongRunningProcessId id() const { return _id; }
    // Posts the progress unless a stop was requested.
    void update(float fraction);
    void complete();
    void cancel();
    bool stopRequested() const;
    void updateTitle(const std::string& title);
    void updateTextLabel(const std::string& text);

    // The Cancel button's request for the process `id` (main thread, from the
    // general system's handler). Unknown or finished ids are ignored.
    static void RequestStop(LongRunningProcessId id);

    // While on, every living process is stopped and every new one starts
    // stopped, whatever made it (the handle-less ones too): the application
    // turns it on to quit while long tasks run, and off once they have
    // returned. Any thread.
    static void StopAll(bool on);
    // Whether StopAll is on: the application is quitting. Any thread.
    static bool AllStopped();

private:
    LongRunningProcessId _id;
    std::shared_ptr<std::atomic<bool>> _stop;
};

// For code without a handle: one process at a time, the latest created here.
// Creating one does not touch processes made with the class above.
void CreateLongRunningProcess(const std::string& title, bool cancellable, bool indeterminate);
void UpdateLongRunningProcess(float fraction);
void CompleteLongRunningProcess();
void CancelLongRunningProcess();

}  // namespace vxai
