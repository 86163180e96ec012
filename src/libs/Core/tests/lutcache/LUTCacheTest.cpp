// The LUT cache: folders, loading, lookups and their fallbacks, the metadata
// store, purges, show-look updates, the start-up check and the document upgrade.

#include "Core/LUTCache.h"
#include "../pipeline/LookFolderFixture.h"
#include "Util/Filesystem.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vxai {
namespace {

using namespace vxai::testing;

// Checks LUTCache against look folders written to disk and against documents added in memory.
// Tests that concern loading write their files first, because constructing the cache is what reads
// the folders, logs what it skips and upgrades old documents. Lookups are then made by UID, name
// or path together with a LUTType, and pointer equality, texturesBuilt() and captured log text
// show whether something was shared, rebuilt or loaded again. Files are compared byte for byte
// where an upgrade must leave them alone.
constexpr char kLookA[] = "A0000000-0000-4000-8000-000000000001";
constexpr char kLookB[] = "A0000000-0000-4000-8000-000000000002";
constexpr char kRefC[] = "A0000000-0000-4000-8000-000000000003";

// Reduces each entry to folder name and type so that one vector comparison covers content and
// order. It also expects on the way that no entry has a backup folder.
std::vector<std::pair<std::string, LUTType>> Describe(const std::vector<LUTCache::CachedDirectoryEntry>& entries) {
    std::vector<std::pair<std::string, LUTType>> out;
    for (const auto& e : entries) {
        EXPECT_TRUE(e.backupFolder.empty());
        out.emplace_back(e.folder.filename().string(), e.type);
    }
    return out;
}

TEST(LUTCacheEntriesTest, FoldersInLoadOrder) {
    const fs::path base = MakeTempDir("entries");
    // ODT is created before IDT, yet IDT is expected first: the order comes from the function and
    // not from the disk. Known folders that do not exist yet are simply absent from the result.
    fs::create_directories(base / "ODT");
    fs::create_directories(base / "IDT");
    using P = std::pair<std::string, LUTType>;
    EXPECT_EQ(Describe(*GetLUTCacheEntries(base)),
              (std::vector<P>{{"IDT", LUTType::IDT}, {"ODT", LUTType::ODT}}));

    // Again created in another order than the expected one. The folder "unrelated" must not turn
    // up in the list.
    for (const char* sub : {"chromaloom_postprocess", "chromaloom_print_gamut", "chromaloom_contrast",
                            "chromaloom_negative_gamut", "gamut_limit", "UtilityX01s", "unrelated"})
        fs::create_directories(base / sub);
    // This one lies outside base, under the application support path, and is still expected, as
    // the last entry.
    fs::create_directories(os_app_support_path() / "Vexmere" / "IDTs");
    const std::vector<P> all = {{"UtilityX01s", LUTType::Utility},
                                {"gamut_limit", LUTType::GamutLimit},
                                {"IDT", LUTType::IDT},
                                {"ODT", LUTType::ODT},
                                {"chromaloom_negative_gamut", LUTType::CMNegativeGamut},
                                {"chromaloom_contrast", LUTType::CMContrast},
                                {"chromaloom_print_gamut", LUTType::CMPrintGamut},
                                {"chromaloom_postprocess", LUTType::CMPostProcess},
                                {"IDTs", LUTType::AppSupportIDT}};
    EXPECT_EQ(Describe(*GetLUTCacheEntries(base)), all);
    // Removed by hand because it is not below base. If it stayed, a later run with the same
    // support path would find a third entry in the first comparison, which expects two.
    fs::remove_all(os_app_support_path() / "Vexmere");

    // A missing base folder is an error with a message, not an empty list.
    const auto missing = GetLUTCacheEntries(base / "nope");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "Path " + (base / "nope").string() + " does not exist.");
}

// Opens a cache on a look folder and adds three show looks that hold no LUTs. The member order
// matters: ctx and folder are ready before the constructor body opens the cache with them, and
// cache, declared last, is destroyed before the folder it was opened on.
class LUTCacheTest : public ::testing::Test {
protected:
    LUTCacheTest() {
        X01Doc a = MakeLUTDoc(kLookA, "Warm look", nullptr);
        a.categories = {"Warm", "Film"};
        a.tags = {"t1"};
        X01Doc b = MakeLUTDoc(kLookB, "Night look", nullptr);
        b.categories = {"Film", "Night"};
        b.tags = {"t2"};
        X01Doc ref = MakeLUTDoc(kRefC, "Reference", nullptr);
        ref.categories = {"RefOnly"};
        ref.tags = {"rt"};
        // The reference text is what sets this document apart from the two looks; the lookup test
        // expects it alone among the neural looks and in the AI reference categories and tags.
        ref.refText = "{}";
        cache = folder.open(ctx);
        cache->addUnsavedShowLookDoc(std::move(a));
        cache->addUnsavedShowLookDoc(std::move(b));
        cache->addUnsavedShowLookDoc(std::move(ref));
    }

    gpu::Context& ctx = SharedContext();
    LookFolder folder;
    std::unique_ptr<LUTCache> cache;
};

TEST_F(LUTCacheTest, BuiltInsAndTheirTextures) {
    EXPECT_TRUE(cache->missingBuiltInDocuments().empty());
    auto id1 = cache->identityTex1D();
    auto id3 = cache->identityTex3D();
    ASSERT_TRUE(id1 && id3);
    EXPECT_EQ(id1->size(), glm::ivec3(1024, 1, 1));
    EXPECT_EQ(id3->size(), glm::ivec3(33, 33, 33));
    EXPECT_EQ(cache->identityTex3D(), id3);  // built once, shared
    for (auto tex : {cache->gamutLimitRTex(), cache->gamutLimitGTex(), cache->gamutLimitBTex()})
        ASSERT_TRUE(tex);
    // Green is stage 1 of the gamut-limit tables, hence the title "Gamut limit 1" and the
    // comparison with GamutStageLUT(1).
    auto lut = cache->gamutLimitGLUT();
    ASSERT_TRUE(lut);
    EXPECT_EQ(lut->uid, GAMUT_LIMIT_G_UID);
    EXPECT_EQ(lut->title, "Gamut limit 1");
    EXPECT_EQ(lut->entries, GamutStageLUT(1).entries);
    EXPECT_FALSE(lut->path.empty());
}

TEST_F(LUTCacheTest, LookupsFallBackToIdentityOfTheRightDimension) {
    // The type decides the fallback for an unknown UID: contrast is a 1D stage and gets the 1D
    // identity, ODT gets the 3D one. Comparing pointers shows that the shared identity texture is
    // handed out and not a second build.
    auto contrast = cache->texForLUTWithUID("unknown", LUTType::CMContrast);
    auto other = cache->texForLUTWithUID("unknown", LUTType::ODT);
    EXPECT_EQ(contrast, cache->identityTex1D());
    EXPECT_EQ(other, cache->identityTex3D());
    // A stored UID asked for under another type.
    EXPECT_EQ(cache->getItemByUIDWeak(GAMUT_LIMIT_R_UID, LUTType::IDT), nullptr);
    // Where the weak lookup answers a type mismatch with null, the strong one substitutes the
    // identity for the type asked for, so a gamut-limit UID requested as IDT yields the 3D
    // identity.
    auto strong = cache->getItemByUIDStrong(GAMUT_LIMIT_R_UID, LUTType::IDT);
    ASSERT_TRUE(strong);
    EXPECT_EQ(strong->uid(), IDENTITY_3D_UID);
    EXPECT_EQ(cache->getDefaultItemForType(LUTType::CMContrast)->uid(), IDENTITY_1D_UID);
    // A stored document without a look LUT: no fallback, no texture.
    EXPECT_EQ(cache->texForLUTWithUID(kLookA, LUTType::ShowLook), nullptr);
    EXPECT_EQ(cache->lutWithUID(kLookA, LUTType::ShowLook), nullptr);
    // Texture labels carry the type's tag.
    EXPECT_EQ(std::string(LUTTypeLabel(LUTType::ODT)), "ODT");
    // 42 stands for a value the label function has no name for; it must still return a printable
    // string.
    EXPECT_EQ(std::string(LUTTypeLabel(LUTType(42))), "Unknown LUTType");
}

TEST_F(LUTCacheTest, DocumentLookups) {
    auto byName = cache->docForLUTWithName("Night look", LUTType::ShowLook);
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->uid, kLookB);
    // The type filters lookups by name too: the same name under another type finds nothing.
    EXPECT_EQ(cache->docForLUTWithName("Night look", LUTType::IDT), nullptr);
    EXPECT_EQ(cache->uidForLUTWithName("Warm look", LUTType::ShowLook), std::optional<std::string>(kLookA));
    EXPECT_EQ(cache->nameForLUTWithUID(kLookA, LUTType::ShowLook), std::optional<std::string>("Warm look"));
    EXPECT_EQ(cache->nameForLUTWithUID(kLookA, LUTType::ODT), std::nullopt);
    // The built-in file is named after its UID, so its path can be put together here and looked
    // up.
    const fs::path gl = folder.base() / kGamutLimitFolderName / (std::string(GAMUT_LIMIT_B_UID) + X01_EXTENSION);
    auto byUrl = cache->docForLUTWithURL(gl, LUTType::GamutLimit);
    ASSERT_TRUE(byUrl);
    EXPECT_EQ(byUrl->uid, GAMUT_LIMIT_B_UID);
    EXPECT_EQ(cache->getItemByUIDWeak(GAMUT_LIMIT_B_UID, LUTType::GamutLimit)->url(), gl);
    // A document added in memory has no file, which shows as an empty path.
    EXPECT_EQ(cache->getItemByUIDWeak(kLookA, LUTType::ShowLook)->url(), fs::path());
    EXPECT_EQ(cache->docsOfType(LUTType::ShowLook).size(), 3u);
    ASSERT_EQ(cache->neuralLookDocs().size(), 1u);
    EXPECT_EQ(cache->neuralLookDocs()[0]->uid, kRefC);

    // Film belongs to both looks and appears once. RefOnly is left out here because reference
    // documents are collected separately.
    EXPECT_EQ(cache->getLookCategories(), (std::set<std::string>{"Film", "Night", "Warm"}));
    EXPECT_EQ(cache->getLookTags(), (std::set<std::string>{"t1", "t2"}));
    EXPECT_EQ(cache->getAiRefCategories(), (std::set<std::string>{"RefOnly"}));
    EXPECT_EQ(cache->getAiRefTags(), (std::set<std::string>{"rt"}));
}

TEST_F(LUTCacheTest, MetadataFallbackLoadsTheDocumentOnce) {
    const X01LUT pre = WarpLUT(9, 1);
    // The fixture has already opened the cache, so this file was not seen by loading and can only
    // be reached through the metadata record set below.
    const fs::path file = folder.write("library", MakeLUTDoc("B0000000-0000-4000-8000-00000000000F", "Lib", nullptr, &pre));
    X01MetaData record;
    record.path = file;
    record.uid = "B0000000-0000-4000-8000-00000000000F";
    cache->setMetaData(record.uid, record);
    EXPECT_EQ(cache->getMetaData(record.uid)->path, file);

    LogCapture log;
    auto doc = cache->docForLUTWithUID(record.uid, LUTType::ShowLook);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->name, "Lib");
    EXPECT_NE(log.text().find("Showlook not found in cache BUT in metadata"), std::string::npos);
    // The length of the log serves as the load counter: going through the metadata again would
    // write the message again and make the text longer.
    const size_t before = log.text().size();
    EXPECT_EQ(cache->docForLUTWithUID(record.uid, LUTType::ShowLook), doc);
    EXPECT_EQ(log.text().size(), before);  // from the item store, no second message
    EXPECT_TRUE(cache->preProcessTexForLUTWithUID(record.uid, LUTType::ShowLook));

    // A UID in neither store gives null, and quietly: no fallback document and no log line.
    EXPECT_EQ(cache->docForLUTWithUID("nowhere", LUTType::ShowLook), nullptr);
    EXPECT_EQ(log.text().size(), before);
    EXPECT_TRUE(cache->removeMetaData(record.uid));
    EXPECT_FALSE(cache->removeMetaData(record.uid));
    EXPECT_EQ(cache->getMetaDataAsPtr(record.uid), nullptr);
}

TEST_F(LUTCacheTest, PurgesKeepWhatCallersHold) {
    // The result lists only what was removed, in the order of the request: of unknown, B, the red
    // gamut limit and A, it returns B and A. The built-in document is passed over because it is
    // not a look.
    const auto removed = cache->purgeLooks({"unknown", kLookB, GAMUT_LIMIT_R_UID, kLookA});
    EXPECT_EQ(removed, (std::vector<std::string>{kLookB, kLookA}));
    EXPECT_TRUE(cache->getItemByUIDWeak(GAMUT_LIMIT_R_UID, LUTType::GamutLimit));
    EXPECT_EQ(cache->docForLUTWithName("Warm look", LUTType::ShowLook), nullptr);

    auto held = cache->gamutLimitRTex();
    ASSERT_TRUE(held);
    const auto texels = Download(*held);
    // Textures are built on first request, so after the fixture's setup this is the first one
    // counted.
    EXPECT_EQ(cache->texturesBuilt(), 1u);
    cache->purgeCachedTextures();
    auto rebuilt = cache->gamutLimitRTex();
    ASSERT_TRUE(rebuilt);
    // held keeps the old texture alive, so its address cannot be reused and different pointers
    // really mean a second build.
    EXPECT_NE(rebuilt, held);
    EXPECT_EQ(cache->texturesBuilt(), 2u);
    EXPECT_EQ(Download(*held), texels);  // the caller's texture is still whole
    EXPECT_EQ(Download(*rebuilt), texels);
}

TEST_F(LUTCacheTest, UpdatingShowLooks) {
    CMParams params;
    params.satFlag = true;
    params.sat = 0.25;
    // Kept across the update to show that the cache swaps in a changed document instead of editing
    // the one readers already hold.
    auto before = cache->docForLUTWithUID(kLookA, LUTType::ShowLook);
    // No source path: updated in memory only.
    EXPECT_TRUE(cache->updateUserShowlook(kLookA, params, std::vector<std::byte>{std::byte{1}}, true));
    auto after = cache->docForLUTWithUID(kLookA, LUTType::ShowLook);
    EXPECT_EQ(after->cmParams(), params);
    EXPECT_TRUE(after->albumCover.has_value());
    EXPECT_FALSE(before->cmParams() == params);  // a snapshot held earlier does not change under its reader

    LogCapture log;
    // An unknown UID is refused with false and a log line; no new look is created for it.
    EXPECT_FALSE(cache->updateUserShowlook("unknown", params, std::nullopt, false));
    EXPECT_NE(log.text().find("Cannot find user showlook unknown, ...ignoring"), std::string::npos);

    // With a source path the file is rewritten.
    const fs::path file = folder.write("user", MakeLUTDoc("C0000000-0000-4000-8000-000000000001", "Mine", nullptr));
    // Reading the document back from disk gives it the source path that a freshly made one lacks,
    // and that path is what sends the update to the file.
    auto read = X01Doc::fromFile(file, {}, true);
    ASSERT_TRUE(std::holds_alternative<X01Doc>(read));
    cache->addUnsavedShowLookDoc(std::move(std::get<X01Doc>(read)));
    EXPECT_TRUE(cache->updateUserShowlook("C0000000-0000-4000-8000-000000000001", params, std::nullopt, true));
    // Read straight from disk, so that the cache's own copy cannot hide a file that was not
    // rewritten.
    auto reread = X01Doc::fromFile(file, {}, true);
    ASSERT_TRUE(std::holds_alternative<X01Doc>(reread));
    EXPECT_EQ(std::get<X01Doc>(reread).cmParams(), params);

    X01Doc replacement = MakeLUTDoc(kLookB, "Renamed", nullptr);
    cache->updateShowLookDoc(std::move(replacement));
    EXPECT_EQ(cache->nameForLUTWithUID(kLookB, LUTType::ShowLook), std::optional<std::string>("Renamed"));
    // Updating replaces a document already stored under the same UID; one with an unknown UID is
    // dropped and not added.
    cache->updateShowLookDoc(MakeLUTDoc("D0000000-0000-4000-8000-000000000001", "Stray", nullptr));
    EXPECT_EQ(cache->docForLUTWithName("Stray", LUTType::ShowLook), nullptr);
}

// ---- Loading ------------------------------------------------------------------------------

TEST(LUTCacheLoadingTest, MalformedAndForeignFilesAreSkippedWithALogLine) {
    LookFolder folder;
    const X01LUT idt = WarpLUT(5, 2);
    folder.write("IDT", MakeLUTDoc("E0000000-0000-4000-8000-000000000001", "Good", &idt));
    // Same UID again, in a folder loaded later: the first one wins.
    folder.write("ODT", MakeLUTDoc("E0000000-0000-4000-8000-000000000001", "Duplicate", &idt));
    {
        // The temporary stream is destroyed at the end of the statement, so the file is flushed
        // and closed before the cache reads it.
        std::ofstream(folder.base() / "IDT" / "broken.x01") << "<x01Doc><UID>oops";
        // The explicit length is needed because the text starts with a zero byte: 3 control bytes
        // and 7 letters make 10. Taken as a plain C string it would be empty.
        std::ofstream(folder.base() / "IDT" / "binary.x02") << std::string("\0\x01\x02garbage", 10);
    }
    folder.write("IDT", MakeLUTDoc("E0000000-0000-4000-8000-000000000002", "Upper case", &idt), "SHOUT");
    // A valid document, so only its name can keep it out: the extension is matched with regard to
    // case, and .X01 is not picked up.
    fs::rename(folder.base() / "IDT" / "SHOUT.x01", folder.base() / "IDT" / "SHOUT.X01");

    LogCapture log;
    auto cache = folder.open(SharedContext());
    EXPECT_NE(log.text().find("Failed to load X01 " + (folder.base() / "IDT" / "broken.x01").string() + " : "),
              std::string::npos)
        << log.text();
    EXPECT_NE(log.text().find("Failed to load X01 " + (folder.base() / "IDT" / "binary.x02").string()),
              std::string::npos);
    // The bad files beside it must not stop the rest of the folder from loading.
    ASSERT_TRUE(cache->getItemByUIDWeak("E0000000-0000-4000-8000-000000000001", LUTType::IDT));
    EXPECT_EQ(cache->nameForLUTWithUID("E0000000-0000-4000-8000-000000000001", LUTType::IDT),
              std::optional<std::string>("Good"));
    EXPECT_EQ(cache->getItemByUIDWeak("E0000000-0000-4000-8000-000000000002", LUTType::IDT), nullptr);

    const LUTCache::CachedDirectoryEntry gone(folder.base() / "absent", LUTType::IDT);
    // A folder that is not there is logged and skipped; the constructor still completes.
    LUTCache empty(SharedContext(), std::span(&gone, 1), false);
    EXPECT_NE(log.text().find("directory not found - " + (folder.base() / "absent").string()), std::string::npos);
}

TEST(LUTCacheLoadingTest, CacheTexturesBuildsEveryTextureUpFront) {
    LookFolder folder;
    auto cache = folder.open(SharedContext(), /*cacheTextures=*/true);
    // The five are the 1D and 3D identities and the red, green and blue gamut limits.
    EXPECT_EQ(cache->texturesBuilt(), 5u);
    (void)cache->identityTex3D();
    EXPECT_EQ(cache->texturesBuilt(), 5u);
}

TEST(LUTCacheStartupTest, FailsLoudlyWithoutTheBuiltInDocuments) {
    // The two flags say which built-in documents the folder receives; mentioned holds fragments
    // that the error text must contain. Each case expects more than one missing document to be
    // named, so the check may not stop at the first.
    struct Case {
        bool identity, gamut;
        std::vector<std::string> mentioned;
    };
    const Case cases[] = {
        {false, true, {"identity 1D LUT (" + std::string(IDENTITY_1D_UID), "identity 3D LUT"}},
        {true, false, {"red gamut-limit LUT (" + std::string(GAMUT_LIMIT_R_UID), "blue gamut-limit LUT"}},
    };
    for (const Case& c : cases) {
        LookFolder folder(c.identity, c.gamut);
        try {
            (void)LUTCache::CreateForLookFolder(SharedContext(), folder.base());
            ADD_FAILURE() << "start-up did not fail";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            // The message must also name the folder that was searched.
            EXPECT_NE(what.find(folder.base().string()), std::string::npos) << what;
            for (const auto& m : c.mentioned) EXPECT_NE(what.find(m), std::string::npos) << what;
        }
    }
    // The counterpart to the cases above: with both sets of documents present, start-up succeeds.
    LookFolder complete;
    EXPECT_TRUE(LUTCache::CreateForLookFolder(SharedContext(), complete.base()));
    // A 3D table under the 1D identity's UID is as unusable as none.
    const X01LUT wrongShape(3, 5);
    // The file name is chosen to come before the real 1D identity. As the first document with a
    // UID wins, this 3D table takes its place, and the check has to look at the content and not
    // just at the UID.
    complete.write(kUtilityFolderName, MakeLUTDoc(IDENTITY_1D_UID, "Not 1D", &wrongShape), "0-first");
    try {
        (void)LUTCache::CreateForLookFolder(SharedContext(), complete.base());
        ADD_FAILURE() << "start-up did not fail";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("which holds no 1D LUT"), std::string::npos) << e.what();
    }
    EXPECT_THROW((void)LUTCache::CreateForLookFolder(SharedContext(), complete.base() / "missing"), std::runtime_error);
}

// ---- Document upgrade -----------------------------------------------------------------------

std::string Slurp(const fs::path& file) {
    // Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty
    // string, so comparing it with non-empty content still fails.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

X01Doc Reread(const fs::path& file) {
    auto read = X01Doc::fromFile(file, {}, false);
    EXPECT_TRUE(std::holds_alternative<X01Doc>(read));
    // After a failed read an empty document is returned, so the test goes on to report its other
    // expectations instead of ending in an exception from std::get.
    return std::holds_alternative<X01Doc>(read) ? std::get<X01Doc>(read) : X01Doc();
}

TEST(LUTCacheUpgradeTest, OnlyLegacyDocumentsAreRewrittenAndEveryOriginalIsKept) {
    const fs::path root = MakeTempDir("upgrade");
    const fs::path looks = root / "looks", backup = root / "backup";
    fs::create_directories(looks);
    const X01LUT lut = WarpLUT(5, 3);

    // The document is taken by value, so setting allowRW here does not touch the caller's copy.
    auto write = [&](X01Doc doc, const std::string& name) {
        doc.allowRW = true;
        const fs::path file = looks / (name + X01_EXTENSION);
        doc.exportToFile(file);
        return file;
    };
    // A current document: has a UID, nothing to upgrade.
    const fs::path current = write(MakeLUTDoc("F0000000-0000-4000-8000-000000000001", "Current", &lut), "current");
    // A legacy look: reference intent with a look LUT.
    const fs::path legacy = write(MakeLUTDoc("F0000000-0000-4000-8000-000000000002", "Legacy", &lut, nullptr,
                                             X01DocIntent::eReference),
                                  "legacy");
    // A document from before UIDs.
    X01Doc noUid = MakeLUTDoc("", "", nullptr);
    // The file name matters: this document has neither UID nor name, and the upgrade is expected
    // to name it "old look" after the file.
    const fs::path old = write(noUid, "old look");
    // An earlier backup of the legacy document that must survive.
    fs::create_directories(backup);
    { std::ofstream(backup / "F0000000-0000-4000-8000-000000000002.x01") << "earlier backup"; }

    // Read before the cache exists, because its constructor rewrites the files in place.
    const std::string currentBytes = Slurp(current), legacyBytes = Slurp(legacy), oldBytes = Slurp(old);
    // Where the process happens to run must not matter.
    const fs::path cwd = fs::current_path();
    fs::current_path(looks);
    const LUTCache::CachedDirectoryEntry entry(looks, LUTType::AppSupportShowLook, backup);
    LUTCache cache(SharedContext(), std::span(&entry, 1), false);
    fs::current_path(cwd);

    EXPECT_EQ(Slurp(current), currentBytes);  // untouched, and not backed up
    EXPECT_FALSE(fs::exists(backup / "F0000000-0000-4000-8000-000000000001.x01"));

    // The backup name is already taken, so the older file stays as it is and the new backup gets
    // the suffix _1.
    EXPECT_EQ(Slurp(backup / "F0000000-0000-4000-8000-000000000002.x01"), "earlier backup");
    EXPECT_EQ(Slurp(backup / "F0000000-0000-4000-8000-000000000002_1.x01"), legacyBytes);
    const X01Doc upgraded = Reread(legacy);
    EXPECT_TRUE(upgraded.madeWithChromaloom);
    // The upgrade moves the look LUT into the pre-process slot: the old slot ends up empty, and
    // the same entries appear in the new one.
    EXPECT_FALSE(upgraded.lookLUT.value.has_value());
    ASSERT_TRUE(upgraded.preProcessLUT.value.has_value());
    EXPECT_EQ(X01LUT::FromCompressed(*upgraded.preProcessLUT.value)->entries, X01LUT(lut.rgbData(), 3, 5).entries);
    EXPECT_TRUE(upgraded.cmParams().preProcessFlag);
    // The document names itself as the source of its pre-process LUT, switched on and at full mix,
    // so the moved table still applies.
    EXPECT_EQ(upgraded.cmParams().preProcessUID, std::optional<std::string>(upgraded.uid));
    EXPECT_EQ(upgraded.cmParams().preProcessMix, 1.0);
    // The cache must serve the upgraded document as well, not only write it to disk.
    EXPECT_TRUE(cache.preProcessLUTForLUTWithUID(upgraded.uid, LUTType::AppSupportShowLook));

    // Without a UID to name the backup after, the original file name is used.
    EXPECT_EQ(Slurp(backup / "old look.x01"), oldBytes);
    const X01Doc named = Reread(old);
    // 36 characters is the length of a UUID in text form: 32 digits and 4 hyphens.
    EXPECT_EQ(named.uid.size(), 36u);
    EXPECT_EQ(named.name, "old look");
    EXPECT_EQ(named.intent, X01DocIntent::eReference);
    // Found under the UID read from the file, so memory and disk agree on the newly assigned one.
    EXPECT_TRUE(cache.getItemByUIDWeak(named.uid, LUTType::AppSupportShowLook));

    // A second start changes nothing more.
    const std::string legacyNow = Slurp(legacy), oldNow = Slurp(old);
    // Comparing bytes would also reveal a fresh UID being handed out at each start.
    LUTCache again(SharedContext(), std::span(&entry, 1), false);
    EXPECT_EQ(Slurp(legacy), legacyNow);
    EXPECT_EQ(Slurp(old), oldNow);
}

TEST(LUTCacheUpgradeTest, DocumentsShippedWithTheApplicationAreLeftAlone) {
    const fs::path resources = MakeTempDir("resources");
    const fs::path looks = resources / "looks", backup = MakeTempDir("backup");
    fs::create_directories(looks);
    // The same kind of document that is upgraded in the test above, so only its place below the
    // resource folder can spare it.
    X01Doc noUid = MakeLUTDoc("", "", nullptr);
    noUid.allowRW = true;
    noUid.exportToFile(looks / "shipped.x01");
    const std::string bytes = Slurp(looks / "shipped.x01");

    const char* previous = std::getenv("VXAI_RESOURCE_DIR");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv.
    const std::string saved = previous ? previous : "";
    ::setenv("VXAI_RESOURCE_DIR", resources.c_str(), 1);
    const LUTCache::CachedDirectoryEntry entry(looks, LUTType::AppSupportShowLook, backup);
    LUTCache cache(SharedContext(), std::span(&entry, 1), false);
    // Later tests in this process see the same environment. A variable that was not set is removed
    // again, since unset and empty are different states.
    if (previous) ::setenv("VXAI_RESOURCE_DIR", saved.c_str(), 1);
    else ::unsetenv("VXAI_RESOURCE_DIR");

    EXPECT_EQ(Slurp(looks / "shipped.x01"), bytes);
    // Nothing was rewritten, so nothing may have been backed up either.
    EXPECT_TRUE(fs::is_empty(backup));
}

}  // namespace
}  // namespace vxai
