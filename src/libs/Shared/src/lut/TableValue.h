#pragma once
// The range of a colour table's values, shared by the .cube reader and
// writer and by the decoding of look-document payloads.

namespace vxai {

// The largest magnitude of a table value: the .cube reader refuses larger
// ones (infinities, NaN and numbers past float's range have no colour
// meaning), the .cube writer writes larger ones as this limit, and a look
// document's payload is clamped to it on reading.
inline constexpr float kMaxTableValue = 1e6f;

}  // namespace vxai
