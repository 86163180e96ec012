#pragma once
// The full-screen viewer: a frameless, always-on-top dialog with the same
// frames as the viewer panel, three preview buttons at the top and the
// position slider at the bottom. The media player panel makes it when the
// player reports full-screen playback on and closes it when it reports off.
// While open it takes the keyboard (Space, J, K, L, Escape) and reports its
// picture's size to the player.
//
// The keyboard grab ends when the dialog closes, hides or loses the active
// window (an X11 grab would otherwise hold every application's keys).
// Escape ends the subscriptions and asks for the end of full-screen
// playback once; the dialog then closes and deletes itself. Main thread only.

#include "app-context/context/UIValues.h"

#include "Shared/Rational.h"
#include "Util/Observer.h"

#include <QDialog>

#include <memory>
#include <vector>

class QToolButton;
class QWidget;

namespace vxai {

class AppToUI;
class GpuWidget;
class VideoSlider;

class GpuViewportDialog : public QDialog {
    Q_OBJECT
public:
    // The facade is the main window's when none is given.
    explicit GpuViewportDialog(QWidget* parent, const AppToUI* appToUi = nullptr);
    ~GpuViewportDialog() override;

    Rational getSliderValue() const;
    // Releases the keyboard, ends the subscriptions and asks for the end of
    // full-screen playback (once); the panel closes the dialog when the
    // player reports it.
    void closeDialog();
    void onPreviewChanged(const PlayerDisplayView& view);

    GpuWidget* gpuWidget() const { return _gpuWidget; }
    VideoSlider* slider() const { return _slider; }
    QToolButton* logButton() const { return _logButton; }
    QToolButton* rec709Button() const { return _rec709Button; }
    QToolButton* fullGradeButton() const { return _fullGradeButton; }
    bool holdsKeyboard() const { return _grabbed; }

public slots:
    void viewportResized(const QSize& newSize);
    void updateSlider(float normalizedSliderValue, bool block = true);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setupUi();
    void releaseKeyboardGrab();

    const AppToUI* _appToUi = nullptr;
    std::vector<std::unique_ptr<Subscription>> _subscriptions;
    QWidget* _toolButtonWidget = nullptr;
    QToolButton* _logButton = nullptr;
    QToolButton* _rec709Button = nullptr;
    QToolButton* _fullGradeButton = nullptr;
    GpuWidget* _gpuWidget = nullptr;
    QWidget* _sliderWidget = nullptr;
    VideoSlider* _slider = nullptr;
    bool _grabbed = false;
    bool _endRequested = false;
};

}  // namespace vxai
