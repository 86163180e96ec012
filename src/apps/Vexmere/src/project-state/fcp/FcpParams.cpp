/*
 * Turns grade values into the name, key and value texts of effect parameters, and such texts back
 * into values. One switch maps a parameter id to a pointer into an FcpGradeValues, and the
 * pointer's type alone picks how the value is printed or parsed. FcpWriterDoc::applyGrade goes
 * through the write order and asks for the key and text of each id. No state is kept here:
 * everything lives in the caller's FcpGradeValues.
 */
#include "project-state/fcp/FcpParams.h"

#include "Util/StringUtils.h"

#include "project-state/host/GradeSnapshot.h"

#include <fmt/format.h>

#include <cmath>
#include <stdexcept>

namespace vxai {

// Print contrast (51, 52, 59) is written too, so that its look stage survives
// a round trip through Final Cut Pro.
const std::array<int, 64> kFcpParamWriteOrder = {
    64, 65, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
    21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 60, 36, 47, 62, 48, 51, 59,
    52, 53, 61, 54, 55, 63, 56, 39, 40, 41, 42, 43, 44, 45, 46, 49, 50, 37, 38, 58};

// The pointers lead into `v` and are good only as long as it lives. Changing a member's type also
// changes its variant alternative, and with it the text that is exchanged.
FcpParamRef FcpParamValue(FcpGradeValues& v, int id) {
    CMParams& cm = v.cmParams;
    switch (id) {
        case 1: return &v.shotUuid;
        case 2: return &v.gamutR;
        case 3: return &v.gamutG;
        case 4: return &v.gamutB;
        case 5: return &v.lift.x;
        case 6: return &v.lift.y;
        case 7: return &v.lift.z;
        case 8: return &v.gamma.x;
        case 9: return &v.gamma.y;
        case 10: return &v.gamma.z;
        case 11: return &v.gain.x;
        case 12: return &v.gain.y;
        case 13: return &v.gain.z;
        case 14: return &v.cdl.saturation;
        case 15: return &v.cdl.contrast;
        case 16: return &v.cdl.pivot;
        case 17: return &v.cdl.temperature;
        case 18: return &v.cdl.plValue.rgb.x;
        case 19: return &v.cdl.plValue.rgb.y;
        case 20: return &v.cdl.plValue.rgb.z;
        case 21: return &v.cdl.plValue.luma;
        case 22: return &v.cdl.plValue.cmy.x;
        case 23: return &v.cdl.plValue.cmy.y;
        case 24: return &v.cdl.plValue.cmy.z;
        case 25: return &v.sop.slope.x;
        case 26: return &v.sop.slope.y;
        case 27: return &v.sop.slope.z;
        case 28: return &v.sop.offset.x;
        case 29: return &v.sop.offset.y;
        case 30: return &v.sop.offset.z;
        case 31: return &v.sop.power.x;
        case 32: return &v.sop.power.y;
        case 33: return &v.sop.power.z;
        case 34: return &v.sop.saturation;
        case 35: return &cm.preProcessFlag;
        case 36: return &cm.preProcessMix;
        case 37: return &cm.tempFlag;
        case 38: return &cm.temp;
        case 39: return &cm.subtractiveFlag;
        case 40: return &cm.subtractiveC;
        case 41: return &cm.subtractiveM;
        case 42: return &cm.subtractiveY;
        case 43: return &cm.pushPullFlag;
        case 44: return &cm.pushPull;
        case 45: return &cm.satFlag;
        case 46: return &cm.sat;
        case 47: return &cm.negativeFlag;
        case 48: return &cm.negativeGamutMix;
        case 49: return &cm.crunchFlag;
        case 50: return &cm.crunchAmount;
        case 51: return &cm.printContrastFlag;
        case 52: return &cm.printContrastMix;
        case 53: return &cm.printGamutFlag;
        case 54: return &cm.printGamutMix;
        case 55: return &cm.postProcessFlag;
        case 56: return &cm.postProcessMix;
        case 58: return &v.lookIntensity;
        // The UID ids stand apart from their stage's other ids: 59 goes with 51 and 52, 60 with 35
        // and 36. kFcpParamWriteOrder brings them together again, as in 51, 59, 52.
        case 59: return &cm.printContrastUID;
        case 60: return &cm.preProcessUID;
        case 61: return &cm.printGamutUID;
        case 62: return &cm.negativeGamutUID;
        case 63: return &cm.postProcessUID;
        case 64: return &v.idtLut;
        case 65: return &v.odtLut;
        default: return std::monostate{};
    }
}

std::string FcpParamKey(int id) { return fmt::format("9999/10003/10007/3/10010/{}", id); }

// A double of 0.1 prints as 0.10000000000000001, but as 0.1 for id 18, which passes through float
// and 8 digits. An id without a member gives an empty text.
std::string FcpParamText(const FcpGradeValues& values, int id) {
    // The six printer lights (18-20, 22-24) are held in double precision now;
    // the exchange keeps writing them as the single-precision values they were.
    const bool singlePrecision = (id >= 18 && id <= 24 && id != 21);
    // The map hands out mutable pointers; they are only read here.
    return std::visit(
        [&](auto p) -> std::string {
            using P = decltype(p);
            // The final else takes std::string*, so a new variant alternative needs its own branch
            // before it.
            if constexpr (std::is_same_v<P, std::monostate>) return "";
            else if constexpr (std::is_same_v<P, bool*>) return *p ? "1" : "0";
            else if constexpr (std::is_same_v<P, float*>) return fmt::format("{:.8g}", *p);
            else if constexpr (std::is_same_v<P, double*>)
                return singlePrecision ? fmt::format("{:.8g}", float(*p)) : fmt::format("{:.17g}", *p);
            else if constexpr (std::is_same_v<P, std::optional<std::string>*>) return p->value_or("");
            else return *p;
        },
        FcpParamValue(const_cast<FcpGradeValues&>(values), id));
}

// A text that cannot be parsed throws before the assignment, so the member keeps its earlier
// value.
std::optional<std::string> FcpParamStore(FcpGradeValues& values, int id, const std::string& text) {
    const FcpParamRef ref = FcpParamValue(values, id);
    try {
        if (auto* b = std::get_if<bool*>(&ref)) {
            // The integer part decides, as a plain integer read would.
            **b = std::trunc(ParseLeadingDouble(text)) != 0.0;
        } else if (auto* f = std::get_if<float*>(&ref)) {
            // 1e39 is finite as a double but infinite as a float. Comparing both forms catches
            // this before the member is written.
            const double v = ParseLeadingDouble(text);
            const float narrowed = static_cast<float>(v);
            if (std::isfinite(v) && !std::isfinite(narrowed))
                return fmt::format("{} out of range: \"{}\"", FCP_PARAM_NAMES[id], text);
            **f = narrowed;
        } else if (auto* d = std::get_if<double*>(&ref)) {
            // Double members are written with 17 digits: read them back whole.
            **d = ParseLeadingDouble(text);
        } else if (auto* o = std::get_if<std::optional<std::string>*>(&ref)) {
            // Text from outside enters the project only as valid UTF-8: a
            // project file holds nothing else.
            if (!text.empty()) **o = ToValidUtf8(text);
        } else if (auto* s = std::get_if<std::string*>(&ref)) {
            // An empty text leaves the member as it was. For the optional LUT ids this keeps
            // "absent" intact, since FcpParamText writes an absent one as an empty text.
            if (!text.empty()) **s = ToValidUtf8(text);
        }
    } catch (const std::exception& e) {
        // Only ids with a member get as far as parsing, so the name lookup is not reached for
        // others.
        return fmt::format("{}: {}", FCP_PARAM_NAMES[id], e.what());
    }
    // Ids without a member match no branch and also end here, without an error.
    return std::nullopt;
}

// Ids 25 to 34 are baked from the look parameters on export, and 65 is written from a constant, so
// neither is taken back. The upper bound of 64 is what shuts out 65.
bool FcpParamIsRead(int id) { return id >= 1 && id <= 64 && !(id >= 25 && id <= 34) && id != 57; }

}  // namespace vxai
