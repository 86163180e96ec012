#pragma once
// The desktop application's dispatch handler. Every message is posted as an
// event to a receiver object on the main thread; there it is handed to the
// context at once (delay 0) or after a single-shot Qt timer of the sender's
// delay (precise below 2000 ms, coarse from 2000 ms on), so it is delivered
// on the main thread's event loop whichever thread sent it. Messages sent
// with delay 0 from one thread arrive in the order sent, after whatever the
// event loop had queued before. A delayed message never arrives before its
// delay has passed since it was sent.
//
// Pending messages belong to the receiver object: destroying the handler
// destroys them undelivered. The handler must be created on the main thread
// once a QCoreApplication exists; dispatchMessage may be called from any
// thread while the handler lives (the context's gate sees to that).

#include "app-context/context/AppSystem.h"

#include <Qt>

#include <memory>

namespace vxai {

class DispatchReceiver;

class V3DispatchHandler final : public DispatchHandlerBase {
public:
    // Precise timers below this delay, coarse ones from it on.
    static constexpr int kCoarseTimerFromMs = 2000;

    // A null context is a fatal assertion.
    explicit V3DispatchHandler(AppContextBase* ctx);
    ~V3DispatchHandler() override;

    void dispatchMessage(Message&& message, int delayMs) override;

    static Qt::TimerType TimerTypeForDelay(int delayMs);

private:
    AppContextBase* _ctx;
    std::unique_ptr<DispatchReceiver> _receiver;
};

}  // namespace vxai
