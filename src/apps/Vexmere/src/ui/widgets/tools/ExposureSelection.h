#pragma once
// The tool "Exposure Selection": one rectangle on the viewer marks the part of
// the image that automatic exposure measures. A finished drag (the release of
// any button) sends the area with the current exposure value to the player
// (MediaPlayerExposureChanged); a click without a drag becomes a selection of
// minSelectionSize widget pixels centred on it. Switching the tool on or off
// with notify posts MediaPlayerExposureEnabled. The viewer's overlay control
// registers with it and supplies the image rectangle (ExposureUpdateParam).

#include "ui/widgets/tools/ResizableRegion.h"
#include "ui/widgets/tools/ToolBase.h"

#include <any>
#include <optional>
#include <utility>

namespace vxai {

class ExposureSelection final : public ToolBase {
public:
    struct ExposureUpdateParam {
        ResizableRegion::UpdateParam region;
        double exposure = 0.0;
    };

    ExposureSelection();
    static const char* GetToolName() { return "Exposure Selection"; }

    void mouseLeave(QWidget* widget) override;
    void mouseDown(int x, int y, unsigned buttons, QWidget* widget) override;
    void mouseUp(int x, int y, unsigned buttons, QWidget* widget) override;
    void mouseMove(int x, int y, QWidget* widget) override;
    void applyTool() override;
    void activate(const std::any& params, bool notify) override;
    void updateParam(const std::any& param) override;
    void deActivate(bool notify) override;
    bool registerWidget(QWidget* widget) override;
    void drawInternal(QWidget* widget) override;

    // The area applyTool would send (a click grown to the minimum size); empty
    // for an invalid region or one without an image rectangle.
    std::optional<std::pair<glm::vec2, glm::vec2>> getSelectionArea() const;
    const ResizableRegion& region() const { return _region; }
    double exposure() const { return _exposure; }

private:
    double _exposure = 0.0;
    int _minSelectionSize = 15;
    ResizableRegion _region;
};

}  // namespace vxai
