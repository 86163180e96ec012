// The cube import through DebugImportCube: a Python-made cube becomes a new
// output transform in "User-IDT"/"User-ODT" (checked by xmllint and by
// Python's XML parser and zlib), the cache lists it at once, and a show look
// exported through it gives the cube back; the lists the window has already
// filled show it at once. The title rules and 1D tables.

#include "DialogFixture.h"
#include "UiHarness.h"

#include "app-context/events/GradingEvents.h"
#include "app-context/facade/AppToUI.h"
#include "ui/widgets/ApplicationPaths.h"
#include "ui/dialogs/ExportAsLutPopup.h"
#include "ui/dialogs/ImportCubeDialog.h"
#include "ui/shell/MainToolbar.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/MainWindowForm.h"
#include "ui/shell/UIActions.h"

#include "Core/LUTCache.h"
#include "VxaiTesting/TestEnvironment.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include <fstream>

using namespace vxai;
using namespace vxai::testing;
namespace ua = vxai::uiactions;
namespace fs = std::filesystem;

namespace {

const fs::path kChecker = fs::path(VXAI_DIALOG_TESTS_DIR) / "check_imported_x01.py";

class ImportCube : public ::testing::Test {
protected:
    ImportCube()
        : ui(WithGpu(MakeLookFolder({{"IDT", kDefaultIDTUID, "Rec709 camera", X01LUT(3, 2)},
                                     {"IDT", "IDT-2", "Log camera", X01LUT(3, 2)},
                                     {"ODT", kDefaultODTUID, "Rec709", X01LUT(3, 2)},
                                     {"ODT", "ODT-2", "P3", X01LUT(3, 2)}}))) {}
    void SetUp() override {
        tmp = MakeTempDir("import-cube");
        window = ui.makeMainWindow();
        ui.app().drainBus();
    }
    // The imported transforms live in the process's shared folder: later tests must not list them.
    void TearDown() override {
        for (const QDir& dir : {GetImportedIdtFolder(), GetImportedOdtFolder()})
            for (const fs::path& f : filesIn(dir)) fs::remove(f);
    }
    fs::path pythonCube(const std::string& name, int dims, int n) {
        const fs::path file = tmp / name;
        const std::string script = fmt::format(
            "n={}\nwith open('{}','w') as f:\n"
            "    f.write('TITLE \"Cube A\"\\nLUT_{}D_SIZE %d\\n' % n)\n"
            "    pts=[(r/(n-1),g/(n-1),b/(n-1)) for b in range(n) for g in range(n) for r in range(n)] if {}==3 "
            "else [(i/(n-1),)*3 for i in range(n)]\n"
            "    for x,y,z in pts: f.write('%.6f %.6f %.6f\\n' % (x*x, (y+z)/2, z**0.5))\n",
            n, file.string(), dims, dims);
        std::ofstream(tmp / "make.py") << script;
        const auto r = RunCommand("python3 '" + (tmp / "make.py").string() + "' 2>&1");
        EXPECT_EQ(r.status, 0) << r.out;
        return file;
    }
    // Runs DebugImportCube on `cube`; `fill` edits the dialog before Import is clicked.
    void import(const fs::path& cube, std::function<void(ImportCubeDialog&)> fill) {
        ui.prompter().answerFile(QString::fromStdString(cube.string()));
        ui.prompter().answerDialog(QDialog::Rejected, [fill](QDialog& d) { fill(dynamic_cast<ImportCubeDialog&>(d)); });
        ua::DebugImportCube();
    }
    static std::vector<fs::path> filesIn(const QDir& dir) {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir.absolutePath().toStdString())) out.push_back(e.path());
        return out;
    }

    UiHarness ui;
    fs::path tmp;
    std::unique_ptr<MainWindow> window;
};

TEST_F(ImportCube, OutputTransformIsWrittenListedAndExportsTheCubeBack) {
    const fs::path cube = pythonCube("a.cube", 3, 17);
    const auto before = filesIn(GetImportedOdtFolder());
    import(cube, [](ImportCubeDialog& d) {
        EXPECT_EQ(d.titleLineEdit()->text(), "Cube A");
        EXPECT_EQ(d.dimensionValueLabel()->text(), "3");
        EXPECT_EQ(d.sizeValueLabel()->text(), "17");
        d.titleLineEdit()->setText("T2");
        d.purposeComboBox()->setCurrentIndex(1);
        d.importButton()->click();
    });
    const auto after = filesIn(GetImportedOdtFolder());
    ASSERT_EQ(after.size(), before.size() + 1);
    fs::path doc;
    for (const fs::path& f : after)
        if (std::find(before.begin(), before.end(), f) == before.end()) doc = f;
    EXPECT_EQ(doc.extension(), ".x01");
    const auto lint = RunCommand("xmllint --noout '" + doc.string() + "' 2>&1");
    EXPECT_EQ(lint.status, 0) << lint.out;
    const auto check = RunCommand(fmt::format("python3 '{}' '{}' '{}' 3 T2 'Imported from Vexmere Ai, src a.cube' 2>&1",
                                              kChecker.string(), doc.string(), cube.string()));
    EXPECT_EQ(check.status, 0) << check.out;

    // Listed at once, and a fresh cache over the folders lists it too.
    const std::string uid = doc.stem().string();
    LUTCache& cache = *ui.app().facade().getLUTCache();
    ASSERT_TRUE(cache.docForLUTWithUID(uid, LUTType::ODT));
    const auto entries = GetLUTCacheEntries(MakeLookFolder({}));
    ASSERT_TRUE(entries.has_value());
    bool listed = false;
    for (const auto& e : *entries) listed = listed || (e.type == LUTType::ODT && e.folder.filename() == "User-ODT");
    EXPECT_TRUE(listed);

    // An identity show look exported through the new transform at 17 is the cube.
    X01Doc look;
    look.uid = "LOOK-ID";
    look.name = "Identity";
    cache.addUnsavedShowLookDoc(std::move(look));
    const fs::path out = tmp / "back.cube";
    ui.prompter().answerFile(QString::fromStdString(out.string()));
    ui.prompter().answerDialog(QDialog::Rejected, [&](QDialog& d) {
        auto& popup = dynamic_cast<ExportAsLutPopup&>(d);
        const int index = popup.odtComboBox()->findData(QString::fromStdString(uid));
        ASSERT_GE(index, 2);
        EXPECT_EQ(popup.odtComboBox()->itemText(index), "T2");
        popup.odtComboBox()->setCurrentIndex(index);
        popup.lutSizeComboBox()->addItem("17");
        popup.lutSizeComboBox()->setCurrentText("17");
        popup.exportButton()->click();
    });
    ua::ExportAs3DLUT(std::string("LOOK-ID"));
    const auto original = X01LUT::ParseFromCubeLUT(cube);
    const auto exported = X01LUT::ParseFromCubeLUT(out);
    ASSERT_TRUE(original && exported);
    ASSERT_EQ(exported->size, 17);
    float worst = 0;
    for (size_t i = 0; i < original->entries.size(); ++i) {
        const glm::vec4 d = glm::abs(original->entries[i] - exported->entries[i]);
        worst = std::max({worst, d.r, d.g, d.b});
    }
    EXPECT_LT(worst, 1e-5f);
}

// The window's transform lists were filled at start-up: an import refills
// each of them at once, silently, keeping the entry chosen before.
TEST_F(ImportCube, AnImportShowsAtOnceInEveryListTheWindowHasFilled) {
    QComboBox* odtChooser = window->form()._mainToolbar->odtChooser();
    QMenu* outputColor = window->form().previewMenuOutput_Color;
    auto* profiles = window->findChild<QComboBox*>("_cameraProfileComboBox");
    auto* viewerIdts = window->findChild<QComboBox*>("_idtComboBox");
    ASSERT_TRUE(profiles && viewerIdts);
    ASSERT_GT(odtChooser->count(), 1);
    ASSERT_GT(profiles->count(), 1);
    odtChooser->setCurrentIndex(odtChooser->count() - 1);  // the user's choice, which must stay
    ui.app().drainBus();
    const QString chosenOdt = odtChooser->currentData().toString();
    const QString chosenProfile = profiles->currentData().toString();
    const QString projectOdt = QString::fromStdString(ui.app().context().getProjectState().odtUUID);
    const int odts = odtChooser->count(), menuEntries = static_cast<int>(outputColor->actions().size());
    const int idts = profiles->count(), viewerEntries = viewerIdts->count();
    int notified = 0;
    const auto counting = ui.app().facade().transformListsChanged.subscribe([&] { ++notified; });
    ui.app().system(Target_App).clear();

    const fs::path cube = pythonCube("a.cube", 3, 17);
    QString imported[2];  // by purpose: 0 IDT, 1 ODT
    for (int purpose : {1, 0})
        import(cube, [&, purpose](ImportCubeDialog& d) {
            d.titleLineEdit()->setText(purpose == 1 ? "T2" : "I2");
            d.purposeComboBox()->setCurrentIndex(purpose);
            d.importButton()->click();
            ASSERT_TRUE(d.writtenFile());
            imported[purpose] = QString::fromStdString(d.writtenFile()->stem().string());
        });
    ASSERT_FALSE(imported[0].isEmpty() || imported[1].isEmpty());
    EXPECT_EQ(notified, 2);

    // The toolbar's Output Color chooser.
    EXPECT_EQ(odtChooser->count(), odts + 1);
    const int inChooser = odtChooser->findData(imported[1]);
    ASSERT_GE(inChooser, 0);
    EXPECT_EQ(odtChooser->itemText(inChooser), "T2");
    EXPECT_LT(odtChooser->findData(imported[0]), 0);
    EXPECT_EQ(odtChooser->currentData().toString(), chosenOdt);

    // The Output Color menu: one checkable entry more, the project's still the only one checked.
    const QList<QAction*> entries = outputColor->actions();
    EXPECT_EQ(entries.size(), menuEntries + 1);
    QAction* t2 = nullptr;
    for (QAction* a : entries) {
        EXPECT_TRUE(a->isCheckable());
        EXPECT_EQ(a->isChecked(), a->data().toString() == projectOdt) << a->text().toStdString();
        if (a->data().toString() == imported[1]) t2 = a;
    }
    ASSERT_TRUE(t2);
    EXPECT_EQ(t2->text(), "T2");

    // The shot settings' camera profiles and the viewer's input-transform list.
    EXPECT_EQ(profiles->count(), idts + 1);
    const int inProfiles = profiles->findData(imported[0]);
    ASSERT_GE(inProfiles, 0);
    EXPECT_EQ(profiles->itemText(inProfiles), "I2");
    EXPECT_LT(profiles->findData(imported[1]), 0);
    EXPECT_EQ(profiles->currentData().toString(), chosenProfile);
    EXPECT_EQ(viewerIdts->count(), viewerEntries + 1);
    EXPECT_GE(viewerIdts->findData(imported[0]), 1);

    // The refills posted nothing; the new menu entry asks for its transform.
    ui.app().drainBus();
    for (const Message& m : ui.app().system(Target_App).messages()) {
        EXPECT_NE(m.payload.type(), typeid(uievent::OdtChanged));
        EXPECT_NE(m.payload.type(), typeid(uievent::IdtChanged));
        EXPECT_NE(m.payload.type(), typeid(uievent::IdtChangedFromMediaPlayer));
    }
    ui.app().system(Target_App).clear();
    t2->trigger();
    ui.app().drainBus();
    const auto& posted = ui.app().system(Target_App).messages();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(std::any_cast<uievent::OdtChanged>(posted[0].payload).odt, imported[1].toStdString());
}

TEST_F(ImportCube, TitleRulesTwoImportsAndOneDimensionalTables) {
    const fs::path cube = pythonCube("b.cube", 3, 5);
    const auto before = filesIn(GetImportedIdtFolder());
    for (int i = 0; i < 2; ++i)
        import(cube, [](ImportCubeDialog& d) {
            EXPECT_TRUE(d.importButton()->isEnabled());
            d.titleLineEdit()->setText("");
            EXPECT_FALSE(d.importButton()->isEnabled());
            d.titleLineEdit()->setText("x");
            EXPECT_TRUE(d.importButton()->isEnabled());
            d.importButton()->click();
        });
    EXPECT_EQ(filesIn(GetImportedIdtFolder()).size(), before.size() + 2);

    const fs::path oneD = pythonCube("c.cube", 1, 16);
    import(oneD, [](ImportCubeDialog& d) {
        EXPECT_EQ(d.dimensionValueLabel()->text(), "1");
        EXPECT_FALSE(d.importButton()->isEnabled());
        d.importButton()->click();
    });
    EXPECT_EQ(filesIn(GetImportedIdtFolder()).size(), before.size() + 2);

    // A file that is no cube is reported and opens no dialog.
    std::ofstream(tmp / "bad.cube") << "LUT_3D_SIZE 99999\n";
    ui.prompter().answerFile(QString::fromStdString((tmp / "bad.cube").string()));
    const size_t dialogs = ui.prompter().prompts().size();
    ua::DebugImportCube();
    ASSERT_FALSE(ui.prompter().boxes().empty());
    EXPECT_EQ(ui.prompter().boxes().back().title, "LUT Import Failed");
    EXPECT_EQ(ui.prompter().prompts().size(), dialogs + 2);  // the file panel and the box
}

// A 2-point cube on a domain of another extent per channel (found by
// fuzzing; its import once took 24 s) is stored as a table no larger than
// its grid warrants: the one the shared reader gives, on 0..1.
TEST_F(ImportCube, ASmallCubeOnAnotherDomainIsStoredAtTheSizeItsGridWarrants) {
    const fs::path cube = SourceDir() / "src/libs/Shared/tests/fixtures/H3_cube_corner_aniso_domain.cube";
    const auto expected = X01LUT::ReadCubeFile(cube);
    ASSERT_TRUE(expected) << expected.error();
    EXPECT_LE(expected->size, 17);
    std::optional<fs::path> written;
    import(cube, [&](ImportCubeDialog& d) {
        d.titleLineEdit()->setText("Corner");
        d.importButton()->click();
        written = d.writtenFile();
    });
    ASSERT_TRUE(written);
    auto read = X01Doc::fromFile(*written, {}, false);
    ASSERT_TRUE(std::holds_alternative<X01Doc>(read)) << std::get<std::string>(read);
    const auto& payload = std::get<X01Doc>(read).compressedLUT();
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->size, expected->size);
    EXPECT_EQ(payload->data, expected->rgbData());
}

}  // namespace
