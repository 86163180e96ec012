#include "app-util/TerminationSignals.h"

#include "Util/Log.h"

#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vxai {

namespace {

// The pipe's ends: the handler writes, the main thread reads.
int g_signalPipe[2] = {-1, -1};

extern "C" void TerminationHandler(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // Only async-signal-safe calls here; a full pipe drops the byte (one is enough).
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &number, 1);
    errno = saved;
}

}  // namespace

bool InstallTerminationSignalHandler() {
    if (g_signalPipe[0] >= 0) return true;
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_signalPipe[0] = g_signalPipe[1] = -1;
        return false;
    }
    struct sigaction action {};
    action.sa_handler = TerminationHandler;
    // The second signal finds the default action again and ends the process.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
    return true;
}

void WatchTerminationSignals(QObject* context, std::function<void(int)> onSignal) {
    if (g_signalPipe[0] < 0 || !context) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [onSignal = std::move(onSignal)] {
        unsigned char number = 0;
        while (::read(g_signalPipe[0], &number, 1) == 1) {
            try {
                onSignal(number);
            } catch (const std::exception& e) {
                Log()->error("Handling signal {} failed: {}", int(number), e.what());
            }
        }
    });
}

}  // namespace vxai
