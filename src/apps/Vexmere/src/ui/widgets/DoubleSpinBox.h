#pragma once
// The drag spin box of every numeric grading control: a left press and a
// sideways drag change the value like a slider (step x tension per pixel);
// the text is edited only after a double click. OverlayWidget lies over the
// line edit and catches the mouse so that presses on the digits reach the
// spin box instead of selecting text. Main thread only.

#include <QDoubleSpinBox>
#include <QPoint>
#include <QWidget>

class QLineEdit;

namespace vxai {

class OverlayWidget : public QWidget {
    Q_OBJECT
public:
    explicit OverlayWidget(QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class DoubleSpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit DoubleSpinBox(QWidget* parent = nullptr);

    // Sets the value with the signals blocked: for values that come from the
    // application state, so that they do not echo back as a change.
    void setValueSilent(float value);
    void setLineEditFont(int pixelSize);
    QLineEdit* getLineEdit() const;
    double normalizedValue() const;
    double stepSize() const { return _stepSize; }
    double tension() const { return _tension; }

public slots:
    void setStepSize(double step);
    void setTension(double tension);

signals:
    void mousePressed();
    void mouseReleased();
    void stepSizeChanged(double step);
    void tensionChanged(double tension);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    double _stepSize = 0.001;
    double _tension = 1.0;
    bool _dragging = false;
    double _valueAtPress = 0.0;
    double _dragDelta = 0.0;
    QPoint _pressPos{0, 0};
};

}  // namespace vxai
