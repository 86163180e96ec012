/*
 * Builds the main window's widgets and layouts in code and keeps a pointer to each in the form.
 * setupUi works from the central widget outwards: toolbar, a vertical splitter with three parts,
 * status bar, then the menu bar. MakeSplitter and MakePanel give the splitters and the four large
 * panels their common settings. fitGradeViewPane runs once during the build and again whenever the
 * grading panel's layout asks to be redone, through an event filter that calls back into the form.
 * The form must therefore stay alive as long as that panel does.
 */
#include "ui/shell/MainWindowForm.h"

#include "ui/grading/GradeViewPanel.h"
#include "ui/shell/MainToolbar.h"
#include "ui/widgets/UITools.h"
#include "ui/viewer/MediaPlayer.h"
#include "ui/library/NeuralLooksAndReferencePanel.h"
#include "ui/scopes/ScopesAndShotSettingsPanel.h"
#include "ui/shell/Statusbar.h"
#include "ui/widgets/Styles.h"
#include "ui/timeline/TimelinePanel.h"

#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>

#include <algorithm>
#include <functional>

namespace vxai {

namespace {

// Children cannot be collapsed, so a drag of the one-pixel handle stops at a child's minimum size.
// The minimum widths and heights given to the parts in setupUi are thus what limits the user.
QSplitter* MakeSplitter(Qt::Orientation orientation, const char* name, QWidget* parent) {
    auto* splitter = new QSplitter(orientation, parent);
    splitter->setObjectName(name);
    splitter->setHandleWidth(1);
    splitter->setChildrenCollapsible(false);
    splitter->setStyleSheet(styles::kSplitterStyle);
    return splitter;
}

// `Panel` needs a constructor that takes just the parent. `name` is used twice, as the object name
// and as the id selector of the style rule, and the two must stay equal or the rule matches
// nothing: "_mediaPlayerPanel" with "background" gives "#_mediaPlayerPanel { background: ...; }".
template <typename Panel>
Panel* MakePanel(const char* name, QWidget* parent, const char* backgroundProperty) {
    auto* panel = new Panel(parent);
    panel->setObjectName(name);
    QFont font = panel->font();
    font.setFamily("Arial");
    panel->setFont(font);
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the gradient set below might not appear.
    panel->setAttribute(Qt::WA_StyledBackground, true);
    // Named, so that the backdrop stays the panel's own and does not cascade
    // into every label and group inside it.
    panel->setStyleSheet(QString("#%1 { %2: %3; }").arg(name, backgroundProperty, styles::kPanelGradient));
    return panel;
}

// Calls `fit` whenever the watched widget's layout asks to be redone: its
// least size may have changed.
class OnLayoutRequest final : public QObject {
public:
    // The watched widget becomes the parent and deletes this object with itself, so the creator
    // keeps no pointer to it.
    OnLayoutRequest(QWidget* watched, std::function<void()> fit) : QObject(watched), _fit(std::move(fit)) {
        watched->installEventFilter(this);
    }
    // Returning false lets the event go on to the widget; true would swallow its layout request.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) _fit();
        return false;
    }

private:
    std::function<void()> _fit;
};

}  // namespace

// Needs both the grading panel and its scroll area to exist. With a hint of 310 and a bar 14 wide
// the pane's minimum is 324; with a hint of 180 the floor of 250 applies and it is 264. activate()
// first brings an outdated layout up to date, so that the hint is a current one.
void MainWindowForm::fitGradeViewPane() {
    // As narrow as the panel's own rows allow, with room for the bar.
    if (QLayout* rows = _gradeViewPanel->layout()) rows->activate();
    _gradeViewScrollArea->setMinimumWidth(std::max(250, _gradeViewPanel->minimumSizeHint().width()) +
                                          _gradeViewScrollArea->verticalScrollBar()->sizeHint().width());
}

// Meant to run once per form, since each pointer is simply assigned. The order matters in places:
// a parent is made before its children, and the grading pane before it is measured.
void MainWindowForm::setupUi(QMainWindow* window) {
    window->setObjectName("MainWindow");
    window->resize(1200, 892);
    window->setWindowTitle("Vexmere Ai ");
    window->setUnifiedTitleAndToolBarOnMac(false);

    centralwidget = new QWidget(window);
    centralwidget->setObjectName("centralwidget");
    // A style sheet without a selector also reaches the child widgets, so this dark colour shows
    // wherever a descendant sets no background of its own.
    centralwidget->setStyleSheet("background-color: rgba(18, 18, 18,255);");
    QGridLayout* gridLayout = NamedGrid(centralwidget, "gridLayout", {}, 0);

    _mainToolbar = new MainToolbar(centralwidget);
    _mainToolbar->setObjectName("_mainToolbar");
    // Equal minimum and maximum pin the toolbar's height. The status bar is pinned the same way,
    // which leaves the middle row to take up every change of the window's height.
    _mainToolbar->setMinimumHeight(64);
    _mainToolbar->setMaximumHeight(64);
    _mainToolbar->setStyleSheet(QString());
    gridLayout->addWidget(_mainToolbar, 0, 0);

    _mainContent = new QWidget(centralwidget);
    _mainContent->setObjectName("_mainContent");
    _mainContent->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QGridLayout* gridLayout_5 = NamedGrid(_mainContent, "gridLayout_5", {}, 0);
    gridLayout->addWidget(_mainContent, 1, 0);

    centralSplitter = MakeSplitter(Qt::Vertical, "centralSplitter", _mainContent);
    centralSplitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QFont splitterFont = centralSplitter->font();
    splitterFont.setPointSize(11);
    centralSplitter->setFont(splitterFont);
    gridLayout_5->addWidget(centralSplitter, 0, 0);

    _topWidget = new QWidget(centralSplitter);
    _topWidget->setObjectName("_topWidget");
    _topWidget->setMinimumHeight(kTopLeastHeight);
    QGridLayout* gridLayout_3 = NamedGrid(_topWidget, "gridLayout_3", QMargins(1, 1, 1, 1), 0);
    // The layout passes the least size of its contents on to _topWidget, and the outer splitter
    // respects that when its handle is dragged.
    gridLayout_3->setSizeConstraint(QLayout::SetMinimumSize);
    _topWidgetSplitter = MakeSplitter(Qt::Horizontal, "_topWidgetSplitter", _topWidget);
    // The two panels follow the handle during the drag instead of jumping when it is released.
    _topWidgetSplitter->setOpaqueResize(true);
    gridLayout_3->addWidget(_topWidgetSplitter, 0, 0);
    _mediaPlayerPanel = MakePanel<MediaPlayer>("_mediaPlayerPanel", _topWidgetSplitter, "background");
    _mediaPlayerPanel->setMinimumWidth(500);
    _neuralLookAndReferencePanel = MakePanel<NeuralLooksAndReferencePanel>(
        "_neuralLookAndReferencePanel", _topWidgetSplitter, "background-color");
    _neuralLookAndReferencePanel->setMinimumWidth(500);
    // Both panels entered the splitter when they were created with it as parent. addWidget moves a
    // widget that is already inside to the end, so these two calls settle the order from left to
    // right without adding anything twice.
    _topWidgetSplitter->addWidget(_mediaPlayerPanel);
    _topWidgetSplitter->addWidget(_neuralLookAndReferencePanel);
    centralSplitter->addWidget(_topWidget);

    _timelineWidgetContainer = new QWidget(centralSplitter);
    _timelineWidgetContainer->setObjectName("_timelineWidgetContainer");
    _timelineWidgetContainer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // With minimum and maximum equal, dragging a handle beside the strip cannot change its height.
    _timelineWidgetContainer->setMinimumHeight(140);
    _timelineWidgetContainer->setMaximumHeight(140);
    _timelineWidgetContainer->setStyleSheet("background: rgba(34, 30, 27, 255)");
    QFont containerFont = _timelineWidgetContainer->font();
    containerFont.setFamily("Arial");
    _timelineWidgetContainer->setFont(containerFont);
    QGridLayout* gridLayout_4 = NamedGrid(_timelineWidgetContainer, "gridLayout_4", {}, 0);
    _timelineListWidget = new TimelinePanel(_timelineWidgetContainer);
    _timelineListWidget->setObjectName("_timelineListWidget");
    _timelineListWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QFont timelineFont("Arial");
    timelineFont.setPointSize(10);
    _timelineListWidget->setFont(timelineFont);
    _timelineListWidget->setAcceptDrops(true);
    gridLayout_4->addWidget(_timelineListWidget, 0, 0);
    centralSplitter->addWidget(_timelineWidgetContainer);

    _bottomWidget = new QWidget(centralSplitter);
    _bottomWidget->setObjectName("_bottomWidget");
    // The least of a short screen (the window sets the whole heights where
    // the screen has the room): the grading tab then scrolls in its part.
    _bottomWidget->setMinimumHeight(kBottomLeastHeight);
    // Fully transparent, so that the central widget's colour shows behind the lower panels.
    _bottomWidget->setStyleSheet("background-color:rgba(0,0,0,0);");
    QGridLayout* gridLayout_2 = NamedGrid(_bottomWidget, "gridLayout_2", {}, 0);
    gridLayout_2->setSizeConstraint(QLayout::SetMinimumSize);
    _bottomWidgetSplitter = MakeSplitter(Qt::Horizontal, "_bottomWidgetSplitter", _bottomWidget);
    gridLayout_2->addWidget(_bottomWidgetSplitter, 0, 0);
    // Made without a parent because it goes into the scroll area. With the splitter as parent it
    // would become a pane of its own there.
    _gradeViewPanel = MakePanel<GradeViewPanel>("_gradeViewPanel", nullptr, "background");
    _gradeViewPanel->setMinimumWidth(250);
    _gradeViewScrollArea = ScrollingPane(_gradeViewPanel, "_gradeViewScrollArea", true);
    // No sideways scrolling means that a pane narrower than the panel would cut its rows off;
    // fitGradeViewPane keeps it wide enough.
    _gradeViewScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fitGradeViewPane();
    // The panel owns this filter, and the lambda holds the form's address.
    new OnLayoutRequest(_gradeViewPanel, [this] { fitGradeViewPane(); });
    _scopesAndShotSettingsPanel = MakePanel<ScopesAndShotSettingsPanel>("_scopesAndShotSettingsPanel",
                                                                        _bottomWidgetSplitter, "background");
    _scopesAndShotSettingsPanel->setMinimumWidth(700);
    // The scopes panel is already in the splitter through its parent. Adding the scroll area and
    // then the scopes panel again moves the latter to the right.
    _bottomWidgetSplitter->addWidget(_gradeViewScrollArea);
    _bottomWidgetSplitter->addWidget(_scopesAndShotSettingsPanel);
    centralSplitter->addWidget(_bottomWidget);

    _mainStatusbar = new Statusbar(centralwidget);
    _mainStatusbar->setObjectName("_mainStatusbar");
    _mainStatusbar->setMinimumHeight(32);
    _mainStatusbar->setMaximumHeight(32);
    gridLayout->addWidget(_mainStatusbar, 2, 0);

    window->setCentralWidget(centralwidget);

    menubar = new QMenuBar(window);
    menubar->setObjectName("menubar");
    menuPreview = new QMenu("Preview", menubar);
    menuPreview->setObjectName("menuPreview");
    previewMenuOutput_Color = new QMenu("Output Color", menuPreview);
    previewMenuOutput_Color->setObjectName("previewMenuOutput_Color");
    // addMenu(QMenu*) does not take ownership, which is why each menu is given its parent when it
    // is created.
    menuPreview->addMenu(previewMenuOutput_Color);
    menubar->addMenu(menuPreview);
    window->setMenuBar(menubar);
}

}  // namespace vxai
