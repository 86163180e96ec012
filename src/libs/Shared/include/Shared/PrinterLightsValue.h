#pragma once
// Printer-light offsets, the film-lab way of grading: a luma offset, one
// offset per red, green and blue light and one per cyan, magenta and yellow
// light, in normalised units (1 unit = 150 printer points).
//
// A plain copyable value; members outside -1..1 are kept until clampToRange().

#include "Shared/Fields.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <vector>

namespace vxai {

struct PrinterLightsValue {
    double luma = 0.0;
    glm::dvec3 rgb{0.0, 0.0, 0.0};  // red, green, blue lights
    glm::dvec3 cmy{0.0, 0.0, 0.0};  // cyan (green + blue), magenta (red + blue), yellow (red + green)

    static double pointsForNormalizedValue(double v) { return v * 12.0 / 0.08; }
    static double normalizedValueForPoints(double p) { return p * 0.08 / 12.0; }

    // The offsets as one colour, alpha 1: red = luma + yellow + red + magenta,
    // green = luma + cyan + green + yellow, blue = luma + cyan + blue + magenta.
    glm::vec4 valueAsColor() const;

    bool isZero() const;  // all seven members exactly 0

    void clampToRange();  // every member to -1..1; a non-finite one to 0

    // Exact, member-wise; a NaN member never compares equal.
    bool operator==(const PrinterLightsValue& o) const = default;

    // Hash of luma combined with the (r, g, b) triple, then the (c, m, y) triple.
    uint64_t hash() const;

    // Weighted average of a list. weights is empty (weight 1 each) or holds one
    // weight per value, else a fatal assertion. Weights summing to exactly 0
    // divide by the count instead. An empty list gives the zero value.
    static PrinterLightsValue initAvgFromArray(const std::vector<PrinterLightsValue>& plvs,
                                               const std::vector<double>& plws = {});
};

// Also the keys of the JSON form and the hash order.
constexpr auto VxaiFields(const PrinterLightsValue*) {
    return std::make_tuple(VXAI_RANGED_FIELD(PrinterLightsValue, luma, -1.0, 1.0),
                           VXAI_RANGED_FIELD(PrinterLightsValue, rgb, -1.0, 1.0),
                           VXAI_RANGED_FIELD(PrinterLightsValue, cmy, -1.0, 1.0));
}

}  // namespace vxai
