// The two "Export as cube" dialogs through their openers: the shot's chain
// against OpenColorIO's CDLTransform at every grid point (and ffmpeg reading
// the file), the place of the input transform by colour pipeline, the show
// look's suggested names, and the faults: one-dimensional transforms, a shot
// gone while the dialog was open, an unwritable target.

#include "DialogFixture.h"
#include "UiHarness.h"

#include "../../../../../libs/Shared/tests/grade/OcioCdlReference.h"

#include "app-context/facade/AppToUI.h"
#include "app-context/prefs/Preferences.h"
#include "project-state/ProjectState.h"
#include "ui/dialogs/ExportAsLutPopup.h"
#include "ui/shell/UIActions.h"

#include "Core/LUTCache.h"
#include "Shared/CDLValue.h"
#include "VxaiTesting/TestHelpers.h"

#include <QComboBox>
#include <QLabel>
#include <QToolButton>

#include <fstream>
#include <sstream>

using namespace vxai;
using namespace vxai::testing;
namespace ua = vxai::uiactions;
namespace fs = std::filesystem;

namespace {

// Cube files are exported through the real dialogs, read back as text and compared at every grid
// point with the same chain computed in the test. The fixture supplies a look folder with two
// input transforms and one output transform, and its helper scripts the file and dialog answers
// before calling the opener, which consumes them. The expected values come from OpenColorIO for
// the grade and from plain functions for the transforms. Failing exports are checked through the
// recorded message boxes and the log.
constexpr char kSwapIdt[] = "IDT-SWAP";
constexpr char k1DIdt[] = "IDT-1D";
constexpr char kHalfOdt[] = "ODT-HALF";

// Exchanging red and blue does not commute with the test grade, whose red and blue slopes differ,
// so the result reveals which came first. Being linear, it is also reproduced by interpolation
// between table entries, up to rounding.
glm::vec3 Swap(glm::vec3 c) { return {c.b, c.g, c.r}; }
// Linear too, and it maps 0..1 onto 0.25..0.75, so a table of edge 9 is enough for exports of 33
// and 65 points.
glm::vec3 Half(glm::vec3 c) { return 0.5f * c + 0.25f; }

// A square root over 16 samples, far from the identity: an input of 0.25 would come out near 0.5,
// so applying it by mistake cannot go unnoticed.
X01LUT Curve1D() {
    std::vector<glm::vec3> rgb;
    for (int i = 0; i < 16; ++i) rgb.emplace_back(std::sqrt(i / 15.0f));
    return X01LUT(rgb, 1, 16);
}

class ExportCube : public ::testing::Test {
protected:
    ExportCube()
        : ui(WithGpu(MakeLookFolder({{"IDT", kSwapIdt, "Swap", TableOf(17, Swap)},
                                     {"IDT", k1DIdt, "Curve", Curve1D()},
                                     {"ODT", kHalfOdt, "Half", TableOf(9, Half)}}))) {}
    void SetUp() override {
        tmp = MakeTempDir("export-cube");
        window = ui.makeMainWindow();
        ui.app().drainBus();
    }

    AppToUI& facade() { return ui.app().facade(); }
    Shot& addShot(const std::string& uuid, const std::string& name) {
        Shot shot(uuid, name);
        // Leaves the shot without an input transform; a test that wants one sets it on the
        // returned shot.
        shot.idtUUID.reset();
        facade().getProjectState().appendSceneWithNewShots({shot});
        // Looked up again because the project holds its own copy; edits to the local shot would
        // not reach the export. The reference must not be used after the project is cleared.
        return *facade().getProjectState().findShotByUUID(uuid);
    }
    // Opens the shot dialog through its opener; `fill` sets it up before Export is clicked.
    void exportShot(const std::string& uuid, const QString& target,
                    std::function<void(ExportShotAsLutPopup&)> fill = nullptr) {
        // An empty target scripts no file answer, for exports that are expected to stop before a
        // file is chosen.
        if (!target.isEmpty()) ui.prompter().answerFile(target);
        // Both answers are queued before the opener runs below. The callback runs while the dialog
        // is open, with fill before the click, so fill can check the dialog or change the project
        // under it.
        ui.prompter().answerDialog(QDialog::Rejected, [fill](QDialog& d) {
            auto& popup = dynamic_cast<ExportShotAsLutPopup&>(d);
            if (fill) fill(popup);
            popup.exportButton()->click();
        });
        ua::TimelineContextMenuExportLUT(uuid);
    }

    UiHarness ui;
    fs::path tmp;
    std::unique_ptr<MainWindow> window;
};

// The grade of the acceptance case: slope (1.2, 0.9, 1.1), offset 0.02, power 0.9, saturation 1.3.
CDLValue TestGrade() {
    SOPValue sop;
    sop.slope = {1.2f, 0.9f, 1.1f};
    sop.offset = glm::vec3(0.02f);
    sop.power = glm::vec3(0.9f);
    CDLValue cdl = sop.lggOnlyCDL();
    cdl.saturation = 1.3;
    return cdl;
}

// The raw lines serve the header checks; entries[i] is parsed from lines[i + 3].
struct CubeFile {
    std::vector<std::string> lines;
    std::vector<glm::vec3> entries;
};
// A file that cannot be opened gives no lines and no entries, so callers assert the count before
// they index into the result.
CubeFile ReadCube(const fs::path& file) {
    CubeFile cube;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) cube.lines.push_back(line);
    // The first three lines are the title, the size and a blank line.
    for (size_t i = 3; i < cube.lines.size(); ++i) {
        std::istringstream row(cube.lines[i]);
        glm::vec3 v;
        row >> v.r >> v.g >> v.b;
        cube.entries.push_back(v);
    }
    return cube;
}

glm::vec3 Ocio(const OCIO_NAMESPACE::ConstCPUProcessorRcPtr& cpu, glm::vec3 c) {
    // OpenColorIO changes the pixel in place, hence the local array.
    float px[3] = {c.r, c.g, c.b};
    cpu->applyRGB(px);
    return {px[0], px[1], px[2]};
}

// The largest difference of a single channel over the whole grid. The cube must hold at least n *
// n * n entries, as the index is not checked.
float WorstAgainst(const CubeFile& cube, int n, const std::function<glm::vec3(glm::vec3)>& expected) {
    float worst = 0;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const glm::vec3 p = glm::vec3(r, g, b) / float(n - 1);
                // Red runs fastest, then green, then blue. With n = 33, the point r = 1, g = 2, b
                // = 3 is entry (3 * 33 + 2) * 33 + 1 = 3334 and stands for the input (1/32, 2/32,
                // 3/32).
                const glm::vec3 d = glm::abs(cube.entries[static_cast<size_t>((b * n + g) * n + r)] - expected(p));
                worst = std::max({worst, d.r, d.g, d.b});
            }
    return worst;
}

TEST_F(ExportCube, ShotGradeMatchesOpenColorIOAndFfmpegReadsTheFile) {
    Shot& shot = addShot("S1", "shot one");
    shot.CDL = TestGrade();
    const SOPValue sop = shot.CDL.sopValue();
    // The reference below is built from these converted values, so they are first checked against
    // the intended grade, one channel of each; otherwise a wrong conversion would shift both sides
    // alike and pass.
    ASSERT_NEAR(sop.slope.x, 1.2f, 1e-4f);
    ASSERT_NEAR(sop.offset.y, 0.02f, 1e-4f);
    ASSERT_NEAR(sop.power.z, 0.9f, 1e-4f);
    const fs::path file = tmp / "shot.cube";
    LogCapture log(spdlog::level::info);
    exportShot("S1", QString::fromStdString(file.string()));
    ASSERT_EQ(ui.prompter().prompts().back().kind, "saveFile");
    EXPECT_EQ(ui.prompter().prompts().back().caption, "Export as .cube");
    EXPECT_EQ(ui.prompter().prompts().back().text, "shot one.cube");
    EXPECT_EQ(log.count("Saved LUT as " + file.string()), 1);

    const CubeFile cube = ReadCube(file);
    // Three header lines and 35937 entries. An assertion, since the lines and entries are indexed
    // below.
    ASSERT_EQ(cube.lines.size(), 3u + 33u * 33u * 33u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the rest of the title open.
    EXPECT_EQ(cube.lines[0].rfind("TITLE \"Exported from the Shot 'shot one', by Vexmere Ai on ", 0), 0u)
        << cube.lines[0];
    EXPECT_EQ(cube.lines[1], "LUT_3D_SIZE 33");
    EXPECT_EQ(cube.lines[2], "");
    // Ten decimals per number.
    EXPECT_EQ(cube.lines[3].size(), 3u * 12u + 2u) << cube.lines[3];
    const auto cdl = OcioCdlProcessor(sop);
    EXPECT_LT(WorstAgainst(cube, 33, [&](glm::vec3 p) { return Ocio(cdl, p); }), 1e-5f);

    // Sends one grey frame through the cube and discards the picture. Only errors are printed, and
    // they are redirected into the captured output shown on failure.
    const auto probe = RunCommand("ffmpeg -nostdin -v error -f lavfi -i color=gray:size=16x16 -frames:v 1 -vf "
                                  "\"lut3d=file='" + file.string() + "'\" -f null - 2>&1");
    EXPECT_EQ(probe.status, 0) << probe.out;
}

TEST_F(ExportCube, InputTransformComesBeforeTheGradeInAdvancedAndAfterItInDefault) {
    Shot& shot = addShot("S1", "shot");
    shot.CDL = TestGrade();
    shot.idtUUID = kSwapIdt;
    const auto cdl = OcioCdlProcessor(shot.CDL.sopValue());
    struct Case {
        ColorPipeline pipeline;
        std::function<glm::vec3(glm::vec3)> chain;
    };
    // Leaving power and saturation aside, a red of 0.5 ends up in blue either way: swapped first
    // it meets the blue slope, 0.5 * 1.1 + 0.02 = 0.57; graded first it meets the red one, 0.5 *
    // 1.2 + 0.02 = 0.62. That gap is far above the tolerance.
    const Case cases[] = {
        {ColorPipeline::Advanced, [&](glm::vec3 p) { return Ocio(cdl, Swap(p)); }},
        {ColorPipeline::Default, [&](glm::vec3 p) { return Swap(Ocio(cdl, p)); }},
    };
    for (const Case& c : cases) {
        facade().getPreferences().settings.displayColorPage.clrPipeLine = c.pipeline;
        // A file per pipeline, so the second case cannot pass or fail on the first one's output.
        const fs::path file = tmp / fmt::format("p{}.cube", static_cast<int>(c.pipeline));
        exportShot("S1", QString::fromStdString(file.string()), [](ExportShotAsLutPopup& popup) {
            EXPECT_EQ(popup.idtTitleLabel()->text(), "Swap");
        });
        const CubeFile cube = ReadCube(file);
        ASSERT_EQ(cube.entries.size(), 33u * 33u * 33u);
        EXPECT_LT(WorstAgainst(cube, 33, c.chain), 1e-5f) << static_cast<int>(c.pipeline);
    }
}

TEST_F(ExportCube, ShotDialogListsAndPreselectsTheProjectsOutputTransform) {
    addShot("S1", "shot");
    facade().getProjectState().odtUUID = kHalfOdt;
    ExportShotAsLutPopup popup("S1", window.get());
    QComboBox& odt = *popup.odtComboBox();
    // The none entry, a separator that cannot be selected, and Half.
    ASSERT_EQ(odt.count(), 3);
    EXPECT_EQ(odt.itemText(0), "Don't use an ODT)");
    EXPECT_FALSE(odt.model()->flags(odt.model()->index(1, 0)) & Qt::ItemIsSelectable);
    EXPECT_EQ(odt.currentText(), "Half");
    EXPECT_EQ(popup.idtTitleLabel()->text(), "No IDT");
    EXPECT_EQ(popup.lutSizeComboBox()->currentText(), "33");
    // An unknown default leaves the none entry.
    facade().getProjectState().odtUUID = "ODT-GONE";
    ExportShotAsLutPopup other("S1", window.get());
    EXPECT_EQ(other.odtComboBox()->currentIndex(), 0);
}

TEST_F(ExportCube, ShowLookSuggestsItsNameAndTheTransformsAndBakesTheChain) {
    X01Doc look;
    look.uid = "LOOK-1";
    // The slash would split a file name, so the suggestion has an underscore in its place, while
    // the dialog and the title inside the file keep the slash.
    look.name = "Warm/Night";
    facade().getLUTCache()->addUnsavedShowLookDoc(std::move(look));
    struct Case {
        const char* idt;
        const char* odt;
        const char* suggested;
        int size;
        std::function<glm::vec3(glm::vec3)> chain;
    };
    const Case cases[] = {
        {"", "", "Warm_Night", 33, [](glm::vec3 p) { return p; }},
        {"", kHalfOdt, "Warm_Night - Half", 33, Half},
        {kSwapIdt, kHalfOdt, "Warm_Night - Swap - Half", 65, [](glm::vec3 p) { return Half(Swap(p)); }},
    };
    for (const Case& c : cases) {
        const fs::path file = tmp / (std::string(c.suggested) + ".cube");
        ui.prompter().answerFile(QString::fromStdString(file.string()));
        ui.prompter().answerDialog(QDialog::Rejected, [&](QDialog& d) {
            auto& popup = dynamic_cast<ExportAsLutPopup&>(d);
            EXPECT_EQ(popup.titleLabel()->text(), "Warm/Night");
            EXPECT_EQ(popup.idtComboBox()->count(), 4);  // none, separator, Curve, Swap
            // The choices are made before Export is clicked, because the suggested name and the
            // baked chain both depend on them.
            popup.idtComboBox()->setCurrentIndex(popup.idtComboBox()->findData(QString(c.idt)));
            popup.odtComboBox()->setCurrentIndex(popup.odtComboBox()->findData(QString(c.odt)));
            popup.lutSizeComboBox()->setCurrentText(QString::number(c.size));
            popup.exportButton()->click();
        });
        ua::ExportAs3DLUT(std::string("LOOK-1"));
        EXPECT_EQ(ui.prompter().prompts().back().text, c.suggested);
        const CubeFile cube = ReadCube(file);
        ASSERT_EQ(cube.entries.size(), static_cast<size_t>(c.size * c.size * c.size)) << c.suggested;
        EXPECT_EQ(cube.lines[0].rfind("TITLE \"Exported from the Show Look 'Warm/Night', by Vexmere Ai on ", 0), 0u);
        EXPECT_LT(WorstAgainst(cube, c.size, c.chain), 1e-4f) << c.suggested;
    }
}

TEST_F(ExportCube, OneDimensionalTransformIsLeftOutWithAMessage) {
    Shot& shot = addShot("S1", "shot");
    shot.idtUUID = k1DIdt;
    const fs::path file = tmp / "one.cube";
    exportShot("S1", QString::fromStdString(file.string()));
    const CubeFile cube = ReadCube(file);
    ASSERT_EQ(cube.entries.size(), 33u * 33u * 33u);
    // The shot has no grade of its own, so with the curve left out the table must be the identity.
    // The export still completes; the message only tells what is missing from it.
    EXPECT_LT(WorstAgainst(cube, 33, [](glm::vec3 p) { return p; }), 1e-4f);
    ASSERT_FALSE(ui.prompter().boxes().empty());
    EXPECT_NE(ui.prompter().boxes().back().text.find("\"Curve\" is a one-dimensional LUT"), std::string::npos);
}

TEST_F(ExportCube, ShotGoneWhileOpenAndUnwritableTargetAreReportedAndWriteNothing) {
    addShot("S1", "shot");
    // The project is emptied after the dialog has opened for the shot and before Export is
    // clicked.
    exportShot("S1", QString(), [this](ExportShotAsLutPopup&) { facade().getProjectState().clear(); });
    ASSERT_FALSE(ui.prompter().boxes().empty());
    EXPECT_EQ(ui.prompter().boxes().back().text, "The shot is no longer in the project.");

    addShot("S2", "shot");
    fs::create_directories(tmp / "blocked.cube");  // a folder where the file should go
    LogCapture log(spdlog::level::info);
    exportShot("S2", QString::fromStdString((tmp / "blocked.cube").string()));
    EXPECT_EQ(log.count("Saved LUT as"), 0);
    // The box of the first half is still recorded, so the newest one is examined.
    EXPECT_EQ(ui.prompter().boxes().back().title, "LUT Export Failed");
    EXPECT_TRUE(fs::is_directory(tmp / "blocked.cube"));
}

}  // namespace
