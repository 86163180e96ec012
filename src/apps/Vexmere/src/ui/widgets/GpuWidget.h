#pragma once
// The widget in which every GPU picture of the UI is shown (viewer, pop-out
// viewport, match reference view). A panel calls initialize once, then for
// each new picture submitTexture and, from its paint handler, present.
//
// GpuWindow is what a presentation surface offers: take a texture (a copy is
// made on the GPU context, so the caller may release or rewrite its texture
// at once), present the last one taken. RasterGpuWindow, the surface in use,
// is painted inside the widget (no native child window: grab() and child
// overlays work): the presented texture stretched over the whole widget, on
// black. Before initialize the widget shows black and ignores submitTexture
// and present. Main thread only.

#include "GPU/Context.h"
#include "GPU/Texture.h"

#include <QImage>
#include <QSize>
#include <QWidget>

#include <glm/vec2.hpp>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace vxai {

class AppToUI;

class GpuWindow {
public:
    // Creates the 4 x 4 RGBA8UB placeholder texture (opaque black) that stands
    // in for a null texture.
    explicit GpuWindow(gpu::Context& context);
    virtual ~GpuWindow();
    GpuWindow(const GpuWindow&) = delete;
    GpuWindow& operator=(const GpuWindow&) = delete;

    virtual void submitTexture(const gpu::Texture* texture) = 0;
    virtual void present() = 0;
    // The surface's new logical size and the viewport scale (device pixels per logical pixel).
    virtual void resize(const QSize& logicalSize, glm::vec2 scale) = 0;

protected:
    gpu::Context& context() const { return _context; }
    const gpu::Texture* placeholder() const { return _placeholder.get(); }

private:
    std::unique_ptr<gpu::Texture> _placeholder;
    gpu::Context& _context;
};

class RasterGpuWindow final : public GpuWindow {
public:
    // `repaint` asks the hosting widget to paint again after a present.
    RasterGpuWindow(gpu::Context& context, std::function<void()> repaint);

    void submitTexture(const gpu::Texture* texture) override;
    void present() override;
    void resize(const QSize& logicalSize, glm::vec2 scale) override;

    // The drawable in device pixels: the logical size times the scale (truncated).
    QSize drawableSize() const { return _drawableSize; }
    // The picture of the last present; null before the first (or when the
    // texture could not be read).
    const QImage& frame() const { return _frame; }
    // Black, then the frame stretched over `target`.
    void paint(QPainter& painter, const QRect& target) const;

private:
    std::optional<gpu::Texture> _texture;
    QImage _frame;
    QSize _drawableSize;
    std::function<void()> _repaint;
};

class GpuWidget : public QWidget {
    Q_OBJECT
public:
    explicit GpuWidget(QWidget* parent = nullptr);
    ~GpuWidget() override;

    // Once: the surface over the facade's GPU context (none without a context).
    void initialize(const AppToUI* ui);
    void submitTexture(const gpu::Texture* texture);
    void present();
    GpuWindow* getWrappedWindow() const { return _window.get(); }

signals:
    void resized(const QSize& newSize);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<RasterGpuWindow> _window;
    const AppToUI* _ui = nullptr;
};

// The picture of a texture of any texel format, for painting (RGBA8888,
// RGBA32FPx4 or BGR30; other formats are converted on the device first).
// Null when it cannot be read.
QImage TextureForPainting(gpu::Context& context, const gpu::Texture& texture);

}  // namespace vxai
