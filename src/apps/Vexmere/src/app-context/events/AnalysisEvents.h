#pragma once
// Payloads of the frame-analysis system (frame searches, AI match, balancing, clustering) and the results it sends back.
// A request or result travels by value in a Message; the receiving operation
// bears the last component of its name.

#include <cstdint>
#include <string>
#include <vector>

namespace vxai {

namespace uievent {

struct MatchWithVersions {};
struct FindFrameDarkestBrightest {};
struct FindFrameMostSimilarToReference {};
struct MatchMultipleFrameWithReference {};
struct BalanceShots {};
struct AutoBalanceShots {};
struct DinoCalculateClusters {};

}  // namespace uievent

namespace msg {

struct FindFrameMostSimilarToReferenceCompleted {};
struct FindFrameDarkestBrightestCompleted {};
struct MatchShotsToReferenceCompleted {};

}  // namespace msg

}  // namespace vxai
