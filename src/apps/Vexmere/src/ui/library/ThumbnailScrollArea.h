#pragma once
// A scroll area for panels that lay out many thumbnails in a grid and load or
// paint only what is on screen. It tells its owner that its width changed (lay
// the grid out again) and which rectangle of the content is visible (load the
// thumbnails in view). On a resize it does not update its scroll bars itself:
// the owner lays its content out again on scrollAreaResized. Main thread only.

#include <QRect>
#include <QScrollArea>

namespace vxai {

class ThumbnailScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit ThumbnailScrollArea(QWidget* parent = nullptr);

    // (horizontal value, vertical value) with the area's own width and height.
    QRect getVisibleRect() const;
    // Stores and announces `rect` when it differs from the stored one.
    void setVisibleRect(const QRect& rect);

signals:
    void scrollAreaResized();
    void visibleRectChanged(const QRect& rect);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateVisibleRect();

    QRect _visibleRect;
    int _lastWidth = -1;
};

}  // namespace vxai
