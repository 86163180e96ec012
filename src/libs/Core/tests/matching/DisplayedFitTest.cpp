#include "matching/DisplayedFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vxai::matching {
namespace {

// A grey ramp from black to white, one value a code step and a little apart.
std::vector<glm::vec3> GreyRamp(int n) {
    std::vector<glm::vec3> out;
    for (int i = 0; i < n; ++i) out.emplace_back(float(i) / float(n - 1));
    return out;
}

Block WithGain(double gain) { return {0, 0, 0, 1, 1, 1, gain, gain, gain, 1}; }

// The share of the ramp an 8-bit display shows at code 0 or 255 once raised by `gain`.
double ShownClipped(const std::vector<glm::vec3>& ramp, double gain) {
    const auto clipped = std::count_if(ramp.begin(), ramp.end(), [&](const glm::vec3& v) {
        const double code = std::round(std::min(1.0, double(v.x) * gain) * 255.0);
        return code <= 0.0 || code >= 255.0;
    });
    return double(clipped) / double(ramp.size());
}

TEST(DisplayedFitTest, TheCostRisesSmoothlyAsAGradePushesPixelsIntoClipping) {
    // A gain raised in small steps pushes one pixel of the ramp after
    // another into code 255. Each pixel clipped beyond the target's share
    // adds kClipPenalty / n to the cost; counted only once a pixel reaches the
    // end, the cost climbs in stairs of that height, with flat treads between
    // them that give a simplex no direction. It climbs by far less a step.
    const std::vector<glm::vec3> ramp = GreyRamp(200);
    ExtractionParams params;
    params.space = GradeSpace::eAsGiven;
    const DisplayedCost cost(ramp, ramp, params, 0, 1);
    const double stair = DisplayedCost::kClipPenalty / double(ramp.size());
    double largest = 0.0, before = cost(WithGain(1.0));
    for (double gain = 1.0005; gain <= 1.2; gain += 0.0005) {
        const double now = cost(WithGain(gain));
        EXPECT_GE(now, before - 1e-9) << gain;
        largest = std::max(largest, now - before);
        before = now;
    }
    EXPECT_LT(largest, 0.25 * stair);
    // Clipping is still reported as the share the display shows clipped.
    for (const double gain : {1.0, 1.05, 1.2, 1.5})
        EXPECT_NEAR(cost.parts(WithGain(gain)).clipped, ShownClipped(ramp, gain), 1e-12) << gain;
}

}  // namespace
}  // namespace vxai::matching
