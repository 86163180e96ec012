#pragma once
// The main window's menu bar: the eleven menus with every entry, its object
// name, text and key sequence, each entry connected to its command of
// vxai::uiactions; the Open Recent list; the entries whose state follows the
// application (set by the window's channel handlers). Main thread only.

#include <QString>

#include <filesystem>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;

namespace vxai {

struct MainWindowForm;

class MainMenu {
public:
    // Builds the menus into the form's menu bar (its Preview menu and Output
    // Color submenu are the form's own), connects every entry and sets the
    // initial states: hidden "Media Relinking...", "Create Look Deck PDF...",
    // "Import 3DLUTs", "Rename", "New Reference", "Check for Updates..",
    // "Copy Color Grading", "Paste Color Grading" (the last six also disabled),
    // disabled "Export as X02", eight checked debug toggles.
    MainMenu(QMainWindow& window, MainWindowForm& form);

    // The entry of that object name; fatal when there is none.
    QAction* action(const char* objectName) const;
    QMenu* menu(const char* objectName) const;
    QMenu* openRecent() const { return _openRecent; }
    QMenu* debugMenu() const { return _debug; }

    // Fills Open Recent with the projects whose file exists, in stored order.
    void setRecentProjects(const std::vector<std::filesystem::path>& projects);
    void setFileState(bool projectNotEmpty, bool projectChanged);
    void setUndoRedoState(bool canUndo, bool canRedo);
    // Edit Copy / Paste, then the Grading menu's clipboard entries.
    void setEditState(bool shotsSelected, bool clipboardHasGradeAndLook, bool hasActiveShot, bool hasGrade,
                      bool hasCmParams);
    void setReferenceState(bool hasActiveReference);
    void setShowlookState(bool hasActiveShowlook);
    void setDebugMenu(bool on);
    // Checks the Output Color entry whose data is `odtUuid`; false (nothing changed) when none has it.
    bool checkOutputColor(const QString& odtUuid);

private:
    QMainWindow& _window;
    QMenu* _openRecent = nullptr;
    QMenu* _debug = nullptr;
    QMenu* _outputColor = nullptr;
};

}  // namespace vxai
