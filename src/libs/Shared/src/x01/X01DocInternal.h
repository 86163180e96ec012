#pragma once
// Shared between the document model and its XML reader/writer.

#include "Shared/X01Doc.h"

namespace vxai::internal {

inline constexpr const char* kLookLUTElement = "XLK3";
inline constexpr const char* kPreProcessLUTElement = "XPLK3";

// Reads one deferred LUT element from the document's source file when it was
// not loaded yet. Never throws; failures are logged.
void FetchDeferredLUT(X01Doc& doc, lazy_field<X01CompressedLUT>& field, const char* element);

}  // namespace vxai::internal
