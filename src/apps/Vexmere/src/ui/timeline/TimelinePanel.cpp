/*
 * Shows the project's scenes and shots as a row of list tiles and turns mouse and key input into
 * requests to the core. For each shot, itemDataByUUID holds a record with its picture and tile,
 * and the tile carries a raw pointer back to that record in kRoleItemData, so tiles and records
 * are built and cleared together. A press doesn't change the selection or the active shot here: it
 * posts a request, and the outlines and markers move when activeShotChanged calls back. A rebuild
 * replaces the tiles and records and carries the visible marks over by UUID. Pictures arrive
 * separately, through refreshTimelineShotImage.
 */
#include "ui/timeline/TimelinePanel.h"

#include "app-context/context/UIState.h"
#include "app-context/events/EditEvents.h"
#include "app-context/events/GradingEvents.h"
#include "app-context/facade/AppToUI.h"
#include "project-state/ProjectState.h"
#include "ui/lookbuilder/ColorTunePopup.h"
#include "ui/widgets/Styles.h"
#include "ui/timeline/TimelineItemDelegate.h"
#include "ui/shell/UIActions.h"
#include "ui/widgets/UITools.h"

#include "CPUImage/RawImage.h"
#include "Core/ConcurrencyServices.h"
#include "Util/Assert.h"
#include "Util/Log.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <array>
#include <atomic>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

namespace vxai {

namespace {

// Fire and forget: nothing is returned, so callers must not expect panel or project state to have
// changed when this comes back.
void Post(std::any payload) { SendToAppAsync(Message{Target_App, std::move(payload)}, 0); }

// Raised on every thumbnail change of any tile in the process.
int NextImageRevision() {
    // A tile ignores a role value equal to the one it has, so the number must differ on each call.
    // The first refreshed tile stores 1, the next 2, and so on.
    static int revision = 0;  // main thread only
    return ++revision;
}

struct Markers {
    QImage look;
    QImage graded;
    QImage versions;
};

const Markers& MarkerPictures() {
    // Loaded on the first call and kept for the life of the process. The entries fill the struct
    // in field order (look, graded, versions), so reordering one side alone would swap the markers
    // on the tiles.
    static const Markers markers{
        CreateImageFromResource(":/assets/Png/LUT_ActiveArtboard 1_2rgbx.png", QSize(16, 16)),
        CreateImageFromResource(":/assets/Png/matching/Graded.png", QSize(16, 16)),
        CreateImageFromResource(":/assets/Png/matching/Versions.png", QSize(16, 16)),
    };
    return markers;
}

// What a tile shows of its shot besides its name, picture and selection.
constexpr int kKeptRoles[] = {kRoleActive, kRoleGradedMarker, kRoleLookMarker, kRoleVersionsMarker};

}  // namespace

TimelinePanel::TimelinePanel(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new TimelineItemDelegate(this));
    // Icon mode brings its own defaults for wrapping, flow and movement. The calls below state
    // what the strip needs instead: one unwrapped row from left to right whose tiles can't be
    // dragged.
    setViewMode(QListView::IconMode);
    setIconSize(QSize(kThumbnailWidth, kThumbnailHeight));
    setSpacing(5);
    setWrapping(false);
    setFlow(QListView::LeftToRight);
    setMovement(QListView::Static);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setResizeMode(QListView::Adjust);
    // The panel listens to its own signals: mousePressEvent and mouseDoubleClickEvent do the hit
    // test and emit, and the handlers connected here decide what to post.
    connect(this, &TimelinePanel::lmbItemClicked, this,
            [this](QListWidgetItem* item, const QPoint&, Qt::KeyboardModifiers m) { onClicked(item, m); });
    connect(this, &TimelinePanel::lmbItemDoubleClicked, this,
            [this](QListWidgetItem* item, const QPoint&, Qt::KeyboardModifiers) { onDoubleClicked(item); });
    QImage black(kThumbnailWidth, kThumbnailHeight, QImage::Format_Mono);
    black.fill(0);
    _placeholder = QPixmap::fromImage(black);
}

TimelinePanel::~TimelinePanel() {
    // The QPointer reads null once the popup has been destroyed elsewhere, and deleting null does
    // nothing. The subscriptions go next, newest first, because their callbacks capture this
    // panel.
    delete _colorTunePopup.data();
    while (!_subscriptions.empty()) _subscriptions.pop_back();
}

// Connects the panel to the core; with null it stays unconnected. Subscriptions are appended
// without dropping earlier ones, so call it once per panel.
void TimelinePanel::initialize(const AppToUI* ui) {
    _appToUi = ui;
    if (!ui) return;
    _subscriptions.push_back(ui->rebuildTimelineFn.bind([this] { syncFromProjectState(&_appToUi->getProjectState()); }));
    _subscriptions.push_back(ui->activeShotChanged.subscribe([this] {
        updateActiveShotSelection();
        updateShotSelections();
    }));
    _subscriptions.push_back(
        ui->refreshShotImageFn.bind([this](const std::string& uuid) { refreshTimelineShotImage(uuid); }));
    _subscriptions.push_back(ui->openColorTuneFn.bind([this] { openColorTune(); }));
    setStyleSheet(styles::kScrollBarHorizontalStyle);
}

void TimelinePanel::syncFromProjectState(const ProjectState* project) {
    // The new tiles show what the old tiles of their shots showed (the active
    // outline and the markers) until the next active-shot notice: a rebuild
    // that changes neither (an output colour change) sends none after it.
    std::unordered_map<std::string, std::array<QVariant, std::size(kKeptRoles)>> shown;
    // Must run before clearTimeLine, which deletes the tiles these values are read from. The
    // selection isn't copied because addShot takes it from the shot itself.
    for (const auto& [uuid, record] : itemDataByUUID) {
        if (!record.item) continue;
        auto& kept = shown[uuid];
        for (std::size_t i = 0; i < kept.size(); ++i) kept[i] = record.item->data(kKeptRoles[i]);
    }
    clearTimeLine();
    // A null project leaves the strip empty.
    if (!project) return;
    for (const Scene& scene : project->timeline.scenes) {
        addSceneOnly(&scene);
        for (const Shot& shot : scene.shots) {
            QListWidgetItem* item = addShot(&shot);
            // A shot that had no tile before the rebuild has nothing to carry over and shows no
            // outline or markers until the next active-shot notice.
            const auto found = shown.find(shot.uuid);
            if (found == shown.end()) continue;
            for (std::size_t i = 0; i < found->second.size(); ++i)
                if (found->second[i].isValid()) item->setData(kKeptRoles[i], found->second[i]);
        }
    }
}

void TimelinePanel::clearTimeLine() {
    // Tiles first: a paint between the two must not reach a discarded record.
    clear();
    itemDataByUUID.clear();
}

// Scene headers get kRoleSceneUuid but no kRoleItemData. That is how the rest of the panel tells
// them from shots: RecordOf gives null for them, so left clicks do nothing and the context menu
// picks the scene variant.
QListWidgetItem* TimelinePanel::addSceneOnly(const Scene* scene) {
    const QString label = "Scene " + QString::fromStdString(scene->name);
    auto* item = new QListWidgetItem(label, this, kTimelineItemType);
    item->setData(kRoleSceneLabel, label);
    item->setData(kRoleSceneUuid, QString::fromStdString(scene->uuid));
    item->setData(Qt::SizeHintRole, QSize(16, 126));
    item->setData(Qt::FontRole, QFont("Arial", 9));
    item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
    return item;
}

QListWidgetItem* TimelinePanel::addShot(const Shot* shot) {
    // References to unordered_map elements survive rehashing, so the address stored in the tile
    // below stays good while more shots are added. A UUID added twice shares one record, whose
    // item is then the later tile.
    ItemData& record = itemDataByUUID[shot->uuid];
    auto* item = new QListWidgetItem(QString::fromStdString(shot->uuid), this, kTimelineItemType);
    record.item = item;
    record.uuid = shot->uuid;
    item->setData(Qt::SizeHintRole, QSize(168, 126));
    item->setData(kRoleShotName, QString::fromStdString(shot->name));
    // The record's address travels as an integer because roles hold QVariants. It is valid until
    // the record is erased, which clearTimeLine does after deleting the tiles.
    item->setData(kRoleItemData, static_cast<qlonglong>(reinterpret_cast<std::uintptr_t>(&record)));
    item->setData(kRoleSelected, shot->isSelected);
    return item;
}

// Reverses the cast made in addShot. Gives null for a null item or a tile without a record; the
// pointer must not be kept across a rebuild.
TimelinePanel::ItemData* TimelinePanel::RecordOf(const QListWidgetItem* item) {
    if (!item) return nullptr;
    const QVariant v = item->data(kRoleItemData);
    return v.isValid() ? reinterpret_cast<ItemData*>(static_cast<std::uintptr_t>(v.toLongLong())) : nullptr;
}

TimelinePanel::ItemData* TimelinePanel::RecordOf(const QModelIndex& index) {
    const QVariant v = index.data(kRoleItemData);
    return v.isValid() ? reinterpret_cast<ItemData*>(static_cast<std::uintptr_t>(v.toLongLong())) : nullptr;
}

// Looks in the record map, not at the tiles' text. An unknown UUID gives null, and one that was
// added twice gives the tile added last.
QListWidgetItem* TimelinePanel::findShotItem(const std::string& uuid) const {
    const auto found = itemDataByUUID.find(uuid);
    return found != itemDataByUUID.end() ? found->second.item : nullptr;
}

// Moves the active outline to one tile. With no UUID, or one that has no tile, the outline is just
// removed.
void TimelinePanel::activateShot(const std::optional<std::string>& uuid) {
    QListWidgetItem* target = uuid ? findShotItem(*uuid) : nullptr;
    // Read before the loop below, which clears the flag on the target too. Without it a repeated
    // notice for the same shot would scroll the strip back each time, even after the user had
    // scrolled away.
    const bool wasActive = target && target->data(kRoleActive).toBool();
    for (int i = 0; i < count(); ++i) {
        QListWidgetItem* it = item(i);
        // Tiles that never had the flag are left alone, so that they don't gain a stored value for
        // it.
        if (it->data(kRoleActive).isValid()) it->setData(kRoleActive, false);
    }
    if (target) {
        target->setData(kRoleActive, true);
        if (!wasActive) scrollToItem(target, QAbstractItemView::EnsureVisible);
    }
    viewport()->update();
}

void TimelinePanel::updateActiveShotSelection() { activateShot(_appToUi->getUIState().timeline.activeShotUuid); }

void TimelinePanel::updateShotSelections() {
    const Markers& markers = MarkerPictures();
    const ProjectState& project = _appToUi->getProjectState();
    // A tile's value is set only when it differs: each value set on a tile
    // it did not have grows the tile's list of values, and a long timeline's
    // tiles kept 10 MB of unused room for marks they never showed.
    auto show = [](QListWidgetItem* it, int role, const QVariant& value) {
        // A tile without a marker reads as an invalid QVariant, which equals the QVariant() passed
        // for no marker, so nothing is stored for it.
        if (it->data(role) != value) it->setData(role, value);
    };
    const std::vector<std::string> selectedList = GetSelectedShots(project.timeline);
    const std::unordered_set<std::string> selected(selectedList.begin(), selectedList.end());
    // The project's shots in one pass, each tile found by its UUID (a search
    // of the project per tile made a long timeline quadratic).
    std::unordered_set<const QListWidgetItem*> shown;
    for (const Scene& scene : project.timeline.scenes)
        for (const Shot& shot : scene.shots) {
            QListWidgetItem* it = findShotItem(shot.uuid);
            // Passes over shots that have no tile. When two shots share a UUID, the first one
            // decides what the tile shows.
            if (!it || !shown.insert(it).second) continue;
            show(it, kRoleGradedMarker, shot.CDL.isIdentityCDL() ? QVariant() : QVariant(markers.graded));
            show(it, kRoleLookMarker, shot.cmParam->isIdentity() ? QVariant() : QVariant(markers.look));
            show(it, kRoleVersionsMarker, ShotHasAttachedVersions(&shot) ? QVariant(markers.versions) : QVariant());
            show(it, kRoleSelected, selected.count(shot.uuid) != 0);
        }
    // A tile whose shot is no longer in the project shows no marks.
    for (int i = 0; i < count(); ++i) {
        QListWidgetItem* it = item(i);
        // Scene headers have no record and are passed over; tiles handled in the loop above are
        // already right.
        if (!RecordOf(it) || shown.count(it)) continue;
        for (const int role : {kRoleGradedMarker, kRoleLookMarker, kRoleVersionsMarker}) show(it, role, QVariant());
        show(it, kRoleSelected, false);
    }
    viewport()->update();
}

bool TimelinePanel::TakeImage(ItemData& record, const std::shared_ptr<const RawImage>& image) {
    // The record holds the image it shows, so a different object is a new picture.
    if (!image || image == record.lastImage) return false;
    // The record changes only after a successful conversion. If it fails, the old picture stays
    // and the same image is tried again at the next refresh.
    const QImage picture = RawImageToQImage(*image, true);
    if (picture.isNull()) return false;
    record.lastImage = image;
    record.thumbnail = QPixmap::fromImage(picture);
    return true;
}

void TimelinePanel::refreshTimelineShotImage(const std::string& uuid) {
    auto it = itemDataByUUID.find(uuid);
    VXAI_RECOVERABLE_ASSERT_MSG(it != itemDataByUUID.end(), return, "ShotUUID not found in itemDataByUUID");
    ItemData& record = it->second;
    // A null image, for instance when no picture is at hand, leaves the tile as it is.
    if (!TakeImage(record, _appToUi->requestShotImage(uuid, {kThumbnailWidth, kThumbnailHeight}))) return;
    // The picture lives in the record, where the view can't see it change. Storing a new revision
    // in the tile is what makes the view repaint it.
    if (record.item) record.item->setData(kRoleImageRevision, NextImageRevision());
}

void TimelinePanel::openColorTune() {
    // One popup at a time: the opener deletes an open one first (its channels
    // must be free for the new one), without CloseColorTune.
    OpenColorTunePopup(_appToUi, this, _colorTunePopup);
}

void TimelinePanel::scrollTimeline(int units) {
    QScrollBar* bar = horizontalScrollBar();
    // Units are pixels, as scrolling is per pixel, and the bar clamps to its range: from 30, a
    // step of -50 ends at 0.
    bar->setValue(bar->value() + units);
}

void TimelinePanel::onClicked(QListWidgetItem* item, Qt::KeyboardModifiers modifiers) {
    const ItemData* record = RecordOf(item);
    if (!record) return;
    // Shift is tested before Ctrl, so holding both selects a range. A plain click selects the
    // single shot.
    SelectionToggleMode mode = SelectionToggleMode::Single;
    if (modifiers & Qt::ShiftModifier)
        mode = SelectionToggleMode::Range;
    else if (modifiers & Qt::ControlModifier)
        mode = SelectionToggleMode::Toggle;
    Post(uievent::TimelineShotSelectionToggled{record->uuid, mode});
}

void TimelinePanel::onDoubleClicked(QListWidgetItem* item) {
    const ItemData* record = RecordOf(item);
    if (!record) return;
    // This only asks for the popup; openColorTune creates it when the core calls openColorTuneFn.
    Post(uievent::OpenColorTune{record->uuid, {kThumbnailWidth, kThumbnailHeight}});
}

void TimelinePanel::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    QListWidgetItem* hit = itemAt(at);
    if (!hit) {
        // A press of any button beside the tiles clears the selection, and the empty UUID stands
        // for no shot.
        Post(uievent::TimelineShotSelectionToggled{std::string(), SelectionToggleMode::Clear});
        return;
    }
    const Qt::KeyboardModifiers modifiers = QApplication::keyboardModifiers() | event->modifiers();
    if (event->button() == Qt::RightButton) {
        // Left and right presses on a tile don't reach QListWidget, so Qt's own selection stays
        // out of the way; the selection shown comes from kRoleSelected.
        emit rmbItemClicked(hit, at, modifiers);
    } else if (event->button() == Qt::LeftButton) {
        emit lmbItemClicked(hit, at, modifiers);
    } else {
        QListWidget::mousePressEvent(event);
    }
}

void TimelinePanel::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    QListWidgetItem* hit = itemAt(at);
    if (hit && event->button() == Qt::LeftButton) {
        const Qt::KeyboardModifiers modifiers = QApplication::keyboardModifiers() | event->modifiers();
        // A double click whose first press went elsewhere (it closed a menu)
        // has not made the tile active: it is that press.
        const ItemData* record = RecordOf(hit);
        // With no active shot the optional is empty and differs from any UUID, so this counts as a
        // first press as well. Scene headers have no record and go on to the double-click signal,
        // which onDoubleClicked ignores.
        if (_appToUi && record && _appToUi->getUIState().timeline.activeShotUuid != record->uuid) {
            emit lmbItemClicked(hit, at, modifiers);
            return;
        }
        emit lmbItemDoubleClicked(hit, at, modifiers);
        return;
    }
    QListWidget::mouseDoubleClickEvent(event);
}

void TimelinePanel::keyPressEvent(QKeyEvent* event) {
    // Escape is still passed on to QListWidget afterwards.
    if (event->key() == Qt::Key_Escape) uiactions::EditDeselectAll();
    QListWidget::keyPressEvent(event);
}

void TimelinePanel::contextMenuEvent(QContextMenuEvent* event) {
    QListWidgetItem* hit = itemAt(event->pos());
    if (!hit) {
        QListWidget::contextMenuEvent(event);
        return;
    }
    if (hit->data(kRoleSceneUuid).isValid()) {
        SceneItemContextMenu menu(this, hit->data(kRoleSceneUuid).toString());
        menu.exec(event->globalPos());
    } else if (const ItemData* record = RecordOf(hit)) {
        // exec runs its own event loop, in which a rebuild may delete the tile and its record. The
        // UUID is therefore copied into the menu first, and neither hit nor record is used once
        // exec returns.
        ShotItemContextMenu menu(this, QString::fromStdString(record->uuid), _appToUi);
        menu.exec(event->globalPos());
    }
}

}  // namespace vxai
