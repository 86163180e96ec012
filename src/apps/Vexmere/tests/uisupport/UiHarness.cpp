#include "UiHarness.h"

#include "app-context/context/Startup.h"
#include "ui/shell/QtUI.h"
#include "ui/widgets/Resources.h"
#include "ui/widgets/SearchPaths.h"

#include "Core/LUTCache.h"
#include "Shared/X01CompressedLUT.h"
#include "Shared/X01Doc.h"
#include "Shared/X01LUT.h"
#include "Util/Assert.h"
#include "VxaiTesting/TestEnvironment.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QPixmap>
#include <QtTest/QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace vxai::testing {

QApplication& UiApplication() {
    // QApplication keeps references to argc and argv, so these have to live as long as it does,
    // hence static storage.
    static int argc = 1;
    static char name[] = "vxai_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Offscreen unless a real-window test names the platform (xcb under Xvfb).
        const char* platform = std::getenv("VXAI_UI_TEST_PLATFORM");
        // Qt reads this variable while the application object is constructed, so it is set before
        // that. The final 1 overwrites a value inherited from the shell, and an empty test
        // variable counts as unset.
        setenv("QT_QPA_PLATFORM", platform && *platform ? platform : "offscreen", 1);
        auto* made = new QApplication(argc, argv);  // lives until the process ends
        QCoreApplication::setApplicationName("VexmereV3");
        ApplyApplicationLook(*made);
        EnsureUiResources();
        return made;
    }();
    return *app;
}

namespace {
void RegisterSearchPathsOnce() {
    // The initializer of a static local runs once per process, so later harnesses skip both steps.
    static const bool done = [] {
        std::filesystem::create_directories(SharedLookFolder());
        ParseCommandLine(UiApplication());
        return true;
    }();
    (void)done;
}
}  // namespace

// ---- ScriptedPrompter ----

QStringList ScriptedPrompter::nextFiles() {
    // An empty list is how a cancelled panel looks to the callers. The file and folder panels
    // share this queue, so a test must queue its answers in the order in which the panels will
    // open.
    if (_files.empty()) return {};
    QStringList next = std::move(_files.front());
    _files.pop_front();
    return next;
}

QString ScriptedPrompter::openFileName(QWidget*, const QString& caption, const QString& folder, const QString&) {
    _prompts.push_back({"openFile", caption, folder});
    const QStringList files = nextFiles();
    // A panel uses up a whole entry: after answerFiles with a and b, this returns a, and b is not
    // kept for the next panel.
    return files.isEmpty() ? QString() : files.front();
}

QStringList ScriptedPrompter::openFileNames(QWidget*, const QString& caption, const QString& folder,
                                            const QString&) {
    _prompts.push_back({"openFiles", caption, folder});
    return nextFiles();
}

QString ScriptedPrompter::saveFileName(QWidget*, const QString& caption, const QString& folder, const QString&) {
    _prompts.push_back({"saveFile", caption, folder});
    const QStringList files = nextFiles();
    return files.isEmpty() ? QString() : files.front();
}

QString ScriptedPrompter::existingFolder(QWidget*, const QString& caption, const QString& folder) {
    _prompts.push_back({"folder", caption, folder});
    const QStringList files = nextFiles();
    return files.isEmpty() ? QString() : files.front();
}

QMessageBox::StandardButton ScriptedPrompter::question(QWidget*, const QString& title, const QString& text,
                                                       QMessageBox::StandardButtons,
                                                       QMessageBox::StandardButton defaultButton) {
    _prompts.push_back({"question", title, text});
    if (_questions.empty()) return defaultButton;
    const auto answer = _questions.front();
    _questions.pop_front();
    return answer;
}

void ScriptedPrompter::showMessageBox(const MessageBoxPars& pars) {
    // Recorded before the press, so a prompt that the pressed button leads to comes later in the
    // list.
    _prompts.push_back({"box", QString::fromStdString(pars.title), QString::fromStdString(pars.text)});
    _boxes.push_back(pars);
    PressScriptedButton(pars, _presses);
}

int ScriptedPrompter::runModal(QDialog& dialog) {
    _prompts.push_back({"dialog", dialog.objectName(), dialog.windowTitle()});
    if (_dialogs.empty()) return QDialog::Rejected;
    DialogAnswer answer = std::move(_dialogs.front());
    // Taken off the queue before fill runs, so a second dialog opened from within fill gets the
    // next answer.
    _dialogs.pop_front();
    if (answer.fill) answer.fill(dialog);
    // Set after fill, so the scripted result wins even if fill called accept() or reject(). The
    // dialog's own event loop is not run here.
    dialog.setResult(answer.result);
    return answer.result;
}

LookMetaDataEdit ScriptedPrompter::editLookMetaData(QWidget*, const X01MetaData& metaData, const AppToUI*) {
    _prompts.push_back({"metaData", QString::fromStdString(metaData.uid), QString::fromStdString(metaData.name)});
    if (_metaData.empty()) return LookMetaDataEdit{false, false, metaData, std::nullopt};
    LookMetaDataEdit answer = std::move(_metaData.front());
    _metaData.pop_front();
    return answer;
}

// ---- RecordingDesktop ----

bool RecordingDesktop::openUrl(const QUrl& url) {
    _urls.push_back(url);
    return true;
}

bool RecordingDesktop::revealFolder(const QDir& folder) {
    _folders.push_back(folder.absolutePath());
    return true;
}

bool RecordingDesktop::openLocalFile(const QString& path) {
    _files.push_back(path);
    return true;
}

bool RecordingDesktop::isProcessRunning(const QString& name) {
    _checks.push_back(name);
    return _running;
}

// ---- UiHarness ----

UiHarness::UiHarness(AppHarness::Options options) {
    UiApplication();
    RegisterSearchPathsOnce();
    _app = std::make_unique<AppHarness>(std::move(options));
}

UiHarness::~UiHarness() {
    _app.reset();
    processEvents();  // deferred deletions of the widgets of this test
}

std::unique_ptr<MainWindow> UiHarness::makeMainWindow() {
    // The window gets a pointer obtained from _app, so it must be destroyed before the harness.
    return std::make_unique<MainWindow>(&_app->facade(), nullptr);
}

void UiHarness::processEvents() {
    // processEvents() alone leaves deleteLater() requests pending when no event loop is running,
    // so they are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

std::filesystem::path MakeTransformLookFolder(const std::vector<TransformDoc>& odts,
                                              const std::vector<TransformDoc>& idts) {
    const std::filesystem::path looks = MakeTempDir("transforms") / kLookFolderName;
    const X01LUT identity(3, 17);
    int order = 0;
    auto write = [&](const char* sub, const TransformDoc& t) {
        X01Doc doc;
        doc.uid = t.uid;
        doc.name = t.name;
        doc.lookLUT.value = X01CompressedLUT(identity.entries.cbegin(), identity.entries.cend(),
                                             identity.numDimensions, identity.size, CompressionAlgorithm::LZ4);
        doc.lookLUT.loaded = true;
        // Made per document, so an empty list leaves its subfolder out.
        std::filesystem::create_directories(looks / sub);
        // File names keep the given order in the folder listing.
        char prefix[16];
        // The counter runs on from ODT to IDT, and zero padding makes text order match number
        // order: 002_ sorts before 010_. This holds up to 999_.
        std::snprintf(prefix, sizeof prefix, "%03d_", order++);
        doc.exportToFile(looks / sub / (std::string(prefix) + t.uid + X01_EXTENSION));
    };
    for (const TransformDoc& t : odts) write("ODT", t);
    for (const TransformDoc& t : idts) write("IDT", t);
    return looks;
}

bool UiHarness::waitFor(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(done, timeoutMs);
}

QString SaveScreenshot(QWidget& widget, const QString& name) {
    const char* dir = std::getenv("VXAI_UI_SCREENSHOT_DIR");
    const QString folder = dir && *dir ? QString::fromUtf8(dir)
                                       : QString::fromStdString(OutputDir("ui-offscreen").string());
    const QString path = folder + "/" + name + ".png";
    // save() does not create a missing folder, and a failed write gives an empty string.
    return widget.grab().save(path, "PNG") ? path : QString();
}

}  // namespace vxai::testing
