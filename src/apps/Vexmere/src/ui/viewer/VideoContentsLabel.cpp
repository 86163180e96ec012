/*
 * Turns mouse, key and drop input over the player's picture into asynchronous messages, and draws
 * a position slider and split divider above that picture. The video widget owns the GPU widget,
 * and the overlay is the GPU widget's child, so one set of coordinates serves all three. Nothing
 * here changes playback or the split directly: the requests go to the player or the application,
 * and the divider is drawn from the shared UI state. The video widget's initialize must run before
 * there is an overlay; size, frame and mode changes then decide the image rectangle that the
 * viewer tools receive.
 */
#include "ui/viewer/VideoContentsLabel.h"

#include "app-context/context/UIState.h"
#include "app-context/events/GradingEvents.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/grading/GradingParams.h"
#include "app-context/player/PlayerEvents.h"
#include "ui/widgets/GpuWidget.h"
#include "ui/shell/MainWindow.h"
#include "ui/widgets/Styles.h"
#include "ui/shell/UIActions.h"
#include "ui/widgets/UITools.h"
#include "ui/widgets/tools/MatchRegionSelection.h"
#include "ui/widgets/tools/ToolManager.h"

#include "Core/ConcurrencyServices.h"
#include "Core/ReferenceImages.h"
#include "Util/Assert.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vxai {

namespace {

// The limits lie equally far from both edges, so the divider can always be grabbed: in an 800
// pixel wide overlay it stays between columns 10 and 790.
constexpr float kMinSplit = 0.0125f;
constexpr float kMaxSplit = 0.9875f;
constexpr int kSliderHeight = 24;
constexpr int kSliderHideMs = 5000;

// The payload travels in a std::any, so a receiver must cast to the exact type posted. Callers
// must not expect the UI state to have changed when this returns.
void Post(Target target, std::any payload) { SendToAppAsync(Message{target, std::move(payload)}, 0); }

}  // namespace

int SliderValueOf(float normalized) {
    // Written as a negated comparison because every comparison with NaN is false; a plain "<= 0"
    // test would let NaN through to lround.
    if (!(normalized > 0.0f)) return 0;  // negative values and NaN
    return static_cast<int>(std::lround(std::min(normalized, 1.0f) * static_cast<float>(kSliderRange)));
}

Rational SliderFraction(int value) { return value == 0 ? Rational(0, 1) : Rational(value, kSliderRange); }

void PostSliderSeek(int value) {
    Post(Target_Player, uievent::MediaPlayerSliderValueChanged{});
    // The cast comes before the division; as integers every value below the full range would give
    // 0. Here 250000 gives 0.25.
    Post(Target_App, uievent::UpdateShotWithNormalizedTime{static_cast<float>(value) / kSliderRange});
}

void SetSliderPosition(QSlider& slider, float normalized, bool block) {
    // The earlier state is restored rather than cleared, so a caller that had already blocked the
    // signals finds them still blocked. Without blocking, a changed value emits valueChanged,
    // which the overlay turns into a seek.
    const bool wasBlocked = slider.signalsBlocked();
    if (block) slider.blockSignals(true);
    slider.setValue(SliderValueOf(normalized));
    slider.blockSignals(wasBlocked);
}

bool HandleTransportKey(int key) {
    switch (key) {
        case Qt::Key_Space: Post(Target_Player, uievent::MediaPlayerTogglePlayPause{}); return true;
        case Qt::Key_J: uiactions::Play(PlayMode::Backward); return true;
        case Qt::Key_K: uiactions::Play(PlayMode::Stop); return true;
        case Qt::Key_L: uiactions::Play(PlayMode::Forward); return true;
        default: return false;
    }
}

QToolButton* MakePreviewButton(QWidget* parent, const char* name, const char* text, const char* tip, bool withText) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setFixedSize(30, 20);
    b->setFont(QFont("Arial"));
    b->setCheckable(true);
    b->setText(text);
    b->setToolTip(tip);
    // The rule is left open so that the optional text colours fall inside it; the brace that
    // closes it comes with the checked rule below. The object name in the selector keeps the style
    // to this one button.
    QString style = QString("QToolButton#%1 { border: 1px solid gray; border-radius: 3px; padding: 0px;").arg(name);
    if (withText) style += " color: rgb(255, 255, 255); background-color: rgba(0, 0, 0, 0);";
    style += QString(" } QToolButton#%1:checked { border: 1px solid rgba(64, 224, 224, 255); }").arg(name);
    b->setStyleSheet(style);
    return b;
}

void MakeFullGradeMark(QToolButton* button) {
    QIcon colour;
    colour.addFile(":/assets/Svg/Color.svg", QSize(), QIcon::Normal, QIcon::On);
    // The button ends up disabled and checked. Giving the same file for the disabled states keeps
    // Qt from deriving a greyed icon for them.
    colour.addFile(":/assets/Svg/Color.svg", QSize(), QIcon::Disabled, QIcon::Off);
    colour.addFile(":/assets/Svg/Color.svg", QSize(), QIcon::Disabled, QIcon::On);
    button->setIcon(colour);
    button->setIconSize(QSize(12, 12));
    // Works only on a checkable button, which MakePreviewButton provides; Qt ignores setChecked on
    // others.
    button->setChecked(true);
    button->setEnabled(false);
}

// ---- VideoSlider ----------------------------------------------------------------

void VideoSlider::mousePressEvent(QMouseEvent* event) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const QPoint at = event->position().toPoint();
    // A press on the handle, or with another button, keeps Qt's own behaviour, such as dragging.
    // The width test also protects the division below.
    if (event->button() != Qt::LeftButton || handle.contains(at) || width() <= 0) {
        QSlider::mousePressEvent(event);
        return;
    }
    const std::int64_t span = static_cast<std::int64_t>(maximum()) - minimum();
    // With the range 0 to 1,000,000 and a width of 800, a click at x = 200 gives 200 x 1,000,000 /
    // 800 = 250,000. The product needs 64 bits: from x = 2148 on it would overflow a 32-bit int.
    const std::int64_t jump = static_cast<std::int64_t>(std::lround(event->position().x())) * span / width();
    // setValue emits valueChanged when the value differs, and that signal posts the seek. The base
    // class does not see this press, so it starts no handle drag.
    setValue(static_cast<int>(std::clamp<std::int64_t>(minimum() + jump, minimum(), maximum())));
    event->accept();
}

// ---- MediaPlayerOverlayControl ---------------------------------------------------

MediaPlayerOverlayControl::MediaPlayerOverlayControl(const AppToUI* ui, QWidget* parent) : ToolWidget(parent) {
    initialize(ui);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setAttribute(Qt::WA_TranslucentBackground, true);
    // Without tracking, moves arrive only while a button is held, and hovering could not bring the
    // slider back.
    setMouseTracking(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet("border-width: 0px");
    _slider = new VideoSlider(Qt::Horizontal, this);
    _slider->setRange(0, kSliderRange);
    _slider->setStyleSheet(styles::kSliderStyle);
    _slider->setValue(0);
    connect(&_hideTimer, &QTimer::timeout, this, &MediaPlayerOverlayControl::hideSlider);
    // Connected after the range and the value are set, so building the slider posts no seek.
    connect(_slider, &QSlider::valueChanged, this, &MediaPlayerOverlayControl::onSliderValueChanged);
    // Hidden right after the overlay shows.
    _hideTimer.start(33);
}

void MediaPlayerOverlayControl::initialize(const AppToUI* ui) {
    ToolWidget::initialize(ui);
    const bool exposure = _manager->registerWidget(ExposureSelection::GetToolName(), this);
    VXAI_ASSERT_MSG(exposure, "succeed");
    // The cast is needed because the side, here the shot, can be given only through the
    // match-region tool's own registration method.
    auto* matchRegionTool = dynamic_cast<MatchRegionSelection*>(_manager->getTool(MatchRegionSelection::GetToolName()));
    VXAI_ASSERT(matchRegionTool);
    const bool region = matchRegionTool->registerWidgetWithType(this, MatchRegionSelection::kShot);
    VXAI_ASSERT_MSG(region, "succeed");
}

void MediaPlayerOverlayControl::checkMatchRegionTool() const {
    const ToolBase* matchRegionTool = _manager->getTool(MatchRegionSelection::GetToolName());
    VXAI_ASSERT(matchRegionTool);
}

void MediaPlayerOverlayControl::setDisplayMode(PlayerDisplayMode mode) {
    _mode = mode;
    // Only the split mode uses the resize cursor, so leaving that mode must not keep it on screen.
    if (mode != PlayerDisplayMode::kSplit) setCursor(Qt::ArrowCursor);
    update();
}

void MediaPlayerOverlayControl::hideSlider() { _slider->hide(); }
void MediaPlayerOverlayControl::showSlider() { _slider->show(); }

void MediaPlayerOverlayControl::resetTimer() {
    _hideTimer.stop();
    _hideTimer.start(kSliderHideMs);
}

void MediaPlayerOverlayControl::updateSlider(float normalizedSliderValue, bool blockSignals) {
    SetSliderPosition(*_slider, normalizedSliderValue, blockSignals);
}

void MediaPlayerOverlayControl::setSplitViewRatio(float ratio) {
    // The ratio is requested, not stored: splitRatio returns the old value until the UI state has
    // been updated.
    Post(Target_Player, uievent::MediaPlayerSplitValueChanged{std::clamp(ratio, kMinSplit, kMaxSplit)});
    update();
}

void MediaPlayerOverlayControl::setImageSize(glm::ivec2 size) {
    // An unchanged size stops here, so a run of equal frames does not post tool parameters each
    // time.
    if (size == _imageSize) return;
    _imageSize = size;
    updateExposureToolParam();
    updateMatchRegionToolParam();
}

std::optional<QRect> MediaPlayerOverlayControl::getImageRectangle() const {
    // Without a rectangle the tools get default parameters, so the split mode gives them no image
    // area to work on.
    if (_mode != PlayerDisplayMode::kSingle || _imageSize.x <= 0 || _imageSize.y <= 0) return std::nullopt;
    const glm::ivec2 fitted = GetSizeKeepRatio(_imageSize, {width(), height()});
    return GetCenteredImageRectangle(rect(), QRect(0, 0, fitted.x, fitted.y));
}

namespace {

ResizableRegion::UpdateParam RegionParam(const std::optional<QRect>& rect, std::optional<glm::vec2> tl,
                                         std::optional<glm::vec2> br) {
    ResizableRegion::UpdateParam param;
    if (!rect) return param;
    // QRect's right and bottom are left + width - 1 and top + height - 1: a rectangle 800 wide
    // that starts at 0 ends at 799.
    param.imageTopLeft = {rect->left(), rect->top()};
    // The last pixel inside, as the reference side reports its rectangle.
    param.imageBottomRight = {rect->right(), rect->bottom()};
    // A selection needs both corners; one alone is ignored and the points keep their default.
    if (tl && br) param.points = std::make_pair(*tl, *br);
    return param;
}

}  // namespace

ExposureSelection::ExposureUpdateParam MediaPlayerOverlayControl::getExposureToolparam(
    std::optional<glm::vec2> dragBounds_tl, std::optional<glm::vec2> dragBounds_br) const {
    ExposureSelection::ExposureUpdateParam param;
    const std::optional<QRect> rect = getImageRectangle();
    if (!rect) return param;
    param.region = RegionParam(rect, dragBounds_tl, dragBounds_br);
    param.exposure = _appToUI->getUIState().player.exposureValue.value_or(0.0f);
    return param;
}

ResizableRegion::UpdateParam MediaPlayerOverlayControl::getMatchRegionToolparam(
    std::optional<glm::vec2> dragBounds_tl, std::optional<glm::vec2> dragBounds_br) const {
    return RegionParam(getImageRectangle(), dragBounds_tl, dragBounds_br);
}

void MediaPlayerOverlayControl::updateExposureToolParam() {
    Post(Target_App, uievent::UpdateActiveToolParam{std::any(getExposureToolparam())});
}

void MediaPlayerOverlayControl::updateMatchRegionToolParam() {
    // The region is wrapped together with its side, unlike the exposure parameters, which are
    // posted as they are.
    MatchRegionSelection::SubToolUpdateParam param;
    param.type = MatchRegionSelection::kShot;
    param.param = getMatchRegionToolparam();
    Post(Target_App, uievent::UpdateActiveToolParam{std::any(param)});
}

void MediaPlayerOverlayControl::onExposureCmdHistoryChanged(const ExposureParams& exposureParams) {
    uievent::ActivateTool request;
    // When exposure is disabled the request still goes out, with the tool name and parameters left
    // at their defaults.
    if (exposureParams.enabled) {
        request.toolName = ExposureSelection::GetToolName();
        request.parameters = getExposureToolparam(exposureParams.selectionMin, exposureParams.selectionMax);
    }
    request.flag = false;
    Post(Target_App, std::move(request));
}

float MediaPlayerOverlayControl::splitRatio() const { return _appToUI->getUIState().player.splitPosition; }

int MediaPlayerOverlayControl::getSplitViewParameters() const {
    if (_mode != PlayerDisplayMode::kSplit) return 0;
    const int w = width();
    // The part right of the divider is the one rounded, so halves move the line left: a width of
    // 801 at ratio 0.5 gives 801 - 401 = 400.
    return w - static_cast<int>(std::lround((1.0f - splitRatio()) * static_cast<float>(w)));
}

bool MediaPlayerOverlayControl::splitViewPointOverSlider(int x) const {
    // getSplitViewParameters returns 0 outside the split mode, so without this test the left edge
    // would count as the divider. With the divider at 200, columns 196 to 204 match.
    if (_mode != PlayerDisplayMode::kSplit) return false;
    return std::abs(getSplitViewParameters() - x) <= 4;
}

float MediaPlayerOverlayControl::pointToSplitViewRatio(int x) const {
    // At least 1, so that a widget without width causes no division by zero.
    const int w = std::max(width(), 1);
    return std::clamp(static_cast<float>(x) / static_cast<float>(w), kMinSplit, kMaxSplit);
}

// Runs for clicks and drags, and for updateSlider calls that leave signals unblocked. Playhead
// updates should keep the default blocking, or each would come back as a seek.
void MediaPlayerOverlayControl::onSliderValueChanged(int value) { PostSliderSeek(value); }

void MediaPlayerOverlayControl::paintEvent(QPaintEvent* event) {
    {
        // The inner scope ends this painter before the base class paints; Qt allows only one
        // active painter on a widget.
        QPainter painter(this);
        // Nearly clear: the picture shows through, yet the whole area takes the mouse.
        const QColor veil(0, 0, 0, 1);
        painter.setPen(veil);
        painter.setBrush(veil);
        // One less in each direction because the pen's outline adds a pixel at the right and
        // bottom.
        painter.drawRect(QRect(0, 0, width() - 1, height() - 1));
        if (_mode == PlayerDisplayMode::kSplit) {
            QPen pen(QColor(224, 224, 224), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
            painter.setPen(pen);
            const int x = getSplitViewParameters();
            painter.drawLine(x, 0, x, height());
        }
    }
    ToolWidget::paintEvent(event);
}

void MediaPlayerOverlayControl::resizeEvent(QResizeEvent* event) {
    ToolWidget::resizeEvent(event);
    _slider->setGeometry(0, height() - kSliderHeight, width(), kSliderHeight);
    event->accept();
    // The image rectangle depends on the overlay's size, so both tools need it again even though
    // the frame has not changed.
    updateExposureToolParam();
    updateMatchRegionToolParam();
}

void MediaPlayerOverlayControl::keyPressEvent(QKeyEvent* event) {
    if (!HandleTransportKey(event->key())) ToolWidget::keyPressEvent(event);
}

void MediaPlayerOverlayControl::mousePressEvent(QMouseEvent* event) {
    ToolWidget::mousePressEvent(event);
    checkMatchRegionTool();
    if (_mode != PlayerDisplayMode::kSplit) return;
    if (splitViewPointOverSlider(static_cast<int>(std::lround(event->position().x())))) {
        setCursor(Qt::SizeHorCursor);
        _dragging = true;
    }
}

void MediaPlayerOverlayControl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // A hidden child receives no mouse events, so the overlay tests the slider's area itself. Over
    // that area the timer stays stopped and the slider remains; elsewhere each move restarts the
    // five seconds.
    if (_slider->geometry().contains(at)) {
        _hideTimer.stop();
        showSlider();
    } else {
        resetTimer();
    }
    ToolWidget::mouseMoveEvent(event);
    if (_mode == PlayerDisplayMode::kSplit) {
        const int x = static_cast<int>(std::lround(event->position().x()));
        // The drag flag keeps the resize cursor when the pointer runs ahead of the divider, which
        // moves only once the posted ratio reaches the UI state.
        setCursor(splitViewPointOverSlider(x) || _dragging ? Qt::SizeHorCursor : Qt::ArrowCursor);
        if (_dragging) Post(Target_Player, uievent::MediaPlayerSplitValueChanged{pointToSplitViewRatio(x)});
    }
    update();
}

void MediaPlayerOverlayControl::mouseReleaseEvent(QMouseEvent* event) {
    ToolWidget::mouseReleaseEvent(event);
    checkMatchRegionTool();
    // Cleared in every mode, so a drag also ends if the mode changed while the button was down.
    _dragging = false;
    setCursor(Qt::ArrowCursor);
}

// Qt delivers the drop only if the drag was accepted, so both the enter and the move event accept
// it.
void MediaPlayerOverlayControl::dragEnterEvent(QDragEnterEvent* event) { event->acceptProposedAction(); }
void MediaPlayerOverlayControl::dragMoveEvent(QDragMoveEvent* event) { event->acceptProposedAction(); }
void MediaPlayerOverlayControl::dropEvent(QDropEvent* event) { GetMainWindow()->handleDropEvent(event, true); }

// ---- VideoContentsLabel ------------------------------------------------------------

VideoContentsLabel::VideoContentsLabel(QWidget* parent) : QWidget(parent), _gpuWidget(new GpuWidget(this)) {
    _gpuWidget->setObjectName("_videoGpuWidget");
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_gpuWidget);
    // The GPU widget repositions the overlay whenever the layout gives it a new size.
    connect(_gpuWidget, &GpuWidget::resized, this, [this](const QSize&) { updatePopup(); });
}

void VideoContentsLabel::initialize(const AppToUI* ui) {
    _gpuWidget->initialize(ui);
    // Call this once, since each call creates another overlay. Until then _overlay is null, which
    // the popup, show and hide code checks for.
    _overlay = new MediaPlayerOverlayControl(ui, _gpuWidget);
    _overlay->setObjectName("_mediaPlayerOverlay");
    // An explicitly hidden child does not appear with its parent; showEvent shows it once it has
    // been placed.
    _overlay->hide();
}

void VideoContentsLabel::submitTexture(const gpu::Texture* texture) {
    _gpuWidget->submitTexture(texture);
    // The GPU widget is opaque and covers the surface, so the surface itself
    // may never be asked to paint: present from here (the raster window
    // reads the copy back and repaints the GPU widget).
    _gpuWidget->present();
    update();
}

void VideoContentsLabel::paintEvent(QPaintEvent*) {}

void VideoContentsLabel::resizeEvent(QResizeEvent* event) {
    // Set at once rather than left to the layout, so the GPU widget already has the new size when
    // the overlay is laid over it.
    _gpuWidget->setGeometry(0, 0, width(), height());
    Post(Target_Player, uievent::MediaPlayerSizeChanged{width(), height()});
    updatePopup();
    QWidget::resizeEvent(event);
}

void VideoContentsLabel::updatePopup() {
    if (!_overlay) return;
    const QSize surface = size();
    // The fixed size follows the surface and must be renewed at each resize, because it also bars
    // any other size.
    _overlay->setFixedSize(surface);
    _overlay->resize(surface);
    _overlay->move(0, 0);
    _overlay->raise();
}

// The position is unused: as a child the overlay moves with the window, so refreshing its size and
// stacking is enough.
void VideoContentsLabel::movePopup(QPoint) { updatePopup(); }

void VideoContentsLabel::showEvent(QShowEvent* event) {
    updatePopup();
    if (_overlay) _overlay->show();
    QWidget::showEvent(event);
}

void VideoContentsLabel::hideEvent(QHideEvent* event) {
    if (_overlay) _overlay->hide();
    QWidget::hideEvent(event);
}

}  // namespace vxai
