/*
 * A strip of picture tiles in one sideways-scrolling row, with the delegate that paints them and
 * helpers for the buttons beside them. The state of a tile lives in its item's data roles: the
 * list writes picture, label, index and selected flag, and the delegate reads what it draws from
 * there. Selection is that flag, not Qt's own selection, and a left or right click on a tile only
 * emits a signal, so a listener has to call selectItem to move the mark. A tile's index is the
 * number given to appendTile and may differ from its row.
 */
#include "ui/widgets/TileListWidget.h"

#include "ui/widgets/ButtonDrawBehaviour.h"
#include "ui/widgets/Styles.h"
#include "ui/widgets/ToolButton.h"
#include "ui/widgets/UITools.h"

#include "CPUImage/CPUImage.h"

#include <QImage>
#include <QLabel>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <optional>

namespace vxai {

// The delegate must not be null. Reparenting makes the list its owner, which setItemDelegate alone
// does not do. A TileDelegate must be given the same selected role as `roles`, or its outline will
// not follow selectItem.
TileListWidget::TileListWidget(Roles roles, Navigation navigation, QItemDelegate* delegate, QWidget* parent)
    : QListWidget(parent), _roles(roles), _navigation(std::move(navigation)) {
    delegate->setParent(this);
    setItemDelegate(delegate);
    setViewMode(QListView::IconMode);
    setIconSize(QSize(128, 94));
    setSpacing(5);
    horizontalScrollBar()->setStyleSheet(styles::kScrollBarHorizontalStyle);
    // Icon mode by default wraps items into several rows and lets the user move them; this and the
    // settings below keep one fixed row.
    setWrapping(false);
    setFlow(QListView::LeftToRight);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setFocus(Qt::OtherFocusReason);
}

// The picture must not be null, because the delegate paints nothing at all, not even the label,
// for a tile without one. QPixmap shares its data, so waiting tiles do not each hold a copy. The
// first call needs a running GUI application.
QPixmap TileListWidget::Placeholder() {
    static const QPixmap placeholder = [] {
        QImage black(480, 270, QImage::Format_Mono);
        black.fill(0);
        return QPixmap::fromImage(black);
    }();
    return placeholder;
}

QListWidgetItem* TileListWidget::appendTile(int index, const QString& label) {
    // Constructing the item with the list as parent appends it and gives the list ownership.
    auto* item = new QListWidgetItem(this);
    item->setData(Qt::SizeHintRole, QSize(128, 94));
    item->setData(kPictureRole, Placeholder());
    item->setData(kLabelRole, label);
    item->setData(_roles.selected, false);
    item->setData(_roles.index, index);
    return item;
}

// Takes a tile index, not a row. With tiles of index 4, 7 and 9, selectItem(7) marks row 1;
// indexOfSelectedItem then returns 1 and tileIndexOfRow(1) gives 7. The loop visits every tile so
// that old marks are cleared, and an index no tile has leaves nothing selected.
void TileListWidget::selectItem(int index, bool centre) {
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem* tile = item(row);
        const bool match = tile->data(_roles.index).toInt() == index;
        tile->setData(_roles.selected, match);
        if (match) scrollToItem(tile, centre ? QAbstractItemView::PositionAtCenter : QAbstractItemView::EnsureVisible);
    }
    viewport()->update();
}

int TileListWidget::indexOfSelectedItem() const {
    for (int row = 0; row < count(); ++row)
        if (item(row)->data(_roles.selected).toBool()) return row;
    return -1;
}

int TileListWidget::tileIndexOfRow(int row) const {
    const QListWidgetItem* tile = item(row);
    // A row outside the list has no item and gives -1.
    return tile ? tile->data(_roles.index).toInt() : -1;
}

// Takes a row, unlike selectItem. A row that is not in the list is ignored.
void TileListWidget::setTilePicture(int row, const CPUImage& image) {
    QListWidgetItem* tile = item(row);
    if (!tile) return;
    tile->setData(kPictureRole, QPixmap::fromImage(CpuImageToQImage(image)));
    viewport()->update();
}

// Clicks sent out as signals skip the base class, so Qt's current item and selection stay as they
// were. Other buttons and clicks beside the tiles get Qt's usual handling. The position is in
// viewport coordinates, and the tile is not touched after the signal, so a listener may remove it.
void TileListWidget::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    QListWidgetItem* tile = itemAt(pos);
    if (tile && event->button() == Qt::RightButton) {
        emit rmbItemClicked(tile, pos);
        return;
    }
    if (tile && event->button() == Qt::LeftButton) {
        emit lmbItemClicked(tile, pos);
        return;
    }
    QListWidget::mousePressEvent(event);
}

void TileListWidget::keyPressEvent(QKeyEvent* event) {
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    // Points at the chosen callback without copying it; null means the key has no action, and a
    // callback left empty is skipped too. Ctrl+B, for example, picks previousGroup.
    const std::function<void()>* action = nullptr;
    if (event->key() == Qt::Key_N)
        action = control ? &_navigation.nextGroup : &_navigation.next;
    else if (event->key() == Qt::Key_B)
        action = control ? &_navigation.previousGroup : &_navigation.previous;
    if (action && *action) (*action)();
    // Accepting the event keeps it from travelling on to the parent widgets.
    event->accept();  // every other key does nothing here, Escape included
}

void TileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setFont(CreateFont(10, false, std::nullopt));
    const QVariant picture = index.data(TileListWidget::kPictureRole);
    const QPixmap pixmap = picture.value<QPixmap>();
    // This early way out needs its own restore() to balance the save() above.
    if (!picture.isValid() || pixmap.isNull()) {
        painter->restore();
        return;
    }
    const QRect& r = option.rect;
    // The top 16 pixels are kept for the label: a tile of 128 x 94 leaves 128 x 78, and the whole
    // picture is scaled to fill that.
    painter->drawPixmap(QRect(r.left(), r.top() + 16, r.width(), r.height() - 16), pixmap, pixmap.rect());
    painter->setPen(Qt::white);
    // A name wider than the tile is shortened in its middle, where document
    // names of one family differ least, so that it stays over its own tile.
    const QString label = painter->fontMetrics().elidedText(index.data(TileListWidget::kLabelRole).toString(),
                                                            Qt::ElideMiddle, r.width() - 4);
    painter->drawText(r, Qt::AlignHCenter | Qt::AlignTop, label);
    if (index.data(_selectedRole).toBool()) {
        QPen pen(QColor(16, 224, 224), 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        painter->setPen(pen);
        // The outline is drawn last, over picture and label, and without a brush so that it does
        // not fill the tile.
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(r), 5, 5, Qt::AbsoluteSize);
    }
    painter->restore();
}

QString OutlinedButtonStyle(int radius) {
    // A pressed button is usually hovered as well, and of two equally specific rules the later one
    // wins, so the pressed rule has to follow the hover rule.
    return QString("QToolButton { background-color: rgba(0,0,0,0); color: rgb(160,160,160); border-radius: %1px;"
                   " border: 1.5px solid rgb(128,128,128); font: 12px \"Arial\"; margin: 0px; }"
                   "QToolButton:hover { border-color: rgb(192,192,192); color: rgb(192,192,192); }"
                   "QToolButton:pressed { border-color: rgb(32,224,224); color: rgb(32,224,224); }")
        .arg(radius);
}

// The returned pointers own nothing: button, label and layout belong to the column widget, and
// that to `parent`, or to the caller when `parent` is null. Object names derive from `name`, so
// "Grid" gives "GridWidget", "GridLayout", "GridToolButton" and "GridLabel". The label's text is
// left for the caller to set.
GroupColumn MakeGroupColumn(QWidget* parent, const QString& name, const QString& icon, bool ownColours) {
    GroupColumn column{};
    column.widget = new QWidget(parent);
    column.widget->setObjectName(name + "Widget");
    column.widget->setMinimumWidth(80);
    column.layout = new QVBoxLayout(column.widget);
    column.layout->setObjectName(name + "Layout");
    column.layout->setSpacing(0);
    column.layout->setContentsMargins(0, 0, 0, 0);
    auto* button = new ToolButton(column.widget);
    button->setObjectName(name + "ToolButton");
    button->setFixedSize(40, 40);
    button->setIconSize(QSize(32, 32));
    button->setCheckable(true);
    button->setText("...");
    FlatImageButtonBehaviour::StyleOptions options;
    options.imageSize = QSize(28, 28);
    options.image = icon;
    options.checkedImage = icon;
    options.useSourceImage = ownColours;
    // The behaviour is built with the button it serves and then handed over to it, so the options
    // must be complete before this line.
    button->setDrawBehaviour(std::make_unique<FlatImageButtonBehaviour>(button, options));
    column.button = button;
    column.layout->addWidget(button, 0, Qt::AlignHCenter);
    column.label = new QLabel(column.widget);
    column.label->setObjectName(name + "Label");
    column.label->setStyleSheet(kGroupCaptionStyle);
    column.label->setAlignment(Qt::AlignHCenter);
    column.layout->addWidget(column.label, 0, Qt::AlignHCenter);
    return column;
}

}  // namespace vxai
