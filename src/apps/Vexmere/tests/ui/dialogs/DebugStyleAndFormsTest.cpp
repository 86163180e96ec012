// The style-debug dialog through DebugShowStyleMenu (only `lutExport` leaves
// it, onto the preferences of the moment it closes, and only it changes in
// the saved preferences file), its image channel and
// placeholders, and the two forms that nothing opens.

#include "DialogFixture.h"
#include "UiHarness.h"

#include "app-context/events/ProjectEvents.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/prefs/Preferences.h"
#include "ui/dialogs/DebugStyleDialog.h"
#include "ui/shell/UIActions.h"

#include "CPUImage/CPUImage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>

using namespace vxai;
using namespace vxai::testing;
namespace ua = vxai::uiactions;

namespace {

// The style-debug dialog is driven in two ways here: through its menu opener, with a scripted
// prompter answering it, and by direct construction on the facade, so that a block ends its life.
// Each fixture builds the harness first, then a main window, and delivers the messages queued by
// then before a test starts. The saving variant adds the real general system and a temporary
// preferences file, so a change travels from the check box through the message bus to disk.
std::filesystem::path StyleLookFolder() {
    // Zeta is written first, so folder order alone would not put Rec709 at the top of the list,
    // where the form test expects it.
    return MakeLookFolder({{"ODT", "ODT-Z", "Zeta", X01LUT(3, 2)}, {"ODT", kDefaultODTUID, "Rec709", X01LUT(3, 2)}});
}

class DebugStyle : public ::testing::Test {
protected:
    DebugStyle() : DebugStyle(WithGpu(StyleLookFolder())) {}
    explicit DebugStyle(AppHarness::Options options) : ui(std::move(options)) {}
    void SetUp() override {
        window = ui.makeMainWindow();
        ui.app().drainBus();
    }
    UiHarness ui;
    // Declared after ui and therefore destroyed before it, while the harness that made the window
    // still exists.
    std::unique_ptr<MainWindow> window;
};

// Over the real general system, which saves the preferences into a file of the test's own.
class DebugStyleSaved : public DebugStyle {
protected:
    DebugStyleSaved() : DebugStyle(WithGpuAndRealGeneral(StyleLookFolder())) {}
    void SetUp() override {
        DebugStyle::SetUp();
        tmp = MakeTempDir("style-prefs");
        Preferences::s_prefPath = tmp / kPreferencesFileName;  // start-up named the program's own
    }
    // The path is static and would outlive the fixture; TearDown runs before ui and window are
    // destroyed, so it is already empty then.
    void TearDown() override { Preferences::s_prefPath.reset(); }
    std::filesystem::path tmp;
};

TEST_F(DebugStyleSaved, OnlyTheLutExportFlagChangesInTheSavedFile) {
    Preferences& prefs = ui.app().facade().getPreferences();
    prefs.lutExport = false;
    ASSERT_TRUE(savePreferences(prefs, Preferences::s_prefPath));
    struct Case {
        int toggles;
        // Also the value lutExport must end with: the flag starts as false, so it has changed
        // exactly when it is true.
        bool posts;
    };
    // The order matters: two clicks bring the flag back to false, so the second case starts from
    // false as well. Reversed, the later case would start from true and the check of the file read
    // while open would fail.
    for (const Case c : {Case{2, false}, Case{1, true}}) {
        PostedMessages posted(ui.app());
        nlohmann::json whileOpen;
        ui.prompter().answerDialog(QDialog::Rejected, [&](QDialog& d) {
            auto& dialog = dynamic_cast<DebugStyleDialog&>(d);
            EXPECT_EQ(d.objectName(), "DebugStyleDialog");
            for (int i = 0; i < c.toggles; ++i) dialog.emitLutsCheckBox()->click();
            // A sync ends while the dialog is open and saves its time.
            ASSERT_TRUE(prefs.update_last_sync(1234 + c.toggles, true));
            whileOpen = SavedPreferencesFile();
        });
        ua::DebugShowStyleMenu();
        // The file is read only after this, since the general system writes it when the message is
        // delivered.
        ui.app().drainBus();
        ASSERT_EQ(posted.of<uievent::PreferencesChanged>().size(), c.posts ? 1u : 0u) << c.toggles;
        nlohmann::json after = SavedPreferencesFile();
        ASSERT_TRUE(whileOpen.is_object() && after.is_object()) << c.toggles;
        EXPECT_EQ(after.at("lastSyncReferences"), 1234 + c.toggles);
        EXPECT_EQ(after.at("lutExport"), c.posts) << c.toggles;
        EXPECT_EQ(whileOpen.at("lutExport"), false) << c.toggles;
        after.erase("lutExport");
        whileOpen.erase("lutExport");
        // With the flag removed, the file written at closing must equal the one read while open,
        // so a stale copy of the sync time would show up here.
        EXPECT_EQ(after, whileOpen) << c.toggles;
    }
}

TEST_F(DebugStyle, ImagesArriveWhileOpenAndNullShowsAPlaceholder) {
    const Preferences prefs;
    EXPECT_FALSE(ui.app().facade().debugStyleImagesFn.isBound());
    {
        DebugStyleDialog dialog(ui.app().facade(), prefs, nullptr);
        dialog.resize(850, 575);
        dialog.show();
        // Lets the layout settle, because the placeholder is compared with the pane's size below.
        UiHarness::processEvents();
        EXPECT_TRUE(ui.app().facade().debugStyleImagesFn.isBound());
        const std::vector<glm::vec3> pixels(64 * 32, glm::vec3(0.5f));
        const auto source = CPUImage::createFromRGBPixels(pixels, glm::ivec2(64, 32));
        // The source image keeps its own 64 x 32 size, while the null one becomes a black picture
        // as large as its pane.
        ui.app().facade().debugStyleImagesFn(source.get(), nullptr);
        EXPECT_EQ(dialog.sourceImage().size(), QSize(64, 32));
        auto* pane = dialog.findChild<QWidget*>("_styleWidget");
        EXPECT_EQ(dialog.styleImage().size(), pane->size());
        EXPECT_EQ(dialog.styleImage().pixelColor(0, 0), QColor(Qt::black));
        const QImage shot = dialog.grab().toImage();
        EXPECT_FALSE(shot.isNull());
        SaveScreenshot(dialog, "DebugStyleDialog");
    }
    EXPECT_FALSE(ui.app().facade().debugStyleImagesFn.isBound());
    const QImage placeholder = MakePlaceHolderImage(window.get());
    EXPECT_EQ(placeholder.format(), QImage::Format_RGB888);
}

TEST_F(DebugStyle, TheTwoFormsBuildAndClose) {
    ExportSettingsPopup popup(0, &ui.app().facade(), nullptr);
    auto* colours = popup.findChild<QComboBox*>("_outputColorComboBox");
    ASSERT_EQ(colours->count(), 2);
    EXPECT_EQ(colours->itemText(0), "Rec709");
    EXPECT_EQ(colours->currentData().toString(), kDefaultODTUID);
    EXPECT_FALSE(popup.selectOdtByUUID("missing", true));
    EXPECT_EQ(popup.findChild<QComboBox*>("_outputFormatComboBox")->currentText(), "h.264");
    // Shown first, so that being hidden afterwards can only come from the click.
    popup.show();
    popup.findChild<QToolButton*>("_renderToolButton")->click();
    EXPECT_FALSE(popup.isVisible());
    SaveScreenshot(popup, "ExportSettingsPopup");

    MediaImportDialog media(nullptr);
    EXPECT_EQ(media.objectName(), "MediaImportDialog");
    EXPECT_EQ(media.findChild<QToolButton*>("toolButton_3")->text(), "Done");
    EXPECT_EQ(media.findChildren<QCheckBox*>().size(), 3);
    SaveScreenshot(media, "MediaImportDialog");
}

}  // namespace
