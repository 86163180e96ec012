#pragma once
// The match page's column of controls: the four view modes and full screen,
// Select Region, Color Tune, the hidden model combo and Versions, Apply, Auto
// White Balance, Balance, Match and the Frame/Shot toggle. Every control posts
// (through vxai::uiactions or a payload); the check and enabled states follow
// the six facade channels that initialize binds. The model combo is the one
// control that writes the UI state itself. Main thread only.
//
// MatchControlAndReferencePanel puts the column beside the reference view.

#include "app-context/context/UIValues.h"

#include "Util/Observer.h"

#include <glm/vec4.hpp>

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;

namespace vxai {

class AppToUI;
class MatchReferencePanel;
class ToolButton;
struct MatchingRegionParams;
namespace gpu {
class Texture;
}

class MatchControlPanel : public QWidget {
    Q_OBJECT
public:
    explicit MatchControlPanel(QWidget* parent = nullptr);
    ~MatchControlPanel() override;

    // Binds exposureToolActiveFn, matchingRegionParamsFn, setFullscreenButtonFn,
    // setFrameOrShotButtonFn, isDisplayModeEnabledFn and setDisplayModeButtonFn.
    void initialize(const AppToUI* appToUi);

    // Posts ActivateTool for the match-region tool (on with both surfaces'
    // parameters, or off); `notify` tells the tool to report the switch.
    void activateMatchRegionTool(bool activate, bool notify, std::optional<glm::vec4> shotRegion,
                                 std::optional<glm::vec4> referenceRegion);
    // With `disable` asks for single view; split, quad and side by side are
    // enabled exactly when `disable` is false.
    void disableOtherViewModes(bool disable);

    // The button of a display mode 0..3, else null.
    ToolButton* displayModeButton(PlayerDisplayMode mode) const;

    // The form's widgets (object names as in the form).
    QWidget* _videoModeWidget = nullptr;
    ToolButton* _showPreviewedShotButton = nullptr;
    ToolButton* _showSplitscreenAndReferenceButton = nullptr;
    ToolButton* _showSidebySidePreviewAndReferenceButton = nullptr;
    ToolButton* _showQuadViewModeButton = nullptr;
    ToolButton* _showFullScreenButton = nullptr;
    ToolButton* _regionToolButton = nullptr;
    ToolButton* _versionsToolButton = nullptr;
    ToolButton* _colorTuneToolButton = nullptr;
    QComboBox* _activeModelComboBox = nullptr;
    ToolButton* _applyToolButton = nullptr;
    ToolButton* _autoBalanceToolButton = nullptr;
    ToolButton* _balanceToolButton = nullptr;
    ToolButton* _matchToolButton = nullptr;
    ToolButton* _frameOrShotToolButton = nullptr;
    QLabel* _frameLabel = nullptr;
    QLabel* _shotLabel = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildForm();
    void onMatchingRegionChanged(const MatchingRegionParams& params);
    void onModelChanged(int index);

    QButtonGroup* _viewModeGroup = nullptr;
    const AppToUI* _appToUI = nullptr;
    std::vector<std::unique_ptr<Subscription>> _subscriptions;
};

class MatchControlAndReferencePanel : public QWidget {
    Q_OBJECT
public:
    explicit MatchControlAndReferencePanel(QWidget* parent = nullptr);
    ~MatchControlAndReferencePanel() override;

    // Initialises the control column, then the reference view.
    void initialize(const AppToUI* appToUi);
    // Hands the reference (or none) to the reference view unchanged.
    void setReferenceImage(const std::optional<gpu::Texture>& image);

    MatchControlPanel* _matchControlPanel = nullptr;
    MatchReferencePanel* _referencePanel = nullptr;

private:
    const AppToUI* _appToUI = nullptr;
};

}  // namespace vxai
