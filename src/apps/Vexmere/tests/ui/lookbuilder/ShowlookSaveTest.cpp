// Saving the panel's parameters as a user show look: the decision between a
// new look and an update, and the written document checked by independent
// readers (xmllint, Python's lz4 and PIL).

#include "UiHarness.h"
#include "ChromaloomTestSupport.h"

#include "app-context/events/LookEvents.h"
#include "project-state/ProjectState.h"
#include "ui/widgets/SearchPaths.h"

#include "VxaiTesting/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cstdlib>
#include <fstream>
#include <regex>

using namespace vxai;
using namespace vxai::testing;

namespace {

// Checks how a set of panel parameters becomes a user show look. DecideShowlookSave is first tried
// alone on a table of documents, then SaveTest drives a real panel through
// updateOrPublishNewShowlook. The save finishes later, so the tests wait for the posted message
// and only then look at the user folder. That folder is shared on disk through its search path,
// which is why the fixture empties it before a test counts files. This helper turns such a search
// path into an absolute one.
std::filesystem::path Folder(const char* searchPath) {
    return std::filesystem::path(GetSearchPath(searchPath).absolutePath().toStdString());
}

// The uid is fixed to the one the decision table asks for, so a row varies only in source file and
// write permission. An empty file gives a document that was never loaded from disk.
std::shared_ptr<const X01Doc> Doc(std::optional<std::filesystem::path> file, bool allowRW) {
    auto doc = std::make_shared<X01Doc>();
    doc->uid = "LOOK";
    doc->allowRW = allowRW;
    doc->srcURL = std::move(file);
    return doc;
}

TEST(ShowlookSaveDecisionTest, TheFirstMatchingRowDecides) {
    const std::filesystem::path tree = MakeTempDir("decide");
    const std::filesystem::path stock = tree / "Showlook", user = tree / "UserShowlooks";
    std::filesystem::create_directories(stock);
    std::filesystem::create_directories(user);
    // The two files must really exist, because a source that is missing on disk has a row of its
    // own. The temporary stream closes at the end of the statement, so the file is complete at
    // once.
    std::ofstream(stock / "s.x01") << "x";
    std::ofstream(user / "u.x01") << "x";

    struct Case {
        const char* what;
        std::optional<std::string> uid;
        std::shared_ptr<const X01Doc> doc;
        bool publishNew;
        const char* reason;
    };
    // The reasons are compared as well as the flag, since six of the seven rows end in a new look
    // and the flag alone could not tell them apart. The stock row is rewritable, which shows that
    // the folder outranks the write permission.
    const Case cases[] = {
        {"unbound", std::nullopt, nullptr, true, "No showlook assigned"},
        {"gone from the library", "LOOK", nullptr, true, "Source showlook Url not found"},
        {"from no file", "LOOK", Doc(std::nullopt, true), true, "Source showlook Url not found"},
        {"file vanished", "LOOK", Doc(user / "gone.x01", true), true, "Source showlook Url not found"},
        {"stock, rewritable", "LOOK", Doc(stock / "s.x01", true), true, "Source showlook is in stock folder"},
        {"user, rewritable", "LOOK", Doc(user / "u.x01", true), false, "Updating of showlook considered non-intrusive"},
        {"user, read-only", "LOOK", Doc(user / "u.x01", false), true, "Source showlook disabled for write"},
    };
    for (const Case& c : cases) {
        const ShowlookSaveDecision d = DecideShowlookSave(c.uid, c.doc, stock);
        EXPECT_EQ(d.publishNew, c.publishNew) << c.what;
        EXPECT_EQ(d.reason, c.reason) << c.what;
    }
}

class SaveTest : public ::testing::Test {
protected:
    SaveTest() : ui(StageOptions(OneDocPerStage())) {
        ui.app().context().getProjectState().appendSceneWithNewShots({Shot("A", "a")});
        ui.app().context().getProjectState().projectUUID = "PROJECT-1";
        // 64 x 36 pixels of four bytes make 9216 bytes, the size that the image call below is told
        // to expect.
        std::vector<std::uint8_t> px(64 * 36 * 4, 128);
        facade().getUIState().chromaloomImage = CPUImage::createFromRGBAU8Pixels(px, {64, 36});
        panel.initialize(&facade());
        facade().getUIState().timeline.activeShotUuid = "A";
        // The active shot is set in the shared UI state and also announced through the facade,
        // after the panel has been initialized with that facade. The saved message is later
        // expected to name this shot.
        facade().chromaloomActiveShotFn(std::optional<std::string>("A"));
        std::error_code ec;
        // With an error code the removal does not throw when the folder is absent. The folder
        // itself goes too, so a test that needs it beforehand creates it.
        std::filesystem::remove_all(Folder("UserShowlooks"), ec);
    }
    AppToUI& facade() { return ui.app().facade(); }
    // Waits for `n` messages of the Save task.
    template <class Payload>
    std::vector<Payload> waitFor(std::size_t n) {
        // A timeout is recorded but does not stop the test, and more than n messages also end the
        // wait. Callers therefore assert the exact size before they index the result.
        EXPECT_TRUE(UiHarness::waitFor([&] { return posted.of<Payload>().size() >= n; }, 60000));
        return posted.of<Payload>();
    }

    // The order of these members matters: the message recorder needs the harness, and the panel,
    // destroyed first, never outlives the facade it was given.
    UiHarness ui;
    PostedMessages posted{ui.app()};
    Chromaloom panel;
};

TEST_F(SaveTest, AnUnboundSaveWritesANewUserShowLook) {
    CMParams p;
    p.sat = 0.4;
    p.satFlag = true;
    panel.setParams(p);
    // Capturing starts before the save, so that the logged reason falls inside it.
    LogCapture log;
    panel.updateOrPublishNewShowlook();
    const auto news = waitFor<uievent::NewShowlookFromChromaloom>(1);
    ASSERT_EQ(news.size(), 1u);
    EXPECT_EQ(log.count("Creating new showlook reason: No showlook assigned"), 1);
    EXPECT_EQ(news[0].shotUuid, "A");

    std::vector<std::filesystem::path> files;
    for (auto& e : std::filesystem::directory_iterator(Folder("UserShowlooks"))) files.push_back(e.path());
    // This has to be an assertion that ends the test, because the next line takes the first entry.
    ASSERT_EQ(files.size(), 1u);
    const std::filesystem::path file = files[0];
    EXPECT_EQ(file.extension(), ".x01");
    EXPECT_EQ(file.stem().string(), news[0].lookUuid);
    EXPECT_EQ(std::filesystem::path(news[0].filePath), file);

    auto read = X01Doc::fromFile(file, {}, false);
    ASSERT_TRUE(std::holds_alternative<X01Doc>(read));
    const X01Doc& doc = std::get<X01Doc>(read);
    // The default name is a time stamp with zero-padded parts, 19 characters in all.
    EXPECT_TRUE(std::regex_match(doc.name, std::regex(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d$)"))) << doc.name;
    EXPECT_EQ(static_cast<int>(doc.intent), 2);
    EXPECT_EQ(doc.uid, file.stem().string());
    EXPECT_TRUE(doc.madeWithChromaloom);
    EXPECT_TRUE(doc.allowRW);
    EXPECT_EQ(doc.library, std::optional<std::string>("Showlooks"));
    EXPECT_EQ(doc.projectOwner, std::optional<std::string>("PROJECT-1"));
    // Compares the parameters after a full trip through the file, so a field lost in writing or
    // reading shows up here.
    EXPECT_TRUE(doc.cmParams() == p);

    // Independent readers: the XML is well formed, and the cover is an LZ4
    // block (size-prefixed) holding a picture PIL can open.
    EXPECT_EQ(std::system(("xmllint --noout '" + file.string() + "'").c_str()), 0);
    // A failed assert or an exception makes Python exit with a non-zero status, which the system
    // call below reports. Image.open reads only the header, so im.load is needed to decode the
    // pixels.
    const std::string script =
        "import base64,io,sys,lz4.block,xml.etree.ElementTree as E\n"
        "from PIL import Image\n"
        "r=E.parse(sys.argv[1]).getroot()\n"
        "t=r.find('.//INTENT').text.strip(); assert t=='2', t\n"
        "c=r.find('.//XAK2').text\n"
        "im=Image.open(io.BytesIO(lz4.block.decompress(base64.b64decode(c))))\n"
        "im.load(); assert im.size[0]>0 and im.size[1]>0\n";
    // The script gets its own temporary folder and stays out of the user folder that holds the
    // saved look.
    const std::filesystem::path py = MakeTempDir("cover") / "check.py";
    std::ofstream(py) << script;
    EXPECT_EQ(std::system(("/usr/bin/python3 '" + py.string() + "' '" + file.string() + "'").c_str()), 0);
}

TEST_F(SaveTest, TwoQuickSavesMakeTwoLooks) {
    panel.updateOrPublishNewShowlook();
    // The second save starts without waiting for the first. Names go only to the second and may
    // coincide, so the two looks have to differ by UUID.
    panel.updateOrPublishNewShowlook();
    const auto news = waitFor<uievent::NewShowlookFromChromaloom>(2);
    ASSERT_EQ(news.size(), 2u);
    EXPECT_NE(news[0].lookUuid, news[1].lookUuid);
    std::size_t count = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(Folder("UserShowlooks"))) ++count;
    EXPECT_EQ(count, 2u);
}

TEST_F(SaveTest, AnUpdateOfARewritableUserLookWritesNoSecondDocument) {
    const std::filesystem::path user = Folder("UserShowlooks");
    std::filesystem::create_directories(user);
    X01Doc look;
    look.uid = "USER-LOOK";
    look.allowRW = true;
    look.srcURL = user / "USER-LOOK.x01";
    // Written to disk before the document is moved into the cache: without the file the decision
    // would be for a new look, as in the vanished row of the table.
    look.exportToFile(*look.srcURL);
    facade().getLUTCache()->addUnsavedShowLookDoc(std::move(look));
    panel.updateWithShowlook(std::string("USER-LOOK"));
    CMParams p;
    p.temp = 300;
    // Set after the binding, so 300 is the value the update message has to carry.
    panel.setParams(p);
    panel.updateOrPublishNewShowlook();
    const auto updates = waitFor<uievent::UpdateExistingShowlook>(1);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].uuid, "USER-LOOK");
    EXPECT_TRUE(updates[0].save);
    EXPECT_DOUBLE_EQ(updates[0].params.temp, 300);
    EXPECT_TRUE(updates[0].albumCover.has_value());
    EXPECT_TRUE(posted.of<uievent::NewShowlookFromChromaloom>().empty());
    std::size_t count = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(user)) ++count;
    EXPECT_EQ(count, 1u);  // only the bound look's own file
}

TEST_F(SaveTest, AFailedWriteIsReportedNotFatal) {
    // The user show-look folder is a file: nothing can be written below it.
    const std::filesystem::path user = Folder("UserShowlooks");
    // The fixture has removed the folder, and only its parent is made here, which leaves the name
    // free for a plain file.
    std::filesystem::create_directories(user.parent_path());
    std::ofstream(user) << "not a folder";
    panel.updateOrPublishNewShowlook();
    // The failure arrives as a message box request on the bus, so the test waits for it as it
    // would for a finished save.
    EXPECT_TRUE(UiHarness::waitFor([&] { return !posted.of<MessageBoxPars>().empty(); }, 60000));
    EXPECT_TRUE(posted.of<uievent::NewShowlookFromChromaloom>().empty());
    std::error_code ec;
    std::filesystem::remove(user, ec);
}

}  // namespace
