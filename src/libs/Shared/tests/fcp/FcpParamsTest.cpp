#include "Shared/FcpParams.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vxai {
namespace {

TEST(FcpParamTable, NamesAreUniqueAndResolveToTheirIds) {
    EXPECT_STREQ(FCP_PARAM_NAMES[0], "Undefined");
    std::set<std::string> names;
    for (int id = 1; id < kFcpParamCount; ++id) {
        const char* name = FCP_PARAM_NAMES[static_cast<std::size_t>(id)];
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(FcpParamIdForName(name), id);
    }
    EXPECT_EQ(FcpParamIdForName("Undefined"), std::nullopt);
    EXPECT_EQ(FcpParamIdForName("SHOT_UID"), std::nullopt);
}

// The plug-in's kinds against the exchange's types: a float is a float, a
// UUID a UUID, and each exchange flag an int slider but push-pull, the one toggle.
TEST(FcpParamTable, KindsAgreeWithTheExchangeTypes) {
    EXPECT_EQ(FCP_PARAM_KINDS[0], FcpParamKind::None);
    EXPECT_EQ(FCP_PARAM_KINDS[57], FcpParamKind::None);
    EXPECT_EQ(FCP_PARAM_KINDS[43], FcpParamKind::Toggle);
    int floats = 0, ints = 0, uuids = 0;
    for (int id = 1; id < kFcpParamCount; ++id) {
        if (id == kFcpUnusedParamId) continue;
        const auto type = static_cast<eFCPParamType>(FCP_PARAM_TYPES[static_cast<std::size_t>(id)]);
        const FcpParamKind kind = FCP_PARAM_KINDS[static_cast<std::size_t>(id)];
        switch (type) {
        case eFCPParamType::FCP_PARAM_FLOAT: EXPECT_EQ(kind, FcpParamKind::Float) << id; ++floats; break;
        case eFCPParamType::FCP_PARAM_UUID: EXPECT_EQ(kind, FcpParamKind::UUID) << id; ++uuids; break;
        case eFCPParamType::FCP_PARAM_BOOL:
            EXPECT_EQ(kind, id == 43 ? FcpParamKind::Toggle : FcpParamKind::Int) << id;
            ++ints;
            break;
        default: ADD_FAILURE() << id;
        }
    }
    EXPECT_EQ(floats, 46);
    EXPECT_EQ(ints, 10);  // the toggle included
    EXPECT_EQ(uuids, 8);
}

}  // namespace
}  // namespace vxai
