// The look-metadata editor run through the Qt prompter's path, with the
// user's actions scripted in place of exec().

#include "UiHarness.h"

#include "ui/dialogs/EditX01MetaDataPopup.h"

#include "CPUImage/CPUImage.h"
#include "Shared/X01Doc.h"
#include "VxaiTesting/TestEnvironment.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>

#include <glm/vec3.hpp>

using namespace vxai;
using namespace vxai::testing;

namespace {

// Runs the metadata editor on documents written to a temporary folder and checks the edit it
// returns. A test makes a document and its record with look(), then hands the record to edit()
// with a callback that plays the user on the dialog's widgets. What counts afterwards is the
// returned record, its two modified flags and the cover, along with the prompter's log of boxes
// and prompts. The document has to be on disk before edit() is called, because the editor does not
// open for a path it cannot read.
class MetaData : public ::testing::Test {
protected:
    // A look document on disk and its library record.
    X01MetaData look(const std::string& file, bool withCover = false) {
        X01Doc doc;
        doc.uid = "u-" + file;
        doc.name = "Old Title";
        // The three bytes are no real picture; they only make the document one that already has a
        // cover.
        if (withCover) doc.albumCover = std::vector<std::byte>{std::byte{1}, std::byte{2}, std::byte{3}};
        const std::filesystem::path path = dir / file;
        doc.exportToFile(path);
        X01MetaData m;
        m.path = path;
        m.uid = doc.uid;
        m.name = doc.name;
        // The tag counts in the tests start from these two.
        m.tags = {"Warm", "Docu"};
        m.srcURL = path;
        m.creationTime = 1700000000;
        m.modificationTime = 1700003600;
        return m;
    }
    LookMetaDataEdit edit(const X01MetaData& m, const std::function<void(EditX01MetaDataPopup&)>& act) {
        return EditLookMetaData(nullptr, m, &ui.app().facade(), [&](QDialog& d) {
            // The cast is to a reference, so another kind of dialog throws std::bad_cast instead
            // of handing the callback a null pointer.
            auto& popup = dynamic_cast<EditX01MetaDataPopup&>(d);
            // Set before the callback runs, so it stays true even when a failed ASSERT leaves the
            // callback early.
            opened = true;
            act(popup);
        });
    }
    static int chooserIndexOf(EditX01MetaDataPopup& p, const QString& tag) {
        // Starts at 1 because row 0 is the "Tags" heading. The match is on the tag behind a row,
        // and -1 means that no row up to 24 carries it.
        for (int i = 1; i <= 24; ++i)
            if (p.tagOfChooserItem(i) == tag) return i;
        return -1;
    }

    UiHarness ui;
    std::filesystem::path dir = MakeTempDir("metadata");
    // Nothing sets this back to false, so it only tells about the first edit() of a test.
    bool opened = false;
};

TEST_F(MetaData, ATagChosenTwiceAndANewTitleSaveTheTitleWithTheOldTags) {
    const X01MetaData m = look("a.x01");
    const LookMetaDataEdit e = edit(m, [](EditX01MetaDataPopup& p) {
        EXPECT_EQ(p.windowTitle(), "Showlook Metadata");
        QComboBox* chooser = p.form()._tagsComboBox;
        const int strong = chooserIndexOf(p, "Strong");
        // Stops the callback on -1, which would otherwise be passed on as a chooser index.
        ASSERT_GT(strong, 0);
        chooser->setCurrentIndex(strong);
        // The jump back to the heading is what lets the same tag be picked twice in a row: setting
        // a combo box to the index it already has emits no change signal.
        EXPECT_EQ(chooser->currentIndex(), 0);  // back to "Tags"
        EXPECT_EQ(p.getEditedMetaData().tags.count("Strong"), 1u);
        EXPECT_EQ(p.form()._tagsListWidget->count(), 3);
        // Choosing a tag works as a toggle: the list goes from 2 to 3 with the first choice and
        // back to 2 with this one.
        chooser->setCurrentIndex(strong);
        EXPECT_EQ(p.form()._tagsListWidget->count(), 2);
        p.form()._x01NameLineEdit->setText("New Title");
        p.form()._saveAndCloseToolButton->click();
    });
    ASSERT_TRUE(opened);
    // The tags are back to the original set by now, so the new title alone accounts for this flag.
    EXPECT_TRUE(e.metaDataModified);
    EXPECT_FALSE(e.albumCoverModified);
    EXPECT_FALSE(e.albumCover);
    EXPECT_EQ(e.metaData.name, "New Title");
    EXPECT_EQ(e.metaData.tags, m.tags);
}

TEST_F(MetaData, CancelDropsEveryEditAndTheChosenCover) {
    const LookMetaDataEdit e = edit(look("b.x01"), [](EditX01MetaDataPopup& p) {
        p.form()._x01NameLineEdit->setText("Typed");
        p.form()._additionalX01NotesTextEdit->setPlainText("a note");
        p.form()._setAsFavToolButton->click();
        p.form()._useDefaultToolButton->click();
        // The dialog itself does count the cover as changed at this point; the result must drop
        // that after Cancel.
        EXPECT_TRUE(p.albumCoverModified());
        p.form()._cancelToolButton->click();
    });
    EXPECT_FALSE(e.metaDataModified);
    EXPECT_FALSE(e.albumCoverModified);
    EXPECT_FALSE(e.albumCover);
}

TEST_F(MetaData, ALockedEntryOpensWithItsFiveControlsDisabled) {
    X01MetaData m = look("c.x01");
    m.isLocked = true;
    m.projectName = "Feature";
    edit(m, [](EditX01MetaDataPopup& p) {
        const auto& f = p.form();
        const std::vector<QWidget*> lockable{f._x01NameLineEdit, f._tagsComboBox, f._additionalX01NotesTextEdit,
                                             f._useDefaultToolButton, f._selectFileToolButton};
        for (QWidget* w : lockable) EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_TRUE(f._setAsFavToolButton->isEnabled());
        EXPECT_TRUE(f._lockUnlockToolButton->isChecked());
        EXPECT_FALSE(f._project_name->isHidden());
        EXPECT_EQ(f._project_name->text(), "Feature");
        EXPECT_FALSE(f._created_on->text().isEmpty());
        // This is the file's stem, from "c.x01", and not the document's title "Old Title".
        EXPECT_EQ(f._show_look->text(), "c");
        // Unlocking takes effect in the open dialog, without saving or reopening it.
        f._lockUnlockToolButton->click();
        for (QWidget* w : lockable) EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        // The library filters are no tags.
        auto* model = qobject_cast<QStandardItemModel*>(f._tagsComboBox->model());
        for (int i : {0, 17, 18, 19, 20}) EXPECT_FALSE(model->item(i)->isEnabled()) << i;
        EXPECT_TRUE(model->item(1)->isEnabled());
        SaveScreenshot(p, "metadata_editor");
    });
    const X01MetaData plain = look("d.x01");
    edit(plain, [](EditX01MetaDataPopup& p) { EXPECT_TRUE(p.form()._project_name->isHidden()); });
}

TEST_F(MetaData, AReferenceNeverReportsACover) {
    // look() builds this document like the others; the .x02 file name is what makes it a
    // reference.
    const LookMetaDataEdit e = edit(look("r.x02"), [](EditX01MetaDataPopup& p) {
        EXPECT_TRUE(p.isReference());
        EXPECT_EQ(p.windowTitle(), "Ai Reference Metadata");
        EXPECT_EQ(p.tagOfChooserItem(1), "Skin Tone");
        // Both cover methods are called directly, so the refusal has to come from them and not
        // from a disabled button.
        p.useDefaultCover();
        p.selectCoverFile();
        EXPECT_FALSE(p.getCurrentAlbumCover());
        p.form()._setAsFavToolButton->click();
        p.form()._saveAndCloseToolButton->click();
    });
    EXPECT_TRUE(e.metaDataModified);
    EXPECT_TRUE(e.metaData.isFavourite);
    EXPECT_FALSE(e.albumCoverModified);
    EXPECT_FALSE(e.albumCover);
    EXPECT_TRUE(ui.prompter().prompts().empty());  // no file chooser for a reference
}

TEST_F(MetaData, AChosenCoverCountsAlsoForALookWithoutOneAndUnreadableFilesKeepTheOld) {
    // A look without a stored cover takes the default picture.
    LookMetaDataEdit e = edit(look("e.x01"), [](EditX01MetaDataPopup& p) {
        p.form()._useDefaultToolButton->click();
        p.form()._saveAndCloseToolButton->click();
    });
    // Set although there was no earlier cover to differ from.
    EXPECT_TRUE(e.albumCoverModified);
    ASSERT_TRUE(e.albumCover);
    EXPECT_FALSE(e.albumCover->empty());

    // An EXR, which Qt does not read, through the image library.
    const std::vector<glm::vec3> pixels(64 * 32, glm::vec3(0.25f, 0.5f, 0.75f));
    const auto exr = CPUImage::createFromRGBPixels(pixels, {64, 32});
    ASSERT_TRUE(exr->writeToFile((dir / "cover.exr").string(), std::nullopt));
    std::ofstream(dir / "broken.jpg") << "not a picture";
    // The answers are used in the order they are queued: the first click gets the EXR, the second
    // the broken file.
    ui.prompter().answerFile(QString::fromStdString((dir / "cover.exr").string()));
    ui.prompter().answerFile(QString::fromStdString((dir / "broken.jpg").string()));
    e = edit(look("f.x01", true), [](EditX01MetaDataPopup& p) {
        p.form()._selectFileToolButton->click();
        ASSERT_TRUE(p.getCurrentAlbumCover());
        // A copy, so that the comparison after the second click is not made against the popup's
        // own, possibly replaced, cover.
        const auto chosen = *p.getCurrentAlbumCover();
        p.form()._selectFileToolButton->click();  // unreadable: said so, the chosen cover stays
        ASSERT_TRUE(p.getCurrentAlbumCover());
        EXPECT_EQ(*p.getCurrentAlbumCover(), chosen);
        p.form()._saveAndCloseToolButton->click();
    });
    EXPECT_TRUE(e.albumCoverModified);
    // The two flags are independent: a new cover alone leaves the metadata unmodified.
    EXPECT_FALSE(e.metaDataModified);
    // One box for two picks: the EXR was accepted without a message, and the box names the file
    // that failed.
    ASSERT_EQ(ui.prompter().boxes().size(), 1u);
    EXPECT_NE(ui.prompter().boxes()[0].text.find("broken.jpg"), std::string::npos);
}

TEST_F(MetaData, AnUnreadableDocumentOpensNothing) {
    X01MetaData m = look("g.x01");
    // Only the path is redirected; g.x01 still exists and srcURL still points to it, so the editor
    // must go by path.
    m.path = dir / "missing.x01";
    // The callback can stay empty because it is never reached, which is what the opened flag
    // shows.
    const LookMetaDataEdit e = edit(m, [](EditX01MetaDataPopup&) {});
    EXPECT_FALSE(opened);
    EXPECT_FALSE(e.metaDataModified);
    EXPECT_FALSE(e.albumCoverModified);
}

}  // namespace
