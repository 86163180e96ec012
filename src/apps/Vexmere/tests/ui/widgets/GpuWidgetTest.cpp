// The raster presentation surface: the presented texture stretched over the
// widget on black, a copy taken at submission, nothing before initialize.

#include "UiHarness.h"

#include "ui/widgets/GpuWidget.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

using namespace vxai;
using namespace vxai::testing;

namespace {

// Small textures with known texels go through the presentation surface, and pixels are read back
// from a grab of the widget. The order of calls matters: initialize creates the surface,
// submitTexture copies the picture and present makes that copy visible. RedBlue and WithGpu supply
// the common texture and a harness with a GPU context. The last tests skip the widget and check
// TextureForPainting, which turns a texture into the QImage that is painted.
gpu::Texture RedBlue(gpu::Context& context) {
    auto texture = gpu::Texture::create2D(context, TexelFormat::RGBA8UB, 1, {2, 1});
    // Four bytes per texel in the order red, green, blue, alpha: the left one is opaque red, the
    // right one opaque blue.
    const std::uint8_t texels[8] = {255, 0, 0, 255, 0, 0, 255, 255};
    texture->write({reinterpret_cast<const std::byte*>(texels), sizeof texels});
    return std::move(*texture);
}

AppHarness::Options WithGpu() {
    AppHarness::Options o;
    // The option has to be set before the harness is built, because the context is taken from its
    // facade right afterwards.
    o.gpu = true;
    return o;
}

TEST(GpuWidgetTest, ATwoTexelTextureFillsTheHalvesOfTheWidget) {
    UiHarness ui(WithGpu());
    // Built after the harness and so destroyed before it, while the facade and its context still
    // exist.
    GpuWidget widget;
    widget.resize(100, 50);
    widget.initialize(&ui.app().facade());
    gpu::Texture texture = RedBlue(*ui.app().facade().getGPUContext());
    widget.submitTexture(&texture);
    // The widget holds a copy: the caller's texture may change at once.
    const std::uint8_t green[8] = {0, 255, 0, 255, 0, 255, 0, 255};
    texture.write({reinterpret_cast<const std::byte*>(green), sizeof green});
    EXPECT_EQ(widget.grab().toImage().pixelColor(25, 25), QColor(Qt::black));  // nothing presented yet
    widget.present();
    const QImage shot = widget.grab().toImage();
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(Qt::red));
    // The texels meet at x = 50. The samples at 45 and 55 lie close to that line and show a hard
    // edge there, with no blend of red and blue.
    EXPECT_EQ(shot.pixelColor(45, 40), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(55, 10), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(97, 47), QColor(Qt::blue));
    // An overlay child paints over it (no native window underneath).
    auto* overlay = new QLabel(&widget);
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
    // The surface is made by initialize, not by the constructor, so there is no wrapped window
    // until then.
    EXPECT_EQ(widget.getWrappedWindow(), nullptr);
    EXPECT_EQ(widget.grab().toImage().pixelColor(5, 5), QColor(Qt::black));
    widget.initialize(&ui.app().facade());
    ASSERT_NE(widget.getWrappedWindow(), nullptr);
    // The texture is submitted again because the earlier call kept nothing for initialize to pick
    // up.
    widget.submitTexture(&texture);
    widget.present();
    EXPECT_EQ(widget.grab().toImage().pixelColor(5, 5), QColor(Qt::red));
    widget.submitTexture(nullptr);  // the black placeholder
    widget.present();
    const QImage shot = widget.grab().toImage();
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(35, 15), QColor(Qt::black));
}

TEST(GpuWidgetTest, TheDrawableIsInDevicePixelsAndResizesAreAnnounced) {
    UiHarness ui(WithGpu());
    RasterGpuWindow window(*ui.app().facade().getGPUContext(), nullptr);
    window.resize(QSize(300, 200), {2.0f, 2.0f});
    // The drawable is the widget's size times the scale: 300 * 2 = 600 and 200 * 2 = 400.
    EXPECT_EQ(window.drawableSize(), QSize(600, 400));
    // The size stays and only the scale changes, as when a window moves to another screen; the
    // drawable must still follow.
    window.resize(QSize(300, 200), {1.0f, 1.0f});
    EXPECT_EQ(window.drawableSize(), QSize(300, 200));

    GpuWidget widget;
    widget.initialize(&ui.app().facade());
    QSignalSpy resized(&widget, &GpuWidget::resized);
    widget.show();
    widget.resize(120, 80);
    UiHarness::processEvents();
    // Showing the widget may announce a size of its own, so at least one signal is required and
    // only the last is compared.
    ASSERT_GE(resized.count(), 1);
    EXPECT_EQ(resized.last().at(0).toSize(), QSize(120, 80));
    const float scale = MainWindow::GetViewportScale().x;
    EXPECT_EQ(static_cast<RasterGpuWindow*>(widget.getWrappedWindow())->drawableSize(),
              QSize(static_cast<int>(120 * scale), static_cast<int>(80 * scale)));
}

TEST(GpuWidgetTest, FloatAndPackedTexturesArePainted) {
    UiHarness ui(WithGpu());
    gpu::Context& context = *ui.app().facade().getGPUContext();
    auto floats = gpu::Texture::create2D(context, TexelFormat::RGBA32F, 1, {1, 1});
    const float texel[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    floats->write({reinterpret_cast<const std::byte*>(texel), sizeof texel});
    EXPECT_EQ(TextureForPainting(context, *floats).pixelColor(0, 0), QColor(Qt::green));
    auto single = gpu::Texture::create2D(context, TexelFormat::R32F, 1, {1, 1});
    const float one = 1.0f;
    single->write({reinterpret_cast<const std::byte*>(&one), sizeof one});
    // Only red is checked, since a single-channel texture stores no other colour.
    EXPECT_EQ(TextureForPainting(context, *single).pixelColor(0, 0).red(), 255);
}

// A float picture is painted in 8 bits: over black, within 1/255 of the float
// texels as Qt paints them, out-of-range values clamped, alpha applied.
// (Qt applies alpha before it clamps; the viewer's frames are opaque.)
TEST(GpuWidgetTest, AFloatPictureIsPaintedAsQtConvertsIt) {
    UiHarness ui(WithGpu());
    gpu::Context& context = *ui.app().facade().getGPUContext();
    const int width = 97, height = 3;
    std::vector<float> texels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Dividing by width - 1 makes the last column exactly 1, so both ends of each ramp are
            // covered.
            const float t = float(x) / float(width - 1);
            // Rows 0 and 2 opaque and partly out of range, row 1 in range under a ramp of alpha.
            const float red = y == 1 ? t : -0.2f + 1.5f * t;
            // Blue rises by 0.003 per column, less than one 8-bit step of about 0.0039, so
            // neighbouring texels test the rounding.
            texels.insert(texels.end(), {red, t, 0.5f + 0.003f * float(x % 7), y == 1 ? t : 1.0f});
        }
    auto floats = gpu::Texture::create2D(context, TexelFormat::RGBA32F, 1, {width, height});
    floats->write(std::as_bytes(std::span(texels)));
    // As the surface paints them: over black.
    auto onBlack = [](const QImage& picture) {
        // RGB32 has no alpha, so a translucent texel is stored as its blend with the black fill.
        QImage painted(picture.size(), QImage::Format_RGB32);
        painted.fill(Qt::black);
        // The painter is a temporary that ends with this statement, so painting is finished before
        // the image is returned.
        QPainter(&painted).drawImage(0, 0, picture);
        return painted;
    };
    const QImage shown = onBlack(TextureForPainting(context, *floats));
    // This QImage uses the memory of texels without copying it, so the vector must stay alive and
    // unchanged until it is painted. A row is 97 texels of four 4-byte floats, 97 * 16 = 1552
    // bytes.
    const QImage expected = onBlack(QImage(reinterpret_cast<const uchar*>(texels.data()), width, height, width * 16,
                                           QImage::Format_RGBA32FPx4));
    ASSERT_EQ(shown.size(), expected.size());
    int worst = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QColor a = shown.pixelColor(x, y), b = expected.pixelColor(x, y);
            for (const auto& [p, q] : {std::pair{a.red(), b.red()}, {a.green(), b.green()}, {a.blue(), b.blue()}})
                worst = std::max(worst, std::abs(p - q));
        }
    // The largest difference over all pixels and the three colours may be one step, which leaves
    // room for a different rounding but not for a wrong blend.
    EXPECT_LE(worst, 1);
    // Red is -0.2 in the first column and 1.3 in the last. They must clamp to 0 and 255, where a
    // wrapped conversion would give some other value.
    EXPECT_EQ(shown.pixelColor(0, 0).red(), 0);
    EXPECT_EQ(shown.pixelColor(width - 1, 0).red(), 255);
}

}  // namespace
