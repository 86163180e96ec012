// The Qt prompter's message box with buttons of its own: Escape answers
// "Cancel" where there is one, else "No", else "Continue", and only that
// callback runs; in a Yes/No question Return answers No as well (Return
// pressed by habit on "Delete Clip" deletes nothing); a box with neither
// keeps Escape from answering anything.

#include "UiHarness.h"  // the UI harness (the build links it by this line)

#include "app-context/context/MessageBox.h"
#include "ui/widgets/Prompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>

namespace {

// Presses `key` in the modal box once it is up, again while that box stays;
// after `tries` presses that did not end it, ends it without answering, so
// that a box that ignores the key fails the test instead of hanging it. A
// later box is never pressed.
void PressInTheBox(Qt::Key key, int tries, bool started = false, QPointer<QMessageBox> pressed = {}) {
    QTimer::singleShot(50, [key, tries, started, pressed] {
        QMessageBox* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* shown = qobject_cast<QMessageBox*>(w); shown && shown->isVisible()) box = shown;
        }
        if (started && (!pressed || pressed != box)) return;  // the box pressed has ended
        if (!box) {
            PressInTheBox(key, tries);
            return;
        }
        if (tries == 0) {
            box->done(QDialog::Rejected);
            return;
        }
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
        PressInTheBox(key, tries - 1, true, box);
    });
}

TEST(PrompterMessageBoxTest, EscapeAnswersCancelAndReturnAnswersNo) {
    vxai::testing::UiHarness ui;
    struct Case {
        std::vector<std::string> labels;
        std::vector<int> expected;  // calls per button after Escape (and after Return)
        bool returnToo = false;     // Return gives the same answer
    };
    const std::vector<Case> cases{
        {{"Save", "Discard", "Cancel"}, {0, 0, 1}},
        {{"Cancel", "Overwrite"}, {1, 0}},
        {{"Continue", "More Info", "Send Report"}, {1, 0, 0}},
        {{"Continue", "Cancel"}, {0, 1}},
        {{"Yes", "No"}, {0, 1}, true},
        {{"Run Installer", "Help"}, {0, 0}},
    };
    // Inside the application's own event loop, as in the program (a loop
    // that an earlier test ended would end the box's loop at once).
    QTimer::singleShot(0, [&cases] {
        for (const Case& c : cases) {
            for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
                if (key == Qt::Key_Return && !c.returnToo) continue;
                std::vector<int> calls(c.labels.size(), 0);
                std::vector<vxai::MessageBoxButton> buttons;
                for (std::size_t i = 0; i < c.labels.size(); ++i)
                    buttons.push_back({c.labels[i], [&calls, i] { ++calls[i]; }});
                vxai::MessageBoxPars pars{"Do you want to save your changes?", "There are unsaved changes.", 4, 1,
                                          buttons};
                vxai::QtPrompter prompter;
                PressInTheBox(key, 20);
                prompter.showMessageBox(pars);
                EXPECT_EQ(calls, c.expected) << c.labels.front() << (key == Qt::Key_Return ? " Return" : " Escape");
            }
        }
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
}

}  // namespace
