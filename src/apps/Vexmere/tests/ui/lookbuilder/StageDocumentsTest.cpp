// The stage documents: variation type names, grouping and ordering of the
// generated stage documents of each LUT type, selection by UID, and installed
// data that breaks the rules.

#include "UiHarness.h"
#include "ChromaloomTestSupport.h"

#include "ui/lookbuilder/ChromaloomHelper.h"

#include "VxaiTesting/TestHelpers.h"

#include <gtest/gtest.h>

using namespace vxai;
using namespace vxai::testing;

namespace {

// Builds the stage documents from small installed sets and compares the resulting groups by name.
// Ordered runs the sequence the tests rely on: create the helper for one LUT type, insert the
// identity picture, then sort. Names flattens a group into strings, writing "identity" for the
// entry that has no document. After sorting, the helper also keeps a selection, made of an active
// variation type and an index within that group, and later calls move it.
std::vector<std::string> Names(const std::vector<const ChromaloomDocHelper::DocData*>& group) {
    std::vector<std::string> names;
    for (auto* e : group) names.push_back(e->x01Doc ? e->x01Doc->name : "identity");
    return names;
}

// At 8 x 8 pixels this cannot be mistaken for a document's cover, which is 32 x 18, so a lookup
// that returns the wrong picture is noticed.
QImage Identity() {
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    return img;
}

ChromaloomDocHelper Ordered(AppHarness& app, LUTType type) {
    auto helper = ChromaloomDocHelper::Create(&app.facade(), type);
    EXPECT_TRUE(helper.has_value());
    // The identity goes in before the sort. Afterwards it is expected at index 0 of the groups,
    // and the documents start at 1.
    helper->insertIdentity(Identity());
    helper->sortDocuments();
    return std::move(*helper);
}

TEST(ChromaloomVariationTypeTest, NamesParseExactlyAndRoundTrip) {
    // The round trip also proves that the eight names differ: if two values shared a name, parsing
    // it could give back only one of them.
    for (int i = 0; i < 8; ++i) {
        const auto type = static_cast<ChromaloomVariationType>(i);
        EXPECT_EQ(StringToChromaloomVariationType(ChromaloomVariationTypeToString(type)), type);
    }
    EXPECT_EQ(ChromaloomVariationTypeToString(ChromaloomVariationType::PostProcess), "Post-Process");
    // Parsing is strict about case, surrounding blanks, the hyphen and lists of several types. An
    // empty text is no type either.
    for (const char* bad : {"negative", " Negative", "Negative ", "Negative,Major", "PostProcess", ""})
        EXPECT_FALSE(StringToChromaloomVariationType(bad).has_value()) << bad;
}

TEST(ChromaloomDocHelperTest, StagesGroupAndOrderTheirDocuments) {
    // The rows are deliberately unsorted, with Warm before Cool and Cine Z before Cine A, so
    // installation order cannot pass for the sorted one.
    UiHarness ui(StageOptions({
        {"chromaloom_print_gamut", "P-WARM", "Warm B", "Print"},
        {"chromaloom_print_gamut", "P-COOL", "Cool A", "Print"},
        {"chromaloom_postprocess", "PP-A", "Alpha", "Post-Process"},
        {"chromaloom_postprocess", "PP-B", "beta", "Post-Process"},
        {"chromaloom_postprocess", "PP-G", "Gamma", "Post-Process"},
        {"chromaloom_negative_gamut", "N-MAJ", "Major One", "Major"},
        {"chromaloom_negative_gamut", "N-NEG", "Neg One", "Negative"},
        {"chromaloom_negative_gamut", "N-CT2", "Cine Z", "Cinetone"},
        {"chromaloom_negative_gamut", "N-CT1", "Cine A", "Cinetone"},
        {"chromaloom_contrast", "C-1", "Soft", "Contrast"},
    }));
    AppHarness& app = ui.app();

    struct Case {
        LUTType type;
        ChromaloomVariationType group;
        std::vector<std::string> names;
    };
    // Print names come out ascending but Post-Process names descending, compared by character
    // code: b is 98, G is 71 and A is 65, which gives beta, Gamma, Alpha. Ignoring case would put
    // Gamma first.
    const Case cases[] = {
        {LUTType::CMPrintGamut, ChromaloomVariationType::Print, {"identity", "Cool A", "Warm B"}},
        {LUTType::CMPostProcess, ChromaloomVariationType::PostProcess, {"identity", "beta", "Gamma", "Alpha"}},
        {LUTType::CMContrast, ChromaloomVariationType::Contrast, {"identity", "Soft"}},
    };
    for (const Case& c : cases) {
        ChromaloomDocHelper helper = Ordered(app, c.type);
        EXPECT_EQ(helper.groups().size(), 1u);
        EXPECT_EQ(helper.getActiveVariationType(), c.group);
        EXPECT_EQ(Names(helper.getDocDataVector()), c.names);
    }

    ChromaloomDocHelper negatives = Ordered(app, LUTType::CMNegativeGamut);
    std::vector<ChromaloomVariationType> groups;
    for (auto& [type, group] : negatives.groups()) {
        groups.push_back(type);
        EXPECT_EQ(group.front()->x01Doc, nullptr);  // each led by the identity
    }
    // Groups follow their type and not the installed rows, where Major comes first. Types without
    // documents, such as Minor, get no group, although the identity is put into those that exist.
    EXPECT_EQ(groups, (std::vector{ChromaloomVariationType::Negative, ChromaloomVariationType::Major,
                                   ChromaloomVariationType::Cinetone}));
    EXPECT_EQ(negatives.getActiveVariationType(), ChromaloomVariationType::Negative);
    EXPECT_EQ(Names(negatives.getDocDataVector(ChromaloomVariationType::Cinetone)),
              (std::vector<std::string>{"identity", "Cine A", "Cine Z"}));

    // The second Cinetone document is entry 2 of its group.
    negatives.changeSubSelectionAndIndexByUUID(std::string("N-CT2"));
    EXPECT_EQ(negatives.getActiveVariationType(), ChromaloomVariationType::Cinetone);
    EXPECT_EQ(negatives.getCurrentIndex(), 2);
    // An unknown UID changes nothing; none selects entry 0 of the smallest group.
    negatives.changeSubSelectionAndIndexByUUID(std::string("NOPE"));
    // Still 2 from the selection before: identity is 0, Cine A is 1 and Cine Z is 2.
    EXPECT_EQ(negatives.getCurrentIndex(), 2);
    negatives.changeSubSelectionAndIndexByUUID(std::nullopt);
    EXPECT_EQ(negatives.getActiveVariationType(), ChromaloomVariationType::Negative);
    EXPECT_EQ(negatives.getCurrentIndex(), 0);

    // Pictures: the cover by UID, the identity for none or an unknown UID.
    EXPECT_EQ(negatives.getImageByUUID(std::string("NOPE")), Identity());
    EXPECT_EQ(negatives.getImageByUUID(std::nullopt), Identity());
    const QImage& cover = negatives.getImageByUUID(std::string("N-NEG"));
    EXPECT_FALSE(cover.isNull());
    // The size tells the document's own cover from the identity picture, which would also be
    // non-null.
    EXPECT_EQ(cover.size(), QSize(32, 18));

    // getDocData stores the index and refuses one outside the group.
    EXPECT_EQ(negatives.getDocData(1)->x01Doc->uid, "N-NEG");
    // The call used the active group, Negative, which holds the identity at 0 and one document at
    // 1. Index 5 is therefore outside it.
    EXPECT_EQ(negatives.getCurrentIndex(), 1);
    EXPECT_THROW(negatives.getDocData(5), std::out_of_range);
}

TEST(ChromaloomDocHelperTest, CreateRefusesOtherTypesAndEmptyStages) {
    UiHarness ui(StageOptions({{"chromaloom_print_gamut", "P-1", "Print", "Print"}}));
    LogCapture log;
    EXPECT_FALSE(ChromaloomDocHelper::Create(&ui.app().facade(), LUTType::GamutLimit).has_value());
    // The messages print the numeric value of the LUTType, here 5 for GamutLimit and 6 for
    // CMContrast below. Reordering that enum changes these texts.
    EXPECT_EQ(log.count("Invalid LUTType: 5 requested"), 1);
    EXPECT_FALSE(ChromaloomDocHelper::Create(&ui.app().facade(), LUTType::CMContrast).has_value());
    // The type itself is valid here, but only a print document is installed, so its stage has
    // nothing to offer.
    EXPECT_EQ(log.count("Empty documents vector for LUTType 6"), 1);
}

TEST(ChromaloomDocHelperTest, DocumentsBreakingTheInstalledRulesAreLeftOut) {
    UiHarness ui(StageOptions({
        {"chromaloom_print_gamut", "P-OK", "Good", "Print"},
        {"chromaloom_print_gamut", "P-TWO", "Two", "Contrast,Print"},
        {"chromaloom_print_gamut", "P-NEG", "Wrong group", "Negative"},
        {"chromaloom_print_gamut", "P-NONE", "None", ""},
        {"chromaloom_negative_gamut", "N-CASE", "Case", "negative"},
        {"chromaloom_negative_gamut", "N-OK", "Ok", "Minor"},
    }));
    LogCapture log;
    ChromaloomDocHelper prints = Ordered(ui.app(), LUTType::CMPrintGamut);
    EXPECT_EQ(Names(prints.getDocDataVector()), (std::vector<std::string>{"identity", "Good"}));
    // Three of the four print rows fail: one names two types, one names a type of another stage
    // and one names none. The count is taken before the negative documents are built, since that
    // build drops a row as well.
    EXPECT_EQ(log.count("left out"), 3);
    ChromaloomDocHelper negatives = Ordered(ui.app(), LUTType::CMNegativeGamut);
    // Only Minor remains, because the lower-case "negative" is not accepted and so opens no group.
    EXPECT_EQ(negatives.groups().size(), 1u);
    EXPECT_EQ(Names(negatives.getDocDataVector(ChromaloomVariationType::Minor)),
              (std::vector<std::string>{"identity", "Ok"}));
}

}  // namespace
