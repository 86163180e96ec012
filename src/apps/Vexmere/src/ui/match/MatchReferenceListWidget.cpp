/*
 * Turns a version's stored CDL variations into a clickable row of previews and posts the clicked
 * one as a ChangeCDL message. One facade channel only fills _cache through loadShotVersion; the
 * other runs showMatchChoices, which loads on a miss and builds one item per cached image. The
 * delegate paints from the items' data roles. A click writes to the cache entry through
 * _currentChoices, so that pointer must be dropped before the cache is emptied.
 */
#include "ui/match/MatchReferenceListWidget.h"

#include "app-context/context/UIState.h"
#include "app-context/events/GradingEvents.h"
#include "app-context/facade/AppToUI.h"
#include "project-state/ProjectState.h"
#include "project-state/Timeline.h"
#include "ui/widgets/ButtonStyles.h"
#include "ui/widgets/Styles.h"
#include "ui/widgets/ToolButton.h"
#include "ui/widgets/UITools.h"
#include "ui/match/VersionPreview.h"

#include "Core/ConcurrencyServices.h"
#include "Core/ExtractCDL.h"
#include "Util/Log.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QResizeEvent>

#include <algorithm>

namespace vxai {
namespace {

constexpr QSize kEntrySize(132, 96);
constexpr QSize kPreviewFit(128, 90);
constexpr int kCloseWidth = 104;
constexpr int kCloseHeight = 32;
constexpr int kCloseMargin = 8;
constexpr int kNameBand = 16;

}  // namespace

// ---- MatchRefItemDelegate --------------------------------------------------------------------------------------

void MatchRefItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    // The early return below restores the painter too, or the font and render hint would carry
    // over to the next entry. An item without a preview draws nothing, not even its name.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setFont(CreateFont(10, false, std::nullopt));
    const QVariant preview = index.data(MatchReferenceListWidget::kPreviewRole);
    if (preview.isNull()) {
        painter->restore();
        return;
    }
    const QPixmap pixmap = preview.value<QPixmap>();
    const QString text = index.data(MatchReferenceListWidget::kNameRole).toString();
    const QRect r = option.rect;
    // A 132 x 96 entry leaves a 132 x 80 area below the name band, so the stored pixmap, up to 90
    // high, is fitted again here.
    const QRect area(r.left(), r.top() + kNameBand, r.width(), r.height() - kNameBand);
    const QImage img = ResizeImageKeepRatio(area.size(), pixmap.toImage());
    const QRect target = GetCenteredImageRectangle(area, img.rect());
    painter->fillRect(area, Qt::black);
    painter->drawImage(target, img, img.rect());
    painter->setPen(Qt::white);
    painter->drawText(r, Qt::AlignHCenter | Qt::AlignTop, text);
    if (index.data(MatchReferenceListWidget::kSelectedRole).toBool()) {
        painter->setPen(QPen(QColor(16, 224, 224), 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(r.left(), r.top(), r.width(), r.height()), 5, 5);
    }
    painter->restore();
}

// ---- MatchReferenceListWidget ----------------------------------------------------------------------------------

MatchReferenceListWidget::MatchReferenceListWidget(const AppToUI* appToUi, QWidget* parent) : QListWidget(parent) {
    _cache.max_load_factor(1.0f);
    setItemDelegate(new MatchRefItemDelegate(this));
    setViewMode(QListView::IconMode);
    setIconSize(kEntrySize);
    setSpacing(5);
    setStyleSheet(styles::kScrollBarHorizontalStyle);
    setWrapping(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);

    _closeButton = new ToolButton(this);
    _closeButton->setObjectName("_closeButton");
    uistyles::CreateRoundedButton(_closeButton, "Close", QString(":/assets/Svg/Close.svg"), Qt::transparent,
                                  Qt::transparent, QColor(192, 192, 192), QColor(32, 224, 224),
                                  QColor(192, 192, 192), QColor(32, 224, 224), QColor(32, 32, 32), 3, 12, false,
                                  "Arial");
    _closeButton->setFixedSize(kCloseWidth, kCloseHeight);
    connect(_closeButton, &QToolButton::clicked, this, [this] { emit makeVisibleRequest(false); });
    connect(this, &MatchReferenceListWidget::lmbItemClicked, this,
            [this](QListWidgetItem* item, QPoint, Qt::KeyboardModifiers) { onItemClicked(item); });
    if (appToUi) initialize(appToUi);
}

// Subscriptions go first, newest to oldest, while the members their callbacks reach through `this`
// still exist.
MatchReferenceListWidget::~MatchReferenceListWidget() {
    while (!_subscriptions.empty()) _subscriptions.pop_back();
}

void MatchReferenceListWidget::initialize(const AppToUI* appToUi) {
    // A null facade leaves the list unbound, so a later call can still bind it; after that the
    // guard stops the channels being bound twice.
    if (_appToUI || !appToUi) return;
    _appToUI = appToUi;
    _subscriptions.push_back(_appToUI->loadShotVersionFn.bind(
        [this](const std::string& shotUuid, const std::string& versionUuid) {
            loadShotVersion(shotUuid, versionUuid);
        }));
    _subscriptions.push_back(_appToUI->matchReferenceListFn.bind(
        [this](const std::optional<std::string>& versionUuid) { showMatchChoices(versionUuid); }));
}

// Looks up shot and version before the cache, so even a cached version gives false once its shot
// is gone from the project. The frame is read once, then graded once per candidate.
bool MatchReferenceListWidget::loadShotVersion(const std::string& shotUuid, const std::string& versionUuid) {
    if (!_appToUI) return false;
    const ProjectState& project = _appToUI->getProjectState();
    const Shot* shot = GetShot(shotUuid, project.timeline);
    // The UUIDs may have gone stale (an undo while the message waited): the
    // row is not shown rather than the program ended.
    if (!shot) {
        Log()->error("Match choices: no shot {}", shotUuid);
        return false;
    }
    const ShotVersion* version = GetVersionForUuid(shot, versionUuid);
    if (!version) {
        Log()->error("Match choices: shot {} has no version {}", shotUuid, versionUuid);
        return false;
    }
    if (_cache.count(versionUuid)) return true;

    const Asset* asset = GetAssetFromShotUuid(shot->uuid, project);
    if (!asset) Log()->warn("Match choices: shot {} has no media; the previews stay black", shotUuid);
    const std::optional<gpu::Texture> frame =
        ReadVersionFrame(*_appToUI, *shot, asset, *version, glm::ivec2(kEntrySize.width(), kEntrySize.height()));

    MatchChoices choices;
    // Seven variations give five candidates, three give three; none gives an empty entry that
    // still counts as cached.
    const std::size_t count = std::min<std::size_t>(version->cdlVariations.size(), kCandidates);
    for (std::size_t i = 0; i < count; ++i) {
        const CDLValue& cdl = version->cdlVariations[i];
        std::unique_ptr<CPUImage> graded = frame ? GradeVersionFrame(*_appToUI, *frame, *version, cdl) : nullptr;
        // A failed read or grade gets a black picture, which keeps images and cdls the same
        // length, so one index serves both. It is cached like the others and stays until
        // clearCache.
        if (!graded) graded = BlackPreview(glm::ivec2(kEntrySize.width(), kEntrySize.height()));
        choices.cdls.push_back(cdl);
        choices.images.push_back(CpuImageToQImage(*graded));
    }
    _cache.emplace(versionUuid, std::move(choices));
    return true;
}

// Empties the row first, so each early exit leaves no items and no current version behind, and
// asks the host to hide.
void MatchReferenceListWidget::showMatchChoices(const std::optional<std::string>& versionUuid) {
    clearMatchChoices();
    if (!versionUuid) {
        emit makeVisibleRequest(false);
        return;
    }
    // Only the version is known here, so a miss searches every scene for the shot that holds it. A
    // hit skips loadShotVersion and its project lookups.
    if (!_cache.count(*versionUuid)) {
        std::optional<std::string> shotUuid;
        if (_appToUI)
            for (const Scene& scene : _appToUI->getProjectState().timeline.scenes) {
                for (const Shot& shot : scene.shots)
                    if (GetVersionForUuid(&shot, *versionUuid)) {
                        shotUuid = shot.uuid;
                        break;
                    }
                if (shotUuid) break;
            }
        if (!shotUuid) {
            Log()->error("Match choices: no shot holds version {}", *versionUuid);
            emit makeVisibleRequest(false);
            return;
        }
        if (!loadShotVersion(*shotUuid, *versionUuid)) {
            emit makeVisibleRequest(false);
            return;
        }
    }
    // A reference into an unordered_map survives later inserts and rehashing; only erasing the
    // entry ends it. That lets _currentChoices keep its address while other versions are loaded.
    MatchChoices& entry = _cache.at(*versionUuid);
    for (std::size_t i = 0; i < entry.images.size(); ++i) {
        const int index = static_cast<int>(i);
        auto* item = new QListWidgetItem(this);
        item->setData(Qt::SizeHintRole, kEntrySize);
        const QImage rgb = entry.images[i].convertToFormat(QImage::Format_RGB888);
        item->setData(kPreviewRole,
                      QPixmap::fromImage(rgb).scaled(kPreviewFit, Qt::KeepAspectRatio, Qt::FastTransformation));
        item->setData(kNameRole, QString::fromStdString(NameForPass(static_cast<Passes>(index))));
        // `selected` starts at 0, so the first candidate is outlined until another is clicked, and
        // a click is remembered for the next time the version is shown.
        item->setData(kSelectedRole, index == entry.selected);
        item->setData(kIndexRole, index);
    }
    _currentChoices = &entry;
    _currentVersionUuid = versionUuid;
    // The row is filled either way; the request to show goes out only if the player state asks for
    // the list.
    if (_appToUI && _appToUI->getUIState().player.matchListVisibleRequested) emit makeVisibleRequest(true);
}

void MatchReferenceListWidget::updateMatchChoices(int choice) {
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem* entry = item(row);
        // toInt gives 0 for missing data, so without `ok` an entry with no index would be marked
        // when choice is 0.
        bool ok = false;
        const int v = entry->data(kIndexRole).toInt(&ok);
        if (ok) entry->setData(kSelectedRole, v == choice);
    }
    viewport()->update();
}

void MatchReferenceListWidget::clearMatchChoices() {
    _currentVersionUuid.reset();
    _currentChoices = nullptr;
    clear();
}

// Drops the pointer before the entries it points into are destroyed, then empties the row, whose
// items would otherwise have no cache entry behind them.
void MatchReferenceListWidget::clearCache() {
    _currentChoices = nullptr;
    _cache.clear();
    clearMatchChoices();
}

void MatchReferenceListWidget::onItemClicked(QListWidgetItem* item) {
    if (!item || !_currentChoices) return;
    const int i = item->data(kIndexRole).toInt();
    if (i < 0 || i >= static_cast<int>(_currentChoices->cdls.size())) return;
    _currentChoices->selected = i;
    SendToAppAsync(Message{Target_App, uievent::ChangeCDL{_currentChoices->cdls[static_cast<std::size_t>(i)]}}, 0);
    updateMatchChoices(i);
}

// A left press on an entry is consumed here, so Qt's own selection does not change and the outline
// depends on kSelectedRole alone. Other buttons and presses on empty space go to the base class.
void MatchReferenceListWidget::mousePressEvent(QMouseEvent* event) {
    QListWidgetItem* entry = itemAt(event->position().toPoint());
    if (entry && event->button() == Qt::LeftButton) {
        emit lmbItemClicked(entry, event->position().toPoint(), event->modifiers());
        return;
    }
    QListWidget::mousePressEvent(event);
}

void MatchReferenceListWidget::resizeEvent(QResizeEvent* event) {
    // The button is a child of the list, not of its viewport, so it does not scroll with the
    // items. At width 600 its left edge is 600 - 104 - 8 = 488.
    _closeButton->move(width() - kCloseWidth - kCloseMargin, kCloseMargin);
    QListWidget::resizeEvent(event);
}

}  // namespace vxai
