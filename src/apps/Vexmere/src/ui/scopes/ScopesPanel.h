#pragma once
// The scopes page: a 32-pixel toolbar that chooses the scope (waveform,
// parade, vectorscope, zones) and one or two panes, over the scope display.

#include <QWidget>

#include <memory>

class QButtonGroup;
class QLabel;

namespace vxai {

class AppToUI;
class ScopesVideoWidget;
class ToolButton;

class ScopesPanel : public QWidget {
    Q_OBJECT
public:
    struct Form {
        QWidget* _scopesToolBar = nullptr;
        QLabel* _singleLabel = nullptr;
        ToolButton* _singleOrDualToolButtton = nullptr;
        QLabel* _dualLabel = nullptr;
        ToolButton* _waveformToolButton = nullptr;
        ToolButton* _paradeToolButton = nullptr;
        ToolButton* _vectorScopeToolButton = nullptr;
        ToolButton* _orvelleZonesToolButton = nullptr;
        ToolButton* _toneMapToolButton = nullptr;
        ToolButton* _saturationRampToolButton = nullptr;
        ToolButton* _exposureRampToolButton = nullptr;
        ToolButton* _popupScopesToFloatingWindowToolButton = nullptr;
        ScopesVideoWidget* _scopesContainer = nullptr;
        QButtonGroup* scopeGroup = nullptr;
        QButtonGroup* rampGroup = nullptr;
    };

    explicit ScopesPanel(QWidget* parent = nullptr);
    ~ScopesPanel() override;
    // Binds the scope display to the facade.
    void initialize(const AppToUI* facade);
    const Form& form() const { return *_ui; }

private:
    std::unique_ptr<Form> _ui;
};

}  // namespace vxai
