/*
 * Turns mouse gestures on the registered widgets into one exposure request. ToolBase gets each
 * mouse event first, then a single ResizableRegion edits and keeps the rectangle; this code adds
 * the exposure value and grows a click to a small square. A button release and a changed exposure
 * both end in applyTool, which posts the area to the player. The region needs an image rectangle
 * from updateParam before an area exists.
 */
#include "ui/widgets/tools/ExposureSelection.h"

#include "app-context/events/GradingEvents.h"
#include "app-context/player/PlayerEvents.h"

#include "Core/ConcurrencyServices.h"
#include "Util/Log.h"

namespace vxai {

ExposureSelection::ExposureSelection() : ToolBase(GetToolName()) {}

void ExposureSelection::activate(const std::any& params, bool notify) {
    setCursorOnWidgets(Qt::CrossCursor, false);
    updateParam(params);
    if (notify) SendToAppAsync(Message{Target_App, uievent::MediaPlayerExposureEnabled{true}}, 0);
}

void ExposureSelection::deActivate(bool notify) {
    // Clears the rectangle but keeps the image rectangle and the registered widgets, so
    // getSelectionArea stays empty until points are set or drawn again.
    _region.deActivate();
    setCursorOnWidgets(Qt::ArrowCursor, true);
    if (notify) SendToAppAsync(Message{Target_App, uievent::MediaPlayerExposureEnabled{false}}, 0);
}

void ExposureSelection::updateParam(const std::any& param) {
    const auto* update = std::any_cast<ExposureUpdateParam>(&param);
    if (!update) return;
    // Decided before the update, because it compares with the old exposure and asks whether a
    // region was already set. The first update with an image rectangle therefore stores its
    // exposure without posting it.
    const bool changed = update->exposure != _exposure && _region.isValid() && _region.getParams().has_value();
    _region.updateParam(std::any(update->region));
    _exposure = update->exposure;
    if (changed) applyTool();
}

std::optional<std::pair<glm::vec2, glm::vec2>> ExposureSelection::getSelectionArea() const {
    auto area = _region.getSelectionArea();
    if (!area) return std::nullopt;
    auto& [mn, mx] = *area;
    if (mn == mx) {
        // A click without a drag: a small square of widget pixels around it.
        const auto& image = *_region.getParams();
        // Half of 15 pixels is 7.5: with image corners 750 pixels apart, a click at 0.5 becomes
        // 0.49 to 0.51. Only the returned copy grows; the region keeps its point.
        const glm::vec2 extent = glm::vec2(image.imageBottomRight - image.imageTopLeft);
        const float half = static_cast<float>(_minSelectionSize) * 0.5f;
        const glm::vec2 o(extent.x > 0.0f ? half / extent.x : 0.0f, extent.y > 0.0f ? half / extent.y : 0.0f);
        mn -= o;
        mx += o;
    }
    return area;
}

void ExposureSelection::applyTool() {
    const auto area = getSelectionArea();
    if (!area) return;
    const auto& [mn, mx] = *area;
    // A drag along one axis has a zero extent on the other, which is not grown above, so it is
    // dropped here.
    if (!(mx.x > mn.x && mx.y > mn.y)) {
        Log()->info("Invalid parameters for exposure params -- ignoring -- ");
        return;
    }
    uievent::MediaPlayerExposureChanged request;
    request.params.enabled = true;
    request.params.selectionMin = mn;
    request.params.selectionMax = mx;
    request.params.exposureValue = _exposure;
    request.apply = true;
    SendToAppAsync(Message{Target_Player, std::move(request)}, 0);
}

bool ExposureSelection::registerWidget(QWidget* widget) {
    ToolBase::registerWidget(widget);
    _region.registerWidget(widget);
    return true;
}

void ExposureSelection::mouseDown(int x, int y, unsigned buttons, QWidget* widget) {
    ToolBase::mouseDown(x, y, buttons, widget);
    if (_region.isRegistered(widget)) _region.mouseDown(x, y, buttons, widget);
}

void ExposureSelection::mouseMove(int x, int y, QWidget* widget) {
    ToolBase::mouseMove(x, y, widget);
    if (!_region.isRegistered(widget)) return;
    if (isMouseButtonDown(eMouseButtonBits::Left, widget))
        _region.mouseDrag(x, y, widget);
    else
        _region.mouseMove(x, y, widget);
}

void ExposureSelection::mouseUp(int x, int y, unsigned buttons, QWidget* widget) {
    ToolBase::mouseUp(x, y, buttons, widget);
    if (!_region.isRegistered(widget)) return;
    // The area comes from the last press or drag; the release position is not used.
    applyTool();
    _region.mouseUp(x, y, buttons, widget);
}

void ExposureSelection::mouseLeave(QWidget* widget) { ToolBase::mouseLeave(widget); }

void ExposureSelection::drawInternal(QWidget* widget) {
    if (_region.isRegistered(widget)) _region.drawInternal(widget);
}

}  // namespace vxai
