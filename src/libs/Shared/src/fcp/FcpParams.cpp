/*
 * Holds the names, exchange types and host control kinds of the FCP parameters in three tables
 * indexed by the same parameter id. FcpParamIdForName turns a name into that id, which then
 * selects the matching entry in the other two. A parameter must therefore keep the same position
 * in all three tables.
 */
#include "Shared/FcpParams.h"

namespace vxai {

namespace {
// Short aliases that keep the tables at ten entries a row, so a position can be checked against
// the range noted beside it. These are plain ints because the type table stores ints.
constexpr int B = static_cast<int>(eFCPParamType::FCP_PARAM_BOOL);
constexpr int F = static_cast<int>(eFCPParamType::FCP_PARAM_FLOAT);
constexpr int U = static_cast<int>(eFCPParamType::FCP_PARAM_UUID);
// The kinds table uses this for two ids: 0, the undefined slot, and 57, cm_global_flag, which
// still has the BOOL exchange type.
constexpr FcpParamKind N = FcpParamKind::None;
constexpr FcpParamKind Fl = FcpParamKind::Float;
constexpr FcpParamKind I = FcpParamKind::Int;
constexpr FcpParamKind T = FcpParamKind::Toggle;
constexpr FcpParamKind Id = FcpParamKind::UUID;
}  // namespace

// The position in this list is the id. Extra entries fail to compile, but too few would silently
// leave null pointers at the end, so a change of kFcpParamCount needs a matching change here.
const std::array<const char*, kFcpParamCount> FCP_PARAM_NAMES = {
    "Undefined",      "shot_uid",        "shot_gamut_r",     "shot_gamut_g",       "shot_gamut_b",
    "shot_lift_r",    "shot_lift_g",     "shot_lift_b",      "shot_gamma_r",       "shot_gamma_g",
    "shot_gamma_b",   "shot_gain_r",     "shot_gain_g",      "shot_gain_b",        "shot_sat",
    "shot_con",       "shot_piv",        "shot_temp",        "shot_pl_r",          "shot_pl_g",
    "shot_pl_b",      "shot_pl_l",       "shot_pl_c",        "shot_pl_m",          "shot_pl_y",
    "cm_slope_r",     "cm_slope_g",      "cm_slope_b",       "cm_offset_r",        "cm_offset_g",
    "cm_offset_b",    "cm_power_r",      "cm_power_g",       "cm_power_b",         "cm_sop_sat",
    "cm_prep_flag",   "cm_prep_mix",     "cm_temp_flag",     "cm_temp_mix",        "cm_sub_flag",
    "cm_sub_c",       "cm_sub_m",        "cm_sub_y",         "cm_pushpull_flag",   "cm_pushpull_mix",
    "cm_sat_flag",    "cm_sat_mix",      "cm_neg_flag",      "cm_neg_mix",         "cm_crunch_flag",
    "cm_crunch_mix",  "cm_con_flag",     "cm_con_mix",       "cm_gamut_flag",      "cm_gamut_mix",
    "cm_post_flag",   "cm_post_mix",     "cm_global_flag",   "cm_global_mix",      "cm_contrast_lut",
    "cm_preprocess_lut", "cm_print_lut", "cm_negative_lut",  "cm_postprocess_lut", "idt_lut",
    "odt_lut"};

// Id 0 has no exchange type and holds plain 0. From id 59 on, the entries are the UUIDs of the
// LUTs.
const std::array<int, kFcpParamCount> FCP_PARAM_TYPES = {
    0, U, F, F, F, F, F, F, F, F,  // 0..9
    F, F, F, F, F, F, F, F, F, F,  // 10..19
    F, F, F, F, F, F, F, F, F, F,  // 20..29
    F, F, F, F, F, B, F, B, F, B,  // 30..39
    F, F, F, B, F, B, F, B, F, B,  // 40..49
    F, B, F, B, F, B, F, B, F, U,  // 50..59
    U, U, U, U, U, U};             // 60..65

// The flags the exchange calls BOOL are int sliders on the host, all but the
// push-pull flag, which is a toggle.
const std::array<FcpParamKind, kFcpParamCount> FCP_PARAM_KINDS = {
    N,  Id, Fl, Fl, Fl, Fl, Fl, Fl, Fl, Fl,  // 0..9
    Fl, Fl, Fl, Fl, Fl, Fl, Fl, Fl, Fl, Fl,  // 10..19
    Fl, Fl, Fl, Fl, Fl, Fl, Fl, Fl, Fl, Fl,  // 20..29
    Fl, Fl, Fl, Fl, Fl, I,  Fl, I,  Fl, I,   // 30..39
    Fl, Fl, Fl, T,  Fl, I,  Fl, I,  Fl, I,   // 40..49
    Fl, I,  Fl, I,  Fl, I,  Fl, N,  Fl, Id,  // 50..59
    Id, Id, Id, Id, Id, Id};                 // 60..65

// The search starts at 1, so the name "Undefined" is never found. Matching is exact: "shot_sat"
// gives 14, while an unknown or differently cased name gives nullopt. A returned id is a valid
// index into all three tables.
std::optional<int> FcpParamIdForName(std::string_view name) {
    for (int id = 1; id < kFcpParamCount; ++id) {
        if (name == FCP_PARAM_NAMES[static_cast<std::size_t>(id)]) return id;
    }
    return std::nullopt;
}

}  // namespace vxai
