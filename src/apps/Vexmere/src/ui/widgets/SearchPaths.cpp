/*
 * Start-up fills a table of named locations, and later lookups read from it. ParseCommandLine
 * passes the running program's path to RegisterSearchPaths, which collects the locations from the
 * application folders and the resources and offers them to registerPath, where the checks are
 * made. A location missing on disk is logged and left out, so start-up goes on and a later lookup
 * of that name yields the working directory. The free functions all act on one table private to
 * the process, which must be filled before the first lookup.
 */
#include "ui/widgets/SearchPaths.h"

#include "app-context/context/Startup.h"
#include "ui/widgets/ApplicationPaths.h"

#include "Core/AppEnvironment.h"
#include "Util/Assert.h"
#include "Util/Filesystem.h"
#include "Util/Log.h"

#include <QApplication>
#include <QFileInfo>

#include <filesystem>
#include <optional>

namespace vxai {

namespace {

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }
QString FromPath(const std::filesystem::path& path) { return QString::fromUtf8(to_string(path).c_str()); }

// Built on first use, so it is ready even for a call made while other statics are still being
// initialised.
SearchPathTable& ProcessTable() {
    static SearchPathTable table;
    return table;
}

// A resource folder, with a trailing "/"; the relative "<name>/" when none is found.
QDir ResourceFolder(const std::string& applicationFilePath, const char* name) {
    if (auto found = GetResourceSubDir(applicationFilePath, true, name)) return QDir(FromPath(*found) + "/");
    // A relative path is resolved against the working directory, so registerPath accepts this
    // fallback only if such a folder happens to exist there.
    return QDir(QString::fromUtf8(name) + "/");
}

// The QDir merely carries a path here and may name a file; nothing is checked until registerPath
// looks at the disk.
QDir ResourceFile(const std::optional<std::filesystem::path>& found, const char* fallback) {
    return QDir(found ? FromPath(*found) : QString::fromUtf8(fallback));
}

}  // namespace

bool SearchPathTable::registerPath(const QString& name, const QDir& dir, bool requireDirectory) {
    // The name is tested before the disk, so a second registration fails even with a good path. A
    // name refused because its path was missing leaves no entry and can be tried again.
    if (_entries.count(name)) {
        Log()->warn("Duplicate lookup: {}", Utf8(name));
        return false;
    }
    const QFileInfo info(dir.path());
    if (info.exists() && (!requireDirectory || info.isDir())) {
        Log()->info("Registered lookup: {} with: {}", Utf8(name), Utf8(dir.path()));
        _entries.emplace(name, dir);
        return true;
    }
    Log()->warn("Path not found: {}", Utf8(dir.path()));
    return false;
}

QDir SearchPathTable::get(const QString& name) const {
    if (auto it = _entries.find(name); it != _entries.end()) return it->second;
    Log()->warn("Lookup not found: {}", Utf8(name));
    return QDir(QString());
}

void RegisterSearchPaths(SearchPathTable& table, const std::string& applicationFilePath) {
    const std::filesystem::path utilX01s = SharedLookFolder();
    VXAI_ASSERT(std::filesystem::exists(utilX01s));
    // The results are ignored on purpose of order alone: each call stands by itself, and a missing
    // folder costs only its own name.
    table.registerPath("ShowlookBase", QDir(FromPath(utilX01s)), true);
    table.registerPath("UserShowlooks", GetUserLookFolder(), true);
    table.registerPath("UserReferences", GetUserReferenceFolder(), true);
    table.registerPath("UserLUTs", GetUserLutFolder(), true);
    table.registerPath("Showlook", GetDefaultLookFolder(), true);
    table.registerPath("AiReferences", GetDefaultAiRefFolder(), true);
    table.registerPath("OIIO", ResourceFolder(applicationFilePath, "OCIO"), true);
    table.registerPath("Misc", ResourceFolder(applicationFilePath, "Misc"), true);
    table.registerPath("Python", ResourceFolder(applicationFilePath, "Python"), true);
    table.registerPath("Onnx", ResourceFolder(applicationFilePath, "Onnx"), true);
    // Asked only when the resources hold the Resolve link program: a
    // developer build's lookup would otherwise end the process over a
    // program the build does not make.
    const auto quayline = GetResourcePath("Quayline_compiled") ? GetQuaylinePath(applicationFilePath, true)
                                                                : std::nullopt;
    // This entry and the next are files, hence no directory is required. With no program found,
    // the relative "quayline" is offered and goes in only if it exists in the working directory.
    table.registerPath("Quayline", ResourceFile(quayline, "quayline"), false);
    table.registerPath("SharedVersion",
                       ResourceFile(GetSharedVersionPath(applicationFilePath, true), "shared_version.json"), false);
}

bool RegisterPath(const QString& name, const QDir& dir, bool requireDirectory) {
    return ProcessTable().registerPath(name, dir, requireDirectory);
}
QDir GetSearchPath(const QString& name) { return ProcessTable().get(name); }
const std::unordered_map<QString, QDir>& GetSearchFolders() { return ProcessTable().entries(); }

void ParseCommandLine(const QApplication&) {
    // The application object must already exist, since Qt derives the file path from it. A second
    // call replaces nothing: names already present only log a duplicate warning.
    RegisterSearchPaths(ProcessTable(), Utf8(QCoreApplication::applicationFilePath()));
}

}  // namespace vxai
