/*
 * Lays out one row with an icon label and a checkable button, both owned by the row through Qt's
 * parent links. The button starts with placeholder text and is reached through GetButton.
 */
#include "ui/library/NeuralPanelSubcategoryItem.h"

#include "ui/widgets/ToolButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

namespace vxai {

NeuralPanelSubcategoryItem::NeuralPanelSubcategoryItem(QWidget* parent, const QString& iconPath) : QWidget(parent) {
    if (objectName().isEmpty()) setObjectName("NeuralPanelSubcategoryItem");
    resize(194, 32);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMinimumSize(0, 0);
    setMaximumHeight(60);
    setWindowTitle("Form");
    horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName("horizontalLayout");
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    _icon = new QLabel(this);
    _icon->setObjectName("_icon");
    _icon->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    _icon->setFixedSize(32, 32);
    _icon->setPixmap(QPixmap(":/assets/Png/neural/4.png"));
    // Scaling makes a pixmap of any size fill the fixed 32 × 32 label.
    _icon->setScaledContents(true);
    horizontalLayout->addWidget(_icon);
    _button = new ToolButton(this);
    _button->setObjectName("_button");
    _button->setMinimumSize(128, 32);
    _button->setCheckable(true);
    _button->setText("...");
    // The 16 pixel radius is half the button's minimum height of 32, which gives fully round ends
    // at that height; change the two together.
    _button->setStyleSheet(
        "background-color: rgb(0,0,0);\ncolor: rgb(192,192,192);\nborder-radius: 16px;\n"
        "border-color:rgb(32, 224, 224);\nborder-width:1.5px;\nborder-style: solid;\nfont: 12px \"Arial\";");
    horizontalLayout->addWidget(_button);

    const QPixmap icon(iconPath);
    if (!icon.isNull()) _icon->setPixmap(icon);
}

// The row keeps ownership, so the pointer is valid only while the row lives.
QAbstractButton* NeuralPanelSubcategoryItem::GetButton() const { return _button; }

}  // namespace vxai
