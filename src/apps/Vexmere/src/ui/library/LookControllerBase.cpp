/*
 * Fills a library browser's grid from the current list of UIDs and reports which tiles are on
 * view. The subclass supplies the list, the scroll widget and its width; the tiles are found by
 * UID in _thumbCacheMap. Changes of sorting, order or search go through layout(), which empties
 * the grid and fills it again, while a change of size only resizes the tiles. Visible sets
 * reported during a rebuild are held back and lead to one request after it.
 */
#include "ui/library/LookControllerBase.h"

#include "ui/widgets/FlowLayout.h"
#include "ui/library/ThumbnailWidget.h"
#include "ui/widgets/UITools.h"

#include "app-context/events/LookEvents.h"
#include "app-context/events/ReferenceEvents.h"
#include "app-context/facade/AppToUI.h"

#include "Core/ConcurrencyServices.h"
#include "Util/Log.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <utility>

namespace vxai {

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// UTF-8 bytes above 127 are where char is signed.
std::string LowerAscii(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Expects `search` in lower case already, since only the name and note are lowered here. An empty
// search matches every look.
bool MatchesSearch(const X01MetaData& meta, const std::string& search) {
    if (search.empty()) return true;
    return LowerAscii(meta.name).find(search) != std::string::npos ||
           LowerAscii(meta.note).find(search) != std::string::npos;
}

}  // namespace

LookControllerBase::LookControllerBase(const AppToUI* appToUi) : _appToUi(appToUi) {
    // Qt needs these types registered to carry them as arguments through queued connections.
    qRegisterMetaType<ThumbnailEvtData>();
    qRegisterMetaType<WidgetSet>("WidgetSet");
}

LookControllerBase::~LookControllerBase() = default;

int LookControllerBase::sizeColumnCount() const {
    const int n = static_cast<int>(_thumbnailSize);
    if (_panelType != NeuralLookPanelType::kShowLook) return n;
    switch (_thumbnailSize) {
        case ThumbnailSize::kLarge:
            return 5;
        case ThumbnailSize::kMedium:
            return 6;
        case ThumbnailSize::kSmall:
            return 9;
    }
    // Reached only by a size outside the three cases above.
    return n;
}

// Without a grid or a FlowLayout in it, both the margins and *spacing come back as zero, so
// callers need no check of their own.
QMargins LookControllerBase::gridMargins(int* spacing) const {
    QWidget* grid = getThumbScrollWidget();
    const auto* flow = grid ? qobject_cast<FlowLayout*>(grid->layout()) : nullptr;
    *spacing = flow ? flow->horizontalSpacing() : 0;
    return flow ? flow->contentsMargins() : QMargins();
}

int LookControllerBase::tileFrame() const {
    // What a tile adds around its picture (a reference tile's frame), from
    // one of the tiles.
    for (const auto& [uid, data] : _thumbCacheMap) {
        if (!data.tnWidget || !data.tnWidget->layout()) continue;
        const QMargins around = data.tnWidget->layout()->contentsMargins();
        return around.left() + around.right();
    }
    // Before a tile with a layout exists the frame counts as 0, so widths worked out then leave no
    // room for one.
    return 0;
}

int LookControllerBase::columnCount() const {
    // The size's columns where each tile keeps at least kLeastTileWidth; in a
    // narrower area fewer (one at the least), so that the tiles stay usable
    // and the grid reflows to the width it gets.
    const int n = sizeColumnCount();
    int spacing = 0;
    const QMargins m = gridMargins(&spacing);
    // The room left of the vertical scroll bar, as if it were shown: the count
    // does not change when the bar comes or goes.
    QWidget* grid = getThumbScrollWidget();
    QWidget* viewport = grid ? grid->parentWidget() : nullptr;
    const auto* area = viewport ? qobject_cast<const QAbstractScrollArea*>(viewport->parentWidget()) : nullptr;
    const int bar = area ? area->verticalScrollBar()->sizeHint().width() : 0;
    // One spacing is added because n tiles have only n - 1 gaps, which makes n * (tile + spacing)
    // <= room the exact test. With width 300, bar 12, spacing 4 and no margins or frame, room is
    // 292 and 292 / 60 gives 4 columns, even if the size asks for 6.
    const int room = getThumbScrollAreaWidth() - bar - m.left() - m.right() + spacing;
    const int fit = room / std::max(1, kLeastTileWidth + tileFrame() + spacing);
    return std::clamp(fit, 1, std::max(n, 1));
}

// The division rounds down, so rounding cannot push the last tile onto the next row. With width
// 300, 4 columns, spacing 4 and no margins or frame, a tile gets (300 - 12) / 4 = 72.
int LookControllerBase::calculateThumbnailWidth() const {
    const int n = std::max(columnCount(), 1);
    int spacing = 0;
    const QMargins m = gridMargins(&spacing);
    const int frame = tileFrame();
    // n tiles and the n - 1 gaps between them fill the row, so that the flow
    // lays out exactly n (room for n + 1 gaps per tile gave one column more).
    return (getThumbScrollAreaWidth() - m.left() - m.right() - (n - 1) * spacing) / n - frame;
}

// Keeps the tiles' order and visibility and touches only those of the current list; the others get
// their width when fillGrid places them.
void LookControllerBase::resizeThumbnails() {
    const int width = calculateThumbnailWidth();
    for (const std::string& uid : getActiveUuids()) {
        if (auto it = _thumbCacheMap.find(uid); it != _thumbCacheMap.end() && it->second.tnWidget)
            it->second.tnWidget->setSize(width);
    }
    if (QWidget* grid = getThumbScrollWidget()) grid->update();
}

void LookControllerBase::clearGrid() {
    QWidget* grid = getThumbScrollWidget();
    QLayout* flow = grid ? grid->layout() : nullptr;
    // Goes through the whole cache, not just the current list, because the grid may still hold
    // tiles of the list shown before. removeWidget deletes nothing, so the tiles stay in the cache
    // for reuse.
    for (auto& [uid, data] : _thumbCacheMap) {
        if (!data.tnWidget) continue;
        data.tnWidget->setVisible(false);
        data.tnWidget->setEnabled(false);
        if (flow) flow->removeWidget(data.tnWidget);
    }
}

// Clearing has to come first: fillGrid only shows and adds tiles, so those that no longer match
// would otherwise stay on view.
void LookControllerBase::layout() {
    clearGrid();
    updateThumbnailsWidget();
}

void LookControllerBase::updateThumbnailsWidget() {
    _updatingGrid = true;
    fillGrid();
    _updatingGrid = false;
    // The exchange reads and resets the flag in one step. Several reports during the rebuild thus
    // give one request with the last set, and no report gives none.
    if (std::exchange(_requestDeferred, false)) requestForUpdate();
}

void LookControllerBase::fillGrid() {
    const int width = calculateThumbnailWidth();
    struct Entry {
        ThumbnailWidgetBase* tile;
        X01MetaData meta;
    };
    std::vector<Entry> entries;
    for (const std::string& uid : getActiveUuids()) {
        auto it = _thumbCacheMap.find(uid);
        if (it == _thumbCacheMap.end() || !it->second.tnWidget) {
            // A removal can overtake a queued filter answer: show the rest.
            Log()->warn("Look {} of the current list has no tile; left out", uid);
            continue;
        }
        // The metadata is fetched once per tile and kept beside it, so that sorting and searching
        // work on the same copy.
        std::optional<X01MetaData> meta = it->second.tnWidget->getMetaData();
        if (!meta) continue;
        entries.push_back(Entry{it->second.tnWidget, std::move(*meta)});
    }
    if (_sortingEnabled) {
        // The comparisons are strict, as std::sort requires. Both time modes put the larger time
        // first, so kReversed starts with the smallest. Entries with equal keys may come out in
        // any order.
        std::sort(entries.begin(), entries.end(), [mode = _sortMode](const Entry& a, const Entry& b) {
            switch (mode) {
                case ThumbDisplaySortMode::kRecentlyUsed:
                    return a.meta.lastVisibleTime > b.meta.lastVisibleTime;
                case ThumbDisplaySortMode::kCreationDate:
                    return a.meta.creationTime > b.meta.creationTime;
                default:
                    return a.meta.name < b.meta.name;
            }
        });
    }
    const std::string search = _searchString.toLower().toUtf8().toStdString();
    QWidget* grid = getThumbScrollWidget();
    QLayout* flow = grid ? grid->layout() : nullptr;
    // Tiles enter the flow in the order of these calls, so the loop direction below is what
    // applies the display order, also when sorting is off.
    auto place = [&](const Entry& e) {
        if (!MatchesSearch(e.meta, search)) return;
        e.tile->setSize(width);
        e.tile->setVisible(true);
        e.tile->setEnabled(true);
        if (flow) flow->addWidget(e.tile);
    };
    if (_displayOrder == DisplayOrder::kAsSorted)
        std::for_each(entries.begin(), entries.end(), place);
    else
        std::for_each(entries.rbegin(), entries.rend(), place);
    if (flow) flow->update();
}

// Has no early return for an unchanged mode, so choosing the same one again sorts by the current
// metadata.
void LookControllerBase::setSortMode(ThumbDisplaySortMode mode) {
    _sortMode = mode;
    layout();
}

void LookControllerBase::setDisplayOrder(DisplayOrder order) {
    if (order == _displayOrder) return;
    _displayOrder = order;
    layout();
}

void LookControllerBase::setThumbnailSize(ThumbnailSize size) {
    _thumbnailSize = size;
    resizeThumbnails();
}

void LookControllerBase::showThumbsBySearch(const QString& text) {
    _searchString = text;
    layout();
}

void LookControllerBase::setVisibleWidgets(const WidgetSet& widgets) {
    // The set may be the member itself, in which case there is nothing to copy. It is stored even
    // during a rebuild, since the deferred request reads it from the member.
    if (&widgets != &_visibleWidgets) _visibleWidgets = widgets;
    if (_updatingGrid) {
        _requestDeferred = true;
        return;
    }
    requestForUpdate();
}

void LookControllerBase::requestForUpdate() {
    const bool isReference = _panelType == NeuralLookPanelType::kReference;
    std::vector<std::string> visible;
    std::vector<std::string> paging;
    for (QWidget* widget : _visibleWidgets) {
        auto* tile = qobject_cast<ThumbnailWidgetBase*>(widget);
        if (!tile) continue;
        const std::optional<X01MetaData> meta = tile->getMetaData();
        if (!meta) continue;
        visible.push_back(meta->uid);
        if (meta->loadState == 1) paging.push_back(meta->uid);
    }
    // Sent even when the list is empty, so the receiver also learns that no look is on view.
    SendToAppAsync(Message{Target_App, uievent::VisibleLooksChanged{std::move(visible), isReference}}, 0);
    if (!paging.empty()) {
        // Copied before the message below moves the list away. With nothing to page, the previous
        // request stays recorded.
        _lastPagingRequest = std::set<std::string>(paging.begin(), paging.end());
        SendToAppAsync(Message{Target_AiRef, uievent::RequestNewLooksToBePaged{std::move(paging), isReference}}, 0);
    }
}

// An image for a UID without a tile is logged by getWidget and dropped. The swatch is made as wide
// as the image, and if none can be made the tile's swatch is left alone.
void LookControllerBase::updateThumbnail(const std::string& uid, const QPixmap& image,
                                         const std::optional<std::vector<glm::vec3>>& dominantColours) {
    ThumbnailWidgetBase* tile = getWidget(uid);
    if (!tile) return;
    tile->setPixmap(image);
    if (dominantColours && _panelType == NeuralLookPanelType::kReference) {
        if (auto* reference = qobject_cast<ThumbnailWidget*>(tile)) {
            if (std::optional<QPixmap> swatch = CreateDominantClrPixmap(image.width(), 16, *dominantColours))
                reference->setAiRefSwatch(*swatch);
        }
    }
}

ThumbnailWidgetBase* LookControllerBase::getWidget(const std::string& uid) const {
    auto it = _thumbCacheMap.find(uid);
    if (it == _thumbCacheMap.end() || !it->second.tnWidget) {
        Log()->warn("Updating thumbnail with non-existent uuid: {}", uid);
        return nullptr;
    }
    return it->second.tnWidget;
}

// Unlike getWidget, a missing tile is not logged. The result points at the picture the tile hands
// out by reference, so the caller does not own it.
const QPixmap* LookControllerBase::getThumbnail(const std::string& uid) const {
    auto it = _thumbCacheMap.find(uid);
    if (it == _thumbCacheMap.end() || !it->second.tnWidget) return nullptr;
    return &it->second.tnWidget->getImage();
}

}  // namespace vxai
