#pragma once
// The parameter set of the system's Final Cut Pro effect ("VX Engine"), as it
// travels inside FCPXML: one <param name key value> per parameter inside the
// clip's <filter-video>. Ids 1..65 are shared with the FxPlug plug-in.
//
// The table of ids, names and types is Shared's (Shared/FcpParams.h), one
// with the plug-in's. FcpGradeValues holds every value the parameters carry;
// FcpParamValue maps an id to its member, so the reader and the writer use
// one table.

#include "Shared/CDLValue.h"
#include "Shared/CMParams.h"
#include "Shared/FcpParams.h"

#include <glm/vec3.hpp>

#include <array>
#include <optional>
#include <string>
#include <variant>

namespace vxai {

inline constexpr char kFcpEffectName[] = "VX Engine";
inline constexpr char kFcpEffectUID[] = "~/Effects.localized/Vexmere Ai/VX Engine/VX Engine.moef";

struct FcpGradeValues {
    std::string shotUuid;                                   // 1
    float gamutR = 1.0f, gamutG = 1.0f, gamutB = 1.0f;      // 2..4
    glm::vec3 lift{0.0f, 0.0f, 0.0f};                       // 5..7
    glm::vec3 gamma{1.0f, 1.0f, 1.0f};                      // 8..10
    glm::vec3 gain{1.0f, 1.0f, 1.0f};                       // 11..13
    CDLValue cdl = CDLValue::identity();                    // 14..24 (wheels not used)
    SOPValue sop;                                           // 25..34, written only
    CMParams cmParams;                                      // 35..56, 59..63
    float lookIntensity = 1.0f;                             // 58
    std::optional<std::string> idtLut;                      // 64
    std::optional<std::string> odtLut;                      // 65
};

// The member a parameter id stands for: a flag, a single- or double-precision
// number, or an identifier; monostate for ids that carry nothing (0, 57).
using FcpParamRef = std::variant<std::monostate, bool*, float*, double*, std::optional<std::string>*, std::string*>;
FcpParamRef FcpParamValue(FcpGradeValues& values, int id);

// "9999/10003/10007/3/10010/<id>".
std::string FcpParamKey(int id);
// The value's text form: flags "1"/"0", floats "%.8g", doubles "%.17g",
// identifiers as stored ("" when absent). Locale-free.
std::string FcpParamText(const FcpGradeValues& values, int id);
// Stores a value text into the member of id. Flags read a leading decimal
// integer (non-zero is true), numbers a leading decimal number (at the
// member's precision), identifiers are stored when not empty. Returns an
// error text for a malformed number or one beyond a float member's range.
std::optional<std::string> FcpParamStore(FcpGradeValues& values, int id, const std::string& text);

// Ids the reader takes over (every id but 25..34, 57 and 65).
bool FcpParamIsRead(int id);
// Ids the writer produces, in the order it writes them.
extern const std::array<int, 64> kFcpParamWriteOrder;

}  // namespace vxai
