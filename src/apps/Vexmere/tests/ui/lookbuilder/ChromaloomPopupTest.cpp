// The look-building variation popup opened through the real general
// controller, as the look-building panel opens it, with stage documents of
// the test's own.

#include "PopupRig.h"

#include "ui/lookbuilder/ChromaloomListWidget.h"
#include "ui/lookbuilder/ChromaloomPopup.h"

#include "Shared/X01Doc.h"
#include "VxaiTesting/TestHelpers.h"

#include <QPointer>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace vxai;
using namespace vxai::testing;

namespace {

std::shared_ptr<X01Doc> Doc(const std::string& uid, const std::string& name) {
    auto doc = std::make_shared<X01Doc>();
    doc->uid = uid;
    doc->name = name;
    return doc;
}

class Chromaloom : public ::testing::Test, public PopupRig {
protected:
    void SetUp() override {
        // Film 0, Major 1, Cinetone 4, Contrast 5, Print 6, Post 7; Minor and Phototone have none.
        add(0, {Doc("f1", "Kodak 5207"), Doc("f2", "Fuji Eterna")});
        add(1, {Doc("m1", "Major A")});
        add(4, {Doc("c1", "Cine B"), Doc("c2", "Cine A")});
        add(5, {Doc("k1", "Soft"), Doc("k2", "Hard")});
        add(6, {Doc("p1", "Print 2383"), Doc("p2", "Print 3510")});
        add(7, {Doc("o2", "Halation"), Doc("o1", "Bloom")});
        CMParams start;
        start.negativeFlag = true;
        start.negativeGamutUID = "f2";
        start.negativeGamutMix = 0.7;
        shot().cmParam = start;
        _open = facade().openChromaloomPopupFn.bind([this](int kind) { openPopup(kind); });
        bindTheRest();
        ui.app().onSend([this](const Message& m) { sent.push_back(m); });
    }
    void add(int type, std::vector<std::shared_ptr<X01Doc>> docs) { groups[type] = std::move(docs); }
    // What the panel does.
    void openPopup(int kind) {
        ChromaloomPopupSetup setup;
        setup.params = shot().cmParam;
        setup.shotUuid = "A";
        setup.variationType = kind;
        setup.appToUi = &facade();
        setup.groupDocs = [this](int type) {
            std::vector<const X01Doc*> docs;
            for (const auto& d : groups[type]) docs.push_back(d.get());
            return docs;
        };
        popup = new ChromaloomPopup(std::move(setup), nullptr);
        QObject::connect(popup.data(), &QObject::destroyed, [] {
            SendToAppAsync(Message{Target_App, uievent::CloseChromaloomPopup{}}, 0);
        });
        popup->show();
        popup->raise();
    }
    void open(int kind) {
        send(uievent::OpenChromaloomPopup{kind, "A", {480, 270}});
        ASSERT_TRUE(popup);
        sent.clear();
    }
    ChromaloomListWidget& list() { return *popup->form()._listWidget; }
    QStringList labels() {
        QStringList out;
        for (int i = 0; i < list().count(); ++i) out << list().item(i)->data(TileListWidget::kLabelRole).toString();
        return out;
    }
    std::vector<CMParams> posted() {
        std::vector<CMParams> out;
        for (const Message& m : sent)
            if (const auto* p = std::any_cast<uievent::CmParamsChanged>(&m.payload)) {
                EXPECT_EQ(p->shotUuid, std::optional<std::string>("A"));
                out.push_back(p->params);
            }
        return out;
    }
    void clickRow(int row) {
        const QRect r = list().visualItemRect(list().item(row));
        QTest::mouseClick(list().viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        drain();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(&list(), key, mods);
        drain();
    }
    std::shared_ptr<msg::ChromaloomPreviewImageRenderCompleted> result(int index, int generation, float grey) {
        auto r = std::make_shared<msg::ChromaloomPreviewImageRenderCompleted>();
        r->index = index;
        r->generation = generation;
        r->cpuImage = Picture(grey);
        return r;
    }
    qint64 pictureKey(int row) {
        return list().item(row)->data(TileListWidget::kPictureRole).value<QPixmap>().cacheKey();
    }

    std::map<int, std::vector<std::shared_ptr<X01Doc>>> groups;
    QPointer<ChromaloomPopup> popup;
    std::unique_ptr<Subscription> _open;
    std::vector<Message> sent;
};

TEST(CreateModifiedCMParam, SetsOneStageAndKeepsItsMix) {
    CMParams p;
    p.negativeGamutMix = 0.3;
    p.postProcessMix = 0.9;
    for (int type = 0; type < 5; ++type) {
        const CMParams on = CreateModifiedCMParam(p, type, "n");
        EXPECT_TRUE(on.negativeFlag);
        EXPECT_EQ(on.negativeGamutUID, std::optional<std::string>("n"));
        const CMParams off = CreateModifiedCMParam(on, type, std::nullopt);
        EXPECT_FALSE(off.negativeFlag);
        EXPECT_FALSE(off.negativeGamutUID);
        EXPECT_EQ(off.negativeGamutMix, 0.3);
        EXPECT_EQ(off, p);
    }
    const CMParams contrast = CreateModifiedCMParam(p, 5, "c");
    EXPECT_TRUE(contrast.printContrastFlag && contrast.printContrastUID == "c");
    const CMParams print = CreateModifiedCMParam(p, 6, "p");
    EXPECT_TRUE(print.printGamutFlag && print.printGamutUID == "p");
    const CMParams post = CreateModifiedCMParam(p, 7, "o");
    EXPECT_TRUE(post.postProcessFlag && post.postProcessUID == "o");
    EXPECT_EQ(post.postProcessMix, 0.9);
    EXPECT_EQ(CreateModifiedCMParam(post, 7, std::nullopt), p);
}

TEST_F(Chromaloom, TilesAreRequestedPerRowAndOnlyTheLatestPopulationsRendersLand) {
    open(0);
    EXPECT_EQ(popup->windowTitle(), "Negative");
    EXPECT_EQ(labels(), (QStringList{"Off", "Kodak 5207", "Fuji Eterna"}));
    EXPECT_EQ(popup->getSelectedItem(), 2);  // the document in force
    EXPECT_TRUE(popup->form().groupButtons[0]->isChecked());
    const int first = popup->requestId();
    ASSERT_EQ(render().chromaloomTiles.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(render().chromaloomTiles[static_cast<std::size_t>(i)].variation, i);  // the row
        EXPECT_EQ(render().chromaloomTiles[static_cast<std::size_t>(i)].generation, first);
    }
    // Print: rows coincide with the Film group's, but its renders are the only ones that land.
    popup->form().groupButtons[6]->click();
    const int second = popup->requestId();
    EXPECT_NE(first, second);
    EXPECT_EQ(popup->windowTitle(), "Print");
    EXPECT_EQ(labels(), (QStringList{"Off", "Print 2383", "Print 3510"}));
    EXPECT_EQ(popup->getSelectedItem(), 0);  // Off: no print stage in force
    const qint64 placeholder = TileListWidget::Placeholder().cacheKey();
    send(result(2, second, 0.2f));
    send(result(1, first, 0.9f));
    send(result(0, second, 0.4f));
    send(result(1, first - 1, 0.9f));
    send(result(5, second, 0.4f));  // no such row
    EXPECT_NE(pictureKey(0), placeholder);
    EXPECT_EQ(pictureKey(1), placeholder);
    EXPECT_NE(pictureKey(2), placeholder);
    // Re-clicking the group shown repopulates it: what was pending is stale.
    popup->form().groupButtons[6]->click();
    send(result(1, second, 0.9f));
    EXPECT_EQ(pictureKey(1), placeholder);
    SaveScreenshot(*popup, "chromaloom_print");
}

TEST_F(Chromaloom, PicksApplyAtOnceTheTileInForcePostsNothingAndApplyIsOneUndoStep) {
    const CMParams opening = shot().cmParam;
    open(0);
    clickRow(2);  // Fuji Eterna, already in force
    EXPECT_TRUE(posted().empty());
    clickRow(0);  // Off
    ASSERT_EQ(posted().size(), 1u);
    EXPECT_FALSE(shot().cmParam->negativeFlag);
    EXPECT_FALSE(shot().cmParam->negativeGamutUID);
    EXPECT_EQ(shot().cmParam->negativeGamutMix, 0.7);
    // A Major document replaces the Film one in the one negative stage.
    popup->form().groupButtons[1]->click();
    EXPECT_EQ(popup->getSelectedItem(), 0);
    clickRow(1);
    EXPECT_EQ(shot().cmParam->negativeGamutUID, std::optional<std::string>("m1"));
    popup->form().groupButtons[0]->click();
    EXPECT_EQ(popup->getSelectedItem(), -1);  // its document belongs to another family
    sent.clear();
    press(Qt::Key_N);
    EXPECT_TRUE(posted().empty());
    EXPECT_EQ(popup->getSelectedItem(), -1);
    popup->form()._applyButton->click();
    drain();
    EXPECT_FALSE(popup);
    EXPECT_FALSE(state().cmPopup);  // the frame is released
    EXPECT_EQ(shot().cmParam->negativeGamutUID, std::optional<std::string>("m1"));
    // Each pick is its own undo step: Off, then the Major document.
    EXPECT_EQ(undoDepth(), 2);
    history().undo();
    EXPECT_FALSE(shot().cmParam->negativeFlag);
    history().undo();
    EXPECT_EQ(shot().cmParam, opening);
}

TEST_F(Chromaloom, CancelAfterThreePicksPostsTheOpeningParametersOnce) {
    const CMParams opening = shot().cmParam;
    open(5);
    clickRow(1);
    clickRow(2);
    popup->form().groupButtons[7]->click();
    clickRow(1);
    EXPECT_EQ(shot().cmParam->postProcessUID, std::optional<std::string>("o2"));
    sent.clear();
    popup->form()._cancelButton->click();
    drain();
    const auto params = posted();
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0], opening);
    EXPECT_FALSE(popup);
    EXPECT_EQ(shot().cmParam, opening);
    // Three picks and the cancel, each undoable; one undo gives the last pick again.
    EXPECT_EQ(undoDepth(), 4);
    history().undo();
    EXPECT_EQ(shot().cmParam->postProcessUID, std::optional<std::string>("o2"));
    // Renders and navigation still on their way find the popup gone.
    send(result(0, 1, 0.5f));
    send(uievent::ChromaloomPopupSelectNext{});
}

TEST_F(Chromaloom, KeysNavigateThroughTheControllerAndGroupsWithoutDocumentsAreSkipped) {
    open(7);
    EXPECT_FALSE(popup->form().groupButtons[2]->isEnabled());  // Minor: no documents
    EXPECT_FALSE(popup->form().groupButtons[3]->isEnabled());
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Up, Qt::Key_End, Qt::Key_Space, Qt::Key_X}) {
        press(key);
        press(key, Qt::ControlModifier);
    }
    EXPECT_TRUE(sent.empty());
    ASSERT_TRUE(popup);
    // Post wraps to Film, Film back to Post.
    press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(popup->shownGroup(), 0);
    EXPECT_TRUE(popup->form().groupButtons[0]->isChecked());
    press(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(popup->shownGroup(), 7);
    press(Qt::Key_N, Qt::ControlModifier);
    press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(popup->shownGroup(), 1);
    press(Qt::Key_N, Qt::ControlModifier);  // Minor and Phototone are passed over
    EXPECT_EQ(popup->shownGroup(), 4);
    press(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(popup->shownGroup(), 1);
    // The Film document in force is not one of Major's: N and B do nothing
    // until a tile is chosen, then move the choice and apply it.
    EXPECT_EQ(popup->getSelectedItem(), -1);
    press(Qt::Key_N);
    press(Qt::Key_B);
    EXPECT_EQ(popup->getSelectedItem(), -1);
    EXPECT_EQ(shot().cmParam->negativeGamutUID, std::optional<std::string>("f2"));
    clickRow(1);
    EXPECT_EQ(shot().cmParam->negativeGamutUID, std::optional<std::string>("m1"));
    press(Qt::Key_N);  // the last tile
    EXPECT_EQ(popup->getSelectedItem(), 1);
    press(Qt::Key_B);
    EXPECT_EQ(popup->getSelectedItem(), 0);
    EXPECT_FALSE(shot().cmParam->negativeFlag);
    EXPECT_EQ(shot().cmParam->negativeGamutMix, 0.7);
}

TEST_F(Chromaloom, ALeftPressOutsideKeepsTheChoiceAndClosesIt) {
    open(6);
    clickRow(1);
    sent.clear();
    QTest::mousePress(popup.data(), Qt::LeftButton, Qt::NoModifier, QPoint(-20, popup->height() + 20));
    drain();
    EXPECT_FALSE(popup);
    const auto params = posted();
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0].printGamutUID, std::optional<std::string>("p1"));
    EXPECT_EQ(undoDepth(), 1);
}

// A request of a shot the timeline no longer has active (it lost it while the
// request was on its way) opens no popup whose previews would find no shot.
TEST_F(Chromaloom, ARequestForAShotNoLongerActiveOpensNothing) {
    for (const std::optional<std::string>& active : {std::optional<std::string>(), std::optional<std::string>("B")}) {
        state().timeline.activeShotUuid = active;
        vxai::testing::LogCapture log;
        send(uievent::OpenChromaloomPopup{0, "A", {480, 270}});
        EXPECT_FALSE(popup);
        EXPECT_FALSE(state().cmPopup);
        EXPECT_EQ(log.count("Recoverable assertion"), 0);
        EXPECT_EQ(log.count("was not opened: it is not the active shot"), 1);
    }
}

TEST(ChromaloomList, MarksOneTileAndReportsPressesOnTilesOnly) {
    UiHarness ui;
    ChromaloomListWidget list(nullptr);
    list.resize(600, 112);
    for (int i = 0; i < 3; ++i) list.addItem({QString("T%1").arg(i), QString("u%1").arg(i), 6, i, i == 1});
    list.show();
    EXPECT_EQ(list.indexOfSelectedItem(), 1);
    list.selectItem(-1, true);
    EXPECT_EQ(list.indexOfSelectedItem(), -1);
    list.selectItem(0, true);
    list.selectItem(2, false);
    int marked = 0;
    for (int i = 0; i < 3; ++i) marked += list.item(i)->data(ChromaloomListWidget::kSelectedRole).toBool();
    EXPECT_EQ(marked, 1);
    EXPECT_EQ(list.indexOfSelectedItem(), 2);
    QSignalSpy left(&list, &TileListWidget::lmbItemClicked);
    QSignalSpy right(&list, &TileListWidget::rmbItemClicked);
    QTest::mouseClick(list.viewport(), Qt::RightButton, Qt::NoModifier, list.visualItemRect(list.item(0)).center());
    EXPECT_EQ(right.count(), 1);
    EXPECT_EQ(left.count(), 0);
    EXPECT_EQ(list.indexOfSelectedItem(), 2);  // the outline does not move
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(590, 100));  // empty space
    EXPECT_EQ(left.count(), 0);
    list.updateItem(7, Picture(0.5f));  // no such row: ignored
    list.updateItem(1, Picture(0.5f));
    EXPECT_EQ(list.item(1)->data(TileListWidget::kPictureRole).value<QPixmap>().size(), QSize(4, 4));
    QImage shot(list.viewport()->size(), QImage::Format_RGB32);
    list.viewport()->render(&shot);
    // The marked tile's outline is cyan.
    const QRect marked2 = list.visualItemRect(list.item(2));
    bool cyan = false;
    for (int x = marked2.left(); x <= marked2.right() && !cyan; ++x) {
        const QColor c = shot.pixelColor(x, marked2.bottom());
        cyan = c.red() < 80 && c.green() > 150 && c.blue() > 150;
    }
    EXPECT_TRUE(cyan);
}

TEST(ChromaloomList, ALabelWiderThanItsTileIsShortenedToFitInsideIt) {
    UiHarness ui;
    ChromaloomListWidget list(nullptr);
    list.resize(600, 112);
    for (int i = 0; i < 3; ++i) list.addItem({QString(), QString("u%1").arg(i), 6, i, false});
    list.show();
    auto shot = [&list] {
        QImage image(list.viewport()->size(), QImage::Format_RGB32);
        list.viewport()->render(&image);
        return image;
    };
    const QImage unlabelled = shot();
    list.item(1)->setData(TileListWidget::kLabelRole, "Kodak Vision Color Print 2383 Extended Range");
    const QImage labelled = shot();
    // The label's pixels: inside its tile, clear of both of its sides (a
    // name cut off by the tile's edges would run up to them).
    const QRect tile = list.visualItemRect(list.item(1));
    int left = labelled.width(), right = -1, outside = 0;
    for (int y = 0; y < labelled.height(); ++y)
        for (int x = 0; x < labelled.width(); ++x) {
            if (labelled.pixel(x, y) == unlabelled.pixel(x, y)) continue;
            if (!tile.contains(x, y)) ++outside;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    EXPECT_EQ(outside, 0);
    ASSERT_GE(right, 0);
    EXPECT_GT(left, tile.left() + 1);
    EXPECT_LT(right, tile.right() - 1);
}

}  // namespace
