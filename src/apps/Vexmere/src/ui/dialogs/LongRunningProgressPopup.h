#pragma once
// The progress popup of one long-running process: its title, a label beside
// the bar, the bar and an optional Cancel button. It does not drive the task:
// the main window creates it from the spawn notice, moves its bar, changes its
// texts and closes it when the task reports its end (taskEnded). The popup
// keeps the spawn's process id and sends it with both of its notices, so a
// Cancel stops only its own task.
//
// Cancel, Escape and the window's close control all ask the task to stop
// (kind 1) and leave the popup open: the task ends, reports completion, and
// only then does the main window close it. Without Cancel (not cancellable)
// Escape and the close control do nothing, as the task cannot be stopped.
//
//   auto* popup = new LongRunningProgressPopup(spawn, mainWindow);
//   popup->show();
//   popup->updateProgress(40);   // from the progress notices
//   popup->taskEnded();          // from the completion notice: hides it, emits finished
//
// Main thread only.

#include "app-context/context/LongRunningProcess.h"

#include <QDialog>

#include <memory>

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace vxai {

// The popup's form: a vertical stack (5:3) of the label and bar row and the
// Cancel row.
struct LongRunningProgressPopupForm {
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* widget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* _progressTitle = nullptr;
    QProgressBar* _progressBar = nullptr;
    QWidget* widget_2 = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QWidget* widget_3 = nullptr;
    QWidget* widget_4 = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QToolButton* _cancelButton = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

class LongRunningProgressPopup : public QDialog {
    Q_OBJECT
public:
    LongRunningProgressPopup(const msg::SpawnLongRunningProcess& spawn, QWidget* parent);
    ~LongRunningProgressPopup() override;

    LongRunningProcessId processId() const { return _processId; }
    bool indeterminate() const { return _indeterminate; }
    // Views for the owner and the tests.
    QString labelText() const;
    int progress() const;
    QProgressBar* progressBar() const;
    QToolButton* cancelButton() const;

    // The task ended: hides the popup and emits finished(Accepted), without
    // posting anything.
    void taskEnded();

public slots:
    void setMinMax(int min, int max);
    // Sets the bar unless the popup is indeterminate.
    void updateProgress(int value);
    // Post the cancel (kind 1) and the completion (kind 2) notice of this
    // popup's process to the general system.
    void cancel();
    void complete();
    void updateTitle(const QString& title);
    void updateProgressLabel(const QString& labelTitle);
    void setCancellable(bool cancellable);

protected:
    // Escape and the close control: a cancel request while Cancel is offered;
    // the popup stays until its task ends.
    void reject() override;

private:
    void post(std::int32_t kind) const;

    std::unique_ptr<LongRunningProgressPopupForm> _ui;
    bool _indeterminate = false;
    LongRunningProcessId _processId = 0;
};

}  // namespace vxai
