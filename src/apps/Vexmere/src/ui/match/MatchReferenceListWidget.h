#pragma once
// The match choice list under the viewer: the candidate grades of the active
// shot's latest version (the five solver passes of a match made with
// versions, "Original" and "Version 1" to "Version 4") as a row of small
// graded previews. The candidate chosen last is outlined; a left click applies
// a candidate to the active shot. Previews are rendered once per version and
// kept, so returning to a shot shows its row again without rendering.
//
// The viewer's strip hosts the list as "_cdlListWidget"; the list only asks
// it to show or hide through makeVisibleRequest.

#include "Shared/CDLValue.h"
#include "Util/Observer.h"

#include <QImage>
#include <QItemDelegate>
#include <QListWidget>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vxai {

class AppToUI;
class ToolButton;

// Paints one candidate: its name in the band above, its preview centred on
// black below, and the cyan outline when it is the marked one.
class MatchRefItemDelegate : public QItemDelegate {
public:
    using QItemDelegate::QItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class MatchReferenceListWidget : public QListWidget {
    Q_OBJECT
public:
    // Item data of every entry.
    static constexpr int kPreviewRole = Qt::UserRole + 1;   // QPixmap fitted to 128 x 90
    static constexpr int kNameRole = Qt::UserRole + 2;      // QString
    static constexpr int kSelectedRole = Qt::UserRole + 3;  // bool
    static constexpr int kIndexRole = Qt::UserRole + 4;     // int
    static constexpr int kCandidates = 5;

    // One rendered version: up to five candidates, in pass order.
    struct MatchChoices {
        int selected = 0;
        std::vector<QImage> images;
        std::vector<CDLValue> cdls;
    };

    // Binds the list's channels when a facade is given (see initialize).
    MatchReferenceListWidget(const AppToUI* appToUi, QWidget* parent);
    ~MatchReferenceListWidget() override;

    // Binds loadShotVersionFn and matchReferenceListFn; a second call does nothing.
    void initialize(const AppToUI* appToUi);

    // Makes sure the cache holds the version's candidates; whether it does.
    // A shot, asset or version that is gone is logged and gives false.
    bool loadShotVersion(const std::string& shotUuid, const std::string& versionUuid);
    // Shows the candidates of the version (rendered first when not cached), or
    // empties the row and asks to hide with none.
    void showMatchChoices(const std::optional<std::string>& versionUuid);
    // Marks the entry with index `choice`, unmarks the others.
    void updateMatchChoices(int choice);
    // Forgets the shown version and empties the row; the cache stays.
    void clearMatchChoices();
    void clearCache();

    const std::optional<std::string>& currentVersionUuid() const { return _currentVersionUuid; }
    bool isCached(const std::string& versionUuid) const { return _cache.count(versionUuid) != 0; }
    // The cached candidates of a version, null when not cached.
    const MatchChoices* cachedChoices(const std::string& versionUuid) const {
        const auto found = _cache.find(versionUuid);
        return found == _cache.end() ? nullptr : &found->second;
    }
    ToolButton* closeButton() const { return _closeButton; }

signals:
    void lmbItemClicked(QListWidgetItem* item, QPoint position, Qt::KeyboardModifiers modifiers);
    void makeVisibleRequest(bool visible);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onItemClicked(QListWidgetItem* item);

    const AppToUI* _appToUI = nullptr;
    std::vector<std::unique_ptr<Subscription>> _subscriptions;
    ToolButton* _closeButton = nullptr;
    std::unordered_map<std::string, MatchChoices> _cache;
    std::optional<std::string> _currentVersionUuid;
    MatchChoices* _currentChoices = nullptr;
};

}  // namespace vxai
