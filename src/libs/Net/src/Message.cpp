/*
 * Builds messages and takes them apart: a fixed-size header with the id and body length in
 * little-endian order, and a body of JSON text. Create fills both from a JSON value through
 * AppendJsonText, and toJson reads the body back through ReadJsonText, logging a failure and
 * returning nullopt instead of throwing. encode and decode have to agree on the byte offsets.
 */
#include "Net/Message.h"

#include "JsonText.h"

#include "Util/Assert.h"
#include "Util/Log.h"

#include <chrono>
#include <cstring>

namespace vxai::net {

namespace {

// Shifting the value, not copying its memory, gives the same bytes on every host: 0x0102 as
// uint32_t goes out as 02 01 00 00. The caller provides room for sizeof(T) bytes.
template <class T>
void PutLE(uint8_t* out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = uint8_t(uint64_t(value) >> (8 * i));
}

template <class T>
T GetLE(const uint8_t* in) {
    uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= uint64_t(in[i]) << (8 * i);
    return T(v);
}

// Null, {} and [] count as no payload; an empty string, 0 and false do not and are written as
// text.
bool IsEmptyPayload(const nlohmann::json& value) {
    return value.is_null() || ((value.is_object() || value.is_array()) && value.empty());
}

}  // namespace

std::array<uint8_t, kHeaderSize> message_header::encode() const {
    std::array<uint8_t, kHeaderSize> out{};
    // A negative id keeps its bit pattern through the unsigned cast, and decode casts back through
    // int32_t to get the same id.
    PutLE<uint32_t>(out.data(), uint32_t(int32_t(id)));
    // bytes 4..7 stay zero whatever `filler` holds
    PutLE<uint64_t>(out.data() + 8, size);
    return out;
}

// Values are taken as they stand: the id may be one that eNetMsg does not name, and the size is
// only what the sender announced.
message_header message_header::decode(const std::array<uint8_t, kHeaderSize>& bytes) {
    message_header h;
    h.id = eNetMsg(int32_t(GetLE<uint32_t>(bytes.data())));
    h.size = GetLE<uint64_t>(bytes.data() + 8);
    return h;
}

message message::Create(eNetMsg id, const nlohmann::json& value) {
    message m;
    m.header.id = id;
    // The body stays empty here, and toJson gives nullopt for such a message, since empty text
    // holds no JSON value.
    if (IsEmptyPayload(value)) return m;
    // Throws if a string in the value is not valid UTF-8, so the caller then gets no message.
    detail::AppendJsonText(value, m.body);
    m.header.size = m.body.size();
    return m;
}

std::optional<nlohmann::json> message::toJson() const {
    // The announced size may differ from the bytes held, so the smaller one bounds the read: a
    // size of 100 with a 40-byte body reads 40.
    const std::size_t n = std::min<uint64_t>(header.size, body.size());
    const auto* begin = reinterpret_cast<const char*>(body.data());
    // Nesting is capped while reading: a body of nothing but brackets would
    // build millions of nested values, and later code walks trees recursively.
    try {
        return detail::ReadJsonText(begin, begin + n, kMaxJsonDepth);
    } catch (const std::exception& e) {
        Log()->error("Failed to transform into json object, reason {}", e.what());
        return std::nullopt;
    }
}

std::string to_string(eNetMsg id) {
    switch (id) {
    case eNetMsg::net_error_generic: return "net_error_generic";
    case eNetMsg::net_undefined: return "net_undefined";
    case eNetMsg::net_send_server_state: return "net_send_server_state";
    case eNetMsg::net_send_client_state: return "net_send_client_state";
    case eNetMsg::net_send_client_hello: return "net_send_client_hello";
    case eNetMsg::net_ping: return "net_ping";
    case eNetMsg::vx_style_change_req: return "vx_style_change_req";
    case eNetMsg::sv_style_changed: return "sv_style_changed";
    case eNetMsg::vx_target_change_req: return "vx_target_change_req";
    case eNetMsg::sv_target_changed: return "sv_target_changed";
    case eNetMsg::vx_perform_match: return "vx_perform_match";
    case eNetMsg::sv_match_performed: return "sv_match_performed";
    case eNetMsg::vx_cancel_job: return "vx_cancel_job";
    case eNetMsg::vx_query_job_status: return "vx_query_job_status";
    case eNetMsg::sv_send_job_status: return "sv_send_job_status";
    case eNetMsg::vx_perform_awb: return "vx_perform_awb";
    case eNetMsg::sv_awb_performed: return "sv_awb_performed";
    case eNetMsg::net_job_failed: break;  // has no text of its own
    }
    // Also reached by a value outside the enum's names, as the switch has no default.
    return "no info";
}

int64_t GetTimeInMiliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

namespace detail {

void LogNotJson(const char* file, int line) { vxai::detail::RecoverableFailed("json", file, line); }

void LogUnreadable(const char* what) { Log()->warn("Message body is not a readable payload: {}", what); }

}  // namespace detail

}  // namespace vxai::net
