#pragma once
// Holding the system pointer at one place during an endless drag.
//
// The pin moves the pointer with QCursor::setPos. The window system answers a
// warp that takes (X11) with a move event of its own at the target, after the
// moves the user made before it: the drag judges the warp from that event
// (reading the pointer back cannot tell a warp that failed from one the user
// moved on from). Where no such event comes (Wayland, where warps do not
// take) the drag adds up its movement event by event. Tests install a fake
// with ScopedPointerPin.

#include <QPoint>

namespace vxai {

class PointerPin {
public:
    virtual ~PointerPin() = default;
    // Moves the pointer to the global position; true when it now is there.
    // A pin whose warps are reported by a move event returns false.
    virtual bool warp(const QPoint& global) = 0;
    // Whether a warp that takes is reported back as a move event to its target.
    virtual bool reportsWarps() const { return false; }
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
