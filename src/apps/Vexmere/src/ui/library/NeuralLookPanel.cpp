/*
 * Builds the browser's widgets and turns user input into requests and controller calls. The
 * constructor makes the form and the flow grid; initialize() must follow, since it fills in the
 * tag buttons and creates the controller. A tag button that becomes checked switches the category
 * page and posts a filter request. Scrolling, resizing and relayout all end in
 * determineVisibleItems(), which reports a changed set of visible tiles to the controller through
 * visibleItemsChanged. Signals can fire before initialize(), so the handlers connected in the
 * constructor test _controller first.
 */
#include "ui/library/NeuralLookPanel.h"

#include "ui/widgets/FlowLayout.h"
#include "ui/library/NeuralLookControl.h"
#include "ui/library/NeuralPanelSubcategoryItem.h"
#include "ui/widgets/Styles.h"
#include "ui/library/ThumbnailScrollArea.h"
#include "ui/widgets/ToolButton.h"
#include "ui/shell/UIActions.h"
#include "ui/widgets/UITools.h"

#include "app-context/events/ReferenceEvents.h"
#include "app-context/facade/AppToUI.h"

#include "Core/ConcurrencyServices.h"
#include "Util/Assert.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vxai {

namespace {

// The button is checkable because it later joins an exclusive group, where its checked state picks
// the page. The parent owns it; the caller still has to place it in a layout.
QToolButton* CategoryButton(QWidget* parent, const char* name, const char* tip) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setMinimumSize(60, 60);
    b->setIconSize(QSize(32, 32));
    b->setCheckable(true);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setToolTip(tip);
    b->setStyleSheet(
        "QToolButton{\ncolor: rgb(192,192,192);\nfont: 12px \"Arial\";\nborder: none;\n"
        "background-color: transparent;\npadding: 0;\n}");
    return b;
}

}  // namespace

NeuralLookPanel::NeuralLookPanel(QWidget* parent) : QWidget(parent) {
    // The form comes first: the lines after it use the scroll area, the search field and the tag
    // widgets it creates.
    buildForm();
    _thumbScrollWidget = new QWidget();
    _thumbScrollWidget->setObjectName("_thumbScrollWidget");
    _flowLayout = new FlowLayout(_thumbScrollWidget, 6, 4, 4);
    // The scroll area takes ownership of the grid widget, which is why that was made without a
    // parent.
    _thumbnailScrollArea->setWidget(_thumbScrollWidget);

    connect(_flowLayout, &FlowLayout::heightChanged, this, [this](int h) {
        // The flow layout's height depends on how many tiles fit in a row. Passing it on as the
        // minimum height lets the area scroll down to the last row; the visible set is then worked
        // out anew because tiles have moved.
        _thumbScrollWidget->setMinimumHeight(h);
        determineVisibleItems();
    });
    connect(_thumbnailScrollArea, &ThumbnailScrollArea::scrollAreaResized, this, [this] {
        // The area leaves its content's size to its owner: the grid takes the
        // viewport's new width, so that a narrower area reflows the tiles
        // instead of keeping a row wider than the area.
        _thumbScrollWidget->resize(_thumbnailScrollArea->viewport()->width(), _thumbScrollWidget->height());
        // Runs after the grid has its new width and before the visible tiles are determined, since
        // resizing the thumbnails can change which of them are in view.
        if (_controller) _controller->resizeThumbnails();
        determineVisibleItems();
    });
    connect(_thumbnailScrollArea, &ThumbnailScrollArea::visibleRectChanged, this,
            [this](const QRect&) { determineVisibleItems(); });
    connect(_searchGlobalLineEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (_controller) _controller->showThumbsBySearch(text);
    });
    // The tag-editing row and the tag search stay out of the interface. The two search widgets are
    // disabled as well as hidden, so they cannot take input or focus.
    _buttonContainerWidget->hide();
    _searchByTagsLineEdit->hide();
    _searchByTagsLineEdit->setEnabled(false);
    _selectTagsComboBox->hide();
    _selectTagsComboBox->setEnabled(false);
}

// The button groups have no parent, so they are deleted by hand; that does not delete the buttons,
// which belong to their own parent widgets. The controller goes here too, while the child widgets
// still exist, because it holds pointers to this panel and its tiles.
NeuralLookPanel::~NeuralLookPanel() {
    delete _tagButtonGroup;
    delete _pageButtonGroup;
    _controller.reset();
}

// Creates the whole widget tree but no tag buttons and no controller, as the panel kind is not
// known yet. The widgets get object names so that they can be found or styled by name.
void NeuralLookPanel::buildForm() {
    if (objectName().isEmpty()) setObjectName("NeuralLookPanel");
    resize(890, 377);
    setWindowTitle("Form");
    auto* gridLayout = new QGridLayout(this);
    gridLayout->setObjectName("gridLayout");
    // Narrow side margins: with the tag column and the tool row the browser
    // fits the library column of the least window.
    gridLayout->setContentsMargins(2, 9, 2, 9);
    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName("splitter");
    gridLayout->addWidget(splitter, 0, 0);

    _treeAndButtonContainerWidget = new QWidget(splitter);
    _treeAndButtonContainerWidget->setObjectName("_treeAndButtonContainerWidget");
    // The range of 220 to 224 leaves the splitter four pixels of play short of collapsing the
    // column, so extra window width goes to the tile grid.
    _treeAndButtonContainerWidget->setMinimumWidth(220);
    _treeAndButtonContainerWidget->setMaximumWidth(224);
    _treeAndButtonContainerWidget->setStyleSheet("background: rgba(0,0,0,0);");
    auto* gridLayout_10 = new QGridLayout(_treeAndButtonContainerWidget);
    gridLayout_10->setObjectName("gridLayout_10");
    gridLayout_10->setContentsMargins(0, 0, 9, 0);
    auto* verticalLayout_3 = new QVBoxLayout();
    verticalLayout_3->setObjectName("verticalLayout_3");
    gridLayout_10->addLayout(verticalLayout_3, 0, 0);
    auto* widget = new QWidget(_treeAndButtonContainerWidget);
    widget->setObjectName("widget");
    verticalLayout_3->addWidget(widget);
    auto* splitter_2 = new QSplitter(Qt::Vertical, widget);
    splitter_2->setObjectName("splitter_2");
    splitter_2->setStyleSheet(
        "QSplitter::handle:vertical{height: 1px; background: rgb(128,128,128);}\n"
        "QSplitter::handle:horizontal{height: 1px; background: rgb(128,128,128);}");
    splitter_2->setOpaqueResize(true);
    splitter_2->setHandleWidth(1);
    splitter_2->setChildrenCollapsible(false);
    NamedGrid(widget, "gridLayout_2", {})->addWidget(splitter_2, 0, 0);

    _categories = new QWidget(splitter_2);
    _categories->setObjectName("_categories");
    _categories->setMaximumHeight(70);
    auto* categories = new QHBoxLayout(_categories);
    categories->setObjectName("horizontalLayout");
    _scenesButton = CategoryButton(_categories, "_scenesButton", "Scenes");
    _palettesButton = CategoryButton(_categories, "_palettesButton", "Palettes");
    _projectButton = CategoryButton(_categories, "_projectButton", "Project");
    for (QToolButton* b : {_scenesButton, _palettesButton, _projectButton}) categories->addWidget(b);
    // These captions are defaults; initTagButtons() replaces them with those of the panel's kind.
    _scenesButton->setText("Scenes");
    _palettesButton->setText("Palettes");
    _projectButton->setText("Project");

    auto* subcategories = new QWidget(splitter_2);
    subcategories->setObjectName("_subcategories");
    _stackedWidget = new QStackedWidget(subcategories);
    _stackedWidget->setObjectName("_stackedWidget");
    NamedGrid(subcategories, "gridLayout_3", {})->addWidget(_stackedWidget, 0, 0);
    // Adds one scrollable page to the stack and returns its inner content widget, not the page.
    // The content has no layout yet; getFilterItemParentLayout() gives it one when the first tag
    // button is placed there.
    auto page = [&](const char* pageName, const char* areaName, const char* contentName) {
        auto* p = new QWidget();
        p->setObjectName(pageName);
        auto* area = new QScrollArea(p);
        area->setObjectName(areaName);
        area->setFrameShape(QFrame::NoFrame);
        area->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
        area->setWidgetResizable(true);
        area->setStyleSheet(styles::kScrollBarVerticalStyle);
        auto* content = new QWidget();
        content->setObjectName(contentName);
        area->setWidget(content);
        NamedGrid(p, "gridLayout", {})->addWidget(area, 0, 0);
        _stackedWidget->addWidget(p);
        return content;
    };
    // The order of these three calls fixes the stack indices 0, 1 and 2. The page button ids, the
    // page numbers of the filter items and getFilterItemParentLayout() rely on the same numbering,
    // so a page moved here has to move there too.
    _scenes_content = page("_scenesPage", "_scenesScrollArea", "_scenes_content");
    _palettes_content = page("_palettesPage", "_palettesScrollArea", "_palettes_content");
    _project_content = page("_projectPage", "_projectScrollArea", "_project_content");

    _buttonContainerWidget = new QWidget(_treeAndButtonContainerWidget);
    _buttonContainerWidget->setObjectName("_buttonContainerWidget");
    auto* tagRow = new QHBoxLayout(_buttonContainerWidget);
    for (auto [name, text] : {std::pair{"_popUpContextMenuPlusIcon", "+"}, std::pair{"_removeSelectedTagToolButton", "-"},
                              std::pair{"_renameSelectionToolButton", "..."}}) {
        auto* b = new QToolButton(_buttonContainerWidget);
        b->setObjectName(name);
        b->setText(text);
        tagRow->addWidget(b);
    }
    verticalLayout_3->addWidget(_buttonContainerWidget);

    _tableAndTagSearchContainerWidget = new QWidget(splitter);
    _tableAndTagSearchContainerWidget->setObjectName("_tableAndTagSearchContainerWidget");
    // As narrow as its toolbar allows: in a narrow window the grid has fewer columns.
    auto* gridLayout_7 = new QGridLayout();
    gridLayout_7->setObjectName("gridLayout_7");
    NamedGrid(_tableAndTagSearchContainerWidget, "gridLayout_6", {})->addLayout(gridLayout_7, 0, 0);
    _searchTagsToolbar = new QWidget(_tableAndTagSearchContainerWidget);
    _searchTagsToolbar->setObjectName("_searchTagsToolbar");
    _searchTagsToolbar->setFixedHeight(28);
    auto* gridLayout_8 = NamedGrid(_searchTagsToolbar, "gridLayout_8", {});
    gridLayout_8->setHorizontalSpacing(6);
    gridLayout_8->setVerticalSpacing(0);
    auto* tools = new QHBoxLayout();
    tools->setObjectName("horizontalLayout_4");
    tools->setSpacing(5);
    tools->setContentsMargins(6, 0, 6, 0);
    gridLayout_8->addLayout(tools, 0, 0);
    _selectTagsComboBox = new QComboBox(_searchTagsToolbar);
    _selectTagsComboBox->setObjectName("_selectTagsComboBox");
    _selectTagsComboBox->setMinimumSize(84, 20);  // narrower in a narrow window, 145 at most
    _selectTagsComboBox->setMaximumSize(145, 20);
    _selectTagsComboBox->setStyleSheet(styles::kComboBoxStyle);
    tools->addWidget(_selectTagsComboBox, 0, Qt::AlignVCenter);
    auto* search = new QWidget(_searchTagsToolbar);
    search->setObjectName("_searchContainerWidget");
    auto* searchRow = new QHBoxLayout();
    searchRow->setObjectName("horizontalLayout_6");
    NamedGrid(search, "gridLayout_12", {})->addLayout(searchRow, 0, 0);
    _searchByTagsLineEdit = new QLineEdit(search);
    _searchByTagsLineEdit->setObjectName("_searchByTagsLineEdit");
    _searchByTagsLineEdit->setPlaceholderText("Search Tags...");
    searchRow->addWidget(_searchByTagsLineEdit);
    _searchGlobalLineEdit = new QLineEdit(search);
    _searchGlobalLineEdit->setObjectName("_searchGlobalLineEdit");
    _searchGlobalLineEdit->setMinimumHeight(20);
    _searchGlobalLineEdit->setPlaceholderText("Search");
    _searchGlobalLineEdit->setStyleSheet(styles::kLineEditStyle);
    searchRow->addWidget(_searchGlobalLineEdit);
    _currentProjectCheckBox = new QCheckBox("Current Project", search);
    _currentProjectCheckBox->setObjectName("_currentProjectCheckBox");
    _currentProjectCheckBox->setStyleSheet(QString("QCheckBox { color: rgb(192, 192, 192); font: 12px \"Arial\"; }") +
                                           styles::kCheckIndicatorStyle);
    searchRow->addWidget(_currentProjectCheckBox);
    tools->addWidget(search);
    _sortModeComboBox = new QComboBox(_searchTagsToolbar);
    _sortModeComboBox->setObjectName("_sortModeComboBox");
    _sortModeComboBox->setMinimumSize(72, 20);  // narrower in a narrow window, 145 at most
    _sortModeComboBox->setMaximumSize(145, 20);
    // The position of an entry is cast straight to ThumbDisplaySortMode in initialize(). The order
    // here must therefore match the values of that enum, and a new entry needs its value at the
    // same position.
    _sortModeComboBox->addItems({"Alphabetical", "Recently Used", "Creation Date"});
    _sortModeComboBox->setFrame(true);
    _sortModeComboBox->setStyleSheet(styles::kComboBoxStyle);
    tools->addWidget(_sortModeComboBox, 0, Qt::AlignVCenter);
    _displayOrderCheckButton = new ToolButton(_searchTagsToolbar);
    _displayOrderCheckButton->setObjectName("_displayOrderCheckButton");
    _displayOrderCheckButton->setMinimumSize(24, 24);
    _displayOrderCheckButton->setCheckable(true);
    FlatImageButtonBehaviour::StyleOptions order;
    order.imageSize = QSize(24, 24);
    // Unchecked shows the ascending icon and stands for the order as sorted; checked shows the
    // descending one and stands for the reversed order.
    order.image = ":/assets/Svg/Sort_ascending.svg";
    order.checkedImage = ":/assets/Svg/Sort_descending.svg";
    order.drawOutline = false;
    _displayOrderCheckButton->setDrawBehaviour(
        std::make_unique<FlatImageButtonBehaviour>(_displayOrderCheckButton, order));
    tools->addWidget(_displayOrderCheckButton, 0, Qt::AlignVCenter);
    gridLayout_7->addWidget(_searchTagsToolbar, 0, 0);

    _thumbnailScrollArea = new ThumbnailScrollArea(_tableAndTagSearchContainerWidget);
    _thumbnailScrollArea->setObjectName("_thumbnailScrollArea");
    _thumbnailScrollArea->setFrameShape(QFrame::NoFrame);
    // Without a horizontal bar, a row wider than the viewport would be cut off and out of reach,
    // so the grid has to follow the viewport's width.
    _thumbnailScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _thumbnailScrollArea->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    _thumbnailScrollArea->setWidgetResizable(true);
    _thumbnailScrollArea->setStyleSheet(styles::kScrollBarVerticalStyle);
    gridLayout_7->addWidget(_thumbnailScrollArea, 1, 0);
}

// The order matters. The kind is stored first because the tag buttons are chosen by it, and the
// buttons exist before the controller starts because it looks them up by filter type. The
// connections come last, since their handlers use _controller without a test. Call it once: a
// second call would connect the same widgets again.
void NeuralLookPanel::initialize(const AppToUI* appToUi, NeuralLookPanelType panelType) {
    _appToUi = appToUi;
    _panelType = panelType;
    initTagButtons();
    _controller = std::make_unique<NeuralLookControl>(this, appToUi);
    _controller->initialize(panelType);
    // activated fires on a user's choice, even of the entry already shown, and not when the index
    // is set from code.
    connect(_sortModeComboBox, &QComboBox::activated, this,
            [this](int index) { _controller->setSortMode(static_cast<ThumbDisplaySortMode>(index)); });
    connect(_displayOrderCheckButton, &QToolButton::toggled, this, [this](bool checked) {
        _controller->setDisplayOrder(checked ? DisplayOrder::kReversed : DisplayOrder::kAsSorted);
        // Reversing the order brings other tiles into the viewport although nothing was scrolled,
        // so the visible set is worked out again.
        determineVisibleItems();
    });
    // The controller is the receiver, so Qt drops this connection by itself when the controller is
    // destroyed.
    connect(this, &NeuralLookPanel::visibleItemsChanged, _controller.get(), &LookControllerBase::setVisibleWidgets);
    // The restriction to the current project is offered for references. In a show-look panel the
    // hidden box keeps its initial unchecked state, so the requests from the tag buttons carry
    // false.
    _currentProjectCheckBox->setVisible(panelType == NeuralLookPanelType::kReference);
    connect(_currentProjectCheckBox, &QCheckBox::toggled, this,
            [this](bool checked) { _controller->onCurrentProjectOptionModified(checked); });
}

// Places one button per filter item on the page that item names, then sets up the three category
// buttons for the panel's kind. It needs _panelType and the finished form.
void NeuralLookPanel::initTagButtons() {
    _filterItems = GetFilterItems(_panelType);
    delete _tagButtonGroup;
    _tagButtonGroup = new QButtonGroup();
    // With an exclusive group, checking one tag unchecks the previous one. Both buttons emit
    // toggled, and onTagToggled() acts on the checked one alone.
    _tagButtonGroup->setExclusive(true);
    for (const FilterItem& entry : _filterItems) {
        QVBoxLayout* layout = getFilterItemParentLayout(entry.page);
        VXAI_ASSERT(layout);
        auto* item = new NeuralPanelSubcategoryItem(layout->parentWidget(), QString::fromStdString(entry.iconPath));
        layout->addWidget(item);
        // The cast is not checked at run time, so the subcategory item has to hold a ToolButton.
        auto* button = static_cast<ToolButton*>(item->GetButton());
        button->setCheckable(true);
        RoundedButtonBehaviour::StyleOptions o;
        o.text = QString::fromStdString(FilterTypeToString(entry.type));
        o.imageSize = QSize(24, 24);
        o.outlineWidth = 2.5f;
        o.normalOutlineColor = QColor(192, 192, 192);
        o.pressedOutlineColor = QColor(32, 224, 224);
        o.checkedOutlineColor = QColor(32, 224, 224);
        o.fill = true;
        // Filling is on but fully transparent in each state, so the state shows in the outline
        // colour alone.
        o.normalFillColor = o.pressedFillColor = o.checkedFillColor = QColor(0, 0, 0, 0);
        o.textColor = o.checkedTextColor = QColor(192, 192, 192);
        button->setDrawBehaviour(std::make_unique<RoundedButtonBehaviour>(button, o));
        _tagButtonGroup->addButton(button);
        // The controller finds a button by its filter type through this map when it has to switch
        // to a tag.
        _tagButtons[entry.type] = button;
        const X01FilterType type = entry.type;
        connect(button, &QAbstractButton::toggled, this, [this, type](bool checked) { onTagToggled(type, checked); });
    }

    delete _pageButtonGroup;
    _pageButtonGroup = new QButtonGroup();
    _pageButtonGroup->setExclusive(true);
    // The ids equal the page indices of the stack, which lets switchPageByFilterType() go from an
    // item's page number straight to its button.
    _pageButtonGroup->addButton(_scenesButton, 0);
    _pageButtonGroup->addButton(_palettesButton, 1);
    _pageButtonGroup->addButton(_projectButton, 2);

    struct Category {
        QToolButton* button;
        int page;
        const char* text;
        QString icon;
        QString checkedIcon;
    };
    std::vector<Category> categories;
    // Both kinds share the same three buttons and pages; captions and icons differ. For any other
    // kind the list stays empty, and the buttons then get no icons and do not switch pages.
    if (_panelType == NeuralLookPanelType::kReference) {
        const QString dir = ":/assets/Png/neural/reference/";
        categories = {{_scenesButton, 0, "Scenes", dir + "1.png", dir + "1-checked.png"},
                      {_palettesButton, 1, "Palettes", dir + "2.png", dir + "2-checked.png"},
                      {_projectButton, 2, "Project", dir + "3.png", dir + "3-checked.png"}};
    } else if (_panelType == NeuralLookPanelType::kShowLook) {
        const QString dir = ":/assets/Png/neural/showlook/";
        categories = {{_scenesButton, 0, "Collections", dir + "1-collections.png", dir + "1-collections-checked.png"},
                      {_palettesButton, 1, "Elements", dir + "2-elements.png", dir + "2-elements-checked.png"},
                      {_projectButton, 2, "Project", dir + "3-project.png", dir + "3-project-checked.png"}};
    }
    for (const Category& c : categories) {
        c.button->setText(c.text);
        c.button->setIcon(QIcon(c.icon));
        const QIcon normal(c.icon);
        const QIcon checked(c.checkedIcon);
        QToolButton* button = c.button;
        const int page = c.page;
        // The icons, the button and the page number are captured by value because the loop's
        // variables end with each pass. Unchecking only restores the normal icon; the page changes
        // through the button that becomes checked.
        connect(button, &QToolButton::toggled, this, [this, button, normal, checked, page](bool on) {
            button->setIcon(on ? checked : normal);
            if (on) _stackedWidget->setCurrentIndex(page);
        });
        connect(button, &QToolButton::pressed, this, [button, checked] { button->setIcon(checked); });
    }
}

// Ignores the tag that is being unchecked, so a change from one tag to another sends one request
// instead of two. The project restriction is read from the check box itself, so it is up to date
// even if the controller has not refreshed since.
void NeuralLookPanel::onTagToggled(X01FilterType type, bool checked) {
    if (!checked) return;
    switchPageByFilterType(type);
    SendToAppAsync(
        Message{Target_AiRef, uievent::FilterX01Request{type, _panelType, _currentProjectCheckBox->isChecked()}}, 0);
}

// Works through the page button: checking it emits toggled, and that handler changes the stack. If
// the button is already checked nothing is emitted and the page stays. The loop does not stop at
// the first match, so a type listed on pages 0 and 2 ends on page 2; an unknown type changes
// nothing.
void NeuralLookPanel::switchPageByFilterType(X01FilterType type) {
    VXAI_ASSERT(_pageButtonGroup);
    for (const FilterItem& entry : _filterItems) {
        if (entry.type != type) continue;
        QAbstractButton* button = _pageButtonGroup->button(entry.page);
        VXAI_ASSERT(button);
        button->setChecked(true);
    }
}

// Returns the layout of a page's content and creates it on first use, so all items of one page
// share it. Constructing the layout with the widget as parent also installs it there, so the next
// call finds it. Valid pages are 0 to 2; others fail the assertion.
QVBoxLayout* NeuralLookPanel::getFilterItemParentLayout(int page) {
    QWidget* parentWidget = page == 0 ? _scenes_content : page == 1 ? _palettes_content : page == 2 ? _project_content : nullptr;
    VXAI_ASSERT(parentWidget);
    if (auto* box = qobject_cast<QVBoxLayout*>(parentWidget->layout())) return box;
    auto* box = new QVBoxLayout(parentWidget);
    box->setContentsMargins(9, 9, 9, 9);
    box->setSpacing(15);
    // Keeps the items together at the top; otherwise a page with few of them would spread them
    // over its full height.
    box->setAlignment(Qt::AlignTop);
    return box;
}

void NeuralLookPanel::enableSortingOptions(bool enabled) {
    // The casts give both pointers one type, which the braced list needs. Hiding the controls does
    // not reset them: the chosen mode and order are there again when sorting is enabled.
    for (QWidget* w : {static_cast<QWidget*>(_sortModeComboBox), static_cast<QWidget*>(_displayOrderCheckButton)}) {
        w->setEnabled(enabled);
        w->setVisible(enabled);
    }
}

LookControllerBase* NeuralLookPanel::getController() const { return _controller.get(); }

// The grid's width whether or not the vertical scroll bar shows: without it
// a column more would fit, with it one less.
int NeuralLookPanel::getThumbScrollAreaWidth() const {
    // The bar's size hint does not depend on whether the bar is shown. For an area 600 wide and a
    // hint of 14 the result is 586 in both cases, so the column count does not jump when the bar
    // appears.
    return _thumbnailScrollArea->width() - _thumbnailScrollArea->verticalScrollBar()->sizeHint().width();
}

// The controller applies the size first; larger or smaller tiles then change which ones fall
// inside the viewport.
void NeuralLookPanel::setThumbnailSize(ThumbnailSize newSize) {
    if (_controller) _controller->setThumbnailSize(newSize);
    determineVisibleItems();
}

// Collects the laid-out tiles that touch the visible rectangle, so a partly shown row counts. If
// the rectangle covers y 300 to 599, a row starting at 580 is included and one starting at 704 is
// not. Tiles outside the flow layout are never in the set, whatever their geometry.
void NeuralLookPanel::determineVisibleItems() {
    const QRect visible = _thumbnailScrollArea->getVisibleRect();
    std::set<QWidget*> items;
    for (int i = 0; i < _flowLayout->count(); ++i) {
        QLayoutItem* item = _flowLayout->itemAt(i);
        if (item && item->widget() && item->geometry().intersects(visible)) items.insert(item->widget());
    }
    setVisibleItems(items);
}

void NeuralLookPanel::setVisibleItems(const std::set<QWidget*>& items) {
    // Scrolling calls this often while the set mostly stays the same; an equal set ends here, so
    // the controller is not bothered with it.
    if (items == _visibleItems) return;
    // Stored before the signal goes out, so a handler that leads back here with the same set stops
    // at the comparison instead of emitting again.
    _visibleItems = items;
    emit visibleItemsChanged(_visibleItems);
}

// Setting the text emits textChanged if it differs from the present text, and that applies the
// search to the tiles. The same text again has no effect.
void NeuralLookPanel::setSearchString(const QString& text) { _searchGlobalLineEdit->setText(text); }

void NeuralLookPanel::keyPressEvent(QKeyEvent* event) {
    // Escape selects no look for this panel. The event still goes on to the base class, so its
    // default handling is kept.
    if (event->key() == Qt::Key_Escape) uiactions::LooksSelectLook(std::nullopt, _panelType);
    QWidget::keyPressEvent(event);
}

void NeuralLookPanel::paintEvent(QPaintEvent* event) {
    // A QWidget subclass does not paint a style sheet background by itself, so it is drawn here
    // before the base class runs.
    DrawStyleSheetBackground(this);
    QWidget::paintEvent(event);
}

}  // namespace vxai
