/*
 * A picture passes through three stages here: submitTexture clones it on the GPU context, present
 * reads the clone back into a QImage and requests a repaint, and paintEvent draws that image. The
 * readback thus happens once per present, while repaints caused by the window system reuse the
 * stored frame. A submitted texture stays invisible until present is called.
 */
#include "ui/widgets/GpuWidget.h"

#include "app-context/facade/AppToUI.h"
#include "ui/shell/MainWindow.h"
#include "ui/widgets/UITools.h"

#include <QPainter>
#include <QResizeEvent>

#include <cstddef>
#include <vector>

namespace vxai {

namespace {
constexpr int kPlaceholderSize = 4;
}  // namespace

// The placeholder is built from the parameter, not from _context: members are initialized in
// declaration order, and _context comes after _placeholder.
GpuWindow::GpuWindow(gpu::Context& context)
    : _placeholder(gpu::Texture::toUniquePtr(
          gpu::Texture::create2D(context, TexelFormat::RGBA8UB, 1, {kPlaceholderSize, kPlaceholderSize}))),
      _context(context) {
    if (!_placeholder) return;
    std::vector<std::byte> black(kPlaceholderSize * kPlaceholderSize * 4, std::byte{0});
    // Only the alpha bytes, at 3, 7 and so on up to 63, are set; the colour bytes stay zero.
    for (std::size_t i = 3; i < black.size(); i += 4) black[i] = std::byte{255};
    _placeholder->write(black);
}

GpuWindow::~GpuWindow() = default;

RasterGpuWindow::RasterGpuWindow(gpu::Context& context, std::function<void()> repaint)
    : GpuWindow(context), _repaint(std::move(repaint)) {}

void RasterGpuWindow::submitTexture(const gpu::Texture* texture) {
    const gpu::Texture* chosen = texture ? texture : placeholder();
    // The previous copy is released here; a failed copy leaves nothing to draw.
    _texture = chosen ? chosen->clone(context()) : std::nullopt;
}

void RasterGpuWindow::present() {
    // With no texture held, the frame is cleared too, so the widget turns black instead of keeping
    // the old picture.
    _frame = _texture ? TextureForPainting(context(), *_texture) : QImage();
    if (_repaint) _repaint();
}

void RasterGpuWindow::resize(const QSize& logicalSize, glm::vec2 scale) {
    _drawableSize = QSize(static_cast<int>(static_cast<double>(scale.x) * logicalSize.width()),
                          static_cast<int>(static_cast<double>(scale.y) * logicalSize.height()));
}

void RasterGpuWindow::paint(QPainter& painter, const QRect& target) const {
    painter.fillRect(target, Qt::black);
    if (!_frame.isNull()) painter.drawImage(target, _frame);
}

QImage TextureForPainting(gpu::Context& context, const gpu::Texture& texture) {
    // A texture with more than one depth slice has no single picture to show and gives a null
    // image.
    if (texture.depth() > 1) return QImage();
    switch (texture.texelFormat()) {
        case TexelFormat::RGBA8UB:
        case TexelFormat::A2BGR10:
            return TextureTexelsToQImage(context, texture);
        default:
            break;
    }
    // Every other format is shown in 8 bits, converted once by the compute
    // layer (on its threads): a float picture would make Qt convert it again,
    // on the main thread, at every paint (and it reads back four times the bytes).
    if (const auto eight = texture.convertTo(context, TexelFormat::RGBA8UB))
        return TextureTexelsToQImage(context, *eight);
    // Reached only when the 8-bit conversion failed: float texels are read as they are, and other
    // formats get one more try through RGBA32F.
    if (texture.texelFormat() == TexelFormat::RGBA32F) return TextureTexelsToQImage(context, texture);
    const auto converted = texture.convertTo(context, TexelFormat::RGBA32F);
    return converted ? TextureTexelsToQImage(context, *converted) : QImage();
}

// Qt does not erase the background of an opaque widget, so paintEvent has to cover the whole
// rectangle; both of its branches do.
GpuWidget::GpuWidget(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent, true); }

GpuWidget::~GpuWidget() { _window.reset(); }

void GpuWidget::initialize(const AppToUI* ui) {
    _ui = ui;
    gpu::Context* context = ui ? ui->getGPUContext() : nullptr;
    // An existing surface is kept on a repeated call, while a call that found no context can be
    // made again later.
    if (!context || _window) return;
    _window = std::make_unique<RasterGpuWindow>(*context, [this] { update(); });
    // Resizes that came before the surface existed never reached it, so it gets the current size
    // here.
    _window->resize(size(), MainWindow::GetViewportScale());
}

void GpuWidget::submitTexture(const gpu::Texture* texture) {
    if (_window) _window->submitTexture(texture);
}

void GpuWidget::present() {
    if (_window) _window->present();
}

void GpuWidget::resizeEvent(QResizeEvent* event) {
    // Listeners run before the surface learns its new size, so a drawable size read from a slot is
    // still the old one.
    emit resized(QSize(geometry().width(), geometry().height()));
    if (_window) _window->resize(event->size(), MainWindow::GetViewportScale());
    QWidget::resizeEvent(event);
}

void GpuWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (_window)
        _window->paint(painter, rect());
    else
        painter.fillRect(rect(), Qt::black);
}

}  // namespace vxai
