// vxaiserverhelper: the match server's menu-bar helper.

#include "AppDelegate.h"

#include "Util/CommandLine.h"

#include <QApplication>

namespace {

constexpr vxai::cli::Usage kUsage{
    "vxaiserverhelper",
    "The match server's menu-bar helper: an icon in the desktop's status area (or a small window\n"
    "where there is none) whose menu opens the server's status page, http://127.0.0.1:8181, in the\n"
    "browser. It starts no server. It takes Qt's options.",
    "vxaiserverhelper [Qt options]", vxai::cli::Audience::eUsers, 2};

}  // namespace

int main(int argc, char** argv) {
    // Asked for its usage, the helper shows nothing.
    if (const auto done = vxai::cli::CheckQtArguments(argc, argv, kUsage)) return *done;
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
