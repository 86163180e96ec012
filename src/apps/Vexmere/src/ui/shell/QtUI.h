#pragma once
// The Qt user interface as the application core sees it. CreateQtUI makes the
// QApplication (Fusion style, the dark palette), the UI object and the named
// search paths (ui/widgets/SearchPaths.h); exec builds the main window, binds
// headless stand-ins to the channels that no widget binds yet
// (ui/shell/HeadlessShell.h), shows the splash screen, registers the media
// file extensions, selects the Match tab and runs the event loop. The two VXAI_HEADLESS_*
// settings of the headless shell end the loop here too.
//
// A folder that cannot be made at start-up is named in a box; CreateQtUI
// then throws and exec returns 1.

#include "app-context/context/Startup.h"
#include "app-context/context/UI.h"

#include "Util/Observer.h"

#include <QApplication>

#include <memory>
#include <vector>

namespace vxai {

class AppToUI;
class MainWindow;

class QtUI final : public UI {
public:
    // `argc` must outlive the object (QApplication keeps it).
    QtUI(int& argc, char** argv, const AppToUI* appToUi);
    // Deletes the main window, then the QApplication.
    ~QtUI() override;

    int exec() override;
    void updateAll() override;
    void showMessageBox(const MessageBoxPars& pars) override;
    void openUrl(const std::string& url) override;

    MainWindow* mainWindow() const { return _mainWindow.get(); }
    // Builds the main window and binds the stand-ins (exec's steps before the
    // event loop, without the splash screen); false after a folder fault was shown.
    bool buildMainWindow();

private:
    QApplication _application;
    const AppToUI* _appToUi;
    std::unique_ptr<MainWindow> _mainWindow;
    std::vector<std::unique_ptr<Subscription>> _standIns;
};

std::unique_ptr<UI> CreateQtUI(int& argc, char** argv, const AppToUI* appToUi);

// The look of the application: the Fusion style and the dark palette.
void ApplyApplicationLook(QApplication& application);

// The program's start-up parts: its systems and controllers, and the Qt UI.
StartupParts QtStartupParts();

}  // namespace vxai
