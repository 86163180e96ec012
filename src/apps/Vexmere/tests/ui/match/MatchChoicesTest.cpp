// The match choice list under the viewer, offscreen over the UI harness: the
// candidates of a five-grade version of an ffmpeg-made clip, the mark, the
// applied grade, the strip requests, and the previews against OpenColorIO.

#include "UiHarness.h"  // the UI harness (the build links it by this line)
#include "VersionsWorld.h"

#include "app-context/events/GradingEvents.h"
#include "ui/shell/MainWindow.h"
#include "ui/match/MatchReferenceListWidget.h"
#include "ui/widgets/ToolButton.h"

#include "../../../../../libs/Shared/tests/grade/OcioCdlReference.h"

#include <OpenColorIO/OpenColorIO.h>
#include <QtTest/QTest>

using namespace vxai;
using namespace vxai::testing;

namespace {

namespace fs = std::filesystem;

// Runs the match choice list against a real project, with a message recorder beside it. A facade
// call with a version UUID fills the row from previews that the list renders and caches per
// version, and a click posts the chosen grade as a ChangeCDL message. The list does not show or
// hide its strip itself but asks for it through makeVisibleRequest. Two shots on the same clip
// give the tests two versions to switch between. The row, the cache and the shown version are
// separate states, and the tests check which of them a call clears.
class MatchChoicesTest : public ::testing::Test {
protected:
    // The clip is made once for the suite, since encoding it is slow next to the tests, which only
    // read it. A static pointer holds it because GoogleTest builds a new fixture object for each
    // test.
    static void SetUpTestSuite() {
        clip = new fs::path(MakeClip(MakeTempDir("match-choices"), "clip01.mov"));
    }
    static void TearDownTestSuite() { delete clip; }

    MatchChoicesTest() {
        ProjectState& project = ui.app().facade().getProjectState();
        Shot& a = AddShot(project, "S1", *clip, {MatchVersion(FiveGrades())});
        // The UUID is copied out at once, so the reference to the shot is not used after the next
        // shot is added.
        version = a.versions.back().uuid;
        Shot& b = AddShot(project, "S2", *clip, {MatchVersion(FiveGrades())});
        other = b.versions.back().uuid;
        // The widget counts as shown and gets a layout without a window on the screen. The clicks
        // depend on that, as they take their position from the laid-out items.
        list.setAttribute(Qt::WA_DontShowOnScreen);
        list.resize(800, 112);
        list.show();
        UiHarness::processEvents();
    }

    QStringList names() const {
        QStringList out;
        for (int i = 0; i < list.count(); ++i) out << list.item(i)->data(MatchReferenceListWidget::kNameRole).toString();
        return out;
    }
    // Returns the marked row, or -1 when there is none. A second mark fails the test here, so
    // callers need to compare only one number.
    int marked() const {
        int found = -1;
        for (int i = 0; i < list.count(); ++i)
            if (list.item(i)->data(MatchReferenceListWidget::kSelectedRole).toBool()) {
                EXPECT_EQ(found, -1) << "two marks";
                found = i;
            }
        return found;
    }
    void press(int row, Qt::MouseButton button) {
        // Item views take mouse input on their viewport, and visualItemRect is given in the
        // viewport's coordinates as well.
        QTest::mouseClick(list.viewport(), button, {}, list.visualItemRect(list.item(row)).center());
    }

    static inline fs::path* clip = nullptr;
    // The harness comes first and the list last, so the list, which has no parent, is destroyed
    // while the facade it uses still exists.
    UiHarness ui{IdentityTransforms()};
    PostedMessages posted{ui.app()};
    MatchReferenceListWidget list{&ui.app().facade(), nullptr};
    std::string version;
    std::string other;
};

TEST_F(MatchChoicesTest, ShowBuildsTheFiveCandidatesMarkedOnOriginalAndAsksToShowOnlyWhenRequested) {
    QSignalSpy visible(&list, &MatchReferenceListWidget::makeVisibleRequest);
    EXPECT_EQ(list.objectName(), QString());  // the viewer names it
    ui.app().facade().matchReferenceListFn(version);
    EXPECT_EQ(names(), (QStringList{"Original", "Version 1", "Version 2", "Version 3", "Version 4"}));
    EXPECT_EQ(marked(), 0);
    EXPECT_EQ(list.currentVersionUuid(), version);
    EXPECT_EQ(list.item(0)->data(Qt::SizeHintRole).toSize(), QSize(132, 96));
    EXPECT_EQ(list.item(2)->data(MatchReferenceListWidget::kIndexRole).toInt(), 2);
    // The height decides the scale: 90 / 96 is 0.9375, and 132 times that is 123.75, cut to 123.
    const QPixmap preview = list.item(0)->data(MatchReferenceListWidget::kPreviewRole).value<QPixmap>();
    EXPECT_EQ(preview.size(), QSize(123, 90));  // 132 x 96 fitted into 128 x 90
    EXPECT_EQ(visible.count(), 0);  // the versions are not requested

    // Same call as before with only this flag changed, which ties the request to show the strip to
    // the flag.
    ui.app().facade().getUIState().player.matchListVisibleRequested = true;
    ui.app().facade().matchReferenceListFn(version);
    ASSERT_EQ(visible.count(), 1);
    EXPECT_TRUE(visible.takeFirst().at(0).toBool());
    EXPECT_EQ(list.count(), 5);
    SaveScreenshot(list, "match_choices");
}

TEST_F(MatchChoicesTest, ClickingVersion3AppliesItsGradeAndTheMarkSurvivesAShotChange) {
    ui.app().facade().matchReferenceListFn(version);
    press(3, Qt::LeftButton);
    const auto changes = posted.of<uievent::ChangeCDL>();
    ASSERT_EQ(changes.size(), 1u);
    // Row and grade share one index because Original takes row 0, so Version 3 is the grade at
    // index 3.
    EXPECT_EQ(changes[0].cdl, FiveGrades()[3]);
    // Exactly one message to the application target, and no copy to another one.
    EXPECT_EQ(posted.targetsOf<uievent::ChangeCDL>(), std::vector<Target>{Target_App});
    EXPECT_EQ(marked(), 3);

    ui.app().facade().matchReferenceListFn(other);
    // The other version has a mark of its own, still on Original. Coming back finds row 3 again,
    // so the mark is kept per version and not per list.
    EXPECT_EQ(marked(), 0);
    ui.app().facade().matchReferenceListFn(version);
    EXPECT_EQ(marked(), 3);
    // Showing the version already shown rebuilds the row with the same mark.
    ui.app().facade().matchReferenceListFn(version);
    EXPECT_EQ(list.count(), 5);
    EXPECT_EQ(marked(), 3);
}

TEST_F(MatchChoicesTest, NoneEmptiesTheRowAndAsksToHideEvenWhenEmpty) {
    QSignalSpy visible(&list, &MatchReferenceListWidget::makeVisibleRequest);
    ui.app().facade().matchReferenceListFn(version);
    ui.app().facade().matchReferenceListFn(std::nullopt);
    EXPECT_EQ(list.count(), 0);
    EXPECT_FALSE(list.currentVersionUuid());
    ui.app().facade().matchReferenceListFn(std::nullopt);
    // The two calls with no version account for both requests, the second although the row was
    // already empty. Showing the version sent none, as the strip was not requested.
    ASSERT_EQ(visible.count(), 2);
    for (const auto& call : visible) EXPECT_FALSE(call.at(0).toBool());
    EXPECT_TRUE(list.isCached(version));  // the cache stays
}

TEST_F(MatchChoicesTest, RightAndMiddlePressesPostNothingAndCloseAsksToHideKeepingTheEntries) {
    ui.app().facade().matchReferenceListFn(version);
    press(2, Qt::RightButton);
    press(2, Qt::MiddleButton);
    UiHarness::processEvents();
    EXPECT_TRUE(posted.of<uievent::ChangeCDL>().empty());
    // The mark stays on Original: a press with another button neither applies nor selects a grade.
    EXPECT_EQ(marked(), 0);

    QSignalSpy visible(&list, &MatchReferenceListWidget::makeVisibleRequest);
    list.closeButton()->click();
    ASSERT_EQ(visible.count(), 1);
    EXPECT_FALSE(visible.at(0).at(0).toBool());
    // Closing only asks for the strip to be hidden. The row stays filled.
    EXPECT_EQ(list.count(), 5);
}

TEST_F(MatchChoicesTest, CloseStaysEightPixelsFromTopAndRight) {
    for (const QSize size : {QSize(800, 112), QSize(431, 112), QSize(1200, 140)}) {
        list.resize(size);
        // Lets the resize take effect before the button's geometry is read.
        UiHarness::processEvents();
        const QRect close = list.closeButton()->geometry();
        EXPECT_EQ(close.size(), QSize(104, 32));
        EXPECT_EQ(close.top(), 8);
        // QRect::right() is the last pixel inside the rectangle, hence the added 1. At a width of
        // 800 the button covers 688 to 791, and 800 - 792 leaves 8.
        EXPECT_EQ(list.width() - (close.right() + 1), 8) << size.width();
    }
}

TEST_F(MatchChoicesTest, PreloadRendersOnceAndAClickWithoutAShownVersionPostsNothing) {
    ui.app().facade().loadShotVersionFn("S1", version);
    EXPECT_TRUE(list.isCached(version));
    const MatchReferenceListWidget::MatchChoices* first = list.cachedChoices(version);
    ui.app().facade().loadShotVersionFn("S1", version);
    // The same address shows that the second preload found the cached entry and did not replace
    // it.
    EXPECT_EQ(list.cachedChoices(version), first);
    // Preloading fills the cache only. The row waits until a version is shown.
    EXPECT_EQ(list.count(), 0);
    QListWidgetItem stray("x");
    stray.setData(MatchReferenceListWidget::kIndexRole, 1);
    // With an empty row there is nothing to click, so the signal is sent by hand. The item carries
    // a plausible index, and what stops the message is that no version is shown.
    emit list.lmbItemClicked(&stray, {}, {});
    EXPECT_TRUE(posted.of<uievent::ChangeCDL>().empty());
}

// Each preview against OpenColorIO's ASC CDL of ffmpeg's frame at the match time.
TEST_F(MatchChoicesTest, PreviewsMatchOpenColorIOsCdlOfTheFrameAtTheMatchTime) {
    ASSERT_TRUE(list.loadShotVersion("S1", version));
    const auto* choices = list.cachedChoices(version);
    ASSERT_NE(choices, nullptr);
    ASSERT_EQ(choices->images.size(), 5u);
    const std::vector<float> source = DecodeFrame(*clip, 1.0);  // time stamp 0.5 of two seconds
    ASSERT_EQ(source.size(), static_cast<std::size_t>(kClipWidth) * kClipHeight * 3);
    const std::vector<CDLValue> grades = FiveGrades();
    for (std::size_t i = 0; i < 5; ++i) {
        const QImage& preview = choices->images[i];
        EXPECT_EQ(preview.size(), QSize(kClipWidth, kClipHeight)) << i;
        // A fresh copy for each candidate, because OpenColorIO works in place on the memory the
        // descriptor points to.
        std::vector<float> expected = source;
        OCIO_NAMESPACE::PackedImageDesc desc(expected.data(), kClipWidth, kClipHeight, 3);
        OcioCdlProcessor(SOPValue::fromCDLValue(grades[i]))->apply(desc);
        // A grade can push values outside 0 to 1, which an 8-bit preview cannot hold, so the
        // reference is cut to the same range.
        for (float& v : expected) v = std::clamp(v, 0.0f, 1.0f);
        // The mean difference may reach two of the 255 steps, which leaves room for rounding and
        // for small differences in colour conversion.
        EXPECT_LE(MeanDifference(preview, expected), 2.0 / 255.0) << "candidate " << i;
    }
    // Another frame differs clearly: the time stamp picks the frame.
    const std::vector<float> start = DecodeFrame(*clip, 0.0);
    // The same limit has to be exceeded by the clip's first frame. Otherwise the comparison above
    // could pass with the wrong frame.
    EXPECT_GT(MeanDifference(choices->images[0], start), 2.0 / 255.0);
}

// Project data the core does not check: fewer candidates, no media, stale UUIDs.
TEST_F(MatchChoicesTest, FewerCandidatesMissingMediaAndStaleUuidsNeitherCrashNorShowWrongEntries) {
    ProjectState& project = ui.app().facade().getProjectState();
    std::vector<CDLValue> three = FiveGrades();
    three.resize(3);
    const std::string fewer = AddShot(project, "S3", *clip, {MatchVersion(three)}).versions.back().uuid;
    // The empty path makes a shot without media.
    const std::string offline = AddShot(project, "S4", {}, {MatchVersion(FiveGrades())}).versions.back().uuid;
    const std::string empty = AddShot(project, "S5", *clip, {MatchVersion({})}).versions.back().uuid;

    ui.app().facade().matchReferenceListFn(fewer);
    EXPECT_EQ(names(), (QStringList{"Original", "Version 1", "Version 2"}));
    // Presses the last row there is, so the index still has to match the shorter list of grades.
    press(2, Qt::LeftButton);
    ASSERT_EQ(posted.of<uievent::ChangeCDL>().size(), 1u);
    EXPECT_EQ(posted.of<uievent::ChangeCDL>()[0].cdl, FiveGrades()[2]);

    ui.app().facade().matchReferenceListFn(offline);
    // Missing media does not shorten the row: all five candidates appear, and the one examined
    // below is black.
    ASSERT_EQ(list.count(), 5);
    const QImage black = list.cachedChoices(offline)->images[4];
    EXPECT_EQ(black.pixelColor(black.width() / 2, black.height() / 2), QColor(Qt::black));

    ui.app().facade().matchReferenceListFn(empty);
    EXPECT_EQ(list.count(), 0);

    // Created only now, so the count below covers the unknown version and the two failed preloads.
    // One request means that the preloads sent none.
    QSignalSpy visible(&list, &MatchReferenceListWidget::makeVisibleRequest);
    ui.app().facade().matchReferenceListFn(std::string("no-such-version"));
    // The first call pairs an unknown shot with a real version and the second does the reverse, so
    // both UUIDs have to be found.
    EXPECT_FALSE(list.loadShotVersion("no-such-shot", version));
    EXPECT_FALSE(list.loadShotVersion("S1", "no-such-version"));
    EXPECT_EQ(list.count(), 0);
    ASSERT_EQ(visible.count(), 1);
    EXPECT_FALSE(visible.at(0).at(0).toBool());
}

TEST_F(MatchChoicesTest, ClearCacheForgetsTheShownVersionAndItsPreviews) {
    ui.app().facade().matchReferenceListFn(version);
    list.clearCache();
    // Clearing the cache also empties the row and forgets the shown version, whereas showing no
    // version leaves the cache in place.
    EXPECT_EQ(list.count(), 0);
    EXPECT_FALSE(list.isCached(version));
    EXPECT_FALSE(list.currentVersionUuid());
}

// The viewer's own choice strip in the main window: the project's clear
// (the general controller's last step of File > New, Open and a replaced
// project) forgets the rendered choices and the shown version, so a later
// project never sees them.
TEST(MatchChoicesInTheWindowTest, ANewProjectForgetsTheChoicesAndTheShownVersion) {
    const fs::path clip = MakeClip(MakeTempDir("match-choices-window"), "clip01.mov");
    UiHarness ui{IdentityTransforms()};
    // This is a copy and not a reference. The shot is added to the copy, which is then handed back
    // as a whole through setProjectState.
    ProjectState project = ui.app().facade().getProjectState();
    const std::string version = AddShot(project, "S1", clip, {MatchVersion(FiveGrades())}).versions.back().uuid;
    ui.app().context().setProjectState(project, true);
    auto window = ui.makeMainWindow();
    window->setAttribute(Qt::WA_DontShowOnScreen);
    // Delivers the messages queued by the new project and the window before the list is used, so
    // they cannot disturb it later.
    ui.app().drainBus();
    auto* list = window->findChild<MatchReferenceListWidget*>();
    ASSERT_NE(list, nullptr);
    ui.app().facade().matchReferenceListFn(version);
    // These two are assertions because the checks after the clear would mean nothing if the list
    // had been empty from the start.
    ASSERT_EQ(list->count(), 5);
    ASSERT_TRUE(list->isCached(version));

    ui.app().facade().clearPlayerFn();
    UiHarness::processEvents();
    EXPECT_EQ(list->count(), 0);
    EXPECT_FALSE(list->isCached(version));
    EXPECT_FALSE(list->currentVersionUuid());
}

}  // namespace
