#pragma once
// Everything the UI asks the user in a modal window goes through one
// Prompter: file panels, questions, message boxes and modal dialogs. The
// program uses the Qt prompter; UI tests install a scripted one
// (ScopedPrompter), so that no test waits on a window nobody answers.
// Main thread only.

#include "app-context/context/MessageBox.h"
#include "Shared/X01MetaData.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QWidget;

namespace vxai {

class AppToUI;

// What the look-metadata editor reports when it closes.
struct LookMetaDataEdit {
    bool metaDataModified = false;
    bool albumCoverModified = false;
    X01MetaData metaData;                            // the edited record
    std::optional<std::vector<std::byte>> albumCover;  // the new cover image, when one was chosen
};

class Prompter {
public:
    virtual ~Prompter() = default;
    // File panels: the chosen path, or empty when the user cancels.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
    virtual QStringList openFileNames(QWidget* parent, const QString& caption, const QString& folder,
                                      const QString& filter) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
    virtual QString existingFolder(QWidget* parent, const QString& caption, const QString& folder) = 0;
    // A question with standard buttons; the button pressed (`defaultButton` for Escape).
    virtual QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton) = 0;
    // A message box request of the core: with buttonMode 1 and buttons, one
    // push button per entry (accept role, in order), whose callback runs when
    // it is pressed; otherwise the toolkit's OK button.
    virtual void showMessageBox(const MessageBoxPars& pars) = 0;
    // Runs the dialog modally; its result (QDialog::Accepted or Rejected).
    virtual int runModal(QDialog& dialog) = 0;
    // The look-metadata editor, modal, on `metaData`; what the user changed.
    virtual LookMetaDataEdit editLookMetaData(QWidget* parent, const X01MetaData& metaData,
                                              const AppToUI* appToUi) = 0;
};

// The Qt prompter: QFileDialog, QMessageBox and QDialog::exec.
class QtPrompter : public Prompter {
public:
    QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override;
    QStringList openFileNames(QWidget* parent, const QString& caption, const QString& folder,
                              const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override;
    QString existingFolder(QWidget* parent, const QString& caption, const QString& folder) override;
    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override;
    void showMessageBox(const MessageBoxPars& pars) override;
    int runModal(QDialog& dialog) override;
    LookMetaDataEdit editLookMetaData(QWidget* parent, const X01MetaData& metaData,
                                      const AppToUI* appToUi) override;
};

// What the Qt prompter's editLookMetaData does, with `run` in place of exec():
// builds the metadata editor, runs it and reads back what changed (nothing
// when the look's file cannot be read).
LookMetaDataEdit EditLookMetaData(QWidget* parent, const X01MetaData& metaData, const AppToUI* appToUi,
                                  const std::function<void(QDialog&)>& run);

// The prompter in use: the innermost ScopedPrompter's, else the Qt prompter.
Prompter& GetPrompter();

// Puts `prompter` in use until destroyed (then the previous one again).
class ScopedPrompter {
public:
    explicit ScopedPrompter(Prompter& prompter);
    ~ScopedPrompter();
    ScopedPrompter(const ScopedPrompter&) = delete;
    ScopedPrompter& operator=(const ScopedPrompter&) = delete;

private:
    Prompter* _previous;
};

}  // namespace vxai
