#pragma once
// The look library browser: category buttons over pages of tag buttons on
// the left, a tool row (search, "Current Project", sort mode, display order)
// over a scrolling grid of look tiles on the right. A checked tag becomes a
// filter request; the tool row, the grid's geometry and the visible tiles go
// to the controller, which creates, sorts, searches and lays out the tiles.
// Usable after initialize. Main thread only.

#include "app-context/aireference/NeuralLookHandler.h"
#include "app-context/context/UIValues.h"
#include "ui/library/NeuralLooksAndReferencePanel.h"

#include <QWidget>

#include <map>
#include <memory>
#include <set>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class FlowLayout;

namespace vxai {

class AppToUI;
class LookControllerBase;
class NeuralLookControl;
class ThumbnailScrollArea;
class ToolButton;

class NeuralLookPanel : public QWidget {
    Q_OBJECT
public:
    explicit NeuralLookPanel(QWidget* parent = nullptr);
    ~NeuralLookPanel() override;

    void initialize(const AppToUI* appToUi, NeuralLookPanelType panelType);

    void setVisibleItems(const std::set<QWidget*>& items);
    void switchPageByFilterType(X01FilterType type);
    void enableSortingOptions(bool enabled);
    QVBoxLayout* getFilterItemParentLayout(int page);
    QWidget* getThumbScrollWidget() const { return _thumbScrollWidget; }
    int getThumbScrollAreaWidth() const;
    const std::set<QWidget*>& getVisibleItems() const { return _visibleItems; }
    const std::map<X01FilterType, QAbstractButton*>& getTagButtons() const { return _tagButtons; }
    LookControllerBase* getController() const;
    FlowLayout* flowLayout() const { return _flowLayout; }

    // The form's widgets (object names as in the form).
    QSplitter* splitter = nullptr;
    QWidget* _treeAndButtonContainerWidget = nullptr;
    QWidget* _categories = nullptr;
    QToolButton* _scenesButton = nullptr;
    QToolButton* _palettesButton = nullptr;
    QToolButton* _projectButton = nullptr;
    QStackedWidget* _stackedWidget = nullptr;
    QWidget* _scenes_content = nullptr;
    QWidget* _palettes_content = nullptr;
    QWidget* _project_content = nullptr;
    QWidget* _buttonContainerWidget = nullptr;
    QWidget* _tableAndTagSearchContainerWidget = nullptr;
    QWidget* _searchTagsToolbar = nullptr;
    QComboBox* _selectTagsComboBox = nullptr;
    QLineEdit* _searchByTagsLineEdit = nullptr;
    QLineEdit* _searchGlobalLineEdit = nullptr;
    QCheckBox* _currentProjectCheckBox = nullptr;
    QComboBox* _sortModeComboBox = nullptr;
    ToolButton* _displayOrderCheckButton = nullptr;
    ThumbnailScrollArea* _thumbnailScrollArea = nullptr;

public slots:
    void setThumbnailSize(vxai::ThumbnailSize newSize);
    void determineVisibleItems();
    void setSearchString(const QString& text);

signals:
    void visibleItemsChanged(const std::set<QWidget*>& items);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildForm();
    void initTagButtons();
    void onTagToggled(X01FilterType type, bool checked);

    const AppToUI* _appToUi = nullptr;
    QWidget* _thumbScrollWidget = nullptr;
    FlowLayout* _flowLayout = nullptr;
    std::unique_ptr<NeuralLookControl> _controller;
    std::set<QWidget*> _visibleItems;
    NeuralLookPanelType _panelType{0};
    std::map<X01FilterType, QAbstractButton*> _tagButtons;
    std::vector<FilterItem> _filterItems;
    QButtonGroup* _tagButtonGroup = nullptr;
    QButtonGroup* _pageButtonGroup = nullptr;
};

}  // namespace vxai
