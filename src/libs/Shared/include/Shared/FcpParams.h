#pragma once
// The parameter table of the system's Final Cut Pro effect: ids 1..65 with
// their names, the type the desktop's FCPXML exchange gives each value and
// the kind of host parameter the plug-in declares for it. The desktop writes
// and reads these parameters by name, the plug-in declares them by id, so the
// ids, names and kinds are a contract between the two and must not change.

#include <array>
#include <optional>
#include <string_view>

namespace vxai {

// Value types of the FCPXML exchange.
enum class eFCPParamType : int { FCP_PARAM_BOOL = 1, FCP_PARAM_FLOAT = 3, FCP_PARAM_UUID = 4, FCP_PARAM_STRING = 5 };

// Host parameter kinds of the plug-in: a float or int slider, a toggle read
// back as an integer, or a UUID held as text. Ids 0 and 57 are not declared.
enum class FcpParamKind : int { None = 0, Float = 1, Int = 2, Toggle = 3, UUID = 4 };

inline constexpr int kFcpParamCount = 66;     // id 0 names no parameter
inline constexpr int kFcpUnusedParamId = 57;  // "cm_global_flag": named, never declared nor written
extern const std::array<const char*, kFcpParamCount> FCP_PARAM_NAMES;
extern const std::array<int, kFcpParamCount> FCP_PARAM_TYPES;  // eFCPParamType values, 0 for id 0
extern const std::array<FcpParamKind, kFcpParamCount> FCP_PARAM_KINDS;

// The id of a parameter name (1..65), or none.
[[nodiscard]] std::optional<int> FcpParamIdForName(std::string_view name);

// The input and output transforms a new plug-in instance starts with.
inline constexpr char kFcpDefaultIDTUID[] = "BFE35400-B3CB-491B-AADC-EE5D980C1A5D";
inline constexpr char kFcpDefaultODTUID[] = "88181F53-F403-41D6-BC80-D199E01D0C62";

}  // namespace vxai
