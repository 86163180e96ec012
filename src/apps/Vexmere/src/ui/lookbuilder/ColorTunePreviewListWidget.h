#pragma once
// The colour-tune popup's strip of eleven preview tiles (TileListWidget with
// the roles below). N, B, Ctrl+N and Ctrl+B post the colour-tune navigation
// requests (uiactions::ColorTuneSelectNext, ...); the popup reacts when the
// general controller calls it back. Main thread only.
//
// Item data: Qt::SizeHintRole 128 x 94, UserRole+1 picture, +2 label,
// +3 selected, +4 tile index.

#include "ui/widgets/TileListWidget.h"

namespace vxai {

// Draws the colour-tune tiles.
class ItemDelegate : public TileDelegate {
    Q_OBJECT
public:
    explicit ItemDelegate(QObject* parent);
    ~ItemDelegate() override;
};

class ColorTunePreviewListWidget : public TileListWidget {
    Q_OBJECT
public:
    static constexpr int kSelectedRole = Qt::UserRole + 3;
    static constexpr int kIndexRole = Qt::UserRole + 4;

    explicit ColorTunePreviewListWidget(QWidget* parent);
    // Appends a tile with tile index `index` and `label`, black and not selected.
    QListWidgetItem* addItem(int index, const QString& label) { return appendTile(index, label); }
};

}  // namespace vxai
