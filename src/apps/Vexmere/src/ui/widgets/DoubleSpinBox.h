#pragma once
// The drag spin box of every numeric grading control: a left press and a
// sideways drag change the value like a slider (step x tension per pixel);
// the text is edited only after a double click. OverlayWidget lies over the
// line edit and catches the mouse so that presses on the digits reach the
// spin box instead of selecting text. Main thread only.
//
// Typed text is a value only once it is committed (Return, keypad Enter, the
// focus leaving): then valueChanged announces it once, as one change. Until
// then the text stays as typed: a value from the application that arrives
// meanwhile is held and shown when the typing ends without a change. Escape
// gives the typed text up. While being edited the box keeps the keys that
// end or step the edit from the window's shortcuts, and leaves undo and redo
// to the window when nothing has been typed.

#include <QDoubleSpinBox>
#include <QPoint>
#include <QWidget>

#include <optional>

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
    // application state, so that they do not echo back as a change. While
    // text is being typed the value is held instead (see above).
    void setValueSilent(float value);
    void setLineEditFont(int pixelSize);
    QLineEdit* getLineEdit() const;
    double normalizedValue() const;
    double stepSize() const { return _stepSize; }
    double tension() const { return _tension; }
    // Commits the text typed into the box as Return does, the box keeping
    // the focus; false when nothing is being typed.
    bool commitTyping();
    // The box being typed into that holds the focus widget `focus` (its line
    // edit), or null: what a save, a quit or a shortcut commits first.
    static DoubleSpinBox* Typing(QObject* focus);

public slots:
    void setStepSize(double step);
    void setTension(double tension);

signals:
    void mousePressed();
    void mouseReleased();
    void stepSizeChanged(double step);
    void tensionChanged(double tension);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void finishTyping();

    double _stepSize = 0.001;
    double _tension = 1.0;
    bool _dragging = false;
    double _valueAtPress = 0.0;
    double _dragDelta = 0.0;
    QPoint _pressPos{0, 0};
    bool _typing = false;               // text typed since the last commit
    double _valueBeforeTyping = 0.0;
    std::optional<double> _heldValue;   // from the application, while typing
};

}  // namespace vxai
