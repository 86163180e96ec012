/*
 * Warps go to the pin installed last, or to one over the real cursor when none is; each scope puts
 * back the pin it found, so nested scopes must end in reverse order.
 */
#include "ui/widgets/PointerPin.h"

#include <QCursor>

namespace vxai {

namespace {

class CursorPointerPin final : public PointerPin {
public:
    bool warp(const QPoint& global) override {
        QCursor::setPos(global);
        return QCursor::pos() == global;
    }
};

PointerPin* gInstalled = nullptr;

}  // namespace

PointerPin& GetPointerPin() {
    static CursorPointerPin cursorPin;
    return gInstalled ? *gInstalled : cursorPin;
}

ScopedPointerPin::ScopedPointerPin(PointerPin& pin) : _previous(gInstalled) { gInstalled = &pin; }

ScopedPointerPin::~ScopedPointerPin() { gInstalled = _previous; }

}  // namespace vxai
