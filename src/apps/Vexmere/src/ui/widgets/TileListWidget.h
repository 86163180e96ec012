#pragma once
// The strip of preview tiles that both tile popups (the look-building
// variation popup and the colour-tune popup) show: one row of 128 x 94 tiles,
// each a picture under a caption, scrolled horizontally. The "selected" tile
// (the one in force, outlined in cyan) is a value kept in each item, not Qt's
// selection. Presses on tiles are reported as signals and never reach Qt's
// item handling; N, B, Ctrl+N and Ctrl+B call the navigation functions the
// list was made with, and every other key is swallowed. The two lists differ
// only in the item-data roles that hold each tile's state.
//
// Main thread only.

#include <QItemDelegate>
#include <QListWidget>
#include <QPixmap>
#include <QString>

#include <functional>

class QKeyEvent;
class QLabel;
class QMouseEvent;
class QPainter;
class QToolButton;
class QVBoxLayout;

namespace vxai {

class CPUImage;

class TileListWidget : public QListWidget {
    Q_OBJECT
public:
    // Item-data roles; the picture is always Qt::UserRole + 1 and the label +2.
    struct Roles {
        int selected;
        int index;
    };
    static constexpr int kPictureRole = Qt::UserRole + 1;
    static constexpr int kLabelRole = Qt::UserRole + 2;
    // What N, B, Ctrl+N and Ctrl+B do.
    struct Navigation {
        std::function<void()> next;
        std::function<void()> previous;
        std::function<void()> nextGroup;
        std::function<void()> previousGroup;
    };

    TileListWidget(Roles roles, Navigation navigation, QItemDelegate* delegate, QWidget* parent);

    const Roles& roles() const { return _roles; }
    // Marks the tile whose stored index is `index` (no tile for an index
    // nobody has) and scrolls to it: to the centre, or just into view.
    void selectItem(int index, bool centre);
    // The row of the first marked tile, or -1.
    int indexOfSelectedItem() const;
    // The stored index of a row's tile, or -1 for a row that does not exist.
    int tileIndexOfRow(int row) const;
    // Puts the picture into the tile at `row`; a row that does not exist is ignored.
    void setTilePicture(int row, const CPUImage& image);

    // A black one-bit 480 x 270 picture: the tile before its render arrives.
    static QPixmap Placeholder();

signals:
    void lmbItemClicked(QListWidgetItem* item, const QPoint& pos);
    void rmbItemClicked(QListWidgetItem* item, const QPoint& pos);

protected:
    // A new tile: size hint, placeholder, label, not selected, index.
    QListWidgetItem* appendTile(int index, const QString& label);
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Roles _roles;
    Navigation _navigation;
};

// Paints one tile: the picture under a 16-pixel caption band, the caption in
// white, and the cyan outline when the tile is marked. Nothing at all without
// a picture.
class TileDelegate : public QItemDelegate {
    Q_OBJECT
public:
    TileDelegate(int selectedRole, QObject* parent) : QItemDelegate(parent), _selectedRole(selectedRole) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int _selectedRole;
};

// The parts the two tile popups share.
// The outlined text buttons of the popups and dialogs (Apply, Cancel,
// Import, ...): transparent, grey outline and text, lighter when hovered,
// cyan when pressed; 12 px Arial; corners of `radius` pixels.
QString OutlinedButtonStyle(int radius);
// The caption under a group button.
inline constexpr const char* kGroupCaptionStyle =
    "QLabel { font: 12px \"Arial\"; color: rgb(224,224,224); background: none; }";

// One group column: a checkable 40 x 40 painted button ("...", the icon drawn
// 28 x 28 by a flat-image painter; `ownColours` keeps the icon's colours)
// centred above its caption. The widget is named `name` + "Widget", the
// button `name` + "ToolButton", the caption `name` + "Label".
struct GroupColumn {
    QWidget* widget;
    QVBoxLayout* layout;
    QToolButton* button;
    QLabel* label;
};
GroupColumn MakeGroupColumn(QWidget* parent, const QString& name, const QString& icon, bool ownColours);

}  // namespace vxai
