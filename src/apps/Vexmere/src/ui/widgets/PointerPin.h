#pragma once
// Holding the system pointer at one place during an endless drag.
//
// The pin moves the pointer with QCursor::setPos and reads it back. On X11
// (xcb) the warp takes, so every mouse move reports only the movement since
// the last warp. Where a warp does not take (the offscreen platform, Wayland)
// the read-back differs from the target, and the drag instead adds up its
// movement event by event. Tests install a fake with ScopedPointerPin.

#include <QPoint>

namespace vxai {

class PointerPin {
public:
    virtual ~PointerPin() = default;
    // Moves the pointer to the global position; true when it now is there.
    virtual bool warp(const QPoint& global) = 0;
};

// The pin in use: the installed one, else the one over QCursor.
PointerPin& GetPointerPin();

// Installs `pin` for its lifetime (main thread; not nested across threads).
class ScopedPointerPin {
public:
    explicit ScopedPointerPin(PointerPin& pin);
    ~ScopedPointerPin();
    ScopedPointerPin(const ScopedPointerPin&) = delete;
    ScopedPointerPin& operator=(const ScopedPointerPin&) = delete;

private:
    PointerPin* _previous;
};

}  // namespace vxai
