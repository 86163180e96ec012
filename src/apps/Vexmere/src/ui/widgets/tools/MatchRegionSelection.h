#pragma once
// The tool "Match Region Selection": one rectangle on the viewer (the shot
// surface, type 0) and one on the reference overlay (type 1) mark the parts
// that AI matching compares. Each is a ResizableRegion that behaves as the
// exposure tool's does. A finished edit of one side is posted as
// MatchingRegionShotChanged or MatchingRegionRefChanged; the application
// records it and activates the tool again, notify false, with both regions.
// Switching on (with a MatchRegionUpdateParam) or off with notify posts
// MatchingRegionEnabled.
//
// A posted side always has an area: an extent of zero (a click without a
// drag, or a drag along one axis) grows by 0.01, and the box stays inside
// [0, 1], so that the matcher's crop of the image always holds pixels.

#include "ui/widgets/tools/ResizableRegion.h"
#include "ui/widgets/tools/ToolBase.h"

#include <any>
#include <map>
#include <memory>
#include <optional>

namespace vxai {

class MatchRegionSelection final : public ToolBase {
public:
    enum MatchRegionType : int { kShot = 0, kReference = 1 };

    // The parameters of both sides; a side without an entry is left unchanged.
    struct MatchRegionUpdateParam {
        std::map<MatchRegionType, ResizableRegion::UpdateParam> params;
    };
    // The parameters of one side.
    struct SubToolUpdateParam {
        MatchRegionType type = kShot;
        ResizableRegion::UpdateParam param;
    };

    // The smallest extent of a posted side, in normalised units.
    static constexpr float kMinimumExtent = 0.01f;

    MatchRegionSelection();
    static const char* GetToolName() { return "Match Region Selection"; }

    // Registers the widget's input and attaches it to that side's region; true.
    bool registerWidgetWithType(QWidget* widget, MatchRegionType type);
    // Posts one side's region; an invalid one, or one without an image
    // rectangle, is logged ("Invalid Selection Area in{}") and not posted.
    void applyToolWithType(MatchRegionType type);
    void SetPoints(MatchRegionType type, std::optional<glm::vec2> first, std::optional<glm::vec2> second);
    // The side's region (null for an unknown type).
    const ResizableRegion* region(MatchRegionType type) const;

    // The box that a side with bounds (mn, mx), clamped to [0, 1], is posted as.
    static std::pair<glm::vec2, glm::vec2> PostedArea(glm::vec2 mn, glm::vec2 mx);

    void mouseLeave(QWidget* widget) override;
    void mouseDown(int x, int y, unsigned buttons, QWidget* widget) override;
    void mouseUp(int x, int y, unsigned buttons, QWidget* widget) override;
    void mouseMove(int x, int y, QWidget* widget) override;
    void applyTool() override {}
    void activate(const std::any& params, bool notify) override;
    void updateParam(const std::any& param) override;
    void deActivate(bool notify) override;
    void drawInternal(QWidget* widget) override;

private:
    bool applyAll(const std::any& params);

    std::map<MatchRegionType, std::unique_ptr<ResizableRegion>> _regions;
};

}  // namespace vxai
