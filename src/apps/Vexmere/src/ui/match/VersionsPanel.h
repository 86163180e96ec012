#pragma once
// The versions page of the scopes area: the stored versions of the active
// shot (snapshots, style matches, balances, white balances), one VersionItem
// row each with a graded preview. A left click activates a version; the
// Delete key and the context menu delete versions; the context menu also
// exports a style match's stored fine LUT. Previews are rendered once per
// version and kept for the life of the panel.

#include "CPUImage/CPUImage.h"
#include "Core/project/Shot.h"
#include "Util/Observer.h"
#include "ui/match/VersionItem.h"

#include <QListWidget>
#include <QMenu>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QAction;

namespace vxai {

class AppToUI;
class Asset;

class VersionListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit VersionListWidget(QWidget* parent);

signals:
    void lmbItemClicked(QListWidgetItem* item, const QPointF& globalPos, Qt::KeyboardModifiers mods);
    void rmbItemClicked(QListWidgetItem* item, const QPointF& globalPos, Qt::KeyboardModifiers mods);
    void keyPressed(int key, Qt::KeyboardModifiers mods);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// "Preview" and "Description" over the rows.
class VersionsHeaderWidget : public QWidget {
public:
    explicit VersionsHeaderWidget(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// "Delete", and "Export Fine LUT" for a version that stored one.
class VersionContextMenu : public QMenu {
    Q_OBJECT
public:
    VersionContextMenu(std::string shotUuid, const VersionItem::Descriptor& descriptor, QWidget* parent);
    QAction* deleteAction() const { return _delete; }
    QAction* exportAction() const { return _export; }  // null when the version has no fine LUT
    // The file name the export proposes: <asset>_style_<reference>.cube.
    std::string proposedFileName() const;

private:
    std::string _shotUuid;
    VersionItem::Descriptor _descriptor;
    QAction* _delete = nullptr;
    QAction* _export = nullptr;
};

class VersionsPanel : public QWidget {
    Q_OBJECT
public:
    // Renders the preview of a version; never null.
    using PreviewRenderer =
        std::function<std::unique_ptr<CPUImage>(const Shot& shot, const Asset* asset, const ShotVersion& version)>;
    static constexpr int kPreviewWidth = 227;
    static constexpr int kPreviewHeight = 128;

    explicit VersionsPanel(QWidget* parent = nullptr);
    ~VersionsPanel() override;

    // Subscribes activeShotChanged and binds refreshVersionsFn.
    void initialize(const AppToUI* appToUI);
    // Adds one row per version of the shot; does not clear the list.
    void populateInternal(const std::optional<std::string>& shotUuid);
    // The marked rows, in list order.
    std::vector<std::pair<QListWidgetItem*, VersionItem*>> getSelectedItems() const;

    VersionListWidget* list() const { return _list; }
    const std::optional<std::string>& currentShot() const { return _currentShot; }
    VersionItem* rowAt(int row) const;
    // Replaces the rendering of previews on a cache miss (RenderVersionPreview
    // at 227 x 128); tests count renders through it.
    void setPreviewRenderer(PreviewRenderer renderer) { _renderer = std::move(renderer); }
    std::unique_ptr<CPUImage> renderPreview(const Shot& shot, const Asset* asset, const ShotVersion& version) const;

private:
    void onActiveShotChanged();
    void onVersionsChanged(const std::string& shotUuid);
    void rebuild(const std::string& shotUuid);
    void onLeftClick(QListWidgetItem* item);
    void onRightClick(QListWidgetItem* item, const QPointF& globalPos);
    void onKey(int key);
    std::string aiReferenceText(const ShotVersion& version) const;

    VersionListWidget* _list = nullptr;
    const AppToUI* _appToUI = nullptr;
    std::vector<std::unique_ptr<Subscription>> _subscriptions;
    std::optional<std::string> _currentShot;
    std::unordered_map<std::string, std::unique_ptr<CPUImage>> _previews;
    PreviewRenderer _renderer;
};

}  // namespace vxai
