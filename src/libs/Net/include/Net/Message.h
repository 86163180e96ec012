#pragma once
// One protocol message between the match server and its clients, as it lies in
// memory and as it travels: a 16-byte header and a UTF-8 JSON body.
//
// Wire form (little-endian):  0..3 id (int32) | 4..7 filler (zero, never read)
//                             8..15 body length N (uint64) | 16.. N body bytes
//
// The body is the JSON text of a payload record written with an indent of 0
// (a line feed after every opening brace/bracket and every comma, ": " between
// key and value, keys in ascending byte order); an empty payload (null, {} or
// []) travels as N = 0. Every operation here is free of shared state and may
// run on any thread.

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vxai::net {

// Message type ids; the value travels as the header's id.
enum class eNetMsg : int32_t {
    net_error_generic = -500,
    net_job_failed = -498,
    net_undefined = -1,
    net_send_server_state = 1,
    net_send_client_state = 2,
    net_send_client_hello = 3,
    net_ping = 4,
    vx_style_change_req = 5,
    sv_style_changed = 6,
    vx_target_change_req = 7,
    sv_target_changed = 8,
    vx_perform_match = 9,
    sv_match_performed = 10,
    vx_cancel_job = 11,
    vx_query_job_status = 12,
    sv_send_job_status = 13,
    vx_perform_awb = 16,
    sv_awb_performed = 17,
};

// The largest body a reader accepts. A received body is held whole in memory
// and allocated before it is read, so a larger announced length is treated as
// a read failure (the connection closes; nothing is allocated).
inline constexpr uint64_t kMaxBodySize = 128ull * 1024 * 1024;

inline constexpr std::size_t kHeaderSize = 16;

struct message_header {
    eNetMsg id = eNetMsg::net_undefined;
    uint32_t filler = 0;  // no meaning; sent as zero, ignored when read
    uint64_t size = 0;    // length of the body in bytes

    // The 16 wire bytes of this header (filler written as zeros).
    std::array<uint8_t, kHeaderSize> encode() const;
    // Reads id and size from 16 wire bytes; the filler bytes are not looked at.
    static message_header decode(const std::array<uint8_t, kHeaderSize>& bytes);
};

struct message {
    message_header header;
    std::vector<uint8_t> body;  // whoever builds a message keeps header.size == body.size()

    // A message whose body is the indent-0 JSON text of `value`; no body when the
    // value is null, an empty object or an empty array. Strings holding invalid
    // UTF-8 make it throw nlohmann::json::type_error (strict writing).
    static message Create(eNetMsg id, const nlohmann::json& value);

    // Typed form: converts the record with its to_json (found by argument-dependent lookup).
    template <class T>
    static message Create(eNetMsg id, const T& record) {
        nlohmann::json j;
        to_json(j, record);
        return Create(id, j);
    }

    // Parses the first header.size bytes of the body. Invalid JSON (an empty body
    // included) logs "Failed to transform into json object, reason {}" at error level
    // and yields nothing. Nesting deeper than kMaxJsonDepth is refused the same way.
    std::optional<nlohmann::json> toJson() const;

    // Parses the body and reads a T with from_json. Nothing when the body is not
    // JSON (after a recoverable-assertion line for "json"), or when a required key
    // is missing or a value has the wrong JSON kind. Never throws.
    template <class T>
    std::optional<T> toType() const;

    std::size_t size() const { return kHeaderSize + body.size(); }
};

inline constexpr int kMaxJsonDepth = 256;

// The name of an id for log lines; "no info" for net_job_failed and for every
// value outside the catalogue.
std::string to_string(eNetMsg id);

// Wall clock in milliseconds since the Unix epoch (the clock of the ping).
int64_t GetTimeInMiliseconds();

namespace detail {
// Logs the recoverable-assertion line for a body that is not JSON.
void LogNotJson(const char* file, int line);
// Logs why a JSON value could not be read as a record (warning level).
void LogUnreadable(const char* what);
}  // namespace detail

template <class T>
std::optional<T> message::toType() const {
    std::optional<nlohmann::json> j = toJson();
    if (!j) {
        detail::LogNotJson(__FILE__, __LINE__);
        return std::nullopt;
    }
    try {
        // get<T> default-constructs a T and fills it with from_json.
        return j->template get<T>();
    } catch (const std::exception& e) {
        detail::LogUnreadable(e.what());
        return std::nullopt;
    }
}

}  // namespace vxai::net
