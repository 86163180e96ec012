// The tiles: sizes, title eliding, clicks on placeholders and loaded looks,
// and the outlines (read back from pixels).

#include "LibraryFixture.h"

#include "ui/library/ThumbnailLabel.h"
#include "ui/widgets/ToolButton.h"

#include <QFontMetrics>
#include <QtTest/QTest>

using namespace vxai;
using namespace vxai::testing;

namespace {

QPixmap Image(int w, int h, QColor colour = Qt::darkGray) {
    QPixmap p(w, h);
    p.fill(colour);
    return p;
}

TEST_F(LibraryTest, ReferenceTileSizes) {
    addLook("a", "A", true);
    struct Case {
        bool swatch;
        int width;
        QSize size;
    };
    for (const Case& c : {Case{true, 400, {404, 269}}, Case{false, 400, {404, 253}}}) {
        ThumbnailWidget tile(Image(512, 288), &facade(), "a", "A", nullptr,
                             c.swatch ? std::optional<QPixmap>(Image(512, 16)) : std::nullopt);
        tile.setSize(c.width);
        EXPECT_EQ(tile.size(), c.size) << c.swatch;
        EXPECT_EQ(tile._displayPixmap.size(), QSize(400, 225));
    }
    ThumbnailWidget tile(Image(512, 288), &facade(), "a", "A", nullptr, Image(512, 16));
    const QSize before = tile.size();
    tile.setSize(51);
    EXPECT_EQ(tile.size(), before);
    EXPECT_EQ(tile._size, 0);
    tile.setSize(52);
    EXPECT_EQ(tile._titleLabel->maximumWidth(), 0);
}

TEST_F(LibraryTest, ShowLookTileButtonsAndTitle) {
    addLook("s", "S", false);
    for (auto [width, button] : {std::pair{79, 19}, std::pair{80, 25}, std::pair{200, 25}}) {
        NeuralPanelThumbnailSL tile(Image(512, 288), &facade(), "s", "S", nullptr);
        tile.setSize(width);
        EXPECT_EQ(tile._favouriteButton->size(), QSize(button, button)) << width;
        EXPECT_EQ(tile._menuButton->size(), QSize(button, button)) << width;
        EXPECT_EQ(tile._buttonRow->height(), button) << width;
        const int side = width - 20;
        EXPECT_EQ(tile._displayPixmap.size(), QSize(side, side)) << width;  // always square
        EXPECT_EQ(tile.height(), side + tile._titleLabel->height() + button + 10 + 16) << width;
    }

    NeuralPanelThumbnailSL tile(Image(512, 288), &facade(), "s", "Short", nullptr);
    tile.setSize(120);
    tile.setTitle("Short");
    EXPECT_EQ(tile._titleLabel->text(), "Short");
    const QString longTitle = "Warm evening light over the harbour docks with heavy fog rolling in";
    tile.setTitle(longTitle);
    const QString shown = tile._titleLabel->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    const QFontMetrics metrics(tile._titleLabel->font());
    const QRect wrapped = metrics.boundingRect(QRect(0, 0, 100, 1000), Qt::TextWordWrap, shown);
    EXPECT_LE(wrapped.height(), 2 * metrics.lineSpacing()) << shown.toStdString();
    EXPECT_GT(wrapped.height(), metrics.lineSpacing()) << shown.toStdString();
}

TEST_F(LibraryTest, PlaceholdersIgnoreClicksWhileTheHeartActs) {
    makePanel(NeuralLookPanelType::kReference);
    preparse({addLook("p", "P", true, 1), addLook("l", "L", true, 0)}, true);
    applyList({"p", "l"}, NeuralLookPanelType::kReference);
    auto* placeholder = qobject_cast<ThumbnailWidget*>(tile("p"));
    auto* loaded = qobject_cast<ThumbnailWidget*>(tile("l"));
    ASSERT_TRUE(placeholder && loaded);
    posted.clear();
    QTest::mouseClick(placeholder->_imageLabel, Qt::LeftButton);
    QTest::mouseDClick(placeholder->_imageLabel, Qt::LeftButton);
    EXPECT_EQ(posted.size(), 0u);
    placeholder->_favouriteButton->click();
    const auto favourites = posted.of<uievent::SetFavourite>();
    ASSERT_EQ(favourites.size(), 1u);
    EXPECT_EQ(favourites[0].uuid, "p");
    EXPECT_TRUE(favourites[0].favourite);
    EXPECT_TRUE(favourites[0].isReference);

    posted.clear();
    QTest::mouseClick(loaded->_imageLabel, Qt::LeftButton);
    ASSERT_EQ(posted.of<uievent::ShowLookActiveChanged>().size(), 1u);
    EXPECT_EQ(posted.of<uievent::ShowLookActiveChanged>()[0].uuid, "l");
    posted.clear();
    QTest::mouseClick(loaded->_imageLabel, Qt::LeftButton, Qt::ControlModifier);
    ASSERT_EQ(posted.of<uievent::ModifyNeuralLookSelection>().size(), 1u);
    EXPECT_TRUE(posted.of<uievent::ShowLookActiveChanged>().empty());
}

TEST_F(LibraryTest, ShowLookTilesReportNoModifiers) {
    makePanel(NeuralLookPanelType::kShowLook);
    preparse({addLook("s", "S", false, 0), addLook("p", "P", false, 1)}, false);
    applyList({"s", "p"}, NeuralLookPanelType::kShowLook);
    QSignalSpy clicks(tile("s"), &ThumbnailWidgetBase::thumbnailClicked);
    QTest::mouseClick(tile("s"), Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, QPoint(30, 30));
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_FALSE(clicks.at(0).at(1).toBool());
    EXPECT_FALSE(clicks.at(0).at(2).toBool());
    QSignalSpy placeholderClicks(tile("p"), &ThumbnailWidgetBase::thumbnailClicked);
    QTest::mouseClick(tile("p"), Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(placeholderClicks.count(), 0);
    posted.clear();
    QTest::mouseDClick(tile("s"), Qt::LeftButton, {}, QPoint(30, 30));
    ASSERT_EQ(posted.of<uievent::ShowlookModifierRequest>().size(), 1u);
    EXPECT_EQ(posted.of<uievent::ShowlookModifierRequest>()[0].uuid, "s");
}

TEST_F(LibraryTest, SelectedAndActivatedDrawBothOutlinesActivationOnTop) {
    addLook("a", "A", true);
    ThumbnailWidget tile(Image(512, 288, Qt::black), &facade(), "a", "A", nullptr, Image(512, 16, Qt::black));
    tile.setSize(200);
    auto edge = [&] { return tile.grab().toImage().pixelColor(0, tile.height() / 2); };
    EXPECT_EQ(edge().alpha(), 0);
    tile.setSelected(true);
    EXPECT_EQ(edge(), QColor(128, 192, 247));
    tile.setActivated(true);
    EXPECT_EQ(edge(), QColor(128, 248, 247));
    tile.setSelected(false);
    EXPECT_EQ(edge(), QColor(128, 248, 247));
}

}  // namespace
