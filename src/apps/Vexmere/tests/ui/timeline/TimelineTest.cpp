// The timeline strip: tiles from the project, clicks and their modes, the
// thumbnails' refresh, the painter's layout and the two menus.

#include "UiHarness.h"
#include "ViewerTestSupport.h"

#include "app-context/context/UIState.h"
#include "app-context/events/EditEvents.h"
#include "app-context/events/GradingEvents.h"
#include "app-context/general/ClipBoard.h"
#include "ui/lookbuilder/ColorTunePopup.h"
#include "ui/timeline/TimelineItemDelegate.h"

#include "CPUImage/RawImage.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>

#include <map>

using namespace vxai;
using namespace vxai::testing;

namespace {

// A w x h RGBA8 picture of one colour, as the render cache hands them out.
std::shared_ptr<const RawImage> Picture(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // The width is widened to size_t before the multiplication, so the product is not formed in
    // int. At four bytes a pixel, 480 x 270 gives 518400 bytes.
    auto image = std::make_shared<RawImage>();
    image->texelFormat = TexelFormat::RGBA8UB;
    image->size = {width, height, 1};
    image->data.resize(static_cast<std::size_t>(width) * height * 4);
    // One step is one pixel. Alpha is 255, so a painted thumbnail shows exactly the given colour
    // and can be compared for equality.
    for (std::size_t i = 0; i < image->data.size(); i += 4) {
        image->data[i] = std::byte{r};
        image->data[i + 1] = std::byte{g};
        image->data[i + 2] = std::byte{b};
        image->data[i + 3] = std::byte{255};
    }
    return image;
}

// Common starting point: three shots in the first scene and two in the second. Row 0 is the first
// header, rows 1 to 3 its shots, row 4 the second header and rows 5 and 6 its shots; the row
// numbers in the tests rely on this.
struct TimelineWindow : ViewerWindow {
    TimelineWindow() {
        MakeTimeline(project(), {3, 2});
        facade().rebuildTimelineFn();
        // Pending events run before the record of posted messages is emptied, so a test counts
        // what its own actions post and nothing from the set-up.
        UiHarness::processEvents();
        posted.clear();
    }
    // The point is in viewport coordinates, which is why the mouse events go to the viewport and
    // not to the list widget itself.
    QPoint centreOf(int row) { return timeline().visualItemRect(timeline().item(row)).center(); }
    // Sends the release as well, so that no button is left held down when the next press arrives.
    void press(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Mouse(*timeline().viewport(), QEvent::MouseButtonPress, centreOf(row), Qt::LeftButton, modifiers);
        Mouse(*timeline().viewport(), QEvent::MouseButtonRelease, centreOf(row), Qt::LeftButton, modifiers);
    }
};

TEST(TimelineTest, ScenesAndShotsBecomeTilesInTimelineOrder) {
    TimelineWindow w;
    TimelinePanel& t = w.timeline();
    ASSERT_EQ(t.count(), 7);
    const std::vector<QString> texts{"Scene 1", "1-1", "1-2", "1-3", "Scene 2", "2-1", "2-2"};
    // Headers and shots share one item type, so the type does not tell them apart; the flags, the
    // size and the item data checked below do.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(t.item(i)->text(), texts[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(t.item(i)->type(), 1001);
    }
    EXPECT_EQ(t.item(0)->data(kRoleSceneLabel).toString(), "Scene 1");
    EXPECT_EQ(t.item(4)->data(kRoleSceneUuid).toString(), "scene-2");
    EXPECT_EQ(t.item(0)->sizeHint(), QSize(16, 126));
    EXPECT_FALSE(t.item(0)->flags() & Qt::ItemIsSelectable);
    // A header has no shot record behind it, whereas RecordOf gives one for the shot tile in row
    // 1.
    EXPECT_FALSE(t.item(0)->data(kRoleItemData).isValid());
    EXPECT_EQ(t.item(1)->sizeHint(), QSize(168, 126));
    EXPECT_EQ(t.item(1)->data(kRoleShotName).toString(), "Shot 1.1");
    ASSERT_TRUE(TimelinePanel::RecordOf(t.item(1)));
    EXPECT_EQ(TimelinePanel::RecordOf(t.item(1))->uuid, "1-1");
    // The link runs both ways: from the tile to its record through RecordOf, and from the record
    // back to its tile through this pointer.
    EXPECT_EQ(TimelinePanel::RecordOf(t.item(1))->item, t.item(1));
    // A rebuild replaces every tile.
    MakeTimeline(w.project(), {1});
    // One scene with one shot makes a header and a tile, so the count falls from 7 to 2 and
    // nothing of the old strip is left over.
    w.facade().rebuildTimelineFn();
    EXPECT_EQ(t.count(), 2);
    SaveScreenshot(t, "timeline_tiles");
}

TEST(TimelineTest, PressesPostTheirSelectionModes) {
    TimelineWindow w;
    struct Case {
        int row;
        Qt::KeyboardModifiers modifiers;
        SelectionToggleMode mode;
    };
    // The last case holds both keys: Shift wins over Ctrl and the press still asks for a range.
    const Case cases[] = {
        {2, Qt::NoModifier, SelectionToggleMode::Single},
        {3, Qt::ControlModifier, SelectionToggleMode::Toggle},
        {5, Qt::ShiftModifier, SelectionToggleMode::Range},
        {6, Qt::ShiftModifier | Qt::ControlModifier, SelectionToggleMode::Range},
    };
    for (const Case& c : cases) w.press(c.row, c.modifiers);
    w.press(0);  // a scene header: nothing
    // Five presses were sent but four messages are expected, because the one on the header in row
    // 0 posts none.
    auto toggles = w.of<uievent::TimelineShotSelectionToggled>();
    ASSERT_EQ(toggles.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(toggles[i].mode, cases[i].mode) << i;
        // In this fixture a shot's tile text equals its uuid, so row 5 must post "2-1".
        EXPECT_EQ(toggles[i].shotUuid, w.timeline().item(cases[i].row)->text().toStdString());
    }
    // Beside the last tile, with any button: the selection is cleared.
    const QRect last = w.timeline().visualItemRect(w.timeline().item(6));
    // The point lies 40 pixels past the right edge of the last tile at the height of its centre,
    // so no item is under it. The right button shows that clearing is not tied to the left one.
    Mouse(*w.timeline().viewport(), QEvent::MouseButtonPress, {last.right() + 40, last.center().y()}, Qt::RightButton);
    toggles = w.of<uievent::TimelineShotSelectionToggled>();
    ASSERT_EQ(toggles.size(), 5u);
    EXPECT_EQ(toggles[4].mode, SelectionToggleMode::Clear);
    EXPECT_EQ(toggles[4].shotUuid, "");

    w.state().timeline.activeShotUuid = "1-2";  // the double click's first press made it active
    Mouse(*w.timeline().viewport(), QEvent::MouseButtonDblClick, w.centreOf(2));
    Mouse(*w.timeline().viewport(), QEvent::MouseButtonDblClick, w.centreOf(4));  // header: nothing
    const auto opens = w.of<uievent::OpenColorTune>();
    // Two double clicks were sent, on a shot and on a header; the single message has to come from
    // the shot.
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].shotUuid, std::optional<std::string>("1-2"));
    EXPECT_EQ(opens[0].size, glm::ivec2(480, 270));
}

TEST(TimelineTest, TheActiveShotAndTheSelectionAndMarkersFollowTheProject) {
    TimelineWindow w;
    TimelinePanel& t = w.timeline();
    // Shots count from 0 but row 0 is the header, so shots[1] is the tile in row 2 and shots[2]
    // the one in row 3.
    auto& shots = w.project().timeline.scenes[0].shots;
    shots[1].isSelected = true;
    shots[2].CDL.saturation = 1.5;
    w.state().timeline.activeShotUuid = "1-3";
    // Editing the project does not touch the tiles by itself. This one notice makes the strip read
    // the active shot, the selection and the markers again.
    w.facade().activeShotChanged.notify();
    EXPECT_TRUE(t.item(3)->data(kRoleActive).toBool());
    EXPECT_FALSE(t.item(1)->data(kRoleActive).toBool());
    EXPECT_TRUE(t.item(2)->data(kRoleSelected).toBool());
    EXPECT_FALSE(t.item(3)->data(kRoleSelected).toBool());
    // Row 3 is marked because its saturation of 1.5 departs from the default. A tile without a
    // grade holds an invalid variant in this role, not an empty image.
    EXPECT_FALSE(t.item(3)->data(kRoleGradedMarker).value<QImage>().isNull());
    EXPECT_FALSE(t.item(2)->data(kRoleGradedMarker).isValid());
    // An unknown or absent shot leaves no tile active.
    for (const std::optional<std::string>& active : {std::optional<std::string>("nope"), std::optional<std::string>()}) {
        w.state().timeline.activeShotUuid = active;
        w.facade().activeShotChanged.notify();
        for (int i = 0; i < t.count(); ++i) EXPECT_FALSE(t.item(i)->data(kRoleActive).toBool()) << i;
    }
    // A tile whose shot left the project loses its markers.
    w.project().timeline.scenes[0].shots.erase(w.project().timeline.scenes[0].shots.begin() + 2);
    // Without a rebuild the strip still has a tile in row 3, although "1-3" is gone from the
    // project. The refresh has to cope with a tile whose shot it cannot find.
    w.facade().activeShotChanged.notify();
    EXPECT_FALSE(t.item(3)->data(kRoleGradedMarker).isValid());
    // The refresh runs one way, from the project to the tiles. If it posted messages, a notice
    // could set off further changes.
    EXPECT_TRUE(w.posted.size() == 0u);
}

TEST(TimelineTest, TheSameImageTwiceRaisesTheRevisionOnce) {
    TimelineWindow w;
    FakeRenderController* render = w.ui.app().context().fakeRenderController();
    ASSERT_TRUE(render);
    std::shared_ptr<const RawImage> image = Picture(480, 270, 200, 20, 20);
    // Captures the picture variable by reference, so assigning to it later changes what the fake
    // cache answers. Shots other than "2-1" get no picture.
    render->shotImageAnswer = [&](const std::string& uuid) {
        return uuid == "2-1" ? image : std::shared_ptr<const RawImage>();
    };
    QListWidgetItem* tile = w.timeline().item(5);
    w.facade().refreshShotImageFn("2-1");
    const QVariant first = tile->data(kRoleImageRevision);
    // The later checks compare with toInt() + 1, which would mean little if the role had never
    // been set.
    ASSERT_TRUE(first.isValid());
    w.facade().refreshShotImageFn("2-1");
    EXPECT_EQ(tile->data(kRoleImageRevision), first);
    EXPECT_FALSE(TimelinePanel::RecordOf(tile)->thumbnail.isNull());
    // A new picture from the cache replaces it.
    image = Picture(480, 270, 20, 200, 20);
    w.facade().refreshShotImageFn("2-1");
    // The revision rises by exactly one for a new picture, after staying put when the same picture
    // came twice.
    EXPECT_EQ(tile->data(kRoleImageRevision).toInt(), first.toInt() + 1);
    // No image from the cache keeps the thumbnail; an unknown shot is a logged no-op.
    image.reset();
    w.facade().refreshShotImageFn("2-1");
    EXPECT_EQ(tile->data(kRoleImageRevision).toInt(), first.toInt() + 1);
    w.facade().refreshShotImageFn("no-such-shot");
    // Thumbnails are asked for at 480 x 270, not at the tile's own 168 x 126; the painter scales
    // them down.
    EXPECT_EQ(render->shotRequests.back().size, glm::ivec2(480, 270));
}

// A double click on a tile that is not active (its first press went to a
// menu it closed) selects the tile; on the active tile it opens Color Tune.
TEST(TimelineTest, ADoubleClickOpensColorTuneOnlyOnTheActiveTile) {
    TimelineWindow w;
    // No shot is active yet in this fresh window, so the double click must act as a plain
    // selecting press.
    Mouse(*w.timeline().viewport(), QEvent::MouseButtonDblClick, w.centreOf(2), Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(w.of<uievent::OpenColorTune>().empty());
    const auto toggles = w.of<uievent::TimelineShotSelectionToggled>();
    ASSERT_EQ(toggles.size(), 1u);
    EXPECT_EQ(toggles[0].mode, SelectionToggleMode::Single);
    w.posted.clear();
    // Plays the controller's part: the strip only posted a request, and the shot counts as active
    // once the state says so.
    w.state().timeline.activeShotUuid = toggles[0].shotUuid;
    Mouse(*w.timeline().viewport(), QEvent::MouseButtonDblClick, w.centreOf(2), Qt::LeftButton, Qt::NoModifier);
    const auto opens = w.of<uievent::OpenColorTune>();
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].shotUuid, toggles[0].shotUuid);
}

TEST(TimelineTest, TheColourTuneOpensOneAtATimeForTheActiveShot) {
    TimelineWindow w;
    w.facade().openColorTuneFn();  // no active shot: logged, nothing posted
    EXPECT_TRUE(w.of<uievent::CloseColorTune>().empty());
    EXPECT_EQ(w.timeline().colorTunePopup(), nullptr);
    w.state().timeline.activeShotUuid = "1-2";
    w.facade().openColorTuneFn();
    // A QPointer turns null when its object is destroyed, so the check after the second request
    // proves that the first popup is really gone and not merely hidden.
    QPointer<ColorTunePopup> first = w.timeline().colorTunePopup();
    ASSERT_NE(first, nullptr);
    // A second request replaces it: the old one goes first and posts nothing.
    w.facade().openColorTuneFn();
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(w.timeline().colorTunePopup(), nullptr);
    EXPECT_TRUE(w.of<uievent::CloseColorTune>().empty());
    // Cancelled, it tells the controller once and is gone after the event loop's turn.
    w.timeline().colorTunePopup()->reject();
    // Deferred deletions are delivered by name here, since no event loop is running that would
    // carry them out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto closes = w.of<uievent::CloseColorTune>();
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_FALSE(closes[0].accept);
    EXPECT_EQ(w.timeline().colorTunePopup(), nullptr);
}

TEST(TimelineTest, CtrlWheelStepsScrollTheStrip) {
    TimelineWindow w;
    // Forty shots make the strip much wider than its view. The range must exceed 200 so that
    // neither 100 nor 175 is clamped at the end of the scroll bar.
    MakeTimeline(w.project(), {40});
    w.facade().rebuildTimelineFn();
    UiHarness::processEvents();
    QScrollBar* bar = w.timeline().horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 200);
    bar->setValue(100);
    w.timeline().scrollTimeline(75);
    EXPECT_EQ(bar->value(), 175);
    w.timeline().scrollTimeline(-75);
    EXPECT_EQ(bar->value(), 100);
}

// ---- The painter --------------------------------------------------------------------------

QImage PaintTile(TimelinePanel& t, int row, QSize size = QSize(168, 126)) {
    // Paints one tile straight through the delegate. The canvas starts grey, so a pixel the
    // delegate leaves alone cannot pass for letter box black or for a marker.
    QImage canvas(size, QImage::Format_ARGB32);
    canvas.fill(QColor(100, 100, 100));
    QPainter painter(&canvas);
    QStyleOptionViewItem option;
    // The tile is placed at the origin wherever it sits in the strip, so the pixel positions in
    // the tests are relative to the tile.
    option.rect = QRect(QPoint(0, 0), size);
    t.itemDelegate()->paint(&painter, option, t.model()->index(row, 0));
    // Ended before the return, so that no painter is still active on the image the caller gets.
    painter.end();
    return canvas;
}

TEST(TimelineTest, AShotTileIsItsNameOverALetterBoxedThumbnailWithMarkers) {
    TimelineWindow w;
    TimelinePanel& t = w.timeline();
    FakeRenderController* render = w.ui.app().context().fakeRenderController();
    render->shotImageAnswer = [](const std::string&) { return Picture(480, 270, 250, 250, 0); };
    QListWidgetItem* tile = t.item(1);
    // The markers are put on the tile by hand, which checks the painter without depending on how
    // the project leads to them. Magenta occurs nowhere else in the tile.
    QImage marker(16, 16, QImage::Format_ARGB32);
    marker.fill(QColor(255, 0, 255));
    tile->setData(kRoleGradedMarker, marker);
    tile->setData(kRoleLookMarker, marker);
    tile->setData(kRoleVersionsMarker, marker);
    tile->setData(kRoleSelected, true);
    tile->setData(kRoleActive, true);
    const QImage shot = PaintTile(t, 1);
    SaveScreenshot(t, "timeline_selected_active");
    // The 480 x 270 picture fills the 168 x 110 area's width: 168 x 95 centred, rows 23 to 117.
    EXPECT_EQ(shot.pixelColor(84, 70), QColor(250, 250, 0));
    // The width scales by 168 / 480, so the height is 270 x 0.35 = 94.5, rounded to 95. The
    // picture area starts at row 16 and has 15 rows to spare, which leaves rows 16 to 22 and 118
    // to 125 black; rows 19 and 121 lie within them.
    EXPECT_EQ(shot.pixelColor(84, 19), QColor(Qt::black));   // letter box above the picture
    EXPECT_EQ(shot.pixelColor(84, 121), QColor(Qt::black));  // and below
    EXPECT_NE(shot.pixelColor(84, 8), QColor(250, 250, 0));  // the name's rows
    // These are the markers' top left corners. Offsets 8 and 15 probe the middle and the last
    // pixel of a 16 x 16 marker, so one drawn too small fails.
    for (const QPoint at : {QPoint(4, 105), QPoint(24, 105), QPoint(147, 105)}) {
        EXPECT_EQ(shot.pixelColor(at + QPoint(8, 8)), QColor(255, 0, 255)) << at.x();
        EXPECT_EQ(shot.pixelColor(at + QPoint(15, 15)), QColor(255, 0, 255)) << at.x();
    }
    // Column 20 is just past the first marker, which covers columns 4 to 19, and before the
    // second, which starts at 24. A marker drawn too wide fails here.
    EXPECT_NE(shot.pixelColor(QPoint(4, 105) + QPoint(16, 8)), QColor(255, 0, 255));
    // Selected and active: the cyan outline is drawn over the green one.
    const QColor edge = shot.pixelColor(84, 0);
    EXPECT_GT(edge.blue(), 150);
    EXPECT_GT(edge.green(), 150);
    EXPECT_LT(edge.red(), 100);
    tile->setData(kRoleActive, false);
    // With the active flag gone but the selection kept, the outline underneath shows: green
    // outweighs blue, where cyan has plenty of both.
    const QColor green = PaintTile(t, 1).pixelColor(84, 0);
    EXPECT_LT(green.blue(), green.green());
    // The record keeps its picture: asked once (the screenshot paints the other tiles too).
    const std::string uuid = TimelinePanel::RecordOf(tile)->uuid;
    // Counts the requests for this shot alone. PaintTile has drawn it twice, so the second time
    // must have used the picture kept in the record.
    EXPECT_EQ(std::count_if(render->shotRequests.begin(), render->shotRequests.end(),
                            [&](const auto& r) { return r.shotUuid == uuid; }),
              1);
}

TEST(TimelineTest, WithoutAPictureTheTileShowsBlackAndAsksAgain) {
    TimelineWindow w;
    FakeRenderController* render = w.ui.app().context().fakeRenderController();
    // Drops the requests made while the window was set up, so the count below comes from the two
    // paints alone.
    render->shotRequests.clear();
    const QImage first = PaintTile(w.timeline(), 2);
    PaintTile(w.timeline(), 2);
    EXPECT_EQ(first.pixelColor(84, 70), QColor(Qt::black));
    // A missing picture is not remembered as an answer: each paint asks again, so the picture can
    // still appear once the cache has it.
    EXPECT_EQ(render->shotRequests.size(), 2u);
    // A scene header: a dark bar with an upright label and no picture asked for.
    const QImage header = PaintTile(w.timeline(), 0, QSize(16, 126));
    EXPECT_EQ(header.pixelColor(8, 60).red(), 0);
    EXPECT_EQ(render->shotRequests.size(), 2u);
}

// A rebuild of the same shots (an output colour change, which sends no
// active-shot notice after it) keeps the active outline and the markers; the
// new tiles ask for their pictures once each, as new tiles do.
TEST(TimelineTest, ARebuildKeepsTheOutlineAndTheMarkers) {
    TimelineWindow w;
    TimelinePanel& t = w.timeline();
    FakeRenderController* render = w.ui.app().context().fakeRenderController();
    const std::shared_ptr<const RawImage> picture = Picture(480, 270, 200, 20, 20);
    render->shotImageAnswer = [&](const std::string&) { return picture; };
    auto& shots = w.project().timeline.scenes[0].shots;
    shots[0].isSelected = true;
    shots[1].CDL.saturation = 1.5;
    w.state().timeline.activeShotUuid = "1-2";
    w.facade().activeShotChanged.notify();
    // Fills the old tiles' thumbnails. The requests are then cleared, so whatever is counted later
    // comes from the tiles made by the rebuild.
    for (int row : {1, 2, 3}) PaintTile(t, row);
    render->shotRequests.clear();

    // No active-shot notice follows on purpose: the rebuild itself has to bring back the outline,
    // the selection and the markers.
    w.facade().rebuildTimelineFn();
    ASSERT_EQ(t.count(), 7);
    EXPECT_TRUE(t.item(2)->data(kRoleActive).toBool());
    EXPECT_FALSE(t.item(1)->data(kRoleActive).toBool());
    EXPECT_TRUE(t.item(1)->data(kRoleSelected).toBool());
    EXPECT_FALSE(t.item(2)->data(kRoleGradedMarker).value<QImage>().isNull());
    EXPECT_FALSE(t.item(1)->data(kRoleGradedMarker).isValid());
    const QImage tile = PaintTile(t, 2);
    PaintTile(t, 2);
    EXPECT_EQ(tile.pixelColor(84, 70), QColor(200, 20, 20));
    EXPECT_GT(tile.pixelColor(84, 0).blue(), 150);  // the cyan outline
    EXPECT_LT(tile.pixelColor(84, 0).red(), 100);
    // Row 2 was painted twice after the rebuild: the first paint fetches the picture and the
    // second reuses it. Rows 1 and 3 were not painted, so they ask for nothing.
    ASSERT_EQ(render->shotRequests.size(), 1u);
    EXPECT_EQ(render->shotRequests[0].shotUuid, "1-2");
    // A shot that left the project takes nothing over to another tile.
    shots.erase(shots.begin() + 1);
    // The state still names "1-2" as active, but row 2 now holds "1-3". The outline has to be
    // matched by uuid; matched by row, it would pass to the wrong shot.
    w.facade().rebuildTimelineFn();
    for (int i = 0; i < t.count(); ++i) EXPECT_FALSE(t.item(i)->data(kRoleActive).toBool()) << i;
}

// ---- The menus ---------------------------------------------------------------------------

std::map<QString, bool> EnabledByText(const QMenu& menu) {
    // Keyed by text, so entries with equal texts would merge, and the size counts distinct texts
    // without the separators. Looking up a missing entry with at() throws, so a renamed entry
    // fails the test.
    std::map<QString, bool> enabled;
    for (const QAction* a : menu.actions())
        if (!a->isSeparator()) enabled[a->text()] = a->isEnabled();
    return enabled;
}

TEST(TimelineTest, TheShotMenuEnablesItsEntriesFromTheReferenceAndTheClipboard) {
    TimelineWindow w;
    // Built with neither a reference grade nor clipboard content, so the matching and pasting
    // entries have nothing to work from and must be disabled.
    ShotItemContextMenu menu(nullptr, "1-1", &w.facade());
    auto enabled = EnabledByText(menu);
    EXPECT_EQ(enabled.size(), 23u);
    for (const char* entry : {"Match This", "Match Selection", "Match Scene", "Match All",
                              "Paste Reference Grade to Selection", "Paste Reference Grade to Scene",
                              "Paste Reference Grade to All", "Paste Grade to Selection", "Paste Showlook to Scene"})
        EXPECT_FALSE(enabled.at(entry)) << entry;
    for (const char* entry : {"Set as Match", "Push to Resolve", "Push to Premiere", "Delete", "Copy Grade",
                              "Export LUT...", "Open File Location"})
        EXPECT_TRUE(enabled.at(entry)) << entry;

    ClipBoard* clipboard = w.facade().getClipBoard();
    ASSERT_TRUE(clipboard);
    // The content id says what kind of thing was copied. A grade enables the three grade pastes
    // and leaves the showlook pastes disabled.
    clipboard->set({std::any(CDLValue{})}, ClipBoard::ContentId::kGrading);
    // A second menu is built after the clipboard was filled, and the entries' states are read from
    // this one.
    ShotItemContextMenu withGrade(nullptr, "1-1", &w.facade());
    enabled = EnabledByText(withGrade);
    for (const char* entry : {"Paste Grade to Selection", "Paste Grade to Scene", "Paste Grade to All"})
        EXPECT_TRUE(enabled.at(entry)) << entry;
    for (const char* entry : {"Paste Showlook to Selection", "Paste Showlook to Scene", "Paste Showlook to All Shots"})
        EXPECT_FALSE(enabled.at(entry)) << entry;

    // Entries call their commands, which post with the menu's shot.
    w.posted.clear();
    // Finds the entry by its text and triggers it as a click would, without the menu ever being
    // shown.
    for (QAction* a : withGrade.actions())
        if (a->text() == "Copy Grade") a->trigger();
    const auto requests = w.of<uievent::TimelineContextMenuRequest>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].shotUuid, std::optional<std::string>("1-1"));
}

TEST(TimelineTest, TheSceneMenuHasOneEntry) {
    TimelineWindow w;
    SceneItemContextMenu menu(nullptr, "scene-2");
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), "Delete Scene");
    // This menu is given no facade, only the scene's uuid, and its request still has to reach the
    // window's record of posted messages with that uuid.
    menu.actions()[0]->trigger();
    const auto edits = w.of<uievent::TimelineModifierRequest>();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].sceneUuid, std::optional<std::string>("scene-2"));
}

}  // namespace
