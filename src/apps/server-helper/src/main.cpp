// vxaiserverhelper: the match server's menu-bar helper.

#include "AppDelegate.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName(QString::fromUtf8(vxai::serverhelper::kWindowTitle));
    // The helper lives in the status area: closing its last window is not a
    // reason to quit (the plain window's close is "Exit" by itself).
    app.setQuitOnLastWindowClosed(false);
    vxai::serverhelper::AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    const int result = app.exec();
    delegate.applicationWillTerminate();
    return result;
}
