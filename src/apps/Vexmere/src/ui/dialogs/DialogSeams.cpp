/*
 * Holds one replaceable factory for each settings editor, and runs the project settings editor
 * from start to finish. The setters swap a factory in and hand back the old one, so a caller can
 * restore it later. EditProjectSettings() shows the dialog modally and posts a message to the app
 * instead of changing the preferences itself.
 */
#include "ui/dialogs/DialogSeams.h"

#include "app-context/events/ProjectEvents.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/prefs/Preferences.h"
#include "ui/dialogs/ProjectSettingsDialog.h"
#include "ui/widgets/Prompter.h"

#include "Core/ConcurrencyServices.h"
#include "Util/Log.h"

namespace vxai {

namespace {
// A function-local static is built on first use, so a factory can be installed during static
// initialisation in any order.
ProjectSettingsDialogFactory& ProjectSettingsFactory() {
    static ProjectSettingsDialogFactory factory;
    return factory;
}
StyleDialogFactory& StyleFactory() {
    static StyleDialogFactory factory;
    return factory;
}
}  // namespace

ProjectSettingsDialogFactory SetProjectSettingsDialogFactory(ProjectSettingsDialogFactory factory) {
    return std::exchange(ProjectSettingsFactory(), std::move(factory));
}
StyleDialogFactory SetStyleDialogFactory(StyleDialogFactory factory) {
    return std::exchange(StyleFactory(), std::move(factory));
}
const ProjectSettingsDialogFactory& GetProjectSettingsDialogFactory() { return ProjectSettingsFactory(); }
const StyleDialogFactory& GetStyleDialogFactory() { return StyleFactory(); }

void EditProjectSettings(const AppToUI& facade, QWidget* parent, std::optional<int> page) {
    const ProjectSettingsDialogFactory& factory = GetProjectSettingsDialogFactory();
    const Preferences& preferences = facade.getPreferences();
    // The modal loop keeps processing events, so the comparison below needs its own fixed starting
    // values.
    const ProjectSettings copy = preferences.settings;
    const std::pair<long, long> times{static_cast<long>(preferences.lastSyncReferences),
                                      static_cast<long>(preferences.lastSyncShowlooks)};
    std::unique_ptr<SettingsEditor<ProjectSettings>> dialog;
    if (factory)
        dialog = factory(&facade, copy, times, parent, page);
    else
        dialog = std::make_unique<ProjectSettingsDialog>(
            &facade, copy, times, parent,
            page ? std::optional<ProjectSettingsPage>(static_cast<ProjectSettingsPage>(*page)) : std::nullopt);
    // An installed factory may return null; nothing is then shown or posted.
    if (!dialog) return;
    GetPrompter().runModal(*dialog);  // the result does not matter: only a change does
    // Read before reset() destroys the dialog.
    ProjectSettings edited = dialog->settings();
    dialog.reset();
    if (edited == copy) return;
    SendToAppAsync(Message{Target_App, uievent::ProjectSettingsChanged{std::move(edited)}}, 0);
}

}  // namespace vxai
