/*
 * Builds a toolbar over a stack of three pages and keeps the checked tab, the visible page and the
 * size controls in step. User clicks, showTab and a changed reference image all end in a tab
 * button's clicked signal, which leads to showPage. A size travels as thumbSizeChanged: the panel
 * records it, and after initialize the two browsers receive it too. The constructor builds the
 * form first, because the groups and connections made next use its widgets; initialize has to
 * follow before reference images can arrive.
 */
#include "ui/library/NeuralLooksAndReferencePanel.h"

#include "ui/widgets/ButtonDrawBehaviour.h"
#include "ui/match/MatchControlPanel.h"
#include "ui/library/NeuralLookPanel.h"
#include "ui/widgets/Styles.h"
#include "ui/widgets/ToolButton.h"
#include "ui/widgets/UITools.h"

#include "app-context/facade/AppToUI.h"

#include "GPU/Texture.h"
#include "Util/Assert.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vxai {

namespace {

// These are positions in the stacked widget, so they must match the order of the addWidget calls
// in buildForm. A page inserted in front of the match page would shift the others by one, and
// every tab would open the wrong page.
constexpr int kMatchPage = 0;
constexpr int kReferencesPage = 1;
constexpr int kShowLooksPage = 2;

// The Fixed policy holds a tab at its size hint, so its width follows its text and font. buildForm
// then fixes the height, and for Match the width as well.
QToolButton* TabButton(QWidget* parent, const char* name, const char* text) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setCheckable(true);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    b->setStyleSheet(styles::kTabButtonStyle);
    return b;
}

// The fixed size set here is read back by InstallSizePainter as the icon size (12, 16 or 20 pixels
// a side), so it must be in place before the painter is installed.
ToolButton* SizeButton(QWidget* parent, const char* name, int side) {
    auto* b = new ToolButton(parent);
    b->setObjectName(name);
    b->setFixedSize(side, side);
    b->setCheckable(true);
    b->setText("");
    b->setStyleSheet("");
    return b;
}

// An unchecked size button shows only its cyan ring; a checked one the icon in cyan.
void InstallSizePainter(ToolButton* button) {
    const QColor cyan(16, 224, 224);
    FlatImageButtonBehaviour::StyleOptions o;
    o.image = QString(":/assets/Svg/Density.svg");
    o.imageSize = button->size();
    o.normalImageColor = QColor(0, 0, 0, 0);
    o.pressedImageColor = cyan;
    o.checkedImageColor = cyan;
    o.drawOutline = true;
    o.outlineWidth = 2.0f;
    o.outlineMargin = 1;
    o.normalOutlineColor = cyan;
    o.pressedOutlineColor = cyan;
    o.checkedOutlineColor = cyan;
    auto painter = std::make_unique<FlatImageButtonBehaviour>(button, o);
    // The animation writes to a property of the painter, so the painter has to exist first.
    // Ownership then passes along the chain: the animation goes to the painter, and the painter to
    // the button.
    auto fade = std::make_unique<QPropertyAnimation>(painter.get(), "pressedColor");
    fade->setStartValue(QColor(0, 0, 0, 0));
    fade->setEndValue(cyan);
    fade->setDuration(250);
    painter->setAnimation(AnimationType::Pressed, std::move(fade));
    button->setDrawBehaviour(std::move(painter));
}

}  // namespace

NeuralLooksAndReferencePanel::NeuralLooksAndReferencePanel(QWidget* parent) : QWidget(parent) {
    buildForm();
    for (QToolButton* b : {_matchToolButton, _referencesToolButton, _showlooksToolButton})
        b->setFont(CreateFont(12, true, std::nullopt));

    // An exclusive group unchecks the old tab when another is checked and does not let a click
    // uncheck the current one, so one tab stays lit. buildForm has already checked Match, which
    // agrees with the page it makes current.
    _tabGroup = new QButtonGroup(this);
    _tabGroup->setExclusive(true);
    for (QToolButton* b : {_matchToolButton, _referencesToolButton, _showlooksToolButton}) _tabGroup->addButton(b);
    _sizeGroup = new QButtonGroup(this);
    _sizeGroup->setExclusive(true);
    for (ToolButton* b : {_smallThumbnailToolButton, _mediumThumbnailToolButton, _largeThumbnailToolButton}) {
        _sizeGroup->addButton(b);
        InstallSizePainter(b);
    }
    // setChecked does not emit clicked, so this only lights the button. No size is announced, and
    // browserThumbnailSize() stays empty until a size button is clicked or setThumbnailSize is
    // called.
    _mediumThumbnailToolButton->setChecked(true);

    // The connections use clicked rather than toggled, which would also fire for the button that
    // loses its check. Clicking the size already chosen sends it again.
    connect(_smallThumbnailToolButton, &QToolButton::clicked, this,
            [this] { emit thumbSizeChanged(ThumbnailSize::kSmall); });
    connect(_mediumThumbnailToolButton, &QToolButton::clicked, this,
            [this] { emit thumbSizeChanged(ThumbnailSize::kMedium); });
    connect(_largeThumbnailToolButton, &QToolButton::clicked, this,
            [this] { emit thumbSizeChanged(ThumbnailSize::kLarge); });
    // The browser pages take the size once they exist; until then it is kept here.
    connect(this, &NeuralLooksAndReferencePanel::thumbSizeChanged, this,
            [this](ThumbnailSize size) { _browserThumbnailSize = size; });

    // Pages follow clicked, not the checked state: code that wants to change the page has to call
    // click(), as showTab does, since setChecked would light the tab and leave the page as it was.
    connect(_matchToolButton, &QToolButton::clicked, this, [this] { showPage(kMatchPage, false); });
    connect(_referencesToolButton, &QToolButton::clicked, this, [this] { showPage(kReferencesPage, true); });
    connect(_showlooksToolButton, &QToolButton::clicked, this, [this] { showPage(kShowLooksPage, true); });

    _thumbnailSizeLabel->setFont(CreateFont(12, true, std::nullopt));
}

// Releases the subscriptions newest first, an order the vector's own destructor does not promise.
// They are gone before the QWidget base deletes the child widgets that the reference callback
// uses.
NeuralLooksAndReferencePanel::~NeuralLooksAndReferencePanel() {
    while (!_subscriptions.empty()) _subscriptions.pop_back();
}

void NeuralLooksAndReferencePanel::buildForm() {
    if (objectName().isEmpty()) setObjectName("NeuralLooksAndReferencePanel");
    resize(787, 300);
    QFont f = font();
    f.setFamily("Arial");
    f.setPointSize(9);
    f.setStyleStrategy(QFont::PreferAntialias);
    setFont(f);
    setStyleSheet("background: transparent;");
    setWindowTitle("Form");

    auto* outer = NamedGrid(this, "gridLayout_4", {}, 0);
    auto* column = new QVBoxLayout();
    column->setObjectName("verticalLayout");
    column->setSpacing(0);
    outer->addLayout(column, 0, 0);

    _toolbarWidget = new QWidget(this);
    _toolbarWidget->setObjectName("_toolbarWidget");
    _toolbarWidget->setFixedHeight(40);
    _toolbarWidget->setStyleSheet("background: transparent;");
    auto* toolbarGrid = new QGridLayout(_toolbarWidget);
    toolbarGrid->setObjectName("gridLayout_3");
    toolbarGrid->setSpacing(0);
    toolbarGrid->setContentsMargins(6, 0, 0, 0);
    auto* strip = new QHBoxLayout();
    strip->setObjectName("horizontalLayout_3");
    strip->setSpacing(0);
    // A margin of -1 means unset, which counts as 0 for a layout nested in another layout. Only
    // the left side is indented, so the strip starts 6 + 2 = 8 pixels from the toolbar's edge.
    strip->setContentsMargins(2, -1, -1, -1);
    toolbarGrid->addLayout(strip, 0, 0);

    auto* tabs = new QWidget(_toolbarWidget);
    tabs->setObjectName("widget_3");
    auto* tabsGrid = NamedGrid(tabs, "gridLayout", {}, 0);
    auto* tabRow = new QHBoxLayout();
    tabRow->setObjectName("horizontalLayout");
    tabRow->setSpacing(4);
    tabRow->setContentsMargins(0, -1, -1, -1);
    tabsGrid->addLayout(tabRow, 0, 0);
    _matchToolButton = TabButton(tabs, "_matchToolButton", "Match");
    _matchToolButton->setFixedSize(44, 32);
    _matchToolButton->setChecked(true);
    _referencesToolButton = TabButton(tabs, "_referencesToolButton", "References");
    _referencesToolButton->setFixedHeight(32);
    _showlooksToolButton = TabButton(tabs, "_showlooksToolButton", "Showlooks");
    _showlooksToolButton->setFixedHeight(32);
    for (QToolButton* b : {_matchToolButton, _referencesToolButton, _showlooksToolButton})
        tabRow->addWidget(b, 0, Qt::AlignBottom);
    // The trailing stretch takes up the spare width and keeps the tabs packed at the left.
    tabRow->addStretch();
    strip->addWidget(tabs, 1);

    _thumbnailSizeContainerWidget = new QWidget(_toolbarWidget);
    _thumbnailSizeContainerWidget->setObjectName("_thumbnailSizeContainerWidget");
    auto* sizeGrid = NamedGrid(_thumbnailSizeContainerWidget, "gridLayout_2", {}, 0);
    auto* sizeRow = new QHBoxLayout();
    sizeRow->setObjectName("horizontalLayout_2");
    sizeRow->setSpacing(6);
    sizeRow->setContentsMargins(-1, -1, 6, -1);
    sizeGrid->addLayout(sizeRow, 0, 0);
    sizeRow->addStretch();
    _thumbnailSizeLabel = new QLabel("Thumbnail Size", _thumbnailSizeContainerWidget);
    _thumbnailSizeLabel->setObjectName("_thumbnailSizeLabel");
    _thumbnailSizeLabel->setStyleSheet("color: rgb(255, 255,255);\nbackground-color:rgba(0,0,0,0) ;");
    sizeRow->addWidget(_thumbnailSizeLabel);
    _smallThumbnailToolButton = SizeButton(_thumbnailSizeContainerWidget, "_smallThumbnailToolButton", 12);
    _mediumThumbnailToolButton = SizeButton(_thumbnailSizeContainerWidget, "_mediumThumbnailToolButton", 16);
    _largeThumbnailToolButton = SizeButton(_thumbnailSizeContainerWidget, "_largeThumbnailToolButton", 20);
    for (ToolButton* b : {_smallThumbnailToolButton, _mediumThumbnailToolButton, _largeThumbnailToolButton})
        sizeRow->addWidget(b);
    // The stretch factors 1 and 2 give the size controls the larger share of the strip while they
    // are shown. When showPage hides them, the tabs' container gets the whole width.
    strip->addWidget(_thumbnailSizeContainerWidget, 2);
    column->addWidget(_toolbarWidget);

    _neuralLibraryAndMatchStackedWidget = new QStackedWidget(this);
    _neuralLibraryAndMatchStackedWidget->setObjectName("_neuralLibraryAndMatchStackedWidget");
    _neuralLibraryAndMatchStackedWidget->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    _neuralLibraryAndMatchStackedWidget->setMinimumWidth(150);
    _neuralLibraryAndMatchStackedWidget->setStyleSheet("background: transparent;");
    _matchControlAndReferencePanel = new MatchControlAndReferencePanel(_neuralLibraryAndMatchStackedWidget);
    _matchControlAndReferencePanel->setObjectName("_matchControlAndReferencePanel");
    // The match column's natural height must not set the window's smallest
    // height: on a short window the page takes what the splitter gives it.
    _matchControlAndReferencePanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    _neuralLookPanel = new NeuralLookPanel(_neuralLibraryAndMatchStackedWidget);
    _neuralLookPanel->setObjectName("_neuralLookPanel");
    _showLookPanel = new NeuralLookPanel(_neuralLibraryAndMatchStackedWidget);
    _showLookPanel->setObjectName("_showLookPanel");
    _neuralLibraryAndMatchStackedWidget->addWidget(_matchControlAndReferencePanel);
    _neuralLibraryAndMatchStackedWidget->addWidget(_neuralLookPanel);
    _neuralLibraryAndMatchStackedWidget->addWidget(_showLookPanel);
    _neuralLibraryAndMatchStackedWidget->setCurrentIndex(kMatchPage);
    column->addWidget(_neuralLibraryAndMatchStackedWidget);
}

// To be called once: a second call would connect the browsers again and add another subscription,
// so each size and each reference image would be handled twice.
void NeuralLooksAndReferencePanel::initialize(const AppToUI* appToUi) {
    _appToUI = appToUi;
    _matchControlAndReferencePanel->initialize(appToUi);
    _neuralLookPanel->initialize(appToUi, NeuralLookPanelType::kReference);
    _showLookPanel->initialize(appToUi, NeuralLookPanelType::kShowLook);
    // The browsers are connected only here, so a size sent before initialize does not reach them
    // through this signal and is merely kept in _browserThumbnailSize.
    for (NeuralLookPanel* browser : {_neuralLookPanel, _showLookPanel})
        connect(this, &NeuralLooksAndReferencePanel::thumbSizeChanged, browser, &NeuralLookPanel::setThumbnailSize);
    // Bound last, so that the match page and both browsers are initialised before the callback can
    // switch tabs or hand over an image.
    _subscriptions.push_back(_appToUI->referenceImageFn.bind(
        [this](const std::optional<gpu::Texture>& image) { onReferenceImage(image); }));
}

// The size controls act on the browsers alone, so the Match tab passes false and hides them, while
// the two browser tabs pass true.
void NeuralLooksAndReferencePanel::showPage(int page, bool sizeControl) {
    _neuralLibraryAndMatchStackedWidget->setCurrentIndex(page);
    _thumbnailSizeContainerWidget->setVisible(sizeControl);
}

// click() acts like a user's click: it checks the button, lets the group uncheck the other and
// emits clicked. For example, 5 clicks Match, which calls showPage(0, false). Asking for the tab
// already shown is harmless, as the same page is set again.
void NeuralLooksAndReferencePanel::showTab(ShowWidgetTab tab) {
    switch (static_cast<int>(tab)) {
        case 3: _referencesToolButton->click(); return;
        case 5: _matchToolButton->click(); return;
        case 9: _showlooksToolButton->click(); return;
        default: VXAI_ASSERT_MSG(false, "Invalid Tab Requested");
    }
}

void NeuralLooksAndReferencePanel::setThumbnailSize(ThumbnailSize size) { emit thumbSizeChanged(size); }

void NeuralLooksAndReferencePanel::onReferenceImage(const std::optional<gpu::Texture>& image) {
    if (image)
        _matchToolButton->click();
    else
        _referencesToolButton->click();
    // The optional is passed on in both cases, so the match page also learns that the reference
    // was cleared, even though the References page is then in front.
    _matchControlAndReferencePanel->setReferenceImage(image);
}

}  // namespace vxai
