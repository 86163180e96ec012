/*
 * Paints one colour wheel and turns left-button drags on it into ColorWheelChanged events.
 * resizeEvent derives the rectangles that both painting and hit testing use, so the two stay
 * aligned at every size. A press picks the drag mode and saves the starting value, moves post new
 * values computed from that start, and the release ends the drag. The picture changes when the
 * record does and refresh is called, not directly from the mouse.
 */
#include "ui/grading/ColorWheelWidget.h"

#include "ui/widgets/Resources.h"
#include "ui/widgets/UITools.h"

#include "app-context/grading/App_Grading.h"
#include "app-context/grading/ColorTuneConfig.h"

#include "Core/ConcurrencyServices.h"
#include "Util/Assert.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <numbers>

namespace vxai {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

QPen WhitePen(int alpha, double width) {
    return QPen(QBrush(QColor(255, 255, 255, alpha)), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// Integer centre of the pixels: QRect::right is left + width - 1, so a rectangle from 0 with width
// 100 gives (0 + 99) / 2 = 49, not 49.5.
QPointF Centre(const QRect& r) { return QPointF((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2); }

void DrawMarker(QPainter& p, const QPointF& at) {
    p.setPen(WhitePen(192, 1.0));
    p.setBrush(QColor(255, 255, 255, 32));
    p.drawEllipse(QRectF(at - QPointF(12, 12), QSizeF(24, 24)));
}

glm::vec2 PositionOf(const ColorWheelWidget::Record& r) { return ColorWheel(r.color).getXY(); }

}  // namespace

// The resources are ensured before the image is loaded from them. The artwork is stretched to a
// square so that the wheel is round and one radius serves both axes.
ColorWheelWidget::ColorWheelWidget(QWidget* parent) : MouseInteractionWidget(parent) {
    EnsureUiResources();
    _colorWheelImg = QImage(kColorWheelArt);
    VXAI_ASSERT(!_colorWheelImg.isNull());
    const int side = std::max(_colorWheelImg.width(), _colorWheelImg.height());
    _colorWheelImg = _colorWheelImg.scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QRect ColorWheelWidget::rectForDrawingArc() const { return AdjustedRect(_drawRect, 4); }

// Maps 0 to 205 degrees and 1 to 120 degrees, so 0.5 lands at 162.5. The sine is subtracted
// because Qt's y axis points down.
QPointF ColorWheelWidget::normalizedMasterToQt(float m) const {
    const QRect arc = rectForDrawingArc();
    const double a = (205.0 - 85.0 * m) * kDeg;
    const double radius = GetRadius(arc);
    const QPointF c = Centre(arc);
    return {c.x() + radius * std::cos(a), c.y() - radius * std::sin(a)};
}

// A vector of length 1 lands at 90% of the puck area's radius, with y flipped for the screen.
QPointF ColorWheelWidget::normalizedXYToQt(const glm::vec2& xy) const {
    const QPointF c = Centre(_puckArea);
    const double radius = GetRadius(_puckArea);
    return {c.x() + 0.9 * radius * xy.x, c.y() - 0.9 * radius * xy.y};
}

// Each rectangle depends on the one before it, so the order matters: the image is scaled to the
// inset area, centred in the widget, and the puck area is then cut from the centred result.
void ColorWheelWidget::resizeEvent(QResizeEvent* event) {
    _widgetRect = QRect(0, 0, width(), height());
    _imageArea = AdjustedRect(_widgetRect, kMargin);
    _scaledImg = _colorWheelImg.scaled(_imageArea.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    _imageRect = _scaledImg.rect();
    _drawRect = GetCenteredImageRectangle(_widgetRect, _imageRect);
    _puckArea = AdjustedRect(_drawRect, RoundHalfAway(kPuckInsetRatio * GetRadius(_drawRect)));
    MouseInteractionWidget::resizeEvent(event);
}

void ColorWheelWidget::refresh() {
    if (!_wheel) return;
    const Shown now{_wheel->color, _wheel->master};
    // Bitwise, so that a NaN component compares equal to itself.
    if (_shown && std::memcmp(&*_shown, &now, sizeof now) == 0) return;
    // Recorded before the paint happens, so further calls with the same record do not ask for
    // another one.
    _shown = now;
    update();
}

void ColorWheelWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(_drawRect.topLeft(), _scaledImg);
    if (!_wheel) return;
    // Paints that Qt starts itself are recorded too, so a later refresh compares with what is
    // really on screen.
    _shown = Shown{_wheel->color, _wheel->master};
    const float m = _wheel->master;
    const QRect arc = rectForDrawingArc();
    p.setPen(WhitePen(32, 1.0));
    // drawArc counts in sixteenths of a degree: 1920 is 120 degrees and 1360 is 85, so the track
    // ends at 205.
    p.drawArc(arc, 1920, 1360);
    // The value arc grows from the 205 degree end (3280) back to the handle. For m = 0.5, e is 680
    // and the arc starts at 2600, which is 162.5 degrees, where normalizedMasterToQt puts the
    // handle.
    const int e = RoundHalfAway(m * 85.0 * 16.0);
    p.setPen(WhitePen(255, 3.0));
    p.drawArc(arc, 3280 - e, e);

    const QRect dots = AdjustedRect(arc, -16);
    const double radius = GetRadius(dots);
    const QPointF c = Centre(dots);
    // The 48 dots start at 120 degrees and step by 85/48 of a degree, so the last lies near 203.2.
    // Their alpha rises from 32 to 189 towards the low end of the track.
    for (int i = 0; i < 48; ++i) {
        const double a = 2.0943952 + i * 0.030906871;
        p.setPen(WhitePen(RoundHalfAway(32 + i * 10.0 / 3.0), 2.0));
        p.drawPoint(QPointF(c.x() + radius * std::cos(a), c.y() - radius * std::sin(a)));
    }
    DrawMarker(p, normalizedMasterToQt(m));
    DrawMarker(p, normalizedXYToQt(PositionOf(*_wheel)));
}

void ColorWheelWidget::mousePressEvent(QMouseEvent* event) {
    MouseInteractionWidget::mousePressEvent(event);
    // A press during a drag is ignored, so the saved starting value is not replaced halfway.
    if (event->button() != Qt::LeftButton || !_wheel || _dragMode != 0) return;
    const QPointF c = Centre(_puckArea);
    const double dx = event->position().x() - c.x(), dy = event->position().y() - c.y();
    const double d = std::hypot(dx, dy);
    const double radius = GetRadius(_puckArea);
    const double a = std::atan2(dy, dx) / kDeg;
    // atan2 works with y down; this turns its result into counter-clockwise degrees from 0 up to
    // 360. A point up and left, dx = dy = -10, gives -135 and so 135, which is on the track; down
    // and left gives 225, which is not.
    const double angle = a > 0 ? 360.0 - a : -a;
    // A press anywhere inside the puck area starts a position drag, not just one on the puck. The
    // master takes the band of kMargin pixels outside it, within the track's angles.
    if (d < radius) {
        _dragMode = 1;
        _positionAtPress = PositionOf(*_wheel);
    } else if (d < radius + kMargin && angle >= 120.0 && angle <= 205.0) {
        _dragMode = 2;
        _masterAtPress = _wheel->master;
    } else {
        return;
    }
    setCursor(Qt::BlankCursor);
    emit mousePressed();
}

void ColorWheelWidget::mouseMoveEvent(QMouseEvent* event) {
    MouseInteractionWidget::mouseMoveEvent(event);
    if (_dragMode == 0 || !_wheelId) return;
    const QPoint d = mouseDelta();
    // Both values start from the current record, and just the dragged one is replaced. _wheel
    // needs no check here, since a drag cannot start without it.
    uievent::ColorWheelChanged change{*_wheelId, _wheel->master, PositionOf(*_wheel)};
    if (_dragMode == 1) {
        // The value is the one saved at the press plus the scaled delta, so rounding does not
        // build up from move to move. A delta of (100, -40) adds (0.05, 0.02); for the master, a y
        // of -100 adds 0.05. No limit is applied here.
        change.position = _positionAtPress + kPositionSensitivity * glm::vec2(d.x(), -d.y());
    } else {
        change.master = _masterAtPress - kMasterSensitivity * static_cast<float>(d.y());
    }
    SendToAppAsync(Message{Target_Grading, change}, 0);
}

void ColorWheelWidget::mouseReleaseEvent(QMouseEvent* event) {
    MouseInteractionWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const bool wasDragging = _dragMode != 0;
    _dragMode = 0;
    setCursor(Qt::ArrowCursor);
    // Emitted just for a release that ends a drag, so it pairs with mousePressed. The mode is
    // already 0 when the listeners run.
    if (wasDragging) emit mouseReleased();
}

}  // namespace vxai
