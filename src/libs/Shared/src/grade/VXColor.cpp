/*
 * Gives a colour as text or as floats; the float buffer needs room for four, a zero coming last.
 */
#include "Shared/VXColor.h"

#include <fmt/format.h>

namespace vxai {

std::string VXColor::description() const { return fmt::format("<VXColor {:0.2f}, {:0.2f}, {:0.2f}>", r, g, b); }

void VXColor::populateFloat3(float* out) const {
    if (!out)
        return;
    out[0] = float(r);
    out[1] = float(g);
    out[2] = float(b);
    out[3] = 0.0f;
}

}  // namespace vxai
