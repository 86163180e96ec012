/*
 * Checks how reference documents are made from a frame, how records of images and parameters are
 * made from such a document or straight from a frame, and how a background task posts an album
 * cover. The suite shares one LUT cache, to which tests add their documents and from which they
 * fetch them again by uid. Failures appear as empty results, and a missing image counts as size 0
 * x 0.
 */
#include "app-context/aireference/LookLibrary.h"
#include "app-context/aireference/RefData.h"

#include "AppHarness.h"
#include "LookFixture.h"

#include "Core/ConcurrencyServices.h"
#include "VxaiTesting/TestHelpers.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace vxai;
using namespace vxai::testing;

namespace {

// Null gives 0 x 0, so a missing image fails a size comparison instead of crashing, and a test can
// expect absence by comparing with 0 x 0.
glm::ivec2 SizeOf(const std::unique_ptr<CPUImage>& image) {
    if (!image) return {0, 0};
    return {image->size().x, image->size().y};
}

// Documents and metadata added to the cache by one test are still there for the next, so tests
// should look up their own uid and not rely on the cache's contents as a whole.
class RefDataTest : public ::testing::Test {
protected:
    // The raw pointer owns the cache from here on; the suite's teardown deletes it, which happens
    // before static objects are destroyed.
    static void SetUpTestSuite() { s_cache = OpenBuiltInCache().release(); }
    static void TearDownTestSuite() {
        delete s_cache;
        s_cache = nullptr;
    }

    // The record tests expect these numbers back, for instance 0.7 and 0.6 after the grade has
    // passed through its stored text.
    static RefCreateParams Grade() {
        RefCreateParams params;
        params.cdl.saturation = 1.3;
        params.cdl.temperature = 400.0;
        params.cmParams.global = 0.7;
        params.blend = 0.6f;
        return params;
    }

    // A 400 x 300 reference (4:3, so the thumbnail's fit differs from the previews').
    static X01Doc MakeReference(const std::optional<std::string>& projectName) {
        // Throws on failure because gtest's fatal assertions cannot be used in a function that
        // returns a value.
        const gpu::Texture frame = RampFrame(400, 300);
        auto doc = CreateX01FromImage(frame, *s_cache, SharedContext(), "A001_C002", "PROJ-1", projectName, Grade());
        if (!doc) throw std::runtime_error("no reference document");
        return std::move(*doc);
    }

    static inline LUTCache* s_cache = nullptr;
};

TEST_F(RefDataTest, ReferenceDocumentFromAFrame) {
    const fs::path dir = MakeTempDir("x02");
    struct Case {
        std::optional<std::string> projectName;
        std::string stored;
    };
    // A missing and an empty project name are both stored as Untitled; a given one is kept.
    for (const Case& c : {Case{std::nullopt, "Untitled"}, Case{"", "Untitled"}, Case{"Feature", "Feature"}}) {
        X01Doc doc = MakeReference(c.projectName);
        EXPECT_EQ(doc.name, "A001_C002");
        // The cached hash must already match the content on creation, because a record made from
        // the document later carries it as srcHash.
        EXPECT_EQ(doc.cachedHash, doc.hash());
        const fs::path file = dir / (doc.uid + X02_EXTENSION);
        doc.exportToFile(file);
        // xmllint reads the file independently of the library's own parser, so an error shared by
        // its writer and reader would still show.
        EXPECT_EQ(XPath(file, "string(/x01Doc/NAME)"), "A001_C002");
        EXPECT_EQ(XPath(file, "string(/x01Doc/INTENT)"), "2");
        EXPECT_EQ(XPath(file, "string(/x01Doc/VISTOALL)"), "1");
        EXPECT_EQ(XPath(file, "string(/x01Doc/PROJ)"), "PROJ-1");
        EXPECT_EQ(XPath(file, "string(/x01Doc/PROJ_N)"), c.stored);
        // string() of an absent element is empty and no error, so this comparison is what shows
        // that the element exists and has content.
        EXPECT_NE(XPath(file, "string(/x01Doc/XREF)"), "");
    }
}

TEST_F(RefDataTest, RecordFromADocumentHasEveryImageAtItsSize) {
    X01Doc made = MakeReference("Feature");
    // The uid, hash and grade are copied out now, because the document is moved into the cache
    // just below.
    const std::string uid = made.uid;
    const std::size_t hash = made.cachedHash;
    const CDLValue cdl = made.refData()->cdl;
    s_cache->addUnsavedShowLookDoc(std::move(made));
    // The cache's document, as read from a file, carries the grade as text only.
    auto ref = CreateRefDataFromX01(*s_cache, SharedContext(), uid);
    ASSERT_TRUE(ref);
    const glm::ivec2 preview{960, 540};
    EXPECT_EQ(SizeOf(ref->source), glm::ivec2(400, 300));
    EXPECT_EQ(SizeOf(ref->display), glm::ivec2(400, 300));
    EXPECT_EQ(SizeOf(ref->graded), glm::ivec2(400, 300));
    EXPECT_EQ(SizeOf(ref->sourcePreview), preview);
    EXPECT_EQ(SizeOf(ref->displayPreview), preview);
    EXPECT_EQ(SizeOf(ref->gradedPreview), preview);
    // The smaller of 960/400 = 2.4 and 540/300 = 1.8 decides: 400 x 1.8 = 720 and 300 x 1.8 = 540.
    // The previews above measure 960 x 540 in spite of the 4:3 source.
    EXPECT_EQ(SizeOf(ref->thumbnail), glm::ivec2(720, 540));  // 4:3 fitted into 960 x 540
    ASSERT_TRUE(ref->gradedTexture);
    EXPECT_EQ(ref->gradedTexture->size().x, 400);
    EXPECT_FALSE(ref->extraImage);
    EXPECT_FALSE(ref->auxTexture);
    EXPECT_EQ(ref->params.uid, uid);
    EXPECT_EQ(ref->params.srcHash, hash);
    EXPECT_EQ(ref->params.cdl, cdl);
    EXPECT_FLOAT_EQ(ref->params.blend, 0.6f);
    EXPECT_EQ(ref->params.cmParams.global, 0.7);

    // The returned handle must stay in scope during the next call, which gets a plain pointer to
    // the document. That call asks for the extra image, which the first record lacked.
    const auto doc = s_cache->docForLUTWithUID(uid, LUTType::ShowLook);
    auto withExtra = CreateRefDataFromX01(*s_cache, SharedContext(), doc.get(), kRefPostCDL);
    ASSERT_TRUE(withExtra);
    EXPECT_EQ(SizeOf(withExtra->extraImage), glm::ivec2(400, 300));

    // Only the grade: no images, no hash.
    auto grade = LoadGradingFromX02(*s_cache, uid);
    ASSERT_TRUE(grade);
    EXPECT_EQ(grade->params.uid, uid);
    EXPECT_EQ(grade->params.cdl, cdl);
    EXPECT_FLOAT_EQ(grade->params.blend, 0.6f);
    EXPECT_EQ(grade->params.srcHash, 0u);
    EXPECT_FALSE(grade->source || grade->thumbnail || grade->gradedTexture);
}

TEST_F(RefDataTest, RecordFromAFrameKeepsOnlyTheLookParameters) {
    gpu::Texture frame = RampFrame(640, 360);
    const RefCreateParams grade = Grade();
    // The blend passed is 0.25 and not the grade's 0.6, so the check below shows that the argument
    // itself arrives in the record.
    for (bool keepExtra : {false, true}) {
        auto ref = CreateRefDataFromImage(frame, *s_cache, SharedContext(), keepExtra, std::nullopt, grade.cdl,
                                          grade.cmParams, 0.25f, std::nullopt);
        ASSERT_TRUE(ref);
        EXPECT_EQ(SizeOf(ref->source), glm::ivec2(640, 360));
        // 640 x 360 is 16:9 like the previews, so the factor is 1.5 both ways and the thumbnail
        // fills 960 x 540 too.
        for (const auto* image : {&ref->sourcePreview, &ref->displayPreview, &ref->gradedPreview, &ref->thumbnail})
            EXPECT_EQ(SizeOf(*image), glm::ivec2(960, 540));
        EXPECT_EQ(SizeOf(ref->extraImage), keepExtra ? glm::ivec2(640, 360) : glm::ivec2(0, 0));
        EXPECT_FALSE(ref->auxTexture);
        EXPECT_FLOAT_EQ(ref->params.blend, 0.25f);
        EXPECT_EQ(ref->params.cmParams, grade.cmParams);
        // A grade was passed in, yet the record holds a default CDL, whereas the look parameters
        // checked above are kept.
        EXPECT_EQ(ref->params.cdl, CDLValue());
        EXPECT_FALSE(ref->params.uid);
        // The source is the graded frame: the same pixels as the read-back texture.
        EXPECT_EQ(ref->source->computePixelHashSHA1(), ref->graded->computePixelHashSHA1());
    }
}

TEST_F(RefDataTest, FailuresGiveNothing) {
    // A cache without the built-in documents cannot grade.
    LUTCache bare(SharedContext(), {}, false);
    gpu::Texture frame = RampFrame(64, 36);
    EXPECT_FALSE(CreateRefDataFromImage(frame, bare, SharedContext(), true, std::nullopt, CDLValue(), CMParams(),
                                        1.0f, std::nullopt));
    // Made with the full cache, so the document itself is sound and the failure in the next call
    // comes from the bare one.
    const X01Doc reference = MakeReference(std::nullopt);
    EXPECT_FALSE(CreateRefDataFromX01(bare, SharedContext(), &reference, std::nullopt));

    // No image to decode: a plain look without album cover, a reference whose
    // grade text does not read; no document at all.
    const X01Doc plain;
    EXPECT_FALSE(CreateRefDataFromX01(*s_cache, SharedContext(), &plain, std::nullopt));
    // Works on a copy so that the reference stays intact. Dropping the parsed grade leaves the
    // text as its one source, and that text is not valid JSON.
    X01Doc broken = reference.copy();
    broken.refData().reset();
    broken.refDataAsString() = "{not json";
    EXPECT_FALSE(CreateRefDataFromX01(*s_cache, SharedContext(), &broken, std::nullopt));
    EXPECT_FALSE(CreateRefDataFromX01(*s_cache, SharedContext(), nullptr, std::nullopt));
    EXPECT_FALSE(CreateRefDataFromX01(*s_cache, SharedContext(), std::string("no-such-uid")));

    // Grades only of show looks: an output transform's UID is not one.
    EXPECT_FALSE(LoadGradingFromX02(*s_cache, std::nullopt));
    EXPECT_FALSE(LoadGradingFromX02(*s_cache, std::string(IDENTITY_3D_UID)));
}

// Two tasks are started, one for a known uid and one for an unknown uid; the first must post one
// message and the second must just write to the log.
TEST_F(RefDataTest, AlbumCoverTaskPostsTheGradedImageOrOnlyLogs) {
    AppHarness h;
    LogCapture log;
    X01Doc made = MakeReference("Feature");
    const std::string uid = made.uid;
    // Taken before the document is moved into the cache, for comparison with the message.
    const auto colours = made.refData()->dominantColors;
    // The name differs from the document's own A001_C002, so finding it in the message shows that
    // the metadata came from the cache's entry.
    X01MetaData meta;
    meta.uid = uid;
    meta.name = "in the library";
    s_cache->setMetaData(uid, meta);
    s_cache->addUnsavedShowLookDoc(std::move(made));

    CreateUpdateImageTaskForShowLook(uid, *s_cache, SharedContext(), true);
    CreateUpdateImageTaskForShowLook("unknown-uid", *s_cache, SharedContext(), false);
    // The tasks run on the thread pool, so they must finish before the bus is drained; otherwise
    // the message might not have been posted yet.
    DrainThreadPool();
    EXPECT_EQ(h.drainBus(), 1u);
    EXPECT_TRUE(log.has("error: NullPtr for X01Doc Request unknown-uid"));

    const auto& messages = h.system(Target_App).messages();
    ASSERT_EQ(messages.size(), 1u);
    // The payload is a shared pointer, and any_cast must name exactly that type; for another type
    // it gives null, which the assertion catches.
    const auto* loaded = std::any_cast<std::shared_ptr<msg::ShowlookAlbumCoverLoaded>>(&messages[0].payload);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ((*loaded)->uuid, uid);
    // The cover is 960 x 540 although the reference is 4:3, unlike a record's thumbnail, which
    // would be 720 x 540.
    EXPECT_EQ(SizeOf((*loaded)->image), glm::ivec2(960, 540));
    EXPECT_EQ((*loaded)->dominantColors, colours);
    ASSERT_TRUE((*loaded)->metaData);
    EXPECT_EQ((*loaded)->metaData->name, "in the library");
    EXPECT_TRUE((*loaded)->isReference);
}

}  // namespace
