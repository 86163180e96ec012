// The look-paging task: looks read in order on the pool, a later request
// stopping an earlier one, and documents whose reference image claims a size
// far beyond any reference frame.

#include "AppHarness.h"
#include "AiRefHarness.h"

#include "app-context/events/ReferenceEvents.h"
#include "project-state/ProjectIntegrity.h"

#include "Util/Base64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace vxai::testing {
namespace {

namespace fs = std::filesystem;

// A PNG whose header announces 100000 x 100000 16-bit RGB pixels (about
// 60 GB decoded), made by Python's zlib for its chunk checksums.
std::string HugePngBase64(const fs::path& dir) {
    const fs::path out = dir / "huge.b64";
    const std::string script =
        "import base64,struct,zlib,sys\n"
        "def chunk(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d)&0xffffffff)\n"
        "png=b'\\x89PNG\\r\\n\\x1a\\n'+chunk(b'IHDR',struct.pack('>IIBBBBB',100000,100000,16,2,0,0,0))"
        "+chunk(b'IDAT',zlib.compress(b'\\x00'*64))+chunk(b'IEND',b'')\n"
        "open(sys.argv[1],'w').write(base64.b64encode(png).decode())\n";
    const fs::path py = dir / "huge.py";
    std::ofstream(py) << script;
    const auto run = RunCommand("/usr/bin/python3 '" + py.string() + "' '" + out.string() + "'");
    EXPECT_EQ(run.status, 0) << run.out;
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PagingTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = r.dir / "library";
        fs::create_directories(folder);
        for (const char* name : {"L1", "L2"}) add(name, X01Doc{});
        X01Doc hostile;
        X01Ref ref;
        ref.fullHDImageData = HugePngBase64(r.dir);
        hostile.refDataAsString() = X01RefToString(ref);
        hostile.intent = X01DocIntent::eReference;
        add("L3", std::move(hostile), ".x02");
    }

    void add(const std::string& uid, X01Doc doc, const std::string& ext = ".x01") {
        doc.uid = uid;
        doc.name = uid;
        doc.srcURL = folder / (uid + ext);
        doc.exportToFile(*doc.srcURL);
        X01MetaData m;
        m.uid = uid;
        m.path = *doc.srcURL;
        m.srcURL = doc.srcURL;
        r.cache().setMetaData(uid, m);
    }

    // Delivers messages until `done` holds (the tasks run meanwhile).
    template <typename Done>
    void deliverUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            r.h.drainBus();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(done());
    }

    std::vector<std::string> loaded() {
        std::vector<std::string> uids;
        for (const auto& d : r.sentToApp<std::shared_ptr<msg::ReferenceDeserialized>>()) uids.push_back(d->doc.uid);
        return uids;
    }

    // Makes `request`; `second` follows while the first task hands over its
    // first look: the controller is called from the sending thread at that
    // moment (the main thread waits meanwhile), so a stop lands before the
    // next look. It waits until the first request's handler has returned: the
    // task may hand over its look before the handler has recorded it as the
    // running one. The messages are delivered until `done` holds.
    template <typename Done>
    void requestDuringTheFirstLook(uievent::RequestNewLooksToBePaged& request,
                                   uievent::RequestNewLooksToBePaged& second, Done done) {
        std::atomic<bool> handled{false};
        bool first = true;
        r.h.onSend([&](const Message& m) {
            if (!std::any_cast<std::shared_ptr<msg::ReferenceDeserialized>>(&m.payload) || !first) return;
            first = false;
            while (!handled) std::this_thread::yield();
            r.controller->RequestNewLooksToBePaged(&second);
        });
        r.controller->RequestNewLooksToBePaged(&request);
        handled = true;
        deliverUntil(done);
        r.h.onSend(nullptr);
    }

    AiRefHarness r;
    fs::path folder;
};

TEST_F(PagingTest, ALaterRequestStopsTheRunningOneWhichReportsWhatItLeft) {
    uievent::RequestNewLooksToBePaged request{{"L1", "L2", "L3"}, true};
    uievent::RequestNewLooksToBePaged second{{"L3", "unknown", "L1"}, true};
    requestDuringTheFirstLook(request, second, [&] {
        return loaded().size() == 3 && !r.sentToApp<msg::RefDeserializeCancelled>().empty();
    });

    const auto cancelled = r.sentToApp<msg::RefDeserializeCancelled>();
    ASSERT_EQ(cancelled.size(), 1u);
    EXPECT_EQ(cancelled[0].uuids, (std::vector<std::string>{"L2", "L3"}));
    EXPECT_TRUE(cancelled[0].isReference);
    EXPECT_EQ(loaded(), (std::vector<std::string>{"L1", "L3", "L1"}));
    for (const auto& d : r.sentToApp<std::shared_ptr<msg::ReferenceDeserialized>>()) {
        EXPECT_EQ(d->doc.cachedHash, d->doc.hash());
        // The hostile frame is refused from its header: no image, nothing allocated for it.
        if (d->doc.uid == "L3") {
            EXPECT_EQ(d->image, nullptr);
        }
    }
}

TEST_F(PagingTest, AReferenceRequestLeavesTheShowLookTaskRunning) {
    // Each browser pages its own kind: the reference browser's request, made
    // while the show-look task hands over its first look, stops nothing of it.
    uievent::RequestNewLooksToBePaged looks{{"L1", "L2"}, false};
    uievent::RequestNewLooksToBePaged references{{"L3"}, true};
    requestDuringTheFirstLook(looks, references, [&] { return loaded().size() == 3; });
    EXPECT_TRUE(r.sentToApp<msg::RefDeserializeCancelled>().empty());
    auto uids = loaded();
    std::sort(uids.begin(), uids.end());
    EXPECT_EQ(uids, (std::vector<std::string>{"L1", "L2", "L3"}));
}

TEST_F(PagingTest, PreparsedLooksSkipTheBalanceReference) {
    VXAI_RECORD_CHANNEL(r.h.recorder(), r.h.facade(), looksPreparsed);
    X01MetaData balance;
    balance.uid = kBalanceReferenceUUID;
    balance.path = folder / "L3.x02";
    r.send(uievent::NeuralLooksPreparsed{std::nullopt, {{kBalanceReferenceUUID, balance}}, true, std::nullopt});
    ASSERT_EQ(r.h.recorder().calls().size(), 1u);
    const auto [looks, isReference, filter] =
        r.h.recorder().argsOf<std::unordered_map<std::string, X01MetaData>, bool, std::optional<X01FilterType>>(0);
    EXPECT_TRUE(looks.empty());
    // Its document went into the cache instead.
    EXPECT_NE(r.cache().docForLUTWithUID("L3", LUTType::ShowLook), nullptr);
}

}  // namespace
}  // namespace vxai::testing
