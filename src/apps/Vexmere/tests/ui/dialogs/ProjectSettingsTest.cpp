// The project settings dialog: populating fires no handler, a table of
// handlers and the fields each one sets, the opener's posted settings, the
// DRX copy, the sync buttons, the last-sync text and the Premiere probe
// against a loopback HTTP server.

#include "DialogFixture.h"
#include "UiHarness.h"

#include "app-context/events/ProjectEvents.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/events/ReferenceEvents.h"
#include "app-context/hostlinks/HostLinkSettings.h"
#include "app-context/hostlinks/LinkUtils.h"
#include "app-context/prefs/Preferences.h"
#include "ui/widgets/ApplicationPaths.h"
#include "ui/dialogs/ProjectSettingsDialog.h"
#include "ui/shell/UIActions.h"
#include "ui/widgets/UITools.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace vxai;
using namespace vxai::testing;
namespace ua = vxai::uiactions;
namespace fs = std::filesystem;

namespace {

// Exercises the project settings dialog on a small look library with two input and two output
// transforms, so a test can move away from the default of either kind. Tests open the dialog
// directly and inspect its settings, or go through the opener with a scripted answer and inspect
// what is posted and saved. Sync results are fed in through the facade's callbacks, and the
// Premiere probe meets a child process listening on loopback. Host link settings and the
// preferences path are static state, so the fixtures put them back after a test.
std::filesystem::path SettingsLookFolder() {
    return MakeLookFolder({{"IDT", kDefaultIDTUID, "Rec709 camera", X01LUT(3, 2)},
                           {"IDT", "IDT-2", "Log camera", X01LUT(3, 2)},
                           {"ODT", kDefaultODTUID, "Rec709", X01LUT(3, 2)},
                           {"ODT", "ODT-2", "P3", X01LUT(3, 2)}});
}

// Saves the shared host link settings, points them at paths that do not exist, and restores them
// in TearDown, so a test may call HostLinkSettings::Set freely. The window comes after the harness
// in the members and is therefore destroyed before it.
class ProjectSettingsTest : public ::testing::Test {
protected:
    ProjectSettingsTest() : ProjectSettingsTest(WithGpu(SettingsLookFolder())) {}
    // Lets a derived fixture run the same set-up over a harness with other options.
    explicit ProjectSettingsTest(AppHarness::Options options) : ui(std::move(options)) {}
    void SetUp() override {
        tmp = MakeTempDir("settings");
        saved = HostLinkSettings::Get();
        HostLinkSettings s = saved;
        s.premiereExtensionDir = tmp / "no-extension";  // no probe unless a test makes the folder
        s.premierePluginBundle = tmp / "no-plugin";
        // Set before the window and any dialog exist, so a dialog opened by a test starts from
        // these paths.
        HostLinkSettings::Set(s);
        window = ui.makeMainWindow();
        ui.app().drainBus();
    }
    void TearDown() override { HostLinkSettings::Set(saved); }
    // The first of the two times belongs to the references library and the second to the other
    // one, in seconds since the epoch; 0 stands for no sync to report, and its label stays hidden.
    // Without a page the dialog opens on display and colour.
    std::unique_ptr<ProjectSettingsDialog> open(const ProjectSettings& settings, std::pair<long, long> times = {0, 0},
                                                std::optional<ProjectSettingsPage> page = std::nullopt) {
        return std::make_unique<ProjectSettingsDialog>(&ui.app().facade(), settings, times, window.get(), page);
    }

    UiHarness ui;
    fs::path tmp;
    HostLinkSettings saved;
    std::unique_ptr<MainWindow> window;
};

// The start values differ from the defaults on purpose. If filling a control set off its handler,
// the handler could write a field back, and comparing the whole settings object with the start
// would show it.
TEST_F(ProjectSettingsTest, PopulateFiresNoHandlerAndEachHandlerSetsItsField) {
    ProjectSettings start;
    start.displayColorPage.arType = ImageAspectRatio::Portrait;
    start.shotDefaults.pixelAr = PixelAspectRatio::Custom;
    start.shotDefaults.pixelArVal = 1.5;
    // The stored number is neither the combo's index nor the divisor: 8 is shown as "Sixteenth",
    // and 1 is what the "half" row below expects.
    start.proSettings.downSampling = 8;
    auto d = open(start);
    EXPECT_TRUE(d->settings() == start);
    EXPECT_EQ(d->pages()->currentWidget()->objectName(), "_displayAndColorPage");
    EXPECT_FALSE(d->control<QToolButton>("_fcpSyncToolButton")->isVisibleTo(d.get()));
    EXPECT_TRUE(d->control<QCheckBox>("_rotate90CheckButton")->isVisibleTo(d.get()));
    EXPECT_EQ(d->control<QComboBox>("_pixelAspectRatioComboBox")->currentIndex(), 5);
    EXPECT_EQ(d->control<QLineEdit>("_pixelAspectRatioCustomDoubleLineEdit")->text(), "1.5");
    EXPECT_EQ(d->control<QComboBox>("_downSamplingComboBox")->currentText(), "Sixteenth");
    // The item's data carries the transform's id and its text the name. An unset id must show as
    // the default transform.
    EXPECT_EQ(d->control<QComboBox>("_defaultIDTComboBox")->currentData().toString().toStdString(),
              start.displayColorPage.defaultIDT.value_or(kDefaultIDTUID));
    EXPECT_EQ(d->control<QComboBox>("_defaultODTComboBox")->currentData().toString().toStdString(),
              start.displayColorPage.defaultODT.value_or(kDefaultODTUID));
    d.reset();  // one dialog at a time: its channels take one binding each

    // A row works one control on a fresh dialog and then tests the field it should have changed.
    // Starting again from default settings keeps one row's change from satisfying another.
    struct Row {
        const char* what;
        std::function<void(ProjectSettingsDialog&)> act;
        std::function<bool(const ProjectSettings&)> holds;
    };
    // Captures by value, because the returned function runs in the loop below, long after this
    // call's parameters are gone.
    auto combo = [](const char* name, int index) {
        return [=](ProjectSettingsDialog& p) { p.control<QComboBox>(name)->setCurrentIndex(index); };
    };
    // Some rows check two fields, since one choice sets both: Hazen stores the enum and the ratio
    // 1.8, and square stores the type and 1.0. The printer lights box has the opposite sense to
    // its field: click() toggles it, and autoExposureUsingGamma must then be true.
    const Row rows[] = {
        {"image aspect 1:1", combo("_imageAspectComboBox", 1),
         [](const auto& s) { return s.displayColorPage.arType == ImageAspectRatio::Square && s.displayColorPage.arVal == 1.0; }},
        {"resolution UHD", combo("_timelineResolutionComboBox", 1),
         [](const auto& s) { return s.displayColorPage.tlResolution == TimelineResolution::UHD; }},
        {"25 fps", combo("_timelineFpsComboBox", 2), [](const auto& s) { return s.displayColorPage.tlFrameRateIdx == 2; }},
        {"Hazen", combo("_pixelAspectRatioComboBox", 2),
         [](const auto& s) { return s.shotDefaults.pixelAr == PixelAspectRatio::Hazen && s.shotDefaults.pixelArVal == 1.8; }},
        {"IDT",
         [](auto& p) {
             // Finds the entry by id instead of position, so the row does not depend on how the
             // list is sorted.
             auto* box = p.template control<QComboBox>("_defaultIDTComboBox");
             box->setCurrentIndex(box->findData(QString("IDT-2")));
         }, [](const auto& s) { return s.displayColorPage.defaultIDT == "IDT-2"; }},
        {"ODT",
         [](auto& p) {
             auto* box = p.template control<QComboBox>("_defaultODTComboBox");
             box->setCurrentIndex(box->findData(QString("ODT-2")));
         }, [](const auto& s) { return s.displayColorPage.defaultODT == "ODT-2"; }},
        {"down sampling half", combo("_downSamplingComboBox", 1), [](const auto& s) { return s.proSettings.downSampling == 1; }},
        {"send all versions", [](auto& p) { p.template control<QCheckBox>("_sendAllVersionsResolve")->setChecked(true); },
         [](const auto& s) { return s.davinciResolve.sendAllVersions; }},
        {"printer lights off", [](auto& p) { p.template control<QCheckBox>("_exposurePrinterLightsCheckBox")->click(); },
         [](const auto& s) { return s.smartMatch.autoExposureUsingGamma; }},
        {"ODT node 9",
         [](auto& p) {
             // QLineEdit::setText does not emit editingFinished, so the signal is emitted by hand
             // to stand for the user leaving the field.
             auto* f = p.template control<QLineEdit>("_resolveODTNodeIndex");
             f->setText("9");
             emit f->editingFinished();
         },
         [](const auto& s) { return s.davinciResolve.odtNodeIndex == 9; }},
    };
    for (const Row& r : rows) {
        // The dialog dies at the end of the pass, before the next one opens, which keeps to the
        // rule of one dialog at a time.
        auto dialog = open(ProjectSettings{});
        r.act(*dialog);
        EXPECT_TRUE(r.holds(dialog->settings())) << r.what;
    }
}

// Over the real general system, which saves the preferences into a file of the test's own.
class ProjectSettingsSaved : public ProjectSettingsTest {
protected:
    ProjectSettingsSaved() : ProjectSettingsTest(WithGpuAndRealGeneral(SettingsLookFolder())) {}
    void SetUp() override {
        // The base set-up must run first: it creates the temporary folder used below, and the
        // start-up inside it would otherwise overwrite the path.
        ProjectSettingsTest::SetUp();
        // Start-up named the program's own file; this test writes its own.
        Preferences::s_prefPath = tmp / "config" / kPreferencesFileName;
    }
    void TearDown() override {
        // The path is static; left set, it would carry this test's folder into whatever runs next
        // in the process.
        Preferences::s_prefPath.reset();
        ProjectSettingsTest::TearDown();
    }
};

TEST_F(ProjectSettingsSaved, OpenerSavesTheEditedSettingsOnClose) {
    // Puts the in-memory settings in a known state, so that the edits below are real changes.
    ui.app().facade().getPreferences().settings = ProjectSettings{};
    PostedMessages posted(ui.app());
    // The answer is registered before the opener is called, because the opener runs the dialog to
    // its end before it returns. The callback works the controls while the dialog is open.
    ui.prompter().answerDialog(QDialog::Accepted, [](QDialog& d) {
        auto& p = dynamic_cast<ProjectSettingsDialog&>(d);
        p.control<QComboBox>("_timelineFpsComboBox")->setCurrentIndex(2);
        auto* custom = p.control<QLineEdit>("_pixelAspectRatioCustomDoubleLineEdit");
        // The ratio is typed before Custom is selected and no editingFinished is emitted, so 1.5
        // has to reach the settings without that signal.
        custom->setText("1.5");
        p.control<QComboBox>("_pixelAspectRatioComboBox")->setCurrentIndex(5);
        p.control<QToolButton>("_closeToolButton")->click();
    });
    ua::EditOpenProjectSettings();
    const auto changed = posted.of<uievent::ProjectSettingsChanged>();
    // Two fields were edited, yet one message is expected: the settings are posted together on
    // closing, not per control.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].settings.displayColorPage.tlFrameRateIdx, 2);
    EXPECT_EQ(changed[0].settings.shotDefaults.pixelAr, PixelAspectRatio::Custom);
    EXPECT_EQ(changed[0].settings.shotDefaults.pixelArVal, 1.5);
    // The file on disk, read back as stored.
    ui.app().drainBus();
    // The bus was drained first so that the general system could handle the message and write the
    // file. In the file the aspect type is stored by name, "Custom", and the frame rate as its
    // index, 2.
    const nlohmann::json file = SavedPreferencesFile();
    ASSERT_TRUE(file.is_object()) << "no preferences file at " << Preferences::s_prefPath->string();
    const nlohmann::json& settings = file.at("settings");
    EXPECT_EQ(settings.at("DisplayColorPage").at("tlFrameRateIdx"), 2) << settings.dump();
    EXPECT_EQ(settings.at("ShotDefaults").at("pixelAr"), "Custom") << settings.dump();
    EXPECT_EQ(settings.at("ShotDefaults").at("pixelArVal"), 1.5) << settings.dump();

    // Closing without an edit posts nothing and leaves the file as it was.
    posted.clear();
    // No callback this time, so nothing is edited before the dialog closes. The file is compared
    // as parsed JSON, so its formatting plays no part.
    ui.prompter().answerDialog(QDialog::Rejected);
    ua::EditOpenProjectSettings();
    ui.app().drainBus();
    EXPECT_TRUE(posted.of<uievent::ProjectSettingsChanged>().empty());
    EXPECT_EQ(SavedPreferencesFile(), file);
}

// A file named a.drx already sits in the user's folder and the chosen one has the same name, so
// the copy must become a_1.drx and leave the first alone.
TEST_F(ProjectSettingsTest, DrxFromElsewhereIsCopiedUnderAFreeName) {
    const fs::path drxFolder = QStringToStdPath(GetUserDrxFolder().absolutePath());
    std::ofstream(drxFolder / "a.drx") << "taken";
    std::ofstream(tmp / "a.drx") << "<drx/>";
    auto d = open(ProjectSettings{}, {0, 0}, ProjectSettingsPage::DaVinciResolve);
    EXPECT_EQ(d->pages()->currentWidget()->objectName(), "_daVinciResolveSyncPage");
    EXPECT_TRUE(d->control<QToolButton>("_daVinciResolveToolButton")->isChecked());
    // The chooser's answer has to be waiting before the click, which opens the chooser.
    ui.prompter().answerFile(QString::fromStdString((tmp / "a.drx").string()));
    d->control<QToolButton>("_resolveUploadDRXToolButton")->click();
    const auto& resolve = d->settings().davinciResolve;
    ASSERT_TRUE(resolve.selectedDRXPath.has_value());
    EXPECT_EQ(resolve.selectedDRXPath->filename(), "a_1.drx");
    EXPECT_EQ(resolve.selectedDRXPath->parent_path(), drxFolder);
    // The stored path must lead to a real copy and not merely name one.
    EXPECT_TRUE(fs::exists(*resolve.selectedDRXPath));
    auto* list = d->control<QComboBox>("_resolveNodeTreeComboBox");
    EXPECT_EQ(list->count(), 5);
    EXPECT_EQ(list->currentText(), "a_1.drx");
    EXPECT_EQ(d->control<QLabel>("_resolveCustomDRXPath")->text().toStdString(), resolve.selectedDRXPath->string());
    // Back to the default tree.
    list->setCurrentIndex(0);
    EXPECT_FALSE(d->settings().davinciResolve.selectedDRXPath.has_value());
}

TEST_F(ProjectSettingsTest, SynchronizeOnceUntilTheSyncEndsAndTheLastSyncText) {
    // Pins the time zone so the label does not depend on the machine; tzset makes the C library
    // take up the new value.
    setenv("TZ", "UTC", 1);
    tzset();
    auto d = open(ProjectSettings{}, {1700000000, 0});
    auto* references = d->control<QLabel>("_referencesStatusLabel");
    // The system's date command formats the same instant independently of the dialog, and the
    // literal below checks the command in turn. 1700000000 is 22:13:20 UTC on 14 November 2023,
    // which gives 10:13 PM with the seconds dropped.
    const auto date = RunCommand("TZ=UTC date -d @1700000000 '+%b %d, %Y at %I:%M %p'");
    std::string expected = date.out;
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r')) expected.pop_back();
    EXPECT_EQ(expected, "Nov 14, 2023 at 10:13 PM");
    EXPECT_EQ(references->text().toStdString(), "Status: Last Sync on " + expected);
    EXPECT_FALSE(references->isHidden());
    EXPECT_TRUE(d->control<QLabel>("_showlooksStatusLabel")->isHidden());

    PostedMessages posted(ui.app());
    auto* sync = d->control<QToolButton>("_syncReferencesToolButton");
    // The first click posts and leaves the button waiting, so the second must post nothing: one
    // message for two clicks.
    sync->click();
    sync->click();
    EXPECT_EQ(posted.of<uievent::SyncLibrary>().size(), 1u);
    ui.app().facade().syncFinishedFn(false);  // the other library: still waiting
    sync->click();
    EXPECT_EQ(posted.of<uievent::SyncLibrary>().size(), 1u);
    // True names the references library, the one being waited for, so the next click posts again
    // and the total becomes two.
    ui.app().facade().syncFinishedFn(true);
    sync->click();
    EXPECT_EQ(posted.of<uievent::SyncLibrary>().size(), 2u);
    // New times reach a dialog that is already open. Swapping the zero to the first place hides
    // the references label and shows the other.
    ui.app().facade().lastSyncTimesFn(0, 1700000000);
    EXPECT_TRUE(references->isHidden());
    EXPECT_FALSE(d->control<QLabel>("_showlooksStatusLabel")->isHidden());
}

// A Python HTTP server on a free loopback port, stopped with the object.
class PythonServer {
public:
    // Starts one of two scripts as a child process: one that serves HTTP, or one that accepts
    // connections and never replies. Callers must check that port is above 0 before using it.
    PythonServer(const fs::path& folder, bool answering) {
        const fs::path portFile = folder / "port";
        // Binding to port 0 lets the system pick a free port, and both scripts are listening
        // before they write its number. The silent one keeps its accepted sockets in a list;
        // otherwise Python would drop and close them, and the client would see the connection end
        // instead of waiting.
        const std::string script = answering
            ? "import http.server,sys\n"
              "s=http.server.HTTPServer(('127.0.0.1',0),http.server.SimpleHTTPRequestHandler)\n"
              "open(sys.argv[1],'w').write(str(s.server_address[1]))\n"
              "s.serve_forever()\n"
            : "import socket,sys,time\n"
              "s=socket.socket();s.bind(('127.0.0.1',0));s.listen(8)\n"
              "open(sys.argv[1],'w').write(str(s.getsockname()[1]))\n"
              "conns=[]\n"
              "while True: conns.append(s.accept())\n";
        std::ofstream(folder / "server.py") << script;
        _pid = fork();
        if (_pid == 0) {
            // The argument list is variadic, so its end must be a null of pointer type, hence the
            // cast.
            execlp("python3", "python3", (folder / "server.py").c_str(), portFile.c_str(), static_cast<char*>(nullptr));
            // Reached only if python3 could not be started. _exit leaves at once, without running
            // the parent's exit handlers or flushing its copied buffers in the child.
            _exit(127);
        }
        // Looks for a port up to 600 times with 50 ms between tries, about 30 seconds, and then
        // gives up with port still 0.
        for (int i = 0; i < 600 && port == 0; ++i) {
            std::ifstream in(portFile);
            in >> port;
            if (port == 0) usleep(50'000);
        }
    }
    ~PythonServer() { stop(); }
    // Can be called repeatedly, and the destructor calls it too. The guard also covers a failed
    // fork, and it is essential: kill with -1 would signal every process the user may signal.
    // waitpid reaps the child, so its listener is gone when this returns.
    void stop() {
        if (_pid <= 0) return;
        kill(_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
        _pid = -1;
    }
    int port = 0;

private:
    pid_t _pid = -1;
};

TEST_F(ProjectSettingsTest, PremiereStatusFollowsTheExtensionAndThePanel) {
    HostLinkSettings s = HostLinkSettings::Get();
    auto d = open(ProjectSettings{});
    auto* extension = d->control<QLabel>("_premiereExtensionStatusLabel");
    auto* plugin = d->control<QLabel>("_premierePluginStatusLabel");
    // The status arrives through the event loop some time after the dialog opens, so the test
    // waits for the text instead of reading it once.
    ASSERT_TRUE(UiHarness::waitFor([&] { return extension->text() == "Status: Not Installed"; }, 30000))
        << extension->text().toStdString();
    EXPECT_EQ(plugin->text(), "Status: Installed");

    // An empty folder is enough for the extension to count as installed; whether it is connected
    // then depends on the panel's port.
    fs::create_directories(tmp / "extension");
    s.premiereExtensionDir = tmp / "extension";
    PythonServer server(tmp, true);
    ASSERT_GT(server.port, 0);
    s.premierePanelPort = server.port;
    // The settings must be in place before updatePremiereSyncStatus, which starts another probe
    // with them.
    HostLinkSettings::Set(s);
    d->updatePremiereSyncStatus();
    EXPECT_TRUE(UiHarness::waitFor([&] { return extension->text() == "Status: Connected"; }, 30000))
        << extension->text().toStdString();
    EXPECT_EQ(plugin->text(), "Status: Not Installed");  // no plug-in bundle
    // The folder stays and the listener goes, which separates "installed" from "connected".
    server.stop();
    d->updatePremiereSyncStatus();
    EXPECT_TRUE(UiHarness::waitFor([&] { return extension->text() == "Status: Installed, but Failed to Connect"; }, 30000))
        << extension->text().toStdString();

    // A listener that never answers: the window keeps handling events while the probe waits.
    PythonServer silent(tmp, false);
    ASSERT_GT(silent.port, 0);
    s.premierePanelPort = silent.port;
    HostLinkSettings::Set(s);
    // The label already holds the text awaited at the end. Overwriting it makes that wait prove a
    // new result instead of passing on the old one.
    extension->setText("probing");
    d->updatePremiereSyncStatus();
    bool ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    EXPECT_TRUE(UiHarness::waitFor([&] { return ticked; }, 30000));
    EXPECT_TRUE(UiHarness::waitFor([&] { return extension->text() == "Status: Installed, but Failed to Connect"; }, 30000))
        << extension->text().toStdString();
}

}  // namespace
