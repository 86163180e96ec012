#include "ui/DesktopOps.h"

#include <QDesktopServices>
#include <QProcess>

#include <atomic>

namespace vxai {

namespace {
// Read by pool threads (isProcessRunning); written by tests between runs.
std::atomic<DesktopOps*> g_ops{nullptr};
constexpr int kProcessCheckTimeoutMs = 30000;
}  // namespace

bool DesktopServicesOps::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

// The desktop's opener itself, with the folder's URL as its one argument (no
// shell sees it), so that it runs the same under every Qt platform plugin.
bool DesktopServicesOps::revealFolder(const QDir& folder) {
    const QUrl url = QUrl::fromLocalFile(folder.absolutePath());
    return QProcess::startDetached("xdg-open", {url.toString(QUrl::FullyEncoded)});
}

bool DesktopServicesOps::openLocalFile(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool DesktopServicesOps::isProcessRunning(const QString& name) {
    QProcess process;
    process.start("pgrep", {name}, QIODevice::ReadWrite);
    if (!process.waitForFinished(kProcessCheckTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

DesktopOps& GetDesktopOps() {
    static DesktopServicesOps desktop;
    DesktopOps* ops = g_ops.load();
    return ops ? *ops : desktop;
}

ScopedDesktopOps::ScopedDesktopOps(DesktopOps& ops) : _previous(g_ops.exchange(&ops)) {}
ScopedDesktopOps::~ScopedDesktopOps() { g_ops.store(_previous); }

}  // namespace vxai
