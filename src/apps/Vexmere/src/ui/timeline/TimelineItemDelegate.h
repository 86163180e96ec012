#pragma once
// The timeline strip's painter and its two right-click menus.
//
// TimelineItemDelegate draws a tile from its item roles (TimelinePanel.h):
// a scene header as a dark rounded bar with its label turned upright, a shot
// as its name over the letter-boxed graded thumbnail, with the selected
// (green) and active (cyan) outlines and the graded, look and versions
// markers. A shot whose record has no picture yet asks the render cache for
// one; until it comes the black placeholder shows.
//
// SceneItemContextMenu and ShotItemContextMenu live for one right click; each
// entry calls one uiactions function. Main thread only.

#include <QItemDelegate>
#include <QMenu>
#include <QString>

namespace vxai {

class AppToUI;
class TimelinePanel;

class TimelineItemDelegate : public QItemDelegate {
public:
    explicit TimelineItemDelegate(TimelinePanel* panel);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TimelinePanel* _panel;
};

class SceneItemContextMenu : public QMenu {
public:
    SceneItemContextMenu(QWidget* parent, const QString& sceneUuid);

private:
    QString _sceneUuid;
};

class ShotItemContextMenu : public QMenu {
public:
    ShotItemContextMenu(QWidget* parent, const QString& shotUuid, const AppToUI* appToUI);

private:
    QString _shotUuid;
};

}  // namespace vxai
