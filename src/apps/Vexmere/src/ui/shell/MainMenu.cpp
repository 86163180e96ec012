/*
 * Builds the main window's menus, connects their entries to the uiactions functions and later
 * switches entries on and off by object name. The constructor passes tables of Entry rows to Fill,
 * which makes each action a direct child of the window; action() relies on that parentage, and the
 * methods ending in State go through action(). The form supplies the menu bar, the Preview menu
 * and its Output Color submenu, so it must be built first. An application-wide event filter,
 * TextFieldKeys, steps in before a shortcut acts, so that a focused text field can keep the key.
 */
#include "ui/shell/MainMenu.h"

#include "ui/shell/MainWindowForm.h"
#include "ui/shell/UIActions.h"
#include "ui/widgets/DoubleSpinBox.h"

#include "Util/Assert.h"
#include "Util/Filesystem.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <functional>
#include <initializer_list>
#include <system_error>

namespace vxai {

namespace {

namespace ua = uiactions;

// One row of a menu: a separator when `name` is null.
struct Entry {
    // Becomes the action's object name, the key by which action() finds the entry later, so a
    // renamed row needs its lookups renamed too.
    const char* name;
    const char* text;
    // Null or empty leaves the entry without a shortcut.
    const char* keys;
    // When empty, Fill makes no connection; the entry can still be looked up and connected
    // elsewhere, as the two preview modes are.
    std::function<void()> call;
};
const Entry kSeparator{nullptr, nullptr, nullptr, nullptr};

// The parent only owns the menu. It does not appear anywhere until the caller adds or inserts it,
// and the object name is what menu() searches for.
QMenu* MakeMenu(const char* name, const char* title, QWidget* parent) {
    auto* menu = new QMenu(QObject::tr(title), parent);
    menu->setObjectName(name);
    return menu;
}

// Appends to whatever the menu holds, so one menu can be filled in several rounds with a submenu
// added in between, as File is.
void Fill(QMainWindow& window, QMenu* menu, std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) {
        if (!e.name) {
            // Owned by the window, as the entries are: a menu may hand its actions on.
            auto* separator = new QAction(&window);
            separator->setSeparator(true);
            menu->addAction(separator);
            continue;
        }
        auto* action = new QAction(QObject::tr(e.text), &window);
        action->setObjectName(e.name);
        if (e.keys && *e.keys) action->setShortcut(QKeySequence(e.keys));
        // The function is copied into the connection because the table of entries is gone once the
        // call to Fill ends. The lambda also drops the checked flag that triggered carries.
        if (e.call) QObject::connect(action, &QAction::triggered, &window, [call = e.call] { call(); });
        menu->addAction(action);
    }
}

// A checkable debug toggle that hands its new state to `call`.
void AddToggle(QMainWindow& window, QMenu* menu, const char* name, const char* text,
               std::function<void(bool)> call) {
    auto* action = new QAction(QObject::tr(text), &window);
    action->setObjectName(name);
    action->setCheckable(true);
    // The toggle starts switched on without `call` being told: setChecked does not emit triggered,
    // which comes from the user's own activation.
    action->setChecked(true);
    QObject::connect(action, &QAction::triggered, &window, [call = std::move(call)](bool on) { call(on); });
    menu->addAction(action);
}

// The window's one-key shortcuts (Return, the arrows, Tab, letters, Space)
// yield to a text field that has the focus: the key is typed there instead.
// Qt leaves that to each field, and a line edit claims only some of these keys.
// A value being typed into a grading box is committed before a shortcut acts
// on the key (Tab cycling the grading pages, Ctrl+S saving, Ctrl+Q quitting).
class TextFieldKeys final : public QObject {
public:
    // Being a child of the window, the filter is deleted with it, and _window stays valid for as
    // long as the filter exists.
    explicit TextFieldKeys(QMainWindow& window) : QObject(&window), _window(window) {}

protected:
    // Qt sends ShortcutOverride to the focused widget before it tries the shortcuts; an accepted
    // event means that the key is delivered as an ordinary key press. The filter returns false on
    // every path, so the widget still sees the event and can decide for itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The probe sent by takenBy passes through this same filter; without the _asking test it
        // would be examined again and start another probe.
        if (event->type() != QEvent::ShortcutOverride || _asking) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift is left out on purpose of the mask: Shift+M in a text field counts as typing a
        // capital letter, not as Merge Scene Left, whereas Alt+A remains a shortcut.
        const bool modified = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (DoubleSpinBox* box = DoubleSpinBox::Typing(watched)) {
            const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
            // Tab and Shift+Tab commit, as does a modified key that the field does not want, such
            // as Ctrl+S. Ctrl+A, which the field uses itself, leaves the typed text uncommitted,
            // and so does a plain digit.
            if ((tab && !modified) || (modified && !takenBy(watched, *key))) commitBefore(*box, *key);
            return false;
        }
        if (modified) return false;
        if (!TakesText(watched)) return false;
        // Accepting is what keeps the key from the shortcuts; the filter's return value has no
        // part in it.
        event->accept();
        return false;
    }

private:
    // Whether the focused field takes the key itself (a line edit's Ctrl+A, Ctrl+V).
    bool takenBy(QObject* watched, const QKeyEvent& key) {
        // Sends the field a copy of the key event and reads the answer from its accept flag,
        // leaving the real event untouched.
        QKeyEvent probe(QEvent::ShortcutOverride, key.key(), key.modifiers(), key.text());
        // Events are created accepted, so without this each key would look as if the field had
        // taken it.
        probe.ignore();
        _asking = true;
        // sendEvent returns only after the field has handled the probe, so _asking covers just
        // this one delivery.
        QApplication::sendEvent(watched, &probe);
        _asking = false;
        return probe.isAccepted();
    }

    // Commits the box; Save and Save As, off while the project is unchanged,
    // are let through: the committed value reaches the project before the
    // save does (the messages keep their order).
    void commitBefore(DoubleSpinBox& box, const QKeyEvent& key) {
        // With nothing committed there is no new value to save, and the Save entries keep their
        // state.
        if (!box.commitTyping()) return;
        const QKeySequence pressed(QKeyCombination(key.modifiers(), Qt::Key(key.key())));
        // With an unchanged project both entries are off, and a disabled action ignores its
        // shortcut. Ctrl+S then enables Save Project alone and Ctrl+Shift+S Save Project As alone;
        // Ctrl+Q matches neither. setFileState sets both anew when it is next called.
        for (const char* name : {"actionFile_SaveProject", "actionFile_SaveProjectAs"}) {
            QAction* save = _window.findChild<QAction*>(name);
            if (save && !save->isEnabled() && save->shortcut() == pressed) save->setEnabled(true);
        }
    }

private:
    QMainWindow& _window;
    bool _asking = false;  // takenBy's own override event is under way

    // A read-only field has no use for typed keys, so the shortcuts keep working while it has the
    // focus. Any other kind of widget counts as not taking text.
    static bool TakesText(const QObject* o) {
        if (const auto* line = qobject_cast<const QLineEdit*>(o)) return !line->isReadOnly();
        if (const auto* text = qobject_cast<const QTextEdit*>(o)) return !text->isReadOnly();
        if (const auto* plain = qobject_cast<const QPlainTextEdit*>(o)) return !plain->isReadOnly();
        return false;
    }
};

}  // namespace

// The order matters here: entries must have been created by Fill before action() can look them up,
// so the adjustments by name follow the tables they refer to.
MainMenu::MainMenu(QMainWindow& window, MainWindowForm& form) : _window(window), _outputColor(form.previewMenuOutput_Color) {
    QMenuBar* bar = form.menubar;
    QMenu* preview = form.menuPreview;
    QMenu* file = MakeMenu("menuFile", "File", bar);
    QMenu* edit = MakeMenu("menuEdit", "Edit", bar);
    QMenu* timeline = MakeMenu("menuTimeline", "Timeline", bar);
    QMenu* references = MakeMenu("menuReferences_2", "References", bar);
    QMenu* showlooks = MakeMenu("menuShowlooks", "Showlooks", bar);
    QMenu* grading = MakeMenu("menuGrading", "Grading", bar);
    QMenu* exportMenu = MakeMenu("menuExport", "Export", bar);
    QMenu* view = MakeMenu("menuView", "View", bar);
    QMenu* help = MakeMenu("menuHelp", "Help", bar);
    _debug = MakeMenu("menuDebug", "Debug", bar);
    // Inserting each menu in front of Preview keeps the order of the list: File comes first and
    // Grading stands directly before Preview. The second group is appended at the end of the bar.
    for (QMenu* m : {file, edit, timeline, references, showlooks, grading}) bar->insertMenu(preview->menuAction(), m);
    for (QMenu* m : {exportMenu, view, help, _debug}) bar->addMenu(m);

    // File is filled in two rounds so that the Open Recent submenu lands right below Open Project.
    // The submenu is kept in a member for setRecentProjects to refill.
    Fill(window, file, {{"actionFile_New", "New", "Ctrl+N", ua::FileProjectNew},
                        {"actionFile_OpenProject", "Open Project...", "Ctrl+O", ua::FileProjectOpen}});
    _openRecent = MakeMenu("fileMenuOpen_Recent", "Open Recent", file);
    file->addMenu(_openRecent);
    Fill(window, file,
         {kSeparator,
          {"actionFile_ImportMedia", "Import Media...", "Ctrl+I", ua::FileProjectImportMedia},
          {"actionFile_ImportFCPXML", "Import from FCPXML...", nullptr, ua::FileImportFCPXML},
          kSeparator,
          {"actionFile_FetchFromResolve", "Fetch from Resolve...", nullptr, ua::FileFetchFromResolve},
          {"actionFile_FetchFromPremiere", "Fetch from Premiere...", nullptr, ua::FileFetchFromPremiere},
          {"actionFile_FetchFromFCP", "Fetch from Final Cut Pro...", nullptr, ua::FileFetchFromFinalCutPro},
          kSeparator,
          {"actionFile_SaveProject", "Save Project", "Ctrl+S", [] { ua::FileProjectSave({}); }},
          {"actionFile_SaveProjectAs", "Save Project As...", "Ctrl+Shift+S", [] { ua::FileProjectSaveAs({}); }},
          {"actionFile_RevertToSaved", "Revert to Saved", nullptr, nullptr},
          // Linux has no application menu to quit from: the File menu holds the entry.
          kSeparator,
          {"actionFile_Quit", "Quit", "Ctrl+Q", ua::VexmereQuit}});

    // Copy and Paste call the same functions as Copy and Paste Color Grading in the Timeline menu,
    // whose entries are hidden and disabled further down.
    Fill(window, edit,
         {{"actionEdit_Undo", "Undo", "Ctrl+Z", ua::EditUndo},
          {"actionEdit_Redo", "Redo", "Ctrl+Y", ua::EditRedo},
          kSeparator,
          {"actionEdit_Copy", "Copy", "Ctrl+C", ua::TimelineCopyGrade},
          {"actionEdit_Paste", "Paste", "Ctrl+V", ua::TimelinePasteGrade},
          kSeparator,
          {"actionEdit_Deselect_All", "Deselect All", "Ctrl+Shift+D", ua::EditDeselectAll},
          {"actionEdit_Select_All", "Select All", "Ctrl+A", ua::EditSelectAll},
          {"actionEdit_Delete", "Delete", nullptr, ua::EditDelete},
          kSeparator,
          {"actionEdit_Project_Settings", "Project Settings...", "Ctrl+,", ua::EditOpenProjectSettings},
          {"actionEdit_Media_Relinking", "Media Relinking...", nullptr, ua::EditMediaRelinking}});
    // Delete and Backspace only: the platform's own Delete sequence holds
    // Ctrl+D on X11, beside Deselect All's Ctrl+Shift+D.
    action("actionEdit_Delete")->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});
    // Installed on the application rather than on one widget, since a shortcut override goes to
    // whichever widget has the focus.
    qApp->installEventFilter(new TextFieldKeys(window));

    // Up, Down, M, Shift+M and Return have no Ctrl, Alt or Meta, so these are keys that
    // TextFieldKeys leaves to a focused text field. Ctrl+Up and Ctrl+M act even there unless the
    // field claims them.
    Fill(window, timeline,
         {{"actionTimeline_Preview_Previous_Shot", "Select Previous", "Up", ua::TimelinePreviousShot},
          {"actionTimeline_Preview_Next_Shot", "Select Next", "Down", ua::TimelineNextShot},
          kSeparator,
          {"actionTimeline_Preview_Previous_Scene", "Previous Scene", "Ctrl+Up", ua::TimelinePreviousScene},
          {"actionTimeline_Preview_Next_Scene", "Next Scene", "Ctrl+Down", ua::TimelineNextScene},
          kSeparator,
          {"actionTimeline_Add_Scene_Marker", "Add Scene Marker", "M", ua::TimelineAddSceneMarker},
          {"actionTimeline_Merge_Scene_Left", "Merge Scene Left", "Shift+M", ua::TimelineMergeSceneLeft},
          {"actionTimeline_Merge_Scene_Right", "Merge Scene Right", "Ctrl+M", ua::TimelineMergeSceneRight},
          kSeparator,
          {"actionTimeline_Open_Color_Tune", "Open Color Tune", "Return", ua::TimelineOpenColorTune},
          kSeparator,
          {"actionTimeline_Copy_Grading", "Copy Color Grading", "Shift+C", ua::TimelineCopyGrade},
          {"actionTimeline_Paste_Grading", "Paste Color Grading", "Shift+V", ua::TimelinePasteGrade}});

    // Edit, Duplicate and Delete share their functions with the Showlooks menu: the argument is
    // true here and false there, so a mixed-up flag would act on the other kind.
    Fill(window, references,
         {{"actionReferences_Browse_References", "Browse References", "Ctrl+L", ua::ReferenceBrowse},
          kSeparator,
          {"actionReferences_Set_as_Match", "Set as Match", "R", ua::LooksSetAsReference},
          kSeparator,
          {"actionReferences_New_Reference", "New Reference", nullptr, ua::LooksNewLook},
          {"actionReferences_Edit_Reference", "Edit Metadata", nullptr, [] { ua::LooksEdit(true); }},
          {"actionReferences_Duplicate_Reference", "Duplicate", nullptr, [] { ua::LooksDuplicateLook(true); }},
          {"actionReferences_Rename_Reference", "Rename", nullptr, ua::LooksRenameLook},
          {"actionReferences_Delete_Reference", "Delete", nullptr, [] { ua::LooksDeleteLook(true); }},
          kSeparator,
          {"actionLooks_Import_Reference", "Import References", nullptr, ua::GradingImportReferences},
          {"actionLooks_Import_3DLUTs", "Import 3DLUTs", nullptr, ua::LooksImport3DLUTs},
          kSeparator,
          {"actionReferences_Export_as_X02", "Export as X02", nullptr, ua::ReferencesExportAsX02}});

    // The object names are spelled with a capital L, ShowLooks, unlike the menu's own name.
    // Lookups are case-sensitive, so setShowlookState has to use the same spelling.
    Fill(window, showlooks,
         {{"actionShowLooks_Browse_Looks", "Browse Looks", "Ctrl+T", ua::LooksBrowse},
          kSeparator,
          {"actionShowLooks_Apply_to_Selected", "Apply", nullptr, [] { ua::LooksApplyToSelected(false); }},
          {"actionShowLooks_Apply_to_All", "Apply to All", nullptr, [] { ua::LooksApplyToAllShots(false); }},
          kSeparator,
          {"actionShowLooks_Edit_Metadata", "Edit Metadata", nullptr, [] { ua::LooksEdit(false); }},
          kSeparator,
          {"actionShowLooks_Export_as_X01", "Export as x01", nullptr, ua::ShowlooksExportAsX01},
          {"actionShowLooks_Export_as_3DLUT", "Export as cube", nullptr, [] { ua::LooksExportAs3DLUT(false); }},
          kSeparator,
          {"actionShowLooks_Duplicate", "Duplicate", nullptr, [] { ua::LooksDuplicateLook(false); }},
          {"actionShowLooks_Delete_Showlook", "Delete", nullptr, [] { ua::LooksDeleteLook(false); }},
          kSeparator,
          {"actionShowLooks_Import_Showlooks", "Import Showlooks", nullptr, ua::LooksImport}});

    // QMenu by default does not show a separator at the edge of a menu, so the leading one stays
    // out of sight unless something is placed above it. Match and Balance follow one scheme: the
    // plain letter for the selection, Shift for the scene, Alt for all shots.
    Fill(window, grading,
         {kSeparator,
          {"actionGrading_Match_Selected", "Match Selected", "A", ua::GradingMatchSelected},
          {"actionGrading_Match_Scene", "Match Scene", "Shift+A", ua::GradingMatchScene},
          {"actionGrading_Match_All", "Match All", "Alt+A", ua::GradingMatchAll},
          kSeparator,
          {"actionGrading_Apply_to_Selected", "Apply to Selected", nullptr, ua::GradingApplyToSelected},
          {"actionGrading_Apply_to_Scene", "Apply to Scene", nullptr, ua::GradingApplyToScene},
          {"actionGrading_Apply_to_All", "Apply to All", nullptr, ua::GradingApplyToAll},
          kSeparator,
          {"actionGrading_Balance_Selected", "Balance Selected", "S", ua::GradingBalanceSelected},
          {"actionGrading_Balance_Scene", "Balance Scene", "Shift+S", ua::GradingBalanceScene},
          {"actionGrading_Balance_All", "Balance All", "Alt+S", ua::GradingBalanceAll},
          kSeparator,
          {"actionGrading_Copy_Showlook", "Copy Showlook", nullptr, ua::GradingCopyShowlook},
          {"actionGrading_Copy_Grade", "Copy Grade", nullptr, ua::GradingCopyGrade},
          {"actionGrading_Paste_Showlook", "Paste Showlook", nullptr, ua::GradingPasteShowlook},
          {"actionGrading_Paste_Grade", "Paste Grade", nullptr, ua::GradingPasteGrade},
          kSeparator,
          {"actionGrading_Reset_Selected", "Reset Selected", nullptr, ua::GradingResetSelected},
          {"actionGrading_Reset_Scene", "Reset Scene", nullptr, ua::GradingResetScene},
          {"actionGrading_Reset_All", "Reset All", nullptr, ua::GradingResetAll}});

    // The Preview menu: the form made it with its Output Color submenu; the
    // entries go around that submenu.
    QAction* outputColor = _outputColor->menuAction();
    auto* beforeOutput = new QMenu(&window);  // collects the first entries, moved below
    Fill(window, beforeOutput,
         {{"actionPreview_Play_Pause", "Play/Pause", "Space", ua::PreviewPlayPause},
          {"actionPreview_Previous_Frame", "Previous Frame", "Left", ua::PreviewPreviousFrame},
          {"actionPreview_Next_Frame", "Next Frame", "Right", ua::PreviewNextFrame},
          {"actionPreview_Toggle_Loop_vs_Playthrough", "Toggle Loop vs. Playthrough", "Shift+Space",
           ua::PreviewToggleLoopVsPlayThrough},
          kSeparator,
          {"actionPreview_Jump_to_Best", "Jump to Best", "F", [] { ua::PreviewJumpToFrame(JumpToFrame::MostSimilar); }},
          {"actionPreview_Jump_to_Darkest", "Jump to Darkest", "D", [] { ua::PreviewJumpToFrame(JumpToFrame::Darkest); }},
          {"actionPreview_Jump_to_Brightest", "Jump to Brightest", "B",
           [] { ua::PreviewJumpToFrame(JumpToFrame::Brightest); }},
          kSeparator,
          {"actionPreview_Single_View", "Single View", "Ctrl+1", [] { ua::PreviewSingleView(true); }},
          {"actionPreview_Reference_Split_View", "Reference Split View", "Ctrl+2",
           [] { ua::PreviewReferenceSplitView(true); }},
          {"actionPreview_Side_by_Side_View", "Side by Side View", "Ctrl+3", [] { ua::PreviewSideBySideView(true); }},
          {"actionPreview_Quad_View", "Quad View", "Ctrl+4", [] { ua::PreviewQuadView(true); }},
          {"actionPreview_Fullscreen_Preview", "Fullscreen Preview", "Ctrl+F", ua::ToggleFullScreen},
          kSeparator,
          // The viewer connects these two with its preview timer.
          {"actionPreview_709", "Preview 709", "Alt+1", nullptr},
          {"actionPreview_Flat", "Preview Flat", "Alt+2", nullptr},
          kSeparator});
    // insertActions puts the whole group before Output Color in its order, which is why the last
    // row is a separator. The list must be read from the temporary menu before that menu is
    // deleted.
    preview->insertActions(outputColor, beforeOutput->actions());
    // Deleting the temporary menu leaves its actions alive, because Fill made them children of the
    // window.
    delete beforeOutput;
    // Both entries show a state, which Fill does not set up, so they are made checkable once they
    // exist.
    for (const char* name : {"actionPreview_709", "actionPreview_Flat"}) action(name)->setCheckable(true);
    // Appended after the submenu, so Create Snapshot ends up below Output Color.
    Fill(window, preview,
         {kSeparator, {"actionPreview_CreateSnapshot", "Create Snapshot", nullptr, ua::PreviewCreateSnapshot}});

    // The closing separator divides these entries from the three submenus that are added next.
    Fill(window, exportMenu,
         {{"actionExport_Save_Current_Frame_as_PNG", "Save Current Frame as PNG...", nullptr,
           ua::ExportSaveCurrentFrameAsPNG},
          kSeparator,
          {"actionExport_Create_Look_Deck_PDF", "Create Look Deck PDF...", nullptr, ua::ExportCreateLookDeckPDF},
          {"actionExport_Movies", "Export Movies...", nullptr, ua::ExportRenderMovie},
          kSeparator});
    // Making these menus with exportMenu as parent does not show them in it; the addMenu loop
    // below does, in the order of its list.
    QMenu* resolve = MakeMenu("menuPush_to_Resolve", "Push to Resolve", exportMenu);
    QMenu* premiere = MakeMenu("menuPush_to_Premiere", "Push to Premiere", exportMenu);
    QMenu* fcp = MakeMenu("menuFinal_Cut_Pro", "Final Cut Pro", exportMenu);
    for (QMenu* m : {resolve, premiere, fcp}) exportMenu->addMenu(m);
    Fill(window, resolve,
         {{"actionExport_PushTimelineToResolve", "Push Timeline", nullptr,
           [] { ua::ExportPushToResolve(eExportType::Timeline); }},
          kSeparator,
          {"actionExport_PushSelectionToResolve", "Push Selection", nullptr,
           [] { ua::ExportPushToResolve(eExportType::Selection); }},
          {"actionExport_PushSceneToResolve", "Push Scene", nullptr, [] { ua::ExportPushToResolve(eExportType::Scene); }}});
    Fill(window, premiere,
         {{"actionExport_PushTimelineToPremiere", "Push Timeline", nullptr,
           [] { ua::ExportPushToPremiere(eExportType::Timeline); }},
          kSeparator,
          {"actionExport_PushSelectionToPremiere", "Push Selection", nullptr,
           [] { ua::ExportPushToPremiere(eExportType::Selection); }},
          {"actionExport_PushSceneToPremiere", "Push Scene", nullptr,
           [] { ua::ExportPushToPremiere(eExportType::Scene); }}});
    Fill(window, fcp,
         {{"actionExport_PushTimelineToFcp", "Push Timeline", nullptr, ua::ExportPushToFinalCutPro},
          {"actionExport_FCPXML", "Export  FCPXML..", nullptr, ua::ExportToFCPXML}});

    // Tab is a plain key as well: in a grading box the typed value is committed first, and then
    // the pages change.
    Fill(window, view,
         {kSeparator,
          {"actionView_Show_Color_Wheels", "Show Color Wheels", "Shift+1", ua::ViewShowColorWheels},
          {"actionView_Show_Printer_Lights", "Show Printer Lights", "Shift+2", ua::ViewShowPrinterLights},
          {"actionView_Show_Looklab", "Show Look Lab", "Shift+3", ua::ViewShowTessel},
          {"actionView_Cycle_Grading_Controls_View", "Cycle Grading Controls View", "Tab", ua::ViewCycleGrading},
          kSeparator,
          {"actionViewReset_Tabs", "Reset Tabs", nullptr, ua::ViewResetTabs},
          {"actionViewReset_Layout", "Reset Layout", nullptr, ua::ViewResetLayout}});

    Fill(window, help,
         {{"actionVexmere_Quick_Start_Guide", "Quick Start Guide", nullptr, ua::HelpAiManual},
          {"actionVexmere_Help_Center", "Vexmere Help Center", nullptr, ua::HelpVexmereHelpCenter},
          kSeparator,
          {"actionVexmere_Shortcuts", "Shortcuts", "Ctrl+K", ua::HelpShortCuts},
          {"actionVexmere_Printer_Lights", "Printer Lights", nullptr, ua::HelpPrinterLights},
          kSeparator,
          {"actionVexmere_Tutorials", "Tutorials", nullptr, ua::HelpTutorials},
          {"actionVexmere_Discord_Server", "Discord Server", nullptr, ua::HelpDiscordServer},
          kSeparator,
          {"actionVexmere_Log", "Get Vexmere Log", nullptr, ua::HelpShowConsoleLogInFinder},
          kSeparator,
          {"actionVexmere_Raw_Playback", "Raw Playback", nullptr, ua::HelpRAWPlayback},
          {"actionVexmere_Feature_Request", "Feature Request", nullptr, ua::HelpSendFeatureRequest},
          kSeparator,
          {"actionVexmere_Check_for_Updates", "Check for Updates..", nullptr, ua::VexmereCheckForUpdates},
          {"actionVexmere_About_Vexmere_Ai", "About Vexmere AI", nullptr, ua::VexmereAbout}});

    // The name menuReferences belongs to this debug submenu, while the References menu of the bar
    // is menuReferences_2. menu() searches the whole window, so the two must stay different.
    QMenu* media = MakeMenu("menuMedia", "Media", _debug);
    QMenu* refs = MakeMenu("menuReferences", "References", _debug);
    QMenu* player = MakeMenu("menuPlayer", "Player", _debug);
    QMenu* ui = MakeMenu("menuUI", "UI", _debug);
    QMenu* style = MakeMenu("menuStyle", "Style", _debug);
    QMenu* import = MakeMenu("menuImport", "Import", _debug);
    for (QMenu* m : {media, refs, player, ui, style, import}) _debug->addMenu(m);
    Fill(window, media,
         {{"actionDebugMedia_ListDecoders", "List Decoders", nullptr, ua::DebugListDecoders},
          {"actionDebugMedia_ListEncoders", "List Encoders", nullptr, ua::DebugListEncoders}});
    struct Toggle {
        // Completes the object name: "IDT" gives actionDebug_RefApplyIDT in one menu and
        // actionDebug_PlayerApplyIDT in the other.
        const char* suffix;
        const char* text;
        // A separate power of two for each stage, so the stages can be told apart within one mask:
        // 1, 2, 4 and 8.
        unsigned bit;
    };
    for (const Toggle& t : {Toggle{"IDT", "Apply IDT", 1}, Toggle{"CDL", "Apply CDL", 2},
                            Toggle{"Showlook", "Apply  Showlook", 4}, Toggle{"ODT", "Apply ODT", 8}}) {
        const unsigned bit = t.bit;
        // The temporary string behind qPrintable lives until the end of this statement, which is
        // long enough because AddToggle copies the name into the action.
        AddToggle(window, refs, qPrintable(QString("actionDebug_RefApply") + t.suffix), t.text,
                  [bit](bool on) { ua::DebugChangeReferencePreview(bit, on); });
    }
    // The same stages and bits as above, but sent to the player's preview instead of the
    // reference's, so each can be switched without the other.
    for (const Toggle& t : {Toggle{"IDT", "Apply IDT", 1}, Toggle{"CDL", "Apply CDL", 2},
                            Toggle{"Showlook", "Apply Showlook", 4}, Toggle{"ODT", "Apply ODT", 8}}) {
        const unsigned bit = t.bit;
        AddToggle(window, player, qPrintable(QString("actionDebug_PlayerApply") + t.suffix), t.text,
                  [bit](bool on) { ua::DebugChangePlayerPreview(bit, on); });
    }
    Fill(window, ui,
         {{"actionDebug_ExportOptions", "ExportOptions", nullptr, ua::DebugShowRenderExport},
          {"actionDebug_Publish_Project", "Publish Project", nullptr, ua::DebugPublishProject}});
    Fill(window, style,
         {{"actionDebug_StyleDialog", "Style Debug Diablog", nullptr, ua::DebugShowStyleMenu},
          {"actionDebug_SimilarityMatch", "SimilarityMatch", nullptr, nullptr}});
    Fill(window, import,
         {{"actionDebug_Import_VXX", "Import VXX", nullptr, ua::DebugImportVXX},
          {"actionDebug_Import_IDT_Or_ODT", "IDT Or ODT", nullptr, ua::DebugImportCube}});

    // Hidden rather than left out of the tables, so that action() still finds these entries.
    for (const char* name : {"actionEdit_Media_Relinking", "actionExport_Create_Look_Deck_PDF"})
        action(name)->setVisible(false);
    // Starts disabled and becomes available when setReferenceState turns the reference entries on.
    action("actionReferences_Export_as_X02")->setEnabled(false);
    for (const char* name : {"actionLooks_Import_3DLUTs", "actionReferences_Rename_Reference",
                             "actionReferences_New_Reference", "actionVexmere_Check_for_Updates",
                             "actionTimeline_Copy_Grading", "actionTimeline_Paste_Grading"}) {
        action(name)->setVisible(false);
        // Disabling as well as hiding makes sure that the shortcuts of these entries, such as
        // Shift+C and Shift+V, do not trigger them.
        action(name)->setEnabled(false);
    }
    // Shown from the first menu update on only in debug mode.
    setDebugMenu(false);
}

// Searches the window's direct children only, which is where Fill and AddToggle put their actions;
// an action parented to a menu would not be found. A name without an entry fails the assertion, so
// a misspelt name shows at its first use.
QAction* MainMenu::action(const char* objectName) const {
    auto* found = _window.findChild<QAction*>(objectName, Qt::FindDirectChildrenOnly);
    VXAI_ASSERT_MSG(found, "No menu entry {}", objectName);
    return found;
}

// Searches at every depth, unlike action(), because menus are children of the bar or of another
// menu.
QMenu* MainMenu::menu(const char* objectName) const {
    auto* found = _window.findChild<QMenu*>(objectName);
    VXAI_ASSERT_MSG(found, "No menu {}", objectName);
    return found;
}

// Rebuilds the submenu from scratch in the order given. clear() deletes the old entries, which the
// submenu owns, and their connections go with them.
void MainMenu::setRecentProjects(const std::vector<std::filesystem::path>& projects) {
    _openRecent->clear();
    for (const std::filesystem::path& project : projects) {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(project, error);
        // A path that does not exist or cannot be examined gets no entry, and the error_code
        // overload keeps such a failure from throwing. Of three projects whose second file was
        // deleted, the first and third are listed. The check is made only now, not again when the
        // entry is chosen.
        if (error || status.type() == std::filesystem::file_type::not_found ||
            status.type() == std::filesystem::file_type::none)
            continue;
        QAction* entry = _openRecent->addAction(QString::fromStdString(to_string(project.filename())));
        // The path is captured by value because the caller's list may be gone when the entry is
        // chosen. The entry's text is just the file name, so equal names in two folders look alike
        // but open their own paths.
        QObject::connect(entry, &QAction::triggered, _openRecent, [project] { uiactions::MiscOpenProject(project); });
    }
}

// New depends on the project having content, the two Save entries on unsaved changes. An enabled
// state given to a Save entry by TextFieldKeys lasts until this is called.
void MainMenu::setFileState(bool projectNotEmpty, bool projectChanged) {
    action("actionFile_New")->setEnabled(projectNotEmpty);
    action("actionFile_SaveProject")->setEnabled(projectChanged);
    action("actionFile_SaveProjectAs")->setEnabled(projectChanged);
}

void MainMenu::setUndoRedoState(bool canUndo, bool canRedo) {
    action("actionEdit_Undo")->setEnabled(canUndo);
    action("actionEdit_Redo")->setEnabled(canRedo);
}

// Each flag drives its own entries: the selection decides Copy, the clipboard flag Paste, and the
// active shot both copy entries of the Grading menu. The two paste entries there are independent,
// so with hasGrade true and hasCmParams false only Paste Grade is available.
void MainMenu::setEditState(bool shotsSelected, bool clipboardHasGradeAndLook, bool hasActiveShot, bool hasGrade,
                            bool hasCmParams) {
    action("actionEdit_Copy")->setEnabled(shotsSelected);
    action("actionEdit_Paste")->setEnabled(clipboardHasGradeAndLook);
    action("actionGrading_Copy_Grade")->setEnabled(hasActiveShot);
    action("actionGrading_Copy_Showlook")->setEnabled(hasActiveShot);
    action("actionGrading_Paste_Grade")->setEnabled(hasGrade);
    action("actionGrading_Paste_Showlook")->setEnabled(hasCmParams);
}

// Switches just the entries listed; Browse, Set as Match and the imports of the References menu
// are left as they are.
void MainMenu::setReferenceState(bool on) {
    for (const char* name : {"actionReferences_Edit_Reference", "actionReferences_Duplicate_Reference",
                             "actionReferences_Delete_Reference", "actionReferences_Export_as_X02"})
        action(name)->setEnabled(on);
}

// Browse Looks and Import Showlooks are not in the list, so they stay usable when this is called
// with false.
void MainMenu::setShowlookState(bool on) {
    for (const char* name : {"actionShowLooks_Apply_to_Selected", "actionShowLooks_Apply_to_All",
                             "actionShowLooks_Edit_Metadata", "actionShowLooks_Export_as_X01",
                             "actionShowLooks_Export_as_3DLUT", "actionShowLooks_Duplicate",
                             "actionShowLooks_Delete_Showlook"})
        action(name)->setEnabled(on);
}

void MainMenu::setDebugMenu(bool on) {
    _debug->setEnabled(on);
    // The menu's action is its place in the bar, so hiding it removes the title; disabling the
    // menu alone would leave the title there.
    _debug->menuAction()->setVisible(on);
    _debug->menuAction()->setEnabled(on);
}

// Checks the first entry whose data equals the uuid. When none matches, the result is false and
// the check marks stay as they were.
bool MainMenu::checkOutputColor(const QString& odtUuid) {
    for (QAction* entry : _outputColor->actions()) {
        if (entry->data().toString() == odtUuid) {
            // setChecked does not emit triggered, so a handler connected to that signal does not
            // run as if the user had picked the entry.
            entry->setChecked(true);
            return true;
        }
    }
    return false;
}

}  // namespace vxai
