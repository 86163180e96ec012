#pragma once
// The application's one top-level window: the toolbar, the viewer and the
// match panel, the timeline strip, the grading and scopes panels and the
// status bar in one fixed arrangement of splitters (MainWindowForm). Its
// constructor builds the tree, initialises every panel with the facade, binds
// the window's own facade channels and posts uievent::PostInitializeApp, the
// second stage of start-up; the window shows itself, at the geometry the
// preferences keep, once the event loop runs. Main thread only.
//
// The menus (MainMenu) are built after the tree; the entries whose state
// follows the application are set by the window's channel handlers.
//
// Channels the window binds: updateDebugMenuFn, fileActionsEnabledFn,
// undoRedoEnabledFn, editActionsEnabledFn, referenceActionsEnabledFn,
// showLookActionsEnabledFn, openInFinderFn, selectOdtFn,
// preferencesChangedFn, openProjectSettingsFn, the three progress channels,
// spawnAboutPopupFn, showTabFn, resetLayoutFn, setProjectNameFn,
// saveProjectThenFn, exitAppFn, previewViewChangedFn, getSearchPathFn,
// isPremiereRunningFn (the last two also from pool threads; they touch no
// window state).
//
// Its own input: E (the exposure tool), W, J, K and L as window shortcuts;
// "Preview 709" and "Preview Flat" return to the full grade after the revert
// interval; one geometry report 100 ms after the window stops moving or
// resizing (none while maximised) and one report per change of the maximised
// state; Ctrl+wheel scrolls the timeline; drops of FCPXML text are imported.

#include "ui/dialogs/DialogSeams.h"
#include "ui/dialogs/LongRunningProgressPopup.h"
#include "ui/shell/MainMenu.h"
#include "ui/shell/MainWindowForm.h"

#include "app-context/context/LongRunningProcess.h"
#include "app-context/context/UIValues.h"

#include "Util/Observer.h"

#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QTimer>

#include <glm/vec2.hpp>

#include <array>
#include <memory>
#include <vector>

class QActionGroup;
class QKeyEvent;
class QCloseEvent;
class QDropEvent;
class QScreen;

namespace vxai {

class AppToUI;
class ToolManager;
struct WindowGeometry;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Throws FolderUnavailable (ui/widgets/ApplicationPaths.h) when a folder that the
    // start-up request names cannot be made.
    MainWindow(const AppToUI* appToUi, QWidget* parent);
    ~MainWindow() override;

    // The second half of construction (called by the constructor).
    void initialize();
    // The window shows itself in its stored place once the start-up request
    // has loaded the preferences (queued by the constructor); holdShow()
    // keeps that first show back until releaseShow() (the start-up splash
    // reaches the screen first).
    void holdShow() { _showHeld = true; }
    void releaseShow();
    // The UI's refresh request: nothing to refresh.
    void updateAll() {}
    const AppToUI* getAppToUi() const { return _appToUi; }
    const MainWindowForm& form() const { return *_ui; }
    const MainMenu& menus() const { return *_menus; }
    // The open progress popup, or null.
    LongRunningProgressPopup* progressPopup() const { return _progressPopup.data(); }

    // Both components: the device pixel ratio of the primary screen.
    static glm::vec2 GetViewportScale();

    // What resetLayout asks of the splitters for a window of `size`: 0.4, 0.2
    // and 0.4 of its height, and half its width for each pane (rounded half
    // away from zero), before the panes' own limits apply.
    struct SplitterSizes {
        std::array<int, 3> central;
        int half;
    };
    static SplitterSizes DefaultSplitterSizes(const QSize& size);

    // The viewer tools' manager, made before the panels with the exposure tool
    // and then the match-region tool. Escape reaching the window and
    // disableTool switch the active tool off (notify true).
    ToolManager* getToolManager() const { return _toolManager.get(); }
    void disableTool();

    // The viewer's preview chosen here ("Preview 709", "Preview Flat" and the
    // revert timer): posted with the from-window flag; a flat or Rec.709
    // preview returns to the full grade after the revert interval.
    void onPreviewSelected(const PlayerDisplayView& view);
    // The preview changed elsewhere: the marks follow, the timer stops.
    void onPreviewUpdated(const PlayerDisplayView& view);
    // The revert interval (5000 ms unless a test sets another).
    void setPreviewRevertInterval(int ms) { _previewRevertMs = ms; }
    // The window stopped moving or resizing (100 ms after the last event):
    // its geometry is posted unless it is maximised.
    void onGeometryUpdateFinished();
    const QTimer* previewTimer() const { return _previewTimer; }

signals:
    void windowMoved(const QPoint& topLeft);

public slots:
    // The splitters' default proportions: 40/20/40 of the height (the
    // timeline held at its 140 pixels), halves of the width.
    void resetLayout();
    void updateChildsAfterMove();
    // Drops on the window and on the viewer (external): FCPXML text is
    // imported; anything else is accepted without a request.
    void handleDropEvent(QDropEvent* event, bool external = false);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Closing asks the application to quit (after its unsaved-changes
    // question); the window stays until the application ends the event loop.
    void closeEvent(QCloseEvent* event) override;

private:
    void createToolManager();
    void fillOutputColorMenu();
    void bindChannels();
    void bindMenuChannels();
    void showTab(ShowWidgetTab tab);
    void spawnProgress(const msg::SpawnLongRunningProcess& spawn);
    void updateProgress(const msg::UpdateLongRunningProcess& update);
    void updateProgressText(const msg::UpdateLongRunningProcessText& update);
    // Takes the popup out of its slot, closes it (posting nothing) and deletes it later.
    void dropProgressPopup();
    void postInitializeApp();
    void createInputHandling();
    // The stored geometry, on the primary screen when it lies off every
    // screen, and no larger than its screen; the least heights for that screen.
    void placeAt(const WindowGeometry& g);
    void fitLeastHeights(const QScreen& screen);
    // The first screen the geometry lies on, or null.
    static const QScreen* ScreenOf(const WindowGeometry& g);
    // The first show, in the stored place (maximised when it was).
    void showInPlace();

    const AppToUI* _appToUi;
    std::unique_ptr<ToolManager> _toolManager;
    std::unique_ptr<MainWindowForm> _ui;
    std::unique_ptr<MainMenu> _menus;
    QPointer<LongRunningProgressPopup> _progressPopup;
    std::vector<std::unique_ptr<Subscription>> _subscriptions;
    QActionGroup* _odtGroup = nullptr;
    QTimer* _previewTimer = nullptr;
    QTimer _resizeTimer;
    QTimer _moveTimer;
    int _previewRevertMs = 5000;
    bool _showHeld = false;
    bool _showDue = false;  // the first show came while held
};

// The one main window; a fatal assertion ("MainWindow Not Found") when there is none.
MainWindow* GetMainWindow();

}  // namespace vxai
