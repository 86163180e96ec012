// The shared look folder matched to the film-look tables, on fixture folders
// written with the shared X01 writer and on the built-in look library.

#include "LookCategories.h"
#include "LookMatching.h"
#include "PluginLog.h"

#include "Shared/X01Doc.h"
#include "VxaiTesting/TestEnvironment.h"

#include "../PluginLogLines.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace fs = std::filesystem;

namespace {


// Writes a minimal look document, creating its folders first, and returns its uid for the uid
// lookups. EXPECT is used because ASSERT can only appear in a function that returns void.
std::string Look(const fs::path& file, const std::string& name, std::vector<std::string> categories = {}) {
    vxai::X01Doc doc;
    doc.name = name;
    doc.categories = std::move(categories);
    fs::create_directories(file.parent_path());
    EXPECT_TRUE(doc.tryExportToFile(file)) << file;
    return doc.uid;
}

// A set drops the order of the category's keys, so the checks do not depend on the order in which
// the folder was listed.
std::set<std::string> Keys(const std::string& category) {
    const auto keys = VexmereBeta2::CategoryKeys(category);
    return {keys.begin(), keys.end()};
}

// Only ASCII letters and digits survive normalising. The accented letter is two bytes in UTF-8 and
// both are dropped, and a name made only of punctuation becomes empty.
TEST(LookNames, NormaliseAndCompare) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"Kodak 5219 Vision 3 500T", "Kodak5219Vision3500T"}, {"--", ""}, {"N\xc3\xa9gatif", "Ngatif"}};
    for (const auto& c : cases) EXPECT_EQ(normalize(c.in), c.out);
    EXPECT_TRUE(iequals(std::string("a.X02"), std::string("A.x02")));
    EXPECT_FALSE(iequals(std::string("ab"), std::string("abc")));
    EXPECT_TRUE(iequals(std::wstring(L"Look"), std::wstring(L"LOOK")));
    EXPECT_TRUE(ci_less()("abc", "ABCD"));
    // Neither spelling sorts before the other, so a map ordered by ci_less treats them as one key.
    EXPECT_FALSE(ci_less()("ABC", "abc"));
    EXPECT_FALSE(ci_less()("abc", "ABC"));
    EXPECT_EQ(std::string(g_gamutRLUT.file), "R_Gamut_LImit");
    EXPECT_EQ(sizeof(g_negativeOptions) / sizeof(LUT), 7u);
}

// The top folder chooses the table, and in the negative folder the document's category and name
// choose further. The fixture holds one document for each rule, among them several that must be
// left out, and the checks below compare whole key sets so that a stray entry fails as well as a
// missing one.
TEST(LookMatching, FixtureFolderFollowsTheFolderCategoryAndNameRules) {
    const fs::path base = vxai::testing::MakeTempDir("looks");
    const std::string contrast = Look(base / "chromaloom_contrast/a.x01", "KODAK 2383");
    Look(base / "chromaloom_contrast/b.x01", "Kodak-2383");  // normalises alike: ignored
    // This document and the next share folder and category but end in different tables: this one
    // in the GEN 2 table, the next in the plain negative table.
    const std::string gen2 = Look(base / "chromaloom_negative_gamut/g2.x01", "Kodak 5213 Rev2", {"Negative"});
    const std::string mine = Look(base / "chromaloom_negative_gamut/mine.x01", "My Stock", {"Negative"});
    // The category Photo Stock does not lead to the photo stock table. The document with category
    // Phototone does, and this one appears in none of the tables checked.
    Look(base / "chromaloom_negative_gamut/photo.x01", "Photo Look", {"Photo Stock"});
    const std::string tone = Look(base / "chromaloom_negative_gamut/tone.x01", "Kodak Gold 200", {"Phototone"});
    const std::string cine = Look(base / "chromaloom_negative_gamut/cine.x01", "Warm Cine", {"Cinetone"});
    Look(base / "chromaloom_negative_gamut/none.x01", "No Category");
    // In the print folder the category plays no part, so an unknown one is still accepted.
    Look(base / "chromaloom_print_gamut/p.x01", "KODAK 2383 CLASSIC", {"Whatever"});
    // The extension is compared with its case, so .X01 is not picked up.
    Look(base / "chromaloom_print_gamut/upper.X01", "Upper Case Extension");
    Look(base / "chromaloom_print_gamut/ref.x02", "Reference");
    Look(base / "chromaloom_print_gamut/Show_Looks/s.x01", "In Show Looks");
    Look(base / "gamut_limit/g.x01", "In Gamut Limit");
    Look(base / "chromaloom_print_gamut/.hidden/h.x01", "Hidden");
    Look(base / "top.x01", "At The Top");
    std::ofstream(base / "chromaloom_print_gamut/broken.x01") << "<x01Doc><not closed";
    // A link back to an ancestor, and a sub-folder that cannot be listed.
    fs::create_directory_symlink(base, base / "chromaloom_print_gamut" / "loop");
    fs::create_directories(base / "chromaloom_print_gamut/locked");
    Look(base / "chromaloom_print_gamut/locked/l.x01", "Locked Away");
    fs::permissions(base / "chromaloom_print_gamut/locked", fs::perms::none);
    // Permissions do not stop root from listing the folder, so the test asks what this user can
    // really do and adjusts its expectations to the answer.
    const bool lockedReadable = ::access((base / "chromaloom_print_gamut/locked").c_str(), R_OK) == 0;  // root

    // The matches are process globals and a finished run blocks the next one, so without this
    // reset a test that ran earlier would decide the result.
    resetLUTMatches();
    PluginLogLines log;
    const auto start = std::chrono::steady_clock::now();
    matchLUTs(base.string());
    // The limit catches a walk that keeps following the link back to the base folder.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // Given back so that an ordinary user can enter the folder again and delete what is in it.
    fs::permissions(base / "chromaloom_print_gamut/locked", fs::perms::owner_all);

    // Whichever of the two names that normalise alike the listing yields first.
    const std::set<std::string> contrastKeys = Keys("g_contrastLUTs");
    ASSERT_EQ(contrastKeys.size(), 1u);
    const std::string first = *contrastKeys.begin();
    EXPECT_TRUE(first == "KODAK 2383" || first == "Kodak-2383") << first;
    EXPECT_EQ(g_lutCategories["g_contrastLUTs"][first].file,
              (base / (first == "KODAK 2383" ? "chromaloom_contrast/a.x01" : "chromaloom_contrast/b.x01")).string());
    // The table key keeps the name as written in the document, while the entry's own name is the
    // normalised form.
    EXPECT_EQ(g_lutCategories["g_contrastLUTs"][first].name, normalize(first));
    EXPECT_EQ(Keys("g_negativeGEN2LutNames"), std::set<std::string>{"Kodak 5213 Rev2"});
    EXPECT_EQ(Keys("g_negativeLutNames"), std::set<std::string>{"My Stock"});
    EXPECT_EQ(Keys("g_photoStockLutNames"), std::set<std::string>{"Kodak Gold 200"});
    EXPECT_EQ(Keys("g_cinetoneNames"), std::set<std::string>{"Warm Cine"});
    std::set<std::string> print{"KODAK 2383 CLASSIC"};
    // A document in an ordinary sub-folder counts towards the table of its top folder, so this one
    // appears whenever the folder can be listed.
    if (lockedReadable) print.insert("Locked Away");
    EXPECT_EQ(Keys("g_printLutNames"), print);
    EXPECT_TRUE(Keys("g_majorLutNames").empty());
    EXPECT_EQ(Keys("g_negativeOptions"), (std::set<std::string>{"Cinetone", "Major", "Minor", "Negative Stock",
                                                                 "Negative Stock GEN 2", "Photo Stock"}));
    EXPECT_EQ(VexmereBeta2::PaletteTableKey("Photo Stock"), "g_photoStockLutNames");
    // One bad document costs one message and its reason; the rest of the folder is still matched.
    EXPECT_EQ(log.count("Unable to open and parse x01: " + (base / "chromaloom_print_gamut/broken.x01").string()), 1);
    EXPECT_EQ(log.count("Reason: "), 1);
    EXPECT_EQ(log.count("link loop"), 1);
    if (!lockedReadable) {
        EXPECT_EQ(log.count("Unable to list " + (base / "chromaloom_print_gamut/locked").string()), 1);
    }

    // The four lookups.
    std::string shown = "untouched";
    // A lookup gives the position within its category, or -1 when the entry or the whole category
    // is absent. Names are compared without case, and a uid is found only in the category asked
    // for.
    const struct {
        const char* label;
        int got;
        int want;
    } lookups[] = {
        {"name, another case", getLUTIndexByName("g_printLutNames", "kodak 2383 classic"), 0},
        {"name missing", getLUTIndexByName("g_printLutNames", "Fuji CP 3510"), -1},
        {"name, absent category", getLUTIndexByName("g_noSuchLUTs", "x"), -1},
        {"uid", getLUTIndexByUID("g_negativeLutNames", mine), 0},
        {"uid of another category", getLUTIndexByUID("g_negativeLutNames", gen2), -1},
        {"uid, absent category", getLUTIndexByUID("g_majorLutNames", mine), -1},
    };
    for (const auto& l : lookups) EXPECT_EQ(l.got, l.want) << l.label;
    // Answers with the label of the negative option, the same text as the keys of
    // g_negativeOptions, and with an empty string for a uid from outside the negative tables.
    EXPECT_EQ(getNegativeCategoryByUID(cine), "Cinetone");
    EXPECT_EQ(getNegativeCategoryByUID(tone), "Photo Stock");
    EXPECT_EQ(getNegativeCategoryByUID(contrast), "");
    EXPECT_EQ(getLUTIndexByUID("g_cinetoneNames", contrast), -1);
    // An empty category has no entry to fall back on, so the result is a blank LUT and the out
    // parameter is not written.
    EXPECT_TRUE(getLUTByIndex("g_majorLutNames", 0, shown).name.empty());
    EXPECT_EQ(shown, "untouched");
    EXPECT_EQ(getLUTByIndex("g_negativeOptions", 5, shown).name, "PhotoStock");
    EXPECT_EQ(shown, "Photo Stock");
    // An index past the end is held to the last of the six options, so 60 gives the same entry as
    // 5.
    EXPECT_EQ(getLUTByIndex("g_negativeOptions", 60, shown).name, "PhotoStock");
    EXPECT_EQ(getLUTByIndex("g_negativeOptions", 0, shown).name, "Cinetone");

    // A completed run is not repeated.
    Look(base / "chromaloom_contrast/c.x01", "F1");
    // The new document would add a key if the folder were read again; the unchanged set shows that
    // the call returned early.
    matchLUTs(base.string());
    EXPECT_EQ(Keys("g_contrastLUTs"), contrastKeys);
    resetLUTMatches();
}

TEST(LookMatching, AnUnlistableFolderLeavesTheRunToBeTriedAgain) {
    resetLUTMatches();
    const fs::path missing = vxai::testing::MakeTempDir("gone") / "missing";
    matchLUTs(missing.string());
    // The flag stays false after a failed listing, so a later call with a folder that can be read
    // still does its work.
    EXPECT_FALSE(g_matched);
    EXPECT_TRUE(g_lutCategories.empty());
    std::vector<std::string> list;
    EXPECT_FALSE(getFileList(missing.string(), list));
}

// Every category holds exactly the built-in library's documents of its
// folder and first category.
TEST(LookMatching, BuiltInLookLibraryFillsEachCategoryWithItsFolder) {
    const fs::path library = fs::path(std::getenv("VXAI_BUILD_RESOURCE_DIR")) / "Vexmere_X01s";
    ASSERT_TRUE(fs::is_directory(library)) << library;
    resetLUTMatches();
    matchLUTs(library.string());
    ASSERT_TRUE(g_matched);
    std::map<std::string, std::set<std::string>> want;  // folder value -> files
    for (const auto& entry : fs::recursive_directory_iterator(library)) {
        if (entry.path().extension() != ".x01") continue;
        const std::string relative = entry.path().lexically_relative(library).generic_string();
        // The first path component, however deep the document lies.
        const std::string folder = relative.substr(0, relative.find('/'));
        if (folder == "UtilityX01s" || folder == "gamut_limit" || relative.find('/') == std::string::npos) continue;
        auto doc = vxai::X01Doc::fromFile(entry.path(), library, true);
        ASSERT_TRUE(std::holds_alternative<vxai::X01Doc>(doc)) << relative;
        const auto& d = std::get<vxai::X01Doc>(doc);
        // Each document is recorded under its folder and again under folder.category, for example
        // ODT and ODT.Name, so that a table value in either form finds its expected files.
        want[folder].insert(entry.path().string());
        if (!d.categories.empty()) want[folder + "." + d.categories.front()].insert(entry.path().string());
    }
    std::map<std::string, std::set<std::string>> got;  // folder value -> files of its categories
    std::set<std::string> values;
    for (const auto& [key, value] : g_knownCategoriesMatch) {
        values.insert(value);
        // Tables that share a value pool their files here, so documents that the name rule spreads
        // over several tables are still compared as one set.
        for (const auto& [name, lut] : g_lutCategories[key]) got[value].insert(lut.file);
    }
    for (const std::string& value : values) {
        if (want[value].empty() && got[value].empty()) continue;
        EXPECT_EQ(got[value], want[value]) << value;
    }
    // Values with nothing on either side are skipped above, so an empty library would pass without
    // this check.
    EXPECT_FALSE(got["ODT"].empty());
    resetLUTMatches();
}

}  // namespace
