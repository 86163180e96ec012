#pragma once
// The pool tasks of the look library: turning images (and X02 files) into
// references, loading the looks that scrolled into view, and synchronising
// the cloud library. Each is queued from the main thread, copies what it
// reads there, and reports only by messages.

#include "app-context/aireference/App_AiReferenceControl.h"
#include "app-context/events/ReferenceEvents.h"

#include "Core/ThreadPool.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vxai {

class AppToUI;
class LUTCache;
namespace gpu {
class Context;
}

// The progress popup's title of an image import.
inline constexpr char kImportReferencesTitle[] = "Generating References";

// Reads a look document; nothing (one warning naming the file) when it does not read.
std::optional<X01Doc> ReadLookFile(const std::filesystem::path& path, const std::filesystem::path& baseFolder);

// Copies the document under a new UUID into `folder` as "<UUID><extension>",
// marked imported; the library folder becomes "Showlooks" (made with
// Chromaloom) when the document has an album cover, else "Default". Returns
// the new entry; nothing when the source does not read or the copy cannot be
// written (logged).
std::optional<X01MetaData> ImportLookCopy(const std::filesystem::path& source, const std::filesystem::path& folder,
                                          const std::string& extension, bool skipWithAlbumCover);

// Turns the payload's images into references in the user reference folder,
// then copies its X02 files; posts uievent::NeuralLooksPreparsed to the
// AI-reference system unless the user cancels.
void QueueImportReferences(LUTCache& cache, gpu::Context& ctx, const AppToUI* appToUI,
                           const uievent::ImportReferences& payload, const std::string& projectUUID,
                           const std::optional<std::string>& projectName);

// Reads the documents and images of the looks in order, posting
// msg::ReferenceDeserialized for each; once stopped, posts
// msg::RefDeserializeCancelled with the looks not read.
[[nodiscard]] TaskHandle QueuePaging(LUTCache& cache, gpu::Context& ctx, std::vector<X01MetaData> looks,
                                     bool isReference, unsigned postProcessFlags);

// The message box of a sync outcome: title and text, both empty for none.
struct SyncOutcome {
    std::string title;
    std::string text;
    bool recordSyncTime = false;
    bool publishLooks = false;
};
SyncOutcome SyncOutcomeFor(CloudLibraryManager::SyncStatus status, bool filesPresent, bool references);

// Runs the download and reports its outcome (message box, sync time, new
// looks, the end of the sync).
void QueueLibrarySync(const AppToUI* appToUI, App_AiReferenceControl::LibrarySyncFn sync, bool references);

}  // namespace vxai
