/*
 * Edits a rectangle that is stored in normalised coordinates and converted to widget pixels only
 * for input and painting. Two points keep the identity of the dragged corners, while the bounds
 * are their sorted minimum and maximum. A left press picks a handle or starts a new rectangle,
 * each drag step then goes to resize or updateInternal, and the release ends the gesture but keeps
 * the result. Pixel conversion depends on the image rectangle, so updateParam has to run before a
 * gesture or a paint can have an effect.
 */
#include "ui/widgets/tools/ResizableRegion.h"

#include "ui/widgets/tools/ToolBase.h"

#include "Util/Assert.h"
#include "Util/Log.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace vxai {

namespace {

// Stands for "no point yet". It has to exceed every real coordinate, so that the first extend
// replaces both bounds.
constexpr float kFar = 1000000.0f;

bool Near(float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; }

}  // namespace

ResizableRegion::ResizableRegion() { reset(); }

// Leaves the minimum above the maximum, which is what isValid reports as no region. The image
// rectangle, the widgets and the gesture state stay.
void ResizableRegion::reset() {
    _boundsMin = _point0 = glm::vec2(kFar, kFar);
    _boundsMax = _point1 = glm::vec2(-kFar, -kFar);
}

// After a reset, adding (0.2, 0.7) and then (0.5, 0.3) gives the bounds (0.2, 0.3) to (0.5, 0.7),
// whatever the order of the points.
void ResizableRegion::extend(glm::vec2 p) {
    _boundsMin = glm::vec2(std::min(_boundsMin.x, p.x), std::min(_boundsMin.y, p.y));
    _boundsMax = glm::vec2(std::max(_boundsMax.x, p.x), std::max(_boundsMax.y, p.y));
}

bool ResizableRegion::registerWidget(QWidget* widget) {
    if (!isRegistered(widget)) _widgets.emplace_back(widget);
    return true;
}

bool ResizableRegion::isRegistered(QWidget* widget) const {
    // The null check comes first because the entry of a deleted widget also reads as null and
    // would match a null argument.
    return widget && std::any_of(_widgets.begin(), _widgets.end(),
                                 [widget](const QPointer<QWidget>& w) { return w.data() == widget; });
}

std::vector<QWidget*> ResizableRegion::widgets() const {
    std::vector<QWidget*> alive;
    for (const auto& w : _widgets)
        if (w) alive.push_back(w.data());
    return alive;
}

void ResizableRegion::updateParam(const std::any& param) {
    const auto* update = std::any_cast<UpdateParam>(&param);
    if (!update) return;
    _params = ImageRect{update->imageTopLeft, update->imageBottomRight};
    // Without points the rectangle keeps its normalised place, so it follows the image when only
    // the position or size of the image in the widget changes.
    if (update->points) {
        reset();
        extend(update->points->first);
        extend(update->points->second);
        _point0 = update->points->first;
        _point1 = update->points->second;
    }
    for (QWidget* w : widgets()) w->update();
}

void ResizableRegion::SetPoints(std::optional<glm::vec2> first, std::optional<glm::vec2> second) {
    // One point alone gives a valid region of zero size; no point at all clears it. Unlike
    // updateParam, this does not repaint the widgets.
    reset();
    if (first) {
        extend(*first);
        _point0 = *first;
    }
    if (second) {
        extend(*second);
        _point1 = *second;
    }
}

std::optional<std::pair<glm::vec2, glm::vec2>> ResizableRegion::getSelectionArea() const {
    if (!isValid() || !_params) return std::nullopt;
    // Points set from outside may lie beyond the image. A box from 1.2 to 1.5 collapses to 1.0 on
    // that axis.
    const glm::vec2 mn(std::clamp(_boundsMin.x, 0.0f, 1.0f), std::clamp(_boundsMin.y, 0.0f, 1.0f));
    const glm::vec2 mx(std::clamp(_boundsMax.x, 0.0f, 1.0f), std::clamp(_boundsMax.y, 0.0f, 1.0f));
    return std::pair{mn, mx};
}

std::optional<glm::vec2> ResizableRegion::getNormalizedPoint(int x, int y) const {
    if (!_params) {
        Log()->warn("No Parameters!");
        return std::nullopt;
    }
    // The corners are inclusive, so their difference spans 0 to 1: with corners at 100 and 300,
    // pixel 150 gives 50 / 200 = 0.25. A drag off the image stops at its edge through the clamp
    // below.
    const glm::vec2 extent = glm::vec2(_params->imageBottomRight - _params->imageTopLeft);
    const glm::vec2 offset = glm::vec2(glm::ivec2(x, y) - _params->imageTopLeft);
    // An image one pixel wide (or tall) maps every point of that axis to 0.
    const float nx = extent.x > 0.0f ? offset.x / extent.x : 0.0f;
    const float ny = extent.y > 0.0f ? offset.y / extent.y : 0.0f;
    return glm::vec2(std::clamp(nx, 0.0f, 1.0f), std::clamp(ny, 0.0f, 1.0f));
}

std::optional<glm::ivec2> ResizableRegion::getPointFromNormalized(glm::vec2 n) const {
    if (!_params) {
        Log()->warn("No Parameters!");
        return std::nullopt;
    }
    const glm::ivec2& a = _params->imageTopLeft;
    const glm::ivec2& b = _params->imageBottomRight;
    const double x = std::lerp(static_cast<double>(a.x), static_cast<double>(b.x), static_cast<double>(n.x));
    const double y = std::lerp(static_cast<double>(a.y), static_cast<double>(b.y), static_cast<double>(n.y));
    // Checked before the casts, because converting a double that does not fit into an int is
    // undefined behaviour.
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e9 || std::fabs(y) > 1e9) return std::nullopt;
    return glm::ivec2(static_cast<int>(x), static_cast<int>(y));
}

ResizableRegion::ResizeType ResizableRegion::getResizeType(int x, int y) const {
    if (!isValid()) return kNone;
    const auto n = getNormalizedPoint(x, y);
    if (!n) return kNone;
    // The tolerance is a share of the image, not a pixel count: with corners 1000 pixels apart,
    // 0.01 reaches 10 pixels to each side.
    const float t = _handleTolerance;
    const float midX = (_boundsMin.x + _boundsMax.x) / 2.0f;
    const float midY = (_boundsMin.y + _boundsMax.y) / 2.0f;
    // Corners are tested before edge midpoints and the left side before the right, so on a tiny
    // box the first match wins: a single point is grabbed as kTopLeft.
    if (Near(n->x, _boundsMin.x, t)) {
        if (Near(n->y, _boundsMin.y, t)) return kTopLeft;
        if (Near(n->y, _boundsMax.y, t)) return kBottomLeft;
        if (Near(n->y, midY, t)) return kLeft;
    }
    if (Near(n->x, _boundsMax.x, t)) {
        if (Near(n->y, _boundsMin.y, t)) return kTopRight;
        if (Near(n->y, _boundsMax.y, t)) return kBottomRight;
        if (Near(n->y, midY, t)) return kRight;
    }
    if (Near(n->x, midX, t)) {
        if (Near(n->y, _boundsMin.y, t)) return kTop;
        if (Near(n->y, _boundsMax.y, t)) return kBottom;
    }
    return kNone;
}

void ResizableRegion::updateCursorShape(ResizeType type, QWidget* widget) {
    if (!widget) return;
    Qt::CursorShape shape = Qt::CrossCursor;
    switch (type) {
    case kBottom:
    case kTop: shape = Qt::SizeVerCursor; break;
    case kLeft:
    case kRight: shape = Qt::SizeHorCursor; break;
    case kBottomLeft:
    case kTopRight: shape = Qt::SizeBDiagCursor; break;
    case kTopLeft:
    case kBottomRight: shape = Qt::SizeFDiagCursor; break;
    default: break;
    }
    widget->setCursor(shape);
}

void ResizableRegion::mouseDown(int x, int y, unsigned buttons, QWidget*) {
    if (buttons != Bits(eMouseButtonBits::Left)) return;
    // Both positions start at the press, so a click without a drag leaves a valid region of zero
    // size.
    _mouseDownPos = _dragPos = glm::ivec2(x, y);
    _resizeType = getResizeType(x, y);
    if (_resizeType == kNone) {
        // The press alone already replaces the old rectangle; without an image rectangle it leaves
        // none.
        updateInternal();
        return;
    }
    // The handles are found on the bounds and the edits treat point0 as the
    // top-left corner: after a flip the points are put back in that order, so
    // that a grabbed edge moves and the opposite one stays.
    _point0 = _boundsMin;
    _point1 = _boundsMax;
}

// Draws a new rectangle from the stored press and drag pixels, starting over each time so that it
// can shrink as well as grow.
void ResizableRegion::updateInternal() {
    reset();
    if (_mouseDownPos) {
        if (const auto n = getNormalizedPoint(*_mouseDownPos)) {
            extend(*n);
            _point0 = *n;
        }
    }
    if (_dragPos) {
        if (const auto n = getNormalizedPoint(*_dragPos)) {
            extend(*n);
            _point1 = *n;
        }
    }
}

void ResizableRegion::mouseDrag(int x, int y, QWidget* widget) {
    // Only a gesture that a left press of this region started edits it.
    if (!_mouseDownPos) return;
    _dragPos = glm::ivec2(x, y);
    if (_resizeType != kNone)
        resize();
    else
        updateInternal();
    updateCursorShape(_resizeType, widget);
    if (widget) widget->update();
}

// Moves only the coordinates that belong to the grabbed handle. With points (0.2, 0.2) and (0.6,
// 0.6), dragging kLeft to 0.8 gives x bounds of 0.6 to 0.8, but point0 keeps the 0.8. The next
// step to 0.3 therefore moves the same edge back and gives 0.3 to 0.6.
void ResizableRegion::resize() {
    if (!isValid() || !_dragPos) return;
    const auto n = getNormalizedPoint(*_dragPos);
    if (!n) return;
    // Worked on as copies, because reset overwrites both points before the new bounds are built.
    glm::vec2 p0 = _point0;
    glm::vec2 p1 = _point1;
    switch (_resizeType) {
    case kBottom: p1.y = n->y; break;
    case kTop: p0.y = n->y; break;
    case kLeft: p0.x = n->x; break;
    case kRight: p1.x = n->x; break;
    case kBottomLeft: p0.x = n->x; p1.y = n->y; break;
    case kTopRight: p1.x = n->x; p0.y = n->y; break;
    case kTopLeft: p0 = *n; break;
    case kBottomRight: p1 = *n; break;
    default: break;
    }
    reset();
    extend(p0);
    extend(p1);
    _point0 = p0;
    _point1 = p1;
}

void ResizableRegion::mouseMove(int x, int y, QWidget* widget) { updateCursorShape(getResizeType(x, y), widget); }

void ResizableRegion::mouseUp(int, int, unsigned, QWidget* widget) {
    // Without a press position mouseDrag does nothing, so the rectangle stays fixed until the next
    // left press.
    _mouseDownPos.reset();
    _dragPos.reset();
    if (widget) {
        widget->setCursor(Qt::CrossCursor);
        widget->update();
    }
}

void ResizableRegion::drawInternal(QWidget* widget) {
    if (!isValid() || !widget) return;
    if (!_params) {
        Log()->warn("No Parameters!");
        return;
    }
    const auto tl = getPointFromNormalized(_boundsMin);
    const auto br = getPointFromNormalized(_boundsMax);
    // With an image rectangle present, a conversion comes back empty only for a non-finite result
    // or one beyond 1e9 in magnitude.
    VXAI_ASSERT(tl && br);
    // Qt lets a widget be painted only during its paint event, so this has to be called from
    // there.
    QPainter painter(widget);
    // A one-pixel outline of (x, y, w, h) covers x..x + w: the frame runs through both corners.
    const QRect frame(tl->x, tl->y, br->x - tl->x, br->y - tl->y);
    // Black goes down first and shows through the gaps of the white dashes, which keeps the frame
    // visible on dark and light images.
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
    painter.drawRect(frame);
    painter.setPen(QPen(Qt::white, 1, Qt::SolidLine));
    painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
    const int midX = (tl->x + br->x) / 2;
    const int midY = (tl->y + br->y) / 2;
    const glm::ivec2 handles[] = {{tl->x, tl->y}, {tl->x, br->y}, {br->x, br->y}, {br->x, tl->y},
                                  {midX, tl->y},  {midX, br->y},  {tl->x, midY},  {br->x, midY}};
    // With the one-pixel outline, a handle covers six pixels per axis, from h - 3 to h + 2.
    for (const glm::ivec2& h : handles) painter.drawRect(QRect(h.x - 3, h.y - 3, 5, 5));
}

}  // namespace vxai
