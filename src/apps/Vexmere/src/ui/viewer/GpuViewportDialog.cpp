/*
 * Shows the player's frames in a frameless window that stays on top, between a bar of preview
 * buttons and a seek slider. Frames and playhead positions come in through AppToUI subscriptions;
 * slider moves, preview choices and size changes go out as posted messages. The dialog grabs the
 * keyboard while it is shown and active, with _grabbed recording whether it holds it. Leaving
 * starts in closeDialog, which cuts the subscriptions and asks the application to end full-screen
 * preview; _endRequested then keeps the dialog from asking or grabbing again.
 */
#include "ui/viewer/GpuViewportDialog.h"

#include "app-context/events/GradingEvents.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/player/PlayerEvents.h"
#include "ui/widgets/GpuWidget.h"
#include "ui/shell/MainWindow.h"
#include "ui/widgets/UITools.h"
#include "ui/widgets/Styles.h"
#include "ui/shell/UIActions.h"
#include "ui/viewer/VideoContentsLabel.h"

#include "Core/ConcurrencyServices.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace vxai {

namespace {

// The target matters here: size changes go to the player, preview changes to the application.
void Post(Target target, std::any payload) { SendToAppAsync(Message{target, std::move(payload)}, 0); }

}  // namespace

GpuViewportDialog::GpuViewportDialog(QWidget* parent, const AppToUI* appToUi) : QDialog(parent) {
    // Qt deletes the dialog when it closes, so it must be created with new, and callers must not
    // use a plain pointer to it afterwards.
    setAttribute(Qt::WA_DeleteOnClose, true);
    setWindowFlag(Qt::FramelessWindowHint, true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowFlag(Qt::ToolTip, true);
    // When no AppToUI is passed, the main window must already exist to supply it.
    _appToUi = appToUi ? appToUi : GetMainWindow()->getAppToUi();
    // Creates the widgets that the rest of the constructor uses, so it has to come first.
    setupUi();
    _gpuWidget->initialize(_appToUi);
    // Range and start value are set before valueChanged is connected, so preparing the slider
    // can't post a seek.
    _slider->setRange(0, kSliderRange);
    _slider->setValue(0);
    _slider->setStyleSheet(styles::kSliderStyle);
    connect(_slider, &QSlider::valueChanged, this, [](int value) { PostSliderSeek(value); });
    // Flat and 709 last only while their button is held: pressing switches the preview, and
    // releasing returns it to kView2.
    connect(_logButton, &QToolButton::pressed, this, [this] { onPreviewChanged(PlayerDisplayView::kFlat); });
    connect(_logButton, &QToolButton::released, this, [this] { onPreviewChanged(PlayerDisplayView::kView2); });
    connect(_rec709Button, &QToolButton::pressed, this, [this] { onPreviewChanged(PlayerDisplayView::k709); });
    connect(_rec709Button, &QToolButton::released, this, [this] { onPreviewChanged(PlayerDisplayView::kView2); });
    if (_appToUi) {
        _subscriptions.push_back(_appToUi->playerFrameChanged.subscribe(
            [this](const gpu::Texture* texture, const glm::ivec2&) {
                // The new texture is handed over before present, so that the frame drawn is the
                // one just announced.
                _gpuWidget->submitTexture(texture);
                _gpuWidget->present();
            }));
        // The slider's valueChanged posts a seek, so a move made from code that raises it would
        // also ask for a seek. The block argument differs for this reason: true when following the
        // playhead, false for a requested seek.
        _subscriptions.push_back(_appToUi->playheadMoved.subscribe(
            [this](float position, const std::string&) { updateSlider(position, true); }));
        _subscriptions.push_back(
            _appToUi->seekRequested.subscribe([this](float position) { updateSlider(position, false); }));
    }
    connect(_gpuWidget, &GpuWidget::resized, this, &GpuViewportDialog::viewportResized);
}

GpuViewportDialog::~GpuViewportDialog() {
    releaseKeyboardGrab();
    while (!_subscriptions.empty()) _subscriptions.pop_back();
}

void GpuViewportDialog::setupUi() {
    if (objectName().isEmpty()) setObjectName("ViewportDialog");
    // The start size. The two bars have fixed heights of 40 and 32, so the video gets at most 550
    // - 40 - 32 = 478 of the height and takes up further changes when the dialog is resized.
    resize(794, 550);
    setWindowTitle("Dialog");
    auto* grid = NamedGrid(this, "gridLayout", {});
    auto* column = new QVBoxLayout();
    column->setObjectName("verticalLayout");
    column->setSpacing(0);
    grid->addLayout(column, 0, 0, 1, 1);

    _toolButtonWidget = new QWidget(this);
    _toolButtonWidget->setObjectName("_toolButtonWidget");
    _toolButtonWidget->setMinimumSize(0, 40);
    _toolButtonWidget->setMaximumSize(QWIDGETSIZE_MAX, 40);
    _toolButtonWidget->setStyleSheet("background-color: rgba(0,0,0,255);");
    auto* row = new QHBoxLayout(_toolButtonWidget);
    row->setObjectName("horizontalLayout");
    row->setContentsMargins(0, 0, 12, 0);
    // The expanding spacer takes the free width and keeps the buttons at the right edge.
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    _logButton = MakePreviewButton(_toolButtonWidget, "_togglePreviewToLogButton", "Flat", "Toggle Preview to LOG",
                                       true);
    _rec709Button = MakePreviewButton(_toolButtonWidget, "_togglePreviewToRec709Button", "709",
                                          "Toggle Preview to REC709 without Grade Applied", true);
    _fullGradeButton = MakePreviewButton(_toolButtonWidget, "_togglePreviewToFullGradeButton", "...",
                                             "Toggle Preview to Full Grade", false);
    MakeFullGradeMark(_fullGradeButton);
    row->addWidget(_logButton);
    row->addWidget(_rec709Button);
    row->addWidget(_fullGradeButton);
    column->addWidget(_toolButtonWidget);

    _gpuWidget = new GpuWidget(this);
    _gpuWidget->setObjectName("_gpuWidget");
    _gpuWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    _gpuWidget->setStyleSheet("background-color: rgba(0,0,0,255);");
    column->addWidget(_gpuWidget);

    _sliderWidget = new QWidget(this);
    _sliderWidget->setObjectName("_sliderWidget");
    _sliderWidget->setMinimumSize(0, 32);
    _sliderWidget->setMaximumSize(QWIDGETSIZE_MAX, 32);
    _sliderWidget->setStyleSheet("background-color: rgba(0,0,0,255);");
    auto* sliderGrid = NamedGrid(_sliderWidget, "gridLayout_2", {});
    _slider = new VideoSlider(Qt::Horizontal, _sliderWidget);
    _slider->setObjectName("_playerSlider");
    sliderGrid->addWidget(_slider, 0, 0);
    column->addWidget(_sliderWidget);
}

Rational GpuViewportDialog::getSliderValue() const { return SliderFraction(_slider->value()); }

void GpuViewportDialog::viewportResized(const QSize& newSize) {
    Post(Target_Player, uievent::MediaPlayerSizeChanged{newSize.width(), newSize.height()});
}

void GpuViewportDialog::updateSlider(float normalizedSliderValue, bool block) {
    SetSliderPosition(*_slider, normalizedSliderValue, block);
}

// Keeps the three buttons in step with the view: for k709, the 709 button is checked and the other
// two are unchecked. Then the choice is posted.
void GpuViewportDialog::onPreviewChanged(const PlayerDisplayView& view) {
    _rec709Button->setChecked(view == PlayerDisplayView::k709);
    _logButton->setChecked(view == PlayerDisplayView::kFlat);
    _fullGradeButton->setChecked(view == PlayerDisplayView::kView2);
    Post(Target_App, uievent::MediaPlayerPreviewChanged{view, false});
}

void GpuViewportDialog::releaseKeyboardGrab() {
    // Several paths lead here (hide, close, deactivation, closeDialog, destructor), often one
    // after another. The flag lets just the first release the keyboard, and it is cleared
    // beforehand so that a nested call returns at once.
    if (!_grabbed) return;
    _grabbed = false;
    releaseKeyboard();
}

// Stops input and callbacks first, so that no frame or position is handled while the preview is
// ending. It doesn't close the window itself.
void GpuViewportDialog::closeDialog() {
    releaseKeyboardGrab();
    while (!_subscriptions.empty()) _subscriptions.pop_back();
    // Escape may reach the dialog more than once before it is gone.
    if (_endRequested) return;
    // Set before the call, so that an Escape handled during it can't ask a second time.
    _endRequested = true;
    uiactions::PreviewFullScreen(false);
}

void GpuViewportDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) closeDialog();
    else HandleTransportKey(event->key());
    // QDialog sees the key too; for Escape its own handling rejects the dialog, which hides it.
    QDialog::keyPressEvent(event);
}

void GpuViewportDialog::resizeEvent(QResizeEvent* event) { QDialog::resizeEvent(event); }

void GpuViewportDialog::showEvent(QShowEvent* event) {
    // Elsewhere in this class present runs only when a frame arrives, so this draws without
    // waiting for the next one.
    _gpuWidget->present();
    QDialog::showEvent(event);
    // The dialog owns the keyboard while it is shown, so the transport keys work.
    if (!_grabbed && !_endRequested) {
        grabKeyboard();
        _grabbed = true;
    }
}

void GpuViewportDialog::hideEvent(QHideEvent* event) {
    // A hidden dialog that kept the grab would go on taking the keys meant for other windows.
    releaseKeyboardGrab();
    QDialog::hideEvent(event);
}

void GpuViewportDialog::closeEvent(QCloseEvent* event) {
    releaseKeyboardGrab();
    QDialog::closeEvent(event);
}

void GpuViewportDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        // Switching to another window gives the keyboard back so that window can be typed in;
        // returning grabs it again. A dialog that is hidden or already ending doesn't grab, even
        // if it is activated once more.
        if (!isActiveWindow()) {
            releaseKeyboardGrab();
        } else if (isVisible() && !_grabbed && !_endRequested) {
            grabKeyboard();
            _grabbed = true;
        }
    }
    QDialog::changeEvent(event);
}

}  // namespace vxai
