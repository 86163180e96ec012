/*
 * Carries parameter values between the host and the packed plug-in state, addressing each field by
 * byte offset. Two tables indexed by parameter id, one of offsets and one of kinds, choose the
 * place and the type of every copy, so they must agree with each other and with the struct's
 * layout. Creation takes its initial values from a state, and reading writes host values into one.
 * UUIDs are text on the host's side and 16 raw bytes in the state.
 */
#include "ShotParams.h"

#include "Shared/FcpParams.h"

#include <cstring>
#include <limits>

namespace vxai::fxplug {

namespace {

// Passed for both range pairs of a float slider. The int sliders spell the same limits as
// literals, so a change here does not reach them.
constexpr double kRangeMin = -1500.0;
constexpr double kRangeMax = 1500.0;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// State offsets by id (0: nothing stored).
constexpr std::array<std::uint16_t, kFcpParamCount> kOffsets = {
    0,   272, 4,   12,  20,  24,  28,  32,  36,  40,   // 0..9
    44,  48,  52,  56,  60,  64,  68,  72,  76,  80,   // 10..19
    84,  100, 88,  92,  96,  112, 116, 120, 128, 132,  // 20..29
    136, 144, 148, 152, 160, 176, 180, 184, 188, 192,  // 30..39
    196, 200, 204, 208, 212, 216, 220, 224, 228, 232,  // 40..49
    236, 240, 244, 248, 252, 256, 260, 0,   268, 320,  // 50..59
    288, 336, 304, 352, 368, 384};                     // 60..65

// The offset counts bytes from the start of the state, and the value placed there must end within
// its 400 bytes.
std::byte* At(ShotParams& s, std::size_t offset) { return reinterpret_cast<std::byte*>(&s) + offset; }
const std::byte* At(const ShotParams& s, std::size_t offset) {
    return reinterpret_cast<const std::byte*>(&s) + offset;
}

template <class T>
T Load(const ShotParams& s, std::size_t offset) {
    // The field's type is known only from the id's kind, so the bytes are copied instead of
    // dereferencing a cast pointer, which would break the aliasing rules. T must have the field's
    // size: 4 bytes for a number, 16 for a UUID.
    T v;
    std::memcpy(&v, At(s, offset), sizeof v);
    return v;
}
template <class T>
void Store(ShotParams& s, std::size_t offset, T v) {
    std::memcpy(At(s, offset), &v, sizeof v);
}

// A host double as the state's float; beyond float's range it saturates.
float ToFloat(double v) {
    // Converting a double outside float's range is undefined behaviour, so both ends are tested
    // before the cast: 1e39 becomes infinity. NaN fails both tests and stays NaN.
    constexpr double kMax = std::numeric_limits<float>::max();
    if (v > kMax) return std::numeric_limits<float>::infinity();
    if (v < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

}  // namespace

std::string UUIDText(const UUIDBytes& b) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < b.size(); ++i) {
        // Hyphens go before bytes 4, 6, 8 and 10, giving groups of 8, 4, 4, 4 and 12 digits: 32
        // digits and 4 hyphens fill the 36 reserved.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[b[i] >> 4];
        out += kHex[b[i] & 15];
    }
    return out;
}

std::optional<UUIDBytes> ParseUUID(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    UUIDBytes out{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // These are the text positions of the hyphens. The groups between them have even lengths,
        // so a digit pair never straddles one, and the 32 remaining characters fill exactly 16
        // bytes.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            continue;
        }
        const int hi = HexDigit(text[i]);
        const int lo = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        if (hi < 0 || lo < 0) return std::nullopt;
        out[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
        // Skips the low digit just used; "2F" gives 2 * 16 + 15 = 47 in one pass.
        ++i;
    }
    return out;
}

ShotParams DefaultShotParams() {
    ShotParams s;
    // Must come before the assignments: it zeroes the padding too, and leaves every field not set
    // below at 0 and the other UUIDs nil.
    std::memset(&s, 0, sizeof s);
    s.gamutRed = s.gamutGreen = s.gamutBlue = 1.0f;
    for (int c = 0; c < 3; ++c) s.cdl.gamma[c] = s.cdl.gain[c] = 1.0f;
    s.cdl.saturation = 1.0f;
    s.cdl.contrast = 1.0f;
    s.cdl.pivot = 0.4f;
    s.look.prepMix = 1.0f;
    s.look.sub[0] = s.look.sub[1] = s.look.sub[2] = 1.0f;
    s.look.pushPullMix = 1.0f;
    s.look.globalMix = 1.0f;
    s.look.negMix = s.look.conMix = s.look.gamutMix = s.look.postMix = 0.5f;
    // Dereferenced without a test, so both constants must remain valid 36-character UUID texts.
    s.idtLUT = *ParseUUID(kVXUIDIDT709);
    s.odtLUT = *ParseUUID(kVXUIDODT709);
    return s;
}

std::optional<std::size_t> StateOffsetOfParam(int id) {
    // The unused id needs its own test because its table entry is 0, which is also the offset of a
    // real field.
    if (id < 1 || id >= kFcpParamCount || id == kFcpUnusedParamId) return std::nullopt;
    return kOffsets[static_cast<std::size_t>(id)];
}

bool CreateAllParameters(FxParameterCreationAPI_v5& api, const ShotParams& defaults) {
    bool allAdded = true;
    for (int id = 1; id < kFcpParamCount; ++id) {
        const auto offset = StateOffsetOfParam(id);
        if (!offset) continue;
        const std::string name = FCP_PARAM_NAMES[static_cast<std::size_t>(id)];
        const auto pid = static_cast<std::uint32_t>(id);
        bool added = false;
        switch (FCP_PARAM_KINDS[static_cast<std::size_t>(id)]) {
        case FcpParamKind::Float:
            added = api.addFloatSliderWithName(name, pid, Load<float>(defaults, *offset), kRangeMin, kRangeMax,
                                               kRangeMin, kRangeMax, 0.1, kFxParameterFlags);
            break;
        case FcpParamKind::Int:
            added = api.addIntSliderWithName(name, pid, Load<std::int32_t>(defaults, *offset), -1500, 1500, -1500,
                                             1500, 1, kFxParameterFlags);
            break;
        case FcpParamKind::Toggle:
            // A toggle occupies a 32-bit integer in the state; any nonzero value means on.
            added = api.addToggleButtonWithName(name, pid, Load<std::int32_t>(defaults, *offset) != 0,
                                                kFxParameterFlags);
            break;
        case FcpParamKind::UUID:
            added = api.addStringParameterWithName(name, pid, UUIDText(Load<UUIDBytes>(defaults, *offset)),
                                                   kFxParameterFlags);
            break;
        case FcpParamKind::None: added = true; break;
        }
        // The call has already been made by this point, so one failure does not stop later ids
        // from being tried.
        allAdded = allAdded && added;
    }
    return allAdded;
}

bool ReadAllParameters(FxParameterRetrievalAPI_v6& api, FxTime time, ShotParams& state) {
    bool lastRead = false;
    for (int id = 1; id < kFcpParamCount; ++id) {
        const auto offset = StateOffsetOfParam(id);
        if (!offset) continue;
        const auto pid = static_cast<std::uint32_t>(id);
        bool read = false;
        switch (FCP_PARAM_KINDS[static_cast<std::size_t>(id)]) {
        case FcpParamKind::Float: {
            double v = 0.0;
            read = api.getFloatValue(&v, pid, time);
            if (read) Store(state, *offset, ToFloat(v));
            break;
        }
        case FcpParamKind::Int:
        case FcpParamKind::Toggle: {
            std::int32_t v = 0;
            read = api.getIntValue(&v, pid, time);
            if (read) Store(state, *offset, v);
            break;
        }
        case FcpParamKind::UUID: {
            std::string text;
            // This getter takes no time, so UUIDs are not sampled at `time` as the numbers are.
            read = api.getStringParameterValue(&text, pid);
            // Text that does not parse still counts as a successful read, so it replaces the
            // earlier UUID.
            if (read) Store(state, *offset, ParseUUID(text).value_or(kNilUUID));
            break;
        }
        case FcpParamKind::None: break;
        }
        // Refusals of earlier ids do not reach the result. The highest id must have a readable
        // kind, or the answer would stay false.
        if (id == kFcpParamCount - 1) lastRead = read;
    }
    return lastRead;
}

}  // namespace vxai::fxplug
