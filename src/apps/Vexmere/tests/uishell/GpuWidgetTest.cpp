// The raster presentation surface: the presented texture stretched over the
// widget on black, a copy taken at submission, nothing before initialize.

#include "UiHarness.h"

#include "ui/GpuWidget.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QSignalSpy>

#include <cstring>

using namespace vxai;
using namespace vxai::testing;

namespace {

// Two texels side by side, red on the left and blue on the right, at four bytes each: 2 x 4 = 8
// bytes for the whole write. The different halves let a test see both where the image lands and
// how it is stretched.
gpu::Texture RedBlue(gpu::Context& context) {
    auto texture = gpu::Texture::create2D(context, TexelFormat::RGBA8UB, 1, {2, 1});
    const std::uint8_t texels[8] = {255, 0, 0, 255, 0, 0, 255, 255};
    texture->write({reinterpret_cast<const std::byte*>(texels), sizeof texels});
    return std::move(*texture);
}

// The tests here dereference the facade's GPU context, so each harness is created with these
// options.
AppHarness::Options WithGpu() {
    AppHarness::Options o;
    o.gpu = true;
    return o;
}

TEST(GpuWidgetTest, ATwoTexelTextureFillsTheHalvesOfTheWidget) {
    UiHarness ui(WithGpu());
    GpuWidget widget;
    widget.resize(100, 50);
    // Gives the widget the surface that submitTexture needs; a submission made earlier is dropped.
    widget.initialize(&ui.app().facade());
    gpu::Texture texture = RedBlue(*ui.app().facade().getGPUContext());
    widget.submitTexture(&texture);
    // The widget holds a copy: the caller's texture may change at once.
    const std::uint8_t green[8] = {0, 255, 0, 255, 0, 255, 0, 255};
    texture.write({reinterpret_cast<const std::byte*>(green), sizeof green});
    // Submitting only stores the image. The widget keeps painting black until present() is called,
    // so the two calls belong together in that order.
    EXPECT_EQ(widget.grab().toImage().pixelColor(25, 25), QColor(Qt::black));  // nothing presented yet
    widget.present();
    const QImage shot = widget.grab().toImage();
    // The widget is 100 wide, so the texels meet at x = 50. Pure red at 45 and pure blue at 55
    // also show that the stretch does not blend: smooth scaling would mix the colours on both
    // sides of the middle.
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(45, 40), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(55, 10), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(97, 47), QColor(Qt::blue));
    // An overlay child paints over it (no native window underneath).
    auto* overlay = new QLabel(&widget);
    // The overlay covers the point (5, 5), which was red a moment ago, so white there can only
    // come from the child.
    overlay->setGeometry(0, 0, 10, 10);
    overlay->setStyleSheet("background: white;");
    overlay->setAutoFillBackground(true);
    EXPECT_EQ(widget.grab().toImage().pixelColor(5, 5), QColor(Qt::white));
    SaveScreenshot(widget, "gpu_widget_red_blue");
}

TEST(GpuWidgetTest, ANullTextureShowsBlackAndBeforeInitializeNothingHappens) {
    UiHarness ui(WithGpu());
    GpuWidget widget;
    widget.resize(40, 20);
    gpu::Texture texture = RedBlue(*ui.app().facade().getGPUContext());
    widget.submitTexture(&texture);  // ignored: no surface yet
    widget.present();
    // A null wrapped window is how a caller can tell that initialize has not run. Submitting and
    // presenting in that state are harmless no-ops.
    EXPECT_EQ(widget.getWrappedWindow(), nullptr);
    EXPECT_EQ(widget.grab().toImage().pixelColor(5, 5), QColor(Qt::black));
    widget.initialize(&ui.app().facade());
    ASSERT_NE(widget.getWrappedWindow(), nullptr);
    // Submitted again because the earlier call was not queued for later; the widget starts empty
    // after initialize.
    widget.submitTexture(&texture);
    widget.present();
    EXPECT_EQ(widget.grab().toImage().pixelColor(5, 5), QColor(Qt::red));
    // Null replaces the texture shown before instead of keeping it. The two points checked below
    // lie in the former red and blue halves, on either side of x = 20.
    widget.submitTexture(nullptr);  // the black placeholder
    widget.present();
    const QImage shot = widget.grab().toImage();
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(35, 15), QColor(Qt::black));
}

TEST(GpuWidgetTest, TheDrawableIsInDevicePixelsAndResizesAreAnnounced) {
    UiHarness ui(WithGpu());
    RasterGpuWindow window(*ui.app().facade().getGPUContext(), nullptr);
    // The size is given in logical pixels and the scale separately: 300 x 2 = 600 and 200 x 2 =
    // 400.
    window.resize(QSize(300, 200), {2.0f, 2.0f});
    EXPECT_EQ(window.drawableSize(), QSize(600, 400));
    // The logical size is unchanged, so this shows that a new scale alone is enough to recompute
    // the drawable.
    window.resize(QSize(300, 200), {1.0f, 1.0f});
    EXPECT_EQ(window.drawableSize(), QSize(300, 200));

    GpuWidget widget;
    widget.initialize(&ui.app().facade());
    QSignalSpy resized(&widget, &GpuWidget::resized);
    widget.show();
    widget.resize(120, 80);
    UiHarness::processEvents();
    // Showing the widget may announce a size of its own, so the number of signals is open and only
    // the last one is compared.
    ASSERT_GE(resized.count(), 1);
    EXPECT_EQ(resized.last().at(0).toSize(), QSize(120, 80));
    // Read from the window code instead of assumed, so the test holds on scaled displays. At a
    // scale of 1.25, for example, 120 by 80 becomes 150 by 100.
    const float scale = MainWindow::GetViewportScale().x;
    EXPECT_EQ(static_cast<RasterGpuWindow*>(widget.getWrappedWindow())->drawableSize(),
              QSize(static_cast<int>(120 * scale), static_cast<int>(80 * scale)));
}

TEST(GpuWidgetTest, FloatAndPackedTexturesArePainted) {
    UiHarness ui(WithGpu());
    gpu::Context& context = *ui.app().facade().getGPUContext();
    // One texel of four floats, 16 bytes. Painting needs 8-bit colour, so 1.0 has to arrive as 255
    // for the pixel to equal Qt::green.
    auto floats = gpu::Texture::create2D(context, TexelFormat::RGBA32F, 1, {1, 1});
    const float texel[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    floats->write({reinterpret_cast<const std::byte*>(texel), sizeof texel});
    EXPECT_EQ(TextureForPainting(context, *floats).pixelColor(0, 0), QColor(Qt::green));
    auto single = gpu::Texture::create2D(context, TexelFormat::R32F, 1, {1, 1});
    const float one = 1.0f;
    single->write({reinterpret_cast<const std::byte*>(&one), sizeof one});
    // A single-channel texture carries red alone, so the other channels are left unchecked.
    EXPECT_EQ(TextureForPainting(context, *single).pixelColor(0, 0).red(), 255);
}

}  // namespace
