#pragma once
// The rectangle editor of the selection tools: a rectangle in normalised image
// coordinates ((0, 0) the image's top-left pixel, (1, 1) its bottom-right
// pixel, y downward) that the user draws by a left drag over the image shown
// in a widget, resizes by eight handles (corners and edge midpoints, each
// grabbed within `handleTolerance` per axis) and that is painted as a black
// and white dashed frame with square handles. The widget tells the region
// where the image lies with every parameter update (UpdateParam). Dragging a
// handle past the opposite side flips the rectangle; the bounds are always
// the minimum and maximum of the two points. Main thread only.

#include <glm/vec2.hpp>

#include <QPointer>
#include <QWidget>

#include <any>
#include <optional>
#include <utility>
#include <vector>

namespace vxai {

class ResizableRegion {
public:
    // The handle a press grabbed (0: none, a new rectangle is drawn).
    enum ResizeType : int {
        kNone = 0,
        kBottom = 1,
        kTop = 2,
        kLeft = 3,
        kRight = 4,
        kBottomLeft = 5,
        kTopRight = 6,
        kTopLeft = 7,
        kBottomRight = 8,
    };

    // The image rectangle in widget pixels (inclusive corners) and, when
    // given, two opposite corners of the region, normalised.
    struct UpdateParam {
        glm::ivec2 imageTopLeft{0, 0};
        glm::ivec2 imageBottomRight{0, 0};
        std::optional<std::pair<glm::vec2, glm::vec2>> points;
    };
    struct ImageRect {
        glm::ivec2 imageTopLeft{0, 0};
        glm::ivec2 imageBottomRight{0, 0};
    };

    ResizableRegion();

    // Appends the widget unless present; true.
    bool registerWidget(QWidget* widget);
    bool isRegistered(QWidget* widget) const;
    // The widgets that still exist, in registration order.
    std::vector<QWidget*> widgets() const;

    // Accepts an UpdateParam (anything else is ignored); every widget repaints.
    void updateParam(const std::any& param);
    void SetPoints(std::optional<glm::vec2> first, std::optional<glm::vec2> second);
    // The bounds clamped to [0, 1]; empty for an invalid region or one without an image rectangle.
    std::optional<std::pair<glm::vec2, glm::vec2>> getSelectionArea() const;
    const std::optional<ImageRect>& getParams() const { return _params; }
    void deActivate() { reset(); }

    bool isValid() const { return _boundsMax.x >= _boundsMin.x && _boundsMax.y >= _boundsMin.y; }
    glm::vec2 boundsMin() const { return _boundsMin; }
    glm::vec2 boundsMax() const { return _boundsMax; }
    glm::vec2 point0() const { return _point0; }
    glm::vec2 point1() const { return _point1; }
    float handleTolerance() const { return _handleTolerance; }

    // Widget pixel to normalised (clamped to [0, 1]) and back (truncated);
    // both log "No Parameters!" and give nothing without an image rectangle.
    std::optional<glm::vec2> getNormalizedPoint(int x, int y) const;
    std::optional<glm::vec2> getNormalizedPoint(glm::ivec2 p) const { return getNormalizedPoint(p.x, p.y); }
    std::optional<glm::ivec2> getPointFromNormalized(glm::vec2 n) const;

    ResizeType getResizeType(int x, int y) const;
    static void updateCursorShape(ResizeType type, QWidget* widget);

    // The gesture: only the left button alone starts one.
    void mouseDown(int x, int y, unsigned buttons, QWidget* widget);
    void mouseMove(int x, int y, QWidget* widget);  // hover: the cursor of the handle under the pointer
    void mouseDrag(int x, int y, QWidget* widget);
    void mouseUp(int x, int y, unsigned buttons, QWidget* widget);
    void mouseLeave(QWidget*) {}
    void resize();
    void updateInternal();
    void drawInternal(QWidget* widget);

private:
    void reset();
    void extend(glm::vec2 p);

    glm::vec2 _boundsMin{};
    glm::vec2 _boundsMax{};
    glm::vec2 _point0{};
    glm::vec2 _point1{};
    std::optional<ImageRect> _params;
    float _handleTolerance = 0.01f;
    std::optional<glm::ivec2> _mouseDownPos;
    std::optional<glm::ivec2> _dragPos;
    ResizeType _resizeType = kNone;
    std::vector<QPointer<QWidget>> _widgets;
};

}  // namespace vxai
