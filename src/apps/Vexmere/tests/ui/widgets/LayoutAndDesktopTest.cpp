// Rectangle arithmetic, fonts, widget helpers, and what reaches the desktop.

#include "UiHarness.h"

#include "ui/widgets/ApplicationPaths.h"
#include "ui/widgets/DesktopOps.h"
#include "ui/widgets/UITools.h"

#include "VxaiTesting/TestEnvironment.h"
#include "VxaiTesting/TestHelpers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QThread>
#include <QVBoxLayout>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vxai;
using namespace vxai::testing;
namespace fs = std::filesystem;

namespace {

// Compares rectangle helpers with results worked out by hand, then follows widgets, texts and
// files through their helpers, and last checks what is handed to the desktop. The rectangle
// arithmetic runs without an application object, which the widget and desktop tests set up first.
// The desktop is watched at two levels: one test runs the real DesktopServicesOps against a stub
// program on PATH, the other reads the list of opened files kept by the harness. Environment
// changes and the installed desktop are scoped objects, so they have to be alive during the call
// under test.
TEST(LayoutToolsTest, RectangleArithmetic) {
    const QRect widget(10, 10, 100, 50);
    // Left is 10 + (100 - 40) / 2 = 40 and top is 10 + (50 - 20) / 2 = 25. An image wider than the
    // widget, as in the next check, gives the widget's own rectangle.
    EXPECT_EQ(GetCenteredImageRectangle(widget, QRect(0, 0, 40, 20)), QRect(40, 25, 40, 20));
    EXPECT_EQ(GetCenteredImageRectangle(widget, QRect(0, 0, 120, 20)), widget);
    struct Aligned {
        HorizontalAlign align;
        int left;
    };
    // The alignment moves only the left side: 100 - 40 = 60 for Right. The top is the centred (50
    // - 20) / 2 = 15 in each case.
    for (const Aligned& a : {Aligned{HorizontalAlign::Center, 30}, Aligned{HorizontalAlign::Right, 60},
                             Aligned{HorizontalAlign::Left, 0}})
        EXPECT_EQ(GetAdjustedImageRectangle(QRect(0, 0, 100, 50), QRect(0, 0, 40, 20), a.align),
                  QRect(a.left, 15, 40, 20));
    // Halves are rounded down and equal, so of 101 columns the last one belongs to neither side.
    // The same happens to the last of the 21 rows below.
    const auto [left, right] = SplitRectangle(QRect(0, 0, 101, 10), RectangleSplitMode::SideBySide);
    EXPECT_EQ(left, QRect(0, 0, 50, 10));
    EXPECT_EQ(right, QRect(50, 0, 50, 10));
    const auto [top, bottom] = SplitRectangle(QRect(5, 5, 10, 21), RectangleSplitMode::Stacked);
    EXPECT_EQ(top, QRect(5, 5, 10, 10));
    EXPECT_EQ(bottom, QRect(5, 15, 10, 10));
    // The longer side counts, less one: (100 - 1) / 2 = 49.5.
    EXPECT_FLOAT_EQ(GetRadius(QRect(0, 0, 10, 100)), 49.5f);
    EXPECT_EQ(AdjustedRect(QRect(0, 0, 10, 10), 2), QRect(2, 2, 6, 6));
}

using LayoutToolsDeathTest = ::testing::Test;
TEST_F(LayoutToolsDeathTest, AnImageLargerThanTheWidgetCannotBeAligned) {
    // One pixel too wide is enough, and the height fits, so it is the width check that ends the
    // process. GetCenteredImageRectangle accepts such an image, so the two are not
    // interchangeable.
    EXPECT_DEATH(GetAdjustedImageRectangle(QRect(0, 0, 10, 10), QRect(0, 0, 11, 5), HorizontalAlign::Center),
                 "imgRect.width\\(\\) <= widgetRect.width\\(\\)");
}

TEST(LayoutToolsTest, FontsAndWidgets) {
    UiApplication();
    const QFont font = CreateFont(12, true, std::nullopt);
    EXPECT_EQ(font.family(), "Arial");
    EXPECT_EQ(font.pixelSize(), 12);
    EXPECT_EQ(font.weight(), QFont::Bold);
    // The style strategy is a set of flags, so the one of interest is masked out before comparing.
    EXPECT_EQ(font.styleStrategy() & QFont::PreferAntialias, QFont::PreferAntialias);
    EXPECT_EQ(CreateFont(9, false, QString("Liberation Serif")).weight(), QFont::Normal);
    // "Arial" resolves to an installed metric-compatible face.
    EXPECT_FALSE(QFontInfo(font).family().isEmpty());

    // The parent lives on the stack and owns the layout and the labels, so nothing here is deleted
    // by hand.
    QWidget parent;
    auto* layout = new QVBoxLayout(&parent);
    auto* a = new QLabel("a", &parent);
    auto* b = new QLabel("b", &parent);
    layout->addWidget(a);
    parent.show();
    // The old label leaves the layout and is hidden but stays a child of the parent, so it can be
    // swapped in again; the new one takes its place at index 0.
    SwapVisibleWidget(layout, a, b);
    EXPECT_TRUE(a->isHidden());
    EXPECT_EQ(a->parentWidget(), &parent);
    EXPECT_EQ(layout->indexOf(a), -1);
    EXPECT_EQ(layout->indexOf(b), 0);
    auto* grandchild = new QLabel("c", b);
    (void)grandchild;
    // From here on a, b and grandchild point to deleted widgets and must not be used. The search
    // below is recursive and runs without an event loop in between, so the deletion has to be
    // immediate.
    DeleteAllChildren(&parent);
    EXPECT_TRUE(parent.findChildren<QWidget*>().isEmpty());
    // The layout is a child object of the parent too, but not a widget, and has to survive.
    EXPECT_EQ(parent.layout(), layout);
    EXPECT_TRUE(parent.updatesEnabled());
}

TEST(LayoutToolsTest, TextsFilesAndRandomColours) {
    UiApplication();
    EXPECT_TRUE(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$").match(GetDateTime()).hasMatch());
    const fs::path dir = MakeTempDir("texts");
    std::ofstream(dir / "t.txt") << "line one\nzwei \xc3\xbc\n";
    EXPECT_EQ(ReadFromFile(QString::fromStdString((dir / "t.txt").string())), QString::fromUtf8("line one\nzwei \xc3\xbc\n"));
    EXPECT_FALSE(ReadFromFile(QString::fromStdString((dir / "none.txt").string())));
    const QStringList list{QString::fromUtf8("/a/\xc3\xbc"), "b"};
    EXPECT_EQ(QStringListToStdVector(list), (std::vector<std::string>{"/a/\xc3\xbc", "b"}));
    EXPECT_EQ(QStringListToStdPathVector(list)[0], fs::path("/a/\xc3\xbc"));
    // The colours are random, hence the repetition. The upper bound is exclusive: 256 still gives
    // valid components, and the range 0 to 1 can only give 0, which is black.
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(debugUi::RandomColor(0, 256).isValid());
        EXPECT_EQ(debugUi::RandomColor(0, 1), QColor(Qt::black));
    }
    EXPECT_FALSE(debugUi::RandomColor(300, 400).isValid());
    const auto grey = debugUi::CreateDebugCpuImage(QSize(3, 2), QColor(10, 20, 30));
    ASSERT_TRUE(grey);
    // (2, 1) is the last pixel of the 3 x 2 image.
    EXPECT_EQ(CpuImageToQImage(*grey).pixelColor(2, 1), QColor(10, 20, 30));
}

// A stub xdg-open first on PATH records its arguments: revealing a folder
// hands it exactly one file URL, whatever the folder's name holds.
TEST(DesktopTest, RevealingAFolderHandsTheFileManagerOneFileUrl) {
    UiApplication();
    const fs::path dir = MakeTempDir("reveal");
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    const fs::path record = dir / "record.txt";
    {
        // The inner block closes the file before it is run; Linux refuses to execute a file that
        // is still open for writing.
        std::ofstream stub(bin / "xdg-open");
        // The stub writes the number of arguments first and then each one in brackets, so a name
        // split at a space or quote would show in the record.
        stub << "#!/bin/sh\n"
                "printf '%s\\n' \"$#\" >> '" << record.string() << "'\n"
                "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> '" << record.string() << "'; done\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const fs::path odd = dir / "a \"quoted\" 'single'; rm -rf x\nline";
    fs::create_directories(odd);
    ScopedEnv path("PATH", bin.string() + ":" + std::getenv("PATH"));
    // The desktop is declared before the object that installs it, so it is destroyed after that
    // object.
    DesktopServicesOps desktop;
    ScopedDesktopOps use(desktop);
    OpenInExplorerOrFinder(QDir(QString::fromStdString(odd.string())));
    // The launcher runs detached: wait for its record.
    EXPECT_TRUE(UiHarness::waitFor([&] { return fs::exists(record); }, 10000));
    // The record exists as soon as the count is written; the pause gives the stub time to append
    // the argument.
    QThread::msleep(100);
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    // Full encoding turns the name's line break into %0A, so the URL stays on one line of the
    // record.
    const QString expected = QUrl::fromLocalFile(QString::fromStdString(odd.string())).toString(QUrl::FullyEncoded);
    EXPECT_EQ(text.str(), "1\n[" + expected.toStdString() + "]\n");
    EXPECT_TRUE(fs::is_directory(odd));
    EXPECT_FALSE(fs::exists(dir / "x"));
}

TEST(DesktopTest, LocalResourcesAreCopiedAfreshIntoThePrivateFolder) {
    UiHarness ui;
    const fs::path dir = MakeTempDir("resource");
    ScopedEnv tmp("TMPDIR", dir.string());
    const QString name = ":/assets/Misc/media_unsupported.png";
    QFile original(name);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    ASSERT_TRUE(OpenLocalResource(name));
    ASSERT_EQ(ui.desktop().openedFiles().size(), 1u);
    const QString copy = ui.desktop().openedFiles()[0];
    EXPECT_EQ(copy, GetTempFolder().filePath("media_unsupported.png"));
    QFile first(copy);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), bytes);
    // Whatever is planted at the name is replaced, never written through.
    const fs::path victim = dir / "victim.txt";
    std::ofstream(victim) << "keep";
    // The first copy has to go before the link is made, since create_symlink fails on a name that
    // exists.
    fs::remove(copy.toStdString());
    fs::create_symlink(victim, copy.toStdString());
    ASSERT_TRUE(OpenLocalResource(name));
    EXPECT_FALSE(fs::is_symlink(copy.toStdString()));
    std::ifstream kept(victim);
    std::string keptText;
    kept >> keptText;
    EXPECT_EQ(keptText, "keep");
    // The same path is opened a second time and counted again. A resource that doesn't exist
    // returns false and leaves the count at 2.
    EXPECT_EQ(ui.desktop().openedFiles().size(), 2u);
    EXPECT_FALSE(OpenLocalResource(":/assets/Misc/none.pdf"));
    EXPECT_EQ(ui.desktop().openedFiles().size(), 2u);
}

}  // namespace
