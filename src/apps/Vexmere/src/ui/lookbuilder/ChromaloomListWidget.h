#pragma once
// The look-building variation popup's strip of tiles (TileListWidget with the
// roles below): one tile per stage document of a group, "Off" first. N, B,
// Ctrl+N and Ctrl+B post the popup's navigation requests
// (uiactions::ChromaloomPopupSelectNext, ...). Main thread only.
//
// Item data: Qt::SizeHintRole 128 x 94, UserRole+1 picture, +2 label, +3 UID,
// +4 variation type, +5 selected, +6 index.

#include "ui/widgets/TileListWidget.h"

#include <memory>

namespace vxai {

class CPUImage;

// Draws the variation popup's tiles.
class ChromaloomItemDelegate : public TileDelegate {
    Q_OBJECT
public:
    explicit ChromaloomItemDelegate(QObject* parent);
    ~ChromaloomItemDelegate() override;
};

class ChromaloomListWidget : public TileListWidget {
    Q_OBJECT
public:
    static constexpr int kUuidRole = Qt::UserRole + 3;
    static constexpr int kVariationTypeRole = Qt::UserRole + 4;
    static constexpr int kSelectedRole = Qt::UserRole + 5;
    static constexpr int kIndexRole = Qt::UserRole + 6;

    struct LWItemParam {
        QString label;
        QString uuid;  // empty for "Off"
        int variationType = 0;
        int index = 0;  // the tile's row
        bool isSelected = false;
    };

    explicit ChromaloomListWidget(QWidget* parent);
    QListWidgetItem* addItem(const LWItemParam& param);
    // The rendered preview of row `index`; a row that does not exist is ignored.
    void updateItem(int index, const std::shared_ptr<CPUImage>& image);
};

}  // namespace vxai
