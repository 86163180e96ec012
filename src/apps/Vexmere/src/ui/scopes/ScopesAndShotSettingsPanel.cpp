/*
 * Builds a tab bar over a stacked widget and keeps the two in step. The constructor creates the
 * pages, puts the tab buttons in an exclusive group and ties a click on a button to its page; user
 * clicks and showTab() both take that route. The layout is complete after construction, but the
 * pages receive the application facade only in initialize(). Form holds plain pointers to widgets
 * that their Qt parents own.
 */
#include "ui/scopes/ScopesAndShotSettingsPanel.h"

#include "ui/scopes/ScopesPanel.h"
#include "ui/scopes/ShotSettingsPanel.h"
#include "ui/widgets/UITools.h"
#include "ui/match/VersionsPanel.h"

#include "Util/Assert.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPalette>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vxai {
namespace {

// Unchecked: plain white bold text; checked: a cyan underline with a green-cyan glow rising from it.
constexpr const char* kTabStyle =
    "QToolButton { color: rgb(255, 255, 255); background-color: rgba(0, 0, 0, 0); padding: 0px; border: none;"
    " font: bold 12px \"Arial\"; }"
    "QToolButton:checked { border-top: none; border-left: none; border-right: none;"
    " border-bottom: 1px solid rgb(0, 255, 255); color: rgb(255, 255, 255);"
    " background: qradialgradient(cx:0.5, cy:1.0, radius:0.7, fx:0.5, fy:1.5,"
    " stop:0.0 rgba(0, 255, 192, 192), stop:0.8 rgba(0, 255, 192, 64), stop:1.0 rgba(0, 0, 0, 0)); }";

// The caller still has to add the button to a layout and a group. Being checkable matters: without
// it neither the :checked rule of kTabStyle nor the exclusive group would have a state to act on.
QToolButton* Tab(const char* name, const char* text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setMinimumSize(80, 32);
    button->setStyleSheet(kTabStyle);
    button->setCheckable(true);
    return button;
}

QFont TabFont() {
    QFont font;
    font.setFamily("Arial");
    font.setWeight(QFont::Bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

}  // namespace

ScopesAndShotSettingsPanel::ScopesAndShotSettingsPanel(QWidget* parent)
    : QWidget(parent), _ui(std::make_unique<Form>()) {
    if (objectName().isEmpty()) setObjectName("ScopesAndShotSettingsPanel");
    resize(700, 300);
    setMinimumSize(700, 0);
    QPalette palette;
    // Nine brushes, three roles in three groups, so that the black stays the same when the window
    // loses focus or the panel is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (QPalette::ColorRole role : {QPalette::Button, QPalette::Base, QPalette::Window})
            palette.setBrush(group, role, QBrush(Qt::black, Qt::SolidPattern));
    setPalette(palette);
    setAutoFillBackground(false);
    setStyleSheet("background-color: rgb(0,0,0);");
    setWindowTitle(QString());
    Form& f = *_ui;

    QGridLayout* gridLayout = NamedGrid(this, "gridLayout", {}, 0);
    auto* verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setSpacing(0);
    gridLayout->addLayout(verticalLayout, 0, 0);

    f._toolbarWidget = new QWidget(this);
    f._toolbarWidget->setObjectName("_toolbarWidget");
    f._toolbarWidget->setMinimumSize(0, 40);
    // Equal minimum and maximum heights fix the bar at 40 pixels; 16777215 is Qt's own upper limit
    // for a widget's size, so the width stays free.
    f._toolbarWidget->setMaximumSize(16777215, 40);
    f._toolbarWidget->setStyleSheet("background-color: rgba(0, 0, 0,0)");
    QGridLayout* gridLayout_3 = NamedGrid(f._toolbarWidget, "gridLayout_3", QMargins(2, 0, 0, 0), 0);
    auto* horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName("horizontalLayout_2");
    horizontalLayout_2->setSpacing(4);
    // The setter takes all four margins at once, so the current ones are read first and only the
    // left one changes, to 12.
    const QMargins defaults = horizontalLayout_2->contentsMargins();
    horizontalLayout_2->setContentsMargins(12, defaults.top(), defaults.right(), defaults.bottom());
    gridLayout_3->addLayout(horizontalLayout_2, 0, 0);

    f._tabBarWidget = new QWidget(f._toolbarWidget);
    f._tabBarWidget->setObjectName("_tabBarWidget");
    QGridLayout* gridLayout_2 = NamedGrid(f._tabBarWidget, "gridLayout_2", {}, 0);
    auto* horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName("horizontalLayout");
    horizontalLayout->setSpacing(6);
    gridLayout_2->addLayout(horizontalLayout, 0, 0);
    f._scopesToolButton = Tab("_scopesToolButton", "Scopes", f._tabBarWidget);
    f._scopesToolButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    f._scopesToolButton->setMaximumHeight(32);
    f._scopesToolButton->setFont(TabFont());
    // Only marks the tab: the button has no connection yet. The matching page is chosen at the end
    // of the constructor.
    f._scopesToolButton->setChecked(true);
    f._versionsToolButton = Tab("_versionsToolButton", "Snapshots", f._tabBarWidget);
    f._shotSettingsToolButton = Tab("_shotSettingsToolButton", "Shot Settings", f._tabBarWidget);
    f._shotSettingsToolButton->setEnabled(false);
    f._shotSettingsToolButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    f._shotSettingsToolButton->setFont(TabFont());
    f._shotSettingsToolButton->setAutoFillBackground(false);
    horizontalLayout->addWidget(f._scopesToolButton, 0, Qt::AlignBottom);
    horizontalLayout->addWidget(f._versionsToolButton);
    horizontalLayout->addWidget(f._shotSettingsToolButton, 0, Qt::AlignBottom);
    horizontalLayout_2->addWidget(f._tabBarWidget, 0, Qt::AlignLeft);
    auto* widget_2 = new QWidget(f._toolbarWidget);
    widget_2->setObjectName("widget_2");
    horizontalLayout_2->addWidget(widget_2);
    verticalLayout->addWidget(f._toolbarWidget);

    f._scopesOrShotSettingsStackedStackedWidget = new QStackedWidget(this);
    f._scopesOrShotSettingsStackedStackedWidget->setObjectName("_scopesOrShotSettingsStackedStackedWidget");
    f._scopesOrShotSettingsStackedStackedWidget->setStyleSheet("background-color: rgba(0, 0, 0,0)");
    // Created without a parent; addWidget() below hands the page to the stack, which then owns it.
    // The same goes for the other two pages.
    f._scopesWidget = new ScopesPanel();
    f._scopesWidget->setObjectName("_scopesWidget");
    f._shotSettingsWidget = new ShotSettingsPanel();
    f._shotSettingsWidget->setObjectName("_shotSettingsWidget");
    // Its tab stays hidden: the page's height does not hold the panel (and
    // the window) taller than the scopes need.
    f._shotSettingsWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    f._versionsPanel = new VersionsPanel();
    f._versionsPanel->setObjectName("_versionsPanel");
    f._scopesOrShotSettingsStackedStackedWidget->addWidget(f._scopesWidget);
    f._scopesOrShotSettingsStackedStackedWidget->addWidget(f._shotSettingsWidget);
    f._scopesOrShotSettingsStackedStackedWidget->addWidget(f._versionsPanel);
    // Index 2 is the versions page, by the order of the addWidget() calls above. The choice is
    // provisional: setCurrentWidget() selects the scopes page before the constructor returns.
    f._scopesOrShotSettingsStackedStackedWidget->setCurrentIndex(2);
    verticalLayout->addWidget(f._scopesOrShotSettingsStackedStackedWidget);

    // Replaces the TabFont() set earlier on these two buttons; the Snapshots button gets neither
    // font and relies on kTabStyle alone.
    f._scopesToolButton->setFont(CreateFont(12, true, std::nullopt));
    f._shotSettingsToolButton->setFont(CreateFont(12, true, std::nullopt));
    // Replaces the minimum width of 700 set at the top, so the panel can shrink to 400 pixels.
    setMinimumWidth(400);
    f.tabs = new QButtonGroup(this);
    // Checking one tab unchecks the other, and clicking the current tab again leaves it checked,
    // so a tab stays selected.
    f.tabs->setExclusive(true);
    QStackedWidget* stack = f._scopesOrShotSettingsStackedStackedWidget;
    const std::pair<QToolButton*, QWidget*> pages[] = {{f._scopesToolButton, f._scopesWidget},
                                                       {f._versionsToolButton, f._versionsPanel},
                                                       {f._shotSettingsToolButton, f._shotSettingsWidget}};
    for (const auto& [button, page] : pages) {
        f.tabs->addButton(button);
        // Unlike toggled, clicked is not emitted by setChecked(), so a page changes on a user's
        // click or on click() from showTab(). In the exclusive group the clicked button ends up
        // checked, so the lambda receives true. The capture page = page copies the pointer out of
        // the local array, which is gone when a click arrives.
        connect(button, &QToolButton::clicked, stack, [stack, page = page](bool checked) {
            if (checked) stack->setCurrentWidget(page);
        });
    }
    // Brings the stack in line with the tab checked above, because setChecked() did not run the
    // click handler.
    stack->setCurrentWidget(f._scopesWidget);
    f._shotSettingsToolButton->setVisible(false);
}

// Frees the Form alone; the widgets it points to are descendants of this panel and go with the
// QWidget base destructor.
ScopesAndShotSettingsPanel::~ScopesAndShotSettingsPanel() = default;

// Stores the pointer without taking ownership and passes the same one to the three pages.
void ScopesAndShotSettingsPanel::initialize(const AppToUI* appToUi) {
    _appToUi = appToUi;
    _ui->_shotSettingsWidget->initialize(appToUi);
    _ui->_scopesWidget->initialize(appToUi);
    _ui->_versionsPanel->initialize(appToUi);
}

void ScopesAndShotSettingsPanel::showTab(ShowWidgetTab tab) {
    // Presses the tab's button instead of switching the stack directly, so that the checked state
    // and the page change together. For 4, the group unchecks the former tab and the click handler
    // shows the scopes page.
    switch (static_cast<int>(tab)) {
        case 4: _ui->_scopesToolButton->click(); return;
        case 6: _ui->_shotSettingsToolButton->click(); return;  // disabled and hidden: no change
        case 7: return;
        default: VXAI_ASSERT_MSG(false, "Invalid Tab Requested");
    }
}

void ScopesAndShotSettingsPanel::paintEvent(QPaintEvent* event) {
    // Qt leaves the style sheet background of a QWidget subclass to its own paintEvent(), so the
    // background rule set in the constructor is drawn here, before the base handler runs.
    DrawStyleSheetBackground(this);
    QWidget::paintEvent(event);
}

}  // namespace vxai
