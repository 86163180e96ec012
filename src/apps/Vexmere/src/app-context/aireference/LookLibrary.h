#pragma once
// The look library's shared helpers: listing the library's metadata map in the
// orders the browsers show, building and refreshing a look's metadata entry,
// telling the user's own looks from library looks, decoding album covers in
// the background, and carrying a project's new name into its show looks.
//
// Every function runs on the caller's thread (the main thread in practice)
// and keeps no state, except CreateUpdateImageTaskForShowLook, whose task runs
// on the thread pool. None of them throws.

#include "app-context/events/LookEvents.h"

#include "Shared/X01Doc.h"
#include "Shared/X01MetaData.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace vxai {

class LUTCache;
namespace gpu {
class Context;
}

// The LUT cache's metadata map (LUTCache::getPreparsedDocs): document UUID to entry.
using LookMetaDataMap = std::unordered_map<std::string, X01MetaData>;
using LookFilter = std::function<bool(const X01MetaData&)>;

// Every listing below leaves out the built-in balance reference
// (kBalanceReferenceUUID) before `accept` is asked, and copies only UUIDs.

// The UUIDs whose entry `accept` takes, in the map's iteration order.
std::vector<std::string> FilterShowLooks(const LookMetaDataMap& looks, const LookFilter& accept);
// The UUIDs of the map that are in `uuids`, in the map's iteration order.
std::vector<std::string> FilterShowLooks(const LookMetaDataMap& looks, const std::set<std::string>& uuids);
// The UUIDs that occur in `order` and that `accept` takes, from the end of
// `order` towards its start (a UUID listed twice counts by its first place).
// The recently-used list keeps the newest last, so the newest comes first.
std::vector<std::string> FilterShowLooks(const LookMetaDataMap& looks, const std::vector<std::string>& order,
                                         const LookFilter& accept);
// The UUIDs that `accept` takes, newest creation time first. Entries without
// a source path have no creation time worth the name: they follow all the
// others, in map order.
std::vector<std::string> FilterShowLooksSortByCreationDate(const LookMetaDataMap& looks, const LookFilter& accept);

// True when the document has a source path that still exists and
// `userFolder` is an existing folder above it (both taken canonically).
// False otherwise, also when the file or folder cannot be examined.
bool IsUserLook(const X01Doc* doc, const std::filesystem::path& userFolder);

// The library entry of a document. `isUserLook` is the maker's flag: true for
// documents the user made or imported (the LUT cache then reads the file
// without a base folder when it reloads it), false for synchronised library
// looks. The file times are those of the document's source path, 0 when it
// has none or it cannot be examined.
X01MetaData CreateMetaDataFromDoc(const X01Doc& doc, bool isUserLook);
// Reads the entry's file times again: the modification time always, the
// creation time unless `keepCreationTime`. A missing file gives 0.
void UpdateTimeInfo(X01MetaData& metaData, bool keepCreationTime);

// Queues the decoding of a show look's album cover on the thread pool and
// returns at once. The task posts msg::ShowlookAlbumCoverLoaded to Target_App
// when it has an image and only logs when the look is unknown or its image
// does not decode. `cache` and `ctx` must outlive the task (the application
// context drains the pool before it lets them go).
void CreateUpdateImageTaskForShowLook(const std::string& uuid, LUTCache& cache, gpu::Context& ctx,
                                      bool isReference);

// Gives every show look of the project (project owner `projectUUID`) the
// project name `projectName`, in its file and in the cache's metadata. Looks
// that already carry the name are left alone; a file that does not read still
// gets its metadata updated. A file that cannot be written back keeps its
// metadata too (so the library shows what is on disk): each such look is
// logged and the user is told in one message box.
void UpdateShowlooksProjectName(LUTCache& cache, const std::string& projectUUID, const std::string& projectName);

}  // namespace vxai
