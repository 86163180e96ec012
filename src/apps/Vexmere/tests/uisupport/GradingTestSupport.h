#pragma once
// Helpers of the grading widget tests: mouse events with chosen global
// positions (the endless drag reads only those), a pointer pin that a test
// controls, and the messages a widget posted to one system.

#include "UiHarness.h"

#include "ui/widgets/PointerPin.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <any>
#include <vector>

namespace vxai::testing {

// Sends one mouse event to `widget` at `local`, with the global position
// `global` (the widget's own mapping when not given).
inline void SendMouse(QWidget& widget, QEvent::Type type, QPoint local, Qt::MouseButton button,
                      std::optional<QPoint> global = std::nullopt, Qt::MouseButtons held = Qt::NoButton) {
    const QPoint g = global ? *global : widget.mapToGlobal(local);
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) held |= button;
    if (type == QEvent::MouseMove && held == Qt::NoButton) held = Qt::LeftButton;
    QMouseEvent event(type, QPointF(local), QPointF(g), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// A pin whose warps take (as on X11) or not (as offscreen or on Wayland).
class FakePointerPin final : public PointerPin {
public:
    explicit FakePointerPin(bool takes) : _takes(takes) {}
    bool warp(const QPoint& global) override {
        warps.push_back(global);
        return _takes;
    }
    std::vector<QPoint> warps;

private:
    bool _takes;
};

// The payloads of type T that `target` received, in order (the bus drained first).
template <typename T>
std::vector<T> Posted(AppHarness& app, Target target) {
    app.drainBus();
    std::vector<T> out;
    for (const Message& m : app.system(target).messages())
        if (const T* p = std::any_cast<T>(&m.payload)) out.push_back(*p);
    return out;
}

inline std::size_t PostedCount(AppHarness& app, Target target) {
    app.drainBus();
    return app.system(target).messages().size();
}

inline void ClearPosts(AppHarness& app) {
    app.drainBus();
    for (Target t : {Target_App, Target_Grading}) app.system(t).clear();
}

}  // namespace vxai::testing
