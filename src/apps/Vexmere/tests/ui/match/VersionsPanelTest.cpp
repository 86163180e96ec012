// The versions panel and its rows, offscreen over the UI harness: the rows'
// texts, the activation, deletion and export requests, the rebuild rules,
// the preview cache and the picture's crop.

#include "UiHarness.h"  // the UI harness (the build links it by this line)
#include "VersionsWorld.h"

#include "app-context/events/EditEvents.h"
#include "app-context/events/GradingEvents.h"
#include "ui/scopes/ScopesAndShotSettingsPanel.h"
#include "ui/match/VersionItem.h"
#include "ui/match/VersionPreview.h"
#include "ui/match/VersionsPanel.h"

#include "Core/LUTCache.h"
#include "ui/widgets/UITools.h"

#include "../../../../../libs/Shared/tests/grade/OcioCdlReference.h"

#include <OpenColorIO/OpenColorIO.h>

#include <QAction>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest/QTest>

#include <fstream>

using namespace vxai;
using namespace vxai::testing;

namespace {

namespace fs = std::filesystem;

// Used as a version's transferLUT. The stored file is this text plus ".cube" in the LUT folder,
// and only the main-window test creates it.
constexpr char kLut[] = "0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0";
// The same key has to stand in a version's refUuid and in referenceMetaData, because the rows find
// the title "Dusk" through that pair.
constexpr char kDusk[] = "REF-DUSK";

// The clip is made once for the suite, while harness, panel and project are built anew for each
// test, so a test may change the project without affecting the next one. S1 has four versions of
// different kinds, S2 has none, and S3 has one version but no active one.
class VersionsPanelTest : public ::testing::Test {
protected:
    // Runs before the first fixture is constructed, which matters because the constructor
    // dereferences clip.
    static void SetUpTestSuite() { clip = new fs::path(MakeClip(MakeTempDir("versions"), "clip01.mov")); }
    static void TearDownTestSuite() { delete clip; }

    VersionsPanelTest() {
        ProjectState& project = ui.app().facade().getProjectState();
        ShotVersion style = MatchVersion({FiveGrades()[1]}, eMatchStyle);
        style.matchInfo.refUuid = kDusk;
        style.transferLUT = kLut;
        Shot& s1 = AddShot(project, "S1", *clip,
                           {style, MatchVersion({FiveGrades()[2]}, eMatchAutoWhiteBalance),
                            MatchVersion({FiveGrades()[3]}, eMatchBalance), MatchVersion({}, eMatchSnapshot)});
        // Despite its name, activeVersionIndex holds a version's uuid, not a position. Here it
        // marks row 1, the auto white balance version.
        s1.activeVersionIndex = s1.versions[1].uuid;
        AddShot(project, "S2", *clip, {});
        AddShot(project, "S3", *clip, {MatchVersion(FiveGrades(), eMatchStyle)});
        X01MetaData dusk;
        dusk.uid = kDusk;
        dusk.name = "Dusk";
        // Filled in before any shot is activated, so the style row finds its title when the list
        // is built.
        ui.app().facade().getUIState().neuralLookView.referenceMetaData[kDusk] = dusk;

        panel.setAttribute(Qt::WA_DontShowOnScreen);
        panel.resize(900, 700);
        panel.initialize(&ui.app().facade());
        // Wraps the real renderer in a counter. It is installed before the first activation, so
        // renders counts from zero and takes in every preview the panel asks for.
        panel.setPreviewRenderer([this](const Shot& shot, const Asset* asset, const ShotVersion& version) {
            ++renders;
            return RenderVersionPreview(ui.app().facade(), shot, asset, version, {227, 128});
        });
        panel.show();
        UiHarness::processEvents();
    }

    // The state is written before the notification, which carries no argument: a listener can
    // learn the shot only from the UI state. nullopt stands for no active shot.
    void activate(const std::optional<std::string>& shot) {
        ui.app().facade().getUIState().timeline.activeShotUuid = shot;
        ui.app().facade().activeShotChanged.notify();
        UiHarness::processEvents();
    }
    QStringList firstLines() const {
        QStringList out;
        for (int r = 0; r < panel.list()->count(); ++r) out << panel.rowAt(r)->form()._versionInfoLabel->text();
        return out;
    }
    // The click goes to the viewport because visualItemRect gives viewport coordinates. The row
    // should be in view, or its centre lies outside the visible area.
    void press(int row, Qt::MouseButton button) {
        QListWidget* list = panel.list();
        QTest::mouseClick(list->viewport(), button, {}, list->visualItemRect(list->item(row)).center());
    }

    static inline fs::path* clip = nullptr;
    // Declared ahead of the recorder and the panel, so it is built first and destroyed last; both
    // work on the app it owns.
    UiHarness ui{IdentityTransforms()};
    PostedMessages posted{ui.app()};
    VersionsPanel panel;
    // Counts renderer calls, so a list that is rebuilt without raising it took its pictures from
    // the cache.
    int renders = 0;
};

TEST_F(VersionsPanelTest, RowsReadNumberKindShowLookAndReferenceLines) {
    activate("S1");
    // Numbers start at 0 and follow the order of the shot's versions. The trailing space is part
    // of the label's text.
    EXPECT_EQ(firstLines(), (QStringList{"Version #0 - Style ", "Version #1 - Auto White Balance ",
                                         "Version #2 - Balance ", "Version #3 - Snapshot "}));
    const VersionItem::Form& style = panel.rowAt(0)->form();
    // This version does have a transferLUT, so the ShowLUT line is not a sign of whether a stored
    // LUT exists.
    EXPECT_EQ(style._showLutInfoLabel->text(), "Not Available");
    EXPECT_EQ(style._aiRefInfoLabel->text(), "Dusk");
    EXPECT_EQ(style._showLutTitleLabel->text(), "ShowLUT: ");
    EXPECT_EQ(style._aiRefTitleLabel->text(), "Ai Reference:");
    const VersionItem::Form& awb = panel.rowAt(1)->form();
    EXPECT_EQ(awb._showLutInfoLabel->text(), "Auto White Balance");
    EXPECT_EQ(awb._aiRefInfoLabel->text(), "Auto White Balance");
    EXPECT_EQ(panel.rowAt(2)->form()._showLutInfoLabel->text(), "Balance");
    EXPECT_EQ(panel.rowAt(3)->form()._showLutInfoLabel->text(), "Not Available");
    // The active version is the one marked row; every row is 168 high.
    const auto marked = panel.getSelectedItems();
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_EQ(marked[0].second, panel.rowAt(1));
    EXPECT_EQ(panel.list()->item(0)->sizeHint().height(), 168);
    // One render per version, including the snapshot that has no grades.
    EXPECT_EQ(renders, 4);
    SaveScreenshot(panel, "versions_panel");
}

TEST_F(VersionsPanelTest, StyleMatchWithoutReferenceMetadataOrWithUnknownKindStillListsARow) {
    ProjectState& project = ui.app().facade().getProjectState();
    ShotVersion gone = MatchVersion({}, eMatchStyle);
    // This uuid has no entry in referenceMetaData, so the title lookup finds nothing and the row
    // falls back to "Not Available".
    gone.matchInfo.refUuid = "REF-GONE";
    // The cast gives a value that the row has no name for, as can happen with a number read from a
    // file. The row must still appear, with "Unknown" as its kind.
    ShotVersion odd = MatchVersion({FiveGrades()[1]}, static_cast<eMatchKind>(7));
    AddShot(project, "S9", {}, {gone, odd});  // no asset either
    activate("S9");
    ASSERT_EQ(panel.list()->count(), 2);
    EXPECT_EQ(panel.rowAt(0)->form()._aiRefInfoLabel->text(), "Not Available");
    EXPECT_EQ(panel.rowAt(1)->form()._versionInfoLabel->text(), "Version #1 - Unknown ");
    EXPECT_EQ(panel.rowAt(1)->form()._aiRefInfoLabel->text(), "Unknown");
    // Black stand-ins for the pictures that cannot be read.
    const QImage& picture = panel.rowAt(0)->imageLabel()->image();
    EXPECT_EQ(picture.size(), QSize(2, 2));
    EXPECT_EQ(picture.pixelColor(1, 1), QColor(Qt::black));
}

TEST_F(VersionsPanelTest, ContextMenuProposesAssetStyleReferenceAndOffersExportOnlyForAStoredLut) {
    activate("S1");
    // The menu is built straight from a row's descriptor and never opened; its actions are
    // inspected and triggered directly, so no popup loop blocks the test.
    VersionContextMenu style("S1", panel.rowAt(0)->getDescriptor(), &panel);
    // The parts are the clip's file name without its extension, the kind and the reference title:
    // clip01.mov, style and Dusk.
    EXPECT_EQ(style.proposedFileName(), "clip01_style_Dusk.cube");
    ASSERT_NE(style.exportAction(), nullptr);
    EXPECT_EQ(style.exportAction()->text(), "Export Fine LUT");
    // Row 1 has no transferLUT, so the export action is absent rather than disabled, and Delete is
    // the only entry left.
    VersionContextMenu plain("S1", panel.rowAt(1)->getDescriptor(), &panel);
    EXPECT_EQ(plain.exportAction(), nullptr);
    QStringList texts;
    for (QAction* a : plain.actions()) texts << a->text();
    EXPECT_EQ(texts, QStringList{"Delete"});

    // A name from a project file that would leave the LUT folder, and a
    // reference title with separators and control characters.
    VersionItem::Descriptor d = panel.rowAt(0)->getDescriptor();
    d.version.transferLUT = "../../etc/passwd";
    EXPECT_EQ(VersionContextMenu("S1", d, &panel).exportAction(), nullptr);
    d.version.transferLUT = kLut;
    // Both slashes, the newline and the backslash are dropped while the dots stay: "..", "Du",
    // "sk" and "x" join to "..Duskx".
    d.aiReferenceText = "../Du\nsk/\\x";
    EXPECT_EQ(VersionContextMenu("S1", d, &panel).proposedFileName(), "clip01_style_..Duskx.cube");

    style.deleteAction()->trigger();
    const auto deletes = posted.of<uievent::DeleteShotVersions>();
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].shotUuid, "S1");
    EXPECT_EQ(deletes[0].versionUuids, std::vector<std::string>{panel.rowAt(0)->getDescriptor().version.uuid});
}

TEST_F(VersionsPanelTest, ClickingAnUnmarkedRowActivatesItsVersionAndTheMarkedRowPostsNothing) {
    activate("S1");
    press(1, Qt::LeftButton);  // already marked
    EXPECT_TRUE(posted.of<uievent::ActivateShotVersion>().empty());
    press(2, Qt::LeftButton);
    const auto activations = posted.of<uievent::ActivateShotVersion>();
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(activations[0].shotUuid, "S1");
    EXPECT_EQ(activations[0].versionUuid, panel.rowAt(2)->getDescriptor().version.uuid);
    EXPECT_EQ(posted.targetsOf<uievent::ActivateShotVersion>(), std::vector<Target>{Target_App});
    // Exactly one marked row shows that the mark moved: row 1 lost it when row 2 gained it.
    ASSERT_EQ(panel.getSelectedItems().size(), 1u);
    EXPECT_EQ(panel.getSelectedItems()[0].second, panel.rowAt(2));
    // setSelected(false) never posts.
    panel.rowAt(2)->setSelected(false);
    EXPECT_EQ(posted.of<uievent::ActivateShotVersion>().size(), 1u);
}

TEST_F(VersionsPanelTest, DeleteKeyDeletesTheMarkedRowsAndDoesNothingWithoutOne) {
    activate("S1");
    panel.list()->setFocus();
    QTest::keyClick(panel.list(), Qt::Key_Delete);
    auto deletes = posted.of<uievent::DeleteShotVersions>();
    ASSERT_EQ(deletes.size(), 1u);
    // The deletion names the marked row's version, here the active one, since nothing was clicked.
    EXPECT_EQ(deletes[0].versionUuids, std::vector<std::string>{panel.rowAt(1)->getDescriptor().version.uuid});
    QTest::keyClick(panel.list(), Qt::Key_Down);  // other keys do nothing
    EXPECT_EQ(posted.of<uievent::DeleteShotVersions>().size(), 1u);

    activate("S3");  // no active version: no marked row
    ASSERT_EQ(panel.list()->count(), 1);
    EXPECT_TRUE(panel.getSelectedItems().empty());
    QTest::keyClick(panel.list(), Qt::Key_Delete);
    EXPECT_EQ(posted.of<uievent::DeleteShotVersions>().size(), 1u);
}

TEST_F(VersionsPanelTest, RebuildsOnlyForANewShotOrItsOwnVersionsAndRendersEachVersionOnce) {
    activate("S1");
    ASSERT_EQ(renders, 4);
    // The row's address serves as the sign of a rebuild, because a rebuilt list holds new row
    // widgets.
    VersionItem* first = panel.rowAt(0);
    activate("S1");  // the same shot again: no rebuild
    EXPECT_EQ(panel.rowAt(0), first);
    ui.app().facade().refreshVersionsFn("S3", std::nullopt);  // another shot: nothing
    EXPECT_EQ(panel.rowAt(0), first);
    EXPECT_EQ(panel.list()->count(), 4);

    activate("S2");
    EXPECT_EQ(panel.list()->count(), 0);
    activate("S1");
    EXPECT_EQ(panel.list()->count(), 4);
    EXPECT_EQ(renders, 4);  // back to a shot: nothing rendered again

    // shots[0] is S1, the first shot added. Changing the project does not touch the list by
    // itself; the refresh call below brings in the fifth row.
    ui.app().facade().getProjectState().timeline.scenes[0].shots[0].versions.push_back(MatchVersion({}, eMatchSnapshot));
    ui.app().facade().refreshVersionsFn("S1", std::nullopt);
    EXPECT_EQ(panel.list()->count(), 5);
    EXPECT_EQ(renders, 5);  // only the new one

    activate(std::nullopt);
    EXPECT_EQ(panel.list()->count(), 0);
    EXPECT_FALSE(panel.currentShot());
    // A uuid that matches no shot in the project empties the list, just as having no active shot
    // does.
    activate("no-such-shot");
    EXPECT_EQ(panel.list()->count(), 0);
}

// Against OpenColorIO's ASC CDL of ffmpeg's frame at the match time, brought
// to the preview's size: the frame and the first grade, not another.
TEST_F(VersionsPanelTest, PreviewIsTheFrameAtTheMatchTimeGradedWithTheFirstCdl) {
    ProjectState& project = ui.app().facade().getProjectState();
    const Shot& shot = project.timeline.scenes[0].shots[0];
    const std::vector<CDLValue> grades = FiveGrades();
    // Gives a null image when nothing was rendered, so the size check that follows fails cleanly
    // instead of dereferencing a null pointer. timeStamp is a fraction of the clip's length, not
    // seconds.
    const auto previewOf = [&](std::vector<CDLValue> cdls, float timeStamp) {
        const std::unique_ptr<CPUImage> p = RenderVersionPreview(
            ui.app().facade(), shot, GetAssetFromShotUuid(shot.uuid, project),
            MatchVersion(std::move(cdls), eMatchSnapshot, timeStamp), {227, 128});
        return p ? CpuImageToQImage(*p).convertToFormat(QImage::Format_RGB888) : QImage();
    };
    // The largest 132 x 96 shape inside 227 x 128.
    const QImage preview = previewOf({grades[2], grades[1]}, 0.5f);
    // The height is the limit: 128 * 132 / 96 = 176, which fits in 227. Filling the width would
    // need about 165 rows.
    ASSERT_EQ(preview.size(), QSize(176, 128));
    // Builds the expected picture without the panel's code: decode the frame, grade it as floats,
    // then clamp and round to 8 bits.
    const auto expected = [&](double seconds, const CDLValue& grade) {
        std::vector<float> rgb = DecodeFrame(*clip, seconds);
        // The description only points at rgb's memory, so apply grades those floats in place and
        // rgb has to outlive it.
        OCIO_NAMESPACE::PackedImageDesc desc(rgb.data(), kClipWidth, kClipHeight, 3);
        OcioCdlProcessor(SOPValue::fromCDLValue(grade))->apply(desc);
        QImage frame(kClipWidth, kClipHeight, QImage::Format_RGB888);
        for (int y = 0; y < kClipHeight; ++y)
            for (int x = 0; x < kClipWidth * 3; ++x)
                frame.scanLine(y)[x] = static_cast<uchar>(
                    std::lround(std::clamp(rgb[static_cast<std::size_t>(y) * kClipWidth * 3 + x], 0.0f, 1.0f) * 255));
        return frame;
    };
    // Compared at the clip's size; the test pattern's sharp edges, scaled up and down, cost a few levels.
    const auto difference = [&](const QImage& picture, const QImage& reference) {
        const QImage small = picture.scaled(kClipWidth, kClipHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        std::vector<float> rgb;
        for (int y = 0; y < kClipHeight; ++y)
            for (int x = 0; x < kClipWidth * 3; ++x) rgb.push_back(reference.constScanLine(y)[x] / 255.0f);
        return MeanDifference(small, rgb);
    };
    // The frame at the match time (0.5 of two seconds) graded with the first CDL.
    const QImage right = expected(1.0, grades[2]);
    EXPECT_LE(difference(preview, right), 5.0 / 255.0);
    // The other grade, the ungraded frame and another frame all differ clearly.
    for (const QImage& wrong : {expected(1.0, grades[1]), expected(1.0, grades[0]), expected(0.0, grades[2])})
        EXPECT_GT(difference(preview, wrong), 2.0 * difference(preview, right) + 1.0 / 255.0);
    // The match time picks the frame: the preview at 0 is the first frame.
    EXPECT_LE(difference(previewOf({grades[2]}, 0.0f), expected(0.0, grades[2])), 5.0 / 255.0);
}

// A 4:3 picture covers the whole 227 x 128 frame, cut at the bottom.
TEST_F(VersionsPanelTest, AFourByThreePictureFillsTheFrameCroppedAtTheBottom) {
    // Three bands of ten rows, red, green and blue from the top, so a pixel's colour tells which
    // part of the picture it came from.
    std::vector<glm::vec4> bands(40 * 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            bands[y * 40 + x] = y < 10 ? glm::vec4(1, 0, 0, 1) : y < 20 ? glm::vec4(0, 1, 0, 1) : glm::vec4(0, 0, 1, 1);
    const auto picture = CPUImage::createFromRGBAPixels(bands, {40, 30}, false);
    VersionItem::Descriptor d;
    // A plain pointer that owns nothing; picture is declared before row and so outlives it.
    d.image = picture.get();
    d.shotUuid = "S1";
    VersionItem row(d, nullptr);
    row.setAttribute(Qt::WA_DontShowOnScreen);
    row.resize(811, 168);
    row.show();
    UiHarness::processEvents();
    VersionImageLabel* label = row.imageLabel();
    ASSERT_EQ(label->size(), QSize(227, 128));
    const QImage shown = label->grab().toImage();
    // The grabbed image is in device pixels while the checks use label coordinates. At a ratio of
    // 2, the point (113, 20) is read at (226, 40).
    const qreal dpr = shown.devicePixelRatio();
    auto at = [&](int x, int y) { return shown.pixelColor(static_cast<int>(x * dpr), static_cast<int>(y * dpr)); };
    // Scaled to 227 x 170: red to row 56, green to 113, then blue until the cut at 128.
    EXPECT_GT(at(113, 20).red(), 200);
    EXPECT_GT(at(113, 85).green(), 200);
    EXPECT_GT(at(113, 122).blue(), 200);
    // Fitted whole, the picture would be about 170 wide and leave some 28 columns empty on each
    // side, so x = 6 and x = 220 would fall on bars.
    EXPECT_GT(at(6, 64).green(), 200);    // no bar at the left ...
    EXPECT_GT(at(220, 64).green(), 200);  // ... nor at the right
    EXPECT_LT(at(113, 122).red(), 60);
}

TEST_F(VersionsPanelTest, TheScopesAreaHostsThePanelOnItsVersionsPage) {
    UiHarness::processEvents();
    ScopesAndShotSettingsPanel host;
    host.setAttribute(Qt::WA_DontShowOnScreen);
    // The panel above already binds the versions channel: a second host
    // cannot bind it, so this one only checks the page's place.
    const auto& f = host.form();
    ASSERT_NE(f._versionsPanel, nullptr);
    EXPECT_EQ(f._versionsPanel->objectName(), "_versionsPanel");
    f._versionsToolButton->click();
    EXPECT_EQ(f._scopesOrShotSettingsStackedStackedWidget->currentWidget(), f._versionsPanel);
}

// In the main window: its scopes area's versions page, and the save panel over the window.
TEST(VersionsInMainWindowTest, DeleteKeyIsTheListsAndExportFineLutCopiesTheStoredLut) {
    UiHarness ui{IdentityTransforms()};
    ProjectState& project = ui.app().facade().getProjectState();
    ShotVersion style = MatchVersion({CDLValue{}}, eMatchStyle);
    style.matchInfo.refUuid = kDusk;
    style.transferLUT = kLut;
    AddShot(project, "S1", MakeClip(MakeTempDir("export-media"), "clip01.mov"), {style});
    X01MetaData dusk;
    dusk.name = "Dusk";
    ui.app().facade().getUIState().neuralLookView.referenceMetaData[kDusk] = dusk;
    const fs::path luts = MakeTempDir("user-luts");
    // Points the app at the folder that holds the stored LUT, so the export finds its source
    // there.
    ui.app().facade().getUIState().resourcePaths[5] = luts.string();
    const fs::path source = luts / (std::string(kLut) + ".cube");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // export reads it. Size 2 calls for 2 * 2 * 2 = 8 colour lines.
    std::ofstream(source) << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

    auto window = ui.makeMainWindow();
    auto* panel = window->findChild<VersionsPanel*>();
    ASSERT_NE(panel, nullptr);
    ui.app().facade().getUIState().timeline.activeShotUuid = "S1";
    ui.app().facade().activeShotChanged.notify();
    ASSERT_EQ(panel->list()->count(), 1);

    // Delete on the focused list is the list's, not the window's Edit > Delete.
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->show();
    window->activateWindow();
    // Comes after the window is shown and activated, because a widget gets keyboard focus only in
    // an active window.
    panel->list()->setFocus();
    PostedMessages posted{ui.app()};
    QTest::keyClick(panel->list(), Qt::Key_Delete);
    ASSERT_EQ(posted.of<uievent::DeleteShotVersions>().size(), 0u);  // no marked row yet
    // The shot has no active version, so the row is marked by hand to give the next Delete
    // something to act on.
    panel->rowAt(0)->setSelected(true);
    QTest::keyClick(panel->list(), Qt::Key_Delete);
    EXPECT_EQ(posted.of<uievent::DeleteShotVersions>().size(), 1u);
    // Had the window's own Delete shortcut taken the key, a request of this type would have been
    // posted.
    EXPECT_TRUE(posted.of<uievent::EditModifierRequest>().empty());

    const fs::path target = MakeTempDir("export") / "copy.cube";
    // Queued before the action is triggered, because the file prompt is answered while the trigger
    // is still running.
    ui.prompter().answerFile(QString::fromStdString(target.string()));
    VersionContextMenu menu("S1", panel->rowAt(0)->getDescriptor(), panel);
    ASSERT_NE(menu.exportAction(), nullptr);
    menu.exportAction()->trigger();
    ASSERT_FALSE(ui.prompter().prompts().empty());
    EXPECT_EQ(ui.prompter().prompts().back().kind, "saveFile");
    EXPECT_TRUE(ui.prompter().prompts().back().text.endsWith("/clip01_style_Dusk.cube"))
        << ui.prompter().prompts().back().text.toStdString();
    ASSERT_TRUE(fs::exists(target));
    // cmp returns 0 only when both files are identical byte for byte, so the export has to be a
    // plain copy, not a rewritten LUT.
    EXPECT_EQ(RunCommand("cmp '" + source.string() + "' '" + target.string() + "'").status, 0);
}

}  // namespace
