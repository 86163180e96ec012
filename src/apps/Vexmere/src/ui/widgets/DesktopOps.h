#pragma once
// What the UI hands to the desktop: web addresses, folders to show in the
// file manager, local files to open in their default application, and the
// question whether a program runs. The program uses the desktop's own
// handlers (DesktopServicesOps); UI tests install a recording stand-in
// (ScopedDesktopOps). Main thread, except isProcessRunning (any thread).

#include <QDir>
#include <QString>
#include <QUrl>

#include <chrono>

namespace vxai {

class DesktopOps {
public:
    virtual ~DesktopOps() = default;
    // Opens a web or file address with the desktop's default handler; false when none took it.
    virtual bool openUrl(const QUrl& url) = 0;
    // Shows the folder in the file manager (its file URL, never a file's).
    virtual bool revealFolder(const QDir& folder) = 0;
    // Opens a local file in its default application.
    virtual bool openLocalFile(const QString& path) = 0;
    // True when pgrep finds a process whose name matches `name`; false when pgrep cannot run.
    virtual bool isProcessRunning(const QString& name) = 0;
};

// QDesktopServices for addresses and files, xdg-open for folders, pgrep (IsProcessRunning, 30 s) for processes.
class DesktopServicesOps : public DesktopOps {
public:
    bool openUrl(const QUrl& url) override;
    bool revealFolder(const QDir& folder) override;
    bool openLocalFile(const QString& path) override;
    bool isProcessRunning(const QString& name) override;
};

// Whether pgrep (found on PATH) finds a process matching `name`, run on the
// calling thread and ended after `timeLimit`; false when pgrep is missing,
// cannot start, fails or times out. Any thread.
bool IsProcessRunning(const QString& name, std::chrono::milliseconds timeLimit);

// The operations in use: the innermost ScopedDesktopOps', else DesktopServicesOps.
DesktopOps& GetDesktopOps();

class ScopedDesktopOps {
public:
    explicit ScopedDesktopOps(DesktopOps& ops);
    ~ScopedDesktopOps();
    ScopedDesktopOps(const ScopedDesktopOps&) = delete;
    ScopedDesktopOps& operator=(const ScopedDesktopOps&) = delete;

private:
    DesktopOps* _previous;
};

}  // namespace vxai
