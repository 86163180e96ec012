/*
 * Checks the colour-space name tables and the built-in LUT table against known pairs, in both
 * directions. Index or code to name goes through find_key_by_value, and name to code through
 * find_value_or_zero; a miss gives an empty string or 0. The tables are process globals that
 * loadMappings fills once for the suite, before the first test reads them.
 */
#include "ColorSpaceMappings.h"

#include <gtest/gtest.h>

namespace {

class ColorSpaceMappingsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loadMappings(); }
};

TEST_F(ColorSpaceMappingsTest, ChoiceIndexToName) {
    const struct {
        int index;
        const char* name;
    } cases[] = {{0, "JPLOG2 | AP1"},         {1, "Arri LogC3 | Arri Wide Gamut v3"}, {28, "ACEScg | AP1"},
                 {29, "ACES 2065-1 | AP0"},   {30, ""},                               {-1, ""}};
    for (const auto& c : cases) EXPECT_EQ(find_key_by_value(input_localMapping, c.index), c.name) << c.index;
    // The index table used for saving and the one used for loading have to hold equal pairs, or a
    // stored index would come back as another space.
    EXPECT_EQ(input_localMapping, input_loadMapping);
}

TEST_F(ColorSpaceMappingsTest, NameToCodeNeverInserts) {
    const struct {
        const char* name;
        int code;
    } cases[] = {{"Nikon N-Log | N-Gamut", 157}, {"Sony S-Log2 | S-Gamut", 179}, {"Leica L-Log | L-Gamut", 155},
                 {"Arri LogC3 | Arri Wide Gamut v3", 100}, {"REC 709 | Gamma 2.4", 1220}, {"No such space", 0}};
    for (const auto& c : cases) EXPECT_EQ(find_value_or_zero(input_globalMapping, c.name), c.code) << c.name;
    // Checked after the lookup of an unknown name: a lookup through operator[] would have added it
    // and made 31.
    EXPECT_EQ(input_globalMapping.size(), 30u);
    EXPECT_EQ(find_value_or_zero(input_loadMapping, "ACES 2065-1 | AP0"), 29);
    EXPECT_EQ(find_value_or_zero(input_loadMapping, "ACEScg | AP1"), 28);
}

TEST_F(ColorSpaceMappingsTest, BuiltInLutEntries) {
    // A display space's output LUT has its code plus 1000.
    EXPECT_EQ(find_key_by_value(LUTs, find_value_or_zero(input_globalMapping, "REC 709 | Gamma 2.4") + 1000),
              "OutputLUTs/REC709-ODT-65.cube");
    EXPECT_EQ(find_key_by_value(LUTs, 1230), "InputLUTs/rec2020_24_to_logc3_x65.cube");
    EXPECT_EQ(find_key_by_value(LUTs, 2270), "OutputLUTs/logc3_p3d65_pq_x65.cube");
    EXPECT_EQ(find_key_by_value(LUTs, 1300), "");
    for (const auto& [entry, code] : LUTs) {
        EXPECT_TRUE((code >= 1220 && code <= 1270) || (code >= 2220 && code <= 2270)) << entry;
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(entry.rfind(code < 2000 ? "InputLUTs/" : "OutputLUTs/", 0), 0u) << entry;
    }
}

TEST_F(ColorSpaceMappingsTest, LoadingTwiceKeepsTheSamePairs) {
    // A copy, because the second load writes to the same global.
    const auto before = input_globalMapping;
    loadMappings();
    EXPECT_EQ(input_localMapping.size(), 30u);
    EXPECT_EQ(input_loadMapping.size(), 30u);
    EXPECT_EQ(input_globalMapping.size(), 30u);
    EXPECT_EQ(LUTs.size(), 12u);
    EXPECT_EQ(input_globalMapping, before);
    // Every index 0 to 29 names exactly one space.
    for (int i = 0; i < 30; ++i) EXPECT_FALSE(find_key_by_value(input_localMapping, i).empty()) << i;
}

}  // namespace
