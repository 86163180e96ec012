#pragma once
// The event loop of a desktop benchmark: paints counted, bounded waits and
// the pause that lets the program finish what an action started.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

namespace vxai::bench {

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

// Runs the event loop until `done` (bounded: a broken build must not hang).
// The loop sleeps between events, as the program's does: a timer wakes it
// every few milliseconds to look at `done` (processEvents with a time limit
// returns at once when nothing is pending, and would spin a processor).
inline bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Lets the program finish what an action started (a second refresh, the scopes).
inline void Settle(std::chrono::milliseconds time = std::chrono::milliseconds(150)) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace vxai::bench
