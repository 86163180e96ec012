#pragma once
// The viewer panel of the main window: a toolbar with the shot's time, the
// input-transform chooser, the frame finders and the preview buttons; the
// video surface (VideoContentsLabel) over a 112 pixel strip for the match
// choices; and a status bar with the exposure tool, its offset and
// printer-light steps, the transport buttons, "Set as Match" and "Snapshot".
//
// The panel owns no playback: its controls post requests (the player's to
// Target_Player, the rest to Target_App) and the application drives it back
// through the facade. Channels: it subscribes playerFrameChanged,
// playheadMoved, seekRequested and fullscreenViewportChanged, and binds
// getPlayheadPositionFn, getMediaPlayerButtonsFn, setPlayButtonFn,
// togglePlayFn, toggleLoopFn, setViewerDisplayModeFn, exposureValueFn,
// clearPlayerFn, showVersionStripFn, selectedShotsIdtFn, exposureParamsFn,
// playerPreviewViewFn and matchRegionToolParamFn.
//
// While full-screen playback is on the pop-out viewport (GpuViewportDialog)
// shows the frames and answers for the playhead; the panel holds it through a
// guarded pointer, because Escape there deletes it before the player reports
// full screen off. Main thread only.

#include "ui/viewer/GpuViewportDialog.h"
#include "ui/widgets/tools/ExposureSelection.h"
#include "ui/widgets/tools/ResizableRegion.h"

#include "app-context/context/UIValues.h"

#include "GPU/Texture.h"
#include "Util/Observer.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <glm/vec2.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QGridLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace vxai {

class AppToUI;
class GpuViewportDialog;
class ToolButton;
class VideoContentsLabel;
class MediaPlayerOverlayControl;

// The widgets of the panel, by their object names.
struct MediaPlayerForm {
    QWidget* _0_mediaPlayerToolbarWidget = nullptr;
    QLabel* _shotDurationLabel = nullptr;
    QComboBox* _idtComboBox = nullptr;
    ToolButton* _frameMostSimilarToAiRefButton = nullptr;
    ToolButton* _brightestFrameButton = nullptr;
    ToolButton* _darkestFrameButton = nullptr;
    QToolButton* _togglePreviewToLogButton = nullptr;
    QToolButton* _togglePreviewToRec709Button = nullptr;
    QToolButton* _togglePreviewToFullGradeButton = nullptr;
    QWidget* _mediaPlayerAndCdlPreviewContainer = nullptr;
    QWidget* _1_mediaPlayerContainerWidget = nullptr;
    QWidget* _cdlPreviewContainerWidget = nullptr;
    QGridLayout* gridLayout_11 = nullptr;
    QWidget* _2_mediaPlayerStatusbarWidget = nullptr;
    ToolButton* _exposureAdjustmentToolButton = nullptr;
    QComboBox* _exposureToolOffsetStopsComboBox = nullptr;
    ToolButton* _exposureDecPrinterLights = nullptr;
    ToolButton* _exposureIncPrinterLights = nullptr;
    ToolButton* _muteAudioToolButton = nullptr;
    ToolButton* _switchLoopPlaylistButton = nullptr;
    ToolButton* _previousShotButton = nullptr;
    ToolButton* _stepBackByOneFrameButton = nullptr;
    ToolButton* _startStopMovieButton = nullptr;
    ToolButton* _stepForwardByOneFrameButton = nullptr;
    ToolButton* _nextShotButton = nullptr;
    ToolButton* _setAsMatchToolButton = nullptr;
    ToolButton* _snapShotToolButton = nullptr;

    void setupUi(QWidget* panel);
};

class MediaPlayer : public QWidget {
    Q_OBJECT
public:
    explicit MediaPlayer(QWidget* parent = nullptr);
    ~MediaPlayer() override;

    // Once, with the facade (nothing is bound without one).
    void initialize(const AppToUI* ui);

    const AppToUI* appToUi() const { return _appToUi; }
    const MediaPlayerForm& form() const { return *_ui; }
    VideoContentsLabel* videoSurface() const { return _videoLabel; }
    MediaPlayerOverlayControl* overlay() const;
    // The open pop-out viewport, or null.
    GpuViewportDialog* fullScreenPlayback() const { return _fullScreenPlayback.data(); }

    // The match-choice list goes into the strip under the viewer (the panel
    // takes ownership); the strip shows or hides with setMatchChoicesVisible.
    void setMatchChoicesWidget(QWidget* w);
    QWidget* matchChoicesWidget() const { return _matchChoices.data(); }

    void attachVideoWidget(VideoContentsLabel* surface);
    VideoContentsLabel* detachVideoWidget();
    void mainWindowMoved(const QPoint& topLeft);
    ExposureSelection::ExposureUpdateParam getExposureToolparam() const;
    ResizableRegion::UpdateParam getMatchRegionToolparam(std::optional<glm::vec2> dragBounds_tl,
                                                         std::optional<glm::vec2> dragBounds_br) const;

    void onPreviewChanged(const PlayerDisplayView& view, bool post);
    // Selects the entry of the IDT; false (nothing changed) when none has it.
    bool selectCameraProfileByUUID(const std::string& uuid, bool silent);

    // The exposure offsets of the offset chooser, in stops, in their order.
    static const std::vector<float>& ExposureOffsets();

public slots:
    void setMatchChoicesVisible(bool visible);

signals:
    void displayModeChanged(PlayerDisplayMode mode);
    void displayViewChanged(PlayerDisplayView view);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void bindChannels();
    void styleButtons();
    void connectControls();
    void fillIdtCombo();
    void fillExposureOffsets();
    void onIdtIndexChanged(int index);
    void onFrame(const gpu::Texture* texture, const glm::ivec2& size);
    void updateIdtSelection(const std::vector<std::string>& shotUuids);
    void setExposureOffset(const std::optional<float>& stops);
    void setFullScreenPlayback(bool on);
    void setIdtPlaceholder(const QString& text);
    // Names on the input choice (its first entry and tool tip) the transforms
    // that automatic detection chose for the selected shots; none: "AUTO IDT".
    void showAutomaticChoice(const std::vector<std::string>& chosenUids);
    bool fullScreenOn() const;

    std::unique_ptr<MediaPlayerForm> _ui;
    const AppToUI* _appToUi = nullptr;
    std::vector<std::unique_ptr<Subscription>> _subscriptions;
    QVBoxLayout* _videoLayout = nullptr;
    VideoContentsLabel* _videoLabel = nullptr;
    QPointer<GpuViewportDialog> _fullScreenPlayback;
    std::unique_ptr<Subscription> _sliderQuery;
    QPointer<QWidget> _matchChoices;
    bool _gradedFrameMarked = false;  // the milestone "First graded frame" is armed
};

}  // namespace vxai
