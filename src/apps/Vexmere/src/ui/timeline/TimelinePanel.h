#pragma once
// The timeline strip at the bottom of the main window: one row of tiles, a
// narrow header for every scene followed by a thumbnail tile for each of its
// shots. A pure view of the project: presses, double clicks and menu entries
// post requests (Target_App) or call uiactions; the panel repaints when the
// core calls it back.
//
// Channels: binds rebuildTimelineFn, refreshShotImageFn and openColorTuneFn;
// subscribes activeShotChanged (the active shot and the selection changed).
// What a tile shows lives in item roles (kRole*), painted by
// TimelineItemDelegate. Thumbnails come from AppToUI::requestShotImage at
// 480 x 270; a refresh converts an image only when the render cache hands out
// a new one (an image generation, not its address, which the bounded cache
// may reuse). Main thread only.

#include "ui/lookbuilder/ColorTunePopup.h"

#include "Util/Observer.h"

#include <QListWidget>
#include <QPixmap>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vxai {

class AppToUI;
class ProjectState;
class Shot;
struct Scene;
struct RawImage;

inline constexpr int kTimelineItemType = QListWidgetItem::UserType + 1;  // 1001
inline constexpr int kRoleItemData = 1002;
inline constexpr int kRoleShotName = 1003;
inline constexpr int kRoleActive = 1004;
inline constexpr int kRoleImageRevision = 1005;
inline constexpr int kRoleLookMarker = 1007;
inline constexpr int kRoleGradedMarker = 1008;
inline constexpr int kRoleVersionsMarker = 1009;
inline constexpr int kRoleSceneUuid = 1010;
inline constexpr int kRoleSceneLabel = 1011;
inline constexpr int kRoleSelected = 1012;

// The size in which tiles ask for their shot's picture.
inline constexpr int kThumbnailWidth = 480;
inline constexpr int kThumbnailHeight = 270;

class TimelinePanel : public QListWidget {
    Q_OBJECT
public:
    struct ItemData {
        std::string uuid;
        // The image the thumbnail was made from (kept so that its generation
        // cannot be handed to another image while the tile shows it).
        std::shared_ptr<const RawImage> lastImage;
        QPixmap thumbnail;
        QListWidgetItem* item = nullptr;
    };

    explicit TimelinePanel(QWidget* parent = nullptr);
    ~TimelinePanel() override;

    void initialize(const AppToUI* ui);
    const AppToUI* appToUi() const { return _appToUi; }
    const QPixmap& placeholder() const { return _placeholder; }

    void syncFromProjectState(const ProjectState* project);
    void clearTimeLine();
    QListWidgetItem* addSceneOnly(const Scene* scene);
    QListWidgetItem* addShot(const Shot* shot);
    void activateShot(const std::optional<std::string>& uuid);
    void updateActiveShotSelection();
    void updateShotSelections();
    void refreshTimelineShotImage(const std::string& uuid);
    // The colour-tune popup over the active shot's grade (ui/lookbuilder/ColorTunePopup.h).
    void openColorTune();
    // Makes the record's thumbnail from the image when it is a new one; true when it changed.
    static bool TakeImage(ItemData& record, const std::shared_ptr<const RawImage>& image);

    // The record of a shot tile (null for scene headers).
    static ItemData* RecordOf(const QListWidgetItem* item);
    static ItemData* RecordOf(const QModelIndex& index);
    // The tile whose display text is exactly `uuid` when there is one only.
    QListWidgetItem* findShotItem(const std::string& uuid) const;
    // The open colour-tune popup, or null.
    ColorTunePopup* colorTunePopup() const { return _colorTunePopup.data(); }

public slots:
    void scrollTimeline(int units);

signals:
    void lmbItemClicked(QListWidgetItem* item, const QPoint& pos, Qt::KeyboardModifiers modifiers);
    void rmbItemClicked(QListWidgetItem* item, const QPoint& pos, Qt::KeyboardModifiers modifiers);
    void lmbItemDoubleClicked(QListWidgetItem* item, const QPoint& pos, Qt::KeyboardModifiers modifiers);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void onClicked(QListWidgetItem* item, Qt::KeyboardModifiers modifiers);
    void onDoubleClicked(QListWidgetItem* item);

    std::unordered_map<std::string, ItemData> itemDataByUUID;
    const AppToUI* _appToUi = nullptr;
    QPixmap _placeholder;
    QPointer<ColorTunePopup> _colorTunePopup;
    std::vector<std::unique_ptr<Subscription>> _subscriptions;
};

}  // namespace vxai
