#pragma once
// What the viewer-tool tests share (besides the harness's record of posted
// messages): mouse and key events sent straight to a widget at exact
// (fractional) positions, a plain ToolWidget surface, and the GPU harness
// with a white texture for the reference view.

#include "UiHarness.h"

#include "ui/widgets/tools/ToolWidget.h"

#include "Core/Message.h"
#include "GPU/Texture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <any>
#include <cstdint>
#include <memory>
#include <vector>

namespace vxai::testing {

// The harness with the CPU GPU backend, for the reference view.
inline AppHarness::Options WithGpu() {
    AppHarness::Options o;
    o.gpu = true;
    return o;
}

// A white RGBA texture of the given size.
inline gpu::Texture White(gpu::Context& context, int width, int height) {
    auto texture = gpu::Texture::create2D(context, TexelFormat::RGBA8UB, 1, {width, height});
    const std::vector<std::uint8_t> texels(static_cast<std::size_t>(width) * height * 4, 255);
    texture->write({reinterpret_cast<const std::byte*>(texels.data()), texels.size()});
    return std::move(*texture);
}

// A tool surface with nothing of its own, shown offscreen at `size`.
class Surface final : public ToolWidget {
public:
    explicit Surface(QSize size) : ToolWidget(nullptr) {
        setAttribute(Qt::WA_DontShowOnScreen);
        resize(size);
        show();
    }
};

inline void SendMouse(QWidget& w, QEvent::Type type, QPointF pos, Qt::MouseButton button,
                      Qt::MouseButtons held) {
    QMouseEvent event(type, pos, w.mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}
inline void Press(QWidget& w, QPointF pos, Qt::MouseButton button = Qt::LeftButton) {
    SendMouse(w, QEvent::MouseButtonPress, pos, button, button);
}
inline void Move(QWidget& w, QPointF pos, Qt::MouseButtons held = Qt::LeftButton) {
    SendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, held);
}
inline void Release(QWidget& w, QPointF pos, Qt::MouseButton button = Qt::LeftButton) {
    SendMouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}
inline void Drag(QWidget& w, QPointF from, QPointF to) {
    Press(w, from);
    Move(w, (from + to) / 2);
    Move(w, to);
    Release(w, to);
}
inline void Key(QWidget& w, QEvent::Type type, int key) {
    QKeyEvent event(type, key, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

}  // namespace vxai::testing
