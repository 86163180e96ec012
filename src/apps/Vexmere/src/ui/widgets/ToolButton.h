#pragma once
// The button of nearly every panel: a QToolButton that hands its whole
// painting to an exchangeable painter (ui/widgets/ButtonDrawBehaviour.h). Without a
// painter it paints itself solid red, which makes a forgotten one visible.

#include "ui/widgets/ButtonDrawBehaviour.h"

#include <QToolButton>

#include <memory>

namespace vxai {

class ToolButton : public QToolButton {
    Q_OBJECT
public:
    explicit ToolButton(QWidget* parent = nullptr);
    ~ToolButton() override;

    // Takes the painter; a previous one is destroyed.
    void setDrawBehaviour(std::unique_ptr<ButtonDrawBehaviour>&& behaviour);
    ButtonDrawBehaviour* drawBehaviour() const { return _drawBehaviour.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<ButtonDrawBehaviour> _drawBehaviour;
};

}  // namespace vxai
