#pragma once
// The windows that the commands and the main window open while the full
// dialogs do not exist yet: a plain progress dialog (title, text, bar,
// Cancel) and a plain About box. The settings editors (project settings,
// style preferences) are made by a factory that the dialogs install; without
// one the command logs "Implement {}". Main thread only.

#include "app-context/context/LongRunningProcess.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vxai {

class AppToUI;
struct Preferences;
struct ProjectSettings;

// The progress of one long-running process. Cancel posts the cancellation
// (kind 1) of this popup's process to the general system and closes it.
class PlainProgressDialog : public QDialog {
    Q_OBJECT
public:
    PlainProgressDialog(const msg::SpawnLongRunningProcess& spawn, QWidget* parent);
    LongRunningProcessId processId() const { return _processId; }
    void updateProgress(int percent);
    void updateProgressLabel(const QString& text);
    void updateTitle(const QString& title);
    QString labelText() const;
    int progress() const;
    QPushButton* cancelButton() const { return _cancel; }

private:
    LongRunningProcessId _processId;
    QLabel* _label;
    QProgressBar* _bar;
    QPushButton* _cancel;
};

// The About box: the application's name and version.
class PlainAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit PlainAboutBox(QWidget* parent);
};

// A dialog that edits a copy of a settings record.
template <typename Settings>
class SettingsEditor : public QDialog {
public:
    using QDialog::QDialog;
    virtual Settings settings() const = 0;
};

// The project settings dialog: the facade, the settings to edit, the last
// synchronisation times (references, show looks), the parent and the page
// to open (none: the first).
using ProjectSettingsDialogFactory = std::function<std::unique_ptr<SettingsEditor<ProjectSettings>>(
    const AppToUI*, const ProjectSettings&, std::pair<long, long>, QWidget*, std::optional<int>)>;
// The style dialog over a copy of the preferences.
using StyleDialogFactory =
    std::function<std::unique_ptr<SettingsEditor<Preferences>>(const AppToUI*, const Preferences&)>;

// Installs the factory (an empty function removes it); returns the previous one.
ProjectSettingsDialogFactory SetProjectSettingsDialogFactory(ProjectSettingsDialogFactory factory);
StyleDialogFactory SetStyleDialogFactory(StyleDialogFactory factory);
const ProjectSettingsDialogFactory& GetProjectSettingsDialogFactory();
const StyleDialogFactory& GetStyleDialogFactory();

// The page of the project settings dialog that the Resolve push opens.
inline constexpr int kProjectSettingsResolvePage = 2;

// Runs the project settings dialog on `page` over a copy of the preferences'
// settings and posts uievent::ProjectSettingsChanged once when the settings
// it hands back differ from the copy, however it was closed. The installed
// factory's dialog when there is one, else ProjectSettingsDialog.
void EditProjectSettings(const AppToUI& facade, QWidget* parent, std::optional<int> page);

}  // namespace vxai
