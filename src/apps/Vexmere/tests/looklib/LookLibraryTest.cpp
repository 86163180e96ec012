/*
 * Checks how look metadata is filtered and sorted, how it is built from a document and its file,
 * when a document counts as a user look, and how a renamed project reaches its looks. The filter
 * tests work on maps made in memory, while the others write real files into temporary folders and
 * compare the results with what stat, xmllint or the raw bytes show. The project-name test also
 * needs an application harness, because a failed write is reported as a message that becomes
 * readable after the bus is drained.
 */
#include "app-context/aireference/LookLibrary.h"

#include "project-state/ProjectIntegrity.h"

#include "AppHarness.h"
#include "LookFixture.h"

#include "Core/LUTCache.h"
#include "VxaiTesting/TestEnvironment.h"
#include "VxaiTesting/TestHelpers.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace vxai;
using vxai::testing::LogCapture;

namespace {

// With withSource false the entry has no srcURL, which the sorting test treats as undated whatever
// creationTime says.
X01MetaData Entry(std::int64_t created, bool withSource = true) {
    X01MetaData meta;
    meta.creationTime = created;
    if (withSource) meta.srcURL = fs::path("/looks/x.x01");
    return meta;
}

// Accepts everything, so whatever is absent from a result was dropped by the filter function
// itself and not by the predicate.
const LookFilter kAll = [](const X01MetaData&) { return true; };

// The map holds nothing else, so all four calls must come back empty, even where the caller names
// the UUID outright in the set or in the recent list.
TEST(FilterShowLooksTest, TheBalanceReferenceIsNeverListed) {
    const LookMetaDataMap only{{kBalanceReferenceUUID, Entry(5)}};
    EXPECT_TRUE(FilterShowLooks(only, kAll).empty());
    EXPECT_TRUE(FilterShowLooks(only, std::set<std::string>{kBalanceReferenceUUID}).empty());
    EXPECT_TRUE(FilterShowLooks(only, std::vector<std::string>{kBalanceReferenceUUID}, kAll).empty());
    EXPECT_TRUE(FilterShowLooksSortByCreationDate(only, kAll).empty());
}

// The expected order is taken by walking the same map, so the test holds for whatever order the
// map type iterates in.
TEST(FilterShowLooksTest, PredicateAndSetKeepMapOrder) {
    LookMetaDataMap looks{{"A", Entry(1)}, {"B", Entry(2)}, {"C", Entry(3)}, {kBalanceReferenceUUID, Entry(4)}};
    looks["B"].isFavourite = true;
    std::vector<std::string> mapOrder;
    for (const auto& [uuid, meta] : looks)
        if (uuid != kBalanceReferenceUUID) mapOrder.push_back(uuid);
    EXPECT_EQ(FilterShowLooks(looks, kAll), mapOrder);
    EXPECT_EQ(FilterShowLooks(looks, [](const X01MetaData& m) { return m.isFavourite; }),
              std::vector<std::string>{"B"});
    // Z is not in the map and the balance reference is excluded, so of the four requested UUIDs A
    // and C remain, in the map's order and not in that of the set.
    auto inSet = FilterShowLooks(looks, std::set<std::string>{"C", "A", "Z", kBalanceReferenceUUID});
    std::vector<std::string> expected;
    for (const auto& uuid : mapOrder)
        if (uuid != "B") expected.push_back(uuid);
    EXPECT_EQ(inSet, expected);
}

// The order list runs from oldest to latest use, so the result is that list reversed, without
// UUIDs unknown to the map and without repeats.
TEST(FilterShowLooksTest, RecentOrderListsTheLastUsedFirst) {
    const LookMetaDataMap looks{{"B", Entry(1)}, {"C", Entry(1)}, {"D", Entry(1)}};
    struct Case {
        std::vector<std::string> order;
        std::vector<std::string> expected;
    };
    // In the first row A has no entry, which leaves C, B. In the third, C stands at 0 and 2 and is
    // placed by 0, so reading back from the end gives D (3), B (1), C (0).
    const Case cases[] = {
        {{"A", "B", "C"}, {"C", "B"}},
        {{}, {}},
        {{"C", "B", "C", "D"}, {"D", "B", "C"}},  // C counts by its first place
    };
    for (const auto& c : cases) EXPECT_EQ(FilterShowLooks(looks, c.order, kAll), c.expected);
    // The UUIDs are all known here, so the empty result comes from the predicate, which must apply
    // to the recent list too.
    EXPECT_EQ(FilterShowLooks(looks, std::vector<std::string>{"B", "C", "D"},
                              [](const X01MetaData&) { return false; }),
              std::vector<std::string>{});
}

TEST(FilterShowLooksTest, CreationDateNewestFirstAndUndatedLast) {
    EXPECT_EQ(FilterShowLooksSortByCreationDate({{"a", Entry(100)}, {"b", Entry(300)}, {"c", Entry(200)}}, kAll),
              (std::vector<std::string>{"b", "c", "a"}));

    // Many entries, some without a source path (their time means nothing):
    // every accepted UUID exactly once, dated ones by time, the others after.
    LookMetaDataMap looks;
    // Times run from 0 to 10, so 200 entries tie often, and each third one has no source. For
    // example u1 is dated 4 (37 % 11), while u3 would have 1 (111 % 11) but is undated. The
    // ordering must cope with equal times and with both kinds mixed.
    for (int i = 0; i < 200; ++i)
        looks["u" + std::to_string(i)] = Entry((i * 37) % 11, i % 3 != 0);
    const auto sorted = FilterShowLooksSortByCreationDate(looks, kAll);
    // Equal sizes here, at() throwing for an unknown UUID, and the duplicate check after the loop
    // together show that the result is a permutation of the map's keys.
    ASSERT_EQ(sorted.size(), looks.size());
    bool undatedSeen = false;
    // Starts at the largest value so that the first dated entry passes; later ones may equal their
    // predecessor because ties are expected.
    std::int64_t previous = INT64_MAX;
    for (const auto& uuid : sorted) {
        const auto& meta = looks.at(uuid);
        if (!meta.srcURL) {
            undatedSeen = true;
            continue;
        }
        EXPECT_FALSE(undatedSeen) << uuid << " follows an undated entry";
        EXPECT_LE(meta.creationTime, previous);
        previous = meta.creationTime;
    }
    EXPECT_EQ(std::set<std::string>(sorted.begin(), sorted.end()).size(), sorted.size());
}

// File times as GNU stat reads them: (birth or, when unknown, modification; modification).
std::pair<std::int64_t, std::int64_t> StatTimes(const fs::path& file) {
    // %W prints the birth time in seconds and 0 where it is unknown, which is why the return value
    // falls back to the modification time.
    const auto r = vxai::testing::RunCommand("stat -c '%W %Y' '" + file.string() + "'");
    EXPECT_EQ(r.status, 0) << r.out;
    std::istringstream in(r.out);
    std::int64_t birth = 0, modified = 0;
    in >> birth >> modified;
    return {birth > 0 ? birth : modified, modified};
}

// The document is exported and read back before its metadata is made, because the path, the source
// URL and the times all come from the file.
TEST(LookMetaDataTest, EntryFromADocumentFileAndItsTimes) {
    const fs::path dir = vxai::testing::MakeTempDir("meta");
    X01Doc doc;
    doc.name = "Warm Night";
    doc.note = "for the night scenes";
    doc.tags = {"warm", "night"};
    doc.categories = {"Film"};
    doc.projectOwner = "P-1";
    doc.projectName = "Feature";
    doc.isFav = true;
    doc.isLocked = true;
    CMParams params;
    params.global = 0.5;
    doc.setCMParams(params);
    const fs::path file = dir / "warm.x02";
    doc.exportToFile(file);
    auto read = X01Doc::fromFile(file, dir, true);
    // fromFile returns either a document or an error text; the text is fetched just when the
    // assertion fails, so the std::get in the message cannot throw on success.
    ASSERT_TRUE(std::holds_alternative<X01Doc>(read)) << std::get<std::string>(read);
    const X01Doc& fromFile = std::get<X01Doc>(read);

    const X01MetaData meta = CreateMetaDataFromDoc(fromFile, true);
    EXPECT_EQ(meta.path, file);
    EXPECT_EQ(meta.srcURL, file);
    EXPECT_EQ(meta.name, "Warm Night");
    EXPECT_EQ(meta.uid, doc.uid);
    EXPECT_EQ(meta.projectOwner, "P-1");
    EXPECT_EQ(meta.library, "");
    EXPECT_EQ(meta.projectName, "Feature");
    EXPECT_EQ(meta.tags, (std::unordered_set<std::string>{"warm", "night"}));
    EXPECT_EQ(meta.categories, std::unordered_set<std::string>{"Film"});
    EXPECT_EQ(meta.tags.max_load_factor(), 1.0f);
    EXPECT_TRUE(meta.isFavourite && meta.isLocked && meta.isUserLook && meta.hasLookParams);
    EXPECT_FALSE(meta.isImported || meta.hasGrade || meta.reservedFlag);
    EXPECT_EQ(meta.loadState, 1);
    EXPECT_EQ(meta.lastVisibleTime, 0);
    // Compared while the file still exists, since the steps further down delete it.
    EXPECT_EQ(std::make_pair(meta.creationTime, meta.modificationTime), StatTimes(file));

    // A document made in memory: no path, no times, and the maker's flag as given.
    const X01MetaData unsaved = CreateMetaDataFromDoc(X01Doc(), false);
    EXPECT_TRUE(unsaved.path.empty());
    EXPECT_FALSE(unsaved.srcURL || unsaved.isUserLook || unsaved.hasLookParams);
    EXPECT_EQ(unsaved.creationTime, 0);

    // Deleted file: the modification time goes to 0, the creation time stays
    // unless asked for.
    X01MetaData kept = meta;
    fs::remove(file);
    UpdateTimeInfo(kept, true);
    EXPECT_EQ(kept.creationTime, meta.creationTime);
    EXPECT_EQ(kept.modificationTime, 0);
    UpdateTimeInfo(kept, false);
    EXPECT_EQ(kept.creationTime, 0);
}

TEST(IsUserLookTest, OnlyAnExistingFileBelowAnExistingUserFolder) {
    const fs::path root = vxai::testing::MakeTempDir("userlook");
    const fs::path user = root / "user";
    fs::create_directories(user / "sub");
    fs::create_directories(root / "library");
    // Also writes a small file at the source path. The stream does not create directories, so the
    // folders have to be made before this is called.
    const auto makeDoc = [](std::optional<fs::path> source) {
        X01Doc doc;
        doc.srcURL = std::move(source);
        if (doc.srcURL) std::ofstream(*doc.srcURL) << "x";
        return doc;
    };
    const X01Doc inUser = makeDoc(user / "sub" / "a.x01");
    const X01Doc inLibrary = makeDoc(root / "library" / "b.x01");
    const X01Doc noPath = makeDoc(std::nullopt);
    // The document keeps its path after the file is deleted, so this case differs from noPath: a
    // source is given but nothing is there.
    X01Doc vanished = makeDoc(user / "gone.x01");
    fs::remove(*vanished.srcURL);
    fs::create_directory_symlink(user, root / "userlink");
    // Holds a pointer so that a null document can be a row of the table; the documents above must
    // outlive it.
    struct Case {
        const X01Doc* doc;
        fs::path folder;
        bool expected;
    };
    const Case cases[] = {
        {&inUser, user, true},
        {&inUser, root / "userlink", true},  // taken canonically
        {&inLibrary, user, false},
        {&noPath, user, false},
        {&inUser, root / "missing", false},
        {&vanished, user, false},
        {nullptr, user, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsUserLook(c.doc, c.folder), c.expected) << (c.doc && c.doc->srcURL ? c.doc->srcURL->string() : "-")
                                                           << " in " << c.folder;
}

// Reads without newline translation, for exact before-and-after comparison. A file that cannot be
// opened gives an empty string.
std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The files stay under their temporary folder; writing beyond `limit` bytes fails.
class FileSizeLimit {
public:
    // Passing the limit raises SIGXFSZ, which by default ends the process; with the signal ignored
    // the write fails with an error instead, so it is ignored before the limit drops. Just the
    // soft limit is lowered, because an unprivileged process could not raise the hard one again.
    // Both settings apply to the whole process, so keep the object's scope short.
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &_old);
        _oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = _old;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // The limit goes back first, so that no write can meet the lowered limit once the signal has
    // its old handler.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &_old);
        std::signal(SIGXFSZ, _oldHandler);
    }

private:
    rlimit _old{};
    void (*_oldHandler)(int) = nullptr;
};

TEST(ProjectNameTest, UserLooksOfTheProjectTakeTheNewName) {
    vxai::testing::AppHarness h;
    LogCapture log;
    const fs::path dir = vxai::testing::MakeTempDir("projname");
    auto& ctx = vxai::testing::SharedContext();
    LUTCache cache(ctx, {}, false);
    // Writes a look file, reads it back so that the metadata knows its path, and enters it in the
    // cache under the document's uid. An unreadable file makes std::get throw, which fails the
    // test.
    const auto add = [&](const std::string& name, std::optional<std::string> owner,
                         std::optional<std::string> projectName) {
        X01Doc doc;
        doc.name = name;
        doc.projectOwner = std::move(owner);
        doc.projectName = std::move(projectName);
        const fs::path file = dir / (name + ".x01");
        doc.exportToFile(file);
        auto read = X01Doc::fromFile(file, dir, true);
        cache.setMetaData(doc.uid, CreateMetaDataFromDoc(std::get<X01Doc>(read), true));
        return std::make_pair(doc.uid, file);
    };
    // Four cases: the project's look under its old name, one that already has the new name, one of
    // another project, and one whose file is deleted after its entry was made.
    const auto [renamed, renamedFile] = add("renamed", "P", "Old");
    const auto [same, sameFile] = add("same", "P", "New");
    const auto [other, otherFile] = add("other", "Q", "Old");
    const auto [gone, goneFile] = add("gone", "P", std::nullopt);
    fs::remove(goneFile);
    const std::string sameBefore = Bytes(sameFile), otherBefore = Bytes(otherFile);

    UpdateShowlooksProjectName(cache, "P", "New");
    EXPECT_EQ(vxai::testing::XPath(renamedFile, "string(//PROJ_N)"), "New");
    EXPECT_EQ(cache.getMetaData(renamed)->projectName, "New");
    EXPECT_EQ(Bytes(sameFile), sameBefore);
    EXPECT_EQ(Bytes(otherFile), otherBefore);
    EXPECT_EQ(cache.getMetaData(other)->projectName, "Old");
    // Unreadable file: the library still shows the new name.
    EXPECT_EQ(cache.getMetaData(gone)->projectName, "New");
    EXPECT_FALSE(fs::exists(goneFile));
    // A missing file is not reported to the user. The empty bus also means that the single message
    // counted below stems from the second update.
    EXPECT_EQ(h.drainBus(), 0u);

    // A file that cannot be written back: no exception, the file and its
    // entry keep the old name, the user is told once.
    const auto [stuck, stuckFile] = add("stuck", "P", "New");
    const std::string stuckBefore = Bytes(stuckFile);
    {
        // A document is longer than 64 bytes, so writing one back fails. The block ends the limit
        // before the checks that follow.
        FileSizeLimit limit(64);
        EXPECT_NO_THROW(UpdateShowlooksProjectName(cache, "P", "Newer"));
    }
    // Identical bytes mean the failed write neither shortened the old file nor left part of the
    // new one in it.
    EXPECT_EQ(Bytes(stuckFile), stuckBefore);
    EXPECT_EQ(cache.getMetaData(stuck)->projectName, "New");
    EXPECT_TRUE(log.has("not written to " + stuckFile.string()));
    // The second update also fails for the renamed look, since it belongs to P as well, yet there
    // is one message box and its text names both files.
    EXPECT_EQ(h.drainBus(), 1u);
    const auto& messages = h.system(Target_App).messages();
    ASSERT_EQ(messages.size(), 1u);
    const auto* box = std::any_cast<MessageBoxPars>(&messages[0].payload);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->text.find(stuckFile.string()), std::string::npos) << box->text;
    EXPECT_NE(box->text.find(renamedFile.string()), std::string::npos) << box->text;
}

}  // namespace
