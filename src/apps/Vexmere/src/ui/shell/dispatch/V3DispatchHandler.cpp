#include "ui/shell/dispatch/V3DispatchHandler.h"

#include "Util/Assert.h"
#include "Util/Log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
// Qt is not built with ThreadSanitizer, so the hand-over of a posted event
// from the sender to the main thread is invisible to it; say it explicitly.
#define VXAI_HANDOVER_RELEASE(p) __tsan_release(p)
#define VXAI_HANDOVER_ACQUIRE(p) __tsan_acquire(p)
#else
#define VXAI_HANDOVER_RELEASE(p) ((void)(p))
#define VXAI_HANDOVER_ACQUIRE(p) ((void)(p))
#endif

namespace vxai {

namespace {

const QEvent::Type kMessageEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

struct MessageEvent final : QEvent {
    MessageEvent(Message&& m, int delay) : QEvent(kMessageEventType), message(std::move(m)), delayMs(delay) {}
    Message message;
    int delayMs;
};

}  // namespace

// Lives on the main thread; Qt deletes each posted event after event() ran,
// and the pending ones when the receiver dies.
class DispatchReceiver final : public QObject {
public:
    explicit DispatchReceiver(AppContextBase* ctx) : _ctx(ctx) {}

    bool event(QEvent* e) override {
        VXAI_HANDOVER_ACQUIRE(e);  // before the first read of a posted message event
        if (e->type() != kMessageEventType) return QObject::event(e);
        auto* m = static_cast<MessageEvent*>(e);
        if (m->delayMs <= 0) {
            _ctx->dispatchMessage(std::move(m->message));
            return true;
        }
        // The timer copies its functor, and a payload is moved, never copied:
        // the functor holds the message behind a shared pointer. Timers are
        // children of the receiver and die with it.
        auto held = std::make_shared<Message>(std::move(m->message));
        QTimer::singleShot(m->delayMs, V3DispatchHandler::TimerTypeForDelay(m->delayMs), this,
                           [ctx = _ctx, held] { ctx->dispatchMessage(std::move(*held)); });
        return true;
    }

private:
    AppContextBase* _ctx;
};

V3DispatchHandler::V3DispatchHandler(AppContextBase* ctx) : _ctx(ctx) {
    VXAI_ASSERT(_ctx);
    _receiver = std::make_unique<DispatchReceiver>(_ctx);
}

V3DispatchHandler::~V3DispatchHandler() = default;

Qt::TimerType V3DispatchHandler::TimerTypeForDelay(int delayMs) {
    return delayMs < kCoarseTimerFromMs ? Qt::PreciseTimer : Qt::CoarseTimer;
}

void V3DispatchHandler::dispatchMessage(Message&& message, int delayMs) {
    if (!QCoreApplication::instance()) {
        Log()->error("Message for {} dropped: no application object", to_string(message.target));
        return;
    }
    auto* event = new MessageEvent(std::move(message), delayMs);
    VXAI_HANDOVER_RELEASE(event);
    QCoreApplication::postEvent(_receiver.get(), event);
}

}  // namespace vxai
