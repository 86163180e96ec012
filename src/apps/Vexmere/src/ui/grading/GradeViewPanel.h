#pragma once
// The colourist's grading panel: tabs "Color Wheels", "Printer Lights" and
// "Chromaloom" with "Reset All" above a stacked area; page 0 shows the three
// colour wheels or the printer lights over four rows of saturation,
// contrast, pivot and temperature (label, drag box, reset, painted slider);
// page 1 the look-building panel. Every edit is posted; the controls show
// what the refresh channels report, set silently so nothing echoes back.
// Main thread only.

#include "app-context/context/UIState.h"
#include "app-context/context/UIValues.h"

#include "Util/Observer.h"

#include <QWidget>

#include <memory>
#include <vector>

class QButtonGroup;
class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace vxai {

class AppToUI;
class ColorWheelContainer;
class DoubleSpinBox;
class PrinterLightsTab;
class Slider;
class ToolButton;

class GradeViewPanel : public QWidget {
    Q_OBJECT
public:
    explicit GradeViewPanel(QWidget* parent = nullptr);
    ~GradeViewPanel() override;

    void initialize(const AppToUI* ui);

    // The form's widgets (object names as in the form).
    QToolButton* _colorWheelsToolButton = nullptr;
    QToolButton* _printerLightsToolButton = nullptr;
    QToolButton* _shotSettingsToolButton = nullptr;
    ToolButton* _resetAllColorToolButton = nullptr;
    QStackedWidget* _stackedContentsContainer = nullptr;
    QWidget* _wheelsOrPrinterLightsContainerWidget = nullptr;
    QVBoxLayout* _colorWheelPrinterLightsLayout = nullptr;
    QWidget* _colorWheelsContainer = nullptr;
    ColorWheelContainer* _liftWheelContainerWidget = nullptr;
    ColorWheelContainer* _gammaWheelContainerWidget = nullptr;
    ColorWheelContainer* _gainWheelContainerWidget = nullptr;
    QWidget* _lookBuildingPage = nullptr;
    struct Row {
        QLabel* label = nullptr;
        DoubleSpinBox* spinBox = nullptr;
        ToolButton* reset = nullptr;
        Slider* slider = nullptr;
        std::vector<QLabel*> scale;
    };
    std::vector<Row> _rows;  // ids 0..3

    PrinterLightsTab* printerLightsTab() const { return _printerLightsTab; }
    QWidget* printerLightsPane() const { return _printerLightsPane; }
    QWidget* shownWidget() const { return _shownWidget; }

public slots:
    void beginGradingWithMouse();
    void endGradingWithMouse();
    void showTab(vxai::ShowWidgetTab tab);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildForm();
    void refreshAll();

    const AppToUI* _appToUI = nullptr;
    const UIState* _uiState = nullptr;
    PrinterLightsTab* _printerLightsTab = nullptr;
    QWidget* _printerLightsPane = nullptr;  // the scroll area holding the printer lights tab
    QWidget* _shownWidget = nullptr;
    QButtonGroup* _tabGroup = nullptr;
    std::unique_ptr<Subscription> _wheelSubscription;
    std::unique_ptr<Subscription> _sliderSubscription;
};

}  // namespace vxai
