/*
 * Checks the path a shot's settings take from host parameters into a ShotParams record.
 * CreateAllParameters must register the parameters on a simulated host before a test changes
 * values or refuses reads there, and ReadAllParameters then copies them into a record that starts
 * from the defaults. The UUID and offset tests cover the two lookups this path is checked against,
 * ParseUUID and StateOffsetOfParam. Id 57 is a gap in the numbering that creation, reading and
 * offsets all have to skip.
 */
#include "ShotParams.h"

#include "FxPlugHost.h"
#include "Shared/FcpParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace vxai::fxplug {
namespace {

using fxplughost::FxPlugHost;

template <class T>
T At(const ShotParams& s, std::size_t offset) {
    // Copying the bytes avoids the alignment and aliasing trouble of a cast pointer. T must be
    // trivially copyable and offset + sizeof(T) must stay within the record, as nothing here
    // checks it.
    T v;
    std::memcpy(&v, reinterpret_cast<const std::byte*>(&s) + offset, sizeof v);
    return v;
}

TEST(ShotParams, UUIDTextsInEitherCase) {
    const auto upper = ParseUUID("BFE35400-B3CB-491B-AADC-EE5D980C1A5D");
    ASSERT_TRUE(upper);
    EXPECT_EQ((*upper)[0], 0xBF);
    EXPECT_EQ((*upper)[15], 0x5D);
    EXPECT_EQ(ParseUUID("bfe35400-b3cb-491b-aadc-ee5d980c1a5d"), upper);
    EXPECT_EQ(UUIDText(*upper), "BFE35400-B3CB-491B-AADC-EE5D980C1A5D");
    EXPECT_EQ(UUIDText(kNilUUID), "00000000-0000-0000-0000-000000000000");
    // In turn: empty, no hyphens, one digit short, braces, a non-hexadecimal G, and a plus sign
    // where the last hyphen belongs.
    for (const char* bad : {"", "BFE35400B3CB491BAADCEE5D980C1A5D", "BFE35400-B3CB-491B-AADC-EE5D980C1A5", "{BFE35400-B3CB-491B-AADC-EE5D980C1A5D}",
                            "GFE35400-B3CB-491B-AADC-EE5D980C1A5D", "BFE35400-B3CB-491B-AADC+EE5D980C1A5D"})
        EXPECT_FALSE(ParseUUID(bad)) << bad;
}

// Creation in ascending id order, each kind by its own operation, with the
// defaults, the range and the flags; a refused one fails the whole after
// every parameter was tried.
TEST(ShotParams, CreatesEveryParameterByKind) {
    FxPlugHost host;
    EXPECT_TRUE(CreateAllParameters(host, DefaultShotParams()));
    std::vector<std::uint32_t> expected;
    // Ids 1 to 65 without 57 make 64 parameters.
    for (std::uint32_t id = 1; id <= 65; ++id)
        if (id != 57) expected.push_back(id);
    EXPECT_EQ(host.creationOrder(), expected);
    const auto params = host.parameters();
    EXPECT_EQ(params.at(43).kind, FcpParamKind::Toggle);
    EXPECT_EQ(params.at(35).kind, FcpParamKind::Int);
    EXPECT_EQ(params.at(16).kind, FcpParamKind::Float);
    // Compared at float precision, so a default that went through 0.4f still matches the double
    // 0.4.
    EXPECT_FLOAT_EQ(params.at(16).defaultValue, 0.4);
    EXPECT_EQ(params.at(64).text, "BFE35400-B3CB-491B-AADC-EE5D980C1A5D");
    EXPECT_EQ(params.at(1).text, "00000000-0000-0000-0000-000000000000");
    for (const auto& [id, p] : params) {
        EXPECT_EQ(p.flags, 0x102u) << id;
        EXPECT_EQ(p.name, FCP_PARAM_NAMES[id]);
    }

    FxPlugHost refusing;
    refusing.refuseCreation(10);
    EXPECT_FALSE(CreateAllParameters(refusing, DefaultShotParams()));
    // 64 parameters less the refused id 10 leave 63, and 65 at the end shows that creation went on
    // after the refusal.
    EXPECT_EQ(refusing.creationOrder().size(), 63u);
    EXPECT_EQ(refusing.creationOrder().back(), 65u);
}

TEST(ShotParams, ReadsEveryParameterIntoItsOffset) {
    FxPlugHost host;
    ASSERT_TRUE(CreateAllParameters(host, DefaultShotParams()));
    // A distinct value per parameter, then each must land at its offset.
    for (std::uint32_t id = 2; id <= 58; ++id) {
        if (id == 57) continue;
        // Adding 0.25 is exact in a float, so the checks below can use plain equality: id 16 gets
        // 16.25. The other kinds get the id's parity, so id 35 gets 1.
        host.setValue(id, FCP_PARAM_KINDS[id] == FcpParamKind::Float ? id + 0.25 : static_cast<double>(id % 2));
    }
    host.setText(1, "3f2504e0-4f89-41d3-9a0c-0305e82c3301");
    // Ids 60 and 65 can be read but hold no UUID, and their fields must end as nil. This differs
    // from a refused read, which keeps the field's earlier value.
    host.setText(60, "not a uuid");
    host.setText(65, "");
    ShotParams s = DefaultShotParams();
    ASSERT_TRUE(ReadAllParameters(host, FxTime{0.0}, s));
    for (int id = 2; id <= 58; ++id) {
        if (id == 57) continue;
        // Dereferenced unchecked, which is why 57 has to be skipped first: it has no offset.
        const std::size_t offset = *StateOffsetOfParam(id);
        if (FCP_PARAM_KINDS[static_cast<std::size_t>(id)] == FcpParamKind::Float)
            EXPECT_EQ(At<float>(s, offset), static_cast<float>(id + 0.25)) << id;
        else
            EXPECT_EQ(At<std::int32_t>(s, offset), id % 2) << id;
    }
    EXPECT_EQ(s.shotUID, *ParseUUID("3F2504E0-4F89-41D3-9A0C-0305E82C3301"));
    EXPECT_EQ(s.preProcessLUT, kNilUUID);
    EXPECT_EQ(s.odtLUT, kNilUUID);
    EXPECT_EQ(At<std::int32_t>(s, 208), 1);  // cm_pushpull_flag, id 43
    EXPECT_EQ(At<std::int32_t>(s, 264), 0);  // id 57 is never read
    EXPECT_EQ(s.cdl.printerLuma, 21.25f);     // luma after cyan, magenta, yellow
    EXPECT_EQ(At<float>(s, 100), 21.25f);
}

TEST(ShotParams, RefusedReadsKeepTheFieldAndTheLastDecides) {
    FxPlugHost host;
    ASSERT_TRUE(CreateAllParameters(host, DefaultShotParams()));
    host.setValue(14, 2.0);
    host.refuseRead(14);
    host.refuseRead(64);
    ShotParams s = DefaultShotParams();
    // Ids 14 and 64 are refused, yet the result is true because the last read, id 65, succeeds.
    // Saturation therefore stays at 1 instead of the host's 2.
    EXPECT_TRUE(ReadAllParameters(host, FxTime{0.0}, s));
    EXPECT_EQ(s.cdl.saturation, 1.0f);
    EXPECT_EQ(s.idtLUT, *ParseUUID(kVXUIDIDT709));
    host.refuseRead(65);
    EXPECT_FALSE(ReadAllParameters(host, FxTime{0.0}, s));

    // A host double beyond a float's range saturates rather than overflowing.
    FxPlugHost big;
    ASSERT_TRUE(CreateAllParameters(big, DefaultShotParams()));
    big.setValue(2, 1e300);
    big.setValue(3, -1e300);
    ShotParams b = DefaultShotParams();
    EXPECT_TRUE(ReadAllParameters(big, FxTime{0.0}, b));
    // isinf accepts both signs, so the sign needs its own check.
    EXPECT_TRUE(std::isinf(b.gamutRed) && b.gamutRed > 0);
    EXPECT_TRUE(std::isinf(b.gamutGreen) && b.gamutGreen < 0);
}

TEST(ShotParams, OffsetsFollowTheRecordLayout) {
    // 0 and 66 lie just outside the id range, while 57 lies inside it but has no field.
    EXPECT_EQ(StateOffsetOfParam(0), std::nullopt);
    EXPECT_EQ(StateOffsetOfParam(57), std::nullopt);
    EXPECT_EQ(StateOffsetOfParam(66), std::nullopt);
    // The expected offsets are summed from the nested structs, so they move with the layout,
    // unlike the literal 208, 264 and 100 in the reading test.
    EXPECT_EQ(*StateOffsetOfParam(5), offsetof(ShotParams, cdl) + offsetof(CdlParams, lift));
    EXPECT_EQ(*StateOffsetOfParam(21), offsetof(ShotParams, cdl) + offsetof(CdlParams, printerLuma));
    EXPECT_EQ(*StateOffsetOfParam(34), offsetof(ShotParams, look) + offsetof(LookBlock, sop) + offsetof(SopParams, saturation));
    EXPECT_EQ(*StateOffsetOfParam(58), offsetof(ShotParams, look) + offsetof(LookBlock, globalMix));
    EXPECT_EQ(*StateOffsetOfParam(59), offsetof(ShotParams, contrastLUT));
    EXPECT_EQ(*StateOffsetOfParam(60), offsetof(ShotParams, preProcessLUT));
    EXPECT_EQ(*StateOffsetOfParam(65), offsetof(ShotParams, odtLUT));
}

}  // namespace
}  // namespace vxai::fxplug
