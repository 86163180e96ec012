/*
 * Gives small fixed-size dialogs one common look. A DialogForm puts a vertical layout on a dialog
 * and appends each row below the last; buttons goes after the last row, since it adds a stretch
 * and then the button line at the bottom. FillTransformList works apart from the form and refills
 * a combo box with documents.
 */
#include "ui/dialogs/DialogParts.h"

#include "ui/widgets/Styles.h"

#include "Shared/X01Doc.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vxai {

namespace {
constexpr const char* kCaptionStyle =
    "QLabel { font: 12px \"Arial\"; font-weight: bold; background-color: rgba(0,0,0,0); color: rgb(192, 192, 192); }";
constexpr int kCaptionWidth = 115;
constexpr int kControlWidth = 160;
}  // namespace

// Keeps a reference to the dialog, which must outlive the form; the widgets it creates belong to
// the dialog, not to the form.
DialogForm::DialogForm(QDialog& dialog, QSize size) : _dialog(dialog) {
    dialog.setFixedSize(size);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setStyleSheet(styles::kDialogStyle);
    _layout = new QVBoxLayout(&dialog);
    _layout->setContentsMargins(6, 6, 6, 6);
}

QLabel* DialogForm::row(const QString& caption, QWidget* control, const char* captionName) {
    auto* line = new QHBoxLayout;
    auto* label = new QLabel(caption, &_dialog);
    if (captionName) label->setObjectName(captionName);
    label->setStyleSheet(kCaptionStyle);
    label->setFixedWidth(kCaptionWidth);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(label);
    line->addWidget(control);
    line->addStretch();
    _layout->addLayout(line);
    return label;
}

QLabel* DialogForm::valueLabel(const char* name, const QString& text) {
    auto* label = new QLabel(text, &_dialog);
    label->setObjectName(name);
    label->setStyleSheet(kCaptionStyle);
    return label;
}

QComboBox* DialogForm::combo(const char* name) {
    auto* box = new QComboBox(&_dialog);
    box->setObjectName(name);
    box->setStyleSheet(styles::kComboBoxStyle);
    box->setFixedWidth(kControlWidth);
    return box;
}

QComboBox* DialogForm::lutSizeCombo() {
    QComboBox* box = combo("_lutDimensionsComboBox");
    box->addItems({"33", "65"});
    box->setCurrentIndex(0);
    return box;
}

std::pair<QToolButton*, QToolButton*> DialogForm::buttons(const QString& left, const char* leftName,
                                                         const QString& right, const char* rightName) {
    auto make = [this](const QString& text, const char* name) {
        auto* b = new QToolButton(&_dialog);
        b->setObjectName(name);
        b->setText(text);
        b->setMinimumSize(80, 24);
        b->setStyleSheet(kDialogButtonStyle);
        return b;
    };
    auto* line = new QHBoxLayout;
    QToolButton* l = make(left, leftName);
    QToolButton* r = make(right, rightName);
    line->addWidget(l);
    line->addStretch();
    line->addWidget(r);
    _layout->addStretch();
    _layout->addLayout(line);
    return {l, r};
}

void FillTransformList(QComboBox& box, const std::vector<std::shared_ptr<const X01Doc>>& docs,
                       const QString& noneText) {
    // No change signal comes out of the box during the refill, so a caller that depends on the
    // selection must read it afterwards.
    const QSignalBlocker block(&box);
    box.clear();
    for (const auto& doc : docs)
        if (doc) box.addItem(QString::fromStdString(doc->name), QString::fromStdString(doc->uid));
    // Sorted before the fixed rows go in, or they would be sorted among the names. Documents named
    // B and A give row 0 noneText, row 1 the separator, row 2 A and row 3 B. Transforms thus start
    // at row 2, so identify one by its stored uid, not by its row number.
    box.model()->sort(0, Qt::AscendingOrder);
    box.insertItem(0, noneText, QString());
    box.insertSeparator(1);
    box.setCurrentIndex(0);
}

}  // namespace vxai
