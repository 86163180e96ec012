#pragma once
// An input or output transform document may carry a shaper as its second
// (pre-process) table: a 1D table of at least two entries whose first column
// maps each channel before the 3D table and whose second maps each channel
// after it (PixelMath's ApplyShapedTransform). Every reader that applies a
// transform as the product does tells the shaper by this shape.

#include <cstdint>

namespace vxai {

[[nodiscard]] constexpr bool IsShaperShape(std::int64_t numDimensions, std::int64_t size) {
    return numDimensions == 1 && size >= 2;
}

}  // namespace vxai
