// Every dialog and every project settings page as a real window, saved as a
// PNG into $VXAI_UI_SCREENSHOT_DIR. Skipped without that folder: the
// real-window run is test_dialog_screenshots.py (Xvfb, the xcb platform).

#include "DialogFixture.h"
#include "UiHarness.h"

#include "app-context/facade/AppToUI.h"
#include "project-state/ProjectState.h"
#include "ui/dialogs/DebugStyleDialog.h"
#include "ui/dialogs/ExportAsLutPopup.h"
#include "ui/dialogs/ImportCubeDialog.h"
#include "ui/dialogs/ProjectSettingsDialog.h"
#include "ui/dialogs/RenderExportPopup.h"

#include "Core/LUTCache.h"

#include <QStackedWidget>
#include <QToolButton>
#include <QtTest/QTest>

#include <cstdlib>

using namespace vxai;
using namespace vxai::testing;

namespace {

// A failed ASSERT in a void helper leaves only the helper, so one dialog that never appears is
// reported by name and the test goes on to the next one.
void Shoot(QDialog& dialog, const QString& name) {
    dialog.show();
    // A window can only be pictured as it really looks once the window system has exposed it. The
    // wait returns as soon as that happens and gives up after 30 seconds.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 30000)) << name.toStdString();
    UiHarness::processEvents();
    EXPECT_FALSE(SaveScreenshot(dialog, name).isEmpty()) << name.toStdString();
    // The settings dialog goes through here once per page with the same object, so it is hidden
    // again for the next show() to start from a closed window.
    dialog.hide();
}

TEST(DialogScreenshots, EachDialogAndEverySettingsPage) {
    // The skip returns before the harness and its windows are built. Only the presence of the
    // variable is tested here, not its value.
    if (!std::getenv("VXAI_UI_SCREENSHOT_DIR")) GTEST_SKIP() << "no screenshot folder";
    UiHarness ui(WithGpu(MakeLookFolder({{"IDT", kDefaultIDTUID, "Rec709 camera", X01LUT(3, 2)},
                                         {"ODT", kDefaultODTUID, "Rec709", X01LUT(3, 2)},
                                         {"ODT", "ODT-S", "sRGB", X01LUT(3, 2)}})));
    auto window = ui.makeMainWindow();
    ui.app().drainBus();
    // The look and the shot must exist before the popups open, because those are given only the
    // ids "LOOK-1" and "S1". The document is moved into the cache, so `look` is not used
    // afterwards.
    X01Doc look;
    look.uid = "LOOK-1";
    look.name = "Warm Night";
    ui.app().facade().getLUTCache()->addUnsavedShowLookDoc(std::move(look));
    ui.app().facade().getProjectState().appendSceneWithNewShots({Shot("S1", "shot one")});

    {
        ExportAsLutPopup d("LOOK-1", window.get());
        Shoot(d, "ExportAsLutPopup");
    }
    {
        ExportShotAsLutPopup d("S1", window.get());
        Shoot(d, "ExportShotAsLutPopup");
    }
    {
        ImportCubeDialog d(X01LUT(3, 17), window.get());
        Shoot(d, "ImportCubeDialog");
    }
    {
        RenderExportPopup d(ui.app().facade(), nullptr);
        Shoot(d, "RenderExportPopup");
    }
    {
        DebugStyleDialog d(ui.app().facade(), ui.app().facade().getPreferences(), nullptr);
        Shoot(d, "DebugStyleDialog");
    }
    {
        ExportSettingsPopup d(0, &ui.app().facade(), nullptr);
        Shoot(d, "ExportSettingsPopup");
    }
    {
        MediaImportDialog d(nullptr);
        Shoot(d, "MediaImportDialog");
    }
    {
        ProjectSettingsDialog d(&ui.app().facade(), ProjectSettings{}, {1700000000, 0}, window.get(), std::nullopt);
        for (const char* page : {"_displayColorToolButton", "_daVinciResolveToolButton", "_smartMatchToolButton",
                                 "_libraryToolButton", "_premiereSyncToolButton", "_proSettingsToolButton"}) {
            // The page's button is looked up by its object name, and the same name ends the
            // picture's name, as in "ProjectSettings_libraryToolButton". Renaming a button in the
            // form therefore breaks this list.
            d.control<QToolButton>(page)->click();
            Shoot(d, QString("ProjectSettings") + page);
        }
    }
}

}  // namespace
