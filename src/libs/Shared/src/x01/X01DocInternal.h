#pragma once
// Shared between the document model and its XML reader/writer.

#include "Shared/X01Doc.h"

#include <cstdint>

namespace vxai::internal {

inline constexpr const char* kLookLUTElement = "XLK3";
inline constexpr const char* kPreProcessLUTElement = "XPLK3";

// Reads every part that a deferred read left in the source file (the two LUTs
// and the album cover) in one read of the file, when any is still pending and
// the file still holds the document's UID. Each part is fetched at most once,
// whether or not it reads. Never throws; failures are logged.
void FetchDeferredParts(X01Doc& doc);

// Reads of a document's source file for deferred parts since the process
// started (tests count them).
std::uint64_t DeferredSourceReads();

}  // namespace vxai::internal
