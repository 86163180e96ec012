/*
 * Shows one running task as a label, a bar and an optional Cancel button, and turns user input
 * into messages for the application. The constructor lays out the form and then replaces its
 * sample texts and range with those of the spawn notice. Afterwards the owner pushes texts and
 * values in through the slots, while cancel and complete send notices out through post, tagged
 * with the process id. Closing takes a separate path: reject merely requests a cancel, and
 * taskEnded is what hides the popup.
 */
#include "ui/dialogs/LongRunningProgressPopup.h"

#include "Core/ConcurrencyServices.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSizePolicy>
#include <QToolButton>
#include <QVBoxLayout>

namespace vxai {

// Creates the widgets with the dialog or a child of it as parent, so Qt deletes them and the
// form's raw pointers own nothing.
void LongRunningProgressPopupForm::setupUi(QDialog* dialog) {
    if (dialog->objectName().isEmpty()) dialog->setObjectName("LongRunningProgressPopup");
    dialog->resize(350, 128);
    dialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setStyleSheet("QDialog { background-color: rgba(43, 32, 30, 255); } QWidget { color: rgb(192, 192, 192); }");
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName("verticalLayout");
    widget = new QWidget(dialog);
    widget->setObjectName("widget");
    horizontalLayout = new QHBoxLayout(widget);
    horizontalLayout->setObjectName("horizontalLayout");
    _progressTitle = new QLabel(widget);
    _progressTitle->setObjectName("_progressTitle");
    _progressTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _progressTitle->setContentsMargins(0, 0, 6, 0);
    // Stretches of 1 and 2 give the bar about twice the width of the label.
    horizontalLayout->addWidget(_progressTitle, 1);
    _progressBar = new QProgressBar(widget);
    _progressBar->setObjectName("_progressBar");
    _progressBar->setValue(0);
    _progressBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    horizontalLayout->addWidget(_progressBar, 2);
    verticalLayout->addWidget(widget, 5);

    widget_2 = new QWidget(dialog);
    widget_2->setObjectName("widget_2");
    horizontalLayout_2 = new QHBoxLayout(widget_2);
    horizontalLayout_2->setObjectName("horizontalLayout_2");
    // An empty widget with the same stretch as the button's container, which keeps Cancel in the
    // right half of the row.
    widget_3 = new QWidget(widget_2);
    widget_3->setObjectName("widget_3");
    horizontalLayout_2->addWidget(widget_3, 1);
    widget_4 = new QWidget(widget_2);
    widget_4->setObjectName("widget_4");
    horizontalLayout_3 = new QHBoxLayout(widget_4);
    horizontalLayout_3->setObjectName("horizontalLayout_3");
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    _cancelButton = new QToolButton(widget_4);
    _cancelButton->setObjectName("_cancelButton");
    _cancelButton->setFixedSize(80, 24);
    _cancelButton->setStyleSheet(
        "QToolButton { font: 12px \"Arial\"; background-color: rgb(80,80,80); border-radius: 10px;"
        " color: rgb(192,192,192); }"
        "QToolButton:pressed { color: rgb(32,224,224); }");
    horizontalLayout_3->addWidget(_cancelButton, 0, Qt::AlignRight);
    horizontalLayout_2->addWidget(widget_4, 1);
    verticalLayout->addWidget(widget_2, 3);
    // Has to come last, because it sets text on widgets created above.
    retranslateUi(dialog);
}

void LongRunningProgressPopupForm::retranslateUi(QDialog* dialog) {
    dialog->setWindowTitle(QCoreApplication::translate("LongRunningProgressPopup", "Dialog"));
    _progressTitle->setText(QCoreApplication::translate("LongRunningProgressPopup", "Progress Title:"));
    _cancelButton->setText(QCoreApplication::translate("LongRunningProgressPopup", "Cancel"));
}

LongRunningProgressPopup::LongRunningProgressPopup(const msg::SpawnLongRunningProcess& spawn, QWidget* parent)
    : QDialog(parent),
      _ui(std::make_unique<LongRunningProgressPopupForm>()),
      _indeterminate(spawn.indeterminate),
      _processId(spawn.processId) {
    _ui->setupUi(this);
    // Qt's busy bar: a range of 0..0 runs the indicator without a value.
    if (_indeterminate)
        setMinMax(0, 0);
    else
        setMinMax(spawn.minimum, spawn.maximum);
    updateProgressLabel(QString::fromStdString(spawn.text));
    updateTitle(QString::fromStdString(spawn.title));
    setCancellable(spawn.cancellable);
    connect(_ui->_cancelButton, &QToolButton::clicked, this, &LongRunningProgressPopup::cancel);
}

LongRunningProgressPopup::~LongRunningProgressPopup() = default;

QString LongRunningProgressPopup::labelText() const { return _ui->_progressTitle->text(); }
int LongRunningProgressPopup::progress() const { return _ui->_progressBar->value(); }
QProgressBar* LongRunningProgressPopup::progressBar() const { return _ui->_progressBar; }
QToolButton* LongRunningProgressPopup::cancelButton() const { return _ui->_cancelButton; }

// Calls done directly, since reject is overridden here and would post a cancel request instead of
// closing.
void LongRunningProgressPopup::taskEnded() { QDialog::done(QDialog::Accepted); }

// Qt keeps the range ordered at each step. Setting 200 to 500 on a bar of 0 to 100 first gives 200
// to 200, then 200 to 500. A maximum below the minimum pulls the minimum down to it.
void LongRunningProgressPopup::setMinMax(int min, int max) {
    _ui->_progressBar->setMinimum(min);
    _ui->_progressBar->setMaximum(max);
}

// Qt ignores a value outside the bar's range, so the bar then keeps its previous position.
void LongRunningProgressPopup::updateProgress(int value) {
    if (_indeterminate) return;
    _ui->_progressBar->setValue(value);
    update();
}

// Queues the message and returns without waiting, so a caller can't assume that the task has
// reacted yet.
void LongRunningProgressPopup::post(std::int32_t kind) const {
    msg::UpdateLongRunningProcess notice;
    notice.kind = kind;
    notice.processId = _processId;
    SendToAppAsync(Message{Target_App, notice}, 0);
}

void LongRunningProgressPopup::cancel() { post(msg::UpdateLongRunningProcess::eCancel); }
void LongRunningProgressPopup::complete() { post(msg::UpdateLongRunningProcess::eComplete); }

void LongRunningProgressPopup::updateTitle(const QString& title) {
    setWindowTitle(title);
    update();
}

void LongRunningProgressPopup::updateProgressLabel(const QString& labelTitle) {
    _ui->_progressTitle->setText(labelTitle);
    update();
}

// The enabled flag matters beyond looks: reject reads it to decide whether a close request may
// become a cancel.
void LongRunningProgressPopup::setCancellable(bool cancellable) {
    _ui->_cancelButton->setEnabled(cancellable);
    _ui->_cancelButton->setVisible(cancellable);
}

// The base version is deliberately not called, since it would hide the dialog.
void LongRunningProgressPopup::reject() {
    // Hiding the popup would leave the task running out of Cancel's reach.
    if (_ui->_cancelButton->isEnabled()) cancel();
}

}  // namespace vxai
