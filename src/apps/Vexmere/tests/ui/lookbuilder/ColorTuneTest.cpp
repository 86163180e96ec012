// The colour-tune popup opened, driven and closed through the real general
// controller, as the timeline panel opens it.

#include "PopupRig.h"

#include "ui/lookbuilder/ColorTunePopup.h"
#include "ui/lookbuilder/ColorTunePreviewListWidget.h"

#include <QPointer>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace vxai;
using namespace vxai::testing;

namespace {

// Drives the popup from outside: a test sends OpenColorTune, the bound openColorTuneFn fills
// `popup`, and clicks and keys then post messages that take effect when the bus is drained. Tests
// compare the popup's widgets, the tune state and the undo history, while `sent` records the
// traffic between them. `popup` is a QPointer, so it turns null once the popup is deleted, and
// that is how tests see that it has closed.
class ColorTune : public ::testing::Test, public PopupRig {
protected:
    // The shot starts with a grade set by hand, so a tile that matches it carries the shot's own
    // values. The subscription is kept in `_open`, which holds the binding for the whole test.
    void SetUp() override {
        shot().CDL.saturation = 1.2;
        shot().CDL.temperature = 300.0;
        _open = facade().openColorTuneFn.bind([this] { OpenColorTunePopup(&facade(), nullptr, popup); });
        bindTheRest();
        ui.app().onSend([this](const Message& m) { sent.push_back(m); });
    }
    // A popup still shown ends with its test: left open it would take the
    // next test's activation change for a focus loss and apply itself there.
    void TearDown() override { delete popup.data(); }
    void open() {
        send(uievent::OpenColorTune{std::nullopt, {480, 270}});
        ASSERT_TRUE(popup);
    }
    ColorTunePreviewListWidget& list() { return *popup->form()._clrTunePreviewListWidget; }
    // Taking one type empties the whole record, messages of other types included. Read a second
    // type from the same stretch of traffic before this call, or it is lost.
    template <typename P>
    std::vector<P> take() {
        std::vector<P> found;
        for (const Message& m : sent)
            if (const auto* p = std::any_cast<P>(&m.payload)) found.push_back(*p);
        sent.clear();
        return found;
    }
    // Built on take(), so each call returns only the choices posted since the record was last
    // emptied, in the order they were sent.
    std::vector<int> selections() {
        std::vector<int> out;
        for (const auto& s : take<uievent::SelectColorTunePreviewImage>()) out.push_back(s.index);
        return out;
    }
    // Returns a copy, so a grade read here stays valid after the variations are rebuilt for
    // another group.
    CDLValue tile(int i) { return state().colorTune->variations[static_cast<std::size_t>(i)].cdl; }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(&list(), key, mods);
        drain();
    }
    // Unlike press(), this does not drain: the choice stays queued, so a test can act before it is
    // handled. The click goes to the viewport because visualItemRect() is in viewport coordinates.
    void clickTile(int row) {
        const QRect r = list().visualItemRect(list().item(row));
        QTest::mouseClick(list().viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }

    QPointer<ColorTunePopup> popup;
    std::unique_ptr<Subscription> _open;
    std::vector<Message> sent;
};

TEST_F(ColorTune, OpensOnExposureWithTileFiveChosenAndApplyAtOnceRecordsNothing) {
    open();
    EXPECT_EQ(popup->shownGroup(), ShotVariationType::Exposure);
    EXPECT_TRUE(popup->form().groupButtons[0]->isChecked());
    ASSERT_EQ(list().count(), 11);
    EXPECT_EQ(list().indexOfSelectedItem(), 5);
    // Opening posts one choice of its own, for the middle tile; later tests have to count or
    // discard it.
    EXPECT_EQ(selections(), std::vector<int>{5});
    EXPECT_EQ(state().colorTune->selectedIndex, 5);
    EXPECT_EQ(list().item(5)->data(TileListWidget::kLabelRole).toString(), "Current Version");
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(list().item(i)->data(TileListWidget::kLabelRole).toString().toStdString(),
                  state().colorTune->variations[static_cast<std::size_t>(i)].label);
    // One render per tile, row = index, with the popup's request number.
    ASSERT_EQ(render().colorTuneTiles.size(), 11u);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(render().colorTuneTiles[static_cast<std::size_t>(i)].index, i);
        EXPECT_EQ(render().colorTuneTiles[static_cast<std::size_t>(i)].generation, popup->requestId());
    }
    EXPECT_TRUE(tile(5) == shot().CDL);
    SaveScreenshot(*popup, "color_tune");
    // Tile five equals the shot's grade, so applying it changes nothing and must not leave an
    // empty undo step.
    const CDLValue before = shot().CDL;
    popup->form()._applyButton->click();
    drain();
    EXPECT_FALSE(popup);  // deleted
    EXPECT_FALSE(state().colorTune);
    EXPECT_TRUE(shot().CDL == before);
    EXPECT_EQ(undoDepth(), 0);
}

TEST_F(ColorTune, AGroupIsBuiltAroundTheTileChosenLastEvenBeforeTheChoiceWasHandled) {
    // Two passes: in the first the click on tile 8 is handled before the group changes, in the
    // second it is still queued. Both must give the same grade and the same messages.
    for (const bool handledFirst : {true, false}) {
        SCOPED_TRACE(handledFirst);
        open();
        clickTile(8);
        EXPECT_EQ(list().indexOfSelectedItem(), 8);
        if (handledFirst) drain();
        const CDLValue eight = tile(8);
        popup->form().groupButtons[2]->click();  // Contrast
        EXPECT_EQ(popup->shownGroup(), ShotVariationType::Contrast);
        // Checked before the drain: the new group is already built around the grade of tile 8 when
        // click() returns.
        EXPECT_TRUE(tile(5) == eight);
        drain();
        // 5 comes from opening, 8 from the click, and the last 5 from the new group, whose middle
        // tile now holds the chosen grade.
        EXPECT_EQ(selections(), (std::vector<int>{5, 8, 5}));
        // Apply keeps the chosen grade as one undo step.
        popup->form()._applyButton->click();
        drain();
        EXPECT_TRUE(shot().CDL == eight);
        EXPECT_EQ(undoDepth(), 1);
        // Undoing brings back the starting grade and an empty history, so the second pass begins
        // like the first.
        history().undo();
        ASSERT_EQ(undoDepth(), 0);
    }
}

TEST_F(ColorTune, OnlyNAndBWithOrWithoutControlNavigate) {
    open();
    // Drops the choice posted by opening; from here an empty `sent` means that the keys posted
    // nothing at all.
    take<uievent::SelectColorTunePreviewImage>();
    const auto requestsBefore = render().colorTuneTiles.size();
    // Arrow keys and Home normally move the current item of a Qt list, so they show that the
    // default handling is switched off.
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Home, Qt::Key_Escape, Qt::Key_Space, Qt::Key_A}) {
        press(key);
        press(key, Qt::ControlModifier);
    }
    EXPECT_TRUE(sent.empty());
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(list().indexOfSelectedItem(), 5);
    EXPECT_EQ(render().colorTuneTiles.size(), requestsBefore);

    press(Qt::Key_N);
    EXPECT_EQ(list().indexOfSelectedItem(), 6);
    press(Qt::Key_B, Qt::ShiftModifier);  // Shift+B counts as B
    EXPECT_EQ(list().indexOfSelectedItem(), 5);
    EXPECT_EQ(selections(), (std::vector<int>{6, 5}));
    // From tile 5, five presses reach tile 10 and the other two have no effect.
    for (int i = 0; i < 7; ++i) press(Qt::Key_N);
    EXPECT_EQ(list().indexOfSelectedItem(), 10);  // N on the last tile does nothing
    // Ten presses lead from tile 10 to tile 0 and two more stay there: tiles stop at the ends,
    // while the groups below wrap around.
    for (int i = 0; i < 12; ++i) press(Qt::Key_B);
    EXPECT_EQ(list().indexOfSelectedItem(), 0);

    // Ctrl+B on Exposure shows Saturation, Ctrl+N on Saturation Exposure.
    press(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(popup->shownGroup(), ShotVariationType::Saturation);
    EXPECT_TRUE(popup->form().groupButtons[6]->isChecked());
    press(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(popup->shownGroup(), ShotVariationType::Exposure);
    EXPECT_TRUE(popup->form().groupButtons[0]->isChecked());
    // The group already shown costs nothing.
    const auto requests = render().colorTuneTiles.size();
    take<uievent::SelectColorTunePreviewImage>();
    popup->form().groupButtons[0]->click();
    drain();
    EXPECT_EQ(render().colorTuneTiles.size(), requests);
    EXPECT_TRUE(selections().empty());
}

TEST_F(ColorTune, RendersOfAnEarlierGroupOrAfterTheEndChangeNothing) {
    open();
    const int first = popup->requestId();
    popup->form().groupButtons[1]->click();  // Density
    const int second = popup->requestId();
    ASSERT_NE(first, second);
    auto result = [](int index, int generation, std::shared_ptr<CPUImage> image) {
        auto r = std::make_shared<msg::ColorTunePreviewImageRenderCompleted>();
        r->index = index;
        r->generation = generation;
        r->cpuImage = std::move(image);
        return r;
    };
    // Copies of one QPixmap share a cache key, so an equal key means that the tile still shows the
    // placeholder.
    const qint64 placeholder = TileListWidget::Placeholder().cacheKey();
    auto pictureKey = [&](int row) { return list().item(row)->data(TileListWidget::kPictureRole).value<QPixmap>(); };
    // Right row, but the request number of the group shown before, so the picture must be dropped.
    send(result(3, first, Picture(1.0f)));
    send(result(4, second, nullptr));  // no picture: reported, nothing changes
    send(result(11, second, Picture(1.0f)));  // no such tile
    EXPECT_EQ(pictureKey(3).cacheKey(), placeholder);
    EXPECT_EQ(pictureKey(4).cacheKey(), placeholder);
    // The same kind of picture with the current number is accepted, which shows that row 3 was
    // refused for its number.
    send(result(7, second, Picture(1.0f)));
    EXPECT_NE(pictureKey(7).cacheKey(), placeholder);
    EXPECT_EQ(pictureKey(7).size(), QSize(4, 4));

    // Cancel after a choice: the shot keeps its grade, and renders still on
    // their way when the popup has ended are dropped.
    const CDLValue before = shot().CDL;
    clickTile(2);
    drain();
    popup->form()._cancelButton->click();
    // Nothing is drained between the Cancel click and these two messages, so one drain handles all
    // of them, and neither may touch the ended session.
    SendToAppAsync(Message{Target_App, result(2, second, Picture(0.5f))}, 0);
    SendToAppAsync(Message{Target_App, uievent::ColortuneSelectNext{}}, 0);
    drain();
    EXPECT_FALSE(popup);
    EXPECT_FALSE(state().colorTune);
    EXPECT_TRUE(shot().CDL == before);
    EXPECT_EQ(undoDepth(), 0);
}

TEST_F(ColorTune, AnotherWindowTakingTheFocusAppliesAndReopeningReplacesThePopup) {
    open();
    // The popup must really be active first; otherwise activating the other window would take no
    // focus away from it.
    popup->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(popup.data(), 10000));
    // A tile other than five, so that applying on focus loss changes the grade and records the one
    // step counted below.
    clickTile(9);
    drain();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 10000));
    drain();
    EXPECT_FALSE(popup);
    EXPECT_EQ(undoDepth(), 1);

    // A second open while one is shown replaces it; the new one owns the channels.
    open();
    QPointer<ColorTunePopup> first = popup;
    // The state is dropped while the popup stays up, so the next request meets a shown popup with
    // no session behind it.
    state().colorTune.reset();
    send(uievent::OpenColorTune{std::nullopt, {480, 270}});
    EXPECT_FALSE(first);
    ASSERT_TRUE(popup);
    press(Qt::Key_N);
    EXPECT_EQ(list().indexOfSelectedItem(), 6);
}

}  // namespace
