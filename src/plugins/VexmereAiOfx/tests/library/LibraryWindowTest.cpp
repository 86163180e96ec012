// The reference library: thumbnails of the X02 documents of the user and the
// shipped reference folders, with bars for other aspect ratios, reloads that
// process only what changed, stop requests and the background thread.

#include "../PluginLogLines.h"
#include "../ReferenceDocuments.h"

#include "Image.h"
#include "LUTCache.h"
#include "LUTLoader.h"
#include "PluginLog.h"
#include "PluginParams.h"
#include "library/LibraryWindow.h"

#include "Util/Base64.h"
#include "VxaiTesting/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A reference document with a bright (never black) picture.
std::string MakeX02(uint32_t w, uint32_t h, const std::string& name, const std::string& folder) {
    return MakeReferenceX02(w, h, 30000, name, folder);
}

// Tells a bar pixel, opaque black, from the picture. Rows are kThumbWidth pixels of 4 bytes, so
// (94, 79) starts at (79 * 280 + 94) * 4 = 88856.
bool Black(const refImage& e, unsigned x, unsigned y) {
    const uint8_t* p = &e.pixels[(std::size_t(y) * LibraryWindow::kThumbWidth + x) * 4];
    return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 255;
}

// The pointer leads into the list itself and holds only until the next load changes that list;
// null means that no entry has the path.
const refImage* Entry(const std::vector<refImage>& list, const std::string& path) {
    for (const refImage& e : list)
        if (e.path == path) return &e;
    return nullptr;
}

// Gives each test empty user and shipped reference folders. Both lie in the shared root that all
// these tests use, so documents left by one test would otherwise be counted by the next.
class Library : public ::testing::Test {
protected:
    void SetUp() override {
        g_pluginPath = (vxai::testing::BinDir().parent_path() / "OFX/Plugins/VexmereAiOfx.ofx.bundle").string();
        user = getX02Path(UserReferences);
        vxai = getX02Path(VxaiReferences);
        // Only the contents go; the folders themselves stay, and the tests write into them
        // directly.
        for (const std::string& dir : {user, vxai})
            for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    }
    std::string user, vxai;
};

TEST_F(Library, ThumbnailsWithBarsAndReloads) {
    const std::string wide = MakeX02(1920, 1080, "wide", user);
    const std::string portrait = MakeX02(1080, 1920, "portrait", user);
    const std::string scope = MakeX02(1920, 800, "scope", user);
    MakeX02(1920, 1080, "shipped1", vxai);
    MakeX02(640, 360, "shipped2", vxai);
    LibraryWindow library;
    // Runs in the calling thread, so both lists can be checked as soon as it returns.
    library.loadThumbnails(true);
    ASSERT_EQ(library.userImages.size(), 3u);
    ASSERT_EQ(library.vxaiImages.size(), 2u);
    for (const auto* list : {&library.userImages, &library.vxaiImages})
        for (const refImage& e : *list) {
            EXPECT_TRUE(e.ready) << e.path;
            EXPECT_EQ(e.width, 280);
            EXPECT_EQ(e.height, 158);
            // The whole canvas including bars: 280 * 158 * 4 bytes, whatever the shape of the
            // source.
            EXPECT_EQ(e.pixels.size(), 176960u);
            EXPECT_FALSE(e.selected);
            // Loading fills pixels only and leaves the texture unset.
            EXPECT_EQ(e.texture, nullptr);
        }
    EXPECT_EQ(Entry(library.userImages, wide)->name, "wide");
    EXPECT_FALSE(Black(*Entry(library.userImages, wide), 0, 0)) << "no bars at 16:9";
    // Portrait: 89 x 158 between black columns 0..94 and 184..279.
    const refImage& tall = *Entry(library.userImages, portrait);
    EXPECT_TRUE(Black(tall, 0, 79));
    EXPECT_TRUE(Black(tall, 94, 79));
    EXPECT_FALSE(Black(tall, 95, 79));
    EXPECT_FALSE(Black(tall, 183, 79));
    EXPECT_TRUE(Black(tall, 184, 79));
    // 1920 x 800: 280 x 117, 20 black rows above and 21 below.
    const refImage& flat = *Entry(library.userImages, scope);
    EXPECT_TRUE(Black(flat, 140, 19));
    EXPECT_FALSE(Black(flat, 140, 20));
    EXPECT_FALSE(Black(flat, 140, 136));
    EXPECT_TRUE(Black(flat, 140, 137));
    EXPECT_TRUE(Black(flat, 140, 157));

    {
        PluginLogLines lines;
        library.loadThumbnails(false);
        EXPECT_EQ(lines.count("Library Window: Nothing to process"), 1);
        EXPECT_EQ(library.userImages.size(), 3u);
    }
    // Deleting one file removes exactly its entry; a new file is appended.
    fs::remove(portrait);
    const std::string added = MakeX02(1920, 1080, "added", vxai);
    // This load changes userImages, so the references tall and flat taken above must not be used
    // after it.
    library.loadThumbnails(false);
    ASSERT_EQ(library.userImages.size(), 2u);
    EXPECT_EQ(Entry(library.userImages, portrait), nullptr);
    EXPECT_NE(Entry(library.userImages, wide), nullptr);
    EXPECT_NE(Entry(library.userImages, scope), nullptr);
    ASSERT_EQ(library.vxaiImages.size(), 3u);
    // The new entry comes last, not in name order.
    EXPECT_EQ(library.vxaiImages.back().path, added);
}

TEST_F(Library, AStopRequestLeavesSlotsForTheNextLoad) {
    MakeX02(320, 180, "one", user);
    MakeX02(320, 180, "two", vxai);
    LibraryWindow library;
    // The request is set before the work starts, so the pass makes a slot for the user's document
    // but fills neither its picture nor its path.
    library.bailRequested = true;
    library.processImageThumbnails();
    ASSERT_EQ(library.userImages.size(), 1u);
    EXPECT_FALSE(library.userImages[0].ready);
    EXPECT_TRUE(library.userImages[0].path.empty());
    // The pass may stop before or after it makes slots for the shipped folder, so an empty list is
    // accepted too.
    EXPECT_FALSE(library.vxaiImages.empty() ? false : library.vxaiImages[0].ready);
    library.bailRequested = false;
    library.loadThumbnails(false);
    // Still one entry: the load fills the waiting slot and does not add a second one for the same
    // file.
    ASSERT_EQ(library.userImages.size(), 1u);
    ASSERT_EQ(library.vxaiImages.size(), 1u);
    EXPECT_TRUE(library.userImages[0].ready);
    EXPECT_TRUE(library.vxaiImages[0].ready);
    EXPECT_FALSE(library.processing);
    EXPECT_FALSE(library.bailRequested);
}

TEST_F(Library, BadDocumentsAndScanRules) {
    std::ofstream(fs::path(user) / "broken.x02") << "no document";
    // A name must end in .x02 or .X02 exactly. The others miss by an extra letter, a letter o for
    // the zero, a missing dot or another number. The files are empty, so the scan goes by name
    // alone.
    for (const char* name : {"a.X02", "b.x02", "c.X02x", "d.xo2", "x02", "e.x01"}) std::ofstream(fs::path(vxai) / name);
    std::vector<std::string> found = LibraryWindow::scanX02Dir(vxai);
    // Directory iteration has no defined order, so the result is sorted before the comparison.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{(fs::path(vxai) / "a.X02").string(), (fs::path(vxai) / "b.x02").string()}));
    PluginLogLines lines;
    EXPECT_TRUE(LibraryWindow::scanX02Dir(user + "/missing").empty());
    EXPECT_EQ(lines.count("Cannot scan x02 directory " + user + "/missing - does not exist"), 1);
    LibraryWindow library;
    library.loadThumbnails(false);
    EXPECT_EQ(lines.count("Unable to process library image: " + (fs::path(user) / "broken.x02").string()), 1);
    // A document that cannot be read keeps its slot, not ready.
    ASSERT_EQ(library.userImages.size(), 1u);
    EXPECT_FALSE(library.userImages[0].ready);
    // The unfilled slot is retried by the next load.
    library.loadThumbnails(false);
    // The count runs on from the first load, so 2 means one new message.
    EXPECT_EQ(lines.count("Unable to process library image: " + (fs::path(user) / "broken.x02").string()), 2);
    EXPECT_EQ(library.userImages.size(), 1u);
    // Empty folders.
    for (const std::string& dir : {user, vxai})
        for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    library.loadThumbnails(false);
    EXPECT_EQ(lines.count("Library Window: Both directories empty"), 1);
}

TEST_F(Library, PadImageCentresOnTheCanvas) {
    // 176960 bytes fill the 280 x 158 canvas exactly, so nothing needs padding and the pixels come
    // back unchanged.
    const std::vector<uint8_t> full(176960, 200);
    EXPECT_EQ(LibraryWindow::padImage(full, 280, 158), full);
    EXPECT_TRUE(LibraryWindow::padImage(full, 300, 158).empty()) << "larger than the canvas";
    // 2 x 2 pixels need 16 bytes and only 3 are given; the answer is an empty vector, not a read
    // past the end.
    EXPECT_TRUE(LibraryWindow::padImage({1, 2, 3}, 2, 2).empty()) << "short pixels";
}

TEST_F(Library, TheBackgroundLoadIsJoinedAtUnload) {
    for (int i = 0; i < 4; ++i) MakeX02(640, 360, "bg" + std::to_string(i), user);
    LibraryWindow library;
    library.startBackgroundLoad(false);
    library.startBackgroundLoad(false);  // once per process
    // Once this returns the worker has ended, so the lists can be read here without a lock. How
    // many pictures it finished is a matter of timing and is not checked.
    library.stopBackgroundLoad();
    EXPECT_FALSE(library.processing);
    // Whatever the stop left unfilled, the next load fills.
    library.loadThumbnails(true);
    ASSERT_EQ(library.userImages.size(), 4u);
    for (const refImage& e : library.userImages) EXPECT_TRUE(e.ready);
    // A stop request without a load returns at once.
    library.bailFromProcessing();
    // The request must not stay set, or it would still be pending when later work begins.
    EXPECT_FALSE(library.bailRequested);
}

}  // namespace
