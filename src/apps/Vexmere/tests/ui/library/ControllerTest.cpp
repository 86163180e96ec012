// The browser's controller over the real panel: column widths, sorting,
// order, search, paging requests, placeholders and the facade's library
// notifications.

#include "LibraryFixture.h"

#include "ui/widgets/FlowLayout.h"

#include "VxaiTesting/TestEnvironment.h"
#include "VxaiTesting/TestHelpers.h"

#include <QScrollBar>

#include <algorithm>
#include <sstream>

using namespace vxai;
using namespace vxai::testing;

namespace {

using Strings = std::vector<std::string>;

// A browser kind and thumbnail size with the columns it lays out.
struct SizeColumns {
    NeuralLookPanelType type;
    ThumbnailSize size;
    // The full count for the size. A grid too narrow for it may lay out fewer.
    int columns;
};

TEST_F(LibraryTest, ColumnWidthAndCountByKindAndSize) {
    using Case = SizeColumns;
    const Case cases[] = {
        {NeuralLookPanelType::kReference, ThumbnailSize::kLarge, 2},
        {NeuralLookPanelType::kReference, ThumbnailSize::kMedium, 3},
        {NeuralLookPanelType::kReference, ThumbnailSize::kSmall, 4},
        {NeuralLookPanelType::kShowLook, ThumbnailSize::kLarge, 5},
        {NeuralLookPanelType::kShowLook, ThumbnailSize::kMedium, 6},
        {NeuralLookPanelType::kShowLook, ThumbnailSize::kSmall, 9},
    };
    for (const Case& c : cases) {
        makePanel(c.type, 900);
        panel->setThumbnailSize(c.size);
        EXPECT_EQ(controller().columnCount(), c.columns);
    }
    // Narrower than margins and gaps: the width goes negative, and the tiles take it unchanged.
    makePanel(NeuralLookPanelType::kShowLook, 10);
    EXPECT_LT(controller().calculateThumbnailWidth(), 0);
}

// The tiles the grid lays out in a row, with the vertical scroll bar shown
// and without it, at areas where a column too many or too few would fit.
TEST_F(LibraryTest, EachRowHoldsTheSizesColumnCount) {
    using Case = SizeColumns;
    const Case cases[] = {
        {NeuralLookPanelType::kShowLook, ThumbnailSize::kSmall, 9},
        {NeuralLookPanelType::kShowLook, ThumbnailSize::kMedium, 6},
        {NeuralLookPanelType::kReference, ThumbnailSize::kMedium, 3},
    };
    for (const Case& c : cases) {
        for (const int width : {600, 700, 880, 1200}) {
            makePanel(c.type, width);
            panel->setThumbnailSize(c.size);
            // 24 tiles are more than the largest count, 9, so the first row can fill up and still
            // leave tiles to wrap. The ASSERT below guards this, as a row could otherwise be short
            // merely for lack of tiles.
            showLooks("W", 24, c.type);
            UiHarness::processEvents();
            const int bar = panel->_thumbnailScrollArea->verticalScrollBar()->sizeHint().width();
            // The layout is run twice over the same tiles, at the full width and without the bar's
            // share. Tiles slightly too wide lose a column at the smaller width; tiles too narrow
            // gain one at the larger.
            for (const int grid : {width, width - bar}) {
                FlowLayout* flow = panel->flowLayout();
                flow->setGeometry(QRect(0, 0, grid, 4000));
                ASSERT_GT(flow->count(), c.columns);
                const int top = flow->itemAt(0)->geometry().y();
                int inRow = 0;
                // Tiles of the first row share its y, so counting equal tops gives the row's
                // length without knowing tile width or gap.
                for (int i = 0; i < flow->count(); ++i) inRow += flow->itemAt(i)->geometry().y() == top ? 1 : 0;
                EXPECT_EQ(inRow, c.columns) << "size " << static_cast<int>(c.size) << " area " << width << " grid " << grid;
            }
        }
    }
}

// A browser narrowed in steps (the library column of a wide window down to
// that of the least window, and below it): the grid follows the width it
// gets. Its content is as wide as the area's viewport, every tile lies whole
// inside it, tiles stay at least kLeastTileWidth wide while more than one
// column shows, and a row holds the size's columns or, where they do not fit
// at that width, fewer.
TEST_F(LibraryTest, TheGridReflowsToTheWidthItGets) {
    using Case = SizeColumns;
    const Case cases[] = {
        {NeuralLookPanelType::kShowLook, ThumbnailSize::kSmall, 9},
        {NeuralLookPanelType::kShowLook, ThumbnailSize::kLarge, 5},
        {NeuralLookPanelType::kReference, ThumbnailSize::kSmall, 4},
    };
    for (const Case& c : cases) {
        makePanel(c.type, 900);
        // Lets show() work without a window on the screen, so layouts and resizes take effect as
        // for a visible panel.
        panel->setAttribute(Qt::WA_DontShowOnScreen);
        panel->resize(1200, 500);
        panel->show();
        panel->setThumbnailSize(c.size);
        showLooks("N", 24, c.type);
        UiHarness::processEvents();
        // 1200 and 700: a wide column; 500: the least window's column; 420: narrower still.
        for (const int width : {1200, 700, 500, 420}) {
            // The same panel is narrowed from step to step, so each width tests a reflow from the
            // one before and not a first layout. Events have to be processed before anything is
            // measured, as layout changes arrive through them.
            panel->resize(width, 500);
            UiHarness::processEvents();
            const std::string where = "type " + std::to_string(static_cast<int>(c.type)) + " size " +
                                      std::to_string(static_cast<int>(c.size)) + " panel " + std::to_string(width);
            ThumbnailScrollArea* area = panel->_thumbnailScrollArea;
            const QRect areaRect(area->mapTo(panel.get(), QPoint(0, 0)), area->size());
            EXPECT_TRUE(panel->rect().contains(areaRect)) << where;
            // Equal widths leave nothing to scroll sideways. A content that kept its old width
            // after the panel was narrowed would be wider than the viewport.
            EXPECT_EQ(area->widget()->width(), area->viewport()->width()) << where;
            FlowLayout* flow = panel->flowLayout();
            ASSERT_EQ(flow->count(), 24) << where;
            const int top = flow->itemAt(0)->geometry().y();
            int inRow = 0;
            for (int i = 0; i < flow->count(); ++i) {
                const QRect tile = flow->itemAt(i)->geometry();
                EXPECT_GE(tile.left(), 0) << where << " tile " << i;
                // QRect::right() is the last column inside, left + width - 1, so a tile flush with
                // the edge of a 400 px viewport has right() = 399.
                EXPECT_LE(tile.right(), area->viewport()->width() - 1) << where << " tile " << i;
                inRow += tile.y() == top ? 1 : 0;
            }
            EXPECT_LE(inRow, c.columns) << where;
            if (width == 1200) {
                EXPECT_EQ(inRow, c.columns) << where;
            }
            // Nine columns are too many at 500 and below, so a shorter row is demanded here and
            // not just allowed. A grid that squeezed all nine in would fail.
            if (width <= 500 && c.columns == 9) {
                EXPECT_LT(inRow, c.columns) << where;
            }
            // A single column may be narrower than the least tile width, since there is no further
            // column to drop.
            if (inRow > 1) {
                EXPECT_GE(flow->itemAt(0)->geometry().width(), LookControllerBase::kLeastTileWidth) << where;
            }
        }
        // Pictures are written only when the variable is set and not empty. They show the last
        // width of the loop, 420, and the two numbers in the name are the kind and the size.
        if (!qEnvironmentVariableIsEmpty("VXAI_TEST_OUTPUT_DIR"))
            panel->grab().save(QString("%1/grid_%2_%3.png")
                                   .arg(qEnvironmentVariable("VXAI_TEST_OUTPUT_DIR"))
                                   .arg(static_cast<int>(c.type))
                                   .arg(static_cast<int>(c.size)));
    }
}

TEST_F(LibraryTest, TheCurrentProjectBoxShowsItsIndicatorOnAndOff) {
    makePanel(NeuralLookPanelType::kShowLook);
    QCheckBox* box = panel->_currentProjectCheckBox;
    panel->setAttribute(Qt::WA_DontShowOnScreen);
    panel->resize(700, 500);
    panel->show();
    UiHarness::processEvents();
    // Both states are tried, as an indicator drawn only when checked would leave the unchecked box
    // without ink.
    for (const bool on : {false, true}) {
        box->setChecked(on);
        EXPECT_GT(IndicatorInk(*box), 8) << on;
    }
}

TEST_F(LibraryTest, AlphabeticalIsByteOrderAndTheOrderButtonReverses) {
    makePanel(NeuralLookPanelType::kShowLook);
    // In byte order digits come first, then capitals, the underscore and small letters: 9 lives,
    // Alpha, Beta, Zeta, _under, alpha, beta 2. A sort that ignored case would give another order.
    const Strings names = {"Zeta", "alpha", "Beta", "beta 2", "Alpha", "_under", "9 lives"};
    std::vector<X01MetaData> looks;
    Strings uids;
    for (std::size_t i = 0; i < names.size(); ++i) {
        looks.push_back(addLook("L" + std::to_string(i), names[i], false));
        uids.push_back(looks.back().uid);
    }
    preparse(looks, false);
    applyList(uids, NeuralLookPanelType::kShowLook);

    std::string input;
    // The doubled backslash leaves an escape for printf to turn into a line end. The names become
    // printf's format inside single quotes, so a name added above must hold no percent sign,
    // backslash or single quote.
    for (const std::string& n : names) input += n + "\\n";
    // The expected order comes from the system's sort in the C locale, which compares bytes, so
    // the controller is held against an independent result.
    const auto sorted = RunCommand("printf '" + input + "' | LC_ALL=C sort");
    ASSERT_EQ(sorted.status, 0);
    Strings expected;
    std::istringstream lines(sorted.out);
    for (std::string line; std::getline(lines, line);) expected.push_back(line);
    EXPECT_EQ(gridNames(), expected);

    // Checking the button must reorder the grid by itself: no new list is applied before the next
    // look at the names.
    panel->_displayOrderCheckButton->setChecked(true);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(gridNames(), expected);

    // Sorting off: the list's own order, still reversed by the order button.
    applyList(uids, NeuralLookPanelType::kShowLook, false);
    // The button is still checked from above, so the list from Zeta to 9 lives is expected back to
    // front: 9 lives, _under, Alpha and so on.
    Strings listed(names.rbegin(), names.rend());
    EXPECT_EQ(gridNames(), listed);
    // This test never shows the panel, so isVisible() would be false in any case. isVisibleTo asks
    // whether the box would appear along with the panel.
    EXPECT_FALSE(panel->_sortModeComboBox->isVisibleTo(panel.get()));
}

TEST_F(LibraryTest, RecentAndCreationSortsPutTheLatestFirst) {
    makePanel(NeuralLookPanelType::kReference);
    std::vector<X01MetaData> looks = {addLook("a", "A", true), addLook("b", "B", true), addLook("c", "C", true)};
    // The times give each sort an order of its own, and neither is the list's A, B, C. Last
    // visible 9, 5, 1 puts B before A before C; creation 3, 2, 1 gives C, B, A.
    looks[0].lastVisibleTime = 5, looks[1].lastVisibleTime = 9, looks[2].lastVisibleTime = 1;
    looks[0].creationTime = 1, looks[1].creationTime = 2, looks[2].creationTime = 3;
    for (auto& m : looks) update(m);
    preparse(looks, true);
    applyList({"a", "b", "c"}, NeuralLookPanelType::kReference);
    controller().setSortMode(ThumbDisplaySortMode::kRecentlyUsed);
    EXPECT_EQ(gridNames(), (Strings{"B", "A", "C"}));
    controller().setSortMode(ThumbDisplaySortMode::kCreationDate);
    EXPECT_EQ(gridNames(), (Strings{"C", "B", "A"}));
}

TEST_F(LibraryTest, SearchLowersTheNameByteByByteAndFallsBackToTheNote) {
    makePanel(NeuralLookPanelType::kShowLook);
    X01MetaData skin = addLook("s", "Skin Tone", false);
    X01MetaData note = addLook("n", "Portrait", false);
    note.note = "soft skin light";
    update(note);
    X01MetaData umlaut = addLook("u", "ÄPFEL", false);
    X01MetaData other = addLook("o", "Harbour", false);
    preparse({skin, note, umlaut, other}, false);
    applyList({"s", "n", "u", "o"}, NeuralLookPanelType::kShowLook);
    panel->_searchGlobalLineEdit->setText("SKIN");
    // Skin Tone matches by its name and Portrait only by its note. Both come in alphabetical
    // order, so a match in the name does not go first.
    EXPECT_EQ(gridNames(), (Strings{"Portrait", "Skin Tone"}));
    // Qt lowers the search to "äpfel", the name keeps its non-ASCII capital.
    panel->_searchGlobalLineEdit->setText("ÄPFEL");
    // In UTF-8 the capital is C3 84 and the small letter C3 A4. Lowering single bytes changes only
    // A to Z, so the second bytes differ and nothing matches.
    EXPECT_TRUE(gridNames().empty());
    // Clearing empties the search box, and without a search all four looks are back: the search
    // had hidden their tiles, not removed them.
    facade().lookLibraryCleared.notify();
    EXPECT_TRUE(panel->_searchGlobalLineEdit->text().isEmpty());
    EXPECT_EQ(gridNames().size(), 4u);
}

TEST_F(LibraryTest, VisibleTilesBecomeVisibleLooksAndPagingRequests) {
    makePanel(NeuralLookPanelType::kReference);
    // The last argument is 0 for a and b and 1 for c, and only the look with 1 turns up in the
    // paging request below.
    std::vector<X01MetaData> looks = {addLook("a", "A", true, 0), addLook("b", "B", true, 0),
                                      addLook("c", "C", true, 1)};
    preparse(looks, true);
    applyList({"a", "b", "c"}, NeuralLookPanelType::kReference);
    posted.clear();
    controller().setVisibleWidgets(WidgetSet{tile("a"), tile("b"), tile("c")});
    const auto visible = posted.of<uievent::VisibleLooksChanged>();
    ASSERT_EQ(visible.size(), 1u);
    // Compared as sets, so the test does not depend on the order in which the tiles are walked.
    EXPECT_EQ(std::set<std::string>(visible[0].uuids.begin(), visible[0].uuids.end()),
              (std::set<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(visible[0].isReference);
    EXPECT_EQ(posted.targetsOf<uievent::VisibleLooksChanged>(), std::vector<Target>{Target_App});
    const auto paging = posted.of<uievent::RequestNewLooksToBePaged>();
    ASSERT_EQ(paging.size(), 1u);
    EXPECT_EQ(paging[0].uuids, Strings{"c"});
    EXPECT_EQ(posted.targetsOf<uievent::RequestNewLooksToBePaged>(), std::vector<Target>{Target_AiRef});

    posted.clear();
    // An empty set is still reported, so the receiver learns that no look is in view any more, but
    // there is nothing to page.
    controller().setVisibleWidgets(WidgetSet{});
    ASSERT_EQ(posted.of<uievent::VisibleLooksChanged>().size(), 1u);
    EXPECT_TRUE(posted.of<uievent::VisibleLooksChanged>()[0].uuids.empty());
    EXPECT_TRUE(posted.of<uievent::RequestNewLooksToBePaged>().empty());
}

TEST_F(LibraryTest, PlaceholdersSkipTheHiddenLookTheOtherKindAndKnownLooks) {
    makePanel(NeuralLookPanelType::kShowLook);
    posted.clear();
    // The first look is left out for its uid although its kind fits, the second for its kind. With
    // no tile made, no event may go out either, not even a filter request.
    preparse({addLook("7A40EE20-BFE5-4FA2-A9AC-0CC6418C8D72", "Balance", false), addLook("r", "Ref", true)}, false);
    EXPECT_TRUE(controller().tiles().empty());
    EXPECT_EQ(posted.size(), 0u);

    preparse({addLook("x", "X", false)}, false);
    ASSERT_EQ(controller().tiles().size(), 1u);
    EXPECT_EQ(posted.of<uievent::NewShowlooksAdded>().size(), 1u);
    const auto requests = posted.of<uievent::FilterX01Request>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].type, X01FilterType{25});
    EXPECT_EQ(requests[0].panel, NeuralLookPanelType::kShowLook);
    // The new tile waits for the filtered list before it is in the grid.
    EXPECT_TRUE(gridNames().empty());

    posted.clear();
    // The same uid again: its tile exists already, so neither a second tile nor another filter
    // request comes of it.
    preparse({addLook("x", "X", false)}, false);
    EXPECT_EQ(posted.size(), 0u);
    // A reference notification is not for the show-look browser.
    facade().looksRemoved.notify(Strings{"x"}, true);
    EXPECT_EQ(controller().tiles().size(), 1u);
}

TEST_F(LibraryTest, RemovalsUnloadsAndImagesWarnForUnknownLooks) {
    makePanel(NeuralLookPanelType::kReference);
    preparse({addLook("a", "A", true), addLook("b", "B", true)}, true);
    applyList({"a", "b"}, NeuralLookPanelType::kReference);
    LogCapture log;
    // The unknown uid stands in the middle, and b behind it must still be removed, so an unknown
    // look does not end the work. Three asked for and two found give the message about the counts.
    facade().looksRemoved.notify(Strings{"a", "gone", "b"}, true);
    EXPECT_TRUE(controller().tiles().empty());
    EXPECT_NE(log.text().find("Cannot find showlook to remove : gone"), std::string::npos);
    EXPECT_NE(log.text().find("Number of delete requests: 3,  doesn't match actual deleted items: 2"),
              std::string::npos);
    // The grid shows what is left of the list (a queued answer may name removed looks).
    applyList({"a", "b"}, NeuralLookPanelType::kReference);
    EXPECT_TRUE(gridNames().empty());
    facade().looksUnloaded.notify(Strings{"gone"}, false, true);
    EXPECT_NE(log.text().find("Cannot find showlook to unload: gone"), std::string::npos);
    controller().updateThumbnail("gone", QPixmap(4, 4), std::nullopt);
    EXPECT_NE(log.text().find("Updating thumbnail with non-existent uuid: gone"), std::string::npos);
}

TEST_F(LibraryTest, ImagesSelectionActivationAndMetadataReachTheTiles) {
    makePanel(NeuralLookPanelType::kReference);
    preparse({addLook("a", "A", true), addLook("b", "B", true)}, true);
    applyList({"a", "b"}, NeuralLookPanelType::kReference);
    QPixmap red(64, 36);
    red.fill(Qt::red);
    controller().updateThumbnail("a", red, std::vector<glm::vec3>{{0, 1, 0}});
    EXPECT_EQ(tile("a")->getImage().toImage().pixelColor(3, 3), QColor(Qt::red));
    // The scaled swatch belongs to ThumbnailWidget, so the tile is cast first. qobject_cast gives
    // null for another class, and the ASSERT then stops before the access.
    auto* reference = qobject_cast<ThumbnailWidget*>(tile("a"));
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->_scaledSwatch.height(), 12);

    facade().lookSelectionFn(std::set<std::string>{"b"});
    EXPECT_FALSE(tile("a")->isSelected());
    EXPECT_TRUE(tile("b")->isSelected());

    facade().lookActivated.notify(std::string("a"), NeuralLookPanelType::kReference);
    EXPECT_TRUE(tile("a")->isActivated());
    // An unknown uid activates no tile, yet the tile that was active still loses its state.
    facade().lookActivated.notify(std::string("unknown"), NeuralLookPanelType::kReference);
    EXPECT_FALSE(tile("a")->isActivated());

    // Set before the notification, which carries only the kind: the controller has to find the
    // active uid in the state.
    state().neuralLookView.activeReference = "b";
    QSignalSpy selection(&controller(), &LookControllerBase::selectionChanged);
    facade().activeLookChanged.notify(true);
    EXPECT_TRUE(tile("b")->isActivated());
    ASSERT_EQ(selection.count(), 1);
    EXPECT_EQ(selection.at(0).at(0).value<ThumbnailEvtData>().uid, "b");
    facade().activeLookChanged.notify(false);  // the other kind
    EXPECT_EQ(selection.count(), 1);

    // A copy, so the cached entry is not touched here, and the new title and favourite mark come
    // from the notification's argument.
    X01MetaData meta = *cache().getMetaData("b");
    meta.name = "Renamed";
    meta.isFavourite = true;
    facade().lookMetaDataChanged.notify(meta, true);
    EXPECT_EQ(tile("b")->_titleLabel->text(), "Renamed");
    EXPECT_TRUE(tile("b")->_favouriteButton->isChecked());
}

TEST_F(LibraryTest, TheMetadataEditorPostsOnlyWhatChanged) {
    makePanel(NeuralLookPanelType::kShowLook);
    X01MetaData look = addLook("m", "Mine", false);
    posted.clear();
    facade().editMetaDataRequested.notify(look);  // unchanged: nothing
    EXPECT_TRUE(posted.of<uievent::X01MetaDataChanged>().empty());
    facade().editMetaDataRequested.notify(addLook("r", "Ref", true));  // a reference: not this browser's
    LookMetaDataEdit cover;
    cover.albumCoverModified = true;
    cover.metaData = look;
    cover.albumCover = std::vector<std::byte>{std::byte{1}, std::byte{2}};
    // The answer has to be queued before the request, as the change is expected as soon as notify
    // returns.
    ui.prompter().answerMetaData(cover);
    facade().editMetaDataRequested.notify(look);
    const auto changes = posted.of<uievent::X01MetaDataChanged>();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].metaData.uid, "m");
    EXPECT_FALSE(changes[0].isReference);
    ASSERT_TRUE(changes[0].albumCover);
    EXPECT_EQ(changes[0].albumCover->size(), 2u);
    const auto& prompts = ui.prompter().prompts();
    // Three requests but two prompts: the one for the reference never opened the editor, while the
    // unchanged one did and merely posted nothing.
    EXPECT_EQ(std::count_if(prompts.begin(), prompts.end(), [](const auto& p) { return p.kind == "metaData"; }), 2);
}

}  // namespace

namespace {

TEST_F(LibraryTest, ACancelledPagingRequestIsAskedAgainOnlyForWhatTheLastRequestLeftOut) {
    makePanel(NeuralLookPanelType::kShowLook);
    preparse({addLook("a", "A", false, 1), addLook("b", "B", false, 1), addLook("c", "C", false, 1)}, false);
    applyList({"a", "b", "c"}, NeuralLookPanelType::kShowLook);
    // This makes a and b the last paging request, the one against which the refresh notifications
    // below are held.
    controller().setVisibleWidgets(WidgetSet{tile("a"), tile("b")});
    posted.clear();
    // The stop of an older request by the last one (which asked for a and b again).
    facade().looksNeedRefresh.notify(Strings{"a", "b"}, false);
    EXPECT_TRUE(posted.of<uievent::RequestNewLooksToBePaged>().empty());
    facade().looksNeedRefresh.notify(Strings{"a"}, true);  // the other kind
    EXPECT_TRUE(posted.of<uievent::RequestNewLooksToBePaged>().empty());
    // A look the last request did not name: the visible placeholders are asked for again.
    controller().setVisibleWidgets(WidgetSet{tile("a"), tile("b"), tile("c")});
    ASSERT_EQ(posted.of<uievent::RequestNewLooksToBePaged>().size(), 1u);
    // Shrinks the last request to a alone, while b and c go out of view.
    controller().setVisibleWidgets(WidgetSet{tile("a")});
    posted.clear();
    facade().looksNeedRefresh.notify(Strings{"b", "c"}, false);
    const auto again = posted.of<uievent::RequestNewLooksToBePaged>();
    ASSERT_EQ(again.size(), 1u);
    // That b and c are missing from the last request sets off the new one, but it names only what
    // is visible now, which is a.
    EXPECT_EQ(again[0].uuids, Strings{"a"});
}

}  // namespace
