// The tiles' context menus and the browser's tags.

#include "LibraryFixture.h"

#include "ui/library/NeuralContextMenu.h"
#include "ui/library/NeuralPanelSubcategoryItem.h"

#include "app-context/aireference/NeuralLookHandler.h"

#include <QAbstractButton>
#include <QStackedWidget>

using namespace vxai;
using namespace vxai::testing;

namespace {

// What a menu looks like from outside. `last` is the text of the last real entry; separators never
// change it.
struct Shape {
    int entries = 0;
    int separators = 0;
    QString last;
};

Shape ShapeOf(QMenu& menu) {
    Shape s;
    for (QAction* a : menu.actions()) {
        if (a->isSeparator())
            ++s.separators;
        else
            ++s.entries, s.last = a->text();
    }
    return s;
}

// Being deletable adds one entry and one separator to either menu: 8 and 3 become 9 and 4, 11 and
// 5 become 12 and 6. Both the counts and the last text must be updated when a menu gains an entry.
TEST_F(LibraryTest, MenusOfferDeleteOnlyForTheUsersLooks) {
    struct Case {
        bool reference;
        bool deletable;
        int entries;
        int separators;
        const char* last;
    };
    const Case cases[] = {
        {false, false, 8, 3, "Reveal in Finder"},
        {false, true, 9, 4, "Delete"},
        {true, false, 11, 5, "Reveal in Finder"},
        {true, true, 12, 6, "Delete"},
    };
    for (const Case& c : cases) {
        // The menus get no parent widget, so this pointer is their only owner and frees them at
        // the end of each case.
        std::unique_ptr<QMenu> menu;
        if (c.reference)
            menu = std::make_unique<NeuralContextMenu>(nullptr, "U1", c.deletable);
        else
            menu = std::make_unique<ShowlookContextMenu>(nullptr, "U1", c.deletable);
        const Shape s = ShapeOf(*menu);
        EXPECT_EQ(s.entries, c.entries) << c.reference << c.deletable;
        EXPECT_EQ(s.separators, c.separators) << c.reference << c.deletable;
        EXPECT_EQ(s.last, c.last) << c.reference << c.deletable;
    }
}

// Triggers each entry in turn, gathers the UIDs named by the requests that reached the two
// systems, and checks that the last one is the UID the menu was built with.
TEST_F(LibraryTest, EveryMenuEntryActsOnTheMenusLook) {
    const std::string folder = MakeTempDir("export").string();
    auto window = ui.makeMainWindow();  // the export panels open over it
    for (bool reference : {false, true}) {
        std::unique_ptr<QMenu> menu;
        if (reference)
            menu = std::make_unique<NeuralContextMenu>(nullptr, "LOOK-7", true);
        else
            menu = std::make_unique<ShowlookContextMenu>(nullptr, "LOOK-7", true);
        for (QAction* entry : menu->actions()) {
            if (entry->isSeparator()) continue;
            if (entry->text() == "Export as .cube...") continue;  // opens its own dialog, not a request
            posted.clear();
            // The answers are set before the trigger, because an entry that asks for a file or a
            // confirmation does so while it is being triggered.
            ui.prompter().answerFile(QString::fromStdString(folder + "/out"));
            ui.prompter().answerQuestion(QMessageBox::Yes);
            entry->trigger();
            // Requests wait on the bus until it is drained; only then do the systems below hold
            // them.
            ui.app().drainBus();
            std::vector<std::string> uids;
            for (Target t : {Target_App, Target_AiRef})
                for (const Message& m : ui.app().system(t).messages())
                    if (auto uid = UidOf(m)) uids.push_back(*uid);
            ASSERT_FALSE(uids.empty()) << entry->text().toStdString();
            EXPECT_EQ(uids.back(), "LOOK-7") << entry->text().toStdString();
            // Without this, an entry that posts nothing would pass on the requests of the entry
            // before it.
            for (Target t : {Target_App, Target_AiRef}) ui.app().system(t).clear();
        }
    }
}

TEST_F(LibraryTest, ATagOnAnotherPageSwitchesPageAndIconThenPosts) {
    makePanel(NeuralLookPanelType::kShowLook);
    posted.clear();
    const auto& tags = panel->getTagButtons();
    ASSERT_EQ(tags.size(), 24u);
    EXPECT_EQ(tags.at(X01FilterType{33})->text(), "...");  // the painter writes the name
    // QIcon has no equality operator, so the icon is rendered to an image, and this one must be
    // taken before the tag switches the page.
    const QImage normalIcon = panel->_palettesButton->icon().pixmap(32).toImage();
    tags.at(X01FilterType{33})->setChecked(true);  // "Contrast", on the Elements page
    EXPECT_EQ(panel->_stackedWidget->currentIndex(), 1);
    EXPECT_TRUE(panel->_palettesButton->isChecked());
    EXPECT_NE(panel->_palettesButton->icon().pixmap(32).toImage(), normalIcon);
    auto requests = posted.of<uievent::FilterX01Request>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].type, X01FilterType{33});
    EXPECT_EQ(requests[0].panel, NeuralLookPanelType::kShowLook);
    EXPECT_FALSE(requests[0].currentProjectOnly);
    // Clicking the checked tag again changes nothing and posts nothing.
    tags.at(X01FilterType{33})->click();
    EXPECT_EQ(posted.of<uievent::FilterX01Request>().size(), 1u);
    // The panel is never shown in this test, so `isVisible` would be false in any case;
    // `isVisibleTo` tells whether the box itself is hidden.
    EXPECT_FALSE(panel->_currentProjectCheckBox->isVisibleTo(panel.get()));
}

TEST_F(LibraryTest, CurrentProjectRidesOnEveryReferenceRequest) {
    makePanel(NeuralLookPanelType::kReference);
    EXPECT_TRUE(panel->_currentProjectCheckBox->isVisibleTo(panel.get()));
    posted.clear();
    // Toggling the box posts a request by itself, with the filter that is current after start-up,
    // type 1. The tag below then posts the second, type 12.
    panel->_currentProjectCheckBox->setChecked(true);  // the current filter again, with the option
    panel->getTagButtons().at(X01FilterType{12})->setChecked(true);
    const auto requests = posted.of<uievent::FilterX01Request>();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].type, X01FilterType{1});
    EXPECT_EQ(requests[1].type, X01FilterType{12});
    for (const auto& r : requests) EXPECT_TRUE(r.currentProjectOnly);
    EXPECT_EQ(panel->_stackedWidget->currentIndex(), 1);
}

TEST_F(LibraryTest, TheFilterOfAnImportChecksItsTag) {
    makePanel(NeuralLookPanelType::kShowLook);
    posted.clear();
    std::unordered_map<std::string, X01MetaData> table{{"i", addLook("i", "Imported look", false)}};
    // The third argument names the filter to switch to. The panel answers by checking that tag,
    // and the checked tag posts the one request expected below.
    facade().looksPreparsed.notify(table, false, X01FilterType{43});
    EXPECT_TRUE(panel->getTagButtons().at(X01FilterType{43})->isChecked());
    EXPECT_EQ(panel->_stackedWidget->currentIndex(), 2);
    const auto requests = posted.of<uievent::FilterX01Request>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].type, X01FilterType{43});
}

TEST_F(LibraryTest, EscapeClearsTheSelection) {
    makePanel(NeuralLookPanelType::kShowLook);
    posted.clear();
    // `sendEvent` delivers at once and does not take ownership, so the event can live on the
    // stack, and the panel needs neither focus nor a visible window.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(panel.get(), &escape);
    const auto requests = posted.of<uievent::ShowLookActiveChanged>();
    ASSERT_EQ(requests.size(), 1u);
    // An empty `uuid` stands for no active look.
    EXPECT_FALSE(requests[0].uuid);
}

}  // namespace

namespace {

TEST(SubcategoryItemTest, IconFallbackAndSize) {
    UiApplication();
    const QImage fallback = QPixmap(":/assets/Png/neural/4.png").toImage();
    // If the fallback picture failed to load, two null images would compare equal and the check on
    // the missing icon would prove nothing.
    ASSERT_FALSE(fallback.isNull());
    vxai::NeuralPanelSubcategoryItem missing(nullptr, ":/assets/Png/neural/no-such-icon.png");
    EXPECT_EQ(missing._icon->pixmap().toImage(), fallback);
    vxai::NeuralPanelSubcategoryItem given(nullptr, ":/assets/Png/neural/reference/12.png");
    EXPECT_NE(given._icon->pixmap().toImage(), fallback);
    EXPECT_EQ(given._icon->size(), QSize(32, 32));
    EXPECT_EQ(given.maximumHeight(), 60);
    EXPECT_TRUE(given.GetButton()->isCheckable());
    EXPECT_EQ(given.objectName(), "NeuralPanelSubcategoryItem");
}

}  // namespace
