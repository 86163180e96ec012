/*
 * Turns printer light settings into a colour offset and averages, clamps, tests and hashes them.
 */
#include "Shared/PrinterLightsValue.h"

#include "Util/Assert.h"

namespace vxai {

glm::vec4 PrinterLightsValue::valueAsColor() const {
    // The light terms are summed first, then added to the luma.
    const double r = cmy.z + rgb.x + cmy.y;
    const double g = cmy.x + rgb.y + cmy.z;
    const double b = cmy.x + rgb.z + cmy.y;
    return {float(luma + r), float(luma + g), float(luma + b), 1.0f};
}

bool PrinterLightsValue::isZero() const {
    return luma == 0.0 && rgb == glm::dvec3(0.0) && cmy == glm::dvec3(0.0);
}

void PrinterLightsValue::clampToRange() { ClampFields(*this); }

uint64_t PrinterLightsValue::hash() const { return HashFields(*this); }

PrinterLightsValue PrinterLightsValue::initAvgFromArray(const std::vector<PrinterLightsValue>& plvs,
                                                        const std::vector<double>& plws) {
    VXAI_ASSERT(plws.empty() || plvs.size() == plws.size());
    PrinterLightsValue result;
    // An empty list yields the default value, not a division by zero.
    if (plvs.empty()) return result;
    // Slot 0 sums luma, 1 to 3 rgb and 4 to 6 cmy.
    double sums[7] = {};
    double weightSum = 0.0;
    for (size_t i = 0; i < plvs.size(); ++i) {
        const double w = plws.empty() ? 1.0 : plws[i];
        const PrinterLightsValue& v = plvs[i];
        sums[0] += v.luma * w;
        for (int c = 0; c < 3; ++c) {
            sums[1 + c] += v.rgb[c] * w;
            sums[4 + c] += v.cmy[c] * w;
        }
        weightSum += w;
    }
    const double divisor = weightSum == 0.0 ? double(plvs.size()) : weightSum;
    result.luma = sums[0] / divisor;
    for (int c = 0; c < 3; ++c) {
        result.rgb[c] = sums[1 + c] / divisor;
        result.cmy[c] = sums[4 + c] / divisor;
    }
    return result;
}

}  // namespace vxai
