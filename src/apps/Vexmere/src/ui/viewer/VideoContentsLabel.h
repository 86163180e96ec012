#pragma once
// The viewer's video surface and what lies on it.
//
// VideoContentsLabel hosts the GpuWidget that shows the player's frames,
// reports its size to the player and keeps its overlay over the picture.
// MediaPlayerOverlayControl is that overlay: a transparent child ToolWidget
// laid exactly over the GpuWidget (the raster surface paints inside the
// widget, so a child sits above the picture on every platform and follows
// the window without being moved by hand). The viewer tools draw on it and
// get its input; it also carries the position slider, the split-view
// divider and the viewer's transport keys. VideoSlider is the position
// slider: a click beside the handle jumps there. Main thread only.

#include "ui/widgets/tools/ExposureSelection.h"
#include "ui/widgets/tools/ResizableRegion.h"
#include "ui/widgets/tools/ToolWidget.h"

#include "app-context/context/UIValues.h"

#include "GPU/Texture.h"
#include "Shared/Rational.h"

#include <QPoint>
#include <QToolButton>
#include <QSlider>
#include <QTimer>
#include <QWidget>

#include <glm/vec2.hpp>

#include <optional>

namespace vxai {

class AppToUI;
class GpuWidget;
struct ExposureParams;

// The playhead's slider range: millionths of the shot.
inline constexpr int kSliderRange = 1000000;
// The slider value of a normalised position: round(min(f, 1) x 1,000,000), 0 below 0.
int SliderValueOf(float normalized);
// value / 1,000,000 reduced; 0 gives 0/1.
Rational SliderFraction(int value);
// A viewer's position slider moved by the user: the player seeks to it, then
// the general system learns the new time.
void PostSliderSeek(int value);
// Sets a position slider to a normalised position; with `block` its signals
// are blocked meanwhile, so that nothing is posted.
void SetSliderPosition(QSlider& slider, float normalized, bool block);
// The viewers' transport keys: Space toggles playback, J, K and L play
// backwards, stop and play forwards. False (nothing done) for other keys.
bool HandleTransportKey(int key);
// A momentary preview toggle of the viewers' toolbars (30 x 20, Arial,
// checkable, a grey frame that turns cyan when checked); `withText` adds the
// white text on a clear ground.
QToolButton* MakePreviewButton(QWidget* parent, const char* name, const char* text, const char* tip, bool withText);
// The full-grade mark: disabled and checked, with the colour icon.
void MakeFullGradeMark(QToolButton* button);

class VideoSlider : public QSlider {
public:
    using QSlider::QSlider;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class MediaPlayerOverlayControl : public ToolWidget {
    Q_OBJECT
public:
    MediaPlayerOverlayControl(const AppToUI* ui, QWidget* parent);

    // Registers with the exposure tool and, as its shot side, the match-region tool.
    void initialize(const AppToUI* ui) override;

    void setDisplayMode(PlayerDisplayMode mode);
    void hideSlider();
    void showSlider();
    void resetTimer();
    void updateSlider(float normalizedSliderValue, bool blockSignals = true);
    void setSplitViewRatio(float ratio);
    void setImageSize(glm::ivec2 size);
    void updateExposureToolParam();
    void updateMatchRegionToolParam();
    ExposureSelection::ExposureUpdateParam getExposureToolparam(
        std::optional<glm::vec2> dragBounds_tl = std::nullopt,
        std::optional<glm::vec2> dragBounds_br = std::nullopt) const;
    ResizableRegion::UpdateParam getMatchRegionToolparam(
        std::optional<glm::vec2> dragBounds_tl = std::nullopt,
        std::optional<glm::vec2> dragBounds_br = std::nullopt) const;
    void onExposureCmdHistoryChanged(const ExposureParams& exposureParams);

    // The image rectangle: the frame fitted into the overlay and centred, in
    // the Single mode with a known frame size only.
    std::optional<QRect> getImageRectangle() const;
    Rational getSliderValue() const { return SliderFraction(_slider->value()); }
    // The divider's column in the ReferenceSplit mode (0 otherwise).
    int getSplitViewParameters() const;
    // A point within 4 pixels of the divider (ReferenceSplit only).
    bool splitViewPointOverSlider(int x) const;
    // x / width, clamped to [0.0125, 0.9875].
    float pointToSplitViewRatio(int x) const;

    VideoSlider* slider() const { return _slider; }
    PlayerDisplayMode displayMode() const { return _mode; }
    glm::ivec2 imageSize() const { return _imageSize; }
    bool draggingDivider() const { return _dragging; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void onSliderValueChanged(int value);
    float splitRatio() const;
    void checkMatchRegionTool() const;

    VideoSlider* _slider = nullptr;
    QTimer _hideTimer;
    bool _dragging = false;
    PlayerDisplayMode _mode = PlayerDisplayMode::kSingle;
    glm::ivec2 _imageSize{0, 0};
};

class VideoContentsLabel : public QWidget {
    Q_OBJECT
public:
    explicit VideoContentsLabel(QWidget* parent);

    // The GPU widget's surface, then the overlay over it (hidden until shown).
    void initialize(const AppToUI* ui);
    MediaPlayerOverlayControl* getControl() const { return _overlay; }
    GpuWidget* gpuWidget() const { return _gpuWidget; }

public slots:
    void submitTexture(const gpu::Texture* texture);
    void movePopup(QPoint mainWinPos);
    void updatePopup();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    GpuWidget* _gpuWidget = nullptr;
    MediaPlayerOverlayControl* _overlay = nullptr;
};

}  // namespace vxai
