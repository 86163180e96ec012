#pragma once
// The part of a library browser's controller that does not depend on the
// library kind: the tiles by look UID, filling the browser's flow layout from
// the current list with sorting, display order and search, the column width,
// turning the visible tiles into paging requests, and putting loaded images
// on tiles. NeuralLookControl completes it. Main thread only.

#include "app-context/context/UIValues.h"
#include "ui/library/NeuralLooksAndReferencePanel.h"

#include "Shared/X01MetaData.h"
#include "Util/Observer.h"
#include "glm/vec3.hpp"

#include <QMargins>
#include <QMetaType>
#include <QObject>
#include <QPixmap>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class QWidget;
using WidgetSet = std::set<QWidget*>;

namespace vxai {

class AppToUI;
class ThumbnailWidgetBase;

// The index of the browser's sort box.
enum class ThumbDisplaySortMode : int { kAlphabetical = 0, kRecentlyUsed = 1, kCreationDate = 2 };
enum class DisplayOrder : int { kAsSorted = 0, kReversed = 1 };

// What the browser reports of the active look.
struct ThumbnailEvtData {
    std::string name;
    std::string uid;
    std::optional<QPixmap> image;
};

class LookControllerBase : public QObject {
    Q_OBJECT
public:
    struct ThumbData {
        ThumbnailWidgetBase* tnWidget = nullptr;
    };

    explicit LookControllerBase(const AppToUI* appToUi);
    ~LookControllerBase() override;

    virtual void initialize(NeuralLookPanelType panelType) = 0;
    virtual const std::vector<std::string>& getActiveUuids() const = 0;
    virtual QWidget* getThumbScrollWidget() const = 0;
    virtual int getThumbScrollAreaWidth() const = 0;
    virtual void createPlaceHolders(const std::unordered_map<std::string, X01MetaData>& metaData,
                                    std::optional<X01FilterType> filter) = 0;
    virtual void centerOnLook(const std::string& uid) = 0;

    // The column width: (area width − side margins − 3 × (n + 1) × spacing) / n.
    int calculateThumbnailWidth() const;
    // The columns the grid shows: those of the thumbnail size, fewer where
    // the area is too narrow for them at kLeastTileWidth each.
    int columnCount() const;
    // The columns of the thumbnail size alone (2, 3, 4; 5, 6, 9 for show looks).
    int sizeColumnCount() const;
    // The narrowest a tile is made while more than one column fits.
    static constexpr int kLeastTileWidth = 56;
    void resizeThumbnails();
    void layout();
    void updateThumbnailsWidget();
    void setSortMode(ThumbDisplaySortMode mode);
    void setDisplayOrder(DisplayOrder order);
    void setThumbnailSize(ThumbnailSize size);
    void requestForUpdate();
    void updateThumbnail(const std::string& uid, const QPixmap& image,
                         const std::optional<std::vector<glm::vec3>>& dominantColours);
    ThumbnailWidgetBase* getWidget(const std::string& uid) const;
    const QPixmap* getThumbnail(const std::string& uid) const;
    const AppToUI* getAppToUI() const { return _appToUi; }

    // For tests and the panel: the tiles by UID.
    const std::map<std::string, ThumbData>& tiles() const { return _thumbCacheMap; }
    NeuralLookPanelType panelType() const { return _panelType; }
    X01FilterType currentFilter() const { return _currentFilter; }

public slots:
    void setVisibleWidgets(const WidgetSet& widgets);
    void showThumbsBySearch(const QString& text);

signals:
    void selectionChanged(vxai::ThumbnailEvtData event);

protected:
    // The grid's flow margins, and its horizontal spacing in *spacing.
    QMargins gridMargins(int* spacing) const;
    // The width a tile adds around its picture.
    int tileFrame() const;

    // Hides, disables and takes every tile out of the grid.
    void clearGrid();
    // Puts the matching tiles of the current list into the grid in order.
    void fillGrid();

    DisplayOrder _displayOrder = DisplayOrder::kAsSorted;
    ThumbDisplaySortMode _sortMode = ThumbDisplaySortMode::kAlphabetical;
    const AppToUI* _appToUi;
    std::unique_ptr<Subscription> _imageSubscription;
    std::map<std::string, ThumbData> _thumbCacheMap;
    ThumbnailSize _thumbnailSize = ThumbnailSize::kMedium;
    WidgetSet _visibleWidgets;
    QString _searchString;
    X01FilterType _currentFilter{20};
    bool _sortingEnabled = true;
    NeuralLookPanelType _panelType{0};
    bool _currentProjectOnly = false;
    // While the grid is rebuilt every added tile moves the layout and the
    // panel reports a growing visible set; one request follows the rebuild.
    bool _updatingGrid = false;
    bool _requestDeferred = false;
    // The looks of the last paging request this browser posted.
    std::set<std::string> _lastPagingRequest;
};

}  // namespace vxai

Q_DECLARE_METATYPE(vxai::ThumbnailEvtData)
Q_DECLARE_METATYPE(WidgetSet)
