// The two browsers over the real AI-reference and general controllers and a
// test-made library of 30 show looks and 200 references in the program's
// look folders: start-up, tags, paging while scrolling, images.

#include "UiHarness.h"

#include "app-context/aireference/App_AiReference.h"
#include "app-context/aireference/App_AiReferenceControl.h"
#include "app-context/context/UIState.h"
#include "app-context/events/ReferenceEvents.h"
#include "app-context/facade/AppToUI.h"
#include "project-state/ProjectIntegrity.h"
#include "ui/widgets/FlowLayout.h"
#include "ui/library/LookControllerBase.h"
#include "ui/library/NeuralContextMenu.h"
#include "ui/library/NeuralLookPanel.h"
#include "ui/widgets/SearchPaths.h"
#include "ui/library/ThumbnailScrollArea.h"
#include "ui/library/ThumbnailWidget.h"
#include "ui/widgets/ToolButton.h"
#include "ui/shell/HeadlessShell.h"

#include "Core/ConcurrencyServices.h"
#include "Core/LUTCache.h"
#include "GPU/Context.h"
#include "Shared/X01Doc.h"
#include "Util/Compression.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBuffer>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QImage>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <set>

using namespace vxai;
using namespace vxai::testing;
namespace fs = std::filesystem;

namespace {

// Turns the name of a registered search path into the folder behind it, so the files land where
// the controllers look for them.
fs::path Folder(const char* name) { return fs::path(GetSearchPath(name).path().toStdString()); }

// An LZ4-framed JPEG album cover of one colour.
std::vector<std::byte> Cover(QColor colour) {
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    // The buffer writes into `jpeg`, and `bytes` below points into that same array without a copy;
    // it must stay unchanged until the compression is done.
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPG"));
    const auto* bytes = reinterpret_cast<const std::byte*>(jpeg.constData());
    return *CompressLZ4Safe(std::span<const std::byte>(bytes, static_cast<std::size_t>(jpeg.size())));
}

// An empty `uid` leaves the document its own, and no `cover` leaves it without an album image, as
// with the references in this test.
void WriteLook(const fs::path& file, const std::string& uid, const std::string& name,
               const std::vector<std::string>& tags, const std::optional<std::vector<std::byte>>& cover) {
    X01Doc doc;
    if (!uid.empty()) doc.uid = uid;
    doc.name = name;
    doc.tags = tags;
    if (cover) doc.setAlbumCoverData(*cover);
    if (file.extension() == ".x02") doc.refText = "{}";
    doc.exportToFile(file);
}

// Samples the centre pixel only. A tile whose image has not arrived is pure black, while the
// test's cover colour (200, 120, 40) stays far from black even after the losses of JPEG.
bool IsBlack(const QPixmap& image) {
    const QColor c = image.toImage().pixelColor(image.width() / 2, image.height() / 2);
    return c.red() == 0 && c.green() == 0 && c.blue() == 0;
}

// Runs both browsers against the real controllers. `loaded` and `requested` record, by UID, which
// images have arrived and which were asked for, so the tests can compare the paging with what is
// on screen.
class RealLibraryTest : public ::testing::Test {
protected:
    static AppHarness::Options Options() {
        AppHarness::Options o;
        // `SetUp` initialises the context itself, since the AI-reference system has to be
        // registered first.
        o.initialize = false;
        o.realGeneral = true;
        return o;
    }

    void SetUp() override {
        // The program's own look folders hold the library (each test runs in its own folders).
        const std::vector<std::byte> cover = Cover(QColor(200, 120, 40));
        // The first 10 of the 30 looks carry "Strong", which is why the start page holds 10 tiles.
        // Names run from "Look 100" to "Look 129", all of the same length, so alphabetical and
        // numerical order agree.
        for (int i = 0; i < 30; ++i) {
            std::vector<std::string> tags;
            if (i < 10) tags.push_back("Strong");
            WriteLook(Folder("Showlook") / ("look" + std::to_string(i) + ".x01"), {}, "Look " + std::to_string(100 + i),
                      tags, cover);
        }
        // This look also has the tag "Strong" and would make the count 11; the grid must still
        // show 10, because the look with this UID gets no tile.
        WriteLook(Folder("Showlook") / "balance.x01", kBalanceReferenceUUID, "Balance", {"Strong"}, cover);
        // References 0 to 19 are tagged "Skin Tone" and the other 180 "Night", so the first
        // reference tag shows 20 tiles.
        for (int i = 0; i < 200; ++i)
            WriteLook(Folder("AiReferences") / ("ref" + std::to_string(i) + ".x02"), {}, "Ref " + std::to_string(i),
                      {i < 20 ? "Skin Tone" : "Night"}, std::nullopt);

        auto system = std::make_unique<App_AiReference>();
        system->setControl(std::make_unique<App_AiReferenceControl>(&ui.app().context()));
        ui.app().context().registerSystem(std::move(system));
        auto ctx = gpu::Context::create();
        ASSERT_TRUE(ctx);
        auto gpu = std::make_unique<gpu::Context>(std::move(*ctx));
        // The cache is built on the object behind `gpu`. Moving the unique_ptr into the context
        // below does not move that object, so the reference stays good.
        auto cache = std::make_unique<LUTCache>(*gpu, std::span<const LUTCache::CachedDirectoryEntry>(), false);
        ASSERT_TRUE(ui.app().context().initialize(std::move(gpu), std::move(cache)));

        AppToUI& facade = ui.app().facade();
        // Subscribed before the panels exist, so that no early image goes unrecorded. The handler
        // only tests the pointer and leaves the image in place for the other subscribers.
        thumbnails = facade.lookThumbnailReady.subscribe(
            [this](const std::string& uid, std::unique_ptr<CPUImage>& image, auto&&...) {
                if (image) loaded.insert(uid);
            });
        // No request ever asks for a look whose image is already there.
        ui.app().onSend([this](const Message& m) {
            // The pointer form of `any_cast` gives null for every other kind of message, so these
            // pass without being counted.
            if (const auto* r = std::any_cast<uievent::RequestNewLooksToBePaged>(&m.payload)) {
                ++pagingRequests;
                for (const std::string& uid : r->uuids) {
                    EXPECT_FALSE(loaded.contains(uid)) << uid;
                    requested.insert(uid);
                }
            }
        });
        references = std::make_unique<NeuralLookPanel>();
        showLooks = std::make_unique<NeuralLookPanel>();
        references->initialize(&facade, NeuralLookPanelType::kReference);
        showLooks->initialize(&facade, NeuralLookPanelType::kShowLook);
        BindHeadlessStandIns(facade, standIns);
        // The window is deliberately too small for 30 tiles: only then are there tiles off screen
        // that must not be paged. The reference browser stays hidden here.
        showLooks->resize(1000, 420);
        showLooks->show();
        ASSERT_TRUE(settleUntil([this] { return gridCount(*showLooks) == 10 && gridCount(*references) == 20; }));
    }

    // The order matters. The send hook captures this fixture and is removed first, then the panels
    // go, and last the pool's tasks and their remaining messages are run out while the harness is
    // still alive.
    void TearDown() override {
        ui.app().onSend(nullptr);
        references.reset();
        showLooks.reset();
        DrainThreadPool();
        ui.app().drainBus();
    }

    // Delivers messages and runs the event loop until `done` holds (the pool's
    // tasks run meanwhile; draining the pool would stop the paging task).
    template <typename Done>
    bool settleUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            // Widget events may post messages, and delivered messages may queue new widget events,
            // so events are processed on both sides of the drain before `done` is asked.
            UiHarness::processEvents();
            ui.app().drainBus();
            UiHarness::processEvents();
            // The condition alone is not enough: a message still waiting could change the state
            // just after the caller starts checking.
            if (done() && ui.app().pendingMessages() == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // After 60 seconds the wait gives up, and the caller's assertion on the result ends the
        // test.
        return false;
    }

    bool visibleLoaded() {
        const auto& visible = showLooks->getVisibleItems();
        // `all_of` is true for an empty range, so a browser with nothing on screen yet has to be
        // ruled out first.
        return !visible.empty() && std::all_of(visible.begin(), visible.end(), [](QWidget* w) {
            return !IsBlack(static_cast<ThumbnailWidgetBase*>(w)->getImage());
        });
    }

    int gridCount(NeuralLookPanel& panel) const { return panel.flowLayout()->count(); }

    // Declared first and therefore destroyed last, after the subscriptions and panels that depend
    // on its facade.
    UiHarness ui{Options()};
    std::unique_ptr<Subscription> thumbnails;
    std::vector<std::unique_ptr<Subscription>> standIns;
    std::unique_ptr<NeuralLookPanel> references;
    std::unique_ptr<NeuralLookPanel> showLooks;
    // `loaded` grows over the whole test, while the paging test empties `requested` between its
    // two steps.
    std::set<std::string> loaded;
    std::set<std::string> requested;
    int pagingRequests = 0;
};

// Follows one browser through start-up, a switch to all looks, a scroll to the end and a new sort
// order, checking at each step which tiles have images.
TEST_F(RealLibraryTest, StartUpPagingAndScrolling) {
    LookControllerBase& control = *showLooks->getController();
    const auto& view = ui.app().context().getUIState().neuralLookView;

    // At start each browser shows its first tag.
    EXPECT_TRUE(showLooks->getTagButtons().at(X01FilterType{25})->isChecked());
    EXPECT_TRUE(references->getTagButtons().at(X01FilterType{1})->isChecked());
    EXPECT_EQ(gridCount(*showLooks), 10);
    EXPECT_EQ(gridCount(*references), 20);
    // The controller keeps a tile for every look of its kind, 30 and 200; the tag only decides
    // which of them are in the grid, 10 and 20.
    EXPECT_EQ(control.tiles().size(), 30u);
    EXPECT_EQ(references->getController()->tiles().size(), 200u);
    EXPECT_FALSE(control.tiles().contains(kBalanceReferenceUUID));

    showLooks->getTagButtons().at(X01FilterType{44})->setChecked(true);  // "All"
    ASSERT_TRUE(settleUntil([this] { return gridCount(*showLooks) == 30 && visibleLoaded(); }));
    ASSERT_EQ(gridCount(*showLooks), 30);
    EXPECT_EQ(view.activeShowLookUuids.size(), 30u);

    // Only what is on screen was paged, and it turned from black into its cover.
    const std::set<QWidget*> visible = showLooks->getVisibleItems();
    ASSERT_FALSE(visible.empty());
    // If all 30 tiles fitted on screen, the scrolling below would have nothing left to page.
    ASSERT_LT(visible.size(), 30u);
    EXPECT_GT(pagingRequests, 0);
    for (const std::string& uid : requested) {
        EXPECT_TRUE(visible.contains(control.tiles().at(uid).tnWidget)) << uid;
    }
    // Checks both directions: a visible tile has its cover, and a tile off screen is still the
    // black placeholder.
    for (const auto& [uid, data] : control.tiles()) {
        const bool seen = visible.contains(data.tnWidget);
        EXPECT_EQ(IsBlack(data.tnWidget->getImage()), !seen) << uid;
    }
    EXPECT_EQ(view.visibleShowLooks.size(), visible.size());

    // Scrolling to the end pages the newly visible placeholders only.
    const std::set<std::string> firstPage = requested;
    requested.clear();
    QScrollBar* bar = showLooks->_thumbnailScrollArea->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    // `visibleLoaded` may still hold for the old page right after the scroll, so the wait also
    // asks for at least one new request.
    ASSERT_TRUE(settleUntil([this] { return !requested.empty() && visibleLoaded(); }));
    ASSERT_FALSE(requested.empty());
    for (const std::string& uid : requested) EXPECT_FALSE(firstPage.contains(uid)) << uid;
    for (QWidget* tile : showLooks->getVisibleItems())
        EXPECT_FALSE(IsBlack(static_cast<ThumbnailWidgetBase*>(tile)->getImage()));

    // The scroll reports never shrank the filtered list: a rebuild shows all 30.
    EXPECT_EQ(view.activeShowLookUuids.size(), 30u);
    // Changing the sort mode rebuilds the grid, which would come out short if the list had been
    // cut down to the visible looks.
    control.setSortMode(ThumbDisplaySortMode::kAlphabetical);
    EXPECT_EQ(gridCount(*showLooks), 30);
    for (const auto& [uid, data] : references->getController()->tiles()) EXPECT_NE(uid, kBalanceReferenceUUID);
}

}  // namespace

namespace {

// Screenshots of the browsers in real windows; run on a virtual X display by
// test_library_xvfb.py (disabled in the offscreen runs).
QString Shoot(const QString& name) {
    // Window id 0 stands for the whole screen, so the picture has screen coordinates, the same as
    // the rectangles written at the end of the test. The folder must exist already; the result of
    // the save is not passed on.
    const QString dir = qEnvironmentVariable("VXAI_UI_SCREENSHOT_DIR");
    const QString file = dir + "/" + name + ".png";
    QGuiApplication::primaryScreen()->grabWindow(0).save(file);
    return file;
}

TEST_F(RealLibraryTest, DISABLED_ScreensOnAVirtualDisplay) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("VXAI_UI_SCREENSHOT_DIR"));
    showLooks->move(0, 0);
    UiHarness::waitFor([this] { return showLooks->isVisible(); });
    ASSERT_TRUE(settleUntil([this] { return visibleLoaded(); }));
    // The pointer over the first tile shows its heart and menu button.
    auto* first = static_cast<NeuralPanelThumbnailSL*>(showLooks->flowLayout()->itemAt(0)->widget());
    // The cursor is placed in screen coordinates, so the tile's centre is mapped first. The heart
    // shows only once the hover has reached the tile, hence the wait.
    QCursor::setPos(first->mapToGlobal(first->rect().center()));
    ASSERT_TRUE(UiHarness::waitFor([first] { return first->_favouriteButton->isVisible(); }, 20000));
    // With a condition that is always true this merely runs events and messages until none are
    // pending, so that the repaint is done before the shot.
    ASSERT_TRUE(settleUntil([] { return true; }));
    // Taken while the window is still up, because the browser is hidden after the shot and the
    // other one takes its place at (0, 0).
    const QRect tile(first->mapToGlobal(QPoint(0, 0)), first->size());
    Shoot("showlooks");
    showLooks->hide();

    references->move(0, 0);
    references->resize(1000, 520);
    references->show();
    references->setThumbnailSize(ThumbnailSize::kSmall);
    ASSERT_TRUE(settleUntil([this] { return references->flowLayout()->count() == 20; }));
    const auto& tiles = references->getController()->tiles();
    auto* a = static_cast<ThumbnailWidgetBase*>(references->flowLayout()->itemAt(0)->widget());
    auto* b = static_cast<ThumbnailWidgetBase*>(references->flowLayout()->itemAt(1)->widget());
    ASSERT_TRUE(tiles.contains(a->getUid()));
    // Tile `a` is put into the selected state and tile `b` into the activated one, so that one
    // picture shows both.
    ui.app().facade().lookSelectionFn(std::set<std::string>{a->getUid()});
    ui.app().facade().lookActivated.notify(b->getUid(), NeuralLookPanelType::kReference);
    // Moves the pointer to the lower right corner of the 1000 by 520 panel, so that neither of the
    // first two tiles is drawn as hovered.
    QCursor::setPos(references->mapToGlobal(QPoint(990, 510)));
    ASSERT_TRUE(settleUntil([] { return true; }));
    const int columns = references->getController()->columnCount();
    Shoot("references");

    NeuralContextMenu menu(a, QString::fromStdString(a->getUid()), true);
    // `popup` returns at once, whereas `exec` would block here until the menu was closed and no
    // shot could be taken.
    menu.popup(a->mapToGlobal(QPoint(40, 60)));
    ASSERT_TRUE(UiHarness::waitFor([&menu] { return menu.isVisible(); }, 20000));
    ASSERT_TRUE(settleUntil([] { return true; }));
    const QRect menuRect(menu.mapToGlobal(QPoint(0, 0)), menu.size());
    // A popup reaches the screen a moment after it is shown: the shot waits
    // until the display holds more than black where the menu lies (the
    // script then checks its ground, corners and text).
    UiHarness::waitFor(
        [&menuRect] {
            const QImage shown = QGuiApplication::primaryScreen()
                                     ->grabWindow(0, menuRect.x(), menuRect.y(), menuRect.width(), menuRect.height())
                                     .toImage();
            // Looks at one pixel in the middle column, 4 above the lower edge; for a menu of 200
            // by 300 that is (100, 296). The wait lasts 5 seconds at most, and the shot is taken
            // either way.
            return !shown.isNull() && shown.pixelColor(shown.width() / 2, shown.height() - 4) != QColor(Qt::black);
        },
        5000);
    Shoot("menu");
    menu.close();

    // Where things are, for the script's checks of the pictures.
    QFile where(qEnvironmentVariable("VXAI_UI_SCREENSHOT_DIR") + "/geometry.json");
    ASSERT_TRUE(where.open(QIODevice::WriteOnly));
    // Writes a rectangle as a JSON array of x, y, width and height: one at (10, 20) of size 30 by
    // 40 becomes "[10, 20, 30, 40]".
    auto rect = [](const QRect& r) {
        return QString("[%1, %2, %3, %4]").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    const QRect aRect(a->mapToGlobal(QPoint(0, 0)), a->size());
    const QRect bRect(b->mapToGlobal(QPoint(0, 0)), b->size());
    where.write(QString("{\"hovered\": %1, \"selected\": %2, \"activated\": %3, \"menu\": %4, \"columns\": %5}\n")
                    .arg(rect(tile), rect(aRect), rect(bRect), rect(menuRect))
                    .arg(columns)
                    .toUtf8());
}

}  // namespace
