/*
 * Fits the shared tile list to the colour tune: the constructor hands the base the selected and
 * index roles, the actions for next, previous, next group and previous group, and a delegate.
 */
#include "ui/lookbuilder/ColorTunePreviewListWidget.h"

#include "ui/shell/UIActions.h"

namespace vxai {

ItemDelegate::ItemDelegate(QObject* parent) : TileDelegate(ColorTunePreviewListWidget::kSelectedRole, parent) {}
ItemDelegate::~ItemDelegate() = default;

ColorTunePreviewListWidget::ColorTunePreviewListWidget(QWidget* parent)
    : TileListWidget({kSelectedRole, kIndexRole},
                     {uiactions::ColorTuneSelectNext, uiactions::ColorTuneSelectPrevious, uiactions::ColorTuneNextGroup,
                      uiactions::ColorTunePreviousGroup},
                     new ItemDelegate(nullptr), parent) {}

}  // namespace vxai
