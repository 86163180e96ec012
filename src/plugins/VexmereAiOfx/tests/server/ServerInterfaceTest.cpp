// The server interface and its client against an in-process fake server on
// 127.0.0.1, the address rules and the settings file.

#include "FakeMatchServer.h"

#include "PluginLog.h"
#include "server/ServerConfig.h"
#include "server/VXAiInterface.h"

#include "Shared/Json.h"
#include "Util/System.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using vxai::testing::FakeMatchServer;
using vxai::net::eNetMsg;

namespace {

using Clock = std::chrono::steady_clock;

// Measures on the steady clock, so a change of the system time during a test cannot bend the
// limits checked below.
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Polls every 10 ms on the calling thread. The check after the loop counts a condition that came
// true during the last sleep, and it makes the predicate run at least once even when `seconds` is
// 0.
bool WaitFor(const std::function<bool()>& pred, double seconds) {
    const auto start = Clock::now();
    while (Seconds(start) < seconds) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}

// Serves both as input for the settings file and as the exact text expected from the plug-in, so
// the indentation, the key order and the missing final newline all matter. The address goes in
// without JSON escaping.
std::string ConfigText(const std::string& address, int port) {
    return "[\n  {\n    \"address\": \"" + address + "\",\n    \"name\": \"MatchServer\",\n    \"port\": " +
           std::to_string(port) + "\n  }\n]";
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Removing first drops the mode of an earlier file, or an empty folder at the path. The stream is
// a temporary that closes at the end of its statement, so the text is on disk before the mode is
// set. Owner-only access keeps the umask from deciding whether the settings are accepted, as a
// file that others may write is refused.
void WriteText(const std::string& path, const std::string& text) {
    fs::remove(path);
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

// A reference document whose reference data reads.
vxai::X01Doc Reference() {
    vxai::X01Doc doc;
    vxai::X01Ref ref;
    ref.fullHDImageData = "AAAA";
    ref.idt = "5D486E43-BCE8-40E5-9471-D3EE4AD44245";
    nlohmann::json j;
    to_json(j, ref);
    // The document carries its reference as JSON text, not as an object; a document without this
    // text is refused by sendMatch.
    doc.refText = j.dump();
    // 0.5 is exact in float and in double, so the request can be compared with 0.5 without a
    // tolerance.
    doc.cmBlend = 0.5f;
    return doc;
}

// Built anew by the fake server's job thread and by the expectations, so a match proves that the
// values travelled through the messages.
vxai::CDLValue TestGrade() {
    vxai::CDLValue cdl;
    cdl.liftValue.setRed(0.05f);
    cdl.gainValue.setBlue(1.2f);
    cdl.saturation = 1.3;
    return cdl;
}

// Answers a job as the server does: two progress steps, then the grade.
void AnswerWithGrade(FakeMatchServer& s, const std::shared_ptr<vxai::net::connection>& c, const nlohmann::json& job) {
    // Runs on a job thread of the fake server, where nothing catches exceptions: a job without a
    // string `jobId` would end the whole test process.
    const std::string jobId = job.at("jobId");
    s.reply(c, eNetMsg::sv_send_job_status, vxai::net::JobStatus{jobId, 0.5f});
    vxai::net::MatchResult result;
    result.cdl = TestGrade();
    result.jobId = jobId;
    // Only a match job carries a reference, so that key decides which of the two answers the
    // client gets.
    s.reply(c, job.contains("reference") ? eNetMsg::sv_match_performed : eNetMsg::sv_awb_performed, result);
}

// The record is declared first because the interface holds its address: it is built before the
// interface and destroyed after it. Tests declare the server before this, so the client goes away
// first.
struct Connected {
    SrvConnStatus record;
    vxai::VXAiInterface iface{&record};
};

// One byte per channel without padding: 8 x 4 pixels with 3 channels make 96 bytes.
const std::vector<std::byte> kImage(8 * 4 * 3, std::byte{0x7f});

TEST(ServerAddressRules, AddressesAndPorts) {
    // One trailing dot is accepted but two are not, and a part may be 0 but may not have a leading
    // zero.
    const std::vector<std::pair<std::string, bool>> addresses = {
        {"0.0.0.0", true},     {"255.255.255.255", true}, {"127.0.0.1", true},  {"1.2.3.4.", true},
        {"01.2.3.4", false},   {"1.2.3.04", false},       {"1.2.3", false},     {"1.2.3.4.5", false},
        {"1..2.3", false},     {"256.1.1.1", false},      {"localhost", false}, {"", false},
        {"1.2.3.4..", false},  {"1.2.3.-4", false},       {"1.2.3.4 ", false},  {"1.2.3.0004", false}};
    for (const auto& [text, ok] : addresses) EXPECT_EQ(vxai::validateIPAddress(text), ok) << text;
    // The usable range is 1 to 65534; both ends of the 16-bit range are refused.
    EXPECT_FALSE(vxai::validatePort(0));
    EXPECT_TRUE(vxai::validatePort(1));
    EXPECT_TRUE(vxai::validatePort(65534));
    EXPECT_FALSE(vxai::validatePort(65535));
    // Text is read as a leading integer: blanks and a plus sign before it and letters after it are
    // tolerated, so "80abc" counts as 80. A number too large to hold gives false and does not
    // throw.
    const std::vector<std::pair<std::string, bool>> ports = {
        {"80", true},  {"80abc", true}, {" +443", true}, {"abc", false}, {"", false},
        {"0", false},  {"65535", false}, {"-5", false},  {"99999999999999999999", false}};
    for (const auto& [text, ok] : ports) EXPECT_EQ(vxai::validateStringPort(text), ok) << text;
    EXPECT_TRUE(vxai::is_number("0123"));
    EXPECT_FALSE(vxai::is_number(""));
    EXPECT_FALSE(vxai::is_number("1a"));
}

TEST(ServerConfigFile, MissingFileIsWrittenWithDefaultsForItsOwnerOnly) {
    const std::string path = ServerConfigPath();
    // Without a file the call takes the path that creates one; a file left by another test would
    // be read instead.
    fs::remove(path);
    const auto config = InitServerConfig();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->address, "127.0.0.1");
    EXPECT_EQ(config->port, 1234);
    EXPECT_EQ(config->name, "MatchServer");
    EXPECT_EQ(ReadAll(path), ConfigText("127.0.0.1", 1234));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask strips the file type bits, leaving the permissions alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ServerConfigFile, FilesThatDoNotReadKeepTheDefaults) {
    const std::string path = ServerConfigPath();
    // Each text breaks one rule: the array around the object, an element being present, valid
    // JSON, all three keys, a numeric port, a port within 16 bits, a whole number, and an element
    // that is an object.
    const std::vector<std::string> bad = {
        "{\"address\": \"10.0.0.1\", \"name\": \"x\", \"port\": 4000}",  // not wrapped in an array
        "[]", "", "not json", "[{\"address\": \"10.0.0.1\", \"port\": 4000}]",
        "[{\"address\": \"10.0.0.1\", \"name\": \"x\", \"port\": \"4000\"}]",
        "[{\"address\": \"10.0.0.1\", \"name\": \"x\", \"port\": 70000}]",
        "[{\"address\": \"10.0.0.1\", \"name\": \"x\", \"port\": 40.5}]", "[5]"};
    for (const std::string& text : bad) {
        WriteText(path, text);
        EXPECT_FALSE(InitServerConfig()) << text;
        SrvConnStatus record;
        vxai::VXAiInterface iface(&record);
        iface.initiate();
        EXPECT_EQ(iface.address(), "127.0.0.1") << text;
        EXPECT_EQ(iface.port(), 1234) << text;
        // Only a missing file is written with defaults; one that is present but unreadable must
        // survive, so a user's typing error does not cost the whole file.
        EXPECT_EQ(ReadAll(path), text) << "a file that does not read is left as it is";
    }
    // Values that read but cannot be used: the interface keeps its defaults.
    for (const auto& [address, port] : std::vector<std::pair<std::string, int>>{
             {"127.0.0.1", 0}, {"127.0.0.1", 65535}, {"localhost", 4000}}) {
        WriteText(path, ConfigText(address, port));
        // Reading and validating are separate steps. Ports 0 and 65535 fit 16 bits and "localhost"
        // is a string, so the file reads; the address and port rules then reject them in the
        // interface.
        ASSERT_TRUE(InitServerConfig()) << address << port;
        SrvConnStatus record;
        vxai::VXAiInterface iface(&record);
        iface.initiate();
        EXPECT_TRUE(iface.initiated());
        EXPECT_EQ(iface.address(), "127.0.0.1");
        EXPECT_EQ(iface.port(), 1234);
    }
    // Extra keys and elements are ignored.
    WriteText(path, "[{\"address\": \"10.1.2.3\", \"name\": \"Other\", \"port\": 4321, \"x\": 1}, 7]");
    SrvConnStatus record;
    vxai::VXAiInterface iface(&record);
    iface.initiate();
    EXPECT_EQ(iface.address(), "10.1.2.3");
    EXPECT_EQ(iface.port(), 4321);
    // A file that others may write is not used.
    WriteText(path, ConfigText("10.9.9.9", 999));
    // Adds to the owner-only mode, turning 0600 into 0602, so the write bit for others is the only
    // difference from a file that is accepted.
    fs::permissions(path, fs::perms::others_write, fs::perm_options::add);
    EXPECT_FALSE(InitServerConfig());
    // A folder at the path.
    fs::remove(path);
    fs::create_directory(path);
    EXPECT_FALSE(InitServerConfig());
    // Clears the folder, since later tests connect and expect the settings file to be written at
    // this path.
    fs::remove(path);
}

TEST(ServerInterface, ConnectsSaysHelloAndRemembersTheServer) {
    FakeMatchServer server;
    Connected c;
    EXPECT_EQ(c.iface.strConnStatus(), "Disconnected");
    EXPECT_FALSE(c.iface.connect("localhost", server.port()));
    EXPECT_FALSE(c.iface.connect("127.0.0.1", 0));
    const auto start = Clock::now();
    ASSERT_TRUE(c.iface.connect("127.0.0.1", server.port()));
    EXPECT_LT(Seconds(start), 3.0);
    EXPECT_EQ(c.iface.connectionStatus(), 1);
    EXPECT_EQ(c.iface.strConnStatus(), "Connected");
    // The port comes from the server state sent on greeting, so this shows that the greeting was
    // taken in and not just that the socket opened.
    EXPECT_EQ(c.iface.getAdminPort(), 9123);
    // The hello is recorded on the server's update thread, so the test has to poll for it.
    ASSERT_TRUE(WaitFor([&] { return server.count(eNetMsg::net_send_client_hello) == 1; }, 2));
    const auto hello = server.received().front();
    // Pins the number on the wire, not just the enum name, because both ends must agree on it.
    EXPECT_EQ(hello.first, 3);
    EXPECT_EQ(hello.second.at("machineName"), vxai::GetHostName());
    EXPECT_EQ(hello.second.at("ipAddress"), vxai::GetMachineIP(vxai::GetHostName()));
    EXPECT_EQ(ReadAll(ServerConfigPath()), ConfigText("127.0.0.1", server.port()));

    // Connecting again while connected neither reconnects nor says hello again.
    EXPECT_TRUE(c.iface.connect());
    EXPECT_GE(c.iface.ping(), 0);
    EXPECT_EQ(server.count(eNetMsg::net_send_client_hello), 1);

    EXPECT_TRUE(c.iface.disconnect());
    EXPECT_EQ(c.iface.strConnStatus(), "Disconnected");
    EXPECT_FALSE(c.iface.disconnect());
    EXPECT_EQ(c.iface.ping(), -1);
    // Without arguments the address and port of the earlier connection are used again, and the new
    // connection needs a hello of its own.
    ASSERT_TRUE(c.iface.connect());
    EXPECT_EQ(c.iface.connectionStatus(), 1);
    EXPECT_EQ(server.count(eNetMsg::net_send_client_hello), 2);
}

TEST(ServerInterface, NoListenerIsUnableToConnectAfterTheWait) {
    uint16_t port;
    {
        // Constructed with port 0, the server supplies a port number for the test; it is gone by
        // the end of the block, so nothing answers there.
        FakeMatchServer gone;
        port = gone.port();
        gone.releasePort();
    }
    Connected c;
    const auto start = Clock::now();
    c.iface.connect("127.0.0.1", port);
    EXPECT_LT(Seconds(start), 3.2);
    EXPECT_EQ(c.iface.connectionStatus(), 2);
    EXPECT_EQ(c.iface.strConnStatus(), "Unable to connect");
    std::atomic<double> progress{0.0};
    EXPECT_FALSE(c.iface.sendMatch(kImage, 8, 4, 3, Reference(), &progress));
    EXPECT_EQ(progress.load(), 0.0) << "a request that cannot be sent leaves the progress";

    // Without a record there is nowhere to read a status from, which shows as 5 and not as a
    // crash.
    vxai::VXAiInterface none(nullptr);
    EXPECT_EQ(none.connectionStatus(), 5);
    EXPECT_EQ(none.strConnStatus(), "Unknown");
}

TEST(ServerInterface, MatchAndWhiteBalanceSendTheGradeRequestAndTakeTheAnswer) {
    FakeMatchServer server(AnswerWithGrade);
    // Answers that arrive before any request change nothing.
    server.afterSession = [](FakeMatchServer& s, const std::shared_ptr<vxai::net::connection>& client) {
        // Well-formed answers for a job that was never sent, followed below by a result body that
        // lacks the expected fields.
        vxai::net::MatchResult stray;
        stray.cdl = vxai::CDLValue();
        stray.jobId = "stray";
        s.reply(client, eNetMsg::sv_match_performed, stray);
        s.reply(client, eNetMsg::sv_awb_performed, stray);
        s.reply(client, eNetMsg::sv_send_job_status, vxai::net::JobStatus{std::string("stray"), 0.3f});
        s.replyJson(client, eNetMsg::net_job_failed, {{"jobId", "stray"}, {"errMsg", "x"}});
        s.replyJson(client, eNetMsg::sv_match_performed, {{"not", "a result"}});
        s.replyJson(client, static_cast<eNetMsg>(6), {{"x", 1}});
    };
    Connected c;
    ASSERT_TRUE(c.iface.connect("127.0.0.1", server.port()));
    ASSERT_EQ(c.iface.connectionStatus(), 1);
    // Ignored messages leave nothing to poll for, so a fixed pause lets them arrive before the
    // first request.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));

    std::atomic<double> progress{0.0};
    const auto grade = c.iface.sendMatch(kImage, 8, 4, 3, Reference(), &progress);
    ASSERT_TRUE(grade);
    EXPECT_EQ(*grade, TestGrade());
    // The last status sent was 0.5; it is the answer itself that completes the progress.
    EXPECT_EQ(progress.load(), 1.0);
    progress = 0.0;
    const auto wb = c.iface.sendWB(kImage, 8, 4, 3, &progress);
    ASSERT_TRUE(wb);
    EXPECT_EQ(*wb, TestGrade());

    const auto received = server.received();
    // sendMatch returns before sendWB starts, so the match job is at index 0 and the white balance
    // job at index 1.
    std::vector<nlohmann::json> jobs;
    for (const auto& [id, body] : received)
        if (id == 9 || id == 16) jobs.push_back(body);
    ASSERT_EQ(jobs.size(), 2u);
    for (const auto& job : jobs) {
        EXPECT_EQ(job.at("flags"), 1);
        EXPECT_EQ(job.at("clientId"), server.sessionId);
        const auto& target = job.at("target");
        EXPECT_EQ(target.at("width"), 8);
        EXPECT_EQ(target.at("height"), 4);
        // Both ids are the ones the fake server offered in its state on greeting.
        EXPECT_EQ(target.at("grading").at("idt"), "5D486E43-BCE8-40E5-9471-D3EE4AD44245");
        EXPECT_EQ(target.at("grading").at("odt"), "88181F53-F403-41D6-BC80-D199E01D0C62");
    }
    // Distinct job ids are what lets the client tell a late answer from the current one.
    EXPECT_NE(jobs[0].at("jobId"), jobs[1].at("jobId"));
    EXPECT_EQ(jobs[0].at("reference").at("cmblend"), 0.5);
    EXPECT_EQ(jobs[0].at("reference").at("style").at("fullHDImageData"), "AAAA");

    // A reference without reading reference data and a too-short image are refused.
    EXPECT_FALSE(c.iface.sendMatch(kImage, 8, 4, 3, vxai::X01Doc(), &progress));
    // 9 x 4 x 3 needs 108 bytes but the image has 96.
    EXPECT_FALSE(c.iface.sendMatch(kImage, 9, 4, 3, Reference(), &progress));
    // Still the one match from above: both refusals happen before anything is sent.
    EXPECT_EQ(server.count(eNetMsg::vx_perform_match), 1);
}

TEST(ServerInterface, AFailureEndsTheWaitAtOnce) {
    FakeMatchServer server([](FakeMatchServer& s, const std::shared_ptr<vxai::net::connection>& c, const nlohmann::json& job) {
        s.replyJson(c, eNetMsg::net_job_failed, {{"jobId", job.at("jobId")}, {"errMsg", "no"}});
    });
    Connected c;
    ASSERT_TRUE(c.iface.connect("127.0.0.1", server.port()));
    std::atomic<double> progress{0.0};
    const auto start = Clock::now();
    EXPECT_FALSE(c.iface.sendWB(kImage, 8, 4, 3, &progress));
    // Far below the 10 s of silence, so the failure message itself ended the wait.
    EXPECT_LT(Seconds(start), 3.0);
    EXPECT_EQ(progress.load(), -1.0);
}

// A silent server ends the wait after 10 s; the answer that then comes late
// does not land on the next request, which the server answers normally.
TEST(ServerInterface, SilenceTimesOutAndALateAnswerIsIgnored) {
    // These three are declared before the server because its destructor joins the job threads,
    // which use them by reference.
    std::atomic<int> jobs{0};
    std::string firstJob;
    std::mutex m;
    FakeMatchServer server([&](FakeMatchServer& s, const std::shared_ptr<vxai::net::connection>& c,
                               const nlohmann::json& job) {
        // Each job runs on its own thread, hence the atomic counter; the first job sees 0 and
        // stays silent.
        if (jobs++ == 0) {
            std::lock_guard lock(m);
            firstJob = job.at("jobId");
            return;  // silence
        }
        // First the late answer to the first job, then nothing for a while.
        vxai::net::MatchResult late;
        late.cdl = TestGrade();
        {
            std::lock_guard lock(m);
            late.jobId = firstJob;
        }
        s.reply(c, eNetMsg::sv_match_performed, late);
        // A late failure for the old job must be ignored just like a late result.
        s.replyJson(c, eNetMsg::net_job_failed, {{"jobId", *late.jobId}, {"errMsg", "late"}});
        // Holds back the real answer for 500 ms, so a wait ended by the late messages would show
        // as a return before 0.45 s. It gives up when the server is stopping.
        if (!s.pause(500)) return;
        AnswerWithGrade(s, c, job);
    });
    Connected c;
    ASSERT_TRUE(c.iface.connect("127.0.0.1", server.port()));
    std::atomic<double> progress{0.0};
    auto start = Clock::now();
    EXPECT_FALSE(c.iface.sendMatch(kImage, 8, 4, 3, Reference(), &progress));
    // The lower limit sits slightly under 10 s to leave room for timer rounding.
    EXPECT_GE(Seconds(start), 9.9);
    EXPECT_LT(Seconds(start), 11.0);
    EXPECT_EQ(progress.load(), -1.0);

    progress = 0.0;
    start = Clock::now();
    const auto grade = c.iface.sendMatch(kImage, 8, 4, 3, Reference(), &progress);
    ASSERT_TRUE(grade);
    EXPECT_EQ(*grade, TestGrade());
    EXPECT_GE(Seconds(start), 0.45) << "the late answer ended the wait";
}

// Progress every 3 s keeps a 12 s job alive past the 10 s of silence.
TEST(ServerInterface, ProgressKeepsALongJobAlive) {
    FakeMatchServer server([](FakeMatchServer& s, const std::shared_ptr<vxai::net::connection>& c, const nlohmann::json& job) {
        const std::string jobId = job.at("jobId");
        // Reports 0.2, 0.4, 0.6 and 0.8 at 3, 6, 9 and 12 s, so no gap comes near the 10 s limit
        // although the whole job exceeds it.
        for (int i = 1; i <= 4; ++i) {
            if (!s.pause(3000)) return;
            s.reply(c, eNetMsg::sv_send_job_status, vxai::net::JobStatus{jobId, 0.2f * static_cast<float>(i)});
        }
        AnswerWithGrade(s, c, job);
    });
    Connected c;
    ASSERT_TRUE(c.iface.connect("127.0.0.1", server.port()));
    std::atomic<double> progress{0.0};
    std::atomic<double> highest{0.0};
    std::atomic<bool> done{false};
    // sendMatch blocks this thread and progress ends at 1.0, so the steps in between can only be
    // seen from a second thread. It alone writes `highest`, which makes the separate load and
    // store sufficient.
    std::thread watcher([&] {
        while (!done.load()) {
            highest.store(std::max(highest.load(), progress.load()));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const auto start = Clock::now();
    const auto grade = c.iface.sendMatch(kImage, 8, 4, 3, Reference(), &progress);
    // The flag must be set before the join, or the watcher would loop forever. Both come before
    // ASSERT_TRUE, which returns on failure and would otherwise destroy a running thread and
    // terminate the process.
    done = true;
    watcher.join();
    ASSERT_TRUE(grade);
    EXPECT_GE(Seconds(start), 11.9);
    EXPECT_EQ(progress.load(), 1.0);
    // The small tolerance absorbs float rounding in 0.2f * 3.
    EXPECT_GE(highest.load(), 0.6 - 1e-6) << "the progress steps reached the caller";
}

}  // namespace
