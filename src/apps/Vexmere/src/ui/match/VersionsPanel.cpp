/*
 * Shows the active shot's versions as rows and turns clicks and keys on them into requests. Two
 * notifications drive it, a change of active shot and a change of a shot's versions, and both end
 * in rebuild(), which clears the list and reads the project state again. The mark lives in each
 * VersionItem's descriptor, not in Qt's own list selection. Nothing here edits the project:
 * activation is posted by the row, while deletion and export go through uiactions. initialize()
 * has to come first, as the callbacks and populateInternal() need its AppToUI.
 */
#include "ui/match/VersionsPanel.h"

#include "app-context/context/UIState.h"
#include "app-context/facade/AppToUI.h"
#include "project-state/ProjectState.h"
#include "project-state/Timeline.h"
#include "ui/widgets/Styles.h"
#include "ui/shell/UIActions.h"
#include "ui/widgets/UITools.h"
#include "ui/match/VersionPreview.h"

#include "Core/LUTCache.h"
#include "Core/project/Asset.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QVBoxLayout>

namespace vxai {
namespace {

constexpr const char* kHeaderLabelStyle = "color: rgb(192, 192, 192); font: bold 11px \"Arial\";";

QLabel* HeaderLabel(const char* text, int width, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(kHeaderLabelStyle);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    label->setFixedWidth(width);
    return label;
}

}  // namespace

// ---- VersionListWidget -----------------------------------------------------------------------------------------

VersionListWidget::VersionListWidget(QWidget* parent) : QListWidget(parent) {
    setObjectName("_versionListWidget");
    // Rows are 168 pixels high, so scrolling by whole items would jump.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setStyleSheet(styles::kScrollBarVerticalStyle);
}

void VersionListWidget::mousePressEvent(QMouseEvent* event) {
    // The row widgets do not handle presses, so these reach the list through its viewport, in the
    // coordinates itemAt() expects. A left or right press on a row stops here and leaves Qt's own
    // selection as it was; other presses go to the base class.
    QListWidgetItem* row = itemAt(event->position().toPoint());
    if (row && event->button() == Qt::LeftButton) {
        emit lmbItemClicked(row, event->globalPosition(), event->modifiers());
        return;
    }
    if (row && event->button() == Qt::RightButton) {
        emit rmbItemClicked(row, event->globalPosition(), event->modifiers());
        return;
    }
    QListWidget::mousePressEvent(event);
}

bool VersionListWidget::event(QEvent* event) {
    // The main window's Delete shortcut (Edit > Delete) would take the key
    // before the list sees it: with the focus here, Delete is the list's.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            // Accepting the override makes Qt send the key as an ordinary press, which arrives in
            // keyPressEvent() and goes on to the panel's onKey(). Delete with a modifier is not
            // claimed.
            event->accept();
            return true;
        }
    }
    return QListWidget::event(event);
}

// The base class is not called, so the list's built-in arrow-key movement and type-to-search do
// not work here.
void VersionListWidget::keyPressEvent(QKeyEvent* event) { emit keyPressed(event->key(), event->modifiers()); }

// ---- VersionsHeaderWidget --------------------------------------------------------------------------------------

VersionsHeaderWidget::VersionsHeaderWidget(QWidget* parent) : QWidget(parent) {
    setObjectName("_versionsHeaderWidget");
    setFixedHeight(32);
    setStyleSheet("background-color: rgb(38,38,38);border: none;");
    auto* box = new QHBoxLayout(this);
    box->setSpacing(16);
    box->setContentsMargins(64, 0, 16, 0);
    box->addWidget(HeaderLabel("Preview", 192, this), 0, Qt::AlignLeft);
    box->addWidget(HeaderLabel("Description", 250, this), 1, Qt::AlignHCenter);
}

void VersionsHeaderWidget::paintEvent(QPaintEvent*) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // Lets the style paint the widget, so that the background from the style sheet shows in this
    // subclass.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

// ---- VersionContextMenu ----------------------------------------------------------------------------------------

VersionContextMenu::VersionContextMenu(std::string shotUuid, const VersionItem::Descriptor& descriptor,
                                       QWidget* parent)
    : QMenu(parent), _shotUuid(std::move(shotUuid)), _descriptor(descriptor) {
    setStyleSheet(styles::kPopupMenuStyle);
    _delete = addAction("Delete");
    connect(_delete, &QAction::triggered, this,
            [this] { uiactions::VersionsDelete(_shotUuid, {_descriptor.version.uuid}); });
    // Only what the core writes names a file of the user LUT folder; the
    // name comes from the project file.
    const std::optional<std::string>& lut = _descriptor.version.transferLUT;
    if (lut && IsUuidShaped(*lut)) {
        addSeparator();
        _export = addAction("Export Fine LUT");
        // The handler may dereference transferLUT without a test: the action exists only if it was
        // set, and the menu's copy of the descriptor does not change afterwards.
        connect(_export, &QAction::triggered, this,
                [this] { uiactions::VersionExportStyleTransferLut(*_descriptor.version.transferLUT, proposedFileName()); });
    }
}

std::string VersionContextMenu::proposedFileName() const {
    // The joined text is filtered as a whole and the extension added after it. Asset "A001" with
    // reference "warm/soft" gives "A001_style_warmsoft.cube"; a shot without an asset gives a name
    // that starts with "_style_".
    return FileNameSafe(_descriptor.assetName + "_style_" + _descriptor.aiReferenceText) + ".cube";
}

// ---- VersionsPanel ---------------------------------------------------------------------------------------------

VersionsPanel::VersionsPanel(QWidget* parent) : QWidget(parent) {
    if (objectName().isEmpty()) setObjectName("VersionsPanel");
    resize(400, 300);
    setWindowTitle("Form");
    _previews.max_load_factor(1.0f);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(new VersionsHeaderWidget(this));
    _list = new VersionListWidget(this);
    box->addWidget(_list);
    connect(_list, &VersionListWidget::lmbItemClicked, this,
            [this](QListWidgetItem* item, const QPointF&, Qt::KeyboardModifiers) { onLeftClick(item); });
    connect(_list, &VersionListWidget::rmbItemClicked, this,
            [this](QListWidgetItem* item, const QPointF& pos, Qt::KeyboardModifiers) { onRightClick(item, pos); });
    connect(_list, &VersionListWidget::keyPressed, this, [this](int key, Qt::KeyboardModifiers) { onKey(key); });
}

VersionsPanel::~VersionsPanel() {
    while (!_subscriptions.empty()) _subscriptions.pop_back();
}

void VersionsPanel::initialize(const AppToUI* appToUI) {
    // The pointer is kept, not owned, so the AppToUI must outlive the panel. Call this once, since
    // a second call would subscribe again.
    _appToUI = appToUI;
    _subscriptions.push_back(_appToUI->activeShotChanged.subscribe([this] { onActiveShotChanged(); }));
    _subscriptions.push_back(_appToUI->refreshVersionsFn.bind(
        [this](const std::string& shotUuid, const std::optional<std::string>&) { onVersionsChanged(shotUuid); }));
}

void VersionsPanel::onActiveShotChanged() {
    const std::optional<std::string> active = _appToUI->getUIState().timeline.activeShotUuid;
    if (!active) {
        _list->clear();
        // Forgetting the shot matters: if the same shot became active again, the comparison below
        // would find it unchanged and leave the list empty.
        _currentShot.reset();
        return;
    }
    // A repeated notice for the shown shot keeps the rows and the scroll position. Changes to its
    // versions come through onVersionsChanged().
    if (_currentShot == active) return;
    rebuild(*active);
    _currentShot = active;
}

void VersionsPanel::onVersionsChanged(const std::string& shotUuid) {
    // Other shots are ignored, because their versions are read afresh when one of them becomes
    // active.
    if (_currentShot && *_currentShot == shotUuid) rebuild(shotUuid);
}

void VersionsPanel::rebuild(const std::string& shotUuid) {
    // populateInternal() only appends, so without the clear the rows would double. Clearing also
    // loses the scroll position, which is why a single marked row is brought back into view below.
    _list->clear();
    populateInternal(shotUuid);
    const auto marked = getSelectedItems();
    if (marked.size() == 1) _list->scrollToItem(marked.front().first, QAbstractItemView::EnsureVisible);
}

std::string VersionsPanel::aiReferenceText(const ShotVersion& version) const {
    // Only a style match has a reference to name; other kinds show their kind. The LUT cache is
    // asked first, then the UI state's table, and "Not Available" remains when neither knows the
    // reference.
    if (version.kind != eMatchStyle) return VersionKindName(version.kind);
    const std::string& ref = version.matchInfo.refUuid;
    if (LUTCache* cache = _appToUI->getLUTCache())
        if (const auto meta = cache->getMetaData(ref)) return meta->name;
    const auto& table = _appToUI->getUIState().neuralLookView.referenceMetaData;
    if (const auto found = table.find(ref); found != table.end()) return found->second.name;
    return "Not Available";
}

std::unique_ptr<CPUImage> VersionsPanel::renderPreview(const Shot& shot, const Asset* asset,
                                                       const ShotVersion& version) const {
    if (_renderer) return _renderer(shot, asset, version);
    return RenderVersionPreview(*_appToUI, shot, asset, version, {kPreviewWidth, kPreviewHeight});
}

void VersionsPanel::populateInternal(const std::optional<std::string>& shotUuid) {
    if (!_appToUI || !shotUuid || shotUuid->empty()) return;
    const ProjectState& project = _appToUI->getProjectState();
    const Shot* shot = GetShot(*shotUuid, project.timeline);
    if (!shot) return;
    const Asset* asset = GetAssetFromShotUuid(shot->uuid, project);
    const std::string assetName = asset ? asset->getPath().stem().string() : std::string();
    int i = 0;
    for (const ShotVersion& version : shot->versions) {
        VersionItem::Descriptor d;
        // Despite its name, activeVersionIndex holds a uuid, not a position. With none set, no row
        // is marked.
        d.selected = shot->activeVersionIndex && *shot->activeVersionIndex == version.uuid;
        d.index = i++;
        d.version = version;
        d.shotUuid = shot->uuid;
        d.assetName = assetName;
        d.aiReferenceText = aiReferenceText(version);
        // A new uuid inserts an empty pointer here, which the next lines fill. The row gets the
        // raw address; it stays valid when the map grows, because the map moves the owning
        // pointers and not the images.
        auto& preview = _previews[version.uuid];
        if (!preview) preview = renderPreview(*shot, asset, version);
        if (!preview) preview = BlackPreview(glm::ivec2(2, 2));  // a renderer must give a picture
        d.image = preview.get();
        auto* row = new VersionItem(d, this);
        auto* item = new QListWidgetItem(_list);
        // An item without text would otherwise get only a small default height, so it takes the
        // row's fixed 168 pixels.
        item->setSizeHint(QSize(row->sizeHint().width(), row->maximumHeight()));
        // The list takes over the row widget here, and clear() later removes it together with its
        // item.
        _list->setItemWidget(item, row);
    }
}

VersionItem* VersionsPanel::rowAt(int row) const {
    // item() gives null for a row out of range, so callers get null and need no bounds check of
    // their own.
    QListWidgetItem* item = _list->item(row);
    return item ? qobject_cast<VersionItem*>(_list->itemWidget(item)) : nullptr;
}

std::vector<std::pair<QListWidgetItem*, VersionItem*>> VersionsPanel::getSelectedItems() const {
    std::vector<std::pair<QListWidgetItem*, VersionItem*>> marked;
    for (int r = 0; r < _list->count(); ++r)
        if (VersionItem* row = rowAt(r); row && row->getDescriptor().selected) marked.emplace_back(_list->item(r), row);
    return marked;
}

void VersionsPanel::onLeftClick(QListWidgetItem* clicked) {
    for (int r = 0; r < _list->count(); ++r)
        if (VersionItem* row = rowAt(r)) {
            // Every row is visited, so one mark remains at most. With row 0 marked and row 2
            // clicked, row 0 loses its mark silently and row 2 posts one activation. setSelected()
            // does not repaint, hence the update().
            row->setSelected(_list->item(r) == clicked);
            row->update();
        }
}

void VersionsPanel::onRightClick(QListWidgetItem* item, const QPointF& globalPos) {
    VersionItem* row = qobject_cast<VersionItem*>(_list->itemWidget(item));
    if (!row) return;
    // exec() runs its own event loop, in which a refresh may rebuild the list and delete this row.
    // The menu therefore works on copies, and row is not touched afterwards. The actions apply to
    // the row under the pointer, marked or not, and the mark stays where it is.
    VersionContextMenu menu(row->getDescriptor().shotUuid, row->getDescriptor(), this);
    menu.exec(globalPos.toPoint());
}

void VersionsPanel::onKey(int key) {
    if (key != Qt::Key_Delete) return;
    const auto marked = getSelectedItems();
    if (marked.empty()) return;
    std::vector<std::string> uuids;
    for (const auto& [item, row] : marked) uuids.push_back(row->getDescriptor().version.uuid);
    // The list holds the rows of one shot, so the first row's shot uuid serves for all. The rows
    // stay until a refresh rebuilds the list.
    uiactions::VersionsDelete(marked.front().second->getDescriptor().shotUuid, uuids);
}

}  // namespace vxai
