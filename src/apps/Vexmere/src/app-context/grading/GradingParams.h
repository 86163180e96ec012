#pragma once
// Value records of a shot's grade and of the viewer's two tools, copied whole
// by controllers, commands and the UI state.

#include "Shared/CDLValue.h"
#include "Shared/CMParams.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <optional>
#include <string>

namespace vxai {

// The grade of one shot or of one of its versions.
struct GradingParams {
    CDLValue cdl = CDLValue::identity();
    float showLookIntensity = 1.0f;
    CMParams cmParams;
    std::optional<float> matchTimeStamp;  // normalised time of the frame that goes with the grade
    std::optional<std::string> reserved1;  // spare; compared, never set here
    std::optional<std::string> reserved2;  // spare; compared, never set here
    std::optional<std::string> activeVersion;

    bool operator==(const GradingParams&) const = default;
};

// The viewer's exposure tool: the rectangle's corners (normalised 0..1) and
// the player's exposure value when it was set.
struct ExposureParams {
    bool enabled = false;
    std::optional<glm::vec2> selectionMin;
    std::optional<glm::vec2> selectionMax;
    double exposureValue = 0.0;

    bool operator==(const ExposureParams&) const = default;
};

// The matching-region tool: rectangles x0, y0, x1, y1 normalised 0..1.
struct MatchingRegionParams {
    bool enabled = false;
    std::optional<glm::vec4> shotRegion;
    std::optional<glm::vec4> referenceRegion;

    bool operator==(const MatchingRegionParams&) const = default;
};

}  // namespace vxai
