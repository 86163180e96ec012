// Payload records and their JSON bodies.

#include "NetTestSupport.h"

#include <set>

namespace vxai::net {
namespace {

using nlohmann::json;
using vxai::testing::LogCapture;

// Turns the raw body bytes back into text by length, so an empty body gives an empty string and no
// terminator is needed.
std::string BodyText(const message& m) { return {m.body.begin(), m.body.end()}; }

// Builds a message straight from JSON text, going round the record writers, so that tests can feed
// the readers bodies no record would produce. The id stays vx_perform_match even when the caller
// reads a Ping or a MatchResult, so these tests depend on toType going by the body and not by the
// id.
message WithBody(const std::string& text) {
    message m;
    m.header.id = eNetMsg::vx_perform_match;
    m.body.assign(text.begin(), text.end());
    // The body was filled by hand, so the header has to be brought into line with it here.
    m.header.size = m.body.size();
    return m;
}

// Collects the top-level keys only; nested objects need a call of their own. A set makes the
// comparison independent of the order of writing.
std::set<std::string> Keys(const json& j) {
    std::set<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.insert(k);
    return keys;
}

// A 3x2 picture at three bytes a pixel, hence 18 bytes with the values 0, 14, 28 up to 238, all
// different so that a shifted or swapped byte shows. The grading's odt stays unset on purpose: the
// tests expect it as null.
MatchImage SampleImage() {
    MatchImage img;
    img.width = 3;
    img.height = 2;
    for (int i = 0; i < 18; ++i) img.data.push_back(std::byte(i * 14));
    img.grading.idt = "IDT-UID";
    // The optional must hold a value before the next line may reach through it.
    img.grading.cdl = CDLValue();
    img.grading.cdl->saturation = 0.5;
    img.grading.cmparam = CMParams();
    return img;
}

// The blend 0.25 is exact in binary, so it can be compared with the double 0.25 after widening,
// which a value such as 0.1f would not allow.
X02RefParam SampleRef() {
    X02RefParam ref;
    ref.style.fullHDImageData = "iVBORw0KGgo=";
    ref.style.idt = "style-idt";
    ref.cmblend = 0.25f;
    return ref;
}

// Sends a record through a message and back, then compares the JSON of both ends, so records need
// no equality operator. A field that the writer leaves out would be missing on both sides and
// pass, which is why callers also check the returned JSON with Keys. When the read fails it
// returns a null JSON, whose key set is empty. It uses EXPECT because ASSERT cannot be used in a
// function that returns a value.
template <class T>
json RoundTrip(const T& record, eNetMsg id) {
    message m = message::Create(id, record);
    EXPECT_EQ(m.header.size, m.body.size());
    std::optional<T> back = m.toType<T>();
    EXPECT_TRUE(back.has_value()) << BodyText(m);
    if (!back) return json();
    json again;
    to_json(again, *back);
    json first;
    to_json(first, record);
    EXPECT_EQ(again, first);
    return first;
}

// The key lists of every record (nested records included), as the protocol
// documents them; a writer that adds, drops or renames a key fails here.
TEST(PayloadsTest, EveryRecordWritesExactlyItsKeysAndReadsBackTheSame) {
    const std::set<std::string> jobKeys{"clientId", "jobId"};
    // Takes the set by value, so each call extends a copy and jobKeys stays as it is for the next
    // record.
    auto with = [](std::set<std::string> a, std::initializer_list<std::string> more) {
        a.insert(more);
        return a;
    };

    ServerState state;
    // The second name ends in a two-byte UTF-8 character, to show that text outside ASCII survives
    // the trip.
    state.idts = {{"uid-1", "Log C"}, {"uid-0", "Rec709 \xC3\xA9"}};
    state.odts = {{"uid-2", "Display"}};
    state.models = {{"style", std::filesystem::path("/models/a.onnx")}, {"empty", std::nullopt}};
    state.httpPort = 8181;
    json j = RoundTrip(state, eNetMsg::net_send_server_state);
    EXPECT_EQ(Keys(j), (std::set<std::string>{"httpPort", "idts", "models", "odts"}));
    EXPECT_EQ(j["models"]["empty"], nullptr);
    EXPECT_EQ(j["models"]["style"], "/models/a.onnx");
    // Second pass with the port unset, so that both writing and reading go through the null case
    // as well.
    state.httpPort.reset();
    EXPECT_EQ(RoundTrip(state, eNetMsg::net_send_server_state)["httpPort"], nullptr);

    EXPECT_EQ(Keys(RoundTrip(ClientState{"A-B"}, eNetMsg::net_send_client_state)), (std::set<std::string>{"sessionId"}));
    EXPECT_EQ(Keys(RoundTrip(ClientHello{"host", "10.0.0.2"}, eNetMsg::net_send_client_hello)),
              (std::set<std::string>{"ipAddress", "machineName"}));
    // The largest 64-bit value: it would be rounded if it passed through a double, and it would
    // turn into -1 if it were written as signed.
    j = RoundTrip(Ping{~0ull, 5}, eNetMsg::net_ping);
    EXPECT_EQ(Keys(j), (std::set<std::string>{"clientTime", "serverTime"}));
    EXPECT_TRUE(j["clientTime"].is_number_unsigned());

    j = RoundTrip(SampleImage(), eNetMsg::sv_style_changed);
    EXPECT_EQ(Keys(j), (std::set<std::string>{"data", "grading", "height", "width"}));
    EXPECT_EQ(Keys(j["grading"]), (std::set<std::string>{"cdl", "cmparam", "idt", "odt"}));
    EXPECT_EQ(j["grading"]["odt"], nullptr);
    // Counts the entries written for a default CMParams; adding or dropping one there has to be
    // matched here.
    EXPECT_EQ(j["grading"]["cmparam"].size(), 40u);

    MatchRequestJob match;
    match.clientId = "client";
    match.jobId = "job";
    match.reference = SampleRef();
    match.target = SampleImage();
    match.matchModel = "model";
    match.flags = kFlagComputeCDL | kFlagLUT;
    j = RoundTrip(match, eNetMsg::vx_perform_match);
    EXPECT_EQ(Keys(j), with(jobKeys, {"flags", "matchModel", "reference", "target"}));
    EXPECT_EQ(Keys(j["reference"]), (std::set<std::string>{"cmblend", "cmparams", "style"}));
    EXPECT_EQ(Keys(j["reference"]["style"]),
              (std::set<std::string>{"cdl", "dominantColors", "fullHDImageData", "idt", "odt", "originalMedia"}));
    EXPECT_EQ(j["reference"]["cmblend"].get<double>(), 0.25);
    // 17 is 16 + 1. This pins the numeric value of the combined flags, which is what the other end
    // receives.
    EXPECT_EQ(j["flags"], 17u);

    // clientId is not set here, and GradeImageJob below sets neither id; jobKeys still expects
    // both keys to be written.
    AutoWhiteBalanceJob awb;
    awb.jobId = "j";
    awb.target = SampleImage();
    awb.flags = kFlagCropBlackBars;
    EXPECT_EQ(Keys(RoundTrip(awb, eNetMsg::vx_perform_awb)), with(jobKeys, {"flags", "target"}));

    GradeImageJob grade;
    grade.image = SampleImage();
    EXPECT_EQ(Keys(RoundTrip(grade, eNetMsg::vx_target_change_req)), with(jobKeys, {"image"}));

    ApplyStyleFromRefJob style;
    style.refparam = SampleRef();
    EXPECT_EQ(Keys(RoundTrip(style, eNetMsg::vx_style_change_req)), with(jobKeys, {"refparam"}));

    MatchResult result;
    result.cdl = CDLValue();
    result.imgPM = SampleImage();
    // The trailing line feed has to be escaped in the JSON and come back unchanged.
    result.lut = "LUT_3D_SIZE 2\n";
    result.jobId = "job";
    j = RoundTrip(result, eNetMsg::sv_match_performed);
    EXPECT_EQ(Keys(j), (std::set<std::string>{"cdl", "imgCdl", "imgPM", "jobId", "lut"}));
    EXPECT_EQ(j["imgCdl"], nullptr);

    j = RoundTrip(JobStatus{"job", 0.1f}, eNetMsg::sv_send_job_status);
    EXPECT_EQ(Keys(j), (std::set<std::string>{"jobId", "progress"}));
    EXPECT_EQ(j["progress"].get<double>(), double(0.1f));  // the float widened, not 0.1

    j = RoundTrip(MatchFailed{kNoJobId, "Failed"}, eNetMsg::net_job_failed);
    EXPECT_EQ(Keys(j), (std::set<std::string>{"errMsg", "jobId"}));
}

// Compares the exact text, so it also pins the order of the keys and the line breaks between them,
// which the key-set checks cannot see.
TEST(PayloadsTest, EmptyMatchResultIsFiveNullsAndLutMayBeMissing) {
    message m = message::Create(eNetMsg::sv_match_performed, MatchResult{});
    EXPECT_EQ(BodyText(m), "{\n\"cdl\": null,\n\"imgCdl\": null,\n\"imgPM\": null,\n\"jobId\": null,\n\"lut\": null\n}");
    auto back = m.toType<MatchResult>();
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->cdl || back->imgCdl || back->imgPM || back->lut || back->jobId);

    // The lut key is absent here, not null, and the record must still be readable with lut unset.
    auto noLut = WithBody(R"({"cdl": null, "imgCdl": null, "imgPM": null, "jobId": "j"})").toType<MatchResult>();
    ASSERT_TRUE(noLut);
    EXPECT_FALSE(noLut->lut);
    EXPECT_EQ(noLut->jobId, "j");
    // The same leniency does not extend to jobId: null is accepted in the body above, a missing
    // key is not.
    EXPECT_FALSE(WithBody(R"({"cdl": null, "imgCdl": null, "imgPM": null, "lut": null})").toType<MatchResult>());
}

// Applies one change per case to a readable request and checks whether it can still be read. The
// base lacks matchModel, so the first case needs no change to fail, and the other object cases put
// the key back so that their own change alone decides the result.
TEST(PayloadsTest, ReadersRequireTheirKeysAndKindsAndIgnoreExtras) {
    MatchRequestJob job;
    job.clientId = "c";
    job.jobId = "j";
    job.reference = SampleRef();
    job.target = SampleImage();
    json base;
    to_json(base, job);
    base.erase("matchModel");

    struct Case {
        const char* name;
        std::function<void(json&)> change;
        bool readable;
    };
    const Case cases[] = {
        {"matchModel missing", [](json&) {}, false},
        {"matchModel null", [](json& j) { j["matchModel"] = nullptr; }, true},
        {"extra keys", [](json& j) { j["matchModel"] = "m"; j["zzz"] = {1, 2}; j["target"]["extra"] = 1; }, true},
        {"flags as text", [](json& j) { j["matchModel"] = nullptr; j["flags"] = "1"; }, false},
        {"flags negative", [](json& j) { j["matchModel"] = nullptr; j["flags"] = -1; }, false},
        {"flags as float", [](json& j) { j["matchModel"] = nullptr; j["flags"] = 3.0; }, true},
        {"width as text", [](json& j) { j["matchModel"] = nullptr; j["target"]["width"] = "3"; }, false},
        {"grading missing", [](json& j) { j["matchModel"] = nullptr; j["target"].erase("grading"); }, false},
        {"data not text", [](json& j) { j["matchModel"] = nullptr; j["target"]["data"] = 5; }, false},
        {"jobId missing", [](json& j) { j["matchModel"] = nullptr; j.erase("jobId"); }, false},
        {"reference not object", [](json& j) { j["matchModel"] = nullptr; j["reference"] = json::array(); }, false},
        {"body is an array", [](json& j) { j = json::array({1}); }, false},
    };
    for (const Case& c : cases) {
        // Works on a fresh copy, so that no case sees the changes of an earlier one.
        json j = base;
        c.change(j);
        auto read = message::Create(eNetMsg::vx_perform_match, j).toType<MatchRequestJob>();
        EXPECT_EQ(read.has_value(), c.readable) << c.name;
        // The extra checks are chosen by the case's name, so renaming a case in the table must be
        // repeated here or its check silently stops running.
        if (read && std::string(c.name) == "matchModel null") {
            EXPECT_FALSE(read->matchModel);
        }
        if (read && std::string(c.name) == "flags as float") {
            EXPECT_EQ(read->flags, 3u);
        }
    }
}

TEST(PayloadsTest, PingTimesAcceptAnyNumberThatFits) {
    struct Case {
        // A raw JSON token that is pasted into the body without quotes, so it may be a number,
        // true or null.
        const char* clientTime;
        std::optional<uint64_t> expected;
    };
    // Covers both edges of the unsigned 64-bit range: 2^64 - 1 must come through exactly, while -1
    // and 1e30 lie outside and make the whole Ping unreadable. 1.9e3 is floating-point notation
    // for a whole number and reads as 1900.
    const Case cases[] = {{"0", 0},
                          {"18446744073709551615", ~0ull},
                          {"1.9e3", 1900},
                          {"-1", std::nullopt},
                          {"1e30", std::nullopt},
                          {"true", std::nullopt},
                          {"null", std::nullopt}};
    for (const Case& c : cases) {
        // serverTime is a plain 0 throughout, so clientTime alone decides whether the body can be
        // read.
        auto ping = WithBody(std::string("{\"clientTime\": ") + c.clientTime + ", \"serverTime\": 0}").toType<Ping>();
        EXPECT_EQ(ping.has_value(), c.expected.has_value()) << c.clientTime;
        if (ping && c.expected) {
            EXPECT_EQ(ping->clientTime, *c.expected) << c.clientTime;
        }
    }
}

// 120 bytes become 160 Base64 characters, that is lines of 76, 76 and 8, enough to force breaks.
// The text is then joined into one line, which the reader must decode to the same bytes.
TEST(PayloadsTest, ImageDataIsBase64InLinesAndLineFeedsDoNotMatter) {
    MatchImage img;
    img.width = 40;
    img.height = 1;
    for (int i = 0; i < 120; ++i) img.data.push_back(std::byte(255 - i));
    json j;
    to_json(j, img);
    const std::string text = j["data"];
    EXPECT_EQ(text.find('\n'), 76u);  // lines of 76 characters
    std::string flat;
    for (char ch : text)
        if (ch != '\n') flat += ch;
    j["data"] = flat;
    auto back = message::Create(eNetMsg::sv_target_changed, j).toType<MatchImage>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->data, img.data);
}

TEST(PayloadsTest, PrintStatsReadsOnlyTheDataThatExists) {
    LogCapture log;
    MatchImage img;
    img.width = 1000;
    img.height = 1000;  // announces far more than it holds
    // Two whole pixels, (10, 20, 30) and (30, 40, 50), and a stray byte. The averages are (10 +
    // 30) / 2 = 20, then 30 and 40; the lone 7 must not count, nor may the million announced
    // pixels be read.
    img.data = {std::byte(10), std::byte(20), std::byte(30), std::byte(30), std::byte(40), std::byte(50), std::byte(7)};
    img.grading.idt = "in";
    PrintStats(img);
    EXPECT_TRUE(log.has("Dims, 1000x1000"));
    EXPECT_TRUE(log.has("IDT: in"));
    EXPECT_TRUE(log.has("ODT: null"));
    EXPECT_TRUE(log.has("AVG: 20, 30, 40"));
}

}  // namespace
}  // namespace vxai::net
