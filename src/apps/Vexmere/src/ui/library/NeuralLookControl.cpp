/*
 * Keeps one tile per look in _thumbCacheMap, keyed by UID, and updates those tiles from the
 * facade's channels. initialize() fixes the panel kind, subscribes, then scans the folders and
 * posts the result. Tiles are made when createPlaceHolders() receives metadata, either from
 * looksPreparsed or through addShowLooks(). New tiles start hidden and a filter request follows
 * them; lookFilterChanged then rebuilds the grid. Browsers of both kinds can listen to the same
 * channels, so a handler that is given a kind compares it with _panelType before it touches a
 * tile.
 */
#include "ui/library/NeuralLookControl.h"

#include "ui/widgets/FlowLayout.h"
#include "ui/library/NeuralLookPanel.h"
#include "ui/library/PreParseReferenceFolders.h"
#include "ui/widgets/Prompter.h"
#include "ui/library/ThumbnailWidget.h"
#include "ui/shell/UIActions.h"
#include "ui/widgets/UITools.h"

#include "app-context/aireference/LookLibrary.h"
#include "app-context/aireference/NeuralLookHandler.h"
#include "app-context/context/UIState.h"
#include "app-context/events/LookEvents.h"
#include "app-context/events/ReferenceEvents.h"
#include "app-context/facade/AppToUI.h"
#include "project-state/ProjectIntegrity.h"

#include "Core/ConcurrencyServices.h"
#include "Core/LUTCache.h"
#include "CPUImage/CPUImage.h"
#include "Util/Assert.h"
#include "Util/Log.h"

#include <QAbstractButton>

#include <algorithm>

namespace vxai {

namespace {

QPixmap Filled(int width, int height) {
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::black);
    return pixmap;
}

// The black image has a 16:9 shape (512 / 288 = 1.78), and the swatch strip below shares its width
// of 512. Tiles carry these until a real image arrives, and unloadShowlooks() puts them back.
QPixmap PlaceholderImage() { return Filled(512, 288); }
QPixmap PlaceholderSwatch() { return Filled(512, 16); }

}  // namespace

NeuralLookControl::NeuralLookControl(NeuralLookPanel* panel, const AppToUI* appToUi)
    : LookControllerBase(appToUi), _panel(panel) {}

// The handlers capture this, so the subscriptions have to end while the controller is still whole.
// Popping from the back releases them in the reverse order of their registration, which a plain
// vector destructor does not promise.
NeuralLookControl::~NeuralLookControl() {
    while (!_subscriptions.empty()) _subscriptions.pop_back();
}

// Translates the channels' bool into this panel's kind: true matches a reference browser, false
// any other kind. It reads _panelType, so it gives a meaningful answer only once initialize() has
// set it.
bool NeuralLookControl::concerns(bool isReference) const {
    return isReference == (_panelType == NeuralLookPanelType::kReference);
}

void NeuralLookControl::repaintPanel() {
    // A tile paints its own outlines: repainting the panel alone leaves them as they were.
    _panel->update();
    // Tiles that are hidden are skipped; they paint themselves when they are next shown.
    for (auto& [uid, data] : _thumbCacheMap)
        if (data.tnWidget && data.tnWidget->isVisible()) data.tnWidget->update();
}

// Sets the kind first because the handlers below and the folder scan depend on it. A kind other
// than reference or show look returns before anything is subscribed or scanned, which leaves the
// controller without events. The subscriptions come before the scan result is posted, so that no
// answer to it can arrive unheard.
void NeuralLookControl::initialize(NeuralLookPanelType panelType) {
    _panelType = panelType;
    if (panelType == NeuralLookPanelType::kReference)
        _currentFilter = X01FilterType{1};
    else if (panelType == NeuralLookPanelType::kShowLook)
        _currentFilter = X01FilterType{25};
    else
        return;
    const AppToUI& facade = *_appToUi;

    // Image and metadata are independent here: either may be missing, and the tile then keeps what
    // it had for that part. A null image therefore does not blank a tile, while metadata alone can
    // still refresh its text.
    _imageSubscription = facade.lookThumbnailReady.subscribe(
        [this](const std::string& uid, std::unique_ptr<CPUImage>& image,
               const std::optional<std::vector<glm::vec3>>& colours, const std::optional<X01MetaData>& metaData,
               bool isReference) {
            if (!concerns(isReference)) return;
            if (image) updateThumbnail(uid, QPixmap::fromImage(CpuImageToQImage(*image)), colours);
            if (metaData) {
                if (ThumbnailWidgetBase* tile = getWidget(uid)) tile->updateWidget(metaData);
            }
            centerOnLook(uid);
        });
    // An update does not carry the new picture. It starts a task that renders one, which needs
    // both the look cache and the GPU context; if either is absent the event is dropped and the
    // tile keeps its present image.
    _subscriptions.push_back(facade.lookUpdated.subscribe([this](const std::string& uid, bool isReference) {
        if (!concerns(isReference)) return;
        LUTCache* cache = _appToUi->getLUTCache();
        gpu::Context* gpu = _appToUi->getGPUContext();
        if (cache && gpu) CreateUpdateImageTaskForShowLook(uid, *cache, *gpu, isReference);
    }));
    _subscriptions.push_back(facade.looksAdded.subscribe(
        [this](const std::vector<std::string>& uids, bool isReference, bool highlight,
               std::optional<X01FilterType> filter) {
            if (!concerns(isReference)) return;
            // Tiles have to exist before they can be highlighted, so the looks are added first. A
            // UID that got no tile, for instance because its look had already left the cache, is
            // simply not found in the map below.
            addShowLooks(uids, filter);
            if (!highlight) return;
            for (const std::string& uid : uids)
                if (auto it = _thumbCacheMap.find(uid); it != _thumbCacheMap.end() && it->second.tnWidget)
                    it->second.tnWidget->highlight();
        }));
    _subscriptions.push_back(
        facade.looksRemoved.subscribe([this](const std::vector<std::string>& uids, bool isReference) {
            if (concerns(isReference)) removeShowlooks(uids);
        }));
    _subscriptions.push_back(facade.looksUnloaded.subscribe(
        [this](const std::vector<std::string>& uids, bool requestUpdate, bool isReference) {
            // The tiles go black before new images are requested, so the request sees them as
            // placeholders rather than as loaded tiles.
            if (!concerns(isReference)) return;
            unloadShowlooks(uids);
            if (requestUpdate) requestForUpdate();
        }));
    // A paging task was stopped before it reached these looks. The request
    // that stopped it (only this browser's own stop it) already asks again for
    // every placeholder then on screen; asking once more for those would stop
    // that request in turn, and so on without end. Only looks it left out are
    // asked for again.
    _subscriptions.push_back(
        facade.looksNeedRefresh.subscribe([this](const std::vector<std::string>& uids, bool isReference) {
            if (!concerns(isReference)) return;
            // One look outside the last request is enough to ask again. If that request held a and
            // b, a notice for {a, b} does nothing, while one for {b, c} asks again because of c.
            if (std::ranges::any_of(uids, [this](const std::string& uid) { return !_lastPagingRequest.contains(uid); }))
                requestForUpdate();
        }));
    // This channel has no reference flag, so the kind is taken from the metadata itself. That way
    // one browser opens the editor, not both.
    _subscriptions.push_back(facade.editMetaDataRequested.subscribe([this](const std::optional<X01MetaData>& meta) {
        if (meta && GetMetaDataType(*meta) == _panelType) editMetaData(*meta);
    }));
    if (_panelType == NeuralLookPanelType::kReference) {
        // Bound for the reference browser alone, since show-look tiles have no multiple selection:
        // their click handler ignores Ctrl and Shift. The set is the complete selection, so tiles
        // outside it are deselected in the same pass.
        _subscriptions.push_back(facade.lookSelectionFn.bind([this](const std::set<std::string>& selection) {
            for (auto& [uid, data] : _thumbCacheMap)
                if (data.tnWidget) data.tnWidget->setSelected(selection.contains(uid));
            repaintPanel();
        }));
    }
    _subscriptions.push_back(facade.lookActivated.subscribe(
        [this](const std::optional<std::string>& uid, NeuralLookPanelType panel) {
            if (panel != _panelType) return;
            // Activation is exclusive within a panel. All tiles are cleared first, so the
            // previously active one needs no tracking and an empty UID means that none is active.
            for (auto& [key, data] : _thumbCacheMap)
                if (data.tnWidget) data.tnWidget->setActivated(false);
            if (!uid) return;
            auto it = _thumbCacheMap.find(*uid);
            if (it == _thumbCacheMap.end() || !it->second.tnWidget) return;
            it->second.tnWidget->setActivated(true);
            repaintPanel();
        }));
    _subscriptions.push_back(
        facade.lookMetaDataChanged.subscribe([this](const std::optional<X01MetaData>& meta, bool isReference) {
            if (!meta || !concerns(isReference)) return;
            if (ThumbnailWidgetBase* tile = getWidget(meta->uid)) {
                tile->updateWidget(meta);
                repaintPanel();
            }
        }));
    _subscriptions.push_back(facade.activeLookChanged.subscribe([this](bool isReference) {
        if (!concerns(isReference)) return;
        for (auto& [key, data] : _thumbCacheMap)
            if (data.tnWidget) data.tnWidget->setActivated(false);
        // The event stays at its defaults when no look is active or the active one has no tile
        // here. It is emitted all the same, so listeners also learn that there is nothing to show.
        ThumbnailEvtData event;
        const auto& view = _appToUi->getUIState().neuralLookView;
        const std::optional<std::string>& active = isReference ? view.activeReference : view.activeShowLook;
        if (active) {
            if (auto it = _thumbCacheMap.find(*active); it != _thumbCacheMap.end() && it->second.tnWidget) {
                ThumbnailWidgetBase* tile = it->second.tnWidget;
                tile->setActivated(true);
                event.image = tile->getImage();
                if (std::optional<X01MetaData> meta = tile->getMetaData()) {
                    event.name = meta->name;
                    event.uid = meta->uid;
                }
            }
        }
        repaintPanel();
        emit selectionChanged(event);
    }));
    // Clearing the field goes through its textChanged signal, so the search filter on the tiles is
    // lifted too. The channel names no kind, hence no check.
    _subscriptions.push_back(facade.lookLibraryCleared.subscribe([this] { _panel->setSearchString(QString()); }));
    _subscriptions.push_back(facade.lookFilterChanged.subscribe(
        [this](X01FilterType filter, bool sortingEnabled, NeuralLookPanelType panel) {
            if (panel != _panelType) return;
            // The old grid is emptied before the filter and the sorting flag change, and it is
            // refilled only after both are set, so that the new list is laid out under the new
            // settings.
            clearGrid();
            _currentFilter = filter;
            _sortingEnabled = sortingEnabled;
            _panel->enableSortingOptions(sortingEnabled);
            updateThumbnailsWidget();
        }));
    _subscriptions.push_back(facade.looksPreparsed.subscribe(
        [this](const std::unordered_map<std::string, X01MetaData>& looks, bool isReference,
               std::optional<X01FilterType> filter) {
            if (concerns(isReference)) createPlaceHolders(looks, filter);
        }));

    const bool isReference = _panelType == NeuralLookPanelType::kReference;
    // The scan runs on the calling thread, so start-up waits for it. Its result is moved into the
    // message and looks must not be read afterwards.
    std::unordered_map<std::string, X01MetaData> looks = PreParseReferenceFolders(isReference);
    Log()->info("PreparseReferenceFolders finished: {}", isReference);
    SendToAppAsync(
        Message{Target_AiRef, uievent::NeuralLookFolderParsed{std::nullopt, std::move(looks), isReference, _currentFilter}},
        0);
}

// Returns a reference into the shared UI state, not a copy. Its contents follow that state, so a
// caller that needs a stable list has to copy it.
const std::vector<std::string>& NeuralLookControl::getActiveUuids() const {
    const auto& view = _appToUi->getUIState().neuralLookView;
    return _panelType == NeuralLookPanelType::kReference ? view.activeReferenceUuids : view.activeShowLookUuids;
}

QWidget* NeuralLookControl::getThumbScrollWidget() const { return _panel->getThumbScrollWidget(); }

int NeuralLookControl::getThumbScrollAreaWidth() const { return _panel->getThumbScrollAreaWidth(); }

// Creates tiles only for looks that belong to this panel and have none yet, so a batch may safely
// be repeated in part. With a already on a tile, a batch {a, b} adds b alone and reports b alone
// to the app. If nothing is new it returns early, without a message or a filter request.
void NeuralLookControl::createPlaceHolders(const std::unordered_map<std::string, X01MetaData>& metaData,
                                           std::optional<X01FilterType> filter) {
    const QPixmap image = PlaceholderImage();
    const QPixmap swatch = PlaceholderSwatch();
    std::unordered_map<std::string, X01MetaData> added;
    for (const auto& [uid, meta] : metaData) {
        if (uid == kBalanceReferenceUUID || GetMetaDataType(meta) != _panelType || _thumbCacheMap.contains(uid))
            continue;
        ThumbnailWidgetBase* tile = nullptr;
        if (_panelType == NeuralLookPanelType::kShowLook) {
            tile = new NeuralPanelThumbnailSL(image, _appToUi, uid, meta.name, getThumbScrollWidget());
            // The click handlers copy the UID and the panel kind, because the loop's references
            // are gone by the time a tile is clicked.
            const NeuralLookPanelType panel = _panelType;
            connect(tile, &ThumbnailWidgetBase::thumbnailClicked, this,
                    [uid, panel](const ThumbnailWidgetBase*, bool, bool) { uiactions::LooksSelectLook(uid, panel); });
        } else {
            tile = new ThumbnailWidget(image, _appToUi, uid, meta.name, getThumbScrollWidget(), swatch);
            const NeuralLookPanelType panel = _panelType;
            connect(tile, &ThumbnailWidgetBase::thumbnailClicked, this,
                    [uid, panel](const ThumbnailWidgetBase*, bool ctrl, bool shift) {
                        Log()->info("Ctrl Down: {}, Shift Down: {}", ctrl, shift);
                        // With a modifier the click edits the selection; without one it selects
                        // this look alone for the panel.
                        if (ctrl || shift)
                            uiactions::LooksModifySelection(uid, ctrl, shift);
                        else
                            uiactions::LooksSelectLook(uid, panel);
                    });
        }
        // The tile has no place in the flow layout yet. If it were visible it would sit at the
        // origin of the grid, over the tiles there.
        tile->setVisible(false);
        tile->setEnabled(false);
        // The map keeps a plain pointer while the scroll widget, as the Qt parent, owns the tile.
        // Whoever deletes a tile must drop its map entry as well, as removeShowlooks() does.
        _thumbCacheMap[uid] = ThumbData{tile};
        added.emplace(uid, meta);
    }
    if (added.empty()) return;
    SendToAppAsync(Message{Target_App, uievent::NewShowlooksAdded{std::move(added)}}, 0);
    // A given filter moves the browser to that tag; without one the present tag is asked for
    // again, so that the new looks can enter the grid.
    if (filter)
        updateShowLookView(*filter);
    else
        refreshWithCurrentFilter();
}

void NeuralLookControl::centerOnLook(const std::string&) {}

void NeuralLookControl::addShowLooks(const std::vector<std::string>& uids, std::optional<X01FilterType> filter) {
    LUTCache* cache = _appToUi->getLUTCache();
    std::unordered_map<std::string, X01MetaData> table;
    for (const std::string& uid : uids) {
        std::shared_ptr<const X01Doc> doc = cache ? cache->docForLUTWithUID(uid, LUTType::ShowLook) : nullptr;
        if (!doc) {
            // The look can leave the cache before this queued notification arrives.
            Log()->warn("Added look {} is not in the look cache; no tile", uid);
            continue;
        }
        table.emplace(uid, CreateMetaDataFromDoc(*doc, true));
    }
    if (table.empty()) return;
    createPlaceHolders(table, filter);
    repaintPanel();
}

// Takes the images away but keeps the tiles and their map entries, so the looks stay listed and
// can be loaded again. Show-look tiles have no swatch; the cast yields null for them and that step
// is skipped.
void NeuralLookControl::unloadShowlooks(const std::vector<std::string>& uids) {
    const QPixmap image = PlaceholderImage();
    const QPixmap swatch = PlaceholderSwatch();
    for (const std::string& uid : uids) {
        auto it = _thumbCacheMap.find(uid);
        if (it == _thumbCacheMap.end() || !it->second.tnWidget) {
            Log()->warn("Cannot find showlook to unload: {}", uid);
            continue;
        }
        it->second.tnWidget->setPixmap(image);
        if (auto* reference = qobject_cast<ThumbnailWidget*>(it->second.tnWidget)) reference->setAiRefSwatch(swatch);
    }
    repaintPanel();
}

void NeuralLookControl::removeShowlooks(const std::vector<std::string>& uids) {
    std::size_t removed = 0;
    QWidget* grid = getThumbScrollWidget();
    for (const std::string& uid : uids) {
        auto it = _thumbCacheMap.find(uid);
        if (it == _thumbCacheMap.end()) {
            Log()->warn("Cannot find showlook to remove : {}", uid);
            continue;
        }
        if (ThumbnailWidgetBase* tile = it->second.tnWidget) {
            // The tile leaves the layout and the visible set before it is deleted, so neither is
            // left with a pointer to it.
            if (grid && grid->layout()) grid->layout()->removeWidget(tile);
            _visibleWidgets.erase(tile);
            delete tile;
        }
        _thumbCacheMap.erase(it);
        ++removed;
    }
    // A UID listed twice counts as one removal: for {a, a} the second a is no longer found, and 1
    // against 2 is logged.
    if (removed != uids.size())
        Log()->warn("Number of delete requests: {},  doesn't match actual deleted items: {}", uids.size(), removed);
}

void NeuralLookControl::updateShowLookView(X01FilterType filter) {
    const auto& buttons = _panel->getTagButtons();
    auto it = buttons.find(filter);
    QAbstractButton* targetButton = it == buttons.end() ? nullptr : it->second;
    VXAI_ASSERT(targetButton);
    // Checking a button that is already checked emits no toggled signal, so the panel would send
    // no request. That case is refreshed here directly; otherwise setChecked() below makes the
    // panel's toggle handler switch the page and post the request.
    if (targetButton->isChecked()) {
        _currentFilter = filter;
        refreshWithCurrentFilter();
    }
    targetButton->setChecked(true);
}

void NeuralLookControl::refreshWithCurrentFilter() {
    SendToAppAsync(Message{Target_AiRef, uievent::FilterX01Request{_currentFilter, _panelType, _currentProjectOnly}}, 0);
}

void NeuralLookControl::onCurrentProjectOptionModified(bool currentProjectOnly) {
    // The flag is stored as well as sent, so later refreshes, such as the one after new tiles,
    // keep the same restriction.
    _currentProjectOnly = currentProjectOnly;
    refreshWithCurrentFilter();
}

void NeuralLookControl::editMetaData(const X01MetaData& metaData) {
    // The panel's window is the main window once the browser is in it.
    const LookMetaDataEdit edit = GetPrompter().editLookMetaData(_panel->window(), metaData, _appToUi);
    // Either change alone is enough to send the edit. The cover is passed on only when it was
    // modified; an empty optional otherwise tells it apart from a new cover.
    if (!edit.metaDataModified && !edit.albumCoverModified) return;
    SendToAppAsync(Message{Target_AiRef, uievent::X01MetaDataChanged{
                                             edit.metaData, _panelType == NeuralLookPanelType::kReference,
                                             edit.albumCoverModified ? edit.albumCover : std::nullopt}},
                   0);
}

}  // namespace vxai
