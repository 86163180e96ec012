#pragma once
// The surface of the reference side of the match-region tool: a transparent
// child that the match reference panel keeps over itself (a child rather than
// a translucent top-level window, which would need a compositor). Its paint
// is an almost invisible fill, so that it receives the mouse everywhere, and
// then the active tool's frame. It knows where the letterboxed reference lies
// inside it (the image rectangle; the whole overlay while there is none), and
// hands that rectangle to the active tool and, through
// referenceRegionToolParamFn, to whoever activates the match-region tool.
// Main thread only.

#include "ui/widgets/tools/ToolWidget.h"

#include "Util/Observer.h"

#include <glm/vec2.hpp>

#include <QRect>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vxai {

class ReferenceOverlay final : public ToolWidget {
public:
    explicit ReferenceOverlay(QWidget* parent);
    ~ReferenceOverlay() override;

    // Binds referenceRegionToolParamFn and registers with "Match Region
    // Selection" as its reference surface (a missing tool is fatal).
    void initialize(const AppToUI* appToUi) override;
    // Posts the image rectangle to the active tool as the reference side's.
    void updateMatchRegionToolParam();

    void setImageRect(const std::optional<QRect>& rect) { _imageRect = rect; }
    const std::optional<QRect>& imageRect() const { return _imageRect; }
    // The image's corner pixels inside the overlay.
    std::pair<glm::ivec2, glm::ivec2> imageCorners() const;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::unique_ptr<Subscription>> _subscriptions;
    std::optional<QRect> _imageRect;
};

}  // namespace vxai
