/*
 * Runs two independent rectangle editors, one for each side of a match, and posts the side whose
 * widget received a button release. Mouse and paint calls go to the regions that the widget is
 * registered with, so registerWidgetWithType decides which side reacts. Parameters arrive
 * type-erased, for both sides at once or for one, and are handed on to the regions. The posted box
 * is a widened copy, so the regions themselves keep what the user drew.
 */
#include "ui/widgets/tools/MatchRegionSelection.h"

#include "app-context/events/GradingEvents.h"

#include "Core/ConcurrencyServices.h"
#include "Util/Log.h"

#include <algorithm>

namespace vxai {

namespace {

std::pair<float, float> Pair(glm::vec2 v) { return {v.x, v.y}; }

// One axis of a posted box: a zero extent grows to the minimum, inside [0, 1].
void GrowAxis(float& lo, float& hi) {
    // An extent above zero stays as it is, even below the minimum. A click at 0.5 becomes 0.5 to
    // 0.51; at 1.0 the box would leave the image, so it becomes 0.99 to 1.0.
    if (hi > lo) return;
    hi = lo + MatchRegionSelection::kMinimumExtent;
    if (hi > 1.0f) {
        hi = 1.0f;
        lo = 1.0f - MatchRegionSelection::kMinimumExtent;
    }
}

}  // namespace

MatchRegionSelection::MatchRegionSelection() : ToolBase(GetToolName()) {
    // Both entries are made here and none is added or removed later, so the loops below can
    // dereference each pointer unchecked.
    _regions[kShot] = std::make_unique<ResizableRegion>();
    _regions[kReference] = std::make_unique<ResizableRegion>();
}

bool MatchRegionSelection::registerWidgetWithType(QWidget* widget, MatchRegionType type) {
    ToolBase::registerWidget(widget);
    auto it = _regions.find(type);
    if (it != _regions.end()) it->second->registerWidget(widget);
    return true;
}

const ResizableRegion* MatchRegionSelection::region(MatchRegionType type) const {
    // A lookup with find, because operator[] would insert a null region for an unknown type.
    auto it = _regions.find(type);
    return it == _regions.end() ? nullptr : it->second.get();
}

void MatchRegionSelection::SetPoints(MatchRegionType type, std::optional<glm::vec2> first,
                                     std::optional<glm::vec2> second) {
    auto it = _regions.find(type);
    if (it != _regions.end()) it->second->SetPoints(first, second);
}

std::pair<glm::vec2, glm::vec2> MatchRegionSelection::PostedArea(glm::vec2 mn, glm::vec2 mx) {
    GrowAxis(mn.x, mx.x);
    GrowAxis(mn.y, mx.y);
    return {mn, mx};
}

void MatchRegionSelection::applyToolWithType(MatchRegionType type) {
    const ResizableRegion* r = region(type);
    const auto area = r ? r->getSelectionArea() : std::nullopt;
    if (!area) {
        Log()->error("Invalid Selection Area in{}", "applyToolWithType");
        return;
    }
    // Only the message carries the grown box; a clicked region stays a single point until new
    // parameters or points reach it.
    const auto [mn, mx] = PostedArea(area->first, area->second);
    const uievent::RegionCorners corners{Pair(mn), Pair(mx)};
    if (type == kShot)
        SendToAppAsync(Message{Target_App, uievent::MatchingRegionShotChanged{corners}}, 0);
    else
        SendToAppAsync(Message{Target_App, uievent::MatchingRegionRefChanged{corners}}, 0);
}

bool MatchRegionSelection::applyAll(const std::any& params) {
    // The pointer form of any_cast gives null for another type instead of throwing; the false
    // result then keeps activate from posting.
    const auto* all = std::any_cast<MatchRegionUpdateParam>(&params);
    if (!all) return false;
    for (const auto& [type, param] : all->params) {
        auto it = _regions.find(type);
        if (it != _regions.end()) it->second->updateParam(std::any(param));
    }
    return true;
}

void MatchRegionSelection::activate(const std::any& params, bool notify) {
    setCursorOnWidgets(Qt::CrossCursor, false);
    // The regions are updated whatever notify says, because applyAll is evaluated first. With
    // parameters of another type the cursor still changes, but nothing is posted.
    if (applyAll(params) && notify)
        SendToAppAsync(Message{Target_App, uievent::MatchingRegionEnabled{true}}, 0);
}

void MatchRegionSelection::updateParam(const std::any& param) {
    applyAll(param);
    // An std::any holds one type, so at most one of the two parameter forms takes effect in a
    // call.
    if (const auto* one = std::any_cast<SubToolUpdateParam>(&param)) {
        auto it = _regions.find(one->type);
        if (it != _regions.end()) it->second->updateParam(std::any(one->param));
    }
}

void MatchRegionSelection::deActivate(bool notify) {
    for (auto& [type, r] : _regions) r->deActivate();
    setCursorOnWidgets(Qt::ArrowCursor, true);
    if (notify) SendToAppAsync(Message{Target_App, uievent::MatchingRegionEnabled{false}}, 0);
}

void MatchRegionSelection::mouseDown(int x, int y, unsigned buttons, QWidget* widget) {
    ToolBase::mouseDown(x, y, buttons, widget);
    for (auto& [type, r] : _regions)
        if (r->isRegistered(widget)) r->mouseDown(x, y, buttons, widget);
}

void MatchRegionSelection::mouseMove(int x, int y, QWidget* widget) {
    ToolBase::mouseMove(x, y, widget);
    // Without the left button held, a move is only a hover that picks the cursor and leaves the
    // rectangle alone.
    const bool dragging = isMouseButtonDown(eMouseButtonBits::Left, widget);
    for (auto& [type, r] : _regions) {
        if (!r->isRegistered(widget)) continue;
        if (dragging)
            r->mouseDrag(x, y, widget);
        else
            r->mouseMove(x, y, widget);
    }
}

void MatchRegionSelection::mouseUp(int x, int y, unsigned buttons, QWidget* widget) {
    ToolBase::mouseUp(x, y, buttons, widget);
    for (auto& [type, r] : _regions) {
        if (!r->isRegistered(widget)) continue;
        // Runs for a release of any button, so a right click posts the existing box again, or logs
        // the error when there is none.
        applyToolWithType(type);
        r->mouseUp(x, y, buttons, widget);
    }
}

void MatchRegionSelection::mouseLeave(QWidget* widget) { ToolBase::mouseLeave(widget); }

void MatchRegionSelection::drawInternal(QWidget* widget) {
    for (auto& [type, r] : _regions)
        if (r->isRegistered(widget)) r->drawInternal(widget);
}

}  // namespace vxai
