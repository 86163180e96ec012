#pragma once
// The effect's 400-byte plug-in state and the kernel's 272-byte parameter
// record, as packed little-endian records of 32-bit words, and the reading
// and creation of the 64 host parameters (Shared/FcpParams.h) into a state.

#include "FxPlug/FxHostAPI.h"
#include "Shared/FcpParams.h"
#include "VXEngine/EffectTexArguments.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vxai::fxplug {

using UUIDBytes = std::array<std::uint8_t, 16>;

// The shot grade, as CdlToSop reads it.
struct CdlParams {
    float lift[3];
    float gamma[3];
    float gain[3];
    float saturation;
    float contrast;
    float pivot;
    float temperature;
    float printerRed, printerGreen, printerBlue;
    float printerCyan, printerMagenta, printerYellow;
    float printerLuma;
};
static_assert(sizeof(CdlParams) == 80);
static_assert(offsetof(CdlParams, gamma) == 12 && offsetof(CdlParams, gain) == 24);
static_assert(offsetof(CdlParams, saturation) == 36 && offsetof(CdlParams, pivot) == 44);
static_assert(offsetof(CdlParams, temperature) == 48 && offsetof(CdlParams, printerRed) == 52);
static_assert(offsetof(CdlParams, printerCyan) == 64 && offsetof(CdlParams, printerLuma) == 76);

// The kernel's records (the look block is the state's too).
using vxengine::EffectParams;
using vxengine::LookBlock;
using vxengine::SopParams;

// The plug-in state.
struct ShotParams {
    std::int32_t gamutRedFlag;  // unused in the state, 0
    float gamutRed;
    std::int32_t gamutGreenFlag;
    float gamutGreen;
    std::int32_t gamutBlueFlag;
    float gamutBlue;
    CdlParams cdl;
    std::uint8_t pad[8];
    LookBlock look;
    UUIDBytes shotUID;
    UUIDBytes preProcessLUT;
    UUIDBytes negativeLUT;
    UUIDBytes contrastLUT;
    UUIDBytes printLUT;
    UUIDBytes postProcessLUT;
    UUIDBytes idtLUT;
    UUIDBytes odtLUT;
};
inline constexpr std::size_t kShotParamsSize = 400;
static_assert(sizeof(ShotParams) == kShotParamsSize);
static_assert(offsetof(ShotParams, gamutRed) == 4 && offsetof(ShotParams, gamutGreen) == 12);
static_assert(offsetof(ShotParams, gamutBlue) == 20 && offsetof(ShotParams, cdl) == 24);
static_assert(offsetof(ShotParams, look) == 112 && offsetof(ShotParams, shotUID) == 272);
static_assert(offsetof(ShotParams, preProcessLUT) == 288 && offsetof(ShotParams, negativeLUT) == 304);
static_assert(offsetof(ShotParams, contrastLUT) == 320 && offsetof(ShotParams, printLUT) == 336);
static_assert(offsetof(ShotParams, postProcessLUT) == 352 && offsetof(ShotParams, idtLUT) == 368);
static_assert(offsetof(ShotParams, odtLUT) == 384);

// Fixed UUIDs.
inline constexpr UUIDBytes kNilUUID{};
// The Rec. 709 transforms a new instance starts with.
inline constexpr const char* kVXUIDIDT709 = kFcpDefaultIDTUID;
inline constexpr const char* kVXUIDODT709 = kFcpDefaultODTUID;

// The canonical upper-case text of 16 bytes; the bytes of a UUID text in any
// letter case (none when it does not parse).
[[nodiscard]] std::string UUIDText(const UUIDBytes& bytes);
[[nodiscard]] std::optional<UUIDBytes> ParseUUID(std::string_view text);
[[nodiscard]] inline bool IsNil(const UUIDBytes& bytes) { return bytes == kNilUUID; }

// The state of a new instance.
[[nodiscard]] ShotParams DefaultShotParams();

// Where a parameter's value lives in the state: its byte offset (none for 0
// and 57 and ids beyond 65).
[[nodiscard]] std::optional<std::size_t> StateOffsetOfParam(int id);

// Every parameter flag of the effect's parameters.
inline constexpr std::uint32_t kFxParameterFlags = 0x102;

// Declares ids 1..65 but 57 in ascending order with the values of `defaults`;
// every one is tried. False when any could not be added.
[[nodiscard]] bool CreateAllParameters(FxParameterCreationAPI_v5& api, const ShotParams& defaults);

// Reads ids 1..65 but 57 at `time` into `state`; a refused float or int read
// leaves its field as it was, as does a refused string read; a UUID text that
// does not parse gives the nil UUID.
// Answers whether the read of id 65 succeeded.
[[nodiscard]] bool ReadAllParameters(FxParameterRetrievalAPI_v6& api, FxTime time, ShotParams& state);

}  // namespace vxai::fxplug
