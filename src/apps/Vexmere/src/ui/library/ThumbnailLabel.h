#pragma once
// The two labels of the library tiles: ThumbnailLabel paints an image with
// rounded corners and, when clickable, reports clicks, double-clicks and
// context-menu requests; IconOverlayLabel paints the reference tile's badges
// (graded, look parameters) at its right end. Main thread only.

#include <QLabel>
#include <QPixmap>
#include <QPointF>

namespace vxai {

class ThumbnailLabel : public QLabel {
    Q_OBJECT
public:
    ThumbnailLabel(bool clickable, QWidget* parent);

    QPixmap _pixmap;  // painted over the label's own (transparent, space-reserving) pixmap

signals:
    void labelClicked(bool ctrlHeld, bool shiftHeld);
    void labelDblClicked();
    void contextMenuRequested(QPointF globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool _clickable;
};

class IconOverlayLabel : public QLabel {
    Q_OBJECT
public:
    explicit IconOverlayLabel(QWidget* parent);

    bool _showGraded = false;
    bool _showLookParams = false;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vxai
