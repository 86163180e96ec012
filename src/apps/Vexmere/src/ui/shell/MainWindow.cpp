/*
 * Builds the main window, wires it to the facade and turns its input into messages for the
 * application. Construction runs in a fixed order: tools, widget tree, menus, input, then panels,
 * least heights, splitter shares, channels and last the start-up request. From then on traffic
 * runs both ways: input goes out as asynchronous messages or through uiactions, and state comes
 * back through channel handlers that update menus, toolbar, panels and the progress popup. Those
 * handlers capture the window and its menus, so their subscriptions must end before either does.
 * Moves and resizes are gathered by timers, so that a drag does not flood the application with
 * reports.
 */
#include "ui/shell/MainWindow.h"

#include "app-context/context/UIState.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/general/ClipBoard.h"
#include "app-context/prefs/Preferences.h"
#include "app-context/events/ProjectEvents.h"
#include "ui/dialogs/AboutPopup.h"
#include "ui/widgets/ApplicationPaths.h"
#include "ui/widgets/DesktopOps.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/dialogs/DialogSeams.h"
#include "ui/grading/GradeViewPanel.h"
#include "ui/shell/MainToolbar.h"
#include "ui/viewer/MediaPlayer.h"
#include "ui/widgets/Prompter.h"
#include "ui/library/NeuralLooksAndReferencePanel.h"
#include "ui/widgets/Resources.h"
#include "ui/scopes/ScopesAndShotSettingsPanel.h"
#include "ui/widgets/SearchPaths.h"
#include "ui/shell/Statusbar.h"
#include "ui/widgets/Styles.h"
#include "ui/timeline/TimelinePanel.h"
#include "ui/shell/UIActions.h"
#include "ui/widgets/UITools.h"
#include "ui/widgets/tools/ExposureSelection.h"
#include "ui/widgets/tools/MatchRegionSelection.h"
#include "ui/widgets/tools/ToolManager.h"

#include "CPUImage/CPUImage.h"
#include "Core/ConcurrencyServices.h"
#include "Util/Assert.h"
#include "Util/Log.h"

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QShortcut>
#include <QWheelEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QTimer>

#include <cmath>

namespace vxai {

namespace {

// The leading colon makes this a Qt resource path, not a file on disk. postInitializeApp asserts
// that it decodes, so moving or renaming the resource breaks start-up.
constexpr const char* kDefaultLookImage = ":/assets/Png/neural/showlook/20-default.png";

std::filesystem::path ToPath(const QDir& dir) { return QStringToStdPath(dir.path()); }

int Share(double fraction, int extent) { return static_cast<int>(std::round(static_cast<float>(fraction * extent))); }

}  // namespace

MainWindow::MainWindow(const AppToUI* appToUi, QWidget* parent)
    : QMainWindow(parent), _appToUi(appToUi), _ui(std::make_unique<MainWindowForm>()) {
    EnsureUiResources();
    createToolManager();
    _ui->setupUi(this);
    // Must come before createInputHandling, which looks up two menu actions, and before
    // initialize, whose channel handlers keep a reference to the menus.
    _menus = std::make_unique<MainMenu>(*this, *_ui);
    setAcceptDrops(true);
    createInputHandling();
    // Connected before initialize, because initialize ends by emitting windowMoved and the viewer
    // has to get that first call. The position is dropped: the viewer is handed an empty point
    // each time.
    connect(this, &MainWindow::windowMoved, this,
            [this](const QPoint&) { _ui->_mediaPlayerPanel->mainWindowMoved(QPoint()); });
    initialize();
    // Queued after the start-up request: its handler has loaded the
    // preferences by the time the window takes its place from them.
    QTimer::singleShot(0, this, [this] {
        // Whichever comes last shows the window, and it is shown once. If the hold is still on
        // when this runs, the show is only marked as due and releaseShow performs it; if the hold
        // has already ended, it happens here.
        if (_showHeld)
            _showDue = true;
        else
            showInPlace();
    });
}

void MainWindow::releaseShow() {
    _showHeld = false;
    // Released before the queued show ran: nothing is owed yet, and the timer will show the window
    // itself.
    if (!_showDue) return;
    _showDue = false;
    showInPlace();
}

void MainWindow::showInPlace() {
    // Without a facade there are no preferences to read, so the window opens wherever Qt puts it.
    if (!_appToUi) {
        show();
        return;
    }
    const Preferences& preferences = _appToUi->getPreferences();
    // Placed before it is maximised as well, so that leaving the maximised state returns the
    // window to the stored rectangle.
    placeAt(preferences.lastGeometry);
    if (preferences.showMaximized)
        showMaximized();
    else
        show();
}

MainWindow::~MainWindow() {
    // Channels end first, last bound first, while every widget still exists.
    while (!_subscriptions.empty()) _subscriptions.pop_back();
    // The popup is a child of the window, but children are deleted by the base destructor, after
    // this class's members are gone. Deleting it here keeps _progressPopup and the menus alive
    // meanwhile; a popup already deleted reads as null, which delete ignores.
    delete _progressPopup.data();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // With no application to ask about unsaved work, the window simply closes.
    if (!_appToUi) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    // A value being typed is committed first, so that the quit asks about it.
    if (DoubleSpinBox* box = DoubleSpinBox::Typing(QApplication::focusWidget())) box->commitTyping();
    uiactions::VexmereQuit();
}

void MainWindow::initialize() {
    _ui->menubar->setStyleSheet(QString(styles::kMenuBarStyle) + styles::kMenuStyle);
    // Lists the transforms known so far; the subscription made in bindChannels fills the menu
    // again when the lists change.
    fillOutputColorMenu();
    _ui->_gradeViewPanel->initialize(_appToUi);
    _ui->fitGradeViewPane();
    _ui->_timelineListWidget->initialize(_appToUi);
    _ui->_mediaPlayerPanel->initialize(_appToUi);
    _ui->_neuralLookAndReferencePanel->initialize(_appToUi);
    _ui->_scopesAndShotSettingsPanel->initialize(_appToUi);
    _ui->_mainToolbar->initialize(_appToUi);
    _ui->_mainStatusbar->initialize(_appToUi);
    _ui->_mainStatusbar->setStyleSheet("background-color: rgb(55, 50, 47);");
    // The least heights of the screen the window will open on, before the
    // parts are shared out.
    const QScreen* home = _appToUi ? ScreenOf(_appToUi->getPreferences().lastGeometry) : nullptr;
    // Reached without a facade, and also when the stored geometry touches no screen. The request
    // that loads the preferences is posted only further down, so this choice is provisional:
    // placeAt fits the heights again before the first show.
    if (!home) home = QGuiApplication::primaryScreen();
    if (home) fitLeastHeights(*home);
    // Needs the least heights set above, since they limit what the splitters grant.
    resetLayout();
    bindChannels();
    _ui->menubar->show();
    // Colour management is started by the start-up request's handler, which
    // tells the user and closes the application cleanly when it fails.
    postInitializeApp();
    emit windowMoved(QPoint(0, 0));
}

void MainWindow::createToolManager() {
    _toolManager = std::make_unique<ToolManager>(_appToUi);
    _toolManager->registerTool(std::make_unique<ExposureSelection>());
    _toolManager->registerTool(std::make_unique<MatchRegionSelection>());
}

void MainWindow::disableTool() { _toolManager->deactivate(true); }

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Qt passes a key up to the window only when the focused widget leaves it unhandled, so a
    // field that uses Escape itself does not switch the tool off.
    if (event->key() == Qt::Key_Escape) {
        disableTool();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::createInputHandling() {
    // The window filters its own events. It therefore sees only the wheel events that reach it,
    // directly or because the child under the pointer ignored them.
    installEventFilter(this);
    _previewTimer = new QTimer(this);
    _previewTimer->setSingleShot(true);
    // Reverting goes through the same path as a choice by the user. kView2 does not start the
    // timer again, so the cycle ends there.
    connect(_previewTimer, &QTimer::timeout, this, [this] { onPreviewSelected(PlayerDisplayView::kView2); });
    connect(_menus->action("actionPreview_709"), &QAction::triggered, this,
            [this] { onPreviewSelected(PlayerDisplayView::k709); });
    connect(_menus->action("actionPreview_Flat"), &QAction::triggered, this,
            [this] { onPreviewSelected(PlayerDisplayView::kFlat); });
    // Each shortcut is a child of the window and is deleted with it. The default context applies:
    // the key works while this window is active, whichever of its widgets has the focus.
    const auto shortcut = [this](Qt::Key key, std::function<void()> run) {
        connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, this, std::move(run));
    };
    shortcut(Qt::Key_E, [this] {
        uievent::ActivateTool request;
        request.toolName = ExposureSelection::GetToolName();
        // Read from the viewer when the key is pressed, not when the shortcut is made, so the tool
        // starts from the current parameters.
        request.parameters = _ui->_mediaPlayerPanel->getExposureToolparam();
        request.flag = true;
        SendToAppAsync(Message{Target_App, std::move(request)}, 0);
    });
    shortcut(Qt::Key_W, [] { uiactions::MatchControlSelectVersions(); });
    shortcut(Qt::Key_J, [] { uiactions::Play(PlayMode::Backward); });
    shortcut(Qt::Key_K, [] { uiactions::Play(PlayMode::Stop); });
    shortcut(Qt::Key_L, [] { uiactions::Play(PlayMode::Forward); });
    // Starting a running timer restarts it. Move events 10 ms apart keep pushing the timeout back,
    // and the handler runs once, 100 ms after the last of them.
    for (QTimer* timer : {&_resizeTimer, &_moveTimer}) {
        timer->setSingleShot(true);
        timer->setInterval(100);
        connect(timer, &QTimer::timeout, this, &MainWindow::onGeometryUpdateFinished);
    }
}

// Choosing "Preview 709" posts k709, marks that entry and starts the timer; after 5000 ms the
// timeout calls this again with kView2, which clears both marks and leaves the timer stopped.
// Choosing "Preview Flat" 3000 ms into that wait moves the mark and begins a full new interval.
void MainWindow::onPreviewSelected(const PlayerDisplayView& view) {
    SendToAppAsync(Message{Target_App, uievent::MediaPlayerPreviewChanged{view, true}}, 0);
    _previewTimer->stop();
    // setChecked does not emit triggered, the signal these entries are connected to, so setting
    // the marks cannot select a preview again.
    _menus->action("actionPreview_709")->setChecked(view == PlayerDisplayView::k709);
    _menus->action("actionPreview_Flat")->setChecked(view == PlayerDisplayView::kFlat);
    if (view != PlayerDisplayView::kView2) _previewTimer->start(_previewRevertMs);
}

// Posts nothing: this reacts to the application's own report, and posting would send the change
// back to where it came from.
void MainWindow::onPreviewUpdated(const PlayerDisplayView& view) {
    _previewTimer->stop();
    _menus->action("actionPreview_709")->setChecked(view == PlayerDisplayView::k709);
    _menus->action("actionPreview_Flat")->setChecked(view == PlayerDisplayView::kFlat);
}

void MainWindow::onGeometryUpdateFinished() {
    // The viewer is told even when the window is maximised; only the report below is left out
    // then.
    _ui->_mediaPlayerPanel->mainWindowMoved(QPoint());
    // The maximised rectangle would otherwise replace the one the window should return to.
    if (windowState() & Qt::WindowMaximized) return;
    // geometry() leaves out the window frame, as does setGeometry in placeAt, so storing and
    // restoring does not shift the window by the height of its title bar.
    const QRect g = geometry();
    SendToAppAsync(Message{Target_App, uievent::MainWindowGeometryUpdated{g.x(), g.y(), g.width(), g.height()}}, 0);
}

void MainWindow::updateChildsAfterMove() { _ui->_mediaPlayerPanel->mainWindowMoved(QPoint()); }

// Runs once during construction and again from placeAt, perhaps for another screen. Both outcomes
// set all four minimums, so the later call fully replaces the earlier one.
void MainWindow::fitLeastHeights(const QScreen& screen) {
    // On a screen with the room (a frame's and a panel's too) the viewer and
    // the grading tab keep their whole heights; on a shorter one (a laptop's
    // 720 or 768 lines) the viewer shrinks and the grading tab scrolls.
    constexpr int kFrameRoom = 60;
    const MainWindowForm& f = *_ui;
    const int whole = f.menubar->sizeHint().height() + f._mainToolbar->minimumHeight() +
                      f._timelineWidgetContainer->minimumHeight() + 2 * f.centralSplitter->handleWidth() +
                      f._mainStatusbar->minimumHeight() + MainWindowForm::kTopWholeHeight +
                      MainWindowForm::kBottomWholeHeight;
    // The comparison includes equality: if the parts came to 900, an available height of 960 would
    // keep the whole heights and 959 would not.
    const bool room = whole + kFrameRoom <= screen.availableGeometry().height();
    // On the splitters inside the parts, which the parts' own layouts hold
    // to; the parts' own least heights count until those layouts next run
    // (when resetLayout shares the height out), as they always have.
    f._topWidgetSplitter->setMinimumHeight(room ? MainWindowForm::kTopWholeHeight - 2 : 0);
    // A least height of 0 lifts this splitter's own limit, leaving the smaller limit of the part
    // around it to count.
    f._bottomWidgetSplitter->setMinimumHeight(room ? MainWindowForm::kBottomWholeHeight : 0);
    f._topWidget->setMinimumHeight(room ? 250 : MainWindowForm::kTopLeastHeight);
    f._bottomWidget->setMinimumHeight(room ? 380 : MainWindowForm::kBottomLeastHeight);
}

const QScreen* MainWindow::ScreenOf(const WindowGeometry& g) {
    const QRect wanted(g.x, g.y, g.width, g.height);
    // Any overlap is enough, and the first match wins, not the largest. With two 1920-wide screens
    // side by side, a window at x 1900 and 800 wide belongs to the left one by 20 pixels, and
    // placeAt then pulls it to x 1120. A geometry of width and height 0 intersects no screen.
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersects(wanted)) return screen;
    return nullptr;
}

void MainWindow::placeAt(const WindowGeometry& g) {
    QRect wanted(g.x, g.y, g.width, g.height);
    const QScreen* home = ScreenOf(g);
    // The screen it was on is gone: the primary screen, from its corner.
    const bool moved = !home;
    if (!home) home = QGuiApplication::primaryScreen();
    if (home) {
        // Done before setGeometry, which never makes a window smaller than its least size.
        fitLeastHeights(*home);
        // A window larger than its screen (a geometry kept from a larger one,
        // the default on a laptop) shrinks to it, down to its least size.
        const QRect area = home->availableGeometry();
        // Width and height are limited separately: 2560 by 900 in an area of 1920 by 1040 becomes
        // 1920 by 900.
        wanted.setSize(wanted.size().boundedTo(area.size()));
        if (moved) wanted.moveTopLeft(area.topLeft());
        // right() is the last pixel inside the area, hence the + 1. In an area from 0 to 1919, a
        // window 1280 wide may start at 640 at most: 900 becomes 640, and -200 becomes 0. Because
        // the size was limited first, the upper bound is never below the left edge.
        wanted.moveLeft(std::max(area.left(), std::min(wanted.left(), area.right() + 1 - wanted.width())));
        wanted.moveTop(std::max(area.top(), std::min(wanted.top(), area.bottom() + 1 - wanted.height())));
    }
    // With no screen at all, the stored rectangle is used unchanged.
    setGeometry(wanted);
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // Listeners hear of each step of a move at once; only the report to the application waits for
    // the timer.
    emit windowMoved(event->pos());
    _moveTimer.start();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    _resizeTimer.start();
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        // Only the maximised bit is compared. Minimising a maximised window keeps that bit set, so
        // was and is agree and nothing is posted.
        const bool was = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMaximized;
        const bool is = windowState() & Qt::WindowMaximized;
        if (was != is) SendToAppAsync(Message{Target_App, uievent::ShowMaximizedUpdated{is}}, 0);
    }
    QMainWindow::changeEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The test is for Ctrl alone: with Shift held as well, the event goes on as an ordinary wheel
    // event.
    if (event->type() == QEvent::Wheel && QGuiApplication::keyboardModifiers() == Qt::ControlModifier) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // Only the direction counts: a delta of 120 and one of 30 both scroll by -75.
        _ui->_timelineListWidget->scrollTimeline(wheel->angleDelta().y() > 0 ? -75 : 75);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Any drag is accepted here, since Qt delivers no drop to a widget that refused the drag. The
// content is examined only on the drop.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) { event->acceptProposedAction(); }
void MainWindow::dragMoveEvent(QDragMoveEvent* event) { event->acceptProposedAction(); }
void MainWindow::dropEvent(QDropEvent* event) { handleDropEvent(event, false); }

// The flag is not read: a drop on the viewer is handled exactly like one on the window.
void MainWindow::handleDropEvent(QDropEvent* event, bool) {
    event->acceptProposedAction();
    const QMimeData* data = event->mimeData();
    if (!data) return;
    if (data->hasText()) {
        const QByteArray text = data->text().toUtf8();
        // The doctype has to appear in exactly this spelling and case, anywhere in the text. The
        // whole text is then sent on, not just the part from the doctype.
        if (text.contains("<!DOCTYPE fcpxml>")) {
            SendToAppAsync(Message{Target_App, uievent::ReceiveFromFcp{text.toStdString()}}, 0);
            return;
        }
    }
    // Other drops (XML without the FCPXML doctype, media files) import nothing yet.
    if (data->hasFormat("application/xml")) {
        Log()->info("Dropped XML that is no FCPXML document: nothing imported");
        return;
    }
    QStringList paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    if (!paths.isEmpty()) Log()->info("Dropped {} file(s): nothing imported", paths.size());
}

void MainWindow::fillOutputColorMenu() {
    // Filled anew when the transforms change: the old entries go first.
    if (_odtGroup) {
        // actions() returns a copy of the list, so the loop is not disturbed as each deleted
        // action removes itself from the group and the menu.
        for (QAction* old : _odtGroup->actions()) delete old;
        delete _odtGroup;
    }
    _odtGroup = new QActionGroup(this);
    _odtGroup->setExclusive(true);
    if (!_appToUi) return;
    const std::string& projectOdt = _appToUi->getProjectState().odtUUID;
    for (const auto& doc : OutputTransformsByName(*_appToUi)) {
        // Copied because the handler below outlives this list of documents.
        const std::string uid = doc->uid;
        QAction* action = _ui->previewMenuOutput_Color->addAction(QString::fromStdString(doc->name));
        action->setData(QString::fromStdString(uid));
        _odtGroup->addAction(action);
        action->setCheckable(true);
        // When the project's transform is not in the list, no entry is checked. Checking does not
        // emit triggered, so filling the menu changes no project.
        action->setChecked(uid == projectOdt);
        connect(action, &QAction::triggered, this, [uid] { uiactions::MiscChangeOdt(uid); });
    }
}

// Each binding lasts as long as its entry in _subscriptions, and the order of the entries decides
// the order in which the destructor ends them. Without a facade nothing is bound.
void MainWindow::bindChannels() {
    if (!_appToUi) return;
    const AppToUI& f = *_appToUi;
    _subscriptions.push_back(f.openInFinderFn.bind([](const std::filesystem::path& path) {
        // Passed as UTF-8, so folder names outside the local code page come through intact.
        OpenInExplorerOrFinder(QDir(QString::fromUtf8(path.u8string().c_str())));
    }));
    _subscriptions.push_back(f.resetLayoutFn.bind([this] { resetLayout(); }));
    _subscriptions.push_back(
        f.previewViewChangedFn.bind([this](const PlayerDisplayView& view) { onPreviewUpdated(view); }));
    _subscriptions.push_back(f.exitAppFn.bind([] { QCoreApplication::exit(0); }));
    _subscriptions.push_back(f.getSearchPathFn.bind([](const std::string& name) -> std::optional<std::filesystem::path> {
        return ToPath(GetSearchPath(QString::fromStdString(name)));
    }));
    _subscriptions.push_back(
        f.isPremiereRunningFn.bind([] { return GetDesktopOps().isProcessRunning("Adobe Premiere Pro"); }));
    _subscriptions.push_back(f.transformListsChanged.subscribe([this] { fillOutputColorMenu(); }));
    bindMenuChannels();
}

// Uses the facade without a test, which holds because bindChannels returns before calling this
// when there is none.
void MainWindow::bindMenuChannels() {
    const AppToUI& f = *_appToUi;
    MainMenu& menus = *_menus;
    // The channel carries no value; the handler reads the current setting from the UI state on
    // each call.
    _subscriptions.push_back(f.updateDebugMenuFn.bind([this, &menus] {
        menus.setDebugMenu(_appToUi->getUIState().debugMenuEnabled);
    }));
    _subscriptions.push_back(f.fileActionsEnabledFn.bind(
        [&menus](bool notEmpty, bool changed) { menus.setFileState(notEmpty, changed); }));
    _subscriptions.push_back(
        f.undoRedoEnabledFn.bind([&menus](bool canUndo, bool canRedo) { menus.setUndoRedoState(canUndo, canRedo); }));
    // Only the first two values arrive with the call. The active shot and the clipboard's contents
    // are looked up at that moment, so a change to either shows only when the channel is called
    // again. A null clipboard counts as empty.
    _subscriptions.push_back(f.editActionsEnabledFn.bind([this, &menus](bool shotsSelected, bool gradeAndLook) {
        const ClipBoard* clipboard = _appToUi->getClipBoard();
        const bool grade = clipboard && clipboard->hasContent(ClipBoard::ContentId::kGrading);
        const bool cmParams = clipboard && clipboard->hasContent(ClipBoard::ContentId::kCmParams);
        menus.setEditState(shotsSelected, gradeAndLook, _appToUi->getUIState().timeline.activeShotUuid.has_value(),
                           grade, cmParams);
    }));
    _subscriptions.push_back(f.referenceActionsEnabledFn.bind([&menus](bool on) { menus.setReferenceState(on); }));
    _subscriptions.push_back(f.showLookActionsEnabledFn.bind([&menus](bool on) { menus.setShowlookState(on); }));
    _subscriptions.push_back(f.selectOdtFn.bind([this, &menus](const std::string& odtUuid) {
        // Signals are blocked because the application already has this transform; an open chooser
        // would post it back as a new choice. An unknown id leaves the chooser as it was.
        _ui->_mainToolbar->selectOdtByUUID(odtUuid, true);
        menus.checkOutputColor(QString::fromStdString(odtUuid));
    }));
    _subscriptions.push_back(
        f.preferencesChangedFn.bind([&menus](const Preferences& p) { menus.setRecentProjects(p.lastProjects); }));
    // A save or an open changes the list without announcing the preferences:
    // the list is read again whenever it opens.
    connect(menus.openRecent(), &QMenu::aboutToShow, this,
            [this, &menus] { menus.setRecentProjects(_appToUi->getPreferences().lastProjects); });
    _subscriptions.push_back(f.openProjectSettingsFn.bind(
        [this] { EditProjectSettings(*_appToUi, this, kProjectSettingsResolvePage); }));
    _subscriptions.push_back(
        f.spawnLongRunningProcessFn.bind([this](const msg::SpawnLongRunningProcess& m) { spawnProgress(m); }));
    _subscriptions.push_back(
        f.updateLongRunningProcessFn.bind([this](const msg::UpdateLongRunningProcess& m) { updateProgress(m); }));
    _subscriptions.push_back(f.updateLongRunningProcessTextFn.bind(
        [this](const msg::UpdateLongRunningProcessText& m) { updateProgressText(m); }));
    _subscriptions.push_back(f.spawnAboutPopupFn.bind([this] {
        AboutPopup about(this);
        GetPrompter().runModal(about);
    }));
    _subscriptions.push_back(f.showTabFn.bind([this](ShowWidgetTab tab) { showTab(tab); }));
    _subscriptions.push_back(f.setProjectNameFn.bind([this](const std::optional<std::string>& name) {
        // Only the title: the application's name also names its folders.
        setWindowTitle(QString("Vexmere Ai  -  ") + QString::fromStdString(name.value_or("Untitled")));
    }));
    _subscriptions.push_back(f.saveProjectThenFn.bind(
        [](const std::function<void()> continuation) { uiactions::FileProjectSave(continuation); }));
}

void MainWindow::showTab(ShowWidgetTab tab) {
    // Switching on the number means the compiler does not warn about a missing enumerator. A new
    // tab needs a case here, or asking for it only logs an error.
    const int value = static_cast<int>(tab);
    switch (value) {
        case 0: case 1: case 2: case 8: _ui->_gradeViewPanel->showTab(tab); return;
        case 4: case 6: case 7: _ui->_scopesAndShotSettingsPanel->showTab(tab); return;
        case 3: case 5: case 9: _ui->_neuralLookAndReferencePanel->showTab(tab); return;
        default:
            // The value comes from a message: an unknown tab is reported, not fatal.
            Log()->error("Invalid Tab Requested: {}", value);
    }
}

// Can run from the popup's own finished signal, from a progress report or from the next spawn. The
// slot is emptied and the connection cut before taskEnded, so closing the popup cannot lead back
// here, and deleteLater lets a signal still being delivered finish first.
void MainWindow::dropProgressPopup() {
    LongRunningProgressPopup* popup = _progressPopup.data();
    _progressPopup.clear();
    if (!popup) return;
    popup->disconnect(this);
    popup->taskEnded();
    popup->deleteLater();
}

void MainWindow::spawnProgress(const msg::SpawnLongRunningProcess& spawn) {
    // There is one slot, so a new task takes the place of a popup still open.
    dropProgressPopup();
    auto* popup = new LongRunningProgressPopup(spawn, this);
    _progressPopup = popup;
    connect(popup, &QDialog::finished, this, [this, popup](int) {
        // Compares with the popup this handler was made for, so a late signal from a replaced one
        // cannot close its successor.
        if (_progressPopup.data() == popup) dropProgressPopup();
    });
    // The popup blocks the window and its menus while the task runs: quitting
    // from it asks as the window would, and stops the task on the way out.
    auto* quit = new QShortcut(QKeySequence(QKeySequence::Quit), popup);
    quit->setContext(Qt::WindowShortcut);
    connect(quit, &QShortcut::activated, this, [] { uiactions::VexmereQuit(); });
    popup->show();
}

void MainWindow::updateProgress(const msg::UpdateLongRunningProcess& update) {
    LongRunningProgressPopup* popup = _progressPopup.data();
    // Reports for other tasks are ignored: if task 7 has replaced task 6, a late completion of 6
    // leaves the popup of 7 open.
    if (!popup || popup->processId() != update.processId) return;
    // The popup's own Cancel only asks (it stays until its task ends); a
    // report that the task was cancelled or completed closes it.
    if (update.kind == msg::UpdateLongRunningProcess::eComplete ||
        update.kind == msg::UpdateLongRunningProcess::eCancel)
        dropProgressPopup();
    else if (update.kind == msg::UpdateLongRunningProcess::eProgress)
        popup->updateProgress(update.value);
}

void MainWindow::updateProgressText(const msg::UpdateLongRunningProcessText& update) {
    LongRunningProgressPopup* popup = _progressPopup.data();
    if (!popup || popup->processId() != update.processId) return;
    // Text and title are each optional; one that is absent keeps what the popup already shows.
    if (update.text) popup->updateProgressLabel(QString::fromStdString(*update.text));
    if (update.title) popup->updateTitle(QString::fromStdString(*update.title));
}

void MainWindow::postInitializeApp() {
    QImage picture(kDefaultLookImage);
    VXAI_ASSERT(!picture.isNull());
    // One image serves both requests below: the two fields share it, so it must not be altered
    // through either.
    std::shared_ptr<CPUImage> defaultLook = QImageToCpuImage(picture.convertToFormat(QImage::Format_RGB888), false);
    VXAI_ASSERT(defaultLook);
    const QDir oiio = GetSearchPath("OIIO");
    const QDir misc = GetSearchPath("Misc");
    uievent::PostInitializeApp request;
    request.autoWhiteBalanceImage = defaultLook;
    request.chromaloomImage = defaultLook;
    // The folders are resolved before anything is posted, so a failure here leaves the constructor
    // by exception with no start-up request sent.
    request.configFolder = ToPath(GetAppConfigFolder());
    request.userShowlooksFolder = ToPath(GetSearchPath("UserShowlooks"));
    request.showlookFolder = ToPath(GetSearchPath("Showlook"));
    request.userReferencesFolder = ToPath(GetSearchPath("UserReferences"));
    request.aiReferencesFolder = ToPath(GetSearchPath("AiReferences"));
    request.tempFolder = ToPath(GetTempFolder());
    request.onnxFolder = ToPath(GetSearchPath("Onnx"));
    request.ocioConfigFile = ToPath(oiio) / "config.ocio";
    request.fallbackMediaFile = ToPath(misc) / "media_unsupported.png";
    request.sharedVersionFile = ToPath(GetSearchPath("SharedVersion"));
    request.miscFolder = ToPath(misc);
    request.pythonFolder = ToPath(GetSearchPath("Python"));
    request.userLutsFolder = ToPath(GetSearchPath("UserLUTs"));
    request.idtNames = {"REC709 IDT", "ARRI LOG-C"};
    SendToAppAsync(Message{Target_App, std::move(request)}, 0);
}

// A window of 1600 by 1000 gives 400, 200 and 400 with halves of 800. An odd width of 1601 gives
// halves of 801, one pixel more than the width in total.
MainWindow::SplitterSizes MainWindow::DefaultSplitterSizes(const QSize& size) {
    const int h = size.height();
    const int half = Share(0.5, size.width());
    return {{Share(0.4, h), Share(0.2, h), Share(0.4, h)}, half};
}

void MainWindow::resetLayout() {
    const SplitterSizes sizes = DefaultSplitterSizes(size());
    // The current sizes serve only to check that the splitter still has the three parts that the
    // shares are meant for.
    const QList<int> central = _ui->centralSplitter->sizes();
    VXAI_ASSERT(central.size() == 3);
    _ui->centralSplitter->setSizes({sizes.central[0], sizes.central[1], sizes.central[2]});
    for (QSplitter* splitter : {_ui->_topWidgetSplitter, _ui->_bottomWidgetSplitter}) {
        const QList<int> list = splitter->sizes();
        VXAI_ASSERT(list.size() == 2);
        splitter->setSizes({sizes.half, sizes.half});
    }
}

glm::vec2 MainWindow::GetViewportScale() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Falls back to a ratio of 1 when no screen is connected.
    const float ratio = screen ? static_cast<float>(screen->devicePixelRatio()) : 1.0f;
    return {ratio, ratio};
}

MainWindow* GetMainWindow() {
    // Searched anew on each call, so no stored pointer can outlive the window.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<MainWindow*>(widget)) return window;
    VXAI_ASSERT_MSG(false, "MainWindow Not Found");
    return nullptr;
}

}  // namespace vxai
