#pragma once
// One column of the colour-wheel page: the wheel with its title and two round
// buttons laid over it (reset the wheel, reset its master), and under it the
// master (L) and red, green and blue drag boxes. Edits are posted to the
// grading system; updateFromUIState shows the stored record without posting.
// Main thread only.

#include "app-context/context/UIState.h"
#include "app-context/context/UIValues.h"

#include <QWidget>

class QLabel;

namespace vxai {

class ColorWheelWidget;
class DoubleSpinBox;
class ToolButton;

class ColorWheelContainer : public QWidget {
    Q_OBJECT
public:
    using Record = UIState::ColorWheelTab::ColorWheelAndSlider;

    explicit ColorWheelContainer(QWidget* parent = nullptr);

    // Binds the container to the wheel 11 (lift), 12 (gamma) or 13 (gain); once.
    void initialize(const Record* wheel, UIValueID id);
    // The four boxes set silently from the record, and a repaint of the wheel.
    void updateFromUIState();

    // The form's widgets.
    ColorWheelWidget* _colorWheelWidget = nullptr;
    QWidget* _overlayWidget = nullptr;
    QLabel* _titleLabel = nullptr;
    ToolButton* _resetWheelToolButton = nullptr;
    ToolButton* _resetToLastSmartMatchButton = nullptr;
    QLabel* _masterLabel = nullptr;
    QLabel* _redLabel = nullptr;
    QLabel* _greenLabel = nullptr;
    QLabel* _blueLabel = nullptr;
    DoubleSpinBox* _masterDoubleSpinBox = nullptr;
    DoubleSpinBox* _redDoubleSpinBox = nullptr;
    DoubleSpinBox* _greenDoubleSpinBox = nullptr;
    DoubleSpinBox* _blueDoubleSpinBox = nullptr;

signals:
    void mousePressed();
    void mouseReleased();

private:
    void buildForm();

    const Record* _wheel = nullptr;
    UIValueID _id = UIValueID::kLiftWheel;
};

}  // namespace vxai
