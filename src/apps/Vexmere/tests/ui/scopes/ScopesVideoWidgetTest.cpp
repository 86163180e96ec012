// The scope display over the CPU GPU backend: what it posts when the scope,
// the pane mode or its size change, that the channels' refreshes post
// nothing, and the pixels of the drawn pictures, scale, graticule and legend.

#include "UiHarness.h"  // the UI harness (the build links it by this line)

#include "app-context/events/GradingEvents.h"
#include "app-context/events/LookEvents.h"
#include "app-context/facade/AppToUI.h"
#include "ui/scopes/ScopesVideoWidget.h"

#include "GPU/Texture.h"

#include <gtest/gtest.h>

#include <QImage>

#include <any>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

using namespace vxai;
using namespace vxai::testing;

namespace {

AppHarness::Options WithGpu() {
    AppHarness::Options o;
    o.gpu = true;
    return o;
}

gpu::Texture Flat(gpu::Context& context, int width, int height, std::uint8_t value) {
    auto texture = gpu::Texture::create2D(context, TexelFormat::RGBA8UB, 1, {width, height});
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(width) * height * 4, value);
    for (std::size_t i = 3; i < texels.size(); i += 4) texels[i] = 255;
    texture->write({reinterpret_cast<const std::byte*>(texels.data()), texels.size()});
    return std::move(*texture);
}

// What the scope renderer makes for the reference: RGBA32F.
std::shared_ptr<gpu::Texture> FlatFloat(gpu::Context& context, int width, int height, float value) {
    auto texture = gpu::Texture::create2D(context, TexelFormat::RGBA32F, 1, {width, height});
    std::vector<float> texels(static_cast<std::size_t>(width) * height * 4, value);
    for (std::size_t i = 3; i < texels.size(); i += 4) texels[i] = 1.0f;
    texture->write({reinterpret_cast<const std::byte*>(texels.data()), texels.size() * sizeof(float)});
    return std::make_shared<gpu::Texture>(std::move(*texture));
}

int Brightness(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return std::max({c.red(), c.green(), c.blue()});
}

class ScopesVideoWidgetTest : public ::testing::Test {
protected:
    ScopesVideoWidgetTest() {
        widget.setAttribute(Qt::WA_DontShowOnScreen);
        widget.resize(600, 200);
        widget.initialize(&ui.app().facade());
        widget.show();
        UiHarness::processEvents();
        _posted.clear();
    }
    template <typename Payload>
    std::vector<Payload> posted() const {
        for (Target target : _posted.targetsOf<Payload>()) EXPECT_EQ(target, Target_App);
        return _posted.of<Payload>();
    }
    gpu::Context& gpu() { return *ui.app().facade().getGPUContext(); }
    // The widget at `size` with its pending events handled, then its picture.
    QImage grabAt(int width, int height) {
        widget.resize(width, height);
        UiHarness::processEvents();
        return widget.grab().toImage();
    }

    UiHarness ui{WithGpu()};
    ScopesVideoWidget widget;
    PostedMessages _posted{ui.app()};
};

using Changed = std::pair<int, int>;
std::vector<Changed> Pairs(const std::vector<uievent::ScopeChanged>& messages) {
    std::vector<Changed> out;
    for (const auto& m : messages) out.emplace_back(m.activeScope, m.scopeState);
    return out;
}

TEST_F(ScopesVideoWidgetTest, OnlyAChangeOfScopeOrStatePostsScopeChanged) {
    widget.setActiveScope(ActiveScope::Waveform);  // the scope it starts with
    widget.setScopeState(SingleDualToneState::Single);
    EXPECT_TRUE(posted<uievent::ScopeChanged>().empty());
    widget.setActiveScope(ActiveScope::Vectorscope);
    widget.setActiveScope(ActiveScope::Vectorscope);
    widget.setScopeState(SingleDualToneState::Dual);
    widget.setScopeState(SingleDualToneState::Single);
    widget.updateAppToUi();  // unconditional
    EXPECT_EQ(Pairs(posted<uievent::ScopeChanged>()),
              (std::vector<Changed>{{3, 0}, {3, 1}, {3, 0}, {3, 0}}));
    EXPECT_EQ(widget.activeScope(), ActiveScope::Vectorscope);
}

TEST_F(ScopesVideoWidgetTest, AResizePostsThePaneSizeAndRefreshesPostNothing) {
    widget.resize(640, 300);
    UiHarness::processEvents();
    const auto sizes = posted<uievent::ScopePaneSizeChange>();
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].size, glm::ivec2(640, 300));
    _posted.clear();
    gpu::Texture scope = Flat(gpu(), 640, 360, 255);
    ui.app().facade().updateScopesFn(&scope);
    ui.app().facade().updateScopesFn(nullptr);
    auto reference = std::make_shared<msg::ReferenceScopePreviewCompleted>();
    ui.app().facade().referenceScopePreviewFn(reference);
    ui.app().facade().clearReferenceScopesFn();
    UiHarness::processEvents();
    EXPECT_EQ(_posted.size(), 0u);
}

TEST_F(ScopesVideoWidgetTest, TheWaveformScaleHasNineLinesOverTheStretchedPicture) {
    gpu::Texture scope = Flat(gpu(), 640, 360, 255);
    ui.app().facade().updateScopesFn(&scope);
    const QImage shot = grabAt(600, 200);
    EXPECT_EQ(widget.getContentRect(), QRect(QPoint(64, 8), QPoint(599, 191)));
    // Left of the picture (x 60) only the scale lines light, 23 rows apart from the bottom.
    for (int y : {192, 169, 146, 123, 100, 77, 54, 31, 8}) {
        EXPECT_GT(std::max(Brightness(shot, 60, y), Brightness(shot, 60, y - 1)), 80) << y;
        EXPECT_LT(Brightness(shot, 60, y - 11), 8) << y - 11;
    }
    EXPECT_LT(Brightness(shot, 54, 100), 8);  // lines start at x 56
    // The white picture fills the content rectangle between the lines.
    EXPECT_EQ(Brightness(shot, 300, 180), 255);
    EXPECT_LT(Brightness(shot, 300, 197), 8);
    // A null texture blackens the frame's picture.
    ui.app().facade().updateScopesFn(nullptr);
    const QImage blank = grabAt(600, 200);
    EXPECT_LT(Brightness(blank, 300, 180), 8);
}

TEST_F(ScopesVideoWidgetTest, TheVectorscopeIsASquareWithItsGraticule) {
    widget.setActiveScope(ActiveScope::Vectorscope);
    gpu::Texture scope = Flat(gpu(), 384, 384, 255);
    ui.app().facade().updateScopesFn(&scope);
    QImage shot = grabAt(600, 400);
    // The 400 x 400 plot from (100, 0): white inside, black beside it.
    EXPECT_LT(Brightness(shot, 95, 200), 8);
    EXPECT_EQ(Brightness(shot, 105, 200), 255);
    EXPECT_EQ(Brightness(shot, 495, 190), 255);
    EXPECT_LT(Brightness(shot, 505, 200), 8);
    // On a black plot of 384 pixels: the "R" box centred at (164, 65) and the skin-tone line.
    gpu::Texture dark = Flat(gpu(), 384, 384, 0);
    ui.app().facade().updateScopesFn(&dark);
    shot = grabAt(384, 384);
    for (auto [x, y] : {std::pair{156, 65}, {171, 65}, {164, 57}, {164, 72}})
        EXPECT_GT(std::max(Brightness(shot, x, y), Brightness(shot, x - 1, y - 1)), 60) << x << "," << y;
    EXPECT_LT(Brightness(shot, 158, 71), 60);  // inside the box, below its label
    // Midway along (179, 176)-(74, 42), and off the line.
    const int midX = (179 + 74) / 2, midY = (176 + 42) / 2;
    int onLine = 0;
    for (int dx = -1; dx <= 1; ++dx) onLine = std::max(onLine, Brightness(shot, midX + dx, midY));
    EXPECT_GT(onLine, 60);
    EXPECT_LT(Brightness(shot, midX + 12, midY), 8);
}

TEST_F(ScopesVideoWidgetTest, DualPanesShowTheReferenceOnTheRightBlackUntilOneArrives) {
    gpu::Texture scope = Flat(gpu(), 640, 360, 255);
    ui.app().facade().updateScopesFn(&scope);
    widget.setScopeState(SingleDualToneState::Dual);
    QImage shot = grabAt(600, 200);
    EXPECT_EQ(Brightness(shot, 200, 180), 255);
    EXPECT_LT(Brightness(shot, 480, 180), 8);
    auto reference = std::make_shared<msg::ReferenceScopePreviewCompleted>();
    reference->waveform = FlatFloat(gpu(), 640, 360, 0.5f);
    ui.app().facade().referenceScopePreviewFn(reference);
    shot = grabAt(600, 200);
    EXPECT_NEAR(Brightness(shot, 480, 180), 128, 2);
    ui.app().facade().clearReferenceScopesFn();
    shot = grabAt(600, 200);
    EXPECT_LT(Brightness(shot, 480, 180), 8);
}

TEST_F(ScopesVideoWidgetTest, ZonesMeetAtTheCentreInDualAndTheLegendHalvesToFit) {
    widget.setActiveScope(ActiveScope::Zones);
    gpu::Texture scope = Flat(gpu(), 160, 90, 255);
    ui.app().facade().updateScopesFn(&scope);
    auto reference = std::make_shared<msg::ReferenceScopePreviewCompleted>();
    reference->zones = FlatFloat(gpu(), 160, 90, 1.0f);
    ui.app().facade().referenceScopePreviewFn(reference);
    widget.setScopeState(SingleDualToneState::Dual);
    QImage shot = grabAt(800, 200);
    // Each half is 400 x 200, its picture 355 x 200 touches x 399/400 from either side.
    EXPECT_EQ(widget.pane(0).rect.right(), 399);
    EXPECT_EQ(widget.pane(1).rect.left(), 400);
    EXPECT_EQ(Brightness(shot, 397, 100), 255);
    EXPECT_EQ(Brightness(shot, 402, 100), 255);
    EXPECT_EQ(widget.pane(0).rect, QRect(400 - 355, 0, 355, 200));
    EXPECT_LT(Brightness(shot, 40, 100), 8);
    EXPECT_LT(Brightness(shot, 760, 100), 8);
    // The legend: 640 x 47 at 800 wide, 320 x 23 at x 89 in 500.
    EXPECT_EQ(widget.zonesLegend().scaledLegend.size(), QSize(640, 47));
    shot = grabAt(500, 200);
    EXPECT_EQ(widget.zonesLegend().scaledLegend.size(), QSize(320, 23));
    EXPECT_EQ(widget.zonesLegend().position, QPoint(89, 199 - 23));
    // Its zone "0" swatch (the eighth of fifteen) in the legend's own grey.
    const QColor grey = shot.pixelColor(89 + 320 * (7 * 67 + 30) / 1012, 199 - 23 + 6);
    EXPECT_NEAR(grey.red(), 143, 6);
    EXPECT_NEAR(grey.green(), 140, 6);
    EXPECT_NEAR(grey.blue(), 133, 6);
}

}  // namespace
