#pragma once
// Small helpers that the export paths share: export sizes, portrait rotation
// and the host push scope.

#include "project-state/ProjectSettings.h"

#include <glm/vec2.hpp>

#include <cstdint>

namespace vxai {

// The export resolution offered by the render dialog.
enum class ExportQuality : int32_t { Native = 0, HD = 1, UHD = 2 };

// Scope of a host push.
enum class eExportType : int32_t { Selection = 0, Scene = 1, Timeline = 2 };
// The general controller's selection kinds (app-context/AppGeneralControl.h).
enum class SelectionType : std::int32_t;

// HD or UHD in the aspect's orientation; (0, 0) (keep the size) for Native
// and for any value outside the enumerations.
glm::ivec2 GetExportSize(ImageAspectRatio aspect, ExportQuality quality);

// Portrait projects with rotate90 set turn their output 90 degrees clockwise.
bool ShouldRotate90Clockwise(const ProjectSettings& settings);

// 0, 1, 2 give 1, 2, 3; anything else is a programming error (fatal).
SelectionType ExportTypeToSelectionType(eExportType type);

// Each side rounded down to an even number of pixels (at least 2): the 4:2:0
// and 4:2:2 encoders need whole chroma samples.
glm::ivec2 EvenSize(glm::ivec2 size);

}  // namespace vxai
