/*
 * Lays an almost transparent, mouse-catching surface over the reference picture and reports the
 * picture's corners to the match-region tool. imageCorners feeds both routes: the channel bound in
 * initialize answers with the corners on request, and updateMatchRegionToolParam posts them when
 * the overlay is resized or its panel asks.
 */
#include "ui/match/ReferenceOverlay.h"

#include "app-context/events/GradingEvents.h"
#include "app-context/facade/AppToUI.h"
#include "ui/widgets/tools/MatchRegionSelection.h"
#include "ui/widgets/tools/ToolManager.h"

#include "Core/ConcurrencyServices.h"
#include "Util/Assert.h"

#include <QPainter>

namespace vxai {

ReferenceOverlay::ReferenceOverlay(QWidget* parent) : ToolWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet("border-width: 0px");
}

ReferenceOverlay::~ReferenceOverlay() {
    while (!_subscriptions.empty()) _subscriptions.pop_back();
}

void ReferenceOverlay::initialize(const AppToUI* appToUi) {
    // The base call comes first: the rest of the method dereferences _appToUI and _manager.
    ToolWidget::initialize(appToUi);
    _subscriptions.push_back(_appToUI->referenceRegionToolParamFn.bind(
        [this](std::optional<glm::vec2> first, std::optional<glm::vec2> second) -> std::any {
            const auto [topLeft, bottomRight] = imageCorners();
            ResizableRegion::UpdateParam param{topLeft, bottomRight, std::nullopt};
            // One point alone is ignored and leaves `points` unset.
            if (first && second) param.points = std::pair{*first, *second};
            return std::any(param);
        }));
    auto* matchRegionTool = dynamic_cast<MatchRegionSelection*>(_manager->getTool(MatchRegionSelection::GetToolName()));
    VXAI_ASSERT(matchRegionTool);
    const bool succeed = matchRegionTool->registerWidgetWithType(this, MatchRegionSelection::kReference);
    VXAI_ASSERT(succeed);
}

std::pair<glm::ivec2, glm::ivec2> ReferenceOverlay::imageCorners() const {
    if (_imageRect)
        return {{_imageRect->left(), _imageRect->top()}, {_imageRect->right(), _imageRect->bottom()}};
    // Both corners are inclusive, as QRect::right() is left + width - 1: an 800 x 600 overlay with
    // no picture gives (0, 0) to (799, 599).
    return {{0, 0}, {width() - 1, height() - 1}};
}

void ReferenceOverlay::updateMatchRegionToolParam() {
    const auto [topLeft, bottomRight] = imageCorners();
    MatchRegionSelection::SubToolUpdateParam side{MatchRegionSelection::kReference,
                                                  {topLeft, bottomRight, std::nullopt}};
    SendToAppAsync(Message{Target_App, uievent::UpdateActiveToolParam{std::any(side)}}, 0);
}

void ReferenceOverlay::mouseMoveEvent(QMouseEvent* event) {
    ToolWidget::mouseMoveEvent(event);
    update();
}

void ReferenceOverlay::resizeEvent(QResizeEvent* event) {
    ToolWidget::resizeEvent(event);
    // This may still post the old picture rectangle; the panel's resizeTextureAndSubmit sets the
    // new one and posts again.
    updateMatchRegionToolParam();
}

void ReferenceOverlay::paintEvent(QPaintEvent* event) {
    {
        // Alpha 1 of 255: invisible over the picture, yet every pixel takes the mouse.
        QPainter painter(this);
        const QColor fill(0, 0, 0, 1);
        painter.setPen(fill);
        painter.setBrush(fill);
        // The 1-pixel pen makes the outline one pixel wider and higher than the given size, hence
        // the - 1. The enclosing block ends this painter before the base class paints, since a
        // widget takes one active painter at a time.
        painter.drawRect(0, 0, width() - 1, height() - 1);
    }
    ToolWidget::paintEvent(event);
}

}  // namespace vxai
