// The status bar: its row of fields, the facade's field channel and its
// refusals, and the default input transform that the general controller shows.

#include "UiHarness.h"

#include "app-context/events/ProjectEvents.h"
#include "app-context/prefs/Preferences.h"
#include "ui/shell/Statusbar.h"
#include "ui/shell/HeadlessShell.h"

#include "Core/LUTCache.h"
#include "VxaiTesting/TestHelpers.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

using namespace vxai::testing;
using vxai::Statusbar;
using vxai::StatusbarField;

namespace {

// Returns the texts in field order, so one list comparison checks the written field and also that
// its neighbours were left alone.
QStringList Texts(const Statusbar& bar) {
    QStringList texts;
    for (const QLabel* label : bar.labels()) texts << label->text();
    return texts;
}

TEST(StatusbarTest, FiveFixedFieldsWithSeparatorsPackedToTheLeft) {
    UiApplication();
    Statusbar bar;
    // Lets show() run the layout without a window appearing on the screen; the positions and
    // widths below exist only once the layout has run.
    bar.setAttribute(Qt::WA_DontShowOnScreen);
    // The five fields add up to 1600, so 1800 leaves spare width that a stretching layout would
    // hand out and the checks below would notice.
    bar.resize(1800, 32);
    bar.show();
    const int widths[] = {200, 400, 400, 300, 300};
    ASSERT_EQ(bar.labels().size(), 5u);
    auto* row = qobject_cast<QHBoxLayout*>(bar.layout());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->spacing(), 0);
    EXPECT_EQ(row->contentsMargins(), QMargins(0, 0, 0, 0));
    ASSERT_EQ(row->count(), 9);  // label, separator, ..., label
    // Running sum of the widths so far: the first separator must start at 200, and the second
    // label at 200 plus that separator's width.
    int x = 0;
    for (int i = 0; i < row->count(); ++i) {
        QWidget* item = row->itemAt(i)->widget();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->x(), x) << i;  // packed from the left, nothing stretched
        x += item->width();
        // Even layout positions hold labels and odd ones separators, so position 4 is label 2 with
        // width 400.
        if (i % 2 == 0) {
            const QLabel* label = bar.labels()[static_cast<std::size_t>(i / 2)];
            EXPECT_EQ(item, label);
            EXPECT_EQ(label->minimumWidth(), widths[i / 2]);
            EXPECT_EQ(label->maximumWidth(), widths[i / 2]);
            EXPECT_EQ(label->width(), widths[i / 2]);
            EXPECT_EQ(label->styleSheet(), "padding-left: 3px; font-family: Arial; font-size: 11; color: white;");
            EXPECT_TRUE(label->text().isEmpty());
        } else {
            auto* separator = qobject_cast<QFrame*>(item);
            ASSERT_NE(separator, nullptr);
            EXPECT_EQ(separator->frameShape(), QFrame::VLine);
            EXPECT_EQ(separator->frameShadow(), QFrame::Raised);
            EXPECT_EQ(separator->styleSheet(), "color: rgb(36,30,27);");
        }
    }
}

TEST(StatusbarTest, TheFieldChannelWritesTextsAndRefusesOtherIndexes) {
    UiHarness ui;
    auto window = ui.makeMainWindow();
    Statusbar& bar = *window->form()._mainStatusbar;
    EXPECT_EQ(bar.height(), 32);
    EXPECT_EQ(Texts(bar), QStringList({"", "", "", "", ""}));
    const vxai::AppToUI& f = ui.app().facade();
    f.statusBarFieldFn(StatusbarField(0), "Ready");
    f.statusBarFieldFn(StatusbarField(4), "Grün — 色");
    EXPECT_EQ(Texts(bar), QStringList({"Ready", "", "", "", QString::fromUtf8("Grün — 色")}));
    f.statusBarFieldFn(StatusbarField(0), "Again");
    f.statusBarFieldFn(StatusbarField(4), "");
    EXPECT_EQ(Texts(bar), QStringList({"Again", "", "", "", ""}));
    // One past the last field and one below the first. The capture is made anew in each pass, so
    // the count of 1 belongs to that index alone.
    for (int index : {5, -1}) {
        LogCapture capture;
        f.statusBarFieldFn(StatusbarField(index), "lost");
        EXPECT_EQ(capture.count("warning: Statusbar,  index out of bounds!"), 1) << index;
    }
    // The refused text "lost" must not have landed in a neighbouring field.
    EXPECT_EQ(Texts(bar), QStringList({"Again", "", "", "", ""}));
    // The bar does not hold a narrow window wider than the fields.
    EXPECT_LT(window->minimumSizeHint().width(), 1600);
    // The facade belongs to the harness and outlives the window, so the channel has to be unbound
    // when the window goes, or a later write would reach a destroyed bar.
    window.reset();
    EXPECT_FALSE(f.statusBarFieldFn.isBound());
}

TEST(StatusbarTest, TheGeneralControllerShowsTheAutomaticDefaultIdt) {
    AppHarness::Options options;
    options.realGeneral = true;
    UiHarness ui(options);
    auto window = ui.makeMainWindow();
    std::vector<std::unique_ptr<vxai::Subscription>> standIns;
    vxai::BindHeadlessStandIns(ui.app().facade(), standIns);
    ui.app().context().getPreferences().settings.displayColorPage.defaultIDT = vxai::kAutoIDTUUID;
    ui.app().general().UpdateStatusBar();
    EXPECT_EQ(window->form()._mainStatusbar->labels()[1]->text(), "Default IDT: Automatically Detect");
    // Any part of the application may write a field by message.
    vxai::SendToAppAsync(vxai::Message{vxai::Target_App, vxai::uievent::UpdateStatusBar{StatusbarField(2), "Synced"}},
                         0);
    // The message was sent asynchronously, so the bus has to be drained before the label can show
    // it.
    ui.app().drainBus();
    EXPECT_EQ(window->form()._mainStatusbar->labels()[2]->text(), "Synced");
    standIns.clear();
}

}  // namespace
