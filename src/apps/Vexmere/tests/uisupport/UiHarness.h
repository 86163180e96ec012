#pragma once
// The test harness of the desktop application's widgets, over the core's
// AppHarness (real AppToUI, UIState and ProjectState; FakeSystems record every
// message a widget posts). Every UI test builds on it.
//
//   #include "UiHarness.h"
//   using namespace vxai::testing;
//
//   UiHarness ui;                                  // offscreen QApplication, private folders, search paths
//   auto window = ui.makeMainWindow();             // the real MainWindow over ui.app().facade()
//   ui.app().drainBus();                           // delivers what the window posted
//   ui.prompter().answerFile("/tmp/x.vx_ai");      // the next file panel's answer
//   EXPECT_EQ(ui.desktop().revealedFolders().size(), 1u);
//
// What it holds:
// - UiApplication(): one offscreen QApplication per test program (the
//   platform is forced to "offscreen", or to $VXAI_UI_TEST_PLATFORM when a
//   real-window test sets it; the Fusion style and dark palette of
//   the program), made on first use. The folders are vxai_testing's private ones.
// - The process's named search paths, registered once per program as the
//   program registers them (the shared look folder is made when missing).
// - ScriptedPrompter: stands in for every modal window (ui/widgets/Prompter.h). File
//   panels and questions answer from queues (cancel / the default button
//   when empty); message boxes are recorded and press a scripted button by
//   label (or the first); modal dialogs get a scripted result, after an
//   optional function that fills them in. Every prompt is recorded in order.
// - RecordingDesktop: stands in for the desktop (ui/widgets/DesktopOps.h): records
//   URLs, revealed folders and opened files, and answers process checks.
// - UiHarness installs both for its lifetime.
// - SaveScreenshot(widget, name): a PNG of widget.grab() into
//   $VXAI_UI_SCREENSHOT_DIR, else the build's test-output/ui-offscreen folder.
// - MakeTransformLookFolder: a look folder of output and input transforms.

#include "AppHarness.h"

#include "ui/widgets/DesktopOps.h"
#include "ui/shell/MainWindow.h"
#include "ui/widgets/Prompter.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QtTest/QSignalSpy>  // every UI test watches signals
#include <QString>
#include <QStringList>
#include <QUrl>

#include <any>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vxai::testing {

QApplication& UiApplication();

class ScriptedPrompter final : public Prompter {
public:
    struct Prompt {
        std::string kind;  // "openFile", "openFiles", "saveFile", "folder", "question", "box", "dialog", "metaData"
        QString caption;   // the panel's caption, the box's title or the dialog's object name
        QString text;      // the start folder, the question's or box's text
    };

    void answerFile(QString path) { _files.push_back(QStringList{std::move(path)}); }
    void answerFiles(QStringList paths) { _files.push_back(std::move(paths)); }
    void answerQuestion(QMessageBox::StandardButton button) { _questions.push_back(button); }
    void pressButton(std::string label) { _presses.push_back(std::move(label)); }
    void answerDialog(int result, std::function<void(QDialog&)> fill = nullptr) {
        _dialogs.push_back({result, std::move(fill)});
    }

    // The metadata editor's next answer; without one it reports nothing changed.
    void answerMetaData(LookMetaDataEdit edit) { _metaData.push_back(std::move(edit)); }

    const std::vector<Prompt>& prompts() const { return _prompts; }
    const std::vector<MessageBoxPars>& boxes() const { return _boxes; }
    void clear() {
        _prompts.clear();
        _boxes.clear();
    }

    QString openFileName(QWidget*, const QString& caption, const QString& folder, const QString& filter) override;
    QStringList openFileNames(QWidget*, const QString& caption, const QString& folder,
                              const QString& filter) override;
    QString saveFileName(QWidget*, const QString& caption, const QString& folder, const QString& filter) override;
    QString existingFolder(QWidget*, const QString& caption, const QString& folder) override;
    QMessageBox::StandardButton question(QWidget*, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override;
    void showMessageBox(const MessageBoxPars& pars) override;
    int runModal(QDialog& dialog) override;
    LookMetaDataEdit editLookMetaData(QWidget*, const X01MetaData& metaData, const AppToUI*) override;

private:
    QStringList nextFiles();

    struct DialogAnswer {
        int result;
        std::function<void(QDialog&)> fill;
    };
    std::vector<Prompt> _prompts;
    std::vector<MessageBoxPars> _boxes;
    std::deque<QStringList> _files;
    std::deque<QMessageBox::StandardButton> _questions;
    std::deque<std::string> _presses;
    std::deque<DialogAnswer> _dialogs;
    std::deque<LookMetaDataEdit> _metaData;
};

class RecordingDesktop final : public DesktopOps {
public:
    bool openUrl(const QUrl& url) override;
    bool revealFolder(const QDir& folder) override;
    bool openLocalFile(const QString& path) override;
    bool isProcessRunning(const QString& name) override;

    void setProcessRunning(bool running) { _running = running; }
    const std::vector<QUrl>& urls() const { return _urls; }
    const std::vector<QString>& revealedFolders() const { return _folders; }
    const std::vector<QString>& openedFiles() const { return _files; }
    const std::vector<QString>& processChecks() const { return _checks; }

private:
    std::vector<QUrl> _urls;
    std::vector<QString> _folders;
    std::vector<QString> _files;
    std::vector<QString> _checks;
    bool _running = false;
};

class UiHarness {
public:
    UiHarness() : UiHarness(AppHarness::Options{}) {}
    explicit UiHarness(AppHarness::Options options);
    ~UiHarness();

    AppHarness& app() { return *_app; }
    ScriptedPrompter& prompter() { return _prompter; }
    RecordingDesktop& desktop() { return _desktop; }

    // A main window over the harness's facade, as the Qt UI builds it (not shown).
    std::unique_ptr<MainWindow> makeMainWindow();
    // Runs the event loop's pending events (posted events and zero timers included).
    static void processEvents();
    // Runs the event loop until `done` holds or `timeoutMs` have passed; whether it holds.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000);

private:
    ScriptedPrompter _prompter;
    RecordingDesktop _desktop;
    ScopedPrompter _usePrompter{_prompter};
    ScopedDesktopOps _useDesktop{_desktop};
    std::unique_ptr<AppHarness> _app;
};

// A shared look folder that holds only output- and input-transform documents
// (identity LUTs) with these UIDs and names, in this order, for
// AppHarness::Options::lookFolder (with gpu).
struct TransformDoc {
    std::string uid;
    std::string name;
};
std::filesystem::path MakeTransformLookFolder(const std::vector<TransformDoc>& odts,
                                              const std::vector<TransformDoc>& idts);

// Every message sent while it lives (the harness's queue still delivers them).
class PostedMessages {
public:
    explicit PostedMessages(AppHarness& app) {
        app.onSend([this](const Message& m) { _messages.push_back(m); });
    }
    template <typename Payload>
    std::vector<Payload> of() const {
        std::vector<Payload> found;
        for (const Message& m : _messages)
            if (const auto* p = std::any_cast<Payload>(&m.payload)) found.push_back(*p);
        return found;
    }
    template <typename Payload>
    std::vector<Target> targetsOf() const {
        std::vector<Target> found;
        for (const Message& m : _messages)
            if (std::any_cast<Payload>(&m.payload)) found.push_back(m.target);
        return found;
    }
    std::size_t size() const { return _messages.size(); }
    void clear() { _messages.clear(); }

private:
    std::vector<Message> _messages;
};

// Saves widget.grab() as <name>.png in $VXAI_UI_SCREENSHOT_DIR; returns the file, or empty when unset.
QString SaveScreenshot(QWidget& widget, const QString& name);

// How many pixels of a check box's or radio button's indicator (the left
// 16 columns of its picture) differ from the box's ground (its top right
// pixel) by more than 40 grey levels: 0 for an indicator that is not drawn.
int IndicatorInk(QWidget& button);

// Counts the paints of the widgets it watches (an event filter: it outlives
// them, or they stop being watched first).
struct PaintCounter : QObject {
    std::map<const QObject*, int> paints;
    void watch(QObject* widget) {
        paints[widget] = 0;
        widget->installEventFilter(this);
    }
    int of(const QObject* widget) const {
        const auto it = paints.find(widget);
        return it == paints.end() ? 0 : it->second;
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints[watched];
        return false;
    }
};

}  // namespace vxai::testing
