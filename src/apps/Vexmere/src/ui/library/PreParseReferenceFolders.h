#pragma once
// The start-up scan of the look library: the metadata of every look document
// of one kind in its default folder and in the user's folder. AI references
// are ".x02" documents in "AiReferences" and "UserReferences", show looks
// ".x01" documents in "Showlook" and "UserShowlooks"; sub-folders are not
// read. The documents are parsed in parallel on a private thread pool while
// the caller waits. Called on the main thread.

#include "Shared/X01MetaData.h"

#include <QDir>

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vxai {

// The ".x02" (x02 true) or ".x01" files directly inside `dir`, the extension
// matched without regard to case, in the order the file system lists them.
std::vector<std::filesystem::path> GetX01FilesFromPath(const QDir& dir, bool x02);

// The metadata records of every readable document of the two folders, by UID,
// each with isUserLook telling its folder and loadState 1. A file that does
// not read is left out with a warning. When both folders hold a document with
// the same UID, the user folder's wins; within one folder the file listed
// last wins. A missing folder (nullopt or not on disk) contributes nothing.
std::unordered_map<std::string, X01MetaData> PreParseLookFolders(const std::optional<QDir>& defaultFolder,
                                                                 const std::optional<QDir>& userFolder,
                                                                 bool isReference);

// PreParseLookFolders over the registered search paths of the kind; a name
// that is not registered is skipped (never the working folder).
std::unordered_map<std::string, X01MetaData> PreParseReferenceFolders(bool isReference);

}  // namespace vxai
