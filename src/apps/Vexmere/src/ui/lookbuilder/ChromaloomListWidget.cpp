/*
 * Connects the generic tile list to the look-building roles and popup actions, and stores each
 * tile's UID, variation type and selected state as item data, from which the popup later reads a
 * click.
 */
#include "ui/lookbuilder/ChromaloomListWidget.h"

#include "ui/shell/UIActions.h"

#include "CPUImage/CPUImage.h"

namespace vxai {

ChromaloomItemDelegate::ChromaloomItemDelegate(QObject* parent)
    : TileDelegate(ChromaloomListWidget::kSelectedRole, parent) {}
ChromaloomItemDelegate::~ChromaloomItemDelegate() = default;

ChromaloomListWidget::ChromaloomListWidget(QWidget* parent)
    : TileListWidget({kSelectedRole, kIndexRole},
                     {uiactions::ChromaloomPopupSelectNext, uiactions::ChromaloomPopupSelectPrevious,
                      uiactions::ChromaloomPopupNextGroup, uiactions::ChromaloomPopupPreviousGroup},
                     new ChromaloomItemDelegate(nullptr), parent) {}

// The index goes to appendTile, while the other roles are written here.
QListWidgetItem* ChromaloomListWidget::addItem(const LWItemParam& param) {
    QListWidgetItem* tile = appendTile(param.index, param.label);
    tile->setData(kSelectedRole, param.isSelected);
    tile->setData(kUuidRole, param.uuid);
    tile->setData(kVariationTypeRole, param.variationType);
    return tile;
}

// A null image leaves the tile's picture as it is.
void ChromaloomListWidget::updateItem(int index, const std::shared_ptr<CPUImage>& image) {
    if (image) setTilePicture(index, *image);
}

}  // namespace vxai
