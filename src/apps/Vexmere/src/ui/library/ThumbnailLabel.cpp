/*
 * Two labels with custom painting: one draws a pixmap with rounded corners and turns mouse input
 * into signals, the other draws up to two small icons over its normal content.
 */
#include "ui/library/ThumbnailLabel.h"

#include "ui/widgets/UITools.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vxai {

ThumbnailLabel::ThumbnailLabel(bool clickable, QWidget* parent) : QLabel(parent), _clickable(clickable) {}

void ThumbnailLabel::paintEvent(QPaintEvent* event) {
    // The base class paints first, so the pixmap lies on top; with a null pixmap only the plain
    // label shows.
    QLabel::paintEvent(event);
    if (_pixmap.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect target = GetCenteredImageRectangle(rect(), _pixmap.rect());
    QPainterPath clip;
    // The radius is 8 pixels at any thumbnail size.
    clip.addRoundedRect(QRectF(target), 8, 8, Qt::AbsoluteSize);
    painter.setClipPath(clip, Qt::ReplaceClip);
    painter.drawPixmap(target, _pixmap);
}

void ThumbnailLabel::mousePressEvent(QMouseEvent* event) {
    if (!_clickable) {
        QLabel::mousePressEvent(event);
        return;
    }
    if (event->button() == Qt::RightButton) {
        emit contextMenuRequested(event->globalPosition());
    } else if (event->button() == Qt::LeftButton) {
        emit labelClicked(event->modifiers().testFlag(Qt::ControlModifier),
                          event->modifiers().testFlag(Qt::ShiftModifier));
    }
}

// Qt delivers a normal press before the double click, so labelClicked has already been emitted
// once when labelDblClicked follows.
void ThumbnailLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!_clickable) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    if (event->button() == Qt::LeftButton) emit labelDblClicked();
}

IconOverlayLabel::IconOverlayLabel(QWidget* parent) : QLabel(parent) {}

void IconOverlayLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    // Both icons are loaded at the first paint and shared by all instances.
    static const QImage graded = CreateImageFromResource(":/assets/Png/matching/Graded.png", QSize(16, 16));
    static const QImage lookParams =
        CreateImageFromResource(":/assets/Png/LUT_ActiveArtboard 1_2rgbx.png", QSize(16, 16));
    QPainter painter(this);
    // Each icon has a fixed place: at width 100 they start at x = 79 and x = 59, leaving a 4 pixel
    // gap. Hiding one does not move the other.
    if (_showGraded) painter.drawImage(QRect(width() - 21, 0, 16, 16), graded);
    if (_showLookParams) painter.drawImage(QRect(width() - 41, 0, 16, 16), lookParams);
}

}  // namespace vxai
