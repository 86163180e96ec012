// "Export Shot as Cube" as the user runs it: from the mouse click on the
// dialog's Export button until the .cube file is on disk. The dialog is the
// real one, opened by the timeline's action over the main window (offscreen
// Qt); a prompter of the benchmark's own answers the file chooser and runs
// the dialog. The shot has a CDL
// grade, look-building saturation, an input transform and the project's
// output transform (both 33^3); the table is 65^3.
//
// Each iteration is timed by hand (open and close of the dialog left out);
// the repetitions report their median. Counter: exports_per_second.

#include "AppHarness.h"

#include "app-context/facade/AppToUI.h"
#include "ui/dialogs/ExportAsLutPopup.h"
#include "ui/shell/MainWindow.h"
#include "ui/widgets/Prompter.h"
#include "ui/shell/UIActions.h"

#include "BenchMachine.h"
#include "support/CubeExportLooks.h"

#include <QApplication>
#include <QComboBox>
#include <QtTest/QTest>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace vxai;
using namespace vxai::testing;
namespace ua = vxai::uiactions;

constexpr char kShot[] = "BENCH-SHOT";

// Answers every save panel with `file` and hands every modal dialog to `run`;
// asks nothing else.
class BenchPrompter final : public Prompter {
public:
    QString file;
    std::function<void(QDialog&)> run;

    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QStringList openFileNames(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return file; }
    QString existingFolder(QWidget*, const QString&, const QString&) override { return {}; }
    QMessageBox::StandardButton question(QWidget*, const QString&, const QString&, QMessageBox::StandardButtons,
                                         QMessageBox::StandardButton defaultButton) override {
        return defaultButton;
    }
    void showMessageBox(const MessageBoxPars& pars) override { failure = pars.text; }
    int runModal(QDialog& dialog) override {
        if (run) run(dialog);
        return QDialog::Rejected;
    }
    LookMetaDataEdit editLookMetaData(QWidget*, const X01MetaData&, const AppToUI*) override { return {}; }

    std::string failure;  // the text of the last message box
};

AppHarness::Options BenchOptions(const fs::path& dir) {
    AppHarness::Options o;
    o.gpu = true;
    o.lookFolder = bench::WriteExportLookFolder(dir);
    return o;
}

void BM_ShotExportClickToFile65(benchmark::State& state) {
    char tmpl[] = "/tmp/vxai_lut_dialog_bench_XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    {
        BenchPrompter prompter;
        const ScopedPrompter usePrompter(prompter);
        AppHarness app(BenchOptions(dir));
        auto window = std::make_unique<MainWindow>(&app.facade(), nullptr);
        app.drainBus();
        ProjectState& project = app.facade().getProjectState();
        project.appendSceneWithNewShots({bench::ExportShot(kShot)});
        project.odtUUID = bench::kExportOdt;
        const fs::path file = dir / "shot.cube";

        for (auto _ : state) {
            std::error_code ec;
            fs::remove(file, ec);
            double seconds = -1;
            prompter.file = QString::fromStdString(file.string());
            prompter.run = [&](QDialog& d) {
                auto& popup = dynamic_cast<ExportShotAsLutPopup&>(d);
                popup.lutSizeComboBox()->setCurrentText("65");
                popup.odtComboBox()->setCurrentIndex(popup.odtComboBox()->findData(QString(bench::kExportOdt)));
                popup.show();
                QToolButton* button = popup.exportButton();
                const auto start = std::chrono::steady_clock::now();
                QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
                // The export runs on the main thread; a bounded wait covers a deferred one.
                const auto bound = start + std::chrono::seconds(60);
                while (!fs::exists(file) && std::chrono::steady_clock::now() < bound)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                if (fs::exists(file))
                    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            };
            ua::TimelineContextMenuExportLUT(kShot);
            if (seconds < 0 || fs::file_size(file, ec) == 0) {
                state.SkipWithError(("the export wrote no file: " + prompter.failure).c_str());
                break;
            }
            state.SetIterationTime(seconds);
        }
        state.counters["exports_per_second"] =
            benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_ShotExportClickToFile65)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName("VexmereV3");
    return vxai::bench::RunBenchmarks(argc, argv);
}
