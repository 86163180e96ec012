// The reference import dialog over a LUT cache of transforms, and the import
// action that turns its record into the import request.

#include "UiHarness.h"

#include "app-context/events/ReferenceEvents.h"
#include "ui/dialogs/ImportReferencesPopup.h"
#include "ui/shell/UIActions.h"

#include "Core/LUTCache.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vxai;
using namespace vxai::testing;

namespace {

// Clicks through the reference import dialog in place of a user and checks the record it leaves
// behind. The harness starts on a look folder with three output and two input transforms, so both
// choosers have known rows. Two tests build the dialog directly and read its settings after Import
// or Cancel. The last one goes through the import action instead: queued prompter answers stand in
// for the file panel and the dialog, and the request is read from the bus once it is drained.
AppHarness::Options Transforms() {
    AppHarness::Options o;
    o.gpu = true;
    // Listed out of name order on purpose.
    o.lookFolder = MakeTransformLookFolder({{"o-z", "Zulu ODT"}, {kDefaultODTUID, "Alpha ODT"}, {"o-m", "Mike ODT"}},
                                           {{"i-y", "Yankee IDT"}, {kDefaultIDTUID, "Bravo IDT"}});
    return o;
}

class ImportReferences : public ::testing::Test {
protected:
    ImportReferences() : ui(Transforms()) {}
    // Reads the labels in row order and keeps empty ones, so a comparison pins both the order and
    // the blank row at index 1.
    static QStringList texts(const QComboBox* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) out << list->itemText(i);
        return out;
    }
    UiHarness ui;
};

TEST_F(ImportReferences, OneImageIsNamedAfterItsFileAndTheListsAreInNameOrder) {
    ImportReferencesPopup dialog({"/pictures/Beach Day.final.jpg"}, std::nullopt, nullptr, &ui.app().facade());
    const auto& f = dialog.form();
    EXPECT_EQ(dialog.size(), QSize(394, 256));
    EXPECT_TRUE(f.referenceNameLineEdit->isEnabled());
    // Only the last extension is cut off: "Beach Day.final.jpg" keeps its ".final".
    EXPECT_EQ(f.referenceNameLineEdit->text(), "Beach Day.final");
    EXPECT_EQ(texts(f._odtComboBox), (QStringList{"Don't apply an ODT", "", "Alpha ODT", "Mike ODT", "Zulu ODT"}));
    EXPECT_EQ(texts(f._idtComboBox), (QStringList{"Don't apply an IDT", "", "Bravo IDT", "Yankee IDT"}));
    EXPECT_EQ(f._odtComboBox->currentText(), "Alpha ODT");  // the default output transform
    EXPECT_EQ(f._idtComboBox->currentText(), "Bravo IDT");
    f._idtComboBox->setCurrentIndex(0);
    // The two leading rows count: 0 is "Don't apply an ODT", 1 is blank, so 4 is "Zulu ODT", whose
    // id is "o-z".
    f._odtComboBox->setCurrentIndex(4);
    f._importToolButton->click();
    const auto& settings = dialog.getImportSettings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->name, std::optional<std::string>("Beach Day.final"));
    EXPECT_FALSE(settings->params.idt);
    EXPECT_EQ(settings->params.odt, std::optional<std::string>("o-z"));
    EXPECT_TRUE(settings->visibleToOtherProjects);
    EXPECT_EQ(settings->files, std::vector<std::filesystem::path>{"/pictures/Beach Day.final.jpg"});

    // A cleared name gives none; the project's output transform is preselected.
    ImportReferencesPopup second({"/pictures/x.png"}, std::string("o-m"), nullptr, &ui.app().facade());
    EXPECT_EQ(second.form()._odtComboBox->currentText(), "Mike ODT");
    second.form().referenceNameLineEdit->clear();
    second.form()._makeVisibleToOtherProjectsCheckBox->setChecked(false);
    second.form()._importToolButton->click();
    ASSERT_TRUE(second.getImportSettings());
    // An emptied field gives no name at all rather than an empty string.
    EXPECT_FALSE(second.getImportSettings()->name);
    EXPECT_FALSE(second.getImportSettings()->visibleToOtherProjects);
    EXPECT_EQ(second.getImportSettings()->params.idt, std::optional<std::string>(kDefaultIDTUID));

    // An id no entry carries leaves "Don't apply".
    ImportReferencesPopup third({"/pictures/x.png"}, std::string("nobody"), nullptr, &ui.app().facade());
    EXPECT_EQ(third.form()._odtComboBox->currentIndex(), 0);
}

TEST_F(ImportReferences, SeveralImagesHaveNoNameAndCancelGivesNoSettings) {
    // Out of alphabetical order, so that the comparison at the end shows the files keep the order
    // they were given in.
    const std::vector<std::filesystem::path> files{"/p/c.jpg", "/p/a.jpg", "/p/b.tif"};
    ImportReferencesPopup dialog(files, std::nullopt, nullptr, &ui.app().facade());
    EXPECT_EQ(dialog.size(), QSize(394, 224));
    // isHidden() holds for a dialog that was never shown, whereas isVisible() would be false for
    // every widget here.
    EXPECT_TRUE(dialog.form().widget_2->isHidden());
    // Text put into the hidden field must not reach the record: with several images the name is
    // left out whatever the field holds.
    dialog.form().referenceNameLineEdit->setText("ignored");
    dialog.form()._importToolButton->click();
    ASSERT_TRUE(dialog.getImportSettings());
    EXPECT_FALSE(dialog.getImportSettings()->name);
    EXPECT_EQ(dialog.getImportSettings()->files, files);

    ImportReferencesPopup cancelled(files, std::nullopt, nullptr, &ui.app().facade());
    // Edits made before Cancel, to show that they leave no record either.
    cancelled.form()._idtComboBox->setCurrentIndex(3);
    cancelled.form()._makeVisibleToOtherProjectsCheckBox->setChecked(false);
    cancelled.form()._cancelToolButton->click();
    EXPECT_FALSE(cancelled.getImportSettings());
}

TEST_F(ImportReferences, TheImportActionPostsTheDialogsRecord) {
    auto window = ui.makeMainWindow();
    ui.app().drainBus();
    PostedMessages posted(ui.app());
    // The answers must be queued before the action runs. One pick mixes an image with an .x02
    // file, which the request carries in separate lists.
    ui.prompter().answerFiles({"/p/Sky.jpg", "/p/old.x02"});
    ui.prompter().answerDialog(1, [](QDialog& d) {
        auto& dialog = dynamic_cast<ImportReferencesPopup&>(d);
        dialog.form()._importToolButton->click();
    });
    uiactions::GradingImportReferences();
    ui.app().drainBus();
    const auto requests = posted.of<uievent::ImportReferences>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(posted.targetsOf<uievent::ImportReferences>(), std::vector<Target>{Target_AiRef});
    EXPECT_EQ(requests[0].imageFiles, std::vector<std::filesystem::path>{"/p/Sky.jpg"});
    // The .x02 file does not count as a second image, so the single picture still gives its name.
    EXPECT_EQ(requests[0].referenceName, std::optional<std::string>("Sky"));
    ASSERT_TRUE(requests[0].x02Import);
    EXPECT_EQ(requests[0].x02Import->first, std::vector<std::filesystem::path>{"/p/old.x02"});
    EXPECT_FALSE(requests[0].importFolder.empty());

    // Cancelled: nothing is posted.
    posted.clear();
    ui.prompter().answerFiles({"/p/Sky.jpg"});
    // 0 is QDialog::Rejected; without a callback nothing in the dialog is clicked.
    ui.prompter().answerDialog(0);
    uiactions::GradingImportReferences();
    ui.app().drainBus();
    EXPECT_TRUE(posted.of<uievent::ImportReferences>().empty());
}

}  // namespace
