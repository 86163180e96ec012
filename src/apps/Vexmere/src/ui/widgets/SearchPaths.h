#pragma once
// The named search paths: a table from a name ("Showlook", "Onnx", ...) to a
// folder or file, filled once while the Qt UI is created and only read after
// that (from any thread, without a lock). Names compare exactly, letter case
// included; an entry is never changed or removed.
//
//   ShowlookBase UserShowlooks UserReferences UserLUTs Showlook AiReferences
//   OIIO (the "OCIO" resource folder) Misc Python Onnx Quayline SharedVersion

#include <QDir>
#include <QString>

#include <string>
#include <unordered_map>

class QApplication;

namespace vxai {

class SearchPathTable {
public:
    SearchPathTable() { _entries.max_load_factor(1.0f); }
    // Adds `dir` under `name` when the name is new and the path exists (and is
    // a directory when `requireDirectory`): "Registered lookup: {} with: {}".
    // Otherwise false, after "Duplicate lookup: {}" (the first entry stays) or
    // "Path not found: {}".
    bool registerPath(const QString& name, const QDir& dir, bool requireDirectory);
    // The entry, or QDir(QString()) (the working directory ".") after "Lookup not found: {}".
    QDir get(const QString& name) const;
    const std::unordered_map<QString, QDir>& entries() const { return _entries; }

private:
    std::unordered_map<QString, QDir> _entries;
};

// Registers the twelve names in their order, from the application file path
// (its resources) and the application folders. The shared look folder must
// exist (a fatal assertion); a folder that cannot be made throws
// FolderUnavailable (ui/widgets/ApplicationPaths.h).
void RegisterSearchPaths(SearchPathTable& table, const std::string& applicationFilePath);

// The process's table.
bool RegisterPath(const QString& name, const QDir& dir, bool requireDirectory);
QDir GetSearchPath(const QString& name);
const std::unordered_map<QString, QDir>& GetSearchFolders();
// Fills the process's table for the running application; reads no arguments.
void ParseCommandLine(const QApplication& application);

}  // namespace vxai
