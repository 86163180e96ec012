// The library's filter vocabulary and the filter table of the AI-reference
// controller. Expected names and icons are the written-out button table of
// the library panels.

#include "AppHarness.h"
#include "AiRefHarness.h"

#include "app-context/aireference/NeuralLookHandler.h"
#include "app-context/events/GradingEvents.h"
#include "app-context/events/ReferenceEvents.h"
#include "project-state/ProjectIntegrity.h"

#include <gtest/gtest.h>

namespace vxai::testing {
namespace {

// Lookup tables are checked first, then FilterTableTest puts five metadata entries into the LUT
// cache and sends filter requests through the harness. The harness settles before send returns, so
// the lists in neuralLookView and the recorder's calls can be read at once. The recorder keeps
// calls across a whole test, which is why the checks on its count and order must be kept in step
// with the requests made above them.
struct NameCase {
    int type;
    const char* name;
};

TEST(FilterVocabularyTest, NamesOfTheFilterTypes) {
    // A name does not identify a type: 16 and 31 share "B & W", and 17 and 41 share "Recent". The
    // numbers 0, 49 and -3 have no entry and must give an empty name instead of failing.
    const NameCase cases[] = {{1, "Skin Tone"}, {4, "Night"},  {10, "Blue"},    {16, "B & W"},  {17, "Recent"},
                              {24, "Look Book 4"}, {29, "Natural"}, {31, "B & W"}, {41, "Recent"}, {44, "All"},
                              {48, "Custom4"},  {0, ""},       {49, ""},        {-3, ""}};
    for (const auto& c : cases) EXPECT_EQ(FilterTypeToString(static_cast<X01FilterType>(c.type)), c.name) << c.type;
}

TEST(FilterVocabularyTest, ButtonsOfEachPanel) {
    const auto refs = GetFilterItems(NeuralLookPanelType::kReference);
    ASSERT_EQ(refs.size(), 24u);
    // The icon number does not follow from the type: index 9 is type 10 but shows 16.png. The
    // pages checked here fit eight buttons to a page, since 9 / 8 = 1 and 23 / 8 = 2.
    EXPECT_EQ(refs[9], (FilterItem{":/assets/Png/neural/reference/16.png", X01FilterType{10}, 1}));
    EXPECT_EQ(refs[10].iconPath, ":/assets/Png/neural/reference/13.png");
    EXPECT_EQ(refs[0].page, 0);
    EXPECT_EQ(refs[23].page, 2);
    const auto looks = GetFilterItems(NeuralLookPanelType::kShowLook);
    ASSERT_EQ(looks.size(), 24u);
    EXPECT_EQ(looks[4], (FilterItem{":/assets/Png/neural/showlook/8-nautral.png", X01FilterType{29}, 0}));
    EXPECT_EQ(looks[16], (FilterItem{":/assets/Png/neural/reference/20.png", X01FilterType{41}, 2}));
    // The casts make panel values without a button table, which give an empty list.
    EXPECT_TRUE(GetFilterItems(static_cast<NeuralLookPanelType>(0)).empty());
    EXPECT_TRUE(GetFilterItems(static_cast<NeuralLookPanelType>(3)).empty());
}

TEST(FilterVocabularyTest, ReferenceOrShowLookByFileExtension) {
    struct Case {
        std::optional<std::filesystem::path> file;
        bool reference;
    };
    // Letter case is ignored, and the last extension alone counts, so "b.X02.bak" is no reference.
    // A look without a file counts as a show look.
    const Case cases[] = {{"/a/b.x02", true}, {"/a/b.X02", true}, {"/a/b.x01", false},
                          {"/a/b.X02.bak", false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        X01MetaData m;
        m.srcURL = c.file;
        EXPECT_EQ(IsMetaDataReference(m), c.reference) << (c.file ? c.file->string() : "none");
        EXPECT_EQ(GetMetaDataType(m), c.reference ? NeuralLookPanelType::kReference : NeuralLookPanelType::kShowLook);
    }
}

class FilterTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        r.h.context().getProjectState().projectUUID = "P";
        add("R1", ".x02", {"Night"}, false, false, 0, "P");
        add("R2", ".x02", {}, true, true, 100, "P");
        add("R3", ".x02", {"Night", "Ocean"}, false, true, 200, "");
        add("L1", ".x01", {"Night"}, true, false, 300, "P");
        // Tagged, favourite, imported and newest, this entry would pass nearly every reference
        // filter, so its absence from the expected lists shows that it is held back.
        add(kBalanceReferenceUUID, ".x02", {"Night"}, true, true, 400, "P");
        VXAI_RECORD_CHANNEL(r.h.recorder(), r.h.facade(), lookFilterChanged);
    }

    // Fills the cache only; no file is written. The extension given here ends up in srcURL and so
    // decides whether the entry is a reference or a show look.
    void add(const std::string& uid, const std::string& ext, std::vector<std::string> tags, bool fav, bool imported,
             std::int64_t created, const std::string& project) {
        X01MetaData m;
        m.uid = uid;
        m.path = "/library/" + uid + ext;
        m.srcURL = m.path;
        m.tags.insert(tags.begin(), tags.end());
        m.isFavourite = fav;
        m.isImported = imported;
        m.creationTime = created;
        m.projectOwner = project;
        r.cache().setMetaData(uid, m);
    }

    // Returns the active list of the panel asked for. A request that is turned down leaves that
    // list as it was, so the caller then gets the earlier content back.
    std::vector<std::string> filter(int type, NeuralLookPanelType panel, bool projectOnly = false) {
        r.send(uievent::FilterX01Request{X01FilterType{type}, panel, projectOnly});
        auto& view = r.ui().neuralLookView;
        return panel == NeuralLookPanelType::kReference ? view.activeReferenceUuids : view.activeShowLookUuids;
    }

    // For results whose order is left open; where a result is compared without it, the order is
    // part of the expectation.
    static std::vector<std::string> Sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }

    AiRefHarness r;
};

TEST_F(FilterTableTest, EachFilterKeepsExactlyItsLooks) {
    using V = std::vector<std::string>;
    // Each list also holds an entry of the other kind, which the filter has to drop. The last
    // entry is the most recent, so R1, L1, R2 comes out as R2, R1.
    r.h.context().getPreferences().recentReferences = {"R1", "L1", "R2"};
    r.h.context().getPreferences().recentShowlooks = {"L1", "R3"};
    const auto ref = NeuralLookPanelType::kReference;
    const auto look = NeuralLookPanelType::kShowLook;
    EXPECT_EQ(Sorted(filter(4, ref)), (V{"R1", "R3"}));  // "Night": the show look's tag does not count
    EXPECT_EQ(filter(6, ref), (V{"R3"}));                // "Ocean"
    // No entry carries this tag. The list held R3 before, so an empty result shows that it was
    // replaced.
    EXPECT_EQ(filter(7, ref), V{});
    EXPECT_EQ(filter(17, ref), (V{"R2", "R1"}));         // recent first, the show look dropped
    EXPECT_EQ(filter(41, look), (V{"L1"}));
    EXPECT_EQ(filter(18, ref), (V{"R2"}));
    EXPECT_EQ(filter(19, ref), (V{"R3", "R2"}));          // newest first
    EXPECT_EQ(Sorted(filter(20, ref)), (V{"R1", "R2", "R3"}));
    EXPECT_EQ(Sorted(filter(20, ref, true)), (V{"R1", "R2"}));  // no project: dropped
    EXPECT_EQ(filter(44, look), (V{"L1"}));

    const auto& calls = r.h.recorder().calls();
    ASSERT_EQ(calls.size(), 10u);
    // The flag of each call in the order of the ten requests above: false for 17, 41 and 19, true
    // for the rest. Adding or moving a request means changing this table too.
    const bool sorting[] = {true, true, true, false, false, true, false, true, true, true};
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(std::get<1>((r.h.recorder().argsOf<X01FilterType, bool, NeuralLookPanelType>(i))), sorting[i]) << i;
}

TEST_F(FilterTableTest, TheFilteredListLeavesTheVisibleTilesAlone) {
    r.ui().neuralLookView.visibleReferences = {"R1"};
    r.ui().neuralLookView.visibleShowLooks = {"L1"};
    EXPECT_EQ(Sorted(filter(20, NeuralLookPanelType::kReference)), (std::vector<std::string>{"R1", "R2", "R3"}));
    EXPECT_EQ(filter(44, NeuralLookPanelType::kShowLook), std::vector<std::string>{"L1"});
    EXPECT_EQ(r.ui().neuralLookView.visibleReferences, std::vector<std::string>{"R1"});
    EXPECT_EQ(r.ui().neuralLookView.visibleShowLooks, std::vector<std::string>{"L1"});
}

TEST_F(FilterTableTest, TypesOutsideTheVocabularyChangeNothing) {
    r.ui().neuralLookView.activeReferenceUuids = {"kept"};
    // 49 is one past the last named type. The list is never reset between rounds, so "kept" has to
    // survive all three.
    for (int type : {0, 49, -1}) {
        EXPECT_EQ(filter(type, NeuralLookPanelType::kReference), std::vector<std::string>{"kept"});
    }
    EXPECT_TRUE(r.h.recorder().calls().empty());
}

TEST_F(FilterTableTest, ActiveLookAndSelection) {
    VXAI_RECORD_CHANNEL(r.h.recorder(), r.h.facade(), lookSelectionFn);
    r.ui().neuralLookView.activeReference = "R1";
    r.send(uievent::ShowLookActiveChanged{std::string("R2"), true});
    r.send(uievent::ShowLookActiveChanged{std::string("gone"), true});
    const auto requests = r.sentToApp<msg::ReferenceChangeRequest>();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].uuid, "R2");
    EXPECT_EQ(requests[0].previousUuid, "R1");
    EXPECT_EQ(r.ui().neuralLookView.activeReference, std::nullopt);  // cleared by the unknown one
    EXPECT_EQ(requests[1].uuid, std::nullopt);
    // The second request still names R1 as the previous look, although R2 was asked for in
    // between.
    EXPECT_EQ(requests[1].previousUuid, "R1");

    // Each message toggles one look: A in, B in, A out leaves B. A message without a uuid empties
    // the selection. All four are announced, the last one included.
    r.send(uievent::ModifyNeuralLookSelection{std::string("A")});
    r.send(uievent::ModifyNeuralLookSelection{std::string("B")});
    r.send(uievent::ModifyNeuralLookSelection{std::string("A")});
    EXPECT_EQ(r.ui().neuralLookView.selection, std::set<std::string>{"B"});
    r.send(uievent::ModifyNeuralLookSelection{std::nullopt});
    EXPECT_TRUE(r.ui().neuralLookView.selection.empty());
    EXPECT_EQ(r.h.recorder().callNames(), std::vector<std::string>(4, "lookSelectionFn"));
}

}  // namespace
}  // namespace vxai::testing
