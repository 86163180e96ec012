#include "ui/widgets/DesktopOps.h"

#include "app-context/hostlinks/LinkUtils.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

#include <sys/wait.h>

#include <atomic>

namespace vxai {

namespace {
// Read by pool threads (isProcessRunning); written by tests between runs.
std::atomic<DesktopOps*> g_ops{nullptr};
constexpr std::chrono::milliseconds kProcessCheckTimeout{30000};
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

bool DesktopServicesOps::isProcessRunning(const QString& name) { return IsProcessRunning(name, kProcessCheckTimeout); }

bool IsProcessRunning(const QString& name, std::chrono::milliseconds timeLimit) {
    const QString pgrep = QStandardPaths::findExecutable("pgrep");
    if (pgrep.isEmpty()) return false;
    PathTaskOptions options;
    options.timeLimit = timeLimit;
    const PathTaskResult result = pathTask(pgrep.toStdString(), {name.toStdString()}, options);
    if (result.error) return false;  // not started, failed or timed out: no answer is not "running"
    return WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0;
}

DesktopOps& GetDesktopOps() {
    static DesktopServicesOps desktop;
    DesktopOps* ops = g_ops.load();
    return ops ? *ops : desktop;
}

ScopedDesktopOps::ScopedDesktopOps(DesktopOps& ops) : _previous(g_ops.exchange(&ops)) {}
ScopedDesktopOps::~ScopedDesktopOps() { g_ops.store(_previous); }

}  // namespace vxai
