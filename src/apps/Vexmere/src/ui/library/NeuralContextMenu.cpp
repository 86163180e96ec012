/*
 * Builds the right-click menus for two kinds of library look, with each entry tied to the UID of
 * the look the menu was opened for. The constructors do all the work: they style the menu, then
 * add entries through AddEntry, which binds a click to a call in uiactions. The menus change no
 * look themselves. Several uiactions functions serve both menus, and for duplicating and deleting
 * a flag tells them which one is calling.
 */
#include "ui/library/NeuralContextMenu.h"

#include "ui/widgets/Styles.h"
#include "ui/shell/UIActions.h"

#include <functional>
#include <optional>
#include <string>

namespace vxai {

namespace {

using Action = std::function<void(const std::string& uid)>;

// The menu draws its own rounded frame: the window around it stays transparent.
void RoundCorners(QMenu& menu) {
    menu.setStyleSheet(styles::kPopupMenuStyle);
    // The new flags are added to the existing ones so that the window keeps its popup type.
    // Changing window flags hides a visible widget, so this belongs before the menu is shown.
    menu.setWindowFlags(menu.windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    menu.setAttribute(Qt::WA_TranslucentBackground);
}

void AddEntry(QMenu& menu, const QString& uid, const char* text, const Action& action) {
    QAction* entry = menu.addAction(QString::fromUtf8(text));
    const std::string id = uid.toUtf8().toStdString();
    // The action and the UID are captured by value because the click comes long after this
    // function has returned. With the menu as context object, the connection ends when the menu is
    // destroyed.
    QObject::connect(entry, &QAction::triggered, &menu, [action, id] { action(id); });
}

}  // namespace

// The uiactions functions used here take an optional UID; these entries pass one that is set,
// though it may hold an empty string if the menu was given one.
NeuralContextMenu::NeuralContextMenu(QWidget* parent, const QString& uid, bool deletable)
    : QMenu(parent), _uid(uid), _deletable(deletable) {
    namespace ua = uiactions;
    using Opt = std::optional<std::string>;
    RoundCorners(*this);
    AddEntry(*this, _uid, "Match Selected", [](const std::string& u) { ua::ReferencesContextMenuMatch(Opt(u)); });
    AddEntry(*this, _uid, "Match Scene", [](const std::string& u) { ua::ReferencesContextMenuMatchScene(Opt(u)); });
    AddEntry(*this, _uid, "Match All", [](const std::string& u) { ua::ReferencesContextMenuMatchAll(Opt(u)); });
    addSeparator();
    AddEntry(*this, _uid, "Apply to Selected",
             [](const std::string& u) { ua::ReferenceContextMenuApplyToSelected(Opt(u)); });
    AddEntry(*this, _uid, "Apply to Scene", [](const std::string& u) { ua::ReferenceContextMenuApplyToScene(Opt(u)); });
    AddEntry(*this, _uid, "Apply to All", [](const std::string& u) { ua::ReferenceContextMenuApplyToAll(Opt(u)); });
    addSeparator();
    AddEntry(*this, _uid, "Set as Match",
             [](const std::string& u) { ua::ReferencesContextMenuSetAsMatchReference(Opt(u)); });
    addSeparator();
    AddEntry(*this, _uid, "Edit Metadata...",
             [](const std::string& u) { ua::NeuralLooksContextMenuEditMetaData(Opt(u)); });
    // The flag is true from this menu and false from ShowlookContextMenu, for Delete below as
    // well, so the two must not be swapped when entries are copied across.
    AddEntry(*this, _uid, "Duplicate", [](const std::string& u) { ua::NeuralLooksContextMenuClone(Opt(u), true); });
    addSeparator();
    AddEntry(*this, _uid, "Export as X02",
             [](const std::string& u) { ua::NeuralLooksContextMenuExportAsX02(Opt(u)); });
    addSeparator();
    AddEntry(*this, _uid, "Reveal in Finder",
             [](const std::string& u) { ua::NeuralLooksContextOpenFileLocation(Opt(u)); });
    // The separator is added together with Delete, so a look that cannot be deleted gets neither.
    if (_deletable) {
        addSeparator();
        AddEntry(*this, _uid, "Delete",
                 [](const std::string& u) { ua::NeuralLooksContextMenuRemoveFromLibrary(Opt(u), true); });
    }
}

// Has no match entries and offers other export formats than NeuralContextMenu. Its three apply
// actions take the UID as a plain string, while the shared ones further down need it wrapped in an
// optional.
ShowlookContextMenu::ShowlookContextMenu(QWidget* parent, const QString& uid, bool deletable)
    : QMenu(parent), _uid(uid), _deletable(deletable) {
    namespace ua = uiactions;
    using Opt = std::optional<std::string>;
    RoundCorners(*this);
    AddEntry(*this, _uid, "Apply to Selected", [](const std::string& u) { ua::ShowlookContextMenuApplySelected(u); });
    AddEntry(*this, _uid, "Apply to Scene", [](const std::string& u) { ua::ShowlookContextMenuApplyScene(u); });
    AddEntry(*this, _uid, "Apply to All", [](const std::string& u) { ua::ShowlookContextMenuApplyAll(u); });
    addSeparator();
    AddEntry(*this, _uid, "Edit Metadata...",
             [](const std::string& u) { ua::NeuralLooksContextMenuEditMetaData(Opt(u)); });
    addSeparator();
    AddEntry(*this, _uid, "Export .x01...",
             [](const std::string& u) { ua::NeuralLooksContextMenuExportAsX01(Opt(u)); });
    AddEntry(*this, _uid, "Export as .cube...",
             [](const std::string& u) { ua::NeuralLooksContextMenuExportAsCube(Opt(u)); });
    addSeparator();
    AddEntry(*this, _uid, "Duplicate", [](const std::string& u) { ua::NeuralLooksContextMenuClone(Opt(u), false); });
    AddEntry(*this, _uid, "Reveal in Finder",
             [](const std::string& u) { ua::NeuralLooksContextOpenFileLocation(Opt(u)); });
    if (_deletable) {
        addSeparator();
        AddEntry(*this, _uid, "Delete",
                 [](const std::string& u) { ua::NeuralLooksContextMenuRemoveFromLibrary(Opt(u), false); });
    }
}

}  // namespace vxai
