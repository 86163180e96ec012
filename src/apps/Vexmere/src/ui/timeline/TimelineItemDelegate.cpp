/*
 * Paints the tiles of the timeline and builds the two context menus that act on them. The paint
 * code tells scene tiles from shot tiles by the model's roles, and for a shot it takes the picture
 * from the panel's record, requesting one while the record has none. The menus hold no command
 * logic: each entry calls one function in uiactions, with the UUID the menu was built for where
 * that function takes one. What a shot menu enables is decided once, from the UI state and the
 * clipboard, while it is constructed.
 */
#include "ui/timeline/TimelineItemDelegate.h"

#include "app-context/context/UIState.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/general/ClipBoard.h"
#include "app-context/render/ExportUtils.h"
#include "ui/widgets/Styles.h"
#include "ui/timeline/TimelinePanel.h"
#include "ui/shell/UIActions.h"
#include "ui/widgets/UITools.h"

#include "CPUImage/RawImage.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <optional>
#include <string>

namespace vxai {

namespace {

constexpr int kNameHeight = 16;
constexpr int kMarkerSize = 16;

// QRect::right() is left + width - 1, hence the + 1: a tile with left 10 and width 100 has right
// 109 and gives a width of 100 again.
QRectF TileRect(const QRect& r) {
    return QRectF(r.left(), r.top(), r.right() - r.left() + 1, r.bottom() - r.top() + 1);
}

QPainterPath Rounded(const QRect& r) {
    QPainterPath path;
    path.addRoundedRect(TileRect(r), 5, 5);
    return path;
}

// The pen is centred on the path, so 0.75 of its 1.5 width falls outside the tile's edge.
void Outline(QPainter& painter, const QPainterPath& path, const QColor& colour) {
    painter.strokePath(path, QPen(colour, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
}

}  // namespace

// The panel is also the Qt parent, so it normally deletes the delegate and _panel stays valid. It
// must not be null, because paint() uses it unchecked.
TimelineItemDelegate::TimelineItemDelegate(TimelinePanel* panel) : QItemDelegate(panel), _panel(panel) {}

void TimelineItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const QRect r = option.rect;
    // The view shares this painter between items, so every return below needs a matching
    // restore(). The scene branch needs two, as it saves again around its rotation.
    painter->save();
    painter->setFont(CreateFont(12, false, std::nullopt));
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);

    if (index.data(kRoleSceneUuid).isValid()) {
        const QPainterPath frame = Rounded(r);
        painter->fillPath(frame, Qt::black);
        painter->strokePath(frame, QPen(QColor(128, 128, 128, 54), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->save();
        // After the turn by -90 degrees text runs upwards and its glyphs lie left of the baseline,
        // so the baseline sits 6 right of the middle. With left 0 and right 23 it is at x = 11 + 6
        // = 17.
        painter->translate((r.left() + r.right()) / 2 + 6, r.bottom() - 6);
        painter->rotate(-90);
        painter->setPen(Qt::white);
        painter->drawText(QPoint(0, 0), index.data(kRoleSceneLabel).toString());
        painter->restore();
        painter->restore();
        return;
    }

    TimelinePanel::ItemData* record = TimelinePanel::RecordOf(index);
    if (!record) {
        painter->restore();
        return;
    }
    // Painting can change the record here. This has to stay ahead of the choice of picture below,
    // which reads the thumbnail.
    if (!record->lastImage && _panel->appToUi())
        TimelinePanel::TakeImage(
            *record, _panel->appToUi()->requestShotImage(record->uuid, {kThumbnailWidth, kThumbnailHeight}));
    const QPixmap& picture = record->thumbnail.isNull() ? _panel->placeholder() : record->thumbnail;

    QRect area = r;
    // setTop() keeps the bottom edge, so the area shrinks instead of moving: a tile 100 high
    // leaves 84 for the picture under the name.
    area.setTop(r.top() + kNameHeight);
    painter->fillRect(area, Qt::black);
    const QPixmap scaled = ResizeImageKeepRatio(area.size(), picture);
    painter->drawPixmap(GetCenteredImageRectangle(area, QRect(QPoint(0, 0), scaled.size())), scaled);

    painter->setPen(Qt::white);
    painter->drawText(r, Qt::AlignHCenter | Qt::AlignTop, index.data(kRoleShotName).toString());

    const QPainterPath outline = Rounded(r);
    // Both outlines follow the same path and the later one covers the earlier, so a shot that is
    // selected and active shows the active colour.
    if (index.data(kRoleSelected).toBool()) Outline(*painter, outline, QColor(64, 224, 128));
    if (index.data(kRoleActive).toBool()) Outline(*painter, outline, QColor(16, 224, 224));

    // Markers end 4 above the tile's bottom coordinate. The left two span 4 to 20 and 24 to 40;
    // the right one starts at right - 20, so it overlaps the second in tiles narrower than 61.
    const QRectF markerAt[] = {
        QRectF(r.left() + 4, r.bottom() - 20, kMarkerSize, kMarkerSize),   // graded
        QRectF(r.left() + 24, r.bottom() - 20, kMarkerSize, kMarkerSize),  // look
        QRectF(r.right() - 20, r.bottom() - 20, kMarkerSize, kMarkerSize), // versions
    };
    // Same order as markerAt, since one index serves both arrays; a new marker needs an entry in
    // each and a higher loop bound.
    const int roles[] = {kRoleGradedMarker, kRoleLookMarker, kRoleVersionsMarker};
    for (int i = 0; i < 3; ++i) {
        // A role without an image converts to a null QImage, which leaves that corner unmarked.
        const QImage marker = index.data(roles[i]).value<QImage>();
        if (!marker.isNull()) painter->drawImage(markerAt[i], marker);
    }
    painter->restore();
}

SceneItemContextMenu::SceneItemContextMenu(QWidget* parent, const QString& sceneUuid)
    : QMenu(parent), _sceneUuid(sceneUuid) {
    setStyleSheet(styles::kPopupMenuStyle);
    connect(addAction("Delete Scene"), &QAction::triggered, this,
            [this] { uiactions::TimelineRemoveScene(_sceneUuid.toStdString()); });
}

ShotItemContextMenu::ShotItemContextMenu(QWidget* parent, const QString& shotUuid, const AppToUI* appToUI)
    : QMenu(parent), _shotUuid(shotUuid) {
    namespace ua = uiactions;
    setStyleSheet(styles::kPopupMenuStyle);
    // Without an appToUI all three flags are false, so the entries that depend on them are greyed
    // out. The flags are not refreshed later, so a menu kept around would show an old state.
    const bool reference = appToUI && appToUI->getUIState().refData.has_value();
    const ClipBoard* clipboard = appToUI ? appToUI->getClipBoard() : nullptr;
    const bool grade = clipboard && clipboard->hasContent(ClipBoard::ContentId::kGrading);
    const bool look = clipboard && clipboard->hasContent(ClipBoard::ContentId::kCmParams);
    const std::optional<std::string> uuid = shotUuid.toStdString();

    // `menu` decides where the entry appears, while the connection belongs to this menu even for
    // submenu entries. The callbacks run after the constructor has returned, so they must capture
    // the UUID by value.
    const auto entry = [this](QMenu* menu, const char* text, bool enabled, std::function<void()> run) {
        QAction* action = menu->addAction(text);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, std::move(run));
    };
    entry(this, "Set as Match", true, [uuid] { ua::TimelineContextMenuSetAsMatchReference(uuid); });
    addSeparator();
    entry(this, "Match This", reference, [uuid] { ua::TimelineContextMenuMatchOnlyThisShotToReference(uuid); });
    entry(this, "Match Selection", reference, [] { ua::TimelineContextMenuMatchSelectedShotsToReference(); });
    entry(this, "Match Scene", reference, [uuid] { ua::TimelineContextMenuMatchSceneToReference(uuid); });
    entry(this, "Match All", reference, [] { ua::TimelineContextMenuMatchAllShotsToReference(); });
    addSeparator();
    QMenu* resolve = addMenu("Push to Resolve");
    resolve->setStyleSheet(styles::kPopupMenuStyle);
    // The push commands receive only a scope, not the UUID of the shot this menu was opened for.
    entry(resolve, "Selection", true, [] { ua::ExportPushToResolve(eExportType::Selection); });
    entry(resolve, "Scene", true, [] { ua::ExportPushToResolve(eExportType::Scene); });
    QMenu* premiere = addMenu("Push to Premiere");
    premiere->setStyleSheet(styles::kPopupMenuStyle);
    entry(premiere, "Selection", true, [] { ua::ExportPushToPremiere(eExportType::Selection); });
    entry(premiere, "Scene", true, [] { ua::ExportPushToPremiere(eExportType::Scene); });
    addSeparator();
    entry(this, "Deselect All", true, [] { ua::EditDeselectAll(); });
    entry(this, "Select All", true, [] { ua::EditSelectAll(); });
    entry(this, "Delete", true, [uuid] { ua::TimelineContextMenuDeleteShot(uuid); });
    addSeparator();
    entry(this, "Copy Grade", true, [uuid] { ua::TimelineContextMenuCopyGrade(uuid); });
    // Grade and showlook are separate clipboard contents: with only kGrading present these three
    // entries are enabled and the Paste Showlook ones stay grey.
    entry(this, "Paste Grade to Selection", grade, [] { ua::TimelineContextMenuPasteCopiedGradeToSelectedShots(); });
    entry(this, "Paste Grade to Scene", grade, [uuid] { ua::TimelineContextMenuPasteCopiedGradeToScene(uuid); });
    entry(this, "Paste Grade to All", grade, [] { ua::TimelineContextMenuPasteCopiedGradeToAllShots(); });
    addSeparator();
    entry(this, "Copy Showlook", true, [uuid] { ua::TimelineContextMenuCopyShowlook(uuid); });
    entry(this, "Paste Showlook to Selection", look, [] { ua::TimelineContextMenuPasteShowlookToSelectedShots(); });
    entry(this, "Paste Showlook to Scene", look, [uuid] { ua::TimelineContextMenuPasteShowlookToScene(uuid); });
    entry(this, "Paste Showlook to All Shots", look, [] { ua::TimelineContextMenuPasteShowlookToAllShots(); });
    addSeparator();
    // These depend on the reference in the UI state, not on the clipboard, so they can be enabled
    // when nothing has been copied.
    entry(this, "Paste Reference Grade to Selection", reference,
          [] { ua::TimelineContextMenuPasteReferenceGradeToSelectedShots(); });
    entry(this, "Paste Reference Grade to Scene", reference,
          [uuid] { ua::TimelineContextMenuPasteReferenceGradeToScene(uuid); });
    entry(this, "Paste Reference Grade to All", reference,
          [] { ua::TimelineContextMenuPasteReferenceGradeToAllShots(); });
    addSeparator();
    entry(this, "Export LUT...", true, [uuid] { ua::TimelineContextMenuExportLUT(uuid); });
    addSeparator();
    entry(this, "Open File Location", true, [uuid] { ua::TimelineContextMenuRevealInFinder(uuid); });
}

}  // namespace vxai
