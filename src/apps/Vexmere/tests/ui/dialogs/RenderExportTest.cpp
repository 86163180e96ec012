// The render dialog through ExportRenderMovie: what it opens on for stored
// settings, what "Render" posts to the import/export system, the colour-space
// presets, and that closing it posts nothing.

#include "DialogFixture.h"
#include "UiHarness.h"

#include "app-context/facade/AppToUI.h"
#include "app-context/prefs/Preferences.h"
#include "app-context/render/ImportExportEvents.h"
#include "ui/widgets/ApplicationPaths.h"
#include "ui/dialogs/RenderExportPopup.h"
#include "ui/shell/UIActions.h"
#include "ui/widgets/UITools.h"

#include "Core/LUTCache.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

using namespace vxai;
using namespace vxai::testing;
namespace ua = vxai::uiactions;
namespace fs = std::filesystem;

namespace {

// Opens the render dialog through its real opener and compares what it shows with what it posts.
// The run helper stores the last-used settings, arms the prompter with a function that works the
// dialog, calls the opener and returns the settings of the posted render messages. The dialog is
// answered with Rejected throughout, so a message can come only from work done inside it, such as
// a click on Render. Stored numbers and ids are followed from the preferences to the checked
// buttons and back into the message.
class RenderExport : public ::testing::Test {
protected:
    // The transforms are listed out of name order so that the sorting of the combo box can be
    // seen. None is called "REC709A", which leaves that preset without a match.
    RenderExport()
        : ui(WithGpu(MakeLookFolder({{"ODT", "ODT-Z", "Zeta", X01LUT(3, 2)},
                                     {"ODT", kDefaultODTUID, "Rec.709 default", X01LUT(3, 2)},
                                     {"ODT", "ODT-S", "sRGB", X01LUT(3, 2)},
                                     {"ODT", "ODT-R", "REC709", X01LUT(3, 2)}}))) {}
    void SetUp() override {
        window = ui.makeMainWindow();
        ui.app().drainBus();
    }
    // Opens the dialog with `stored` as the last settings; `act` works it (its result is ignored).
    std::vector<ExportRenderSettings> run(std::optional<ExportRenderSettings> stored,
                                          std::function<void(RenderExportPopup&)> act) {
        // Must be set before the opener runs, since the dialog takes its starting state from these
        // preferences. An empty optional stands for a user who has not rendered yet.
        ui.app().facade().getPreferences().exportRenderSettings = stored;
        PostedMessages posted(ui.app());
        // Casting to a reference throws if some other dialog comes up, so a wrong dialog cannot
        // pass unnoticed.
        ui.prompter().answerDialog(QDialog::Rejected, [act](QDialog& d) { act(dynamic_cast<RenderExportPopup&>(d)); });
        ua::ExportRenderMovie();
        for (Target t : posted.targetsOf<uievent::ExportRenderMovies>()) EXPECT_EQ(t, Target_ImportExport);
        std::vector<ExportRenderSettings> out;
        for (const auto& m : posted.of<uievent::ExportRenderMovies>()) out.push_back(m.settings);
        // The recorder's total equals the render messages alone, which means the dialog posted
        // nothing of another type.
        EXPECT_EQ(posted.size(), out.size());
        return out;
    }
    static void clickRender(RenderExportPopup& p) { p.control<QToolButton>("_renderToolButton")->click(); }
    // A missing button is reported by name and counts as unchecked, so a renamed control fails the
    // test instead of crashing it.
    static bool checked(RenderExportPopup& p, const char* name) {
        auto* b = p.control<QAbstractButton>(name);
        EXPECT_TRUE(b) << name;
        return b && b->isChecked();
    }

    UiHarness ui;
    std::unique_ptr<MainWindow> window;
};

TEST_F(RenderExport, EmptyPreferencesPostTheDefaultsOnce) {
    const auto posted = run(std::nullopt, [](RenderExportPopup& p) {
        EXPECT_TRUE(checked(p, "_nameOriginalRadioButton"));
        EXPECT_TRUE(checked(p, "_codecH264ToolButton"));
        EXPECT_TRUE(checked(p, "_rangeTimelineAsOnClipRadioButton"));
        EXPECT_TRUE(checked(p, "_resolutionNativeToolButton"));
        EXPECT_TRUE(checked(p, "_colorSpaceCustomRadioButton"));  // "Rec.709 default" is none of the presets
        auto* folder = p.control<QLineEdit>("_outputDirectoryLineEdit");
        // The tool tip repeats the folder, which may be longer than the field can show.
        EXPECT_EQ(folder->toolTip(), folder->text());
        clickRender(p);
    });
    ASSERT_EQ(posted.size(), 1u);
    const ExportRenderSettings& s = posted[0];
    EXPECT_EQ(s.path, QStringToStdPath(DirAsString(GetDocumentFolder(), true)));
    // The affix is present but empty, which is not the same as an unset optional. The colour space
    // is posted as the transform's id, not its display name.
    EXPECT_EQ(s.affix, std::optional<std::string>(""));
    EXPECT_EQ(s.colorspace, std::optional<std::string>(kDefaultODTUID));
    // These numbers match the buttons checked above: format 0 is H264, resolution 0 is native and
    // selection 4 is the timeline range.
    EXPECT_EQ(s.format, 0);
    EXPECT_EQ(s.resolution, 0);
    EXPECT_EQ(s.selection, 4);
}

TEST_F(RenderExport, StoredSettingsShowAndComeBack) {
    // Settings to store, the buttons they should check, and the values that Render should post
    // without further edits.
    struct Case {
        ExportRenderSettings stored;
        std::vector<const char*> checkedButtons;
        int postedFormat, postedResolution, postedSelection;
        std::string postedAffix;
    };
    // Inside this function the variable hides the namespace of the same name.
    ExportRenderSettings vxai;
    vxai.affix = "_vxai";
    vxai.format = 2;
    vxai.resolution = 2;
    vxai.selection = 2;
    ExportRenderSettings custom;
    custom.affix = "_graded";
    custom.format = 1;
    custom.resolution = 1;
    custom.selection = 1;
    custom.path = "/tmp/renders";
    // Format 7 and resolution 9 have no button, while selection 3 is valid and means all shots.
    // The dialog must open with no codec or resolution checked, and Render then posts format 2 and
    // resolution 0.
    ExportRenderSettings outOfRange;
    outOfRange.format = 7;
    outOfRange.resolution = 9;
    outOfRange.selection = 3;
    outOfRange.affix = "";
    const Case cases[] = {
        {vxai, {"_nameAddVxaiRadioButton", "_codecProRes444ToolButton", "_resolutionUHDToolButton",
                "_rangeSceneRadioButton"}, 2, 2, 2, "_vxai"},
        {custom, {"_nameCustomRadioButton", "_codecProRes422HQToolButton", "_resolutionHDToolButton",
                  "_rangeSelectedShotsRadioButton"}, 1, 1, 1, "_graded"},
        {outOfRange, {"_nameOriginalRadioButton", "_rangeAllShotsRadioButton"}, 2, 0, 3, ""},
    };
    for (const Case& c : cases) {
        const auto posted = run(c.stored, [&](RenderExportPopup& p) {
            for (const char* name : c.checkedButtons) EXPECT_TRUE(checked(p, name)) << name;
            // Format 7 marks the out-of-range case, the one in which both button groups must be
            // wholly unchecked.
            if (c.stored.format == 7) {
                for (const char* name : {"_codecH264ToolButton", "_codecProRes422HQToolButton", "_codecProRes444ToolButton",
                                         "_resolutionHDToolButton", "_resolutionUHDToolButton",
                                         "_resolutionNativeToolButton"})
                    EXPECT_FALSE(checked(p, name)) << name;
            }
            const auto* affix = p.control<QLineEdit>("_customNameAffixLineEdit");
            // The field can be edited only for a custom affix. An empty affix and "_vxai" have
            // radio buttons of their own, so "_graded" is the one that enables it.
            EXPECT_EQ(affix->isEnabled(), c.stored.affix == std::optional<std::string>("_graded"));
            clickRender(p);
        });
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].format, c.postedFormat);
        EXPECT_EQ(posted[0].resolution, c.postedResolution);
        EXPECT_EQ(posted[0].selection, c.postedSelection);
        EXPECT_EQ(posted[0].affix, std::optional<std::string>(c.postedAffix));
        // Just one case stores a folder; the others fall back to the default, which the previous
        // test covers.
        if (c.stored.path) {
            EXPECT_EQ(posted[0].path, c.stored.path);
        }
    }
}

TEST_F(RenderExport, ColourSpacePresetsAndClosingWithoutRender) {
    const auto posted = run(std::nullopt, [](RenderExportPopup& p) {
        auto* combo = p.control<QComboBox>("_colorSpaceComboBox");
        EXPECT_EQ(combo->count(), 4);
        EXPECT_EQ(combo->itemText(0), "REC709");  // sorted by name
        // The library has no "REC709A": its button cannot be chosen.
        EXPECT_FALSE(p.control<QRadioButton>("_colorSpaceREC709ARadioButton")->isEnabled());
        // A preset selects its transform in the combo box and locks the box; Custom unlocks it
        // again.
        p.control<QRadioButton>("_colorSpaceSRGBRadioButton")->click();
        EXPECT_EQ(combo->currentText(), "sRGB");
        EXPECT_FALSE(combo->isEnabled());
        p.control<QRadioButton>("_colorSpaceCustomRadioButton")->click();
        EXPECT_TRUE(combo->isEnabled());
        // Works in the other direction: picking a transform that has a preset checks that preset's
        // button, and the box is locked once more.
        combo->setCurrentIndex(combo->findText("REC709"));
        EXPECT_TRUE(p.control<QRadioButton>("_colorSpaceREC709RadioButton")->isChecked());
        EXPECT_FALSE(combo->isEnabled());
        p.close();
    });
    EXPECT_TRUE(posted.empty());

    // The folder chooser: a cancelled one keeps the folder, a chosen one replaces it.
    const auto chosen = run(std::nullopt, [this](RenderExportPopup& p) {
        auto* folder = p.control<QLineEdit>("_outputDirectoryLineEdit");
        const QString before = folder->text();
        // No file answer has been queued for this click, so the chooser counts as cancelled. The
        // second click gets one.
        p.control<QToolButton>("_setOutputDirectoryToolButton")->click();
        EXPECT_EQ(folder->text(), before);
        ui.prompter().answerFile("/tmp/elsewhere");
        p.control<QToolButton>("_setOutputDirectoryToolButton")->click();
        EXPECT_EQ(folder->text(), "/tmp/elsewhere");
        EXPECT_EQ(folder->toolTip(), "/tmp/elsewhere");
        p.control<QRadioButton>("_colorSpaceSRGBRadioButton")->click();
        clickRender(p);
    });
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].path, fs::path("/tmp/elsewhere"));
    // The preset named sRGB is posted as "ODT-S", the id that the look folder gave it.
    EXPECT_EQ(chosen[0].colorspace, std::optional<std::string>("ODT-S"));
}

TEST_F(RenderExport, AFolderTypedIntoTheFieldIsTheRendersFolder) {
    const auto typed = run(std::nullopt, [](RenderExportPopup& p) {
        auto* folder = p.control<QLineEdit>("_outputDirectoryLineEdit");
        folder->setFocus();
        // Ctrl+A selects the default folder, so the typed text replaces it instead of being added
        // to it.
        QTest::keyClick(folder, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(folder, " /tmp/typed here ");
        EXPECT_EQ(folder->text(), " /tmp/typed here ");
        EXPECT_EQ(folder->toolTip(), folder->text());
        // No Enter is pressed and click() does not move the focus, so the field has not emitted
        // editingFinished; the typed folder has to count all the same. Only the outer spaces go,
        // and the one inside "typed here" stays.
        clickRender(p);
    });
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0].path, fs::path("/tmp/typed here"));  // the spaces around it dropped
}

}  // namespace
