/*
 * Checks how a small system routes std::any payloads to member functions through the handlers made
 * by ValueHandler and SharedHandler. MapSystem registers Ping by value and Created as a
 * shared_ptr, both bound to one RecordingControl; the tests send messages in and read back what
 * that control recorded. initialize() fills the map, so it has to succeed before anything is
 * dispatched.
 */
#include "AppHarness.h"

#include "app-context/context/MessageMap.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vxai::testing;

namespace {

struct Ping {
    int value = 0;
};
struct Created {
    int id = 0;
};
// Not registered itself; shows that the lookup goes by exact type and does not fall back to the
// base.
struct DerivedPing : Ping {};

struct RecordingControl {
    const Ping* lastPing = nullptr;
    int pings = 0;
    std::shared_ptr<Created> kept;
    void OnPing(Ping* p) {
        lastPing = p;
        ++pings;
    }
    void OnCreated(std::shared_ptr<Created> c) { kept = std::move(c); }
};

class MapSystem final : public vxai::AppSystem {
public:
    MapSystem() : AppSystem(vxai::Target_App) {}
    bool doProcessMessage(vxai::Message&& m) override { return dispatchToHandler(m); }
    bool initialize() override {
        bool ok = vxai::RegisterMessageHandler<Ping>(*this, vxai::ValueHandler<Ping, &RecordingControl::OnPing>(&control));
        // &= evaluates its right side even when ok is already false, so both registrations are
        // attempted.
        ok &= vxai::RegisterMessageHandler<std::shared_ptr<Created>>(
            *this, vxai::SharedHandler<Created, &RecordingControl::OnCreated>(&control));
        return ok;
    }
    void shutdown() override {}
    RecordingControl control;
};

}  // namespace

TEST(MessageMapTest, ValueAndSharedFormsReachTheirOperationOnce) {
    MapSystem sys;
    ASSERT_TRUE(sys.initialize());

    vxai::Message ping{vxai::Target_App, Ping{7}};
    EXPECT_TRUE(sys.processMessage(std::move(ping)));
    EXPECT_EQ(sys.control.pings, 1);
    // Passed as a pointer into the message, not a copy.
    vxai::Message held{vxai::Target_App, Ping{8}};
    EXPECT_TRUE(sys.dispatchToHandler(held));
    // held is still alive here, so the recorded address can be compared with that of its payload.
    EXPECT_EQ(sys.control.lastPing, std::any_cast<Ping>(&held.payload));

    auto created = std::make_shared<Created>(Created{3});
    vxai::Message shared{vxai::Target_App, created};
    EXPECT_TRUE(sys.dispatchToHandler(shared));
    EXPECT_EQ(sys.control.kept, created);
    EXPECT_EQ(created.use_count(), 3);  // test, message and the operation's copy
}

TEST(MessageMapTest, UnknownFormsTypesAndEmptyPayloadsAreDropped) {
    MapSystem sys;
    ASSERT_TRUE(sys.initialize());
    // In turn: a shared type sent by value, a value type sent shared, a derived type and no value
    // at all.
    for (std::any payload : {std::any(Created{1}), std::any(std::make_shared<Ping>()), std::any(DerivedPing{}),
                             std::any()}) {
        vxai::Message m{vxai::Target_App, payload};
        EXPECT_FALSE(sys.dispatchToHandler(m)) << payload.type().name();
    }
    EXPECT_EQ(sys.control.pings, 0);
    EXPECT_EQ(sys.control.kept, nullptr);
}

TEST(MessageMapTest, SecondFillingRegistersNothingAndKeepsTheFirstHandlers) {
    MapSystem sys;
    ASSERT_TRUE(sys.initialize());
    EXPECT_FALSE(sys.initialize());
    EXPECT_EQ(sys.handlerCount(), 2u);
    vxai::Message ping{vxai::Target_App, Ping{}};
    EXPECT_TRUE(sys.dispatchToHandler(ping));
    EXPECT_EQ(sys.control.pings, 1);
}
