/*
 * Instantiates the JSON field macro for the payload types, and logs an image's dimensions, its idt
 * and odt settings and the mean of each of its three channels.
 */
#include "Net/Payloads.h"

#include "Shared/JsonFields.h"
#include "Util/Log.h"

#include <algorithm>

namespace vxai::net {

using nlohmann::json;

VXAI_JSON_FROM_FIELDS(ServerState)
VXAI_JSON_FROM_FIELDS(ClientState)
VXAI_JSON_FROM_FIELDS(ClientHello)
VXAI_JSON_FROM_FIELDS(Ping)
VXAI_JSON_FROM_FIELDS(GradeParams)
VXAI_JSON_FROM_FIELDS(MatchImage)
VXAI_JSON_FROM_FIELDS(X02RefParam)
VXAI_JSON_FROM_FIELDS(MatchRequestJob)
VXAI_JSON_FROM_FIELDS(AutoWhiteBalanceJob)
VXAI_JSON_FROM_FIELDS(GradeImageJob)
VXAI_JSON_FROM_FIELDS(ApplyStyleFromRefJob)
VXAI_JSON_FROM_FIELDS(MatchResult)
VXAI_JSON_FROM_FIELDS(JobStatus)
VXAI_JSON_FROM_FIELDS(MatchFailed)

void PrintStats(const MatchImage& image) {
    auto log = Log();
    log->info("Dims, {}x{}", image.width, image.height);
    log->info("IDT: {}", image.grading.idt.value_or("null"));
    log->info("ODT: {}", image.grading.odt.value_or("null"));
    // Widening before the multiplication avoids int overflow, and a zero or negative side counts
    // as no pixels.
    const uint64_t announced =
        image.width > 0 && image.height > 0 ? uint64_t(image.width) * uint64_t(image.height) : 0;
    // Never reads past the data: 4x2 announces 8 pixels, but 12 bytes hold only 4, so 4 are
    // averaged.
    const uint64_t pixels = std::min<uint64_t>(announced, image.data.size() / 3);
    double sum[3] = {0, 0, 0};
    for (uint64_t p = 0; p < pixels; ++p)
        for (int c = 0; c < 3; ++c) sum[c] += double(std::to_integer<uint8_t>(image.data[p * 3 + c]));
    // With no pixels the sums are divided by 1, which logs zeros rather than NaN.
    const double n = pixels ? double(pixels) : 1.0;
    log->info("AVG: {}, {}, {}", sum[0] / n, sum[1] / n, sum[2] / n);
}

}  // namespace vxai::net
