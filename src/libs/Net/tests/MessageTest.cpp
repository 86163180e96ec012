// Message framing helpers and JSON bodies.

#include "NetTestSupport.h"

namespace vxai::net {
namespace {

using vxai::testing::LogCapture;

// Tests messages without a network: bodies are made by message::Create or set by hand, then read
// back through toJson and toType, and headers go through encode and decode. The header's size
// decides how much of the body is read, so it is set to match unless a test wants them to differ.
// The last tests put the queue under several threads, where wait must pair with pushes made
// elsewhere.
message WithBody(const std::string& text) {
    message m;
    m.header.id = eNetMsg::net_ping;
    m.body.assign(text.begin(), text.end());
    m.header.size = m.body.size();
    return m;
}

std::string BodyText(const message& m) { return {m.body.begin(), m.body.end()}; }

TEST(MessageTest, EmptyPayloadsHaveNoBody) {
    // Null, an empty object and an empty array all become a message without a body, so the
    // receiver cannot tell them apart.
    for (const nlohmann::json& v : {nlohmann::json(), nlohmann::json::object(), nlohmann::json::array()}) {
        message m = message::Create(eNetMsg::net_ping, v);
        EXPECT_EQ(m.header.id, eNetMsg::net_ping);
        EXPECT_EQ(m.header.size, 0u) << v.dump();
        EXPECT_TRUE(m.body.empty());
    }
}

TEST(MessageTest, BodyIsIndentZeroTextWithSortedKeysAndRawUtf8) {
    // Expected text: Python's json.dumps(v, indent=0, sort_keys=True, ensure_ascii=False).
    const nlohmann::json v = nlohmann::json::parse(
        R"({"e": -3, "d": 0.1, "c": {"z": null, "y": []}, "b": [1, 2, {}], "a": "\u00e9\u00fc"})");
    message m = message::Create(eNetMsg::vx_perform_match, v);
    const std::string expected =
        "{\n\"a\": \"\xC3\xA9\xC3\xBC\",\n\"b\": [\n1,\n2,\n{}\n],\n\"c\": {\n\"y\": [],\n\"z\": null\n},\n"
        "\"d\": 0.1,\n\"e\": -3\n}";
    EXPECT_EQ(BodyText(m), expected);
    EXPECT_EQ(m.header.size, expected.size());
    // Reading the text back gives the original value, so key sorting and raw UTF-8 lose nothing.
    EXPECT_EQ(m.toJson(), v);
}

TEST(MessageTest, InvalidUtf8IsRefusedWhenWriting) {
    // A failure to write comes out of Create as an exception, while a body that cannot be read
    // yields an empty result and log lines.
    EXPECT_THROW(message::Create(eNetMsg::net_ping, nlohmann::json{{"k", std::string("\xFF")}}),
                 nlohmann::json::type_error);
}

TEST(MessageTest, BodiesThatAreNotJsonYieldNothingWithTwoLogLines) {
    struct Case {
        const char* name;
        std::string body;
    };
    // The length 9 keeps the bytes after the NUL in the body. The last case goes ten levels past
    // the bound.
    const Case cases[] = {
        {"empty", ""},
        {"open brace", "{"},
        {"comment", "{\"a\": 1 /* no */}"},
        {"trailing junk", "{} x"},
        {"nul byte", std::string("{\"a\"\0: 1}", 9)},
        {"too deep", std::string(kMaxJsonDepth + 10, '[') + std::string(kMaxJsonDepth + 10, ']')},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so the lines of an earlier case cannot satisfy the checks
        // of this one.
        LogCapture log;
        message m = WithBody(c.body);
        EXPECT_FALSE(m.toJson()) << c.name;
        EXPECT_FALSE(m.toType<nlohmann::json>()) << c.name;
        EXPECT_TRUE(log.has("Failed to transform into json object, reason")) << c.name;
        EXPECT_TRUE(log.has("Recoverable assertion failed: json in")) << c.name;
    }
    // Nesting right at the bound is still read.
    EXPECT_TRUE(WithBody(std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']')).toJson());
}

TEST(MessageTest, ToJsonReadsOnlyTheAnnouncedLength) {
    message m = WithBody("[1][2]");
    // Only "[1]" counts now. Read in full, the body would be refused for the text after the first
    // value.
    m.header.size = 3;
    EXPECT_EQ(m.toJson(), nlohmann::json::parse("[1]"));
}

TEST(MessageTest, HeaderRoundTripsThroughItsWireBytes) {
    struct Case {
        eNetMsg id;
        uint64_t size;
    };
    // Pairs the largest and smallest 32-bit ids with sizes that need more than 32 bits, so a codec
    // that drops the sign or the upper half of the size fails.
    for (Case c : {Case{eNetMsg::net_error_generic, 0}, Case{eNetMsg::net_job_failed, 1},
                   Case{eNetMsg(int32_t(0x7FFFFFFF)), ~0ull}, Case{eNetMsg(int32_t(-0x7FFFFFFF - 1)), 1ull << 40}}) {
        message_header h{c.id, 0xFFFFFFFFu, c.size};
        auto bytes = h.encode();
        // The filler went in as all ones but must leave as zeros; a bit set in one of the four
        // bytes would make the result nonzero.
        EXPECT_EQ(bytes[4] | bytes[5] | bytes[6] | bytes[7], 0);
        message_header back = message_header::decode(bytes);
        EXPECT_EQ(back.id, c.id);
        EXPECT_EQ(back.size, c.size);
    }
}

TEST(MessageTest, NamesOfIds) {
    // A valid id need not have a name: -498 is net_job_failed, yet it gives "no info" just like
    // the unused 14 and 15.
    const std::pair<int32_t, const char*> cases[] = {
        {4, "net_ping"},           {9, "vx_perform_match"},          {-500, "net_error_generic"},
        {-1, "net_undefined"},     {1, "net_send_server_state"},     {2, "net_send_client_state"},
        {3, "net_send_client_hello"}, {5, "vx_style_change_req"},    {6, "sv_style_changed"},
        {7, "vx_target_change_req"}, {8, "sv_target_changed"},       {10, "sv_match_performed"},
        {11, "vx_cancel_job"},     {12, "vx_query_job_status"},      {13, "sv_send_job_status"},
        {16, "vx_perform_awb"},    {17, "sv_awb_performed"},         {0, "no info"},
        {14, "no info"},           {15, "no info"},                  {-498, "no info"},
        {1000, "no info"},
    };
    for (auto [id, name] : cases) EXPECT_EQ(to_string(eNetMsg(id)), name) << id;
}

TEST(MessageTest, TimeInMillisecondsIsTheWallClock) {
    const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch()).count();
    // The seconds are rounded down, which alone can make a difference of almost one, and some time
    // passes between the two readings. Two seconds allow for both.
    EXPECT_NEAR(double(GetTimeInMiliseconds()) / 1000.0, double(seconds), 2.0);
}

TEST(TsQueueTest, FirstInFirstOutAndCounts) {
    tsqueue<int> q;
    EXPECT_TRUE(q.empty());
    for (int i = 0; i < 5; ++i) q.push_back(i);
    EXPECT_EQ(q.count(), 5u);
    EXPECT_EQ(q.front(), 0);
    // Takes three of the five, so clear has two left to remove.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(q.pop_front(), i);
    q.clear();
    EXPECT_TRUE(q.empty());
}

TEST(TsQueueTest, WaitEndsForAPushFromAnotherThreadAndNeverMissesOne) {
    // Many short rounds: a push that lands between the emptiness test and the
    // sleep must still end the wait (else this test hangs and times out).
    for (int round = 0; round < 2000; ++round) {
        tsqueue<int> q;
        std::thread producer([&] { q.push_back(round); });
        q.wait();
        // This thread is the only consumer, so nothing can take the element between the end of the
        // wait and the pop.
        EXPECT_EQ(q.pop_front(), round);
        producer.join();
    }
}

TEST(TsQueueTest, WaitForEndsAtAPushOrAtItsTimeout) {
    // A wait that missed its push would sleep for the hour, and the test would
    // fail on its time limit.
    tsqueue<int> q;
    EXPECT_FALSE(q.wait_for(std::chrono::milliseconds(20)));
    q.push_back(1);
    // The element is already there, so the wait must return at once instead of sleeping for a push
    // still to come.
    EXPECT_TRUE(q.wait_for(std::chrono::hours(1)));
    // Removes the 1, so that only the producer's push can end the next wait.
    q.clear();
    std::thread producer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        q.push_back(2);
    });
    EXPECT_TRUE(q.wait_for(std::chrono::hours(1)));
    EXPECT_EQ(q.pop_front(), 2);
    producer.join();
}

TEST(TsQueueTest, ConcurrentProducersKeepEachOnesOrder) {
    tsqueue<std::pair<int, int>> q;
    constexpr int kProducers = 4, kEach = 5000;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) q.push_back({p, i});
        });
    std::vector<int> next(kProducers, 0);
    int got = 0;
    while (got < kProducers * kEach) {
        q.wait();
        auto [p, i] = q.pop_front();
        // Elements of different producers may mix freely, but those of one producer must come out
        // as 0, 1, 2 and so on. A lost, repeated or swapped element breaks the count kept in next.
        ASSERT_EQ(i, next[p]);
        ++next[p];
        ++got;
    }
    // All 20000 elements have been taken by now, so the producers have nothing left to push and
    // the joins end soon.
    for (auto& t : producers) t.join();
}

}  // namespace
}  // namespace vxai::net
