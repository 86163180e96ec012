#pragma once
// The settings editors (project settings, style preferences) that the
// commands open are made by a factory that the dialogs install; without one
// the command logs "Implement {}". Main thread only.

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vxai {

class AppToUI;
struct Preferences;
struct ProjectSettings;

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
