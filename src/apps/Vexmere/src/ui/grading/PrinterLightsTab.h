#pragma once
// The printer-lights page of the grade view: one overall light (L) and the
// six colour lights R, G, B, C, M, Y, each a column with a value bubble
// (SpinnerOverlay), up, down and reset buttons, a column choosing the size of
// one up/down step, and 56 keypad shortcuts. Every change is posted to the
// grading system; the bubbles show what comes back through
// updatePrinterLightsValueFn. Main thread only.

#include "app-context/context/UIState.h"
#include "app-context/context/UIValues.h"

#include "Util/Observer.h"

#include <QWidget>

#include <memory>

class QKeyEvent;
class QLabel;
class QShortcut;

namespace vxai {

class AppToUI;
class DoubleSpinBox;
class ToolButton;

// The 40 x 40 disc over a light's column that shows and drags its value.
class SpinnerOverlay : public QWidget {
public:
    SpinnerOverlay(const SliderValue& value, UIValueID id, QWidget* parent);
    DoubleSpinBox* _spinBox = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The widgets of one light.
struct PrinterLight {
    QWidget* column = nullptr;  // the bordered button column
    ToolButton* up = nullptr;
    ToolButton* down = nullptr;
    ToolButton* reset = nullptr;
    QLabel* label = nullptr;
    SpinnerOverlay* overlay = nullptr;
};

class PrinterLightsTab : public QWidget {
    Q_OBJECT
public:
    using Light = PrinterLight;

    explicit PrinterLightsTab(QWidget* parent = nullptr);
    ~PrinterLightsTab() override;

    void initialize(const AppToUI* appToUI);
    // Puts each bubble on the top rim of its column.
    void layoutOverlaySpinners();

    const Light& light(UIValueID id) const { return _channels.at(id); }
    float step() const { return _step; }
    ToolButton* _stepSetToOneToolButton = nullptr;
    ToolButton* _stepSetToHalfToolButton = nullptr;
    ToolButton* _stepSetToQuarterToolButton = nullptr;
    ToolButton* _stepResetToolButton = nullptr;

public slots:
    void beginPrinterLightsWithMouse();
    void endPrinterLightsWithMouse();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The keypad keys that Qt's shortcut matching leaves out (see .cpp).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    void post(UIValueID id, float value);
    // Moves the light by `amount` from the value it has when the grading
    // system takes the message.
    void stepBy(UIValueID id, float amount);
    void addShortcuts(int key, UIValueID id, float direction);
    // The keypad shortcut of this page that the press `key` to `watched`
    // stands for, while the page is shown in the active window.
    QShortcut* keypadShortcut(QObject* watched, const QKeyEvent& key) const;
    // Whether `watched` (a field being typed into) takes the press itself.
    bool takenByFocus(QObject* watched, const QKeyEvent& key);

    bool _asking = false;  // takenByFocus's own override event is under way
    float _step = 1.0f;
    FixedMap<UIValueID, Light, 7> _channels;
    const FixedMap<UIValueID, SliderValue, 7>* _printerLights = nullptr;
    std::unique_ptr<Subscription> _subscription;
};

}  // namespace vxai
