#pragma once
// The application's own folders. Each function returns a QDir standing on one
// well-known folder and makes the folder (with any missing parents) when it is
// not there, so that no caller has to check; none keeps state.
//
//   shared data folder (vxai_app_shared_path)   GetAppDataFolder and its sub-folders
//   per-user configuration (vxai_app_per_user_path)  GetAppConfigFolder
//   the user's temporary folder                 GetTempFolder: "Vexmere-<uid>", mode 0700,
//                                               owned by the user; GetTempFcpFolder inside it
//   the user's Documents                        GetDocumentFolder (never made),
//                                               GetVexmereProjectFolder ("VexmereAi")
//
// A folder that cannot be made (no permission, a file in its place) throws
// FolderUnavailable naming it: at start-up the UI shows it in a box and the
// program ends with exit code 1; an action that meets it shows the box and
// stops (ReportFolderUnavailable). Main thread, or any thread for a read.

#include <QDir>
#include <QString>

#include <stdexcept>
#include <string>

namespace vxai {

class FolderUnavailable : public std::runtime_error {
public:
    FolderUnavailable(QString folder, const std::string& reason);
    const QString& folder() const { return _folder; }
    const std::string& reason() const { return _reason; }

private:
    QString _folder;
    std::string _reason;
};

QDir GetAppDataFolder();
QDir GetUserLookFolder();       // "User-showlooks"
QDir GetDefaultLookFolder();    // "vxai-showlooks"
QDir GetDefaultAiRefFolder();   // "vxai-references"
QDir GetUserReferenceFolder();  // "User-references"
QDir GetUserLutFolder();        // "User-lut"
QDir GetUserDrxFolder();        // "User-drx"
QDir GetAppConfigFolder();
QDir GetImportedOdtFolder();    // "User-ODT"
QDir GetImportedIdtFolder();    // "User-IDT"
QDir GetTempFolder();
QDir GetTempFcpFolder();        // "user_fcp" in GetTempFolder
QDir GetDocumentFolder();       // the Documents location, whether or not it exists
QDir GetVexmereProjectFolder(); // "VexmereAi" in Documents

// The folder's path as the QDir holds it (not made absolute); with
// `trailingSlash` a "/" is appended whether or not the path ends with one.
QString DirAsString(const QDir& dir, bool trailingSlash);

// Tells the user, in a modal box, which folder could not be made and why.
void ReportFolderUnavailable(const FolderUnavailable& error);

}  // namespace vxai
