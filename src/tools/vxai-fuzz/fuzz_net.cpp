// The match server's wire input: a frame's 16 header bytes, then its body as
// JSON text (the server's own reader) and as each record a frame may carry.

#include "Fuzz.h"

#include "Net/Message.h"
#include "Net/Payloads.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace {

// Lays a message out as the reader below expects it: the encoded header, then the body bytes with
// nothing between them.
std::string Frame(vxai::net::eNetMsg id, const nlohmann::json& value) {
    const vxai::net::message m = vxai::net::message::Create(id, value);
    const auto header = m.header.encode();
    return std::string(reinterpret_cast<const char*>(header.data()), header.size()) +
           std::string(reinterpret_cast<const char*>(m.body.data()), m.body.size());
}

// The converted record is dropped, as only the conversion itself is wanted. It neither changes the
// message nor affects the result of the run.
template <class T>
void Read(const vxai::net::message& m) {
    (void)m.toType<T>();
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = vxai::fuzz::CheckFuzzArguments(argc, argv)) return *done;
    using vxai::net::eNetMsg;
    vxai::fuzz::Target target{
        "fuzz_net",
        {Frame(eNetMsg::vx_cancel_job, {{"jobId", 7}, {"uid", "a"}}),
         Frame(eNetMsg::sv_send_job_status, {{"jobId", 3}, {"status", 2}, {"progress", 0.5}, {"text", "é\n"}}),
         Frame(eNetMsg::vx_perform_awb, {{"jobId", 1}, {"image", {{"w", 2}, {"h", 1}, {"data", "AAECAwQF"}}},
                                          {"params", {1.0, -2.5e300, nullptr, true, "x"}}})},
        {"{", "}", "[", "]", "\"", "\\u0000", "\\ud800", "1e400", "-0", "null", ":", ",",
         std::string(8, '\xFF'), std::string(8, '\0')},
        1 << 20,
        [](const std::string& input) {
            // The memcpy below takes a full header, so a shorter input has to leave here.
            if (input.size() < vxai::net::kHeaderSize) return false;
            std::array<uint8_t, vxai::net::kHeaderSize> header{};
            std::memcpy(header.data(), input.data(), header.size());
            vxai::net::message m;
            m.header = vxai::net::message_header::decode(header);
            // A reader takes a body of the announced size, or the frame is cut off.
            const std::size_t available = input.size() - header.size();
            // Bytes after the announced body are ignored. With a 16-byte header, an input of 30
            // bytes has 14 available: an announced size of 10 is read and leaves 4 over, while 15
            // is refused.
            if (m.header.size > vxai::net::kMaxBodySize || m.header.size > available) return false;
            const auto* body = reinterpret_cast<const uint8_t*>(input.data()) + header.size();
            m.body.assign(body, body + m.header.size);
            // Only this decides whether the input counts as read; the record conversions that
            // follow cannot turn it around.
            const bool json = m.toJson().has_value();
            // The header's id does not choose the record. Each type is tried on the same body,
            // even when it is not JSON, so one input exercises all of these conversions.
            Read<vxai::net::ServerState>(m);
            Read<vxai::net::ClientState>(m);
            Read<vxai::net::ClientHello>(m);
            Read<vxai::net::Ping>(m);
            Read<vxai::net::MatchRequestJob>(m);
            Read<vxai::net::AutoWhiteBalanceJob>(m);
            Read<vxai::net::GradeImageJob>(m);
            Read<vxai::net::ApplyStyleFromRefJob>(m);
            Read<vxai::net::MatchResult>(m);
            Read<vxai::net::JobStatus>(m);
            Read<vxai::net::MatchFailed>(m);
            (void)vxai::net::to_string(m.header.id);
            return json;
        },
        nullptr,
    };
    return vxai::fuzz::RunFuzz(argc, argv, target);
}
