#pragma once
// Payloads of the frame-analysis system (frame searches, AI match, balancing, clustering) and the results it sends back.
// A request or result travels by value in a Message; the receiving operation
// bears the last component of its name.

#include "app-context/GradingParams.h"

#include "Core/project/Shot.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vxai {

namespace uievent {

struct MatchWithVersions {
    std::optional<MatchingRegionParams> region;
};
struct FindFrameDarkestBrightest {};
struct FindFrameMostSimilarToReference {};
struct MatchMultipleFrameWithReference {
    std::vector<std::string> shots;
    std::optional<std::vector<float>> frames;
    std::optional<MatchingRegionParams> region;
};
struct BalanceShots {
    std::vector<std::string> shots;
};
struct AutoBalanceShots {
    std::vector<std::string> shots;
};
struct DinoCalculateClusters {};

}  // namespace uievent

namespace msg {

struct FindFrameMostSimilarToReferenceCompleted {
    std::int32_t existingIndex = -1;  // -1: a new match record
    std::string shotUuid;
    ShotHistogramVal match;
};
struct FindFrameDarkestBrightestCompleted {
    float time = 0.0f;
    std::optional<float> darkest;
    std::optional<float> brightest;
    std::optional<std::string> shotUuid;  // the shot searched; a result for another shot is stale
};
struct MatchShotsToReferenceCompleted {};

}  // namespace msg

}  // namespace vxai
