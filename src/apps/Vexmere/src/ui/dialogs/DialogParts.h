#pragma once
// What the small modal dialogs share: a form of right-aligned captions and
// controls over a button row in the dark dialog look, and the transform lists
// (input or output transforms by name, the UID as item data, a "none" entry
// and a separator first).

#include <QSize>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class QComboBox;
class QDialog;
class QLabel;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace vxai {

class X01Doc;

// The buttons of the small dialogs: transparent, grey 1.5 px rounded frame,
// light on hover, cyan while pressed.
inline constexpr const char* kDialogButtonStyle =
    "QToolButton { background: rgba(0,0,0,0); color: rgb(160,160,160); border: 1.5px solid rgb(128,128,128);"
    " border-radius: 12px; font: 12px \"Arial\"; }"
    "QToolButton:hover { color: rgb(192,192,192); border-color: rgb(192,192,192); }"
    "QToolButton:pressed { color: rgb(32,224,224); border-color: rgb(32,224,224); }"
    "QToolButton:disabled { color: rgb(80,80,80); border-color: rgb(80,80,80); }";

class DialogForm {
public:
    // Styles `dialog` (fixed `size`, window-modal) and gives it the form's layout.
    DialogForm(QDialog& dialog, QSize size);

    // One row: a right-aligned caption (object name `captionName` when given) and the control.
    QLabel* row(const QString& caption, QWidget* control, const char* captionName = nullptr);
    QLabel* valueLabel(const char* name, const QString& text);
    QComboBox* combo(const char* name);
    // "33" and "65", "33" current.
    QComboBox* lutSizeCombo();
    // Left and right button of the bottom row, a spacer between.
    std::pair<QToolButton*, QToolButton*> buttons(const QString& left, const char* leftName, const QString& right,
                                                 const char* rightName);

private:
    QDialog& _dialog;
    QVBoxLayout* _layout;
};

// Fills `box`: the documents by name (UID as item data), sorted by name, then
// `noneText` with an empty UID at index 0 and a separator at index 1; index 0 current.
void FillTransformList(QComboBox& box, const std::vector<std::shared_ptr<const X01Doc>>& docs,
                       const QString& noneText);

}  // namespace vxai
