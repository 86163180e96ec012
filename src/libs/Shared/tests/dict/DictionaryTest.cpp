// The Dictionary value tree and the keyed forms of the grade values.
#include "Shared/Dictionary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vxai {
namespace {

using Mode = ColorWheelValue::ControlMode;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Gathers keys in iteration order. Dictionary equality ignores order, so the tests compare these
// vectors wherever the order itself matters.
std::vector<std::string> Keys(const Dictionary& d) {
    std::vector<std::string> keys;
    for (const auto& item : d) keys.push_back(item.first);
    return keys;
}

TEST(Dictionary, SetKeepsPositionAndReplacesAlternative) {
    Dictionary d;
    d.set("a", 1);
    d.set("b", 2.5);
    // Overwriting "a" must leave it ahead of "b", and the stored alternative changes from integer
    // to bool. The bool is the one at index 2 of the variant, so reordering the alternatives would
    // break the check below.
    d.set("a", true);
    EXPECT_EQ(Keys(d), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(d.find("a")->get().index(), 2u);
    EXPECT_EQ(FromDValue<bool>(d.find("a")->get()), true);
    Dictionary inner;
    inner.set("x", "text");
    d.set("b", std::move(inner));  // the old double gives way to a nested tree
    // ASSERT rather than EXPECT, because the last check of this test dereferences the same lookup.
    // findIf comes back empty both for a missing key and for a value of another type.
    ASSERT_TRUE(d.findIf<Dictionary>("b"));
    EXPECT_FALSE(d.findIf<DArray>("b"));
    EXPECT_FALSE(d.findIf<Dictionary>("a"));
    EXPECT_FALSE(d.find("zz"));
    EXPECT_EQ(FromDValue<std::string>(d.findIf<Dictionary>("b")->get().find("x")->get()), "text");
}

TEST(Dictionary, EraseKeepsOrder) {
    Dictionary d;
    d.set("a", 1);
    d.set("b", 2);
    d.set("c", 3);
    EXPECT_FALSE(d.erase("zz"));
    EXPECT_EQ(d.size(), 3u);
    EXPECT_TRUE(d.erase("a"));
    EXPECT_EQ(Keys(d), (std::vector<std::string>{"b", "c"}));
    EXPECT_FALSE(d.contains("a"));
    // "c" has moved from position 2 to 1, so a lookup after an erase has to give the new position.
    EXPECT_EQ(d.findItem("c"), d.begin() + 1);
}

TEST(Dictionary, DeepCopyIsIndependent) {
    Dictionary d;
    DArray arr;
    arr.push_back(ToDValue(1));
    arr.push_back(ToDValue("s"));
    Dictionary inner;
    inner.set("arr", std::move(arr));
    d.set("inner", std::move(inner));
    d.set("n", 2.0);
    Dictionary copy = d.makeCopy();
    EXPECT_TRUE(copy == d);
    EXPECT_EQ(Keys(copy), Keys(d));
    // Changes an array two levels down. If the copy shared its nested values, the two trees would
    // still compare equal and the array in d would hold three elements instead of two.
    copy.findIf<Dictionary>("inner")->get().findIf<DArray>("arr")->get().push_back(ToDValue(true));
    EXPECT_FALSE(copy == d);
    EXPECT_EQ(d.findIf<Dictionary>("inner")->get().findIf<DArray>("arr")->get().size(), 2u);
    const DValue v = MakeCopy(d.find("inner")->get());
    EXPECT_TRUE(v == d.find("inner")->get());
}

TEST(Dictionary, ReadingTypedValues) {
    // 2^53 + 1 is the first positive integer a double cannot represent. The conversion has to
    // refuse it rather than round it to 2^53.
    const int64_t two53p1 = (int64_t(1) << 53) + 1;
    EXPECT_FALSE(FromDValue<double>(ToDValue(two53p1)));
    EXPECT_EQ(FromDValue<double>(ToDValue(int64_t(3))), 3.0);
    // 2^63 - 1 would round up to 2^63 as a double, which no longer fits int64_t, so checking
    // exactness by simply casting back would itself be out of range.
    EXPECT_FALSE(FromDValue<double>(ToDValue(std::numeric_limits<int64_t>::max())));
    EXPECT_FALSE(FromDValue<int>(ToDValue(2.5)));
    EXPECT_EQ(FromDValue<int>(ToDValue(3.0)), 3);
    EXPECT_FALSE(FromDValue<int>(ToDValue(int64_t(1) << 31)));
    EXPECT_FALSE(FromDValue<int>(ToDValue(kNaN)));
    EXPECT_FALSE(FromDValue<int>(ToDValue(1e300)));
    EXPECT_EQ(FromDValue<int64_t>(ToDValue(-7.0)), -7);
    EXPECT_FALSE(FromDValue<int64_t>(ToDValue(9.3e18)));  // beyond int64: refused, not undefined
    EXPECT_FALSE(FromDValue<int64_t>(ToDValue(kInf)));
    // 1e39 is finite but above the largest float, about 3.4e38, so it is refused. Infinity and NaN
    // have float counterparts and pass through.
    EXPECT_FALSE(FromDValue<float>(ToDValue(1e39)));
    EXPECT_EQ(FromDValue<float>(ToDValue(kInf)), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(*FromDValue<float>(ToDValue(kNaN))));
    // 2^24 still fits a float exactly, while 2^24 + 1 is the first integer that does not.
    EXPECT_EQ(FromDValue<float>(ToDValue(int64_t(16777216))), 16777216.0f);
    EXPECT_FALSE(FromDValue<float>(ToDValue(int64_t(16777217))));
    EXPECT_FALSE(FromDValue<bool>(ToDValue(1)));
    EXPECT_FALSE(FromDValue<std::string>(ToDValue(1)));
    EXPECT_FALSE(FromDValue<Dictionary>(ToDValue(1)));
    EXPECT_EQ(FromDValue<glm::vec4>(ToDValue(glm::vec4(1, 2, 3, 4))), glm::vec4(1, 2, 3, 4));
}

TEST(Dictionary, ExactAndToleranceComparison) {
    Dictionary a, b;
    a.set("x", 1);
    a.set("y", "t");
    b.set("y", "t");
    b.set("x", 1);
    EXPECT_TRUE(a == b);  // order does not matter
    b.set("z", false);
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(ToDValue(1) == ToDValue(1.0));  // an integer never equals a double

    // Unlike ==, EpsilonEqual compares integers and doubles with each other. The bound is
    // inclusive: 5 and 6 match at 1.0 but not at 0.9. Bools do not count as numbers, and NaN
    // matches nothing, itself included.
    struct Case { DValue a, b; double eps; bool equal; };
    std::vector<Case> cases;
    cases.push_back({ToDValue(5), ToDValue(6), 0.9, false});
    cases.push_back({ToDValue(5), ToDValue(6), 1.0, true});
    cases.push_back({ToDValue(5), ToDValue(5.4), 0.5, true});
    cases.push_back({ToDValue(5.4), ToDValue(5), 0.5, true});
    cases.push_back({ToDValue(5.0), ToDValue(5.6), 0.5, false});
    cases.push_back({ToDValue(kNaN), ToDValue(kNaN), 1.0, false});
    cases.push_back({ToDValue(true), ToDValue(1), 1.0, false});
    cases.push_back({ToDValue("a"), ToDValue("a"), 0.0, true});
    // The true distance is 2^64 - 1. A subtraction wrapping in 64 bits would give 1 or -1 and
    // wrongly pass the tolerance of 1.0.
    cases.push_back({ToDValue(std::numeric_limits<int64_t>::min()),
                     ToDValue(std::numeric_limits<int64_t>::max()), 1.0, false});
    for (const Case& c : cases) EXPECT_EQ(EpsilonEqual(c.a, c.b, c.eps), c.equal);

    // The tolerance is handed down to the values in the tree: the difference of 0.05 passes at 0.1
    // and fails at 0.01.
    Dictionary p, q;
    p.set("v", 1.0);
    q.set("v", 1.05);
    EXPECT_TRUE(EpsilonEqual(p, q, 0.1));
    EXPECT_FALSE(EpsilonEqual(p, q, 0.01));
}

TEST(Dictionary, GradeValuesRoundTrip) {
    CDLValue c;
    c.plValue.luma = 0.1;
    c.plValue.rgb = {0.1f, 0.2f, 0.3f};
    c.plValue.cmy = {-0.1f, 0.0f, 0.5f};
    // The separate 0.3 is not the mean of the three channels, which is 0, so a round trip that
    // rebuilt it from r, g and b would be caught.
    c.liftValue = ColorWheelValue::fromRgb({0.1f, 0.0f, -0.1f}, 0.3f, Mode::Lift);
    c.gammaValue = ColorWheelValue::fromRgb({1.1f, 1.0f, 0.9f}, Mode::Gamma);
    c.gainValue = ColorWheelValue::fromRgb({1.2f, 1.0f, 0.8f}, Mode::Gain);
    c.temperature = -200.0;
    c.saturation = 1.2;
    c.contrast = 0.9;
    c.pivot = 0.35;
    // The label has no key and comes back empty, yet the result must still equal c, so CDLValue
    // equality leaves the label out.
    c.cdlLabel = "not stored";
    const Dictionary d = ToDictionary(c);
    EXPECT_EQ(Keys(d), (std::vector<std::string>{"plo", "lift", "gamma", "gain", "temp", "sat",
                                                 "con", "piv"}));
    EXPECT_EQ(Keys(d.findIf<Dictionary>("plo")->get()),
              (std::vector<std::string>{"r", "g", "b", "l", "c", "m", "y"}));
    EXPECT_EQ(Keys(d.findIf<Dictionary>("gain")->get()),
              (std::vector<std::string>{"r", "g", "b", "m"}));
    const auto back = FromDictionary<CDLValue>(d);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c);
    EXPECT_TRUE(back->cdlLabel.empty());
    EXPECT_EQ(FromDValue<CDLValue>(ToDValue(c)), c);

    const GamutLimitValue g({0.2f, 0.4f, 0.6f, 0.8f}, true);
    EXPECT_EQ(FromDictionary<GamutLimitValue>(ToDictionary(g)), g);  // component 3 kept
    EXPECT_EQ(FromDValue<GamutLimitValue>(ToDValue(g)), g);
}

TEST(Dictionary, WheelModesFollowKeys) {
    // With no "m" key the master falls back to the mean of the channels, (0.2 + 0.4 + 0.6) / 3 =
    // 0.4, and a wheel read on its own is Additive.
    Dictionary w;
    w.set("r", 0.2);
    w.set("g", 0.4);
    w.set("b", 0.6);
    const auto wheel = FromDictionary<ColorWheelValue>(w);
    ASSERT_TRUE(wheel);
    EXPECT_FLOAT_EQ(wheel->master(), 0.4f);
    EXPECT_EQ(wheel->controlMode(), Mode::Additive);

    Dictionary c = ToDictionary(CDLValue{});
    // The same tree placed under "gain" reads as a Gain wheel: the mode comes from the key in the
    // parent, not from anything stored in the wheel.
    c.set("gain", w.makeCopy());
    const auto cdl = FromDictionary<CDLValue>(c);
    ASSERT_TRUE(cdl);
    EXPECT_EQ(cdl->gainValue.controlMode(), Mode::Gain);
    EXPECT_FLOAT_EQ(cdl->gainValue.master(), 0.4f);
}

TEST(Dictionary, BrokenFormsGiveNothing) {
    Dictionary c = ToDictionary(CDLValue{});
    c.set("con", 1);  // an integer reads as a double
    ASSERT_TRUE(FromDictionary<CDLValue>(c));
    EXPECT_EQ(FromDictionary<CDLValue>(c)->contrast, 1.0);

    // Each broken tree starts from a complete default one and differs in a single entry, so the
    // refusal can only come from that entry. Text such as "0.4" is not parsed as a number.
    Dictionary badPivot = ToDictionary(CDLValue{});
    badPivot.set("piv", "0.4");
    EXPECT_FALSE(FromDictionary<CDLValue>(badPivot));
    Dictionary noTemp = ToDictionary(CDLValue{});
    noTemp.erase("temp");
    EXPECT_FALSE(FromDictionary<CDLValue>(noTemp));
    Dictionary badLights = ToDictionary(CDLValue{});
    // A bad value inside a nested tree makes the whole CDLValue fail, with no partly filled
    // result.
    badLights.findIf<Dictionary>("plo")->get().set("l", "x");
    EXPECT_FALSE(FromDictionary<CDLValue>(badLights));

    Dictionary g;
    g.set("e", true);
    EXPECT_FALSE(FromDictionary<GamutLimitValue>(g));  // no "c"
    EXPECT_FALSE(FromDValue<GamutLimitValue>(ToDValue(1.0)));
    g.set("c", ToDValue(glm::vec3(1, 1, 1)));  // three numbers, not four
    EXPECT_FALSE(FromDictionary<GamutLimitValue>(g));

    // The 7.0 shows that a failed read leaves the target untouched, both for a value of the wrong
    // type and for an absent key.
    double target = 7.0;
    EXPECT_FALSE(TryFromDictionaryField(target, badPivot, "piv"));
    EXPECT_FALSE(TryFromDictionaryField(target, badPivot, "absent"));
    EXPECT_EQ(target, 7.0);
}

// A disabled limit is an identity whatever its numbers. An enabled one is an identity when the
// first three components are 1; the fourth is ignored, as the 0.3 shows.
TEST(GamutLimitValue, Identity) {
    EXPECT_TRUE(GamutLimitValue().isIdentity());
    EXPECT_TRUE(GamutLimitValue({0.1f, 0.2f, 0.3f, 0.4f}, false).isIdentity());
    EXPECT_TRUE(GamutLimitValue({1, 1, 1, 0.3f}, true).isIdentity());
    EXPECT_FALSE(GamutLimitValue({0, 1, 1, 1}, true).isIdentity());
}

}  // namespace
}  // namespace vxai
