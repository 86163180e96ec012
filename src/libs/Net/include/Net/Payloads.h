#pragma once
// The payload records of the protocol and their JSON forms. Every record is a
// JSON object whose keys are its field names; optional fields are always
// written (null when empty) and must be present when read, except
// MatchResult's "lut", which may be missing. Readers require every other key,
// ignore extra keys, and throw nlohmann::json exceptions on a missing key or a
// value of the wrong kind (message::toType turns that into an empty result).
// Byte vectors travel as base64 text; CDLValue, CMParams and X01Ref use the
// forms of Shared/Json.h.
//
// Which record travels with which message id:
//   net_send_server_state ServerState        net_send_client_state ClientState
//   net_send_client_hello ClientHello        net_ping              Ping
//   vx_style_change_req   ApplyStyleFromRefJob  sv_style_changed   MatchImage
//   vx_target_change_req  GradeImageJob      sv_target_changed     MatchImage
//   vx_perform_match      MatchRequestJob    sv_match_performed    MatchResult
//   sv_send_job_status    JobStatus          vx_perform_awb        AutoWhiteBalanceJob
//   sv_awb_performed      MatchResult        net_job_failed        MatchFailed

#include "Net/Message.h"
#include "Shared/CDLValue.h"
#include "Shared/CMParams.h"
#include "Shared/Fields.h"
#include "Shared/Json.h"
#include "Shared/X01Doc.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vxai::net {

// Bits of the "flags" of a match or white-balance request.
inline constexpr uint32_t kFlagComputeCDL = 1;       // "cdl" of the result
inline constexpr uint32_t kFlagImageCDL = 2;         // also "imgCdl": the target graded with it
inline constexpr uint32_t kFlagImageStyle = 4;       // "imgPM": the target after the style transfer
inline constexpr uint32_t kFlagCropBlackBars = 8;    // crop black bars before the work
inline constexpr uint32_t kFlagLUT = 16;             // "lut": the look as LUT text

// Job id of a failure whose request could not be read.
inline constexpr const char* kNoJobId = "---No Job Id---";

struct ServerState {
    std::map<std::string, std::string> idts;  // look-document UID -> display name
    std::map<std::string, std::string> odts;
    std::map<std::string, std::optional<std::filesystem::path>> models;  // model name -> file
    std::optional<uint16_t> httpPort;  // the web page's port; empty when it does not run
};

struct ClientState {
    std::string sessionId;
};

struct ClientHello {
    std::string machineName;
    std::string ipAddress;  // dotted IPv4 text
};

struct Ping {
    uint64_t clientTime = 0;  // ms since the Unix epoch (GetTimeInMiliseconds)
    uint64_t serverTime = 0;  // zero from the client
};

// The grade of a wire image.
struct GradeParams {
    std::optional<std::string> idt;
    std::optional<std::string> odt;
    std::optional<CMParams> cmparam;
    std::optional<CDLValue> cdl;
};

// An 8-bit RGB image: width x height x 3 bytes, rows top to bottom, R, G, B.
// Readers do not check that length; consumers of the pixels must.
struct MatchImage {
    std::vector<std::byte> data;
    GradeParams grading;
    int32_t width = 0;
    int32_t height = 0;
};

struct ServerJob {
    std::string clientId;  // the sender's session id
    std::string jobId;     // chosen by the client; echoed by progress, result and failure
};

struct X02RefParam {
    X01Ref style;
    CMParams cmparams;
    float cmblend = 1.0f;
};

struct MatchRequestJob : ServerJob {
    X02RefParam reference;
    MatchImage target;
    std::optional<std::string> matchModel;
    uint32_t flags = 0;
};

struct AutoWhiteBalanceJob : ServerJob {
    MatchImage target;
    uint32_t flags = 0;
};

struct GradeImageJob : ServerJob {
    MatchImage image;
};

struct ApplyStyleFromRefJob : ServerJob {
    X02RefParam refparam;
};

struct MatchResult {
    std::optional<CDLValue> cdl;
    std::optional<MatchImage> imgCdl;
    std::optional<MatchImage> imgPM;
    std::optional<std::string> lut;
    std::optional<std::string> jobId;
};

struct JobStatus {
    std::optional<std::string> jobId;
    float progress = 0.0f;  // 0..1
};

struct MatchFailed {
    std::optional<std::string> jobId;
    std::optional<std::string> errMsg;
};

// Field lists: the keys of each record's JSON form, in declaration order.
constexpr auto VxaiFields(const ServerState*) {
    return std::make_tuple(VXAI_FIELD(ServerState, idts), VXAI_FIELD(ServerState, odts),
                           VXAI_FIELD(ServerState, models), VXAI_FIELD(ServerState, httpPort));
}
constexpr auto VxaiFields(const ClientState*) { return std::make_tuple(VXAI_FIELD(ClientState, sessionId)); }
constexpr auto VxaiFields(const ClientHello*) {
    return std::make_tuple(VXAI_FIELD(ClientHello, machineName), VXAI_FIELD(ClientHello, ipAddress));
}
constexpr auto VxaiFields(const Ping*) {
    return std::make_tuple(VXAI_FIELD(Ping, clientTime), VXAI_FIELD(Ping, serverTime));
}
constexpr auto VxaiFields(const GradeParams*) {
    return std::make_tuple(VXAI_FIELD(GradeParams, idt), VXAI_FIELD(GradeParams, odt),
                           VXAI_FIELD(GradeParams, cmparam), VXAI_FIELD(GradeParams, cdl));
}
constexpr auto VxaiFields(const MatchImage*) {
    return std::make_tuple(VXAI_FIELD(MatchImage, data), VXAI_FIELD(MatchImage, grading),
                           VXAI_FIELD(MatchImage, width), VXAI_FIELD(MatchImage, height));
}
constexpr auto VxaiFields(const ServerJob*) {
    return std::make_tuple(VXAI_FIELD(ServerJob, clientId), VXAI_FIELD(ServerJob, jobId));
}
constexpr auto VxaiFields(const X02RefParam*) {
    return std::make_tuple(VXAI_FIELD(X02RefParam, style), VXAI_FIELD(X02RefParam, cmparams),
                           VXAI_FIELD(X02RefParam, cmblend));
}
constexpr auto VxaiFields(const MatchRequestJob*) {
    return std::tuple_cat(VxaiFields(static_cast<const ServerJob*>(nullptr)),
                          std::make_tuple(VXAI_FIELD(MatchRequestJob, reference),
                                          VXAI_FIELD(MatchRequestJob, target),
                                          VXAI_FIELD(MatchRequestJob, matchModel),
                                          VXAI_FIELD(MatchRequestJob, flags)));
}
constexpr auto VxaiFields(const AutoWhiteBalanceJob*) {
    return std::tuple_cat(VxaiFields(static_cast<const ServerJob*>(nullptr)),
                          std::make_tuple(VXAI_FIELD(AutoWhiteBalanceJob, target),
                                          VXAI_FIELD(AutoWhiteBalanceJob, flags)));
}
constexpr auto VxaiFields(const GradeImageJob*) {
    return std::tuple_cat(VxaiFields(static_cast<const ServerJob*>(nullptr)),
                          std::make_tuple(VXAI_FIELD(GradeImageJob, image)));
}
constexpr auto VxaiFields(const ApplyStyleFromRefJob*) {
    return std::tuple_cat(VxaiFields(static_cast<const ServerJob*>(nullptr)),
                          std::make_tuple(VXAI_FIELD(ApplyStyleFromRefJob, refparam)));
}
// Older peers send results without a LUT.
constexpr auto VxaiFields(const MatchResult*) {
    return std::make_tuple(VXAI_FIELD(MatchResult, cdl), VXAI_FIELD(MatchResult, imgCdl),
                           VXAI_FIELD(MatchResult, imgPM), MayBeAbsentField("lut", &MatchResult::lut),
                           VXAI_FIELD(MatchResult, jobId));
}
constexpr auto VxaiFields(const JobStatus*) {
    return std::make_tuple(VXAI_FIELD(JobStatus, jobId), VXAI_FIELD(JobStatus, progress));
}
constexpr auto VxaiFields(const MatchFailed*) {
    return std::make_tuple(VXAI_FIELD(MatchFailed, jobId), VXAI_FIELD(MatchFailed, errMsg));
}

void to_json(nlohmann::json& j, const ServerState& v);
void from_json(const nlohmann::json& j, ServerState& v);
void to_json(nlohmann::json& j, const ClientState& v);
void from_json(const nlohmann::json& j, ClientState& v);
void to_json(nlohmann::json& j, const ClientHello& v);
void from_json(const nlohmann::json& j, ClientHello& v);
void to_json(nlohmann::json& j, const Ping& v);
void from_json(const nlohmann::json& j, Ping& v);
void to_json(nlohmann::json& j, const GradeParams& v);
void from_json(const nlohmann::json& j, GradeParams& v);
void to_json(nlohmann::json& j, const MatchImage& v);
void from_json(const nlohmann::json& j, MatchImage& v);
void to_json(nlohmann::json& j, const X02RefParam& v);
void from_json(const nlohmann::json& j, X02RefParam& v);
void to_json(nlohmann::json& j, const MatchRequestJob& v);
void from_json(const nlohmann::json& j, MatchRequestJob& v);
void to_json(nlohmann::json& j, const AutoWhiteBalanceJob& v);
void from_json(const nlohmann::json& j, AutoWhiteBalanceJob& v);
void to_json(nlohmann::json& j, const GradeImageJob& v);
void from_json(const nlohmann::json& j, GradeImageJob& v);
void to_json(nlohmann::json& j, const ApplyStyleFromRefJob& v);
void from_json(const nlohmann::json& j, ApplyStyleFromRefJob& v);
void to_json(nlohmann::json& j, const MatchResult& v);
void from_json(const nlohmann::json& j, MatchResult& v);
void to_json(nlohmann::json& j, const JobStatus& v);
void from_json(const nlohmann::json& j, JobStatus& v);
void to_json(nlohmann::json& j, const MatchFailed& v);
void from_json(const nlohmann::json& j, MatchFailed& v);
// An optional image is null or the image object (Shared/Json.h's optional form).

// Logs the image's size, transforms and mean R, G, B (0..255) at info level.
// Averages only the pixels that the data really holds.
void PrintStats(const MatchImage& image);

}  // namespace vxai::net
