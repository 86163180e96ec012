/*
 * Lays out a toolbar above the scope display and turns button presses into calls on that display.
 * A table near the end of the constructor pairs the choice buttons with their tip, icon, scope and
 * group, and one loop wires them alike. The scope buttons act on a click and the Single/Dual
 * switch on a change of its checked state. The panel keeps no record of the current scope beyond
 * the checked buttons; the display holds the real state. The display is connected to the
 * application in initialize(), after construction.
 */
#include "ui/scopes/ScopesPanel.h"

#include "ui/widgets/ButtonDrawBehaviour.h"
#include "ui/scopes/ScopesVideoWidget.h"
#include "ui/widgets/UITools.h"
#include "ui/widgets/ToolButton.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vxai {
namespace {

constexpr const char* kLabelSheet = "color: rgb(255, 255, 255); font: bold 12px \"Arial\";";

// The row comes back without a parent; the caller must add it to a grid, which then takes
// ownership.
QHBoxLayout* Row(const char* name, int spacing) {
    auto* row = new QHBoxLayout();
    row->setObjectName(name);
    row->setSpacing(spacing);
    return row;
}

// Bold Arial is given twice, as a QFont and in kLabelSheet. Qt lets a style sheet's font win over
// setFont(), so a change to the QFont alone would not show.
QLabel* BoldLabel(const char* name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font;
    font.setFamily("Arial");
    font.setWeight(QFont::Bold);
    font.setItalic(false);
    label->setFont(font);
    label->setStyleSheet(kLabelSheet);
    return label;
}

// The fixed 28 x 28 size leaves 4 pixels more each way than the 24 x 24 image that Paint() sets
// later.
ToolButton* SquareButton(const char* name, QWidget* parent) {
    auto* button = new ToolButton(parent);
    button->setObjectName(name);
    button->setFixedSize(28, 28);
    button->setCheckable(true);
    button->setText("...");
    return button;
}

// The scope's SVG as both images, 24 x 24, without the ring.
void Paint(ToolButton* button, const QString& icon) {
    button->setCheckable(true);
    FlatImageButtonBehaviour::StyleOptions options;
    options.imageSize = QSize(24, 24);
    options.image = icon;
    // The same file serves both states, so the icon itself does not tell a checked button from an
    // unchecked one.
    options.checkedImage = icon;
    options.drawOutline = false;
    // The button receives ownership of the behaviour, which in turn is given a plain pointer back
    // to the button.
    button->setDrawBehaviour(std::make_unique<FlatImageButtonBehaviour>(button, options));
}

}  // namespace

ScopesPanel::ScopesPanel(QWidget* parent) : QWidget(parent), _ui(std::make_unique<Form>()) {
    if (objectName().isEmpty()) setObjectName("ScopesPanel");
    resize(707, 300);
    setWindowTitle("Form");
    Form& f = *_ui;
    QGridLayout* gridLayout = NamedGrid(this, "gridLayout", {}, 0);
    auto* verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setSpacing(0);
    gridLayout->addLayout(verticalLayout, 0, 0);

    f._scopesToolBar = new QWidget(this);
    f._scopesToolBar->setObjectName("_scopesToolBar");
    f._scopesToolBar->setMinimumSize(0, 32);
    // Equal minimum and maximum heights pin the toolbar at 32 pixels; the width is left free.
    f._scopesToolBar->setMaximumSize(16777215, 32);
    f._scopesToolBar->setStyleSheet("background-color:rgba(0,0,0,0);");
    QGridLayout* gridLayout_6 = NamedGrid(f._scopesToolBar, "gridLayout_6", {}, 0);
    QHBoxLayout* horizontalLayout_4 = Row("horizontalLayout_4", 0);
    gridLayout_6->addLayout(horizontalLayout_4, 0, 0);

    auto* widget = new QWidget(f._scopesToolBar);
    widget->setObjectName("widget");
    QGridLayout* gridLayout_2 = NamedGrid(widget, "gridLayout_2", QMargins(12, 0, 12, 0), 0);
    f._singleLabel = BoldLabel("_singleLabel", "Single", widget);
    f._singleOrDualToolButtton = new ToolButton(widget);
    f._singleOrDualToolButtton->setObjectName("_singleOrDualToolButtton");
    f._singleOrDualToolButtton->setFixedSize(64, 32);
    f._singleOrDualToolButtton->setStyleSheet("background-color: rgba(0, 0, 0,0)");
    f._singleOrDualToolButtton->setIcon(QIcon(":/assets/Png/Direction_Left.png"));
    f._singleOrDualToolButtton->setIconSize(QSize(64, 32));
    f._singleOrDualToolButtton->setCheckable(true);
    f._singleOrDualToolButtton->setText("...");
    f._dualLabel = BoldLabel("_dualLabel", "Dual", widget);
    gridLayout_2->addWidget(f._singleLabel, 0, 0);
    gridLayout_2->addWidget(f._singleOrDualToolButtton, 0, 1);
    gridLayout_2->addWidget(f._dualLabel, 0, 2);
    horizontalLayout_4->addWidget(widget, 0, Qt::AlignLeft | Qt::AlignVCenter);

    // An empty widget between the switch and the scope buttons. It is added without an alignment,
    // so it fills its cell rather than shrinking to its size hint.
    auto* widget_5 = new QWidget(f._scopesToolBar);
    widget_5->setObjectName("widget_5");
    horizontalLayout_4->addWidget(widget_5);

    auto* widget_2 = new QWidget(f._scopesToolBar);
    widget_2->setObjectName("widget_2");
    QGridLayout* gridLayout_3 = NamedGrid(widget_2, "gridLayout_3", QMargins(12, 0, 0, 0), 6);
    QHBoxLayout* horizontalLayout_2 = Row("horizontalLayout_2", 2);
    gridLayout_3->addLayout(horizontalLayout_2, 0, 0);
    f._waveformToolButton = SquareButton("_waveformToolButton", widget_2);
    f._paradeToolButton = SquareButton("_paradeToolButton", widget_2);
    f._vectorScopeToolButton = SquareButton("_vectorScopeToolButton", widget_2);
    f._orvelleZonesToolButton = SquareButton("_orvelleZonesToolButton", widget_2);
    for (ToolButton* b : {f._waveformToolButton, f._paradeToolButton, f._vectorScopeToolButton,
                          f._orvelleZonesToolButton})
        horizontalLayout_2->addWidget(b, 0, Qt::AlignHCenter);
    horizontalLayout_4->addWidget(widget_2, 0, Qt::AlignCenter);

    auto* widget_3 = new QWidget(f._scopesToolBar);
    widget_3->setObjectName("widget_3");
    QGridLayout* gridLayout_4 = NamedGrid(widget_3, "gridLayout_4", QMargins(12, 0, 0, 0), 0);
    QHBoxLayout* horizontalLayout_3 = Row("horizontalLayout_3", 2);
    gridLayout_4->addLayout(horizontalLayout_3, 0, 0);
    f._toneMapToolButton = SquareButton("_toneMapToolButton", widget_3);
    f._saturationRampToolButton = SquareButton("_saturationRampToolButton", widget_3);
    f._exposureRampToolButton = SquareButton("_exposureRampToolButton", widget_3);
    for (ToolButton* b : {f._toneMapToolButton, f._saturationRampToolButton, f._exposureRampToolButton}) {
        b->setEnabled(false);
        horizontalLayout_3->addWidget(b);
    }
    horizontalLayout_4->addWidget(widget_3, 0, Qt::AlignRight | Qt::AlignVCenter);

    auto* widget_4 = new QWidget(f._scopesToolBar);
    widget_4->setObjectName("widget_4");
    QGridLayout* gridLayout_5 = NamedGrid(widget_4, "gridLayout_5", QMargins(12, 0, 12, 0), 0);
    f._popupScopesToFloatingWindowToolButton = new ToolButton(widget_4);
    f._popupScopesToFloatingWindowToolButton->setObjectName("_popupScopesToFloatingWindowToolButton");
    f._popupScopesToFloatingWindowToolButton->setFixedSize(28, 28);
    f._popupScopesToFloatingWindowToolButton->setText("...");
    QIcon popup;
    popup.addFile(":/assets/Svg/Open Popoup.svg", QSize(), QIcon::Active, QIcon::On);
    f._popupScopesToFloatingWindowToolButton->setIcon(popup);
    gridLayout_5->addWidget(f._popupScopesToFloatingWindowToolButton, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    horizontalLayout_4->addWidget(widget_4, 0, Qt::AlignRight | Qt::AlignVCenter);

    verticalLayout->addWidget(f._scopesToolBar);
    f._scopesContainer = new ScopesVideoWidget(this);
    f._scopesContainer->setObjectName("_scopesContainer");
    // Stretch 1 against the toolbar's 0 gives the display the height that the toolbar does not
    // use.
    verticalLayout->addWidget(f._scopesContainer, 1);

    // One row of wiring for a button. The group member refers to the Form's pointer instead of
    // copying it, so the loop below sees whatever that pointer holds when it runs; both groups
    // must exist by then.
    struct Choice {
        ToolButton* button;
        const char* tip;
        const char* icon;
        ActiveScope scope;
        QButtonGroup*& group;
    };
    // With two groups, exclusivity holds inside each one: checking a ramp button does not uncheck
    // the current scope button.
    f.scopeGroup = new QButtonGroup(this);
    f.rampGroup = new QButtonGroup(this);
    f.scopeGroup->setExclusive(true);
    f.rampGroup->setExclusive(true);
    // The three ramp buttons carry ActiveScope::Zones, the same value as the Orvelle Zones button,
    // and differ from it in their group. A new scope button needs a row here, or it gets no tip,
    // icon, group or click handler.
    const Choice choices[] = {
        {f._waveformToolButton, "Waveform", ":/assets/Svg/VXIconScopeWaveform.svg", ActiveScope::Waveform, f.scopeGroup},
        {f._paradeToolButton, "Parade", ":/assets/Svg/VXIconScopeParade.svg", ActiveScope::Parade, f.scopeGroup},
        {f._vectorScopeToolButton, "Vectorscope", ":/assets/Svg/VXIconScopeVector.svg", ActiveScope::Vectorscope,
         f.scopeGroup},
        {f._orvelleZonesToolButton, "Orvelle Zones", ":/assets/Svg/VXIconScopeOVZone.svg", ActiveScope::Zones,
         f.scopeGroup},
        {f._toneMapToolButton, "Tone Map", ":/assets/Svg/VXIconScopeToneRamp.svg", ActiveScope::Zones, f.rampGroup},
        {f._saturationRampToolButton, "Saturation Ramp", ":/assets/Svg/VXIconScopeContrastRamp.svg",
         ActiveScope::Zones, f.rampGroup},
        {f._exposureRampToolButton, "Exposure Ramp", ":/assets/Svg/VXIconShotTimeOfDayDay.svg", ActiveScope::Zones,
         f.rampGroup},
    };
    // The lambdas capture this pointer by value, so they depend neither on the local f nor on the
    // panel.
    ScopesVideoWidget* display = f._scopesContainer;
    for (const Choice& c : choices) {
        c.button->setToolTip(c.tip);
        c.group->addButton(c.button);
        Paint(c.button, c.icon);
        // Copied because c refers into the local choices array, which is gone when a click
        // arrives.
        const ActiveScope scope = c.scope;
        // A click on the button of the current scope also emits clicked; setActiveScope() returns
        // early when the scope is unchanged, so no second message goes out. With display as the
        // context object, the connection ends when the display is destroyed.
        connect(c.button, &QAbstractButton::clicked, display, [display, scope] { display->setActiveScope(scope); });
    }
    f._popupScopesToFloatingWindowToolButton->setToolTip("Pop out Scopes to Floating Window");

    f._singleOrDualToolButtton->setCheckable(true);
    f._singleOrDualToolButtton->setDrawBehaviour(std::make_unique<PngButtonCheckBehaviour>(
        f._singleOrDualToolButtton,
        PngButtonCheckBehaviour::StyleOptions{QSize(64, 32), ":/assets/Png/Direction_Left.png",
                                              ":/assets/Png/Direction_Right.png"}));
    // Here toggled fits better than clicked: it fires when the checked state changes, through
    // setChecked() too, and stays silent otherwise. The switch belongs to no group, so a second
    // press unchecks it: the first press gives Dual, the next one Single again.
    connect(f._singleOrDualToolButtton, &QAbstractButton::toggled, display, [display](bool checked) {
        display->setScopeState(checked ? SingleDualToneState::Dual : SingleDualToneState::Single);
    });

    // Marks the button without calling the display, because setChecked() does not emit clicked.
    // The display keeps the scope it was created with, so that starting scope and the button
    // checked here have to agree.
    f._waveformToolButton->setChecked(true);
    // Qt layouts give hidden widgets no room, so of these four buttons only the margins of
    // widget_3 and widget_4 remain in the toolbar. Being disabled as well, they ignore click()
    // calls from code.
    for (ToolButton* b : {f._toneMapToolButton, f._saturationRampToolButton, f._exposureRampToolButton,
                          f._popupScopesToFloatingWindowToolButton}) {
        b->setVisible(false);
        b->setEnabled(false);
    }
}

ScopesPanel::~ScopesPanel() = default;

// The toolbar needs no facade of its own. Before this call the display has no subscriptions and
// shows black, yet a scope button already works: its message is posted without the facade.
void ScopesPanel::initialize(const AppToUI* facade) { _ui->_scopesContainer->initialize(facade); }

}  // namespace vxai
