// The main window's menus, key sequences and enable rules; its channel
// handlers (tabs, title, progress popup, settings, search paths, process
// check); the toolbar and its output-colour chooser.

#include "UiHarness.h"

#include "app-context/context/UIState.h"
#include "app-context/events/GradingEvents.h"
#include "app-context/events/ProjectEvents.h"
#include "app-context/general/ClipBoard.h"
#include "app-context/prefs/Preferences.h"
#include "project-state/ProjectState.h"
#include "ui/widgets/DesktopOps.h"
#include "ui/dialogs/DialogSeams.h"
#include "ui/grading/GradeViewPanel.h"
#include "ui/grading/Slider.h"
#include "ui/shell/MainToolbar.h"
#include "ui/library/NeuralLooksAndReferencePanel.h"
#include "ui/scopes/ScopesAndShotSettingsPanel.h"
#include "ui/scopes/ScopesPanel.h"
#include "ui/widgets/SearchPaths.h"
#include "ui/shell/UIActions.h"
#include "ui/widgets/UITools.h"

#include "Core/ConcurrencyServices.h"
#include "Core/LUTCache.h"
#include "VxaiTesting/TestEnvironment.h"
#include "VxaiTesting/TestHelpers.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QtTest/QTest>

#include <chrono>
#include <fstream>
#include <optional>
#include <future>
#include <thread>

// Readable failures for texts and lists of texts.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
// GoogleTest finds PrintTo by the argument's type, so both overloads stand in the global
// namespace, where Qt declares these types. Inside the unnamed namespace below they would not be
// found and failures would print less readably.
void PrintTo(const QStringList& texts, std::ostream* os) { *os << texts.join(" | ").toStdString(); }

using namespace vxai::testing;
namespace ev = vxai::uievent;

namespace {

// A built main window for each test, with the messages sent after it was ready. Tests act through
// the window's menus or through the facade's channels, and then collect the results with take().
class Window : public ::testing::Test {
protected:
    // TEST_F creates the fixture without arguments, so the default options serve the plain tests;
    // a derived fixture passes its own, as Toolbar does.
    explicit Window(AppHarness::Options options = {}) : ui(std::move(options)) {}
    // The recorder is attached last, after the bus has been drained. The messages of start-up
    // therefore never reach sent, and a test may expect an exact count from its first action on.
    void SetUp() override {
        window = ui.makeMainWindow();
        ui.app().drainBus();
        ui.app().onSend([this](const vxai::Message& m) { sent.push_back(m); });
    }
    // Drains the bus first, so messages that are posted while others are handled are included. It
    // then hands over the list and leaves an empty one, so each call returns what came since the
    // one before.
    std::vector<vxai::Message> take() {
        ui.app().drainBus();
        return std::exchange(sent, {});
    }
    QAction* action(const char* name) { return window->menus().action(name); }
    vxai::AppToUI& facade() { return ui.app().facade(); }
    // Key events need an active window, which the window system grants with a delay; hence the
    // wait of up to 10 seconds. The assertion needs a function returning void, so the helper
    // cannot hand back a result.
    void showActive() {
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 10000));
        take();  // what showing posts (the reference view's image rectangle, the scope pane's size)
    }

    // Declared before the window, so it is destroyed after it: the window refers to the harness's
    // facade until its own end.
    UiHarness ui;
    std::unique_ptr<vxai::MainWindow> window;
    std::vector<vxai::Message> sent;
};

// "-" is a separator, ">" a submenu.
QStringList Texts(const QMenu* menu) {
    QStringList texts;
    // Visibility is not asked, so hidden entries are listed too: "Media Relinking..." appears in
    // the Edit menu's list, although the table further down expects it to be invisible.
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator())
            texts << "-";
        else if (a->menu())
            texts << ">" + a->text();
        else
            texts << a->text();
    }
    return texts;
}

// Checks first which entries each menu holds and in what order, and then the text, keys and state
// of chosen entries as they are before any channel has changed them.
TEST_F(Window, TheMenuBarHoldsTheElevenMenusWithTheirEntries) {
    QStringList titles;
    // Object name and title are compared together because they can differ: the bar's References
    // menu is called menuReferences_2, while menuReferences is another menu, checked on its own
    // below.
    for (const QAction* a : window->menuBar()->actions()) titles << a->menu()->objectName() + ":" + a->text();
    EXPECT_EQ(titles, (QStringList{"menuFile:File", "menuEdit:Edit", "menuTimeline:Timeline",
                                   "menuReferences_2:References", "menuShowlooks:Showlooks", "menuGrading:Grading",
                                   "menuPreview:Preview", "menuExport:Export", "menuView:View", "menuHelp:Help",
                                   "menuDebug:Debug"}));
    const auto& m = window->menus();
    EXPECT_EQ(Texts(m.menu("menuFile")),
              (QStringList{"New", "Open Project...", ">Open Recent", "-", "Import Media...", "Import from FCPXML...", "-",
                           "Fetch from Resolve...", "Fetch from Premiere...", "Fetch from Final Cut Pro...", "-",
                           "Save Project", "Save Project As...", "Revert to Saved", "-", "Quit"}));
    EXPECT_EQ(Texts(m.menu("menuEdit")),
              (QStringList{"Undo", "Redo", "-", "Copy", "Paste", "-", "Deselect All", "Select All", "Delete", "-",
                           "Project Settings...", "Media Relinking..."}));
    EXPECT_EQ(Texts(m.menu("menuPreview")),
              (QStringList{"Play/Pause", "Previous Frame", "Next Frame", "Toggle Loop vs. Playthrough", "-",
                           "Jump to Best", "Jump to Darkest", "Jump to Brightest", "-", "Single View",
                           "Reference Split View", "Side by Side View", "Quad View", "Fullscreen Preview", "-",
                           "Preview 709", "Preview Flat", "-", ">Output Color", "-", "Create Snapshot"}));
    EXPECT_EQ(Texts(m.menu("menuExport")),
              (QStringList{"Save Current Frame as PNG...", "-", "Create Look Deck PDF...", "Export Movies...", "-",
                           ">Push to Resolve", ">Push to Premiere", ">Final Cut Pro"}));
    // Texts are compared character for character, including the two spaces and the two dots in
    // "Export  FCPXML..".
    EXPECT_EQ(Texts(m.menu("menuFinal_Cut_Pro")), (QStringList{"Push Timeline", "Export  FCPXML.."}));
    EXPECT_EQ(Texts(m.menu("menuPush_to_Resolve")), (QStringList{"Push Timeline", "-", "Push Selection", "Push Scene"}));
    EXPECT_EQ(Texts(m.menu("menuTimeline")),
              (QStringList{"Select Previous", "Select Next", "-", "Previous Scene", "Next Scene", "-",
                           "Add Scene Marker", "Merge Scene Left", "Merge Scene Right", "-", "Open Color Tune", "-",
                           "Copy Color Grading", "Paste Color Grading"}));
    EXPECT_EQ(Texts(m.menu("menuReferences_2")),
              (QStringList{"Browse References", "-", "Set as Match", "-", "New Reference", "Edit Metadata",
                           "Duplicate", "Rename", "Delete", "-", "Import References", "Import 3DLUTs", "-",
                           "Export as X02"}));
    EXPECT_EQ(Texts(m.menu("menuShowlooks")),
              (QStringList{"Browse Looks", "-", "Apply", "Apply to All", "-", "Edit Metadata", "-", "Export as x01",
                           "Export as cube", "-", "Duplicate", "Delete", "-", "Import Showlooks"}));
    // The leading "-" is expected: this menu and the View menu begin with a separator.
    EXPECT_EQ(Texts(m.menu("menuGrading")),
              (QStringList{"-", "Match Selected", "Match Scene", "Match All", "-", "Apply to Selected",
                           "Apply to Scene", "Apply to All", "-", "Balance Selected", "Balance Scene", "Balance All",
                           "-", "Copy Showlook", "Copy Grade", "Paste Showlook", "Paste Grade", "-", "Reset Selected",
                           "Reset Scene", "Reset All"}));
    EXPECT_EQ(Texts(m.menu("menuView")),
              (QStringList{"-", "Show Color Wheels", "Show Printer Lights", "Show Look Lab",
                           "Cycle Grading Controls View", "-", "Reset Tabs", "Reset Layout"}));
    EXPECT_EQ(Texts(m.menu("menuHelp")),
              (QStringList{"Quick Start Guide", "Vexmere Help Center", "-", "Shortcuts", "Printer Lights", "-",
                           "Tutorials", "Discord Server", "-", "Get Vexmere Log", "-", "Raw Playback",
                           "Feature Request", "-", "Check for Updates..", "About Vexmere AI"}));
    EXPECT_EQ(Texts(m.menu("menuDebug")),
              (QStringList{">Media", ">References", ">Player", ">UI", ">Style", ">Import"}));
    EXPECT_EQ(Texts(m.menu("menuReferences")), (QStringList{"Apply IDT", "Apply CDL", "Apply  Showlook", "Apply ODT"}));

    // An empty key sequence, written {}, states that the entry has no shortcut, so a shortcut
    // added to such an entry fails the test.
    struct Row {
        const char* name;
        const char* text;
        QKeySequence keys;
        bool visible, enabled, checkable;
    };
    // These are the states at start. Export as X02 is visible but disabled, for instance, until
    // the channel for reference actions enables it.
    const Row rows[] = {
        {"actionFile_SaveProjectAs", "Save Project As...", QKeySequence("Ctrl+Shift+S"), true, true, false},
        {"actionFile_Quit", "Quit", QKeySequence("Ctrl+Q"), true, true, false},
        {"actionEdit_Delete", "Delete", QKeySequence(Qt::Key_Delete), true, true, false},
        {"actionEdit_Project_Settings", "Project Settings...", QKeySequence("Ctrl+,"), true, true, false},
        // Qt reports a hidden entry as disabled.
        {"actionEdit_Media_Relinking", "Media Relinking...", {}, false, false, false},
        {"actionTimeline_Add_Scene_Marker", "Add Scene Marker", QKeySequence("M"), true, true, false},
        {"actionTimeline_Open_Color_Tune", "Open Color Tune", QKeySequence("Return"), true, true, false},
        {"actionTimeline_Copy_Grading", "Copy Color Grading", QKeySequence("Shift+C"), false, false, false},
        {"actionTimeline_Paste_Grading", "Paste Color Grading", QKeySequence("Shift+V"), false, false, false},
        {"actionReferences_New_Reference", "New Reference", {}, false, false, false},
        {"actionReferences_Rename_Reference", "Rename", {}, false, false, false},
        {"actionReferences_Export_as_X02", "Export as X02", {}, true, false, false},
        {"actionLooks_Import_3DLUTs", "Import 3DLUTs", {}, false, false, false},
        {"actionShowLooks_Export_as_X01", "Export as x01", {}, true, true, false},
        {"actionGrading_Match_All", "Match All", QKeySequence("Alt+A"), true, true, false},
        {"actionGrading_Balance_Selected", "Balance Selected", QKeySequence("S"), true, true, false},
        {"actionPreview_Toggle_Loop_vs_Playthrough", "Toggle Loop vs. Playthrough", QKeySequence("Shift+Space"),
         true, true, false},
        {"actionPreview_709", "Preview 709", QKeySequence("Alt+1"), true, true, true},
        {"actionPreview_Flat", "Preview Flat", QKeySequence("Alt+2"), true, true, true},
        {"actionExport_Create_Look_Deck_PDF", "Create Look Deck PDF...", {}, false, false, false},
        {"actionView_Cycle_Grading_Controls_View", "Cycle Grading Controls View", QKeySequence("Tab"), true, true,
         false},
        {"actionView_Show_Looklab", "Show Look Lab", QKeySequence("Shift+3"), true, true, false},
        {"actionVexmere_Shortcuts", "Shortcuts", QKeySequence("Ctrl+K"), true, true, false},
        {"actionVexmere_Check_for_Updates", "Check for Updates..", {}, false, false, false},
        {"actionDebug_PlayerApplyODT", "Apply ODT", {}, true, true, true},
        {"actionDebug_StyleDialog", "Style Debug Diablog", {}, true, true, false},
    };
    for (const Row& r : rows) {
        QAction* a = action(r.name);
        EXPECT_EQ(a->text(), r.text) << r.name;
        // shortcut() returns just the first of an action's key sequences. Delete has two, which is
        // why its full list is compared separately at the end.
        EXPECT_EQ(a->shortcut(), r.keys) << r.name;
        EXPECT_EQ(a->isVisible(), r.visible) << r.name;
        EXPECT_EQ(a->isEnabled(), r.enabled) << r.name;
        EXPECT_EQ(a->isCheckable(), r.checkable) << r.name;
    }
    // The two checkable entries start differently: the look is applied to references from the
    // outset, while Preview 709 is off.
    EXPECT_TRUE(action("actionDebug_RefApplyShowlook")->isChecked());
    EXPECT_FALSE(action("actionPreview_709")->isChecked());
    // Delete and Backspace delete; Ctrl+D (in X11's own Delete sequence) does not.
    EXPECT_EQ(action("actionEdit_Delete")->shortcuts(),
              (QList<QKeySequence>{QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)}));
}

TEST_F(Window, EachEntryPostsItsPayload) {
    // The check gets the whole message rather than the payload alone, so a row can also demand the
    // target it is sent to.
    struct Row {
        const char* name;
        std::function<bool(const vxai::Message&)> check;
    };
    // Builds a check for one kind of grading command. The inner lambda copies kind, because the
    // parameter is gone by the time the check runs. Comparing as int pins the numbers themselves,
    // so renumbering the enumeration fails here.
    auto grading = [](int kind) {
        return [kind](const vxai::Message& m) {
            // Given a pointer, any_cast returns null for a different payload type instead of
            // throwing, so a wrong message fails the check rather than ending the test with an
            // exception.
            auto* p = std::any_cast<ev::GradingModifierRequest>(&m.payload);
            return m.target == vxai::Target_App && p && static_cast<int>(p->modifier) == kind;
        };
    };
    const Row rows[] = {
        {"actionFile_New", [](const auto& m) { return m.payload.type() == typeid(ev::MenuFileNewProject); }},
        {"actionEdit_Copy",
         [](const auto& m) {
             auto* p = std::any_cast<ev::TimelineContextMenuRequest>(&m.payload);
             return p && static_cast<int>(p->modifier) == 16;
         }},
        {"actionGrading_Match_Selected", grading(10)},
        {"actionGrading_Reset_Scene", grading(14)},
        {"actionExport_PushSceneToResolve",
         [](const auto& m) {
             auto* p = std::any_cast<ev::PushToResolve>(&m.payload);
             return p && p->exportType == 1;
         }},
        {"actionPreview_Jump_to_Darkest",
         [](const auto& m) {
             // One message type covers both jumps, and the flag tells the darkest from the
             // brightest. This one goes to the frame analysis, not to the application.
             auto* p = std::any_cast<ev::FindFrameDarkestBrightest>(&m.payload);
             return m.target == vxai::Target_FrameAnalysis && p && p->darkest;
         }},
        {"actionView_Show_Printer_Lights",
         [](const auto& m) {
             auto* p = std::any_cast<ev::ShowTabRequest>(&m.payload);
             return p && static_cast<int>(p->tab) == 1;
         }},
        {"actionFile_Quit",
         [](const auto& m) {
             // Quitting from the menu only asks for the exit, with the flag for the save check
             // set; nothing closes while the entry runs.
             auto* p = std::any_cast<ev::ExitAppRequest>(&m.payload);
             return m.target == vxai::Target_App && p && p->withSaveCheck;
         }},
        {"actionDebug_PlayerApplyCDL",
         [](const auto& m) {
             auto* p = std::any_cast<ev::ChangePlayerPreviewMode>(&m.payload);
             return p && p->mode == 13;  // 15 without bit 2
         }},
    };
    // Each row empties the record through take(), so the count of one belongs to that entry alone:
    // one that posts twice, or not at all, fails by name.
    for (const Row& r : rows) {
        action(r.name)->trigger();
        const auto m = take();
        ASSERT_EQ(m.size(), 1u) << r.name;
        EXPECT_TRUE(r.check(m[0])) << r.name;
    }
    // Entries without an effect post nothing.
    action("actionFile_RevertToSaved")->trigger();
    // Both entries are triggered before the record is read, so a message from either would fail
    // the check.
    action("actionDebug_SimilarityMatch")->trigger();
    EXPECT_TRUE(take().empty());
}

TEST_F(Window, KeysFireVisibleEntriesOnlyAndNeverWhileTyping) {
    showActive();
    // A without modifiers is the key of Match Selected, the same command the table of payloads
    // knows as kind 10.
    QTest::keyClick(window.get(), Qt::Key_A);
    auto m = take();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(static_cast<int>(std::any_cast<ev::GradingModifierRequest>(m[0].payload).modifier), 10);
    // Hidden and disabled: Shift+C and Shift+V do nothing.
    QTest::keyClick(window.get(), Qt::Key_C, Qt::ShiftModifier);
    // Both sequences belong to the hidden Copy and Paste Color Grading entries; Qt does not run
    // the shortcut of an invisible action.
    QTest::keyClick(window.get(), Qt::Key_V, Qt::ShiftModifier);
    EXPECT_TRUE(take().empty());
    // Letters typed into a text field stay there.
    auto* field = new QLineEdit(window->centralWidget());
    field->show();
    field->setFocus();
    UiHarness::processEvents();
    take();  // what the new child's layout posts (the panes' sizes)
    // A focused QLineEdit claims printable keys before shortcuts are looked up, so the three
    // letters have to arrive as text.
    QTest::keyClicks(field, "asm");
    EXPECT_EQ(field->text(), "asm");
    // None of the three letters' commands (match, balance, scene marker) ran.
    for (const vxai::Message& posted : take()) {
        // Other messages are let through here. The null pointer only says that the payload is not
        // a grading command, and the next line says the same for timeline commands.
        EXPECT_EQ(std::any_cast<ev::GradingModifierRequest>(&posted.payload), nullptr);
        EXPECT_EQ(std::any_cast<ev::TimelineModifierRequest>(&posted.payload), nullptr);
    }
    // Nor do Return (Color Tune), Down (next shot) and Tab (grading tabs).
    int fired = 0;
    // These entries are watched through their triggered signal, so a firing is noticed even if it
    // posts no message. The field is the context of each connection, which therefore ends when the
    // field is deleted.
    for (const char* name : {"actionTimeline_Open_Color_Tune", "actionTimeline_Preview_Next_Shot",
                             "actionView_Cycle_Grading_Controls_View"})
        QObject::connect(action(name), &QAction::triggered, field, [&fired] { ++fired; });
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Down, Qt::Key_Tab}) {
        // The focus is set again for each key, because a key such as Tab can move it elsewhere and
        // the next one would then miss the field.
        field->setFocus();
        QTest::keyClick(field, key);
    }
    EXPECT_EQ(fired, 0);
    // Also removes the connections whose lambda refers to the local counter.
    delete field;
}

// The big panels' radial backdrop is the panel's own: a label inside one
// shows the panel through it, not a backdrop of its own (brighter at the
// label's centre than at its corners).
TEST_F(Window, ThePanelsBackdropStaysOffTheirChildren) {
    // A fixed, large size gives the panels room, so the label near the corner lies well within
    // each of them.
    window->resize(1600, 1000);
    window->show();
    UiHarness::processEvents();
    for (const char* name : {"_gradeViewPanel", "_mediaPlayerPanel", "_scopesAndShotSettingsPanel"}) {
        auto* panel = window->findChild<QWidget*>(name);
        ASSERT_TRUE(panel) << name;
        auto* label = new QLabel(panel);
        label->setGeometry(4, 4, 120, 80);
        label->show();
        UiHarness::processEvents();
        const QImage shot = label->grab().toImage();
        // The label is 120 by 80, so (60, 40) is its centre and (1, 1) its corner. A gradient
        // drawn for the label itself would run through its full range between the two; the panel's
        // own, spread over a far larger area, changes little there, and 3 grey levels are allowed
        // for it.
        const int centre = qGray(shot.pixel(60, 40)), corner = qGray(shot.pixel(1, 1));
        EXPECT_LE(std::abs(centre - corner), 3) << name << " centre " << centre << " corner " << corner;
        // Taken away again, so no test widget stays behind in the panel.
        delete label;
    }
}

// The controls a user works under `panel` that are shown: buttons, spin
// boxes and sliders.
std::vector<QWidget*> ShownControls(QWidget* panel) {
    std::vector<QWidget*> out;
    // The search goes through all levels below the panel, not only its direct children.
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        // A spin box contains a line edit of its own. That inner field is left out, since the box
        // already counts as the control and both would otherwise be reported for the same place.
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                             qobject_cast<vxai::Slider*>(w) || qobject_cast<QComboBox*>(w) ||
                             (qobject_cast<QLineEdit*>(w) && !qobject_cast<QAbstractSpinBox*>(w->parentWidget())) ||
                             qobject_cast<QAbstractScrollArea*>(w);
        // isVisibleTo asks whether the widget would show if the panel did. It therefore works for
        // a window kept off the screen, and it leaves out controls on pages of a stack that are
        // not the current one.
        if (control && w->isVisibleTo(panel)) out.push_back(w);
    }
    return out;
}

// A widget's name, or its class and its nearest named ancestor's name.
std::string NameOf(const QWidget* w) {
    // An unnamed button inside a named panel becomes, for example, "QToolButton in
    // _matchControlPanel"; "?" stands in when no ancestor has a name.
    if (!w->objectName().isEmpty()) return w->objectName().toStdString();
    const QWidget* named = w->parentWidget();
    while (named && named->objectName().isEmpty()) named = named->parentWidget();
    return std::string(w->metaObject()->className()) + " in " + (named ? named->objectName().toStdString() : "?");
}

// What of `w` its ancestors up to `top` cut off: empty when it is shown
// whole. Content a scroll area scrolls is cut only by the contents it
// scrolls, never by the viewport it moves in.
std::string CutOff(const QWidget* w, const QWidget* top) {
    // The rectangle starts in the widget's own coordinates. Each step up moves it into the
    // parent's and compares it with the parent's area, so the first ancestor that cuts it is the
    // one reported.
    QRect r(QPoint(0, 0), w->size());
    for (const QWidget* p = w; p != top && p->parentWidget(); p = p->parentWidget()) {
        r.translate(p->pos());
        const QWidget* parent = p->parentWidget();
        // A scroll area's content is a child of the viewport, and the viewport is a child of the
        // area. That is why the area is looked for one level above the parent.
        const auto* scroll = parent->parentWidget() ? qobject_cast<const QScrollArea*>(parent->parentWidget()) : nullptr;
        if (scroll && scroll->viewport() == parent) {
            // From here the viewport's whole area takes the control's place: where the content is
            // scrolled to does not matter, but the pane itself must not be cut off further up.
            r = QRect(QPoint(0, 0), parent->size());  // what shows of the content from here up
            continue;
        }
        // Example: a control of 100 x 30 at (10, 20) in a parent 90 px wide reaches to 110, so it
        // is cut, and the message gives its part as 10,20 100 x 30.
        if (!QRect(QPoint(0, 0), parent->size()).contains(r))
            return "cut by " + NameOf(parent) + " (" + std::to_string(parent->width()) + " x " +
                   std::to_string(parent->height()) + " px, the control's part " + std::to_string(r.x()) + "," +
                   std::to_string(r.y()) + " " + std::to_string(r.width()) + " x " + std::to_string(r.height()) + ")";
    }
    return {};
}

// What shows of `w` in `top`: its rectangle there, clipped by every ancestor.
QRect ShownRect(const QWidget* w, const QWidget* top) {
    // Unlike CutOff, this also clips at the viewport of a scroll area, because it asks what can be
    // seen now. The control of 100 px at x = 10 in a parent of 90 px keeps 80 px, and one scrolled
    // out of view ends up empty.
    QRect r(QPoint(0, 0), w->size());
    for (const QWidget* p = w; p != top && p->parentWidget(); p = p->parentWidget())
        r = r.translated(p->pos()) & QRect(QPoint(0, 0), p->parentWidget()->size());
    return r;
}

// However short the window, the match column's buttons and the printer
// lights with the grade's rows below them are each shown whole and apart:
// where the panel is too short, it scrolls rather than draws its controls
// over one another or cuts them off.
TEST_F(Window, TheMatchAndPrinterLightControlsStayWholeAtEveryWindowHeight) {
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->show();
    UiHarness::processEvents();
    auto* grade = window->findChild<vxai::GradeViewPanel*>("_gradeViewPanel");
    QWidget* match = window->findChild<QWidget*>("_matchControlPanel");
    ASSERT_TRUE(grade && match);
    // Opens the printer lights page, since ShownControls counts only the controls of the page that
    // is current.
    grade->findChild<QToolButton*>("_printerLightsToolButton")->click();
    window->setGeometry(0, 0, 1920, 300);
    UiHarness::processEvents();
    // 300 lines is less than the window allows, so what it really takes is its least height, read
    // back here instead of being written down as a number.
    const int shortest = window->height();
    ASSERT_LT(shortest, 995);
    auto* splitter = window->findChild<QSplitter*>("centralSplitter");
    ASSERT_TRUE(splitter);
    // The handle dragged as far up and as far down as it goes: the top
    // panels at their least height, then the grading panels at theirs.
    for (const auto& [sizes, handle] : {std::pair{QList<int>{0, 140, 4000}, "the top panels least"},
                                        std::pair{QList<int>{4000, 140, 0}, "the grading panels least"}}) {
        // Adds the position of the handle to each failure inside this block, as the messages below
        // name only the control and the height.
        SCOPED_TRACE(handle);
        for (const int height : {shortest, 995, 1080, 1200}) {
            window->setGeometry(0, 0, 1920, height);
            // The sizes are set after the window's height, since a resize shares out the panes
            // anew. 0 and 4000 lie beyond what the panes allow, and the splitter corrects them to
            // the nearest sizes within the limits, so the handle stands at its end.
            splitter->setSizes(sizes);
            UiHarness::processEvents();
            // If the window refused the height, the checks below would be made at another size
            // than the messages say.
            ASSERT_EQ(window->height(), height);
            for (QWidget* panel : {static_cast<QWidget*>(grade), match}) {
                const std::vector<QWidget*> controls = ShownControls(panel);
                // Guards against a pass without content: with an empty list, the loops below would
                // check nothing.
                ASSERT_GT(controls.size(), 5u);
                std::vector<QRect> shown;
                for (const QWidget* c : controls) shown.push_back(ShownRect(c, window.get()));
                for (std::size_t i = 0; i < controls.size(); ++i) {
                    const std::string name = controls[i]->objectName().toStdString();
                    EXPECT_EQ(CutOff(controls[i], window.get()), "") << name << " at " << height;
                    // j stays below i, so each pair is compared once and no control with itself.
                    for (std::size_t j = 0; j < i; ++j) {
                        // A control inside another, such as a button in a scroll area that is
                        // itself listed, lies over it by design and is not an overlap.
                        if (controls[j]->isAncestorOf(controls[i]) || controls[i]->isAncestorOf(controls[j]))
                            continue;
                        EXPECT_FALSE(shown[i].intersects(shown[j]))
                            << name << " over " << controls[j]->objectName().toStdString() << " at " << height;
                    }
                }
            }
        }
    }
}

// Controls and the texts beside them (a wheel's "R" before its value):
// the labels that say something, with the controls of ShownControls.
std::vector<QWidget*> ShownControlsAndLabels(QWidget* panel) {
    std::vector<QWidget*> out = ShownControls(panel);
    // Blank labels draw no text that could collide. Texts beginning with '<' are markup, and the
    // test below measures a label's text as plain characters, which would give a wrong size for
    // them.
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (!label->text().trimmed().isEmpty() && label->isVisibleTo(panel) && !label->text().startsWith('<'))
            out.push_back(label);
    return out;
}

// From the least window size up (the least, the default 1440 x 968, full HD),
// on each page of the grade view, with the match column, every control of
// the window's panels is whole inside the window (or reached by scrolling its
// pane) and apart from the others: no button behind the bottom strip, no
// letter over a value. Screenshots of each case stay in
// $VXAI_TEST_OUTPUT_DIR.
TEST_F(Window, EveryControlIsWholeAndApartFromTheLeastWindowSizeUp) {
    // The window is laid out in full but not put on the screen, so sizes larger than the test
    // machine's display can be tried.
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->show();
    UiHarness::processEvents();
    window->setGeometry(0, 0, 400, 300);
    UiHarness::processEvents();
    // The window's own least size, read back after asking for less than it allows. It sets the
    // first case of the loop and the height of the second.
    const QSize least = window->size();
    ASSERT_LT(least.width(), 1440);
    // Gives an empty string when the variable is not set, and no screenshots are written then.
    const QString shots = qEnvironmentVariable("VXAI_TEST_OUTPUT_DIR");
    const char* panels[] = {"_gradeViewPanel", "_neuralLookAndReferencePanel", "_mediaPlayerPanel",
                            "_scopesAndShotSettingsPanel", "_mainToolbar"};
    // The grade view's pages (wheels, printer lights) with the library
    // column's pages (match, references, show looks).
    const std::pair<int, int> pages[] = {{0, 5}, {1, 5}, {0, 3}, {1, 9}};
    // The second size pairs a width above the least with the least height, so a fault that needs
    // both is caught, and one that depends on the height alone as well.
    for (const QSize size : {least, QSize(1375, least.height()), QSize(1440, 968), QSize(1920, 1080)}) {
        for (const auto& [grade, library] : pages) {
            // The order counts: resetLayout shares out the size the window has at that moment, so
            // the window is resized first. The pages are chosen next, and the event loop then
            // carries out the layout they bring.
            window->setGeometry(0, 0, size.width(), size.height());
            window->resetLayout();
            facade().showTabFn(vxai::ShowWidgetTab(grade));
            facade().showTabFn(vxai::ShowWidgetTab(library));
            UiHarness::processEvents();
            // Uses the size the window really has, not the one asked for, so the message and the
            // file name stay true if its limits changed it.
            const std::string where = std::to_string(window->width()) + " x " + std::to_string(window->height()) +
                                      " pages " + std::to_string(grade) + "/" + std::to_string(library);
            if (!shots.isEmpty())
                window->grab().save(QString("%1/layout_%2x%3_%4_%5.png")
                                        .arg(shots)
                                        .arg(window->width())
                                        .arg(window->height())
                                        .arg(grade)
                                        .arg(library));
            // The window's area in its own coordinates, the same system ShownRect answers in.
            const QRect inside(QPoint(0, 0), window->size());
            std::vector<QWidget*> controls;
            for (const char* name : panels) {
                auto* panel = window->findChild<QWidget*>(name);
                ASSERT_TRUE(panel) << name;
                for (QWidget* c : ShownControlsAndLabels(panel)) controls.push_back(c);
            }
            // Guards against a hollow pass if the search by name or the page change found next to
            // nothing.
            ASSERT_GT(controls.size(), 40u) << where;
            // From the default window up the match column needs no scrolling:
            // its last buttons (Match, the Frame / Shot switch) show whole.
            if (library == 5 && size.height() >= 968) {
                for (const char* name : {"_matchToolButton", "_frameOrShotToolButton"}) {
                    const QWidget* c = window->findChild<QWidget*>(name);
                    ASSERT_TRUE(c) << name;
                    // The left side is clipped by the ancestors and the right side is not, so they
                    // are equal only if nothing of the button is cut or scrolled away. CutOff
                    // would not do here, as it accepts a button that has to be scrolled to.
                    EXPECT_EQ(ShownRect(c, window.get()), QRect(c->mapTo(window.get(), QPoint(0, 0)), c->size()))
                        << name << " not whole at " << where;
                }
            }
            // A label counts where it draws its text, and is whole when all its text shows.
            std::vector<QRect> shown;
            // Runs parallel to controls and shown: index i means the same widget in all three. It
            // stays empty for anything that is not a label.
            std::vector<std::optional<QRect>> texts;
            for (const QWidget* c : controls) {
                QRect r = ShownRect(c, window.get());
                texts.emplace_back();
                if (const auto* label = qobject_cast<const QLabel*>(c)) {
                    // Works out where the text is drawn from its measured size and the label's
                    // alignment. A label 100 px wide with a left-aligned text of 8 px counts for
                    // those 8 px, so its blank rest may lie beside a value without being an
                    // overlap.
                    texts.back() = QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                                       label->fontMetrics().size(0, label->text()),
                                                       label->contentsRect())
                                       .translated(label->mapTo(window.get(), QPoint(0, 0)));
                    // If the text is larger than the label, the common part is smaller than the
                    // text. The comparison with texts[i] below then fails and reports the label as
                    // cut.
                    r &= *texts.back();
                }
                shown.push_back(r);
            }
            for (std::size_t i = 0; i < controls.size(); ++i) {
                const std::string name = NameOf(controls[i]);
                // Looks through all ancestors, as the control can be nested several levels deep in
                // the scrolled content. The lambda is called at once, so the result can be const.
                const bool scrolled = [&] {  // inside content its pane scrolls to
                    for (const QWidget* p = controls[i]->parentWidget(); p; p = p->parentWidget())
                        if (qobject_cast<const QScrollArea*>(p)) return true;
                    return false;
                }();
                // Labels are judged by their text, other controls by their frame. A label inside a
                // scroll area is excused, because part of its text may simply be out of view.
                if (texts[i])
                    EXPECT_TRUE(scrolled || shown[i] == *texts[i]) << name << " cut at " << where;
                else
                    EXPECT_EQ(CutOff(controls[i], window.get()), "") << name << " at " << where;
                // (A control scrolled out of its pane's view shows nothing, and is reached by scrolling.)
                EXPECT_TRUE(shown[i].isEmpty() || inside.contains(shown[i])) << name << " at " << where;
                // Compares each control with the earlier ones of all five panels, so an overlap
                // across the border between two panels is found too.
                for (std::size_t j = 0; j < i; ++j) {
                    if (controls[j]->isAncestorOf(controls[i]) || controls[i]->isAncestorOf(controls[j])) continue;
                    // An empty rectangle intersects nothing, so a control scrolled out of view
                    // cannot be reported as lying over another.
                    EXPECT_FALSE(shown[i].intersects(shown[j]))
                        << name << " over " << controls[j]->objectName().toStdString() << " at " << where;
                }
            }
        }
    }
}

TEST_F(Window, EnableRulesFollowTheChannels) {
    // The first value governs New and the second the two save entries. Opposite values in both
    // calls show that neither follows the other's.
    facade().fileActionsEnabledFn(false, true);
    EXPECT_FALSE(action("actionFile_New")->isEnabled());
    EXPECT_TRUE(action("actionFile_SaveProject")->isEnabled());
    facade().fileActionsEnabledFn(true, false);
    EXPECT_TRUE(action("actionFile_New")->isEnabled());
    EXPECT_FALSE(action("actionFile_SaveProjectAs")->isEnabled());
    facade().undoRedoEnabledFn(true, false);
    EXPECT_TRUE(action("actionEdit_Undo")->isEnabled());
    EXPECT_FALSE(action("actionEdit_Redo")->isEnabled());

    // Edit: the values given; Grading's clipboard entries ask the UI state and the clipboard.
    facade().getUIState().timeline.activeShotUuid.reset();
    facade().editActionsEnabledFn(true, false);
    EXPECT_TRUE(action("actionEdit_Copy")->isEnabled());
    EXPECT_FALSE(action("actionEdit_Paste")->isEnabled());
    EXPECT_FALSE(action("actionGrading_Copy_Grade")->isEnabled());
    EXPECT_FALSE(action("actionGrading_Paste_Grade")->isEnabled());
    // The state is changed first and the channel called afterwards, which is where the entries are
    // expected to take it up.
    facade().getUIState().timeline.activeShotUuid = "S";
    ASSERT_NE(facade().getClipBoard(), nullptr);
    // The content is marked as a grade, so Paste Grade has to be enabled and Paste Showlook not:
    // the kind of the content decides, not merely that there is some.
    facade().getClipBoard()->set({std::any(1)}, vxai::ClipBoard::ContentId::kGrading);
    // The values are now the other way round, and Copy Showlook is enabled although the first one
    // is false: it follows the active shot, while Copy and Paste in the Edit menu follow the
    // values.
    facade().editActionsEnabledFn(false, true);
    EXPECT_TRUE(action("actionGrading_Copy_Showlook")->isEnabled());
    EXPECT_TRUE(action("actionGrading_Paste_Grade")->isEnabled());
    EXPECT_FALSE(action("actionGrading_Paste_Showlook")->isEnabled());
    EXPECT_TRUE(action("actionEdit_Paste")->isEnabled());

    facade().referenceActionsEnabledFn(true);
    EXPECT_TRUE(action("actionReferences_Export_as_X02")->isEnabled());
    EXPECT_FALSE(action("actionReferences_Rename_Reference")->isEnabled());  // keeps its state
    facade().referenceActionsEnabledFn(false);
    EXPECT_FALSE(action("actionReferences_Delete_Reference")->isEnabled());
    facade().showLookActionsEnabledFn(false);
    EXPECT_FALSE(action("actionShowLooks_Export_as_3DLUT")->isEnabled());
    // Importing needs no selected look, so this entry stays enabled when the others are switched
    // off.
    EXPECT_TRUE(action("actionShowLooks_Import_Showlooks")->isEnabled());

    QMenu* debug = window->menus().debugMenu();
    facade().getUIState().debugMenuEnabled = true;
    // The channel takes no argument: it reads debugMenuEnabled, so the flag has to be set before
    // the call.
    facade().updateDebugMenuFn();
    EXPECT_TRUE(debug->menuAction()->isVisible());
    EXPECT_TRUE(debug->isEnabled());
    facade().getUIState().debugMenuEnabled = false;
    facade().updateDebugMenuFn();
    EXPECT_FALSE(debug->menuAction()->isVisible());
}

TEST_F(Window, OpenRecentListsTheProjectsThatExist) {
    const std::filesystem::path folder = MakeTempDir("recent");
    const auto a = folder / "A.vx_ai";
    const auto b = folder / "B.vx_ai";
    // The files have to exist on disk, since the menu leaves out projects it cannot find.
    std::ofstream(a) << "{}";
    std::ofstream(b) << "{}";
    vxai::Preferences preferences;
    preferences.lastProjects = {a, b};
    facade().preferencesChangedFn(preferences);
    QStringList texts = Texts(window->menus().openRecent());
    EXPECT_EQ(texts, (QStringList{"A.vx_ai", "B.vx_ai"}));
    std::filesystem::remove(a);
    // The same preferences are sent again with only the file gone. The entry disappears, so the
    // disk is asked at each call and not just when the list changes.
    facade().preferencesChangedFn(preferences);
    EXPECT_EQ(Texts(window->menus().openRecent()), QStringList{"B.vx_ai"});
    std::ofstream(a) << "{}";
    facade().preferencesChangedFn(preferences);
    // Asserted, because the next line takes the entry at index 1, which would be outside a shorter
    // list. With A back in front, that entry is B.
    ASSERT_EQ(Texts(window->menus().openRecent()), (QStringList{"A.vx_ai", "B.vx_ai"}));
    window->menus().openRecent()->actions()[1]->trigger();
    const auto m = take();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(std::any_cast<ev::MenuFileOpen>(m[0].payload).path, b);
    // Empty preferences have to clear the menu rather than leave the entries of the last list
    // standing.
    facade().preferencesChangedFn(vxai::Preferences{});
    EXPECT_TRUE(window->menus().openRecent()->actions().isEmpty());
}

TEST_F(Window, TheTitleNamesTheProjectAndTheApplicationKeepsItsName) {
    const QString appName = QCoreApplication::applicationName();
    // No name at all is different from an empty one: it gives "Untitled" in the title.
    facade().setProjectNameFn(std::nullopt);
    EXPECT_EQ(window->windowTitle(), "Vexmere Ai  -  Untitled");
    facade().setProjectNameFn(std::string("T"));
    EXPECT_EQ(window->windowTitle(), "Vexmere Ai  -  T");
    // Qt builds its default settings and data locations from the application's name, so naming a
    // project must change the window's title and nothing else.
    EXPECT_EQ(QCoreApplication::applicationName(), appName);
}

TEST_F(Window, EachChannelIsBoundOnceAndTabsReachTheirPanels) {
    for (const char* name :
         {"updateDebugMenuFn", "fileActionsEnabledFn", "undoRedoEnabledFn", "editActionsEnabledFn",
          "referenceActionsEnabledFn", "showLookActionsEnabledFn", "openInFinderFn", "selectOdtFn",
          "preferencesChangedFn", "openProjectSettingsFn", "spawnLongRunningProcessFn", "updateLongRunningProcessFn",
          "updateLongRunningProcessTextFn", "spawnAboutPopupFn", "showTabFn", "resetLayoutFn", "setProjectNameFn",
          "saveProjectThenFn", "exitAppFn", "getSearchPathFn", "isPremiereRunningFn", "selectDefaultOdtFn"}) {
        // Looks the name up among the unbound channels; a count of zero means that something
        // answers it.
        const auto unbound = facade().unboundChannels();
        EXPECT_EQ(std::count(unbound.begin(), unbound.end(), name), 0) << name;
    }
    const auto& f = window->form();
    // The grade view's pages: 0, 1 and 2 pick one, 8 goes on to the next.
    const std::pair<int, QToolButton*> gradeTabs[] = {{0, f._gradeViewPanel->_colorWheelsToolButton},
                                                      {1, f._gradeViewPanel->_printerLightsToolButton},
                                                      {2, f._gradeViewPanel->_shotSettingsToolButton},
                                                      {8, f._gradeViewPanel->_colorWheelsToolButton}};
    // The order of the table matters: 8 is relative and comes right after 2, the last page, so it
    // has to wrap round to the colour wheels.
    for (const auto& [tab, button] : gradeTabs) {
        facade().showTabFn(vxai::ShowWidgetTab(tab));
        EXPECT_TRUE(button->isChecked()) << tab;
    }
    // The library tabs: 3 References, 5 Match, 9 Showlooks.
    const std::pair<int, QToolButton*> libraryTabs[] = {{3, f._neuralLookAndReferencePanel->_referencesToolButton},
                                                        {5, f._neuralLookAndReferencePanel->_matchToolButton},
                                                        {9, f._neuralLookAndReferencePanel->_showlooksToolButton}};
    for (const auto& [tab, button] : libraryTabs) {
        facade().showTabFn(vxai::ShowWidgetTab(tab));
        EXPECT_TRUE(button->isChecked()) << tab;
    }
    // The scopes area: 4 returns from the Snapshots page to the scopes, 6 and 7 change nothing.
    const auto& scopes = f._scopesAndShotSettingsPanel->form();
    // Leaves the scopes page first, so that tab 4 has something to bring back. Since 6 and 7
    // follow it, the checks below also show that neither moved the page again.
    scopes._versionsToolButton->click();
    for (int tab : {4, 6, 7}) facade().showTabFn(vxai::ShowWidgetTab(tab));
    EXPECT_EQ(scopes._scopesOrShotSettingsStackedStackedWidget->currentWidget(), scopes._scopesWidget);
    EXPECT_TRUE(scopes._scopesToolButton->isChecked());
    LogCapture log;
    // 10 is outside the tabs known here. It is reported once in the log, and the three areas keep
    // the pages the earlier steps left them on: colour wheels, showlooks and scopes.
    facade().showTabFn(vxai::ShowWidgetTab(10));
    EXPECT_EQ(log.count("Invalid Tab Requested: 10"), 1);
    EXPECT_TRUE(f._gradeViewPanel->_colorWheelsToolButton->isChecked());
    EXPECT_TRUE(f._neuralLookAndReferencePanel->_showlooksToolButton->isChecked());
    EXPECT_EQ(scopes._scopesOrShotSettingsStackedStackedWidget->currentWidget(), scopes._scopesWidget);
}

TEST_F(Window, SearchPathsAnswerOnAPoolThread) {
    const auto expected = vxai::QStringToStdPath(vxai::GetSearchPath("UserLUTs").path());
    std::optional<std::filesystem::path> answer;
    // The main thread waits in join while the channel runs, so the handler has to answer on the
    // calling thread. One that passed the question to the main thread's event loop would never
    // return.
    std::thread pool([&] { answer = facade().getSearchPathFn("UserLUTs"); });
    pool.join();
    EXPECT_EQ(answer, expected);
}

TEST(ProcessCheck, IsFalseWithoutSuchAProcessWithoutPgrepAndOnTimeOut) {
    // These tests have no fixture that would set up the application object, so it is created here,
    // before the process check runs.
    UiApplication();
    EXPECT_FALSE(vxai::IsProcessRunning("no-such-process-vxai-7f3a", std::chrono::seconds(30)));
    const std::filesystem::path bin = MakeTempDir("pgrep");
    {
        // For this block, programs are looked up in the empty folder only, so pgrep cannot be
        // found at all. The old value comes back when the block ends.
        ScopedEnv path("PATH", bin.string());
        EXPECT_FALSE(vxai::IsProcessRunning("anything", std::chrono::seconds(30)));
        // A pgrep that never answers is ended at the limit: no answer is not "running".
        std::ofstream(bin / "pgrep") << "#!/bin/sh\nexec /bin/sleep 600\n";
        // Without the right to execute it, the script could not be started, and the result would
        // be false for that reason instead of the time limit. The script names sleep by its full
        // path because PATH holds nothing else, and exec makes it replace the shell, so ending the
        // one process ends the wait.
        std::filesystem::permissions(bin / "pgrep", std::filesystem::perms::owner_all);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(vxai::IsProcessRunning("anything", std::chrono::milliseconds(300)));
        // It was the limit that ended it, not a failure to start.
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
        // One that finds it answers true.
        std::ofstream(bin / "pgrep", std::ios::trunc) << "#!/bin/sh\nexit 0\n";
        // Rewriting the file keeps its permissions, so it can still be started. Exit status 0 is
        // how pgrep says that it found a match; the script prints nothing, so the status alone has
        // to be enough.
        EXPECT_TRUE(vxai::IsProcessRunning("anything", std::chrono::seconds(30)));
    }
}

// A real process whose name is longer than the 15 characters a plain pgrep
// compares, with spaces (as the video host's): found by its whole name only.
TEST(ProcessCheck, FindsARunningProcessOfALongNameAndNotItsPrefix) {
    UiApplication();
    const std::filesystem::path bin = MakeTempDir("long-name");
    const std::filesystem::path program = bin / "Vexmere Test Host Pro";
    // Running a copy of sleep under this name gives a real process that carries the name, with its
    // spaces, and otherwise does nothing.
    std::filesystem::copy_file("/bin/sleep", program);
    QProcess host;
    // The argument ends the process by itself after 60 seconds, should the test stop before it
    // gets to kill it.
    host.start(QString::fromStdString(program.string()), {"60"});
    ASSERT_TRUE(host.waitForStarted(30000));
    EXPECT_TRUE(vxai::IsProcessRunning("Vexmere Test Host Pro", std::chrono::seconds(30)));
    // The whole name has 21 characters and this prefix has 16, one more than a plain pgrep
    // compares. Neither a beginning nor, on the next line, an end of the name may count as a
    // match.
    EXPECT_FALSE(vxai::IsProcessRunning("Vexmere Test Hos", std::chrono::seconds(30)));
    EXPECT_FALSE(vxai::IsProcessRunning("Test Host Pro", std::chrono::seconds(30)));
    host.kill();
    // Waiting also collects the ended child. Until then it would remain in the process table,
    // where the last check could still come upon it.
    host.waitForFinished(30000);
    EXPECT_FALSE(vxai::IsProcessRunning("Vexmere Test Host Pro", std::chrono::seconds(30)));
}

vxai::msg::SpawnLongRunningProcess Spawn(vxai::LongRunningProcessId id, const char* title) {
    vxai::msg::SpawnLongRunningProcess s;
    s.title = title;
    // The tests compare the popup's label with this text, to see that an update without a text of
    // its own leaves it alone.
    s.text = "Progress:";
    s.processId = id;
    return s;
}
// The kinds as the popup test uses them: 0 carries a progress value, 1 stands for cancelling and 2
// for the end. The value matters for kind 0 alone, hence the default.
vxai::msg::UpdateLongRunningProcess Update(vxai::LongRunningProcessId id, int kind, int value = 0) {
    vxai::msg::UpdateLongRunningProcess u;
    u.kind = kind;
    u.value = value;
    u.processId = id;
    return u;
}

TEST_F(Window, TheProgressPopupIsSpawnedReplacedAndClosed) {
    facade().spawnLongRunningProcessFn(Spawn(1, "First"));
    // A QPointer turns null when its object is deleted, so the test can see the popup's end
    // without touching freed memory.
    QPointer<vxai::LongRunningProgressPopup> first = window->progressPopup();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "First");
    facade().spawnLongRunningProcessFn(Spawn(2, "Second"));
    QPointer<vxai::LongRunningProgressPopup> second = window->progressPopup();
    ASSERT_TRUE(second);
    // There is one popup at a time: spawning another process makes the window point to a new
    // object at once, while the old one is deleted later.
    EXPECT_NE(first.data(), second.data());
    UiHarness::processEvents();
    EXPECT_FALSE(first);  // deleted once the event loop ran

    // Another process's reports are ignored.
    facade().updateLongRunningProcessFn(Update(1, 0, 40));
    // A late end report from the replaced process must not close the popup that now belongs to
    // process 2.
    facade().updateLongRunningProcessFn(Update(1, 2));
    EXPECT_EQ(window->progressPopup(), second.data());
    EXPECT_EQ(second->progress(), 0);
    facade().updateLongRunningProcessFn(Update(2, 0, 40));
    EXPECT_EQ(second->progress(), 40);
    vxai::msg::UpdateLongRunningProcessText text;
    text.processId = 2;
    // The text is left unset here, which means "keep the label", not "clear it".
    text.title = "Only the title";
    facade().updateLongRunningProcessTextFn(text);
    EXPECT_EQ(second->windowTitle(), "Only the title");
    EXPECT_EQ(second->labelText(), "Progress:");
    text.text = "Label";
    text.title = "Both";
    facade().updateLongRunningProcessTextFn(text);
    EXPECT_EQ(second->labelText(), "Label");
    EXPECT_EQ(second->windowTitle(), "Both");

    facade().updateLongRunningProcessFn(Update(2, 2));
    // The window lets go of the popup at once, but the object itself goes when events are
    // processed. That is why the QPointer is checked only after the next line.
    EXPECT_EQ(window->progressPopup(), nullptr);
    UiHarness::processEvents();
    EXPECT_FALSE(second);
    facade().updateLongRunningProcessFn(Update(2, 0, 50));  // nothing open: ignored

    // Cancel posts kind 1 with the popup's process; the popup stays until its task ends.
    facade().spawnLongRunningProcessFn(Spawn(7, "Third"));
    QPointer<vxai::LongRunningProgressPopup> third = window->progressPopup();
    // Discards what spawning the popup sent, so the single message expected below is the one from
    // the button.
    take();
    third->cancelButton()->click();
    const auto m = take();
    ASSERT_EQ(m.size(), 1u);
    // A reference into m, which therefore has to outlive it.
    const auto& cancel = std::any_cast<const vxai::msg::UpdateLongRunningProcess&>(m[0].payload);
    EXPECT_EQ(cancel.kind, 1);
    EXPECT_EQ(cancel.processId, 7u);
    // The click only asks for the cancel. The popup closes when the report for process 7 arrives.
    EXPECT_EQ(window->progressPopup(), third.data());
    facade().updateLongRunningProcessFn(Update(7, 2));
    EXPECT_EQ(window->progressPopup(), nullptr);
    UiHarness::processEvents();
    EXPECT_FALSE(third);

    // A task reported as cancelled closes its popup too.
    facade().spawnLongRunningProcessFn(Spawn(8, "Fourth"));
    QPointer<vxai::LongRunningProgressPopup> fourth = window->progressPopup();
    ASSERT_TRUE(fourth);
    // The same kind that the button posts, now coming in through the channel: in this direction it
    // closes the popup.
    facade().updateLongRunningProcessFn(Update(8, 1));
    EXPECT_EQ(window->progressPopup(), nullptr);
    UiHarness::processEvents();
    EXPECT_FALSE(fourth);
}

TEST_F(Window, TheAboutBoxRunsModally) {
    facade().spawnAboutPopupFn();
    // The harness's prompter records the modal dialog and lets it return, so the call does not
    // wait for a user.
    ASSERT_EQ(ui.prompter().prompts().size(), 1u);
    EXPECT_EQ(ui.prompter().prompts()[0].caption, "AboutPopup");
}

// A project settings dialog that changes the Resolve page's settings when asked.
class FakeSettingsDialog : public vxai::SettingsEditor<vxai::ProjectSettings> {
public:
    FakeSettingsDialog(const vxai::ProjectSettings& s, std::optional<int> page) : _settings(s), page(page) {
        setObjectName("FakeSettingsDialog");
    }
    // Returns the dialog's working copy. The code that opened the dialog reads the result from
    // here after it closes, and compares it with what it had passed in.
    vxai::ProjectSettings settings() const override { return _settings; }
    vxai::ProjectSettings _settings;
    // The page the dialog was asked to open on; empty when the caller named none.
    std::optional<int> page;
};

TEST_F(Window, SettingsDialogsPostOnceWhenTheCopyDiffersHoweverTheyClose) {
    std::vector<std::optional<int>> pages;
    // The factory is replaced for the whole process, and the new one refers to the local list of
    // pages. The previous one is therefore kept and put back before the test ends.
    auto previous = vxai::SetProjectSettingsDialogFactory(
        [&pages](const vxai::AppToUI*, const vxai::ProjectSettings& s, std::pair<long, long>, QWidget*,
                 std::optional<int> page) {
            pages.push_back(page);
            return std::make_unique<FakeSettingsDialog>(s, page);
        });
    // The cast holds because the factory above creates dialogs of this type only. Adding 1 makes
    // the copy differ from the original whatever the stored value is.
    auto change = [](QDialog& d) { static_cast<FakeSettingsDialog&>(d)._settings.davinciResolve.lutNodeIndex += 1; };
    struct Case {
        int result;
        bool changed;
    };
    for (const Case& c : {Case{QDialog::Accepted, false}, Case{QDialog::Rejected, false},
                          Case{QDialog::Accepted, true}, Case{QDialog::Rejected, true}}) {
        // Opener 0 is the menu's command and opener 1 the channel. Both have to follow the same
        // rule, so each case runs through both.
        for (int opener = 0; opener < 2; ++opener) {
            // The answer has to be in place before the dialog opens, because the dialog runs and
            // closes within the opening call. Without an edit function, the copy stays as it was.
            ui.prompter().answerDialog(c.result, c.changed ? std::function<void(QDialog&)>(change) : nullptr);
            if (opener == 0)
                vxai::uiactions::EditOpenProjectSettings();
            else
                facade().openProjectSettingsFn();
            const auto m = take();
            // The result code plays no part: Rejected with a change posts one message, and
            // Accepted without a change posts none.
            ASSERT_EQ(m.size(), c.changed ? 1u : 0u) << c.result << " " << opener;
            if (c.changed) {
                // The message carries the stored value plus one, compared with the preferences as
                // they are afterwards. The dialog's edit has thus not reached them yet; applying
                // it is up to whoever receives the message.
                EXPECT_EQ(std::any_cast<ev::ProjectSettingsChanged>(m[0].payload).settings.davinciResolve.lutNodeIndex,
                          facade().getPreferences().settings.davinciResolve.lutNodeIndex + 1);
            }
        }
    }
    // The first case ran the menu's command and then the channel, so the first two pages recorded
    // show the difference: the menu names no page, while the channel opens the Resolve page.
    EXPECT_EQ(pages.front(), std::nullopt);
    EXPECT_EQ(pages[1], std::optional<int>(vxai::kProjectSettingsResolvePage));
    vxai::SetProjectSettingsDialogFactory(std::move(previous));

    // The style dialog edits a copy of the preferences the same way.
    class FakeStyleDialog : public vxai::SettingsEditor<vxai::Preferences> {
    public:
        explicit FakeStyleDialog(const vxai::Preferences& p) : prefs(p) {}
        vxai::Preferences settings() const override { return prefs; }
        vxai::Preferences prefs;
    };
    auto previousStyle = vxai::SetStyleDialogFactory(
        [](const vxai::AppToUI*, const vxai::Preferences& p) { return std::make_unique<FakeStyleDialog>(p); });
    ui.prompter().answerDialog(QDialog::Rejected);
    vxai::uiactions::DebugShowStyleMenu();
    EXPECT_TRUE(take().empty());
    // Flipping the flag makes the copy differ whichever way it was set, so the test does not
    // depend on the default.
    ui.prompter().answerDialog(QDialog::Rejected, [](QDialog& d) { static_cast<FakeStyleDialog&>(d).prefs.lutExport ^= true; });
    vxai::uiactions::DebugShowStyleMenu();
    const auto m = take();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(std::any_cast<ev::PreferencesChanged>(m[0].payload).preferences.lutExport,
              !facade().getPreferences().lutExport);
    vxai::SetStyleDialogFactory(std::move(previousStyle));
}

// ---- The toolbar ----

AppHarness::Options WithOdts() {
    AppHarness::Options o;
    o.gpu = true;
    // The outputs are given in an order that is not alphabetical, and the default one is not first
    // by name either. Sorting and the choice of the default can thus be told apart from simply
    // taking what comes first.
    o.lookFolder = MakeTransformLookFolder(
        {{"ODT-Z", "Zeta"}, {vxai::kDefaultODTUID, "Rec.709 default"}, {"ODT-A", "Alpha"}}, {});
    return o;
}

class Toolbar : public Window {
protected:
    // The options have to be ready before the window is built, so they go through the base
    // fixture's constructor.
    Toolbar() : Window(WithOdts()) {}
};

TEST_F(Toolbar, SeventeenButtonsRunTheirCommands) {
    vxai::MainToolbar& toolbar = *window->form()._mainToolbar;
    const auto buttons = toolbar.findChildren<QToolButton*>();
    // Includes the two hidden buttons checked below; the test of the widths works with the 15 that
    // remain.
    EXPECT_EQ(buttons.size(), 17);
    for (QToolButton* b : buttons) {
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon) << b->objectName().toStdString();
        EXPECT_EQ(b->iconSize(), QSize(32, 32));
        EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
        // An icon made from a file name is not null even when the file cannot be loaded. Only
        // asking for the pixmap shows that there is a picture.
        EXPECT_FALSE(b->icon().pixmap(32, 32).isNull()) << b->objectName().toStdString();
    }
    for (const char* hidden : {"_cameraProfilesToolButton", "_exportLookDeckToolButton"}) {
        // A button has to be both hidden and disabled here, so that it can neither be seen nor set
        // off.
        EXPECT_TRUE(toolbar.button(hidden)->isHidden());
        EXPECT_FALSE(toolbar.button(hidden)->isEnabled());
    }
    EXPECT_EQ(toolbar.button("_addSceneToolButton")->toolTip(), "Add scene marker(right-click to remove)");
    struct Row {
        const char* name;
        // A type_index is a copyable value that wraps what typeid returns, so it can be stored in
        // a table and compared.
        std::type_index payload;
    };
    const Row rows[] = {
        {"_fetchResolveToolButton", typeid(ev::FetchFromResolve)},
        {"_fetchPremiereToolButton", typeid(ev::FetchFromPremiere)},
        {"_matchSceneToolButton", typeid(ev::GradingModifierRequest)},
        {"_matchAllToolButton", typeid(ev::GradingModifierRequest)},
        {"_addSceneToolButton", typeid(ev::TimelineModifierRequest)},
        {"_pushResolveToolButton", typeid(ev::PushToResolve)},
        {"_pushPremiereToolButton", typeid(ev::PushToPremiere)},
        {"_pushToFcpToolButton", typeid(ev::PushToFCP)},
    };
    for (const Row& r : rows) {
        toolbar.button(r.name)->click();
        const auto m = take();
        ASSERT_EQ(m.size(), 1u) << r.name;
        // The two match buttons share one message type, so this tells a wrong kind of command but
        // not one of the two from the other.
        EXPECT_EQ(std::type_index(m[0].payload.type()), r.payload) << r.name;
    }
    // "Export LUT" without an active shot does nothing.
    facade().getUIState().timeline.activeShotUuid.reset();
    LogCapture log;
    toolbar.button("_exportLUTToolButton")->click();
    EXPECT_TRUE(take().empty());
    // The button is ignored quietly: no message goes out, and no line about something to implement
    // appears in the log.
    EXPECT_EQ(log.count("Implement"), 0);
}

TEST_F(Toolbar, EveryControlIsShownWholeAtEveryWindowWidth) {
    window->setAttribute(Qt::WA_DontShowOnScreen);
    UiHarness::processEvents();  // the window shows itself at the stored geometry
    vxai::MainToolbar& toolbar = *window->form()._mainToolbar;
    // The narrowest the window's panels allow, once they are laid out.
    // (The toolbar's own least width arrives with its layout, a round of
    // events after the panels'.)
    for (int round = 0; round < 3; ++round) {
        // Asks for less than the window allows, so its own limits decide the width. It is asked
        // again each round, because those limits can change while the layout settles.
        window->setGeometry(0, 0, 200, 900);
        UiHarness::processEvents();
    }
    const int narrowest = window->width();
    ASSERT_LT(narrowest, 1280);
    // The controls a user works: the visible buttons, the chooser and its label.
    std::vector<QWidget*> controls;
    // isHidden tells whether a button was hidden itself, whatever its parents do. The two buttons
    // without a place in the strip drop out here: 17 - 2 = 15.
    for (QToolButton* b : toolbar.findChildren<QToolButton*>())
        if (!b->isHidden()) controls.push_back(b);
    ASSERT_EQ(controls.size(), 15u);
    controls.push_back(toolbar.odtChooser());
    controls.push_back(toolbar.findChild<QLabel*>("_outputColorLabel"));
    // The label was just added without a check, so a failed lookup shows up here as a null pointer
    // at the end of the list.
    ASSERT_TRUE(controls.back());
    for (const int width : {narrowest, 1280, 1440, 1600, 1920, 2400}) {
        window->setGeometry(0, 0, width, 900);
        UiHarness::processEvents();
        ASSERT_EQ(window->width(), width);
        // The strip spans the whole window, so the widths in the messages hold for the toolbar as
        // well.
        ASSERT_EQ(toolbar.width(), width) << width;
        std::vector<QRect> placed;
        for (QWidget* c : controls) {
            const std::string name = c->objectName().toStdString();
            ASSERT_TRUE(c->isVisibleTo(&toolbar)) << name << " at " << width;
            // Mapped into the toolbar's coordinates, because the controls need not be its direct
            // children and their own positions would refer to different parents.
            const QRect r(c->mapTo(&toolbar, QPoint(0, 0)), c->size());
            // Inside the strip, and as large as the control asks to be: a
            // chooser squeezed below it loses its arrow, a button its icon.
            EXPECT_TRUE(toolbar.rect().contains(r)) << name << " at " << width << ": " << r.x() << "+" << r.width();
            // The chooser may shrink to its least size, as long names can make its preferred one
            // very wide. Buttons and the label have to get the size they ask for in their current
            // style.
            const QSize least = c == toolbar.odtChooser() ? c->minimumSizeHint() : c->sizeHint();
            EXPECT_GE(r.width(), least.width()) << name << " at " << width;
            // A control cannot be taller than the strip, so the height asked for is capped at the
            // toolbar's own.
            EXPECT_GE(r.height(), std::min(least.height(), toolbar.height())) << name << " at " << width;
            // Each control is compared with those placed before it, which covers each pair once.
            for (const QRect& other : placed) EXPECT_FALSE(r.intersects(other)) << name << " at " << width;
            placed.push_back(r);
        }
        // The buttons keep their texts wherever those fit; 1280 px is too narrow for them.
        if (width >= 1920) {
            EXPECT_FALSE(toolbar.compact()) << width;
        }
        if (width <= 1280) {
            EXPECT_TRUE(toolbar.compact()) << width;
        }
        // Between 1280 and 1920 the test leaves open which form is used. At 1440, for instance,
        // both are accepted, as long as the buttons' style agrees with what compact() says.
        const Qt::ToolButtonStyle style = toolbar.compact() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon;
        for (QWidget* c : controls) {
            if (auto* b = qobject_cast<QToolButton*>(c)) {
                EXPECT_EQ(b->toolButtonStyle(), style) << width;
            }
        }
    }
    // Wide again: the texts come back.
    window->setGeometry(0, 0, 1920, 900);
    UiHarness::processEvents();
    EXPECT_FALSE(toolbar.compact());
}

TEST_F(Toolbar, TheChooserIsSortedAndPostsOnlyARealChange) {
    vxai::MainToolbar& toolbar = *window->form()._mainToolbar;
    QComboBox* chooser = toolbar.odtChooser();
    QStringList names;
    for (int i = 0; i < chooser->count(); ++i) names << chooser->itemText(i);
    EXPECT_EQ(names, (QStringList{"Alpha", "Rec.709 default", "Zeta"}));
    // The chooser starts on the default output, here the second entry, and not on the first by
    // name.
    EXPECT_EQ(chooser->currentData().toString().toStdString(), vxai::kDefaultODTUID);
    EXPECT_TRUE(take().empty());  // starting posts nothing

    // Written straight into the project state, without a message, so the chooser still shows the
    // default. The next selection is then a real change in the chooser but not in the project.
    facade().getProjectState().odtUUID = "ODT-A";
    chooser->setCurrentIndex(0);  // the project's own
    EXPECT_TRUE(take().empty());
    chooser->setCurrentIndex(2);
    auto m = take();
    // The project still holds ODT-A, as nothing in this test applies the request, so choosing Zeta
    // is a change and is posted once.
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(std::any_cast<ev::OdtChanged>(m[0].payload).odt, "ODT-Z");

    // The ODT channel shows the change without posting and checks the Output Color entry.
    facade().selectOdtFn("ODT-A");
    EXPECT_EQ(chooser->currentText(), "Alpha");
    EXPECT_TRUE(take().empty());
    int checked = 0;
    for (QAction* a : window->form().previewMenuOutput_Color->actions()) {
        if (a->isChecked()) {
            // Counting the checked entries, besides comparing the UUID, also catches a menu in
            // which none is checked or the old one stays checked.
            ++checked;
            EXPECT_EQ(a->data().toString(), "ODT-A");
        }
    }
    EXPECT_EQ(checked, 1);
    // A UUID that is not in the list leaves the current choice as it is, instead of emptying the
    // chooser.
    facade().selectOdtFn("NO-SUCH");
    EXPECT_EQ(chooser->currentText(), "Alpha");
    // A default ODT from the settings posts when it is not the project's.
    facade().selectDefaultOdtFn("ODT-A");
    EXPECT_TRUE(take().empty());
    // The counterpart of the call above: ODT-A is the project's own output and is passed over,
    // while ODT-Z differs from it and is posted.
    facade().selectDefaultOdtFn("ODT-Z");
    m = take();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(std::any_cast<ev::OdtChanged>(m[0].payload).odt, "ODT-Z");

    // selectOdtByUUID leaves the caller's blocked signals blocked.
    chooser->blockSignals(true);
    // The result tells whether the UUID was found. The chooser has to come back in the state it
    // was in before the call; simply unblocking at the end would switch the caller's signals on
    // too early.
    EXPECT_TRUE(toolbar.selectOdtByUUID("ODT-A", true));
    EXPECT_TRUE(chooser->signalsBlocked());
    chooser->blockSignals(false);
    EXPECT_FALSE(toolbar.selectOdtByUUID("NO-SUCH", true));
    // The way out for an unknown UUID has to restore the state too; left blocked, the chooser
    // would no longer report what the user picks.
    EXPECT_FALSE(chooser->signalsBlocked());
    SaveScreenshot(toolbar, "toolbar");
}

}  // namespace
