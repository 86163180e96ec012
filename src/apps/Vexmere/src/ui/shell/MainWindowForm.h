#pragma once
// The widget tree of the main window: every widget is a child of the window;
// this object only points at them. setupUi builds it in the window.
//
//   centralwidget (grid, no spacing)
//     row 0 _mainToolbar (64 high)
//     row 1 _mainContent > centralSplitter (vertical)
//             _topWidget > _topWidgetSplitter: _mediaPlayerPanel | _neuralLookAndReferencePanel
//             _timelineWidgetContainer (140 high) > _timelineListWidget
//             _bottomWidget > _bottomWidgetSplitter:
//                 _gradeViewScrollArea > _gradeViewPanel | _scopesAndShotSettingsPanel
//     row 2 _mainStatusbar (32 high)
//   menubar > menuPreview > previewMenuOutput_Color

class QMainWindow;
class QMenu;
class QMenuBar;
class QScrollArea;
class QSplitter;
class QWidget;

namespace vxai {

class GradeViewPanel;
class MainToolbar;
class MediaPlayer;
class NeuralLooksAndReferencePanel;
class ScopesAndShotSettingsPanel;
class Statusbar;
class TimelinePanel;

struct MainWindowForm {
    // The least heights of the splitter's upper and lower parts: with the bars
    // and the timeline strip they fit a 1280 x 720 screen with a window frame.
    static constexpr int kTopLeastHeight = 200;
    static constexpr int kBottomLeastHeight = 150;
    // The parts' heights with the viewer at 200 lines and the grading tab
    // whole (its pages unscrolled).
    static constexpr int kTopWholeHeight = 290;
    static constexpr int kBottomWholeHeight = 370;

    QWidget* centralwidget = nullptr;
    MainToolbar* _mainToolbar = nullptr;
    QWidget* _mainContent = nullptr;
    QSplitter* centralSplitter = nullptr;
    QWidget* _topWidget = nullptr;
    QSplitter* _topWidgetSplitter = nullptr;
    MediaPlayer* _mediaPlayerPanel = nullptr;
    NeuralLooksAndReferencePanel* _neuralLookAndReferencePanel = nullptr;
    QWidget* _timelineWidgetContainer = nullptr;
    TimelinePanel* _timelineListWidget = nullptr;
    QWidget* _bottomWidget = nullptr;
    QSplitter* _bottomWidgetSplitter = nullptr;
    QScrollArea* _gradeViewScrollArea = nullptr;
    GradeViewPanel* _gradeViewPanel = nullptr;
    ScopesAndShotSettingsPanel* _scopesAndShotSettingsPanel = nullptr;
    Statusbar* _mainStatusbar = nullptr;
    QMenuBar* menubar = nullptr;
    QMenu* menuPreview = nullptr;
    QMenu* previewMenuOutput_Color = nullptr;

    void setupUi(QMainWindow* window);
    // The grading tab's pane as wide as the panel needs (again once its pages are filled).
    void fitGradeViewPane();
};

}  // namespace vxai
