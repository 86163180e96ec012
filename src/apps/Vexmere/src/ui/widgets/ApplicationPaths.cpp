/*
 * Resolves the application's folders and turns failures into FolderUnavailable, which carries the
 * folder and a reason. Most getters go through two builders: one makes a root given by an
 * environment function, the other a named folder below a root that has just been made. The
 * temporary folder takes a stricter route through POSIX calls. No result is cached, so a made
 * folder that is deleted while the program runs comes back at the next call.
 */
#include "ui/widgets/ApplicationPaths.h"

#include "app-context/context/MessageBox.h"
#include "ui/widgets/Prompter.h"

#include "Util/Filesystem.h"
#include "Util/Log.h"

#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vxai {

namespace {

constexpr std::int32_t kIconCritical = 3;

std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

QDir OnPath(const std::filesystem::path& path) { return QDir(QString::fromUtf8(to_string(path).c_str())); }

// A root folder of the environment, which makes it with its missing parents.
QDir MadeRoot(std::filesystem::path (*root)(), const char* what) {
    std::filesystem::path path;
    try {
        path = root();
    } catch (const std::exception& e) {
        // No path is known when root() throws, so the label in `what` takes the folder's place and
        // callers still have one exception type to catch.
        throw FolderUnavailable(what, std::string("it cannot be created: ") + e.what());
    }
    QDir dir = OnPath(path);
    // The result of mkpath is not needed: QDir::exists() is true for a directory only, so the
    // second test also catches a file at this path.
    if (!dir.exists()) QDir().mkpath(dir.path());
    if (!dir.exists()) throw FolderUnavailable(dir.path(), "the folder cannot be created");
    return dir;
}

// `name` below `base`, made with its missing parents when it is not there.
QDir MadeBelow(QDir base, const QString& name) {
    const QString path = base.filePath(name);
    const QFileInfo info(path);
    // Tested first to give the precise reason; mkpath would fail here too, but without saying why.
    if (info.exists() && !info.isDir()) throw FolderUnavailable(path, "a file of that name is in its place");
    if (!info.exists() && !QDir().mkpath(path)) throw FolderUnavailable(path, "the folder cannot be created");
    if (!base.cd(name)) throw FolderUnavailable(path, "the folder cannot be opened");
    return base;
}

QDir Standard(QStandardPaths::StandardLocation location) {
    return QDir(QStandardPaths::writableLocation(location));
}

}  // namespace

// The base class is initialised before the members, so the message is built from `folder` before
// the move empties it.
FolderUnavailable::FolderUnavailable(QString folder, const std::string& reason)
    : std::runtime_error("Folder not available: " + ToUtf8(folder) + " (" + reason + ")"),
      _folder(std::move(folder)),
      _reason(reason) {}

QDir GetAppDataFolder() { return MadeRoot(vxai_app_shared_path, "the shared application folder"); }
QDir GetUserLookFolder() { return MadeBelow(GetAppDataFolder(), "User-showlooks"); }
QDir GetDefaultLookFolder() { return MadeBelow(GetAppDataFolder(), "vxai-showlooks"); }
QDir GetDefaultAiRefFolder() { return MadeBelow(GetAppDataFolder(), "vxai-references"); }
QDir GetUserReferenceFolder() { return MadeBelow(GetAppDataFolder(), "User-references"); }
QDir GetUserLutFolder() { return MadeBelow(GetAppDataFolder(), "User-lut"); }
QDir GetUserDrxFolder() { return MadeBelow(GetAppDataFolder(), "User-drx"); }
QDir GetAppConfigFolder() { return MadeRoot(vxai_app_per_user_path, "the per-user configuration folder"); }
QDir GetImportedOdtFolder() { return MadeBelow(GetAppDataFolder(), "User-ODT"); }
QDir GetImportedIdtFolder() { return MadeBelow(GetAppDataFolder(), "User-IDT"); }

// The shared temporary folder is open to every user: the application's own
// folder there carries the user's id, is made 0700 and is used only when it is
// a real folder (not a link) of this user that nobody else may enter.
QDir GetTempFolder() {
    QDir base = Standard(QStandardPaths::TempLocation);
    const QString name = QStringLiteral("Vexmere-%1").arg(static_cast<qulonglong>(geteuid()));
    const QString path = base.filePath(name);
    const std::string native = ToUtf8(path);
    // Creating first and judging afterwards leaves no gap between a test and the creation. EEXIST
    // is normal once the folder has been made; the checks below decide whether the existing entry
    // will do.
    if (mkdir(native.c_str(), 0700) != 0 && errno != EEXIST)
        throw FolderUnavailable(path, std::string("the folder cannot be created: ") + std::strerror(errno));
    struct stat st {};
    // lstat describes the entry itself; stat would follow a link, and the S_ISDIR test would then
    // accept a link to a folder.
    if (lstat(native.c_str(), &st) != 0)
        throw FolderUnavailable(path, std::string("the folder cannot be read: ") + std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) throw FolderUnavailable(path, "something other than a folder is in its place");
    if (st.st_uid != geteuid()) throw FolderUnavailable(path, "the folder belongs to another user");
    // Any group or other bit triggers chmod: 0755 & 077 is 055, so the mode is reset, while 0700
    // gives 0 and is left alone.
    if ((st.st_mode & 077) != 0 && chmod(native.c_str(), 0700) != 0)
        throw FolderUnavailable(path, "the folder is open to other users and cannot be closed");
    base.cd(name);
    return base;
}
QDir GetTempFcpFolder() { return MadeBelow(GetTempFolder(), "user_fcp"); }
QDir GetDocumentFolder() { return Standard(QStandardPaths::DocumentsLocation); }
// Documents itself is often missing on Linux desktops: it is made too.
QDir GetVexmereProjectFolder() { return MadeBelow(GetDocumentFolder(), "VexmereAi"); }

QString DirAsString(const QDir& dir, bool trailingSlash) {
    return trailingSlash ? dir.path() + "/" : dir.path();
}

// The box sets the reason between "but" and a full stop, so reasons are lower-case clauses without
// one, as in "but the folder cannot be created."
void ReportFolderUnavailable(const FolderUnavailable& error) {
    Log()->error("{}", error.what());
    GetPrompter().showMessageBox(MessageBoxPars{
        "Folder not available",
        "Vexmere Ai needs the folder\n" + ToUtf8(error.folder()) + "\nbut " + error.reason() + ".",
        kIconCritical, 0, std::nullopt});
}

}  // namespace vxai
