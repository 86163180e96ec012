// The progress popup driven by the real general controller through the main
// window, and the About dialog over its version file.

#include "UiHarness.h"

#include "app-context/context/LongRunningProcess.h"
#include "ui/dialogs/AboutPopup.h"
#include "ui/dialogs/LongRunningProgressPopup.h"

#include "VxaiTesting/TestEnvironment.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <fstream>

using namespace vxai::testing;

namespace {

// Drives the progress popup from two sides and then the About dialog. In the fixture tests a
// LongRunningProcess announces itself, its progress and its end over the bus, and the main window
// creates, updates or drops its popup when the bus is drained, so a drain comes between an action
// and its check. The plain popup test builds the widget from a hand-made spawn notice and looks at
// the notices it posts back. The About tests compare label texts with those expected for a given
// version file.
AppHarness::Options RealGeneral() {
    AppHarness::Options options;
    options.realGeneral = true;
    return options;
}

// The window is declared after the harness, so it is destroyed first, while the application it was
// made from still exists.
class Progress : public ::testing::Test {
protected:
    Progress() : ui(RealGeneral()) {}
    void SetUp() override {
        window = ui.makeMainWindow();
        ui.app().drainBus();
    }
    // Asks the window afresh at each call, so it turns null as soon as the window lets go of the
    // popup, even if the widget itself still awaits deletion.
    vxai::LongRunningProgressPopup* popup() { return window->progressPopup(); }

    UiHarness ui;
    std::unique_ptr<vxai::MainWindow> window;
};

TEST_F(Progress, CancelStopsOnlyItsOwnTaskAndThePopupStaysUntilThatTaskEnds) {
    auto first = std::make_unique<vxai::LongRunningProcess>("First", true, "Progress:");
    auto second = std::make_unique<vxai::LongRunningProcess>("AI Match", true, "Progress:");
    ui.app().drainBus();
    // A QPointer clears itself when its widget is deleted, which lets the end of the test check
    // the deletion without touching a dangling pointer.
    QPointer<vxai::LongRunningProgressPopup> shown = popup();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->processId(), second->id());
    EXPECT_EQ(shown->windowTitle(), "AI Match");
    EXPECT_EQ(shown->labelText(), "Progress:");
    EXPECT_TRUE(shown->isVisible());

    // 0.125 is 12.5 percent and exact in a float, so the expected 13 pins rounding to nearest;
    // truncation would give 12.
    second->update(0.125f);
    ui.app().drainBus();
    EXPECT_EQ(shown->progress(), 13);
    EXPECT_EQ(shown->progressBar()->text(), "13%");
    SaveScreenshot(*shown, "progress");

    // The click is a request to the task. It arrives with the drain, and the popup must outlive it
    // because the task object still exists.
    shown->cancelButton()->click();
    ui.app().drainBus();
    UiHarness::processEvents();
    EXPECT_TRUE(second->stopRequested());
    EXPECT_FALSE(first->stopRequested());
    ASSERT_EQ(popup(), shown.data());
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(shown->cancelButton()->isEnabled());

    // The other task's end leaves this popup alone.
    first.reset();
    ui.app().drainBus();
    EXPECT_EQ(popup(), shown.data());

    // Destroying the task object is what ends it. The window forgets the popup during the drain;
    // the widget is checked only after Qt events have run, which covers a deferred deletion.
    second.reset();
    ui.app().drainBus();
    EXPECT_EQ(popup(), nullptr);
    UiHarness::processEvents();
    EXPECT_FALSE(shown);
}

TEST_F(Progress, EscapeAndTheCloseControlAskToCancelWithoutHidingThePopup) {
    auto task = std::make_unique<vxai::LongRunningProcess>("Publishing Project", true, "Progress:");
    ui.app().drainBus();
    QPointer<vxai::LongRunningProgressPopup> shown = popup();
    ASSERT_TRUE(shown);
    QTest::keyClick(shown.data(), Qt::Key_Escape);
    ui.app().drainBus();
    EXPECT_TRUE(task->stopRequested());
    EXPECT_TRUE(shown->isVisible());
    // QWidget::close() returns false when the close event was refused, so the popup has to stay
    // both visible and registered with the window.
    EXPECT_FALSE(shown->close());  // the window's close control
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(popup(), shown.data());
    task.reset();
    ui.app().drainBus();
    EXPECT_EQ(popup(), nullptr);
}

// Builds the notice without a task behind it. The fixed id 42 is what the posted notices are later
// matched against.
vxai::msg::SpawnLongRunningProcess Spawn(bool cancellable, bool indeterminate) {
    vxai::msg::SpawnLongRunningProcess spawn;
    spawn.title = "Title";
    spawn.text = "Text";
    spawn.cancellable = cancellable;
    spawn.indeterminate = indeterminate;
    spawn.processId = 42;
    return spawn;
}

TEST(ProgressPopup, FollowsItsSpawnNotice) {
    UiHarness ui;
    PostedMessages posted(ui.app());
    {
        // Not cancellable: no Cancel, and Escape neither posts nor hides.
        vxai::LongRunningProgressPopup popup(Spawn(false, false), nullptr);
        popup.show();
        EXPECT_TRUE(popup.cancelButton()->isHidden());
        EXPECT_FALSE(popup.cancelButton()->isEnabled());
        QTest::keyClick(&popup, Qt::Key_Escape);
        EXPECT_TRUE(popup.isVisible());
        EXPECT_EQ(popup.progressBar()->minimum(), 0);
        EXPECT_EQ(popup.progressBar()->maximum(), 100);
        popup.updateProgress(40);
        EXPECT_EQ(popup.progress(), 40);
        EXPECT_EQ(popup.size(), QSize(350, 128));
        EXPECT_EQ(popup.windowModality(), Qt::ApplicationModal);
        // Cancelling can be switched on after the popup was built, and the hidden button then
        // comes back.
        popup.setCancellable(true);
        EXPECT_FALSE(popup.cancelButton()->isHidden());
    }
    ui.app().drainBus();
    EXPECT_TRUE(posted.of<vxai::msg::UpdateLongRunningProcess>().empty());
    {
        // Indeterminate: Qt's busy bar, which progress notices leave alone.
        vxai::LongRunningProgressPopup popup(Spawn(true, true), nullptr);
        EXPECT_EQ(popup.progressBar()->minimum(), 0);
        EXPECT_EQ(popup.progressBar()->maximum(), 0);
        // The value is read first instead of being assumed, since a bar in the 0 to 0 range has no
        // meaningful position to expect.
        const int before = popup.progress();
        popup.updateProgress(50);
        EXPECT_EQ(popup.progress(), before);
        // The order matters to the checks below: complete() gives the first notice, kind 2, and
        // cancel() the second, kind 1. The ignored updateProgress(50) must not add a third.
        popup.complete();
        popup.cancel();
    }
    ui.app().drainBus();
    const auto notices = posted.of<vxai::msg::UpdateLongRunningProcess>();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].kind, 2);
    EXPECT_EQ(notices[1].kind, 1);
    for (const auto& n : notices) EXPECT_EQ(n.processId, 42u);
    for (vxai::Target t : posted.targetsOf<vxai::msg::UpdateLongRunningProcess>()) EXPECT_EQ(t, vxai::Target_App);
}

// One version file and the label texts expected from it. The name doubles as the file's name and
// as the trace shown on failure.
struct AboutCase {
    const char* name;
    const char* content;  // null: no file
    const char* title;
    const char* build;
    const char* date;
};

TEST(About, ShowsTheVersionFileOrEmptyLabels) {
    UiHarness ui;
    const std::filesystem::path dir = MakeTempDir("about");
    // A value counts only if it is a string: "Build":"7" gives "Build: 7", while the number 7
    // leaves the label empty, without its prefix, and the title from the same file still shows.
    // Text that fails to parse yields nothing at all, even for a key that came before the break.
    const AboutCase cases[] = {
        {"three strings", R"({"AppName":"X","Build":"7","Date":"d","Other":1})", "X", "Build: 7", "Date: d"},
        {"missing file", nullptr, "", "", ""},
        {"not JSON", "{\"AppName\": \"X\",", "", "", ""},
        {"an array", "[\"X\"]", "", "", ""},
        {"numbers and a missing key", R"({"AppName":"X","Build":7})", "X", "", ""},
        {"empty file", "", "", "", ""},
    };
    for (const AboutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = dir / (std::string(c.name) + ".json");
        // A null content writes no file, whereas "" creates an empty one. The temporary stream
        // closes at the end of the statement, so the text is on disk before the dialog reads it.
        if (c.content) std::ofstream(file) << c.content;
        vxai::AboutPopup about(nullptr);
        // The constructor has already filled the labels, as the next test relies on, so the rows
        // with empty texts also show that loading clears what was there.
        about.initializeFrom(file);
        EXPECT_EQ(about.form()._title->text(), c.title);
        EXPECT_EQ(about.form()._buildVersion->text(), c.build);
        EXPECT_EQ(about.form()._buildDate->text(), c.date);
        EXPECT_EQ(about.windowTitle(), "About Vexmere Ai");
        EXPECT_EQ(about.size(), QSize(500, 260));
    }
}

// No initializeFrom here: the constructor alone must find the file. Only the prefixes of build and
// date are compared, so a new build does not break the test.
TEST(About, ReadsTheShippedVersionFileAndShowsTheLogo) {
    UiHarness ui;
    vxai::AboutPopup about(nullptr);
    EXPECT_EQ(about.form()._title->text(), "Vexmere Ai");
    EXPECT_TRUE(about.form()._buildVersion->text().startsWith("Build: "));
    EXPECT_TRUE(about.form()._buildDate->text().startsWith("Date: "));
    // The path names a Qt resource; the image is null if it is not compiled in or cannot be
    // decoded.
    EXPECT_FALSE(QImage(":/assets/Png/logo.png").isNull());
    SaveScreenshot(about, "about");
}

}  // namespace
