// The commands that read and write files, over the real general system and
// real files: save and save-as with their continuation, the suffix of a bare
// name, the FCPXML import and export, the document and LUT exports.

#include "UiHarness.h"

#include "app-context/context/UIState.h"
#include "app-context/events/LookEvents.h"
#include "app-context/events/ProjectEvents.h"
#include "app-context/prefs/Preferences.h"
#include "project-state/ProjectState.h"
#include "ui/shell/UIActions.h"
#include "ui/shell/HeadlessShell.h"

#include "Core/ConcurrencyServices.h"
#include "Util/Filesystem.h"
#include "VxaiTesting/TestEnvironment.h"
#include "VxaiTesting/TestHelpers.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <fstream>
#include <random>

using namespace vxai::testing;
namespace ua = vxai::uiactions;
namespace ev = vxai::uievent;
namespace fs = std::filesystem;

namespace {

// Built by a function because the fixture's initializer list needs the finished options when it
// constructs the harness.
AppHarness::Options RealGeneral() {
    AppHarness::Options o;
    o.realGeneral = true;
    return o;
}

// A window over the real general system; channels no widget binds yet answer from stand-ins.
class Files : public ::testing::Test {
protected:
    Files() : ui(RealGeneral()) {}
    void SetUp() override {
        // The preferences path is set before the window exists, so that whatever reads preferences
        // during construction finds the test's folder and not the user's.
        tmp = MakeTempDir("uifiles");
        vxai::Preferences::s_prefPath = tmp / "config" / vxai::kPreferencesFileName;
        window = ui.makeMainWindow();
        // Bound after the window, so the widgets have their own bindings first. The subscriptions
        // go into a member and so last as long as the test.
        vxai::BindHeadlessStandIns(ui.app().facade(), standIns);
        ui.app().drainBus();
        // Start-up (without colour management here) has its own boxes.
        boxesAtStart = ui.app().ui().shownBoxes().size();
        // Registered after the start-up drain, so `sent` begins empty and holds what the test's
        // own actions send.
        ui.app().onSend([this](const vxai::Message& m) { sent.push_back(m); });
    }
    // The path is static and outlives the fixture; left set, it would point the next test at this
    // test's folder.
    void TearDown() override { vxai::Preferences::s_prefPath.reset(); }

    // Writes a real clip of 64x36 pixels, 0.4 s at 25 frames a second, so 10 frames. The path is
    // put between single quotes for the shell, so `name` must not contain one. The status is
    // checked with EXPECT because ASSERT cannot be used in a function that returns a value.
    fs::path clip(const std::string& name) {
        const fs::path out = tmp / "media" / name;
        fs::create_directories(out.parent_path());
        const auto r = RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x36:rate=25 -t 0.4 "
                                  "-pix_fmt yuv420p '" + out.string() + "' 2>&1");
        EXPECT_EQ(r.status, 0) << r.out;
        return out;
    }
    // The answer is queued before the action that asks for it. A failing ASSERT here leaves this
    // helper but not the calling test, which goes on with an empty project.
    void importClip() {
        ui.prompter().answerFiles({QString::fromStdString(clip("a.mov").string())});
        ua::FileProjectImportMedia();
        drain();
        ASSERT_FALSE(ui.app().facade().getProjectState().empty());
    }
    // Pool first, then bus: finished jobs may have queued messages, and these must be delivered
    // before a test looks at the result. The other order would leave them waiting.
    void drain() {
        vxai::DrainThreadPool();
        ui.app().drainBus();
    }
    // Copies the recorded payloads whose type is exactly P, in the order they were sent;
    // `any_cast` on a pointer gives null for other types instead of throwing. The record grows
    // through the test, so a test that counts messages after a certain step clears `sent` before
    // it.
    template <typename P>
    std::vector<P> posted() {
        std::vector<P> found;
        for (const auto& m : sent)
            if (const P* p = std::any_cast<P>(&m.payload)) found.push_back(*p);
        return found;
    }
    vxai::UIState& state() { return ui.app().facade().getUIState(); }

    UiHarness ui;
    fs::path tmp;
    std::unique_ptr<vxai::MainWindow> window;
    std::vector<std::unique_ptr<vxai::Subscription>> standIns;
    std::vector<vxai::Message> sent;
    std::size_t boxesAtStart = 0;
    // Returns copies of the boxes shown since SetUp, by skipping the first `boxesAtStart` entries.
    // With 2 boxes at start and 3 now, the result holds the third alone.
    std::vector<vxai::MessageBoxPars> newBoxes() {
        const auto& all = ui.app().ui().shownBoxes();
        return {all.begin() + static_cast<long>(boxesAtStart), all.end()};
    }
};

TEST_F(Files, SaveAsOfABareNameWritesTheProjectFileWhichReopens) {
    importClip();
    int ran = 0;
    ui.prompter().answerFile(QString::fromStdString((tmp / "T").string()));
    ua::FileProjectSaveAs([&] { ++ran; });
    drain();
    const fs::path file = tmp / "T.vx_ai";
    ASSERT_TRUE(fs::is_regular_file(file));
    // The typed path itself must stay unused: the suffix is part of the name before the file is
    // written, not added in a later rename.
    EXPECT_FALSE(fs::exists(tmp / "T"));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(window->windowTitle(), "Vexmere Ai  -  T");
    EXPECT_EQ(state().projectPath, file.string());

    // A name that carries the suffix keeps it; the plain save writes to the current file without asking.
    ui.prompter().clear();
    // No answer is queued here, and the empty prompt list below shows that none was needed: the
    // path comes from the save-as before.
    ua::FileProjectSave([&] { ++ran; });
    drain();
    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(ui.prompter().prompts().empty());

    // The recent list shows it; it reopens.
    emit window->menus().openRecent()->aboutToShow();
    // The signal stands in for the user opening the menu, which no one does in this test. The
    // entry is looked for at the end of the list.
    ASSERT_FALSE(window->menus().openRecent()->actions().isEmpty());
    EXPECT_EQ(window->menus().openRecent()->actions().back()->text(), "T.vx_ai");
    // Starting a new project first makes the checks below meaningful: the path and the media must
    // come from the reopened file and not from the state left by the save.
    ua::FileProjectNew();
    drain();
    ua::MiscOpenProject(file);
    drain();
    EXPECT_EQ(state().projectPath, file.string());
    EXPECT_FALSE(ui.app().facade().getProjectState().empty());
    EXPECT_TRUE(newBoxes().empty());
}

// One box per import names each file that cannot be read with the reader's
// own reason: for 3 kB of noise named .mov, the words ffprobe prints for it.
TEST_F(Files, AnImportNamesEachUnreadableFileWithTheReadersReason) {
    const fs::path good = clip("a.mov");
    const fs::path noise = tmp / "media" / "noise.mov";
    {
        std::ofstream out(noise, std::ios::binary);
        // A fixed seed gives the same bytes on every run, so ffprobe's verdict does not vary. Each
        // draw is cut to its low 8 bits, and the binary mode keeps newline bytes as they are.
        std::mt19937 rng(3);
        for (int i = 0; i < 3000; ++i) out.put(static_cast<char>(rng()));
    }
    const auto probed = RunCommand("ffprobe -v error '" + noise.string() + "' 2>&1");
    ASSERT_NE(probed.status, 0);
    // Drops the trailing line break. Were the output nothing but line breaks, `find_last_not_of`
    // would give npos, npos + 1 wraps to 0, and the text becomes empty.
    std::string words = probed.out.substr(0, probed.out.find_last_not_of("\r\n") + 1);
    // The last separator is taken, so a ": " inside the path does no harm: "/x/noise.mov: Invalid
    // data" leaves "Invalid data".
    words = words.substr(words.rfind(": ") + 2);  // after "FILE: "
    ASSERT_FALSE(words.empty()) << probed.out;
    ui.prompter().answerFiles({QString::fromStdString(good.string()), QString::fromStdString(noise.string())});
    ua::FileProjectImportMedia();
    drain();
    const auto boxes = newBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Some media cannot be read");
    EXPECT_NE(boxes[0].text.find(noise.string() + ": " + words), std::string::npos) << boxes[0].text;
    // "noise.mov" does not contain "a.mov", so this search can tell the good file from the bad
    // one.
    EXPECT_EQ(boxes[0].text.find("a.mov"), std::string::npos) << boxes[0].text;
}

TEST_F(Files, AContinuationNeverRunsAfterAFailedOrCancelledSave) {
    importClip();
    int ran = 0;
    // Cancelled question: nothing posted, nothing run.
    ua::FileProjectSaveAs([&] { ++ran; });
    drain();
    EXPECT_TRUE(posted<ev::MenuFileSaveProject>().empty());
    // A folder in the way of the file: the save fails and says so.
    const fs::path taken = tmp / "Taken.vx_ai";
    // The name already ends in the suffix, so it is used as typed and meets the folder. With a
    // bare "Taken" the test would reach the same path by way of the added suffix.
    fs::create_directories(taken);
    ui.prompter().answerFile(QString::fromStdString(taken.string()));
    ua::FileProjectSaveAs([&] { ++ran; });
    drain();
    // One counter serves both attempts, so 0 here covers the cancelled and the failed save
    // together.
    EXPECT_EQ(ran, 0);
    ASSERT_EQ(newBoxes().size(), 1u);
    EXPECT_EQ(newBoxes()[0].title, "File Write Error");
}

// Each action that needs a folder of its own, with that folder made
// impossible (a plain file where Documents, the temporary folder or the
// configuration folder must be): a box names the folder, the action stops,
// nothing is asked or posted, and the program and its project go on. Before,
// the fault left the Qt slot and ended the program with unsaved work.
TEST_F(Files, AFolderThatCannotBeMadeStopsEachActionWithABox) {
    // Imported while the folders still work. It also gives the project unsaved changes, without
    // which quitting would have nothing to ask.
    importClip();
    const fs::path plain = tmp / "plain";
    std::ofstream(plain) << "a file where a folder must be";
    fs::create_directories(tmp / "home");
    std::ofstream(tmp / "home" / "Documents") << "a file where a folder must be";
    // Documents is looked up under HOME, where a plain file now holds its name. The configuration
    // path points to a folder that does not exist, so no user-dirs file there can redirect
    // Documents elsewhere.
    ScopedEnv home("HOME", (tmp / "home").string());
    ScopedEnv userDirs("XDG_CONFIG_HOME", (tmp / "home" / "no-config").string());
    ScopedEnv temp("TMPDIR", plain.string());
    ScopedEnv data("XDG_DATA_HOME", plain.string());
    // No recent folder: the panels would open there without making one.
    ui.app().context().getPreferences().projectOpenDirs.clear();
    // The project as text, compared after the loop to show that none of the stopped actions
    // altered it.
    const std::string project = vxai::to_string(ui.app().facade().getProjectState());
    struct Case {
        const char* name;
        std::function<void()> run;
        // A fragment to be found in the message, not a full path, since the temporary root differs
        // from run to run.
        const char* folder;
        bool asks;  // the project panels ask whether to choose another folder
    };
    int continued = 0;
    const Case cases[] = {
        {"Open", [] { ua::FileProjectOpen(); }, "Documents/VexmereAi", true},
        {"Save As", [&] { ua::FileProjectSaveAs([&] { ++continued; }); }, "Documents/VexmereAi", true},
        {"Save without a file", [&] { ua::FileProjectSave([&] { ++continued; }); }, "Documents/VexmereAi", true},
        {"quit, then Save", [&] {
             // Answers the question about unsaved changes. That box is recorded by the
             // application's `shownBoxes()`, not by the prompter's `boxes()`, which is why this
             // case can still expect the latter to be empty.
             ui.app().ui().pressButton("Save");
             ua::VexmereQuit();
         }, "Documents/VexmereAi", true},
        {"Push to Final Cut Pro", [] { ua::ExportPushToFinalCutPro(); }, "plain/Vexmere-", false},
        {"Help page", [] { ua::HelpOnlineHelp(); }, "configuration folder", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, so the counts of exactly one below belong to this
        // case.
        ui.prompter().clear();
        sent.clear();
        if (c.asks) ui.prompter().answerQuestion(QMessageBox::Cancel);
        ASSERT_NO_THROW(c.run());
        drain();
        const auto& boxes = ui.prompter().boxes();
        if (c.asks) {
            EXPECT_TRUE(boxes.empty());
            const auto& prompts = ui.prompter().prompts();
            ASSERT_EQ(prompts.size(), 1u);
            EXPECT_EQ(prompts[0].kind, "question");
            EXPECT_EQ(prompts[0].caption.toStdString(), "Folder not available");
            EXPECT_NE(prompts[0].text.toStdString().find(c.folder), std::string::npos) << prompts[0].text.toStdString();
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].title, "Folder not available");
            EXPECT_NE(boxes[0].text.find(c.folder), std::string::npos) << boxes[0].text;
        }
        for (const auto& prompt : ui.prompter().prompts())
            EXPECT_TRUE(prompt.kind != "openFile" && prompt.kind != "saveFile") << prompt.kind;
        EXPECT_TRUE(posted<ev::MenuFileSaveProject>().empty());
        EXPECT_TRUE(posted<ev::MenuFileOpen>().empty());
        EXPECT_TRUE(posted<ev::PushToFCP>().empty());
    }
    // The counter is shared by the Save As and Save cases, so a continuation run by either would
    // show here.
    EXPECT_EQ(continued, 0);
    EXPECT_EQ(vxai::to_string(ui.app().facade().getProjectState()), project);
    // Answered Yes, the panel opens in the home folder and the project is
    // saved where the user chose.
    ui.prompter().clear();
    sent.clear();
    ui.prompter().answerQuestion(QMessageBox::Yes);
    ui.prompter().answerFile(QString::fromStdString((tmp / "Elsewhere").string()));
    ua::FileProjectSaveAs({});
    drain();
    const auto& prompts = ui.prompter().prompts();
    // The first prompt is the question about the folder, the second the save panel, whose text is
    // the path it opens at.
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[1].kind, "saveFile");
    EXPECT_EQ(prompts[1].text.toStdString(), (tmp / "home").string());
    ASSERT_EQ(posted<ev::MenuFileSaveProject>().size(), 1u);
    EXPECT_EQ(posted<ev::MenuFileSaveProject>()[0].path, tmp / "Elsewhere.vx_ai");
}

TEST_F(Files, QuittingWithChangesAsksAndSaveRunsTheQuitAfterTheSave) {
    importClip();
    // The window's exit handler ends an event loop, and none runs here.
    ui.app().ui().pressButton("Save");
    ui.prompter().answerFile(QString::fromStdString((tmp / "Quit").string()));
    ua::VexmereQuit();
    drain();
    ASSERT_EQ(newBoxes().size(), 1u);
    // Taken by value: `newBoxes()` returns a temporary vector, and a reference to its element
    // would dangle after this statement.
    const vxai::MessageBoxPars box = newBoxes()[0];
    EXPECT_EQ(box.title, "Do you want to save your changes?");
    ASSERT_TRUE(box.buttons);
    std::vector<std::string> labels;
    for (const auto& b : *box.buttons) labels.push_back(b.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Save", "Discard", "Cancel"}));
    EXPECT_TRUE(fs::is_regular_file(tmp / "Quit.vx_ai"));
    const auto saves = posted<ev::MenuFileSaveProject>();
    ASSERT_EQ(saves.size(), 1u);
    // The quit travels with the save request as its continuation, so it depends on the save's
    // success.
    EXPECT_TRUE(static_cast<bool>(saves[0].onSaved));
    EXPECT_EQ(saves[0].path, tmp / "Quit.vx_ai");
}

TEST_F(Files, FcpxmlImportReadsTheBundlesInfoFileAndOnlyFcpxml) {
    const std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE fcpxml>\n<fcpxml version=\"1.10\"/>\n";
    const fs::path bundle = tmp / "Cut.fcpxmld";
    fs::create_directories(bundle);
    std::ofstream(bundle / "Info.fcpxml") << doc;
    // Unlike the bundle, this is a single file and has no DOCTYPE line; choosing it must post
    // nothing.
    const fs::path plain = tmp / "plain.fcpxml";
    std::ofstream(plain) << "<?xml version=\"1.0\"?>\n<fcpxml version=\"1.10\"/>\n";
    const fs::path empty = tmp / "Empty.fcpxmld";
    fs::create_directories(empty);

    // Capture without handling: the general system would parse it.
    auto request = [&](const fs::path& chosen) {
        sent.clear();
        ui.prompter().answerFile(QString::fromStdString(chosen.string()));
        ua::FileImportFCPXML();
        // Messages are recorded when they are sent, so they can be read before the drain delivers
        // them. The drain afterwards leaves the bus empty for the next request.
        std::vector<ev::ReceiveFromFcp> found;
        for (const auto& m : sent)
            if (const auto* p = std::any_cast<ev::ReceiveFromFcp>(&m.payload)) found.push_back(*p);
        ui.app().drainBus();
        return found;
    };
    auto found = request(bundle);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].fcpxml, doc);
    EXPECT_TRUE(request(plain).empty());
    LogCapture log;
    EXPECT_TRUE(request(empty).empty());
    EXPECT_TRUE(log.has("Failed to locate " + (empty / "Info.fcpxml").string() + " in function FileImportFCPXML"));
}

TEST_F(Files, FcpxmlExportWritesAValidDocumentOrTellsTheUser) {
    importClip();
    ui.prompter().answerFile(QString::fromStdString((tmp / "cut").string()));
    ua::ExportToFCPXML();
    const fs::path file = tmp / "cut.fcpxml";
    ASSERT_TRUE(fs::is_regular_file(file));
    // Without a validation option xmllint checks well-formedness and no more, so the root element
    // and its version are read separately below.
    const auto lint = RunCommand("xmllint --noout '" + file.string() + "' 2>&1");
    EXPECT_EQ(lint.status, 0) << lint.out;
    const auto root = RunCommand("python3 -c \"import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
                                 "print(r.tag, r.get('version'))\" '" + file.string() + "'");
    EXPECT_EQ(root.out, "fcpxml 1.10\n");
    EXPECT_TRUE(ui.prompter().boxes().empty());

    // The parent folders do not exist and the export does not create them, so the write fails and
    // the user gets a box.
    ui.prompter().answerFile(QString::fromStdString((tmp / "no" / "such" / "folder" / "cut.fcpxml").string()));
    ua::ExportToFCPXML();
    ASSERT_EQ(ui.prompter().boxes().size(), 1u);
    EXPECT_EQ(ui.prompter().boxes()[0].title, "FCPXML Export Failed");
}

TEST_F(Files, TheFrameExportProposesTheMediasNameAndAddsPng) {
    importClip();
    const auto* shot = ui.app().facade().getProjectState().timeline.getFirstShot();
    ASSERT_NE(shot, nullptr);
    // The export takes its frame and proposed name from the active shot, here set by hand: the
    // medium "a.mov" gives the proposal "a.png".
    state().timeline.activeShotUuid = shot->uuid;
    sent.clear();
    ui.prompter().answerFile(QString::fromStdString((tmp / "frame").string()));
    ua::ExportSaveCurrentFrameAsPNG();
    ASSERT_EQ(ui.prompter().prompts().back().kind, "saveFile");
    EXPECT_TRUE(ui.prompter().prompts().back().text.endsWith("/a.png")) << ui.prompter().prompts().back().text.toStdString();
    const auto requests = posted<ev::ExportAsPng>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, tmp / "frame.png");
    // The request is handled while its shot is still active; the next step takes the shot away.
    drain();
    // Without an active shot: no question at all.
    state().timeline.activeShotUuid.reset();
    ui.prompter().clear();
    ua::ExportSaveCurrentFrameAsPNG();
    EXPECT_TRUE(ui.prompter().prompts().empty());
}

TEST(DocumentExports, SavedFilesGetTheSuffixOfTheirFilter) {
    UiHarness ui;
    auto window = ui.makeMainWindow();
    ui.app().drainBus();
    std::vector<vxai::Message> sent;
    ui.app().onSend([&](const vxai::Message& m) { sent.push_back(m); });
    const fs::path tmp = MakeTempDir("suffix");
    struct Case {
        std::function<void()> call;
        const char* typed;
        const char* written;
    };
    const std::optional<std::string> look = std::string("LOOK");
    const Case cases[] = {
        {[&] { ua::ExportAsX01(look); }, "look", "look.x01"},
        {[&] { ua::ExportAsX01(look); }, "look.X01", "look.X01"},
        {[&] { ua::ExportAsX02(look); }, "ref", "ref.x02"},
        {[&] { ua::ExportAsX02(look); }, "ref.x02", "ref.x02"},
        {[&] { ua::DebugPublishProject(); }, "pub", "pub.vx_ai"},
    };
    for (const Case& c : cases) {
        ui.prompter().answerFile(QString::fromStdString((tmp / c.typed).string()));
        c.call();
    }
    std::vector<fs::path> written;
    // Both message types go into one list in sending order, so the comparison checks the number
    // and order of the requests as well as their paths. It looks at the paths requested, not at
    // files on disk.
    for (const auto& m : sent) {
        if (const auto* p = std::any_cast<ev::ShowlookExportRequest>(&m.payload)) written.push_back(p->destination);
        if (const auto* p = std::any_cast<ev::MenuDebugPublishProject>(&m.payload)) written.push_back(p->path);
    }
    std::vector<fs::path> expected;
    for (const Case& c : cases) expected.push_back(tmp / c.written);
    EXPECT_EQ(written, expected);
    // The X01 question opens in the user show-look folder.
    EXPECT_EQ(ui.prompter().prompts()[0].caption, "Export X01");
    EXPECT_TRUE(ui.prompter().prompts()[0].text.endsWith("User-showlooks")) << ui.prompter().prompts()[0].text.toStdString();
    ui.app().drainBus();
}

TEST_F(Files, StyleTransferLutExportReadsOnlyUuidNamedFilesAndReplacesTheTarget) {
    const fs::path luts = tmp / "luts";
    fs::create_directories(luts);
    // The export looks for "<id>.cube" in the folder held at this index.
    state().resourcePaths[5] = luts.string();
    const std::string id = "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";
    std::ofstream(luts / (id + ".cube")) << "LUT_3D_SIZE 2\n";
    const fs::path target = tmp / "out.cube";
    // Old content makes the difference visible between replacing the target and leaving it alone.
    std::ofstream(target) << "old";
    ui.prompter().answerFile(QString::fromStdString((tmp / "out").string()));
    LogCapture log;
    ua::VersionExportStyleTransferLut(id, "fine");
    EXPECT_TRUE(log.has("Export LUT to " + target.string()));
    std::ifstream in(target);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "LUT_3D_SIZE 2");
    EXPECT_TRUE(ui.prompter().prompts().back().text.endsWith("/fine"));

    // An id that is not a UUID names no file, however it is written.
    std::ofstream(tmp / "secret.cube") << "secret";
    const fs::path stolen = tmp / "stolen.cube";
    ui.prompter().answerFile(QString::fromStdString(stolen.string()));
    ua::VersionExportStyleTransferLut("../secret", "x");
    EXPECT_FALSE(fs::exists(stolen));
    EXPECT_TRUE(log.has("Failed to locate: ../secret"));
    EXPECT_TRUE(log.has("Failed to export LUT"));
    // The last group has 11 digits instead of 12. The next check shows that lower-case digits are
    // accepted too.
    EXPECT_FALSE(vxai::IsUuidShaped("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F"));
    EXPECT_TRUE(vxai::IsUuidShaped("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"));
}

TEST(Suffix, ABareNameGetsTheFiltersSuffix) {
    struct Case {
        const char* typed;
        const char* expected;
    };
    // A suffix counts as present whatever its case, and is then kept as typed. Another extension
    // is part of the name: "Show.v2" becomes "Show.v2.vx_ai". An empty name stays empty, so a
    // cancelled panel does not turn into a file called ".vx_ai".
    for (const Case& c : {Case{"/a/T", "/a/T.vx_ai"}, Case{"/a/T.vx_ai", "/a/T.vx_ai"}, Case{"/a/T.VX_AI", "/a/T.VX_AI"},
                          Case{"/a/Show.v2", "/a/Show.v2.vx_ai"}, Case{"", ""}})
        EXPECT_EQ(vxai::WithSuffix(c.typed, ".vx_ai").toStdString(), c.expected) << c.typed;
    // With a list of further accepted suffixes, the name also stays as typed, with no second
    // suffix.
    EXPECT_EQ(vxai::WithSuffix("/a/L.X01", ".x01", {".X01"}).toStdString(), "/a/L.X01");
}

}  // namespace
