// The main window over the application harness: its tree, its layout, the
// Output Color list, the order of start-up and the channels it binds.

#include "UiHarness.h"

#include "app-context/events/GradingEvents.h"
#include "app-context/events/ProjectEvents.h"
#include "app-context/prefs/Preferences.h"
#include "ui/grading/GradeViewPanel.h"
#include "ui/shell/MainToolbar.h"
#include "ui/viewer/MediaPlayer.h"
#include "ui/shell/PlaceholderPanel.h"
#include "ui/library/NeuralLooksAndReferencePanel.h"
#include "ui/scopes/ScopesAndShotSettingsPanel.h"
#include "ui/widgets/SearchPaths.h"
#include "ui/shell/Statusbar.h"
#include "ui/timeline/TimelinePanel.h"
#include "ui/shell/HeadlessShell.h"

#include "ui/widgets/UITools.h"

#include "CPUImage/CPUImage.h"
#include "Core/LUTCache.h"
#include "VxaiTesting/TestEnvironment.h"
#include "project-state/ProjectState.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace vxai::testing;
using vxai::MainWindow;
using vxai::MainWindowForm;

namespace {

// Keeps the order of the documents, so a comparison with a literal list checks the sequence as
// well as the names.
std::vector<std::string> Names(const std::vector<std::shared_ptr<const vxai::X01Doc>>& docs) {
    std::vector<std::string> names;
    for (const auto& doc : docs) names.push_back(doc->name);
    return names;
}

// Each entry is a UID followed by a display name, as in {"ODT-A", "sRGB"}. An empty list puts no
// transform of that kind in the look folder, which is how the tests for outputs leave out the
// inputs.
AppHarness::Options WithTransforms(const std::vector<TransformDoc>& odts, const std::vector<TransformDoc>& idts) {
    AppHarness::Options o;
    o.gpu = true;
    o.lookFolder = MakeTransformLookFolder(odts, idts);
    return o;
}

TEST(MainWindowTest, TheTreeHoldsEveryPanelInItsPlace) {
    UiHarness ui;
    auto window = ui.makeMainWindow();
    EXPECT_EQ(window->objectName(), "MainWindow");
    EXPECT_EQ(window->windowTitle(), "Vexmere Ai ");
    struct Place {
        // A row names a widget, the object name of its direct parent and its size limits.
        // QWIDGETSIZE_MAX is Qt's value for "no maximum", and equal least and greatest heights fix
        // a strip: 64 for the toolbar, 140 for the timeline, 32 for the status bar.
        const char* name;
        const char* parent;
        int minWidth, minHeight, maxHeight;
    };
    // The grade view panel sits in a scroll area, and QScrollArea moves its content under a
    // viewport that Qt itself names qt_scrollarea_viewport. That is why the panel's parent is not
    // _gradeViewScrollArea, and why the two have limits of their own, 416 for the area and 408 for
    // the panel.
    const Place places[] = {
        {"_mainToolbar", "centralwidget", 0, 64, 64},
        {"_mediaPlayerPanel", "_topWidgetSplitter", 500, 0, QWIDGETSIZE_MAX},
        {"_neuralLookAndReferencePanel", "_topWidgetSplitter", 500, 0, QWIDGETSIZE_MAX},
        {"_timelineWidgetContainer", "centralSplitter", 0, 140, 140},
        {"_timelineListWidget", "_timelineWidgetContainer", 0, 0, QWIDGETSIZE_MAX},
        {"_gradeViewScrollArea", "_bottomWidgetSplitter", 416, 0, QWIDGETSIZE_MAX},
        {"_gradeViewPanel", "qt_scrollarea_viewport", 408, 370, QWIDGETSIZE_MAX},
        {"_scopesAndShotSettingsPanel", "_bottomWidgetSplitter", 700, 0, QWIDGETSIZE_MAX},
        {"_mainStatusbar", "centralwidget", 0, 32, 32},
    };
    for (const Place& p : places) {
        auto* widget = window->findChild<QWidget*>(p.name);
        // Stops the test here when a widget is missing, since the lines below dereference it; the
        // streamed name tells which row failed.
        ASSERT_NE(widget, nullptr) << p.name;
        EXPECT_EQ(widget->parentWidget()->objectName(), p.parent) << p.name;
        EXPECT_EQ(widget->minimumWidth(), p.minWidth) << p.name;
        EXPECT_EQ(widget->minimumHeight(), p.minHeight) << p.name;
        EXPECT_EQ(widget->maximumHeight(), p.maxHeight) << p.name;
    }
    // The parts under and over the timeline strip, in the splitter; on this
    // screen (shorter than the whole layout) the window fits 1280 x 720 with
    // a frame's 48 lines.
    for (const char* part : {"_topWidget", "_bottomWidget"})
        EXPECT_EQ(window->findChild<QWidget*>(part)->parentWidget()->objectName(), "centralSplitter") << part;
    // A precondition of the next check: on a screen of 974 lines or more, a layout that cannot
    // shrink might go unnoticed. On the shorter screen the least height has to stay within 720 -
    // 48 = 672.
    ASSERT_LT(QGuiApplication::primaryScreen()->availableGeometry().height(), 974);
    EXPECT_LE(window->minimumSizeHint().height(), 720 - 48);
    const auto* central = window->findChild<QSplitter*>("centralSplitter");
    ASSERT_NE(central, nullptr);
    EXPECT_EQ(central->orientation(), Qt::Vertical);
    EXPECT_EQ(central->handleWidth(), 1);
    EXPECT_FALSE(central->childrenCollapsible());
    // The menu bar's sheet is searched for the colour, so it may hold other rules too; the status
    // bar's sheet below has to match as a whole.
    EXPECT_NE(window->menuBar()->styleSheet().indexOf("rgb(47, 43, 40)"), -1);
    EXPECT_EQ(window->form()._mainStatusbar->styleSheet(), "background-color: rgb(55, 50, 47);");
    EXPECT_EQ(vxai::GetMainWindow(), window.get());
}

TEST(MainWindowTest, ResetLayoutSharesTheHeightFortyTwentyFortyAndTheWidthInHalves) {
    UiHarness ui;
    auto window = ui.makeMainWindow();
    // With this attribute Qt lays the window out and counts it as visible without putting it on
    // the screen, so sizes can be tested without a real window appearing.
    window->setAttribute(Qt::WA_DontShowOnScreen);
    UiHarness::processEvents();  // the window shows itself at the stored geometry
    EXPECT_TRUE(window->isVisible());
    const vxai::WindowGeometry stored;
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    // The expected size is first cut to the screen and then raised to the window's least size. The
    // order matters where the two conflict: on a screen smaller than the least size, the least
    // size wins.
    EXPECT_EQ(window->size(), QSize(stored.width, stored.height)
                                  .boundedTo(screen->availableGeometry().size())
                                  .expandedTo(window->minimumSize()));
    window->setGeometry(0, 0, 1600, 1000);
    UiHarness::processEvents();
    ASSERT_EQ(window->size(), QSize(1600, 1000));
    const MainWindowForm& f = window->form();
    // The panes start out uneven, 100 against 900 and 1000 against 600. From an even start the
    // checks below would pass even if resetLayout did nothing.
    f.centralSplitter->setSizes({100, 140, 900});
    f._topWidgetSplitter->setSizes({1000, 600});
    window->resetLayout();
    UiHarness::processEvents();
    const QList<int> central = f.centralSplitter->sizes();
    ASSERT_EQ(central.size(), 3);
    EXPECT_EQ(central[1], 140);  // the timeline's own limits hold it
    // 400 : 400 for the outer panes: what the timeline does not take is shared evenly.
    EXPECT_LE(std::abs(central[0] - central[2]), 1) << central[0] << " " << central[2];
    // Both side by side splitters are held to halves. One pixel of difference is allowed because
    // an odd number of pixels cannot be split into two equal whole parts.
    for (QSplitter* s : {f._topWidgetSplitter, f._bottomWidgetSplitter}) {
        const QList<int> halves = s->sizes();
        ASSERT_EQ(halves.size(), 2);
        EXPECT_LE(std::abs(halves[0] - halves[1]), 1) << halves[0] << " " << halves[1];
    }
}

TEST(MainWindowTest, ResetLayoutAsksForFortyTwentyFortyAndHalves) {
    // The sizes it asks for, before the panes' limits apply.
    struct Case {
        int w, h;
        std::array<int, 3> central;
        int half;
    };
    // The second size shows the rounding to the nearest pixel: 40% of 893 is 357.2, giving 357,
    // 20% is 178.6, giving 179, and half of 1201 is 600.5, giving 601. The three heights still add
    // up to 893.
    for (const Case& c : {Case{1600, 1000, {400, 200, 400}, 800}, Case{1201, 893, {357, 179, 357}, 601}}) {
        const auto sizes = MainWindow::DefaultSplitterSizes(QSize(c.w, c.h));
        EXPECT_EQ(sizes.central, c.central) << c.w;
        EXPECT_EQ(sizes.half, c.half) << c.w;
    }
}

TEST(MainWindowTest, OutputColorListsEveryOdtAndChecksOnlyTheProjectsOne) {
    // The library's five outputs, in another order than their names'.
    UiHarness ui(WithTransforms(
        {{"ODT-A", "sRGB"}, {"ODT-B", "P3D65 SDR"}, {"ODT-C", "REC709"}, {"ODT-D", "ARRI LOGC"}, {"ODT-E", "REC2020"}},
        {}));
    // The project's output is set before the window is built, so the menu has to come up with
    // ODT-B already checked, without any later selection.
    ui.app().context().getProjectState().odtUUID = "ODT-B";
    auto window = ui.makeMainWindow();
    const QList<QAction*> actions = window->form().previewMenuOutput_Color->actions();
    // The lookup is by exact object name, so the string has to keep the widget's own spelling.
    const auto* chooser = window->form()._mainToolbar->findChild<QComboBox*>("_outputColorComboxBox");
    ASSERT_TRUE(chooser);
    // Menu and toolbar chooser list the transforms in one order, by name.
    const std::vector<std::pair<std::string, std::string>> shown{
        {"ARRI LOGC", "ODT-D"}, {"P3D65 SDR", "ODT-B"}, {"REC2020", "ODT-E"}, {"REC709", "ODT-C"}, {"sRGB", "ODT-A"}};
    ASSERT_EQ(actions.size(), 5);
    ASSERT_EQ(chooser->count(), 5);
    // Ends up as the last entry that is not the project's, here index 4, sRGB with ODT-A.
    // Triggering ODT-B instead would prove nothing, as it is checked already.
    QAction* last = nullptr;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(actions[i]->text().toStdString(), shown[i].first);
        EXPECT_EQ(actions[i]->data().toString().toStdString(), shown[i].second);
        EXPECT_EQ(chooser->itemText(i).toStdString(), shown[i].first);
        EXPECT_EQ(chooser->itemData(i).toString().toStdString(), shown[i].second);
        EXPECT_TRUE(actions[i]->isCheckable());
        EXPECT_EQ(actions[i]->isChecked(), shown[i].second == "ODT-B") << i;
        if (shown[i].second != "ODT-B") last = actions[i];
    }
    // Choosing an entry asks for that output transform, once.
    ui.app().drainBus();
    // The bus is drained first and the record cleared after, so messages from building the window
    // cannot count towards the single one expected from the trigger.
    ui.app().system(vxai::Target_App).clear();
    last->trigger();
    ui.app().drainBus();
    const auto& messages = ui.app().system(vxai::Target_App).messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(std::any_cast<vxai::uievent::OdtChanged>(messages[0].payload).odt, last->data().toString().toStdString());
    EXPECT_TRUE(last->isChecked());
    // Exactly one checked entry means that choosing sRGB also took the check off ODT-B: the
    // entries exclude one another.
    EXPECT_EQ(std::count_if(actions.begin(), actions.end(), [](QAction* a) { return a->isChecked(); }), 1);
}

TEST(MainWindowTest, OutputColorWithoutDocumentsOrWithoutAMatch) {
    {
        UiHarness ui;  // no LUT cache at all
        // The temporary window lives until the end of this statement, so its menu still exists
        // when isEmpty is called.
        EXPECT_TRUE(ui.makeMainWindow()->form().previewMenuOutput_Color->actions().isEmpty());
    }
    // The block above has already destroyed the first harness and its window, so the two never
    // exist side by side.
    UiHarness ui(WithTransforms({{"ODT-A", "Rec.709"}}, {}));
    // A UUID that no document carries has to leave the single entry unchecked; the menu does not
    // fall back to the first output.
    ui.app().context().getProjectState().odtUUID = "SOMETHING-ELSE";
    const auto window = ui.makeMainWindow();
    const auto actions = window->form().previewMenuOutput_Color->actions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_FALSE(actions[0]->isChecked());
}

TEST(MainWindowTest, PanelsAreInitialisedInOrderThenOnePostInitializeAppAfterTheBindings) {
    UiHarness ui;
    std::vector<std::string> unboundAtPost;
    int posts = 0;
    // The list of unbound channels is taken while the request is being sent. Read after
    // makeMainWindow returned, it would also accept channels that were bound too late for whoever
    // handles the request.
    ui.app().onSend([&](const vxai::Message& m) {
        if (m.payload.type() != typeid(vxai::uievent::PostInitializeApp)) return;
        ++posts;
        unboundAtPost = ui.app().facade().unboundChannels();
    });
    // The state before the window exists, for comparison with the one taken at the request.
    const auto before = ui.app().facade().unboundChannels();
    auto window = ui.makeMainWindow();
    const MainWindowForm& f = window->form();
    // No panel of the window is a placeholder any more: each one gets the facade.
    EXPECT_EQ(f._mainToolbar->appToUi(), &ui.app().facade());
    EXPECT_EQ(f._timelineListWidget->appToUi(), &ui.app().facade());
    EXPECT_EQ(f._mediaPlayerPanel->appToUi(), &ui.app().facade());
    EXPECT_TRUE(window->findChildren<vxai::PlaceholderPanel*>().empty());
    EXPECT_EQ(posts, 1);
    // The status bar, initialised last, and the tool manager bind theirs too.
    for (const char* channel : {"openInFinderFn", "resetLayoutFn", "exitAppFn", "getSearchPathFn", "isPremiereRunningFn",
                                "statusBarFieldFn", "activateToolFn", "updateActiveToolParamFn", "referenceImageFn",
                                "matchingRegionParamsFn", "isDisplayModeEnabledFn", "refreshVersionsFn"}) {
        // Finding the name once in the earlier list proves that it is a real channel and was
        // unbound. Without this, a misspelt name would pass the next check, since it would be
        // missing from the later list as well.
        EXPECT_EQ(std::count(before.begin(), before.end(), channel), 1) << channel;
        EXPECT_EQ(std::count(unboundAtPost.begin(), unboundAtPost.end(), channel), 0) << channel;
    }
    ui.app().drainBus();
    // Besides the request, the reference view posts its image rectangle to the active tool.
    std::vector<vxai::Message> messages;
    for (const vxai::Message& m : ui.app().system(vxai::Target_App).messages())
        if (m.payload.type() == typeid(vxai::uievent::PostInitializeApp)) messages.push_back(m);
    ASSERT_EQ(messages.size(), 1u);
    // The cast to a reference gives the payload inside messages[0] without copying it, so the
    // vector has to stay unchanged while request is in use.
    const auto& request = std::any_cast<const vxai::uievent::PostInitializeApp&>(messages[0].payload);
    ASSERT_TRUE(request.chromaloomImage);
    // The two fields point to the same image, so the properties checked next hold for both.
    EXPECT_EQ(request.chromaloomImage, request.autoWhiteBalanceImage);
    EXPECT_EQ(request.chromaloomImage->nChannels(), 3);
    EXPECT_EQ(request.chromaloomImage->pixelFormat(), vxai::PixelFormat::RGB24);
    // The comparison covers the order of the names too, here for a harness started without
    // transform documents of its own.
    EXPECT_EQ(request.idtNames, (std::vector<std::string>{"REC709 IDT", "ARRI LOG-C"}));
    EXPECT_TRUE(std::filesystem::exists(request.fallbackMediaFile)) << request.fallbackMediaFile;
    EXPECT_EQ(request.fallbackMediaFile.filename(), "media_unsupported.png");
    // The checks from here on go to the disk: the request has to carry paths that exist by now,
    // not merely well-formed ones.
    EXPECT_TRUE(std::filesystem::exists(request.ocioConfigFile)) << request.ocioConfigFile;
    EXPECT_TRUE(std::filesystem::is_directory(request.configFolder));
    EXPECT_TRUE(std::filesystem::is_directory(request.tempFolder));
    EXPECT_TRUE(std::filesystem::is_directory(request.userLutsFolder));
    EXPECT_TRUE(std::filesystem::exists(request.sharedVersionFile));
}

TEST(MainWindowTest, TheWindowsChannelsReachTheDesktopAndTheSearchPaths) {
    UiHarness ui;
    auto window = ui.makeMainWindow();
    vxai::AppToUI& f = ui.app().facade();
    EXPECT_EQ(f.getSearchPathFn("Misc"), vxai::QStringToStdPath(vxai::GetSearchPath("Misc").path()));
    // An unknown name yields the current directory as a relative path, not an empty path or an
    // exception.
    EXPECT_EQ(f.getSearchPathFn("NoSuchName"), std::filesystem::path("."));
    ui.desktop().setProcessRunning(true);
    EXPECT_TRUE(f.isPremiereRunningFn());
    // The recorded list has exactly one entry, so one call of the channel makes one process check,
    // and under this name.
    EXPECT_EQ(ui.desktop().processChecks(), std::vector<QString>{"Adobe Premiere Pro"});
    const std::filesystem::path folder = MakeTempDir("reveal");
    f.openInFinderFn(folder);
    // The file is written before the second call, so that call gets the path of an existing file
    // rather than of nothing.
    std::ofstream(folder / "shot.mov") << "x";
    f.openInFinderFn(folder / "shot.mov");  // a file is shown by its folder, never opened
    const QString expected = QString::fromStdString(folder.string());
    EXPECT_EQ(ui.desktop().revealedFolders(), (std::vector<QString>{expected, expected}));
}

// The channels that headless stand-ins still answer once the window is built
// (printed for the record; the widgets of later work take them over).
TEST(MainWindowTest, StandInsBindOnlyWhatTheWindowLeftUnbound) {
    UiHarness ui;
    auto window = ui.makeMainWindow();
    const auto unbound = ui.app().facade().unboundChannels();
    // Declared after the harness and the window, so these subscriptions are released before either
    // of them is destroyed.
    std::vector<std::unique_ptr<vxai::Subscription>> standIns;
    const auto bound = vxai::BindHeadlessStandIns(ui.app().facade(), standIns);
    EXPECT_EQ(bound, unbound);
    std::printf("Channels answered by headless stand-ins (%zu):\n", bound.size());
    for (const auto& name : bound) std::printf("  %s\n", name.c_str());
    EXPECT_TRUE(ui.app().facade().unboundChannels().empty());
    EXPECT_EQ(std::count(bound.begin(), bound.end(), "exitAppFn"), 0);
}

TEST(AppToUITransformListsTest, IdtsInDisplayOrderWithoutTheAutomaticOnes) {
    UiHarness ui(WithTransforms({{"O1", "Out"}}, {{"I1", "Log Generic"},
                                                   {"I2", "Zeta"},
                                                   {"I3", "REC709 IDT"},
                                                   {"I4", "Alpha"},
                                                   {vxai::kAutomaticIDTRec709, "Auto 709"},
                                                   {vxai::kAutomaticIDTRecLOG, "Auto Log"}}));
    const vxai::AppToUI& f = ui.app().facade();
    // Not plain alphabetical order, which would give Alpha, Log Generic, REC709 IDT, Zeta. REC709
    // IDT and Log Generic come first, and the rest follow by name. The first argument asks for
    // this order, the second for the automatic transforms.
    EXPECT_EQ(Names(f.getLUTCacheIdtDocs(true, false)),
              (std::vector<std::string>{"REC709 IDT", "Log Generic", "Alpha", "Zeta"}));
    // Unsorted: the cache's own order, with or without the automatic ones.
    std::vector<std::string> cacheOrder = Names(f.getLUTCache()->docsOfType(vxai::LUTType::IDT));
    EXPECT_EQ(Names(f.getLUTCacheIdtDocs(false, true)), cacheOrder);
    // rfind with position 0 matches at the very start only, so this drops "Auto 709" and "Auto
    // Log" and leaves the other names in the cache's order.
    std::erase_if(cacheOrder, [](const std::string& n) { return n.rfind("Auto ", 0) == 0; });
    EXPECT_EQ(Names(f.getLUTCacheIdtDocs(false, false)), cacheOrder);
    EXPECT_EQ(Names(f.getLUTCacheOdtDocs()), std::vector<std::string>{"Out"});
}

}  // namespace
