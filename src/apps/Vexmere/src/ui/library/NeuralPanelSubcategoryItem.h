#pragma once
// A row of the library browser's tag pages: a 32 × 32 icon and a checkable
// rounded button, which the browser labels, styles and connects itself.

#include <QWidget>

class QAbstractButton;
class QHBoxLayout;
class QLabel;

namespace vxai {

class ToolButton;

class NeuralPanelSubcategoryItem : public QWidget {
    Q_OBJECT
public:
    // A `iconPath` that does not load keeps the default icon.
    NeuralPanelSubcategoryItem(QWidget* parent, const QString& iconPath);

    QAbstractButton* GetButton() const;

    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* _icon = nullptr;
    ToolButton* _button = nullptr;
};

}  // namespace vxai
