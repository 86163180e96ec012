// The Qt prompter's message box with buttons of its own: Escape answers
// "Cancel" where there is one, else "Continue", and only that callback runs;
// a box with neither keeps Escape from answering anything.

#include "UiHarness.h"  // the UI harness (the build links it by this line)

#include "app-context/context/MessageBox.h"
#include "ui/widgets/Prompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>

namespace {

// Presses Escape in the modal box once it is up; after `tries` presses that
// did not end it, ends it without answering, so that a box that ignores Escape fails the test
// instead of hanging it.
void EscapeTheBox(int tries) {
    QTimer::singleShot(50, [tries] {
        QMessageBox* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* shown = qobject_cast<QMessageBox*>(w); shown && shown->isVisible()) box = shown;
        }
        if (!box) {
            EscapeTheBox(tries);
            return;
        }
        if (tries == 0) {
            box->done(QDialog::Rejected);
            return;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
        EscapeTheBox(tries - 1);
    });
}

TEST(PrompterMessageBoxTest, EscapeAnswersCancelAndNothingElse) {
    vxai::testing::UiHarness ui;
    struct Case {
        std::vector<std::string> labels;
        std::vector<int> expected;  // calls per button after Escape
    };
    const std::vector<Case> cases{
        {{"Save", "Discard", "Cancel"}, {0, 0, 1}},
        {{"Cancel", "Overwrite"}, {1, 0}},
        {{"Continue", "More Info", "Send Report"}, {1, 0, 0}},
        {{"Continue", "Cancel"}, {0, 1}},
        {{"Run Installer", "Help"}, {0, 0}},
    };
    // Inside the application's own event loop, as in the program (a loop
    // that an earlier test ended would end the box's loop at once).
    QTimer::singleShot(0, [&cases] {
        for (const Case& c : cases) {
            std::vector<int> calls(c.labels.size(), 0);
            std::vector<vxai::MessageBoxButton> buttons;
            for (std::size_t i = 0; i < c.labels.size(); ++i)
                buttons.push_back({c.labels[i], [&calls, i] { ++calls[i]; }});
            vxai::MessageBoxPars pars{"Do you want to save your changes?", "There are unsaved changes.", 4, 1,
                                      buttons};
            vxai::QtPrompter prompter;
            EscapeTheBox(20);
            prompter.showMessageBox(pars);
            EXPECT_EQ(calls, c.expected) << c.labels.front();
        }
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
}

}  // namespace
