/*
 * Stateless helpers that turn the export choices and project settings into pixel sizes, a rotation
 * flag and a selection kind.
 */
#include "app-context/render/ExportUtils.h"

#include "app-context/general/AppGeneralControl.h"

#include "Util/Assert.h"

#include <algorithm>

namespace vxai {

glm::ivec2 GetExportSize(ImageAspectRatio aspect, ExportQuality quality) {
    // A scale left at 0 makes the product (0, 0). Portrait at UHD gives (1080, 1920) * 2 = 2160 x
    // 3840.
    int scale = 0;
    if (quality == ExportQuality::HD) scale = 1;
    if (quality == ExportQuality::UHD) scale = 2;
    switch (aspect) {
        case ImageAspectRatio::Default: return glm::ivec2(1920, 1080) * scale;
        case ImageAspectRatio::Square: return glm::ivec2(1080, 1080) * scale;
        case ImageAspectRatio::Portrait: return glm::ivec2(1080, 1920) * scale;
    }
    return {0, 0};
}

bool ShouldRotate90Clockwise(const ProjectSettings& settings) {
    return settings.displayColorPage.arType == ImageAspectRatio::Portrait && settings.displayColorPage.rotate90;
}

SelectionType ExportTypeToSelectionType(eExportType type) {
    const auto v = static_cast<int32_t>(type);
    if (v < 0 || v > 2) VXAI_UNREACHABLE();
    return static_cast<SelectionType>(v + 1);
}

glm::ivec2 EvenSize(glm::ivec2 size) {
    // Clearing the lowest bit rounds down: 1081 becomes 1080, while 1 becomes 0 and is lifted to
    // 2.
    return {std::max(2, size.x & ~1), std::max(2, size.y & ~1)};
}

}  // namespace vxai
